#include "psm/spcom3.h"

#include <algorithm>
#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spcod3.h"
#include "psm/spgen3.h"
#include "psm/spmemc.h"
#include "psm/sppar3.h"
#include "psm/spsem3.h"
#include "psm/spsso3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/shared_pool.h"
#include "types/cast/statement_descriptor.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::psm {

namespace {

namespace st = statement_type;
namespace com_sd = statement_descriptor;

constexpr std::int32_t com_name_bytes = 128;
// Shared-pool key: the first referenced object's identifier, 255, "S" or "N", 255, then
// the session's current name and SQL path, so that only sessions that resolve names alike
// share a program.
constexpr std::int32_t com_key_head = 7;
constexpr std::int32_t com_key_bytes = com_key_head + com_name_bytes + exec::lvl::path_bytes;
// Symbol types.
constexpr std::int32_t com_schema_symbol = 31;
// A routine call's statement descriptor has one section, right after the header.
constexpr std::int32_t com_sd_first_entry = com_sd::header_words + com_sd::section_header_words;
// A parameter's mode attribute: 1 IN, 2 INOUT, 3 OUT.
constexpr std::int32_t com_mode_in = 1;
constexpr std::int32_t com_mode_inout = 2;
constexpr std::int32_t com_mode_out = 3;
// Program list: the main program in the second word of the first entry (from +2); a
// program record names its data-area record in +3.
constexpr std::int32_t com_main_program = 3;
constexpr std::int32_t com_program_data_area = 3;
constexpr std::int32_t com_data_bytes_used = 143;
constexpr std::int32_t com_program_bytes_used = 145;
constexpr std::int32_t com_identifier_read = 184;

std::int32_t* com_word(std::int32_t r) { return pool_record(r); }

// The mode a parameter is described with to the client.
std::int32_t com_described_mode(std::int32_t mode) {
  switch (mode) {
    case com_mode_in:
      return com_sd::mode_in;
    case com_mode_inout:
      return com_sd::mode_inout;
    case com_mode_out:
      return com_sd::mode_out;
    default:
      return com_sd::mode_none;
  }
}

// Routine parameters, dynamic parameter markers and host variables, also those retyped as
// an assignment's target, take the call's input entries.
bool com_is_parameter_symbol(std::int32_t type) {
  return type == symbol_type::parameter || type == symbol_type::marker ||
         type == symbol_type::host_variable || type == symbol_type::assigned_marker;
}

void com_report(MemPool* pool, std::int32_t ccb, std::int32_t code) {
  static constexpr std::uint8_t blank[] = {' '};
  spbed3_c(pool, ccb, code, blank, 0, 1, 1);
}

std::int32_t com_statement_type_of(std::int32_t symbol_type) {
  switch (symbol_type) {
    case 26:
      return st::create_module;
    case 24:
      return st::create_procedure;
    case 25:
      return st::create_function;
    case 23:
      return st::create_trigger;
    default:
      return 0;
  }
}

// The parameter markers, in text order, take the caller's types until a code of -1.
void com_type_markers(MemPool* pool, std::int32_t ccb, const std::int32_t* types) {
  std::int32_t cell = rd(pool, ccb, ccb::parameter_references);
  for (const std::int32_t* triple = types; cell != 0 && triple[0] != -1; triple += 3, cell = rd(pool, cell, 0)) {
    std::int32_t type = 0;
    spgsa3_c(pool, rd(pool, cell, attribute::symbol), attribute::data_type, &type);
    if (type == 0) continue;
    wr(pool, type, attribute::type_code, spdtt3_c(triple[0], 1));
    wr(pool, type, attribute::type_length, triple[1]);
    wr(pool, type, attribute::type_scale, triple[2]);
  }
}

void com_declare_name(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t word, const std::uint8_t* name,
                      std::int32_t length) {
  std::int32_t symbol = 0;
  make_stored_symbol(status, pool, &symbol, name, length, 0, 0, com_schema_symbol);
  if (*status != 0) return;
  wr(pool, ccb, word, symbol);
  spisy2_c(pool, ccb, symbol);
}

// Looks the statement up in the shared pool: 1 go on and compile, 0 the compile ends
// (shared or failed; the status says which), -1 failure path (reported).
std::int32_t com_shared_lookup(std::int32_t* result, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                               std::int32_t length, const std::int32_t* request) {
  // Every byte of the key is written below.
  std::array<std::uint8_t, com_key_bytes> key;
  const std::int32_t first = rd(pool, ccb, ccb::implicit_routine);
  const std::int32_t identifier = first == 1 ? 0 : rd(pool, first, symbol::identifier);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&identifier), 4, key.begin());
  key[4] = 255;
  key[5] = request[request::scroll] != 0 ? 'S' : 'N';
  key[6] = 255;
  const auto* level = reinterpret_cast<const std::uint8_t*>(com_word(rd(pool, ccb, ccb::level_record)));
  if (level == nullptr) {
    // Without the session's level record there is no key to share under: compile.
    result[0] = 0;
    return 1;
  }
  std::copy_n(level + 4 * exec::lvl::name, com_name_bytes, key.begin() + com_key_head);
  std::copy_n(level + 4 * exec::lvl::path, exec::lvl::path_bytes, key.begin() + com_key_head + com_name_bytes);
  std::array<std::int32_t, 2> status{0, rd(pool, ccb, ccb::session)};
  dsoss2_c(status.data(), &result[result::shared_entry], &result[result::data_area], 0, key.data(), 0, com_key_bytes,
           text, 0, 3 * length);
  if (status[0] < 0) {
    result[0] = status[0];
    com_report(pool, ccb, status[0]);
    return -1;
  }
  if (status[0] > 0) {
    result[0] = 0;
    return 1;
  }
  const std::int32_t* entry = com_word(result[result::shared_entry]);
  result[result::program] = entry[exec::shp::sd];
  result[result::descriptor] = entry[exec::shp::snd];
  result[result::type] = com_word(result[result::program])[1];
  result[0] = 0;
  if (request[request::dictionary_handle] != 0) {
    spsso3_c(result, pool, ccb, text, length, request[request::dictionary_handle]);
  }
  if (result[0] == 0) result[0] = result::shared;
  return 0;
}

void com_free_block(std::int32_t& block) {
  if (block != 0) dgspc2_c(dbdyn2, &block, 0);
  block = 0;
}

}  // namespace

void spdis4(MemPool* pool, std::int32_t* result, const std::uint8_t* text, std::int32_t* used, std::int32_t length,
            const std::int32_t* parameter_types, const std::int32_t* request, const std::uint8_t* name,
            std::int32_t name_length) {
  // Step 1 and 2: the control block from the request.
  // The message scratch slot stays empty: no routine of the compiler writes or reads it.
  const std::int32_t ccb = new_record(pool, ccb::bytes);
  wr(pool, ccb, ccb::statement_holder, new_record(pool, ccb::statement_holder_bytes));
  wr(pool, ccb, ccb::statement_holder + 1, ccb::slot_block);
  *used = 0;
  for (std::int32_t slot : {ccb::table_references, ccb::name_references, ccb::parameter_references}) {
    wr(pool, ccb, slot + 1, ccb::slot_attribute_list);
  }
  wr(pool, ccb, ccb::generate, request[request::kind] == request::kind_generate ? 1 : 0);
  wr(pool, ccb, ccb::dictionary_handle, request[request::dictionary_handle]);
  const std::int32_t first_type = parameter_types != nullptr ? parameter_types[0] : 0;
  wr(pool, ccb, ccb::parameter_types, first_type);
  wr(pool, ccb, ccb::debugging, request[request::debugging]);
  wr(pool, ccb, ccb::request_word_9, request[request::called_object_word]);
  for (std::int32_t w : {result::report_status, result::descriptor, result::type, result::called_objects}) result[w] = 0;

  // Step 3: the session.
  const std::int32_t session = request[request::session];
  const std::int32_t level = com_word(session)[exec::usr_block::lvl];
  wr(pool, ccb, ccb::level_record, level);
  const auto* current = reinterpret_cast<const std::uint8_t*>(com_word(level) + exec::lvl::name);
  const std::int32_t current_length = trimmed_length(current, com_name_bytes);
  wr(pool, ccb, ccb::session, session);
  wr(pool, ccb, ccb::routine_identifier, request[request::routine_identifier]);

  bool report = false;
  bool failed = false;
  // Steps 4 to 13; a break leaves for the failure path or the end.
  do {
    spcst3_c(result, pool, ccb);
    if (result[0] == 0) com_declare_name(result, pool, ccb, ccb::default_schema, current, current_length);
    if (result[0] == 0 && name_length > 0) com_declare_name(result, pool, ccb, ccb::authorization_name, name, name_length);
    if (result[0] != 0) {
      failed = report = true;
      break;
    }
    spcpt3_c(result, pool, ccb, text, length);
    if (result[0] != 0) {
      failed = true;
      break;
    }
    if (const std::int32_t end = rd(pool, ccb, ccb::statement_end); end > 0) {
      if (request[request::more_statements] == 0) {
        result[0] = status_multiple_statements;
      } else if (rd(pool, ccb, ccb::implicit_routine) == 0) {
        result[0] = status_not_compilable_together;
      } else {
        *used = end;
      }
      if (result[0] != 0) {
        failed = report = true;
        break;
      }
    } else {
      *used = length;
    }
    // Errors the parse recorded (a duplicate declaration, a variable, cursor, label or
    // condition never declared) end a generation here, so that a definition stored without
    // the semantic pass that has them would fail the compile at every CALL of it: it is
    // refused with them instead.
    if ((rd(pool, ccb, ccb::generate) != 0 || request[request::kind] == request::kind_store) &&
        rd(pool, ccb, ccb::diagnostics) != 0) {
      failed = true;
      break;
    }
    if (first_type > 0) com_type_markers(pool, ccb, parameter_types);
    if (rd(pool, ccb, ccb::implicit_routine) != 0) {
      const std::int32_t go_on = com_shared_lookup(result, pool, ccb, text, length, request);
      if (go_on < 0) failed = true;
      if (go_on <= 0) break;
    }
    wr(pool, ccb, ccb::scroll_form, request[request::scroll] != 0 ? 16 : 0);
    spben3_c(result, pool, ccb, text, length, request);
    result[result::called_objects] = rd(pool, ccb, ccb::called_objects);
    if (result[0] < 0) {
      failed = true;
      break;
    }
    if (rd(pool, ccb, ccb::program_list) == 0) {
      const std::int32_t root = rd(pool, ccb, ccb::root_symbol);
      const std::int32_t object = rd(pool, rd(pool, root, symbol::attributes), attribute::symbol);
      result[result::type] = com_statement_type_of(rd(pool, object, symbol::type));
      if (result[result::type] == 0) {
        result[0] = status_not_supported;
        com_report(pool, ccb, status_not_supported);
      }
      break;
    }
    spcsd3_c(result, pool, ccb);
    if (result[0] == 0 && rd(pool, ccb, ccb::implicit_routine) != 0) {
      spnmd3_c(result, pool, ccb, rd(pool, ccb, ccb::routine_symbol), length, request[request::scroll],
               &result[result::type]);
    }
    if (result[0] != 0) {
      failed = report = true;
      break;
    }
    result[result::debugger_positions] = rd(pool, ccb, ccb::debugger_positions);
    result[result::debugger_variables] = rd(pool, ccb, ccb::debugger_variables);
  } while (false);

  // Step 14: the failure path. The program block goes back with the descriptor: the
  // caller is told neither exists.
  if (failed) {
    if (report) com_report(pool, ccb, result[0]);
    result[0] = -1;
    com_free_block(result[result::program]);
    result[result::data_area] = 0;
    com_free_block(result[result::descriptor]);
    undo_keep_blocks(0, 0);
    result[result::type] = 0;
    spced3_c(&result[result::report_status], pool, ccb);
  }

  // Step 15: the session's path, then everything of the compile.
  if (const std::int32_t saved = rd(pool, ccb, ccb::saved_path); saved != 0) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(address(pool, saved, 0)), exec::lvl::path_bytes,
                reinterpret_cast<std::uint8_t*>(com_word(level) + exec::lvl::path));
  }
  // The compile pool is given back whole by its owner: only blocks outside it are freed.
  set_pool_closing(pool, true);
  if (free_kept_statement_descriptors(pool)) {
    free_outside_blocks(pool, ccb);
  } else {
    spcle3_c(pool, ccb);
  }
  free_record(pool, ccb);
  set_pool_closing(pool, false);
}

void spben3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t length,
              const std::int32_t* request) {
  enum class Pass { check, generate, store };
  const std::int32_t kind = request[request::kind];
  // A statement sent for direct execution is wrapped into the implicit procedure only to be
  // compiled and run: it is never a definition to register, whatever the request kind. Stored
  // under a client's compile option 3, it gave no program and stayed in the catalog, so that
  // the same text failed as an existing procedure from then on.
  const bool implicit = rd(pool, ccb, ccb::implicit_routine) != 0;
  // A trigger is checked even when stored without a check: nobody calls it to meet its
  // faults, and left to its firing one would change its own transition table, or worse,
  // inside another user's statement.
  const bool trigger = rd(pool, ccb, ccb::trigger) != 0;
  Pass pass = kind == request::kind_generate                         ? Pass::generate
              : kind == request::kind_store && !implicit && !trigger ? Pass::store
                                                                     : Pass::check;
  result[0] = 0;
  if (pass == Pass::check) {
    spsem3_c(result, pool, ccb);
    if (result[0] != 0) {
      com_report(pool, ccb, result[0]);
      return;
    }
    if (rd(pool, ccb, ccb::diagnostics) != 0) {
      spped3_c(pool, ccb, text, length);
      result[0] = -1;
      return;
    }
    if (!implicit && kind != request::kind_execute && kind != request::kind_store) return;
    pass = rd(pool, ccb, ccb::generate) != 0 ? Pass::generate : Pass::store;
  }
  if (pass == Pass::generate) {
    spgen3_c(result, pool, ccb);
    if (result[0] != 0) {
      com_report(pool, ccb, result[0]);
      return;
    }
    if (request[request::dictionary_handle] != 0) {
      spsso3_c(result, pool, ccb, text, length, request[request::dictionary_handle]);
      if (result[0] != 0) return;
    }
    result[result::program] = 0;
    return;
  }
  spsso3_c(result, pool, ccb, text, length, 0);
}

void spcsd3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb) {
  const std::int32_t c = rd(pool, ccb, com_program_bytes_used) / 4 + 1;
  const std::int32_t d = rd(pool, ccb, com_data_bytes_used) / 4 + 1;
  std::int32_t block = 0;
  dgspc2_c(dbdyn2, &block, (c + d) * 4);
  if (block == 0) {
    result[0] = status_out_of_memory;
    return;
  }
  const std::int32_t program = rd(pool, rd(pool, ccb, ccb::program_list), com_main_program);
  const std::int32_t* code = address(pool, program, 0);
  std::copy_n(code, c, com_word(block));
  if (const std::int32_t* data = address(pool, rd(pool, program, com_program_data_area), 0); data != nullptr) {
    std::copy_n(data, d, com_word(block) + c);
  }
  com_word(block)[3] = c;
  undo_keep_blocks(block, 0);
  result[0] = 0;
  result[result::program] = block;
  result[result::data_area] = block + c;
}

void spnmd3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb, std::int32_t routine, std::int32_t length,
              std::int32_t scroll, std::int32_t* type) {
  std::int32_t r = 0;
  spgsa3_c(pool, routine, attribute::routine, &r);
  const std::int32_t n_in = std::max(rd(pool, r, routine_attribute::parameters), 0);
  const std::int32_t n_out = std::max(rd(pool, r, routine_attribute::result_items), 0);
  const std::int32_t name_bytes = std::max(rd(pool, r, routine_attribute::name_bytes), 0);
  const std::int32_t names_word = (n_in + n_out) * com_sd::entry_words + com_sd_first_entry;
  const std::int32_t size = name_bytes + names_word * 4;
  std::int32_t block = 0;
  dgspc2_c(dbdyn2, &block, size);
  if (block == 0) {
    result[0] = status_out_of_memory;
    return;
  }
  const std::int32_t statement =
      n_out > 0 ? (scroll == 0 ? st::select_cursor : st::scroll_select_cursor)
                : (rd(pool, r, routine_attribute::routine_class) == routine_attribute::single_set
                       ? st::routine_assignment
                       : st::call);
  // The block comes zero-filled: the words not written here stay 0.
  std::int32_t* header = com_word(block);
  header[com_sd::at_size] = (size + 3) / 4;
  header[com_sd::at_names] = names_word;
  header[com_sd::at_size_again] = header[com_sd::at_size];
  header[com_sd::at_sections] = 1;
  header[com_sd::at_first_section] = com_sd::header_words;
  header[com_sd::at_section_header_words] = com_sd::section_header_words;
  header[com_sd::at_entry_words] = com_sd::entry_words;
  std::int32_t* section = header + com_sd::header_words;
  section[com_sd::at_type_code] = statement;
  section[com_sd::at_second_value] = length;
  section[com_sd::at_outputs] = n_out;
  section[com_sd::at_inputs] = n_in;
  section[com_sd::at_routine] = rd(pool, ccb, com_identifier_read);
  *type = statement;
  auto* names = reinterpret_cast<std::uint8_t*>(header + names_word);
  std::int32_t name_fill = 0;
  const bool unnamed_results = n_out > 0 && rd(pool, r, routine_attribute::result_names) == 0;
  auto put_name = [&](std::int32_t* entry, std::int32_t symbol) {
    const std::int32_t n = std::min(rd(pool, symbol, symbol::name_length), name_bytes - name_fill);
    if (n <= 0) return;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(address(pool, symbol, symbol::name)), n, names + name_fill);
    entry[com_sd::at_label_offset] = name_fill;
    entry[com_sd::at_label_length] = n;
    name_fill += n;
  };
  auto put_type = [&](std::int32_t* entry, std::int32_t adt) {
    const std::int32_t code = spdtt3_c(rd(pool, adt, attribute::type_code), 2);
    entry[com_sd::at_type] = rd(pool, adt, attribute::type_result) == 1 ? -code : code;
    entry[com_sd::at_length] = rd(pool, adt, attribute::type_length);
    entry[com_sd::at_scale] = rd(pool, adt, attribute::type_scale);
    if (unnamed_results) entry[com_sd::at_flags] += com_sd::flag_unnamed;
  };
  auto entry_at = [&](std::int32_t i) { return header + com_sd_first_entry + i * com_sd::entry_words; };
  std::int32_t out_types = 0;
  std::int32_t out_names = 0;
  std::int32_t inputs = 0;
  for (std::int32_t a = rd(pool, routine, symbol::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t kind = rd(pool, a, attribute::kind);
    if (kind == attribute::data_type && out_types < n_out) {
      wr(pool, a, attribute::type_result, 1);
      put_type(entry_at(out_types++), a);
      continue;
    }
    if (kind != attribute::reference) continue;
    const std::int32_t target = rd(pool, a, attribute::symbol);
    const std::int32_t target_type = rd(pool, target, symbol::type);
    if (target_type == symbol_type::result_column && out_names < n_out) {
      put_name(entry_at(out_names++), target);
    } else if (com_is_parameter_symbol(target_type) && inputs < n_in) {
      std::int32_t* entry = entry_at(n_out + inputs++);
      std::int32_t adt = 0;
      spgsa3_c(pool, target, attribute::data_type, &adt);
      if (adt != 0) put_type(entry, adt);
      std::int32_t mode = 0;
      spgsa3_c(pool, target, attribute::parameter_mode, &mode);
      const std::int32_t ordinal = rd(pool, a, attribute::ordinal);
      entry[com_sd::at_ordinal] = ordinal;
      entry[com_sd::at_flags] +=
          com_described_mode(rd(pool, mode, attribute::value)) * com_sd::flag_mode_unit +
          ordinal * com_sd::flag_ordinal_unit;
      put_name(entry, target);
    }
  }
  undo_keep_blocks(result[result::program], block);
  result[0] = 0;
  result[result::descriptor] = block;
}

}  // namespace tavik::psm

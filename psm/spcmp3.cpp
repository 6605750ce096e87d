#include "psm/spcmp3.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/workspace/diagnostics.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spcal3.h"
#include "psm/spgen3.h"
#include "psm/spmemc.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::psm {

namespace {

namespace cmp_e = embedded;
namespace cmp_res = compiler::result;
namespace cmp_opt = compiler::option;
namespace cmp_ub = exec::usr_block;
namespace cmp_dia = exec::dia;

constexpr std::int32_t cmp_national = 3;
constexpr std::int32_t cmp_pool_exhausted = -11002;  // "Internal DB dynamic storage area (SQLPOOL) exhausted"
constexpr std::int32_t cmp_conflict = -10001;        // transaction conflict while an object is stored
constexpr std::int32_t cmp_object_again = -19255;    // objects that name each other
// An object whose naming the catalog does not hold: "Inconsistency detected when trying to
// update dictionary".
constexpr std::int32_t cmp_object_missing = -19007;
constexpr std::int32_t cmp_conflict_tries = 10;
constexpr std::int32_t cmp_call_again = 2;
constexpr std::int32_t cmp_nested_begin = 29303;
constexpr std::int32_t cmp_descriptor_slack = 3;     // words copied beyond a descriptor's size word
constexpr std::int32_t cmp_cast_words = 10;          // "cast(?as " and the closing parenthesis
// Stored text of an object as the request layer's view compile reads it: kind 0, version 1.
constexpr std::int32_t cmp_stored_text = 0;
constexpr std::int32_t cmp_first_version = 1;
// Name-list pairs of the trigger context.
constexpr std::size_t cmp_name_pairs = 4;

std::int32_t& cmp_word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }

// The session's naming (schema and path) of its current level, saved while objects are
// compiled with their own.
struct CmpNaming {
  std::int32_t level = 0;
  std::array<std::int32_t, exec::lvl::words - exec::lvl::name> words{};
  explicit CmpNaming(std::int32_t usr) : level(cmp_word(usr, cmp_ub::lvl)) {
    if (level != 0) std::copy_n(&cmp_word(level, exec::lvl::name), words.size(), words.begin());
  }
  void restore(std::int32_t usr) const {
    if (level != 0) std::copy(words.begin(), words.end(), &cmp_word(level, exec::lvl::name));
    cmp_word(usr, cmp_ub::alternate_user) = 0;
  }
};

void cmp_free_chain(std::int32_t head) {
  while (head != 0) dgspc2_c(dbdyn2, &head, 0);
}

// An object the front end asked for: its stored text in the SQL pool.
struct CmpObject {
  std::int32_t id = 0;
  std::int32_t area = 0;
  std::int32_t characters = 0;
};

void cmp_free_objects(std::vector<CmpObject>* objects) {
  for (CmpObject& o : *objects) pool_free(o.area);
  objects->clear();
}

// Reads the object's stored text.
std::int32_t cmp_read_object(std::int32_t usr, std::int32_t id, CmpObject* object) {
  const compiler::DictionaryReaders& readers = compiler::dictionary_readers();
  std::int32_t st[2] = {0, usr};
  std::int32_t characters = 0;
  readers.ddlla2_c(st, 0, id, cmp_stored_text, cmp_first_version, &characters);
  if (st[0] != 0) return st[0];
  const std::int64_t bytes = std::int64_t{3} * std::max(characters, 0) + 144;
  const std::int32_t area = bytes < (std::int64_t{1} << 30) ? pool_allocate_bytes(static_cast<std::int32_t>(bytes)) : 0;
  if (area == 0) return cmp_pool_exhausted;
  st[0] = 0;
  std::int32_t delivered = characters;
  readers.ddlra2_c(st, 0, id, cmp_stored_text, cmp_first_version,
                   reinterpret_cast<std::uint8_t*>(pool_record(area)), &delivered);
  if (st[0] != 0) {
    pool_free(area);
    return st[0];
  }
  *object = {id, area, std::min(delivered, characters)};
  return 0;
}

// Loads the object's path and schema into the session's level and takes the rights of the
// schema's owner, who made the object: its body is checked with those, not with the rights of
// the session whose statement needs it. Each compile of the object enters it again, as one it
// asked for in between left its own naming in the level. 0 or the error.
std::int32_t cmp_enter_object(std::int32_t usr, std::int32_t id) {
  const std::int32_t level = cmp_word(usr, cmp_ub::lvl);
  if (level == 0) return 0;
  std::int32_t st[2] = {0, usr};
  auto* naming = reinterpret_cast<std::uint8_t*>(&cmp_word(level, exec::lvl::name));
  std::int32_t path_length = exec::lvl::path_bytes;
  compiler::dictionary_readers().ddlvc2_c(st, id, naming, 0, naming + 4 * (exec::lvl::path - exec::lvl::name),
                                          &path_length);
  if (st[0] != 0) return st[0] > 0 ? cmp_object_missing : st[0];
  return dictionary::primitives::take_owner_rights(usr);
}

bool cmp_in_transaction(std::int32_t usr) {
  const std::int32_t t = cmp_word(usr, cmp_ub::tp);
  return t != 0 && cmp_word(t, exec::tp::transaction_state) != 0;
}

// Compiles the object on top of `waiting` once, in a dictionary transaction of its own
// when the session is not inside one: the front end's outcome (1 asks for a further
// object, whose id is in *asked), or the error that ended it.
std::int32_t cmp_compile_object(std::int32_t usr, const CmpObject& object, std::int32_t* asked) {
  static constexpr std::array<std::int32_t, 2 * cmp_name_pairs> no_names = {-1, -1, -1, -1, -1, -1, -1, -1};
  static constexpr std::array<std::int32_t, 1> no_host_variables = {-1};
  for (std::int32_t tries = 0;; ++tries) {
    const bool own = cmp_word(usr, cmp_ub::dducom) == 0;
    if (own) {
      std::array<std::int32_t, 4> begin{cmp_in_transaction(usr) ? cmp_nested_begin : 0, usr, 0, 0};
      dsbtr3(begin.data());
      if (begin[0] != 0) return begin[0];
      std::array<std::int32_t, 2> dd{cmp_nested_begin, usr};
      ddbtr3(dd.data());
      if (dd[0] != 0) {
        std::array<std::int32_t, 2> back{1, usr};
        dsetr3(back.data());
        return dd[0];
      }
    }
    std::array<std::int32_t, cmp_res::words> result{};
    std::array<std::int32_t, cmp_opt::words> options{};
    result[cmp_res::code] = cmp_enter_object(usr, object.id);
    for (bool again = result[cmp_res::code] == 0; again; again = result[cmp_res::code] == cmp_call_again) {
      options.fill(0);
      options[cmp_opt::mode] = compile_object;
      options[cmp_opt::session] = usr;
      options[cmp_opt::value] = -1;
      options[cmp_opt::single_statement] = 1;
      options[cmp_opt::dictionary] = object.id;
      result.fill(0);
      std::int32_t offset = 0;
      dqsqm2(result.data(), reinterpret_cast<const std::uint8_t*>(pool_record(object.area)), &offset,
             &object.characters, no_host_variables.data(), options.data(), no_names.data(), nullptr);
      if (result[cmp_res::descriptor] != 0) pool_free(result[cmp_res::descriptor]);
      if (result[cmp_res::program] != 0) pool_free(result[cmp_res::program]);
      cmp_free_chain(result[cmp_res::sections]);
    }
    dictionary::primitives::give_back_owner_rights(usr);
    const std::int32_t outcome = result[cmp_res::code];
    if (outcome < 0) {
      if (own) {
        std::array<std::int32_t, 2> dd{1, usr};
        ddetr3(dd.data());
        std::array<std::int32_t, 2> back{1, usr};
        dsetr3(back.data());
      }
      return outcome;
    }
    if (own) {
      std::array<std::int32_t, 2> dd{0, usr};
      ddetr3(dd.data());
      std::array<std::int32_t, 2> end{0, usr};
      dsetr3(end.data());
      std::int32_t previous = 0;
      dstpsetmode2_c(usr, 0, &previous);
      if (end[0] == cmp_conflict && tries + 1 < cmp_conflict_tries) continue;
      if (end[0] != 0) return end[0];
      if (dd[0] != 0) return dd[0];
    }
    *asked = options[cmp_opt::value];
    return outcome;
  }
}

// Compiles the object `id` and every further object it asks for, innermost first.
std::int32_t cmp_compile_objects(std::int32_t usr, std::int32_t id) {
  std::vector<CmpObject> waiting;
  std::int32_t next = id;
  std::int32_t error = 0;
  while (error == 0) {
    if (next != 0) {
      const bool again = std::ranges::any_of(waiting, [&](const CmpObject& o) { return o.id == next; });
      if (again) {
        error = cmp_object_again;
        break;
      }
      CmpObject object;
      error = cmp_read_object(usr, next, &object);
      if (error != 0) break;
      waiting.push_back(object);
      next = 0;
    }
    if (waiting.empty()) break;
    std::int32_t asked = 0;
    const std::int32_t outcome = cmp_compile_object(usr, waiting.back(), &asked);
    if (outcome < 0) {
      error = outcome;
    } else if (outcome == compiler::result_hand_back) {
      next = asked;
    } else {
      pool_free(waiting.back().area);
      waiting.pop_back();
    }
  }
  cmp_free_objects(&waiting);
  return error;
}

// The trigger context of a statement naming the OLD or NEW TABLE: the subject table's
// qualifier and name and the transition-table names, as (offset, length) pairs into
// `names`; absent entries stay (-1, -1).
void cmp_trigger_names(MemPool* pool, std::int32_t ccb, std::int32_t statement,
                       std::array<std::int32_t, 2 * cmp_name_pairs>* list, std::string* names) {
  list->fill(-1);
  if (rd(pool, statement, cmp_e::old_table) == 0 && rd(pool, statement, cmp_e::new_table) == 0) return;
  const auto add = [&](std::size_t pair, std::int32_t symbol) {
    if (symbol == 0) return;
    const std::int32_t length = std::max(rd(pool, symbol, symbol::name_length), 0);
    (*list)[2 * pair] = static_cast<std::int32_t>(names->size());
    (*list)[2 * pair + 1] = length;
    names->append(reinterpret_cast<const char*>(address(pool, symbol, symbol::name)), static_cast<std::size_t>(length));
  };
  const TriggerContext context = trigger_context(pool, ccb, rd(pool, statement, cmp_e::old_table) != 0,
                                                 rd(pool, statement, cmp_e::new_table) != 0);
  add(0, context.schema);
  add(1, context.table);
  add(2, context.old_table);
  add(3, context.new_table);
}

// The front end's parameter list (items of a letter, a TAB and the value, separated by
// compiler::parameter_separator) as the routine's diagnostics carry their parameters: the
// values alone, in order, separated by the same byte.
std::string cmp_parameter_values(std::string_view items) {
  std::string values;
  for (bool first = true;; first = false) {
    const auto end = items.find(compiler::parameter_separator);
    std::string_view item = items.substr(0, end);
    if (item.size() >= 2 && item[1] == '\t') item.remove_prefix(2);
    if (!first) values += compiler::parameter_separator;
    values += item;
    if (end == std::string_view::npos) break;
    items.remove_prefix(end + 1);
  }
  return values;
}

// The diagnostic records of the session in the order of their numbers.
std::vector<std::int32_t> cmp_session_diagnostics(std::int32_t usr) {
  std::vector<std::int32_t> records;
  for (std::int32_t p = usr + cmp_ub::dia_next; p != 0; p = cmp_word(p, cmp_dia::next)) {
    if (cmp_word(p, cmp_dia::error_number) > 0) records.push_back(p);
  }
  std::ranges::sort(records, {}, [](std::int32_t p) { return cmp_word(p, cmp_dia::error_number); });
  return records;
}

void cmp_clear_session_diagnostics(std::int32_t usr) {
  std::int32_t& first = cmp_word(usr + cmp_ub::dia_next, cmp_dia::next);
  while (first != 0) dgspc2_c(dbdyn2, &first, 0);
  cmp_word(usr + cmp_ub::dia_next, cmp_dia::error_number) = 0;
  cmp_word(usr, cmp_ub::total_error_count) = 0;
}

// Reports the front end's errors of the statement at their places in the routine text:
// the rewrite's prefix and each cast that replaced a variable reference before an error
// are taken back out.
void cmp_report_errors(MemPool* pool, std::int32_t ccb, std::int32_t statement, std::int32_t usr,
                       std::int32_t outcome) {
  const std::int32_t start = rd(pool, statement, cmp_e::start);
  if (cmp_word(usr, cmp_ub::total_error_count) == 0) {
    wr(pool, ccb, ccb::error_position, -1);
    spbed3_c(pool, ccb, outcome, reinterpret_cast<const std::uint8_t*>(""), 0, 0, 1);
  } else {
    for (const std::int32_t d : cmp_session_diagnostics(usr)) {
      const std::int32_t position = cmp_word(d, cmp_dia::position);
      std::int32_t adjustment = rd(pool, statement, cmp_e::prefix);
      for (std::int32_t r = rd(pool, statement, attribute::next); r != 0; r = rd(pool, r, attribute::next)) {
        if (rd(pool, r, attribute::kind) != attribute::reference || rd(pool, r, attribute::role) != reference_value) continue;
        const std::int32_t variable = rd(pool, r, attribute::symbol);
        const std::int32_t type = rd(pool, variable, symbol::type);
        if (type != symbol_type::parameter && type != symbol_type::variable) continue;
        if (rd(pool, r, attribute::source) - start + adjustment >= position - 1) break;
        std::int32_t known = 0, length = 0, collation = 0, schema = 0;
        spcty3_c(pool, variable, &known, &length, &collation, &schema);
        adjustment += length - rd(pool, r, attribute::value) + cmp_cast_words;
      }
      wr(pool, ccb, ccb::error_position, start + position - adjustment - 1);
      const std::int32_t length = d == usr + cmp_ub::dia_next ? 0 : cmp_word(d, cmp_dia::substitution_length);
      const std::string values = cmp_parameter_values(
          {reinterpret_cast<const char*>(&cmp_word(d, cmp_dia::substitution)), static_cast<std::size_t>(std::max(length, 0))});
      spbed3_c(pool, ccb, cmp_word(d, cmp_dia::native_error), reinterpret_cast<const std::uint8_t*>(values.data()), 0,
               static_cast<std::int32_t>(values.size()), 1);
    }
  }
  cmp_clear_session_diagnostics(usr);
}

// Ends the holder's use of the shared-pool entry of a statement found there, through a
// command record of its own; a private copy of the entry's data area goes with it.
std::int32_t cmp_release_entry(std::int32_t usr, std::int32_t entry, std::int32_t program,
                               std::int32_t descriptor, std::int32_t data_area) {
  const std::int32_t com = pool_allocate(exec::com::words);
  if (com == 0) return status_out_of_memory;
  std::fill_n(&cmp_word(com, 0), exec::com::words, 0);
  cmp_word(com, exec::com::shp) = entry;
  cmp_word(com, exec::com::sd) = program;
  cmp_word(com, exec::com::snd) = descriptor;
  cmp_word(com, exec::com::stg) = data_area;
  std::int32_t st[2] = {0, usr};
  dscsh2_c(st, com);
  pool_free(com);
  return st[0];
}

}  // namespace

void spcmp2_c(std::int32_t* result, MemPool* pool, std::int32_t session, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t mode, std::int32_t ccb, std::int32_t statement) {
  static constexpr std::array<std::int32_t, 1> no_host_variables = {-1};
  const CmpNaming naming(session);
  result[cmp_res::code] = 0;
  result[cmp_res::descriptor] = 0;
  std::array<std::int32_t, 2 * cmp_name_pairs> list{};
  std::string names;
  cmp_trigger_names(pool, ccb, statement, &list, &names);
  std::int32_t previous_mode = -1;
  for (;;) {
    std::array<std::int32_t, cmp_opt::words> options{};
    options[cmp_opt::mode] = mode;
    options[cmp_opt::session] = session;
    options[cmp_opt::value] = -1;
    options[cmp_opt::single_statement] = 1;
    std::fill_n(result, cmp_res::words, 0);
    std::int32_t at = offset;
    dqsqm2(result, text, &at, &length, no_host_variables.data(), options.data(), list.data(),
           reinterpret_cast<const std::uint8_t*>(names.data()));
    if (result[cmp_res::code] != compiler::result_hand_back) {
      if (result[cmp_res::code] >= 0) cmp_free_chain(result[cmp_res::sections]);
      result[cmp_res::sections] = 0;
      break;
    }
    std::int32_t before = 0;
    dstpsetmode2_c(session, 0, &before);
    if (previous_mode < 0) previous_mode = before;
    const std::int32_t error = cmp_compile_objects(session, options[cmp_opt::value]);
    // What those compiles did to the catalog is read again.
    compiler::KeptColumnDescriptions::forget();
    naming.restore(session);
    if (error != 0) {
      result[cmp_res::code] = error;
      break;
    }
  }
  if (previous_mode >= 0) {
    std::int32_t ignored = 0;
    dstpsetmode2_c(session, previous_mode, &ignored);
  }
  naming.restore(session);
}

void spcmp3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t statement, const std::uint8_t* text) {
  *status = 0;
  if (statement == 0) {
    internal_error("ADS mismatch SPCMP3");
    *status = status_internal;
    return;
  }
  const std::int32_t mode = rd(pool, ccb, ccb::generate) == 0 ? compile_definition : compile_generate;
  std::int32_t rewrite = 0;
  sprsr3_c(&rewrite, pool, ccb, statement, text);
  if (rewrite != 0) {
    if (rewrite != -1) *status = rewrite;
    return;
  }
  if (stub_state().compile_sql != nullptr) {
    stub_state().compile_sql(status, pool, ccb);
    return;
  }
  const std::int32_t usr = rd(pool, ccb, ccb::session);
  if (usr == 0) return;  // a parse without a session has no front end to ask

  const std::int32_t block = rd(pool, statement, cmp_e::text_block);
  const auto* source = block != 0 ? reinterpret_cast<const std::uint8_t*>(address(pool, block, 0)) : text;
  const std::int32_t offset = block != 0 ? 0 : rd(pool, statement, cmp_e::start);
  const std::int32_t length = block != 0 ? rd(pool, statement, cmp_e::text_length) : rd(pool, statement, cmp_e::length);
  std::array<std::int32_t, cmp_res::words> result{};
  spcmp2_c(result.data(), pool, usr, source, offset, length, mode, ccb, statement);
  const std::int32_t outcome = result[cmp_res::code];
  wr(pool, statement, cmp_e::outcome, outcome);
  wr(pool, statement, cmp_e::outcome_type, result[cmp_res::type]);
  wr(pool, statement, cmp_e::compiled, 1);
  const std::int32_t h = rd(pool, ccb, ccb::statement_holder);
  std::int32_t data_area = 0;
  if (outcome == compiler::result_done || outcome == compiler::result_published) {
    std::int32_t program = result[cmp_res::program];
    std::int32_t described = result[cmp_res::descriptor];
    // A text another statement has compiled and published already comes back without a
    // program and descriptor of its own: they are the entry's, and the data area the
    // lookup made is a private copy of its template.
    if (outcome == compiler::result_published && result[cmp_res::entry] != 0 && described == 0) {
      program = cmp_word(result[cmp_res::entry], exec::shp::sd);
      described = cmp_word(result[cmp_res::entry], exec::shp::snd);
      data_area = result[cmp_res::second];
    }
    wr(pool, h, holder::program, program);
    wr(pool, h, holder::program_end, 0);
    wr(pool, h, holder::descriptor, described);
    wr(pool, h, holder::entry, result[cmp_res::entry]);
  }
  if (outcome < 0) {
    cmp_report_errors(pool, ccb, statement, usr, outcome);
    return;
  }
  std::int32_t descriptor = rd(pool, h, holder::descriptor);
  const std::int32_t entry = rd(pool, h, holder::entry);
  if (entry != 0 && descriptor != 0) {
    const std::int32_t words = std::min(cmp_word(descriptor, 0) + cmp_descriptor_slack,
                                        sql_pool_record_words(dbdyn2, descriptor));
    const std::int32_t copy = pool_allocate(std::max(words, 1));
    if (copy == 0) {
      *status = status_out_of_memory;
      return;
    }
    std::copy_n(&cmp_word(descriptor, 0), std::max(words, 0), &cmp_word(copy, 0));
    if (const std::int32_t released =
            cmp_release_entry(usr, entry, rd(pool, h, holder::program), descriptor, data_area);
        released < 0) {
      pool_free(copy);
      *status = released;
      return;
    }
    wr(pool, h, holder::entry, 0);
    wr(pool, h, holder::program, 0);
    wr(pool, h, holder::descriptor, 0);
    descriptor = copy;
  }
  keep_statement_descriptor(pool, descriptor);
  wr(pool, statement, cmp_e::descriptor, descriptor);
  if (descriptor != 0) {
    const std::int32_t q = cmp_word(descriptor, compiler::descriptor::item_words / 4);
    wr(pool, statement, cmp_e::inputs, cmp_word(descriptor, q + 4));
    wr(pool, statement, cmp_e::outputs, cmp_word(descriptor, q + 3));
  }
}

}  // namespace tavik::psm

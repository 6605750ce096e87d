// The storage image, the TDAs and the descriptor lists (storage.h).
#include "compiler/optgen/codegen/storage.h"

#include <algorithm>
#include <cstring>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/assembly.h"
#include "compiler/optgen/codegen/node_words.h"
#include "compiler/optgen/codegen/type_codes.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/parse/memory_pool.h"

namespace tavik::compiler::codegen {
namespace {

namespace sd = exec::section_descriptor;
namespace sw = sco_word;
namespace cw = call_word;

// The image grows by at least this much, so that a statement copies it only a few times.
constexpr std::int32_t storage_growth = 32'768;
// Fills the first record image of a new TDA; the header before it is zeroed.
constexpr std::uint8_t null_mark = 0xFF;
// TDA header word that tells the row layer the table is read without any restriction.
constexpr std::int32_t tda_unrestricted = 17;
// Stored when a reference has no start, skip or scan condition.
constexpr std::int32_t unrestricted_value = 3;
// Besides the access mode, qbctdl stores this value as the lid of a reference that has no table.
constexpr std::int32_t access_read = 4;
// Collation descriptor: {count, version, packages of 4 words, end mark}.
constexpr std::int32_t package_words = 4;
// Stands in the first word after the last package that remains once runs are merged.
constexpr std::int32_t collation_end_mark = -10;
// This type and the reverse one below are the two that qbcrtc merges with an equal neighbour.
constexpr std::int32_t package_binary = 1;
constexpr std::int32_t package_reverse_binary = -1;
// Call status descriptor.
constexpr std::int32_t csd_words = 9;
constexpr std::int32_t csd_statement_bytes = 32;
constexpr std::int32_t csd_atomic = 4;
constexpr std::int32_t csd_trigger = 5;
constexpr std::int32_t vector_entry_words = 3;
// Statement types: the two cursors read by row number, and the UPDATE forms.
constexpr std::int32_t type_row_number_first = 57;
constexpr std::int32_t type_row_number_second = 58;
// The range is inclusive: types 5, 6 and 7 count as UPDATE.
constexpr std::int32_t type_update_first = 5;
constexpr std::int32_t type_update_last = 7;
constexpr std::int32_t row_number_digits = 10;

// Makes room for the image up to `end` bytes.
// Only the reserved bytes are cleared, as they are reached: a statement's storage is a few
// hundred bytes, its buffer tens of kilobytes.
void storage_reserve(CompileContext& c, std::int32_t end) {
  // Growing moves the image, so a pointer taken from qbstad before this call may be dangling after
  // it; keep offsets instead. A first request for 100 bytes allocates 32,868.
  if (end > c.storage_image_bytes) {
    const std::int32_t size = end + storage_growth;
    auto* grown = static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, size));
    if (c.storage_image != nullptr) {
      // Bytes past the cleared mark have never been reached, so copying up to the mark loses
      // nothing.
      std::memcpy(grown, c.storage_image, static_cast<std::size_t>(c.storage_image_cleared));
      MemFree(&c.pool, c.storage_image);
    }
    c.storage_image = grown;
    c.storage_image_bytes = size;
  }
  if (end > c.storage_image_cleared) {
    std::memset(c.storage_image + c.storage_image_cleared, 0,
                static_cast<std::size_t>(end - c.storage_image_cleared));
    c.storage_image_cleared = end;
  }
}

// Word k (from 0) of a TDA at a word offset.
void set_tda_word(CompileContext& c, std::int32_t tda, std::int32_t k, std::int32_t value) {
  // TDA offsets count words and the image is addressed in bytes: word 2 of a TDA at word 10 is at
  // byte 48.
  set_storage_word(c, 4 * (tda + k), value);
}

// A TDA of `record_bytes` of buffer (`images` copies): header cleared, first buffer 0xFF.
std::int32_t storage_new_tda(CompileContext& c, std::int32_t record_bytes, std::int32_t images) {
  // The header is followed by the record images. A second image is not marked with 0xFF and keeps
  // the zeros that storage_reserve put there.
  const std::int32_t tda = qbstal(&c, images * record_bytes + tda_header_bytes);
  std::memset(qbstad(&c, 4 * tda), 0, tda_header_bytes);
  std::memset(qbstad(&c, 4 * tda + tda_header_bytes), null_mark, static_cast<std::size_t>(record_bytes));
  return tda;
}

// The order of entries matters: qbidtd recognises an index TDA by the table entry directly before
// it, so nothing may be registered between the two. The limit is tested before the write, which
// keeps the index inside the array.
void storage_register(CompileContext& c, std::int32_t sco, std::int32_t key, std::int32_t tda) {
  WorkArea& w = work_area(c);
  if (w.registry_count >= registry_limit) limit_exceeded(c, err::descriptor_list);
  w.registry[static_cast<std::size_t>(w.registry_count++)] = {sco, key, tda};
}

// One word appended to the code block; returns its index.
std::int32_t storage_list_word(CompileContext& c, std::int32_t value) {
  // Lists are built by calling this repeatedly and are read as adjacent words, so nothing else may
  // be sealed into the code block until the list has its end mark.
  const std::int32_t index = qbseal(&c, 4);
  set_block_word(c, index, value);
  return index;
}

// Calls fn with the element of each cell, in list order; a list of 0 makes no call. The next cell
// is read after fn returns, so fn may change the element but must leave the cell's link intact.
template <class Fn>
void storage_each_element(CompileContext& c, std::int32_t list, Fn fn) {
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    fn(get_word(c, cell, ws::cell_element));
  }
}

// A 3-word parameter-vector entry {next, storage offset, length}; returns its index.
std::int32_t storage_vector_entry(CompileContext& c, std::int32_t next, std::int32_t offset, std::int32_t length) {
  // The size is passed in bytes while the result is a word index. A next of -1 ends a chain.
  const std::int32_t index = qbseal(&c, 4 * vector_entry_words);
  set_block_word(c, index, next);
  set_block_word(c, index + 1, offset);
  set_block_word(c, index + 2, length);
  return index;
}

// The vector entry of a trigger's transition table or row; `old_row` asks for the saved
// old row image when the statement keeps one.
std::int32_t storage_transition_entry(CompileContext& c, std::int32_t word, std::int32_t sco, std::int32_t next) {
  // qbgttd returns the word offset plus one, so one is taken off before turning it into bytes. A
  // transition table is passed as its TDA header, a transition row as the record image behind that
  // header.
  const std::int32_t tda_byte = 4 * (qbgttd(&c, sco) - 1);
  if (word == cw::old_table || word == cw::new_table) return storage_vector_entry(c, next, tda_byte, tda_header_bytes);
  const std::int32_t length = get_word(c, sco, sw::record_length);
  std::int32_t offset = tda_byte + tda_header_bytes;
  const std::int32_t type = c.statement_type;
  // The old row is the second image, one record length further on. qbcrtd allocated that image on
  // the same answer from qbtbrw, so both must see the same statement type and routine list.
  if (word == cw::old_row && type >= type_update_first && type <= type_update_last && qbtbrw(&c) == 1) {
    offset += length;
  }
  return storage_vector_entry(c, next, offset, length);
}

}  // namespace

// Copying the bytes allows an offset that is not a multiple of 4. The range is not tested: the
// caller must have reserved those bytes.
std::int32_t storage_word(CompileContext& c, std::int32_t byte_offset) {
  std::int32_t v;
  std::memcpy(&v, c.storage_image + byte_offset, sizeof v);
  return v;
}

void set_storage_word(CompileContext& c, std::int32_t byte_offset, std::int32_t value) {
  std::memcpy(c.storage_image + byte_offset, &value, sizeof value);
}

}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_word;
namespace cg = tavik::compiler::codegen;
namespace sw = cg::sco_word;
namespace cw = cg::call_word;
namespace sdw = tavik::exec::section_descriptor;
namespace tw = tavik::exec::tda;

// --- The storage image ------------------------------------------------------------------------

void qbopst(CompileContext* context, std::int32_t n) {
  // Starts a statement's image with the execution words followed by n bytes for constants, the sum
  // rounded up to whole words, so 45 bytes become 48. It has to run before the other allocators,
  // whose counters it sets.
  cg::StorageWords& s = cg::work_area(*context).storage;
  s.next_free = 0;
  s.constant_next = cg::execution_words_bytes;
  s.constant_size = (n + cg::execution_words_bytes + 3) / 4 * 4;
  // A buffer left from the previous statement is reused; putting the mark back to 0 makes its
  // bytes be cleared again as they are reached.
  context->storage_image_cleared = 0;
  // Reserving the whole constant area here puts later storage behind it and lets qbcsal hand out
  // pieces without growing the image.
  qbsbal(context, s.constant_size);
}

// Returns a word offset, unlike qbsbal, which returns bytes. With next_free at 13, the area starts
// at byte 16 and the result is 4.
std::int32_t qbstal(CompileContext* context, std::int32_t n) {
  cg::StorageWords& s = cg::work_area(*context).storage;
  s.next_free = (s.next_free + 3) / 4 * 4;
  return qbsbal(context, n) / 4;
}

// Takes the next n bytes without aligning them. Space is handed out in rising order and is not
// given back within a statement.
std::int32_t qbsbal(CompileContext* context, std::int32_t n) {
  cg::StorageWords& s = cg::work_area(*context).storage;
  const std::int32_t at = s.next_free;
  cg::storage_reserve(*context, at + n);
  s.next_free = at + n;
  return at;
}

// Takes n bytes from the constant area whose size qbopst fixed. A request that exactly fills the
// area succeeds; a negative one or one byte too many is an internal error. The offset is in bytes
// and is not aligned.
std::int32_t qbcsal(CompileContext* context, std::int32_t n) {
  cg::StorageWords& s = cg::work_area(*context).storage;
  const std::int32_t at = s.constant_next;
  if (n < 0 || at + n > s.constant_size) {
    tavik::compiler::internal_error(*context, "QBE: qbcsal", cg::err::constant_overflow);
  }
  s.constant_next = at + n;
  return at;
}

// The pointer holds until the next allocation that makes the image grow, since the old buffer is
// then freed.
std::uint8_t* qbstad(CompileContext* context, std::int32_t offset) { return context->storage_image + offset; }

// Places the integer v in storage at its own width and returns the byte offset. The space is
// reserved before the address is taken, because reserving can move the image.
std::int32_t qbccvc(CompileContext* context, std::int32_t v) {
  const std::int32_t at = qbsbal(context, qqlwdt(v));
  std::int32_t status = 0;
  qqmcxi(&status, qbstad(context, at), qqlsiz(v), 0, v);
  return at;
}

// Returns 0 when no area is needed, otherwise the word offset plus one, so that a result of 0
// keeps its meaning. The area is made when the reference has a skip condition or the query
// record's counter is not 0.
std::int32_t qbcskd(CompileContext* context, std::int32_t sco) {
  constexpr std::int32_t key_save_bytes = 40;
  constexpr std::int32_t single_table_count = 540;
  if (get_word(*context, sco, sw::skip_condition) == 0 && cg::work_area(*context).q(single_table_count) == 0) {
    return 0;
  }
  const std::int32_t area = qbstal(context, key_save_bytes);
  std::memset(qbstad(context, 4 * area), 0, key_save_bytes);
  return area + 1;
}

// --- Table descriptor areas -----------------------------------------------------------------------

void qbcrtd(CompileContext* context, std::int32_t sco, std::int32_t kind, std::int32_t* out, std::int32_t* index_out) {
  // Builds the TDA of a table reference and, when the chosen index is neither -1 nor the base
  // itself, a second TDA for that index. Both are registered, table first. index_out receives 0
  // when there is no second TDA and may be null if the caller has no use for it.
  CompileContext& c = *context;
  const auto word = [&](std::int32_t w) { return get_word(c, sco, w); };
  const std::int32_t base = word(sw::base_index);
  const std::int32_t chosen = word(sw::chosen_index);
  const bool unrestricted =
      word(sw::start_condition) == 0 && word(sw::skip_condition) == 0 && word(sw::scan_condition) == 0;
  // A length of -1 means unknown: the buffer then gets a fixed size, while the header still
  // records -1.
  const std::int32_t length = word(sw::record_length);
  const std::int32_t buffer = length == -1 ? cg::unknown_record_bytes : length;

  // An UPDATE that needs the old row gets two record images, so that the old one can stand beside
  // the new one.
  const std::int32_t tda = cg::storage_new_tda(c, buffer, qbtbrw(context) == 1 ? 2 : 1);
  cg::set_tda_word(c, tda, tw::base_tname, word(sw::index_only) != 0 ? chosen : 0);
  cg::set_tda_word(c, tda, tw::access_mode, cg::access_read);
  // The mark belongs to the TDA through which the rows are found. With a separate index the
  // table's TDA gets 0 here and the index's TDA may carry the mark instead.
  cg::set_tda_word(c, tda, cg::tda_unrestricted,
                   unrestricted && (chosen == -1 || chosen == base) ? cg::unrestricted_value : 0);
  cg::set_tda_word(c, tda, tw::lid, word(sw::lid));
  cg::set_tda_word(c, tda, tw::table_kind, kind);
  cg::set_tda_word(c, tda, tw::handle_second, base);
  cg::set_tda_word(c, tda, tw::key_length, word(sw::key_length));
  cg::set_tda_word(c, tda, tw::record_length, length);
  cg::storage_register(c, sco, base, tda);
  *out = tda;

  std::int32_t index_tda = 0;
  if (chosen != -1 && chosen != base) {
    const std::int32_t index_length = word(sw::index_record_length);
    index_tda = cg::storage_new_tda(c, index_length, 1);
    // The index TDA names its table here, and its own id goes into handle_second below.
    cg::set_tda_word(c, index_tda, tw::base_tname, base);
    cg::set_tda_word(c, index_tda, tw::access_mode, cg::access_read);
    cg::set_tda_word(c, index_tda, cg::tda_unrestricted, unrestricted ? cg::unrestricted_value : 0);
    cg::set_tda_word(c, index_tda, tw::lid, word(sw::index_lid));
    cg::set_tda_word(c, index_tda, tw::table_kind, kind == cg::tda_permanent ? cg::tda_index : cg::tda_temporary_index);
    cg::set_tda_word(c, index_tda, tw::handle_second, chosen);
    cg::set_tda_word(c, index_tda, tw::key_length, word(sw::index_key_length));
    cg::set_tda_word(c, index_tda, tw::record_length, index_length);
    // Registered under reference 0, so that qbgttd cannot take it for a table; qbidtd finds it
    // through the entry just before it.
    cg::storage_register(c, 0, chosen, index_tda);
  }
  if (index_out != nullptr) *index_out = index_tda;
}

// Returns the word offset of the reference's TDA plus one, or 0 for reference 0. That early return
// also keeps a 0 from matching the index entries, which are registered under 0. A reference
// without a TDA is an internal error.
std::int32_t qbgttd(CompileContext* context, std::int32_t sco) {
  if (sco == 0) return 0;
  const cg::WorkArea& w = cg::work_area(*context);
  for (std::int32_t i = 0; i < w.registry_count; ++i) {
    const cg::RegistryEntry& e = w.registry[static_cast<std::size_t>(i)];
    if (e.table_reference == sco) return e.tda + 1;
  }
  tavik::compiler::internal_error(*context, "QBE: qbgttd", cg::err::no_descriptor);
}

// An index entry matches when its key is the index and the entry before it belongs to the table.
// With entries {70, 5} and {0, 9}, asking for reference 70 and index 9 yields the second. The
// search starts at 1 because entry 0 has no predecessor.
std::int32_t qbidtd(CompileContext* context, std::int32_t sco, std::int32_t index_id) {
  const cg::WorkArea& w = cg::work_area(*context);
  for (std::int32_t i = 1; i < w.registry_count; ++i) {
    const cg::RegistryEntry& e = w.registry[static_cast<std::size_t>(i)];
    if (e.key == index_id && w.registry[static_cast<std::size_t>(i - 1)].table_reference == sco) return e.tda + 1;
  }
  tavik::compiler::internal_error(*context, "QBE: qbidtd", cg::err::no_descriptor);
}

// Returns 1 when an UPDATE has a routine record that is of the INSTEAD OF kind or names an old
// row, and 0 otherwise. qbcrtd sizes the buffer by it and storage_transition_entry picks the image
// by it.
std::int32_t qbtbrw(CompileContext* context) {
  const std::int32_t type = context->statement_type;
  if (type < cg::type_update_first || type > cg::type_update_last) return 0;
  for (std::int32_t r = context->routine_calls; r != 0; r = get_word(*context, r, cw::next)) {
    if (get_word(*context, r, cw::kind) == cw::instead_of || get_word(*context, r, cw::old_row) != 0) return 1;
  }
  return 0;
}

// --- Descriptor lists -------------------------------------------------------------------------------

void qbctdl(CompileContext* context, std::int32_t permanent, std::int32_t temporary) {
  // Writes one word per TDA, an index directly after its table, and closes the list with -1. Two
  // tables of which the second uses an index give T1, T2, I2, -1 and a count of 3.
  CompileContext& c = *context;
  std::int32_t first = -1;
  std::int32_t count = 0;
  const auto list_word = [&](std::int32_t value) {
    const std::int32_t index = cg::storage_list_word(c, value);
    if (first < 0) first = index;
    ++count;
  };
  std::int32_t tda = 0;
  std::int32_t index_tda = 0;
  cg::storage_each_element(c, permanent, [&](std::int32_t sco) {
    if (get_word(c, sco, sw::lid) == -1) {
      // No table stands behind the reference: only a trigger's transition table gets a TDA.
      set_word(c, sco, sw::lid, cg::access_read);
      // With both ids at -1, qbcrtd makes a single TDA and no index TDA.
      set_word(c, sco, sw::base_index, -1);
      set_word(c, sco, sw::chosen_index, -1);
      if (get_word(c, sco, sw::transition) != 0) qbcrtd(context, sco, cg::tda_temporary, &tda, nullptr);
    } else if (get_word(c, sco, sw::transition) != 0) {
      // A transition table's TDA is registered, so qbgttd finds it for the trigger's parameters,
      // but it is left out of the list of permanent tables.
      qbcrtd(context, sco, cg::tda_temporary, &tda, nullptr);
    } else {
      qbcrtd(context, sco, cg::tda_permanent, &tda, &index_tda);
      list_word(tda);
      if (index_tda != 0) list_word(index_tda);
    }
  });
  // An empty list still has its end mark, and the start then points at that mark.
  const std::int32_t end = cg::storage_list_word(c, -1);
  cg::set_descriptor_word(c, sdw::permanent_start, first < 0 ? end : first);
  cg::set_descriptor_word(c, sdw::permanent_size, count);

  // Without temporary tables their three descriptor words are left untouched.
  if (temporary == 0) return;
  first = -1;
  count = 0;
  std::int32_t tables = 0;
  cg::storage_each_element(c, temporary, [&](std::int32_t sco) {
    qbcrtd(context, sco, cg::tda_temporary, &tda, &index_tda);
    list_word(tda);
    if (index_tda != 0) list_word(index_tda);
    ++tables;
  });
  cg::storage_list_word(c, -1);
  // The collation list's words come first, then the descriptors they name.
  const std::int32_t collations = qbseal(context, 4 * (tables + 1));
  std::int32_t k = 0;
  cg::storage_each_element(c, temporary, [&](std::int32_t sco) {
    std::int32_t descriptor = 0;
    qbcrtc(context, sco, &descriptor);
    cg::set_block_word(c, collations + k++, descriptor);
  });
  // The collation list has one word per temporary table, in the order of the TDA list, and 0 for a
  // table that needs no collation descriptor.
  cg::set_block_word(c, collations + tables, -1);
  // An index TDA would put an extra word into the temporary list and shift it against the
  // collation list, so a temporary table with an index of its own is refused.
  if (count != tables) tavik::compiler::internal_error(c, "QBE: qbctdl", cg::err::temporary_index);
  cg::set_descriptor_word(c, sdw::temporary_start, first);
  cg::set_descriptor_word(c, sdw::temporary_size, count);
  cg::set_descriptor_word(c, sdw::collation_list, collations);
}

// Gives the block index of the collation descriptor for the reference's key, or 0 when there are
// no key parts or every part is plain binary.
void qbcrtc(CompileContext* context, std::int32_t sco, std::int32_t* out) {
  namespace cd = tavik::compiler::column_desc;
  CompileContext& c = *context;
  *out = 0;
  const std::int32_t parts = get_word(c, sco, sw::key_parts);
  if (parts == 0) return;
  // The list holds the last key part first, so its first number is the package count; the
  // largest number is taken so that no part can be written past the descriptor.
  std::int32_t n = 0;
  cg::storage_each_element(c, parts, [&](std::int32_t part) { n = std::max(n, get_word(c, part, cd::number)); });
  // The three extra words are the count, the version and the end mark: two key parts take 2 * 4 +
  // 3 = 11 words.
  const std::int32_t words = n * cg::package_words + 3;
  const std::int32_t d = qbseal(context, 4 * words);
  // The descriptor lies in the program whole, though merged runs end it early and an
  // all-binary key leaves it unnamed: no word of it may keep what the workspace held before.
  for (std::int32_t k = 0; k < words; ++k) cg::set_block_word(c, d + k, 0);
  // Packages are numbered from 1 and follow the two header words, so package(1, 0) is d + 2 and
  // package(2, 1) is d + 7.
  const auto package = [&](std::int32_t p, std::int32_t w) { return d + 2 + cg::package_words * (p - 1) + w; };
  cg::set_block_word(c, d, n);
  cg::set_block_word(c, d + 1, 0);
  bool all_binary = true;
  cg::storage_each_element(c, parts, [&](std::int32_t part) {
    const std::int32_t p = get_word(c, part, cd::number);
    // A number below 1 would address words in front of the first package.
    if (p < 1) return;
    const std::int32_t type = get_word(c, part, cd::form);
    cg::set_block_word(c, package(p, 0), type);
    cg::set_block_word(c, package(p, 1), get_word(c, part, cd::width));
    cg::set_block_word(c, package(p, 2), get_word(c, part, cd::collation));
    cg::set_block_word(c, package(p, 3), 0);
    all_binary = all_binary && type == cg::package_binary;
  });
  // The result stays 0, though the words already sealed remain in the block.
  if (all_binary) return;
  // Neighbouring binary parts of one direction compare as one run of bytes.
  for (std::int32_t p = 1; p < n;) {
    const std::int32_t type = cg::block_word(c, package(p, 0));
    if ((type == cg::package_binary || type == cg::package_reverse_binary) &&
        cg::block_word(c, package(p + 1, 0)) == type) {
      // The widths are added before the shift below overwrites the second package. Binary parts of
      // 4 and 2 bytes followed by a part of another type become a binary run of 6 and that part,
      // with n going from 3 to 2.
      cg::set_block_word(c, package(p, 1), cg::block_word(c, package(p, 1)) + cg::block_word(c, package(p + 1, 1)));
      for (std::int32_t q = p + 1; q < n; ++q) {
        for (std::int32_t w = 0; w < cg::package_words; ++w) {
          cg::set_block_word(c, package(q, w), cg::block_word(c, package(q + 1, w)));
        }
      }
      // p stays where it is, so the longer run is compared with its new neighbour and three or
      // more equal parts end up as one.
      --n;
    } else {
      ++p;
    }
  }
  cg::set_block_word(c, d, n);
  // Merging can only lower n, so this word lies inside the space sealed for the original count.
  cg::set_block_word(c, package(n + 1, 0), cg::collation_end_mark);
  *out = d;
}

// Gives each element of the list a word of storage and lists the word offsets, closed by -1. The
// element keeps its offset plus one in two analysis words. For an empty list nothing is written,
// not even an end mark.
void qbclpl(CompileContext* context, std::int32_t list) {
  namespace ex = tavik::compiler::expr;
  CompileContext& c = *context;
  std::int32_t first = -1;
  std::int32_t count = 0;
  cg::storage_each_element(c, list, [&](std::int32_t element) {
    const std::int32_t slot = qbstal(context, 4);
    const std::int32_t index = cg::storage_list_word(c, slot);
    if (first < 0) first = index;
    ++count;
    set_word(c, element, ex::analysis_12, slot + 1);
    set_word(c, element, ex::analysis_16, slot + 1);
  });
  if (count == 0) return;
  cg::storage_list_word(c, -1);
  cg::set_descriptor_word(c, sdw::dynamic_start, first);
  cg::set_descriptor_word(c, sdw::dynamic_size, count);
}

// Lists the input areas as pairs of byte offset and width, closed by one -1. The order is fixed:
// the row number, the two header templates, then the statement's parameters. With no entry at all
// the descriptor words stay as they were.
void qbcinp(CompileContext* context, std::int32_t list) {
  namespace ex = tavik::compiler::expr;
  namespace dt = tavik::compiler::data_type;
  CompileContext& c = *context;
  cg::GeneratorWords& g = cg::work_area(c).gen;
  std::int32_t first = -1;
  std::int32_t count = 0;
  // A slot of `width` bytes and its entry; returns the slot's byte offset.
  const auto entry = [&](std::int32_t width) {
    // Turns the word offset into bytes, as this list holds byte offsets where qbclpl stores word
    // offsets.
    const std::int32_t slot = 4 * qbstal(context, width);
    const std::int32_t index = cg::storage_list_word(c, slot);
    cg::storage_list_word(c, width);
    if (first < 0) first = index;
    ++count;
    return slot;
  };
  if (c.statement_type == cg::type_row_number_first || c.statement_type == cg::type_row_number_second) {
    // The offset is kept in the generator's words as well, because this entry has no parameter in
    // the tree to carry it.
    g.row_number_parameter = entry(qqnwdt(cg::row_number_digits));
  }
  if (c.third_alias_list != 0) g.header_templates[0] = entry(cg::tda_header_bytes);
  if (c.fourth_alias_list != 0) g.header_templates[1] = entry(cg::tda_header_bytes);
  cg::storage_each_element(c, list, [&](std::int32_t parameter) {
    const std::int32_t type = get_word(c, parameter, ex::data_type);
    const std::int32_t code = get_word(c, type, dt::code);
    const std::int32_t length = get_word(c, type, dt::length);
    std::int32_t width = qqxwdt(code, length, get_word(c, type, dt::scale));
    // A varying value needs room for its length next to its bytes.
    if (cg::type_code::varying(code)) width += qqlwdt(length);
    entry(width);
  });
  if (count == 0) return;
  cg::storage_list_word(c, -1);
  cg::set_descriptor_word(c, sdw::input_start, first);
  cg::set_descriptor_word(c, sdw::input_size, count);
}

// Works in two passes over the routine records. The first seals the status descriptors one after
// another, closed by -1; the second seals the parameter vectors. Doing both in one pass would put
// vector entries between the descriptors and break up their list.
void qbccsd(CompileContext* context) {
  CompileContext& c = *context;
  if (c.routine_calls == 0) return;
  const auto each_record = [&](auto fn) {
    for (std::int32_t r = c.routine_calls; r != 0; r = get_word(c, r, cw::next)) fn(r);
  };
  each_record([&](std::int32_t r) {
    const std::int32_t csd = qbseal(context, 4 * cg::csd_words);
    // Words 2 and 3 are the heads of the input and output vectors; -1 means no vector and stays
    // there unless the second pass sets it. Word 1 is the word offset of a fresh storage area.
    const std::int32_t fields[cg::csd_words] = {
        get_word(c, r, cw::granularity) != 0 ? cg::csd_trigger : cg::csd_atomic,
        qbstal(context, cg::csd_statement_bytes),
        -1,
        -1,
        0,
        -1,
        get_word(c, r, cw::program),
        0,
        0};
    for (std::int32_t i = 0; i < cg::csd_words; ++i) cg::set_block_word(c, csd + i, fields[i]);
    // The section descriptor names just the first status descriptor, since the others follow it
    // directly. The test relies on the word being negative until then.
    if (cg::descriptor_word(c, sdw::call_status) < 0) cg::set_descriptor_word(c, sdw::call_status, csd);
    // The second pass gets back to the descriptor through this word.
    set_word(c, r, cw::status_descriptor, csd);
  });
  cg::storage_list_word(c, -1);

  constexpr std::int32_t parameter_in = 2;
  constexpr std::int32_t parameter_out = 3;
  each_record([&](std::int32_t r) {
    const std::int32_t csd = get_word(c, r, cw::status_descriptor);
    if (get_word(c, r, cw::kind) == cw::routine) {
      // A routine gets a single output entry with -1 as its link, even when it has no parameters.
      cg::set_block_word(c, csd + parameter_out, cg::storage_vector_entry(c, -1, 0, 0));
      std::int32_t k = get_word(c, r, cw::parameter_count);
      if (k <= 0) return;
      // The chain is built from its end, so that each entry names the one after it.
      std::int32_t next = -1;
      while (k-- > 0) next = cg::storage_vector_entry(c, next, 0, 0);
      set_word(c, r, cw::parameter_count, k);
      // The entry sealed last is the first of the chain. Three parameters give three entries, of
      // which the one sealed first holds the closing -1.
      cg::set_block_word(c, csd + parameter_in, next);
      return;
    }
    const auto named = [&](std::int32_t w) { return get_word(c, r, w); };
    // A transition table takes precedence over a transition row when the trigger names both,
    // separately for old and new.
    const std::int32_t old_item = named(cw::old_table) != 0 ? cw::old_table : named(cw::old_row) != 0 ? cw::old_row : 0;
    const std::int32_t new_item = named(cw::new_table) != 0 ? cw::new_table : named(cw::new_row) != 0 ? cw::new_row : 0;
    // A trigger that names no transition item keeps -1 as its input vector.
    if (old_item == 0 && new_item == 0) return;
    std::int32_t head = 0;
    if (old_item != 0 && new_item != 0) {
      // The new item's entry is sealed first because the old item's entry has to name it; in the
      // chain the old item comes first.
      const std::int32_t second = cg::storage_transition_entry(c, new_item, named(new_item), -1);
      head = cg::storage_transition_entry(c, old_item, named(old_item), second);
    } else {
      const std::int32_t item = old_item != 0 ? old_item : new_item;
      head = cg::storage_transition_entry(c, item, named(item), -1);
    }
    cg::set_block_word(c, csd + parameter_in, head);
  });
}

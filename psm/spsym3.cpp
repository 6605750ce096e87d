/*
 * Keeps the symbols of a compile in a hash table of pool records and serves the parser's actions
 * that declare, find and share names and literals. A name is reduced to its canonical form,
 * hashed, and compared along its bucket's chain, where the lookup class decides which symbols
 * count. Declaring or using a name first looks it up and creates it when absent; an undefined name
 * is created too, so that the parse can go on. A symbol counts its holders in its uses word: the
 * table, the scope stack and the open declarations. Leaving a scope or dropping the table gives up
 * those holds.
 */
#include "psm/spsym3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spbrk3.h"
#include "psm/spdlk3.h"
#include "psm/spgen3.h"
#include "psm/spmemc.h"
#include "psm/sptypes3.h"
#include "runtime/parse/grammar_adaptors.h"
#include "runtime/parse/tables.h"
#include "runtime/text/bytes.h"

namespace tavik::psm {

namespace {

namespace sym_t = symbol_type;

constexpr std::int32_t sym_bad_unicode = -10352;  // "Character string literal contains illegal UNICODE character"
// Takes the place of a character above 0xFF when a text is narrowed to single bytes.
constexpr std::int32_t sym_narrowed_unknown = 191;
// Room for a canonical name: a part holds at most 198 - 4 words of text.
constexpr std::int32_t sym_name_room = (part::words - part::text) * 4;
// The SQL path is three entries of 129 bytes: one leading byte, then a blank-padded name of 128.
// The names therefore start at bytes 1, 130 and 259 of the area.
constexpr std::int32_t sym_path_entries = 3;
constexpr std::int32_t sym_path_entry_bytes = 129;
constexpr std::int32_t sym_path_name_bytes = 128;
// As the first byte of the name in the second or third entry it marks the end of the path.
constexpr std::uint8_t sym_path_empty = 0xFF;

// Character i of a text of the width (1 byte, or 3 bytes most significant first).
std::int32_t sym_char(const std::uint8_t* text, std::int32_t i, std::int32_t width) {
  if (width == 3) return (text[3 * i] << 16) | (text[3 * i + 1] << 8) | text[3 * i + 2];
  return text[i];
}
// Characters up to 0xFF keep their value and every higher one becomes the same byte, so 0x20AC and
// 0x20AD can no longer be told apart after narrowing.
std::uint8_t sym_narrow(std::int32_t c) {
  return static_cast<std::uint8_t>(c <= 0xFF ? c : sym_narrowed_unknown);
}

std::uint8_t* sym_name(MemPool* pool, std::int32_t s) {
  return reinterpret_cast<std::uint8_t*>(address(pool, s, symbol::name));
}
std::int32_t sym_length(MemPool* pool, std::int32_t s) { return rd(pool, s, symbol::name_length); }

// Rests on the literal types being numbered without a gap from character_literal to constant; a
// type placed between them counts as a literal.
bool sym_is_literal_type(std::int32_t type) { return type >= sym_t::character_literal && type <= sym_t::constant; }

// Whether the head word of bucket h is valid (the table's map of buckets in use).
bool sym_bucket_used(const MemPool* pool, std::int32_t table, std::int32_t h) {
  // One bit for each bucket: with 32 bits to a word, bucket 70 is bit 6 of the third map word.
  const auto map = static_cast<std::uint32_t>(
      rd(pool, table, symbol_table::first_map_word + h / symbol_table::bucket_bits));
  return ((map >> (h % symbol_table::bucket_bits)) & 1U) != 0;
}

// The head word of bucket h, an empty chain on its first use.
std::int32_t sym_bucket_head(MemPool* pool, std::int32_t table, std::int32_t h) {
  // The table's record is not cleared when it is made, so a head word holds nothing meaningful
  // until its map bit is set. Setting the bit and writing the zero belong together.
  const std::int32_t head = table + symbol_table::first_bucket + h;
  if (!sym_bucket_used(pool, table, h)) {
    const std::int32_t k = symbol_table::first_map_word + h / symbol_table::bucket_bits;
    const std::uint32_t map =
        static_cast<std::uint32_t>(rd(pool, table, k)) | (1U << (h % symbol_table::bucket_bits));
    wr(pool, table, k, static_cast<std::int32_t>(map));
    wr(pool, head, 0, 0);
  }
  return head;
}

// The toolkit's symbol hash (grhas3_c's), computed in line: every name the parse reads is
// hashed once or more.
std::int32_t sym_hash(const std::uint8_t* name, std::int32_t length) {
  // Only the first hashed_bytes bytes count. Longer names that agree up to there share a bucket
  // and are told apart by the full comparison in sym_find.
  return table_hash(reinterpret_cast<const char*>(name), std::min(length, symbol_table::hashed_bytes),
                    symbol_table::buckets);
}

// The bit of the filter of qualified names (ccb::qualified_names) that stands for the name
// under qualifier q: its length and its first and last bytes mixed with q.
std::int32_t sym_qualified_bit(std::span<const std::uint8_t> name, std::int32_t q) {
  // Different names may get the same bit, so a set bit proves nothing, while a clear bit proves
  // that no such pair was noted. The multiplication spreads the mix and the shift by 25 leaves
  // seven bits, 0 to 127.
  std::uint32_t h =
      (static_cast<std::uint32_t>(q) * 0x9E3779B1U) ^ (static_cast<std::uint32_t>(name.size()) << 16);
  if (!name.empty()) h ^= name.front() | (std::uint32_t{name.back()} << 8);
  static_assert(ccb::qualified_name_bits == 1 << 7, "the mix's top seven bits choose the bit");
  return static_cast<std::int32_t>((h * 0x85EBCA6BU) >> 25);
}

// A zeroed symbol record with room for `name_bytes` bytes of name.
std::int32_t sym_record(std::int32_t* status, MemPool* pool, std::int32_t name_bytes, std::int32_t routine,
                        std::int32_t block, std::int32_t type) {
  // The symbol belongs to nobody yet: it is not in the table, its uses word is 0 and its name is
  // still to be filled in by the caller.
  const std::int32_t s = new_record(pool, std::max(name_bytes, 0) + symbol::extra_bytes);
  if (s == 0) {
    *status = status_out_of_memory;
    return 0;
  }
  wr(pool, s, symbol::type, type);
  wr(pool, s, symbol::routine, routine);
  wr(pool, s, symbol::block, block);
  *status = 0;
  return s;
}

// The national literal N'...' without its prefix and quotes, doubled quotes reduced,
// normalised; 24-bit characters.
std::int32_t sym_store_national(MemPool* pool, std::int32_t s, const std::uint8_t* text, std::int32_t offset,
                                std::int32_t length, std::int32_t width, std::int32_t room) {
  std::uint8_t* out = sym_name(pool, s);
  std::int32_t n = 0;
  // Starts after N' and stops before the closing quote. N'a''b' has 7 characters: a is copied, the
  // quote at 3 is written once while the one at 4 is skipped, b follows, and three characters are
  // stored.
  for (std::int32_t i = 2; i < length - 1; ++i) {
    const std::int32_t c = sym_char(text, offset + i, width);
    if (c == '\'' && i + 1 < length - 1 && sym_char(text, offset + i + 1, width) == '\'') ++i;
    out[3 * n] = static_cast<std::uint8_t>(c >> 16);
    out[3 * n + 1] = static_cast<std::uint8_t>(c >> 8);
    out[3 * n + 2] = static_cast<std::uint8_t>(c);
    ++n;
  }
  std::int32_t normalised = 0;
  // Works in place on the stored characters; the room is counted in characters, as the normalised
  // text may differ in length from what was read.
  spnor3_c(out, 0, room, n, &normalised);
  return normalised;
}

// The Unicode literal U&'...' without its prefix and closing quote, escapes decoded,
// normalised; 24-bit characters.
std::int32_t sym_store_unicode(MemPool* pool, std::int32_t s, const std::uint8_t* text, std::int32_t offset,
                               std::int32_t length, std::int32_t width, std::int32_t room) {
  constexpr std::int32_t prefix = 3;
  std::int32_t n = 0;
  // The prefix is U&' and the last character the closing quote: U&'ab' has 6 characters, of which
  // 6 - 3 - 1 = 2 are converted.
  spconvunicode3_c(&n, text, offset + prefix, std::max(length - prefix - 1, 0), sym_name(pool, s), 0, room, 1,
                   width);
  // A negative count is a failed conversion. It is handed up as it is, and spcsy2_c turns it into
  // sym_bad_unicode.
  if (n < 0) return n;
  std::int32_t normalised = 0;
  spnor3_c(sym_name(pool, s), 0, room, n, &normalised);
  return normalised;
}

// The first path entry at or after entry k that holds a name (k = 0 always counts), with
// its length; nullptr when there is none.
const std::uint8_t* sym_path_entry(MemPool* pool, std::int32_t ccb, std::int32_t k, std::int32_t* length) {
  // Without a level record there is no path and the answer is nullptr, which sym_schema_rule takes
  // as no match.
  const std::int32_t* level = address(pool, rd(pool, ccb, ccb::level_record), 0);
  if (level == nullptr || k >= sym_path_entries) return nullptr;
  const auto* name = reinterpret_cast<const std::uint8_t*>(level + exec::lvl::path) + k * sym_path_entry_bytes + 1;
  if (k > 0 && name[0] == sym_path_empty) return nullptr;
  *length = trimmed_length(name, sym_path_name_bytes);
  return name;
}

// Compares with the stored, canonical name, so the caller must pass one in canonical form. Symbol
// 0 has no name and matches nothing.
bool sym_named(MemPool* pool, std::int32_t s, const std::uint8_t* name, std::int32_t length) {
  return s != 0 && sym_length(pool, s) == length && std::equal(name, name + length, sym_name(pool, s));
}

// The first data-type attribute of a chain, or 0.
std::int32_t sym_first_type(MemPool* pool, std::int32_t chain) {
  for (std::int32_t a = chain; a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::data_type) return a;
  }
  return 0;
}

// What one lookup asks for. The routine word does double duty: for schema-level classes and
// columns it holds the qualifying schema or table symbol and not a routine. The path members are
// filled for classes that walk the SQL path and stay empty for the others.
struct SymLookup {
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t routine;  // R
  std::int32_t block;    // B
  std::int32_t lookup_class;
  const std::uint8_t* path_name = nullptr;  // the current path entry
  std::int32_t path_length = 0;
};

// Whether s lies in the schema asked for. A symbol without a qualifier counts as one of the
// default schema. If the name was written with a schema, the symbol itself must agree; otherwise
// the schema's name must equal the current path entry.
bool sym_schema_rule(const SymLookup& l, std::int32_t s) {
  MemPool* pool = l.pool;
  const std::int32_t q = symbol_qualifier(pool, s);
  if (q != 0) {
    if (l.routine != 0) return q == l.routine;
    return l.path_name != nullptr && sym_named(pool, q, l.path_name, l.path_length);
  }
  const std::int32_t own = rd(pool, l.ccb, ccb::default_schema);
  if (l.routine != 0) return own == l.routine;
  return l.path_name != nullptr && sym_named(pool, own, l.path_name, l.path_length);
}

// Compares word 5 of the literal's first attribute with word 5 of the pending type. With nothing
// pending any value but 1 will do. With 2 pending both 2 and 0 are accepted, because spili2_c
// stores a pending 2 as 0.
bool sym_literal_rule(const SymLookup& l, std::int32_t s) {
  MemPool* pool = l.pool;
  const std::int32_t pending = rd(pool, l.ccb, ccb::pending_type);
  const std::int32_t usage = rd(pool, rd(pool, s, symbol::attributes), 5);
  if (pending == 0) return usage != 1;
  const std::int32_t wanted = rd(pool, pending, 5);
  return usage == wanted || (usage == 0 && wanted == 2);
}

// Two interval literals are shared only if the words of their data types from 5 up to the scale
// agree: the same text with another declared interval type needs a symbol of its own. If either
// type is missing there is nothing to compare and the literal is not shared.
bool sym_same_interval(const SymLookup& l, std::int32_t s) {
  MemPool* pool = l.pool;
  const std::int32_t mine = sym_first_type(pool, rd(pool, s, symbol::attributes));
  const std::int32_t wanted = sym_first_type(pool, rd(pool, l.ccb, ccb::object_attributes));
  if (mine == 0 || wanted == 0) return false;
  for (std::int32_t k = 5; k <= attribute::type_scale; ++k) {
    if (rd(pool, mine, k) != rd(pool, wanted, k)) return false;
  }
  return true;
}

// Whether the lookup's class accepts symbol s.
bool sym_accepts(const SymLookup& l, std::int32_t s) {
  MemPool* pool = l.pool;
  const std::int32_t type = rd(pool, s, symbol::type);
  const std::int32_t r = rd(pool, s, symbol::routine);
  const std::int32_t b = rd(pool, s, symbol::block);
  const std::int32_t R = l.routine;
  const std::int32_t B = l.block;
  // Declared in exactly this routine and block. The classes that test it look at a single block,
  // while those with b <= B also reach blocks of the same routine with lower numbers.
  const bool here = r == R && b == B;
  switch (l.lookup_class) {
    case 1:
      return type == sym_t::parameter && r == R;
    case 2:
      // A FOR statement's loop variable is read like a ROW variable of its block.
      return (type == sym_t::variable && (r == 0 || (r == R && b <= B))) || type == sym_t::parameter ||
             (type == sym_t::loop_variable && r == R && b <= B);
    case 3:
      return (type == sym_t::variable && here) ||
             (type == sym_t::parameter && r == R && rd(pool, l.ccb, ccb::row_depth) == 0);
    case 4:
      return (type == sym_t::variable && here) || (type == sym_t::parameter && r == R);
    case 6:
      return type == sym_t::cursor && ((r == R && b <= B) || r == 0);
    case 7:
      return type == sym_t::cursor && here;
    case 8:
      return type == sym_t::procedure && sym_schema_rule(l, s);
    case 9:
      return type == sym_t::function && sym_schema_rule(l, s);
    case 10:
      return type == sym_t::compound_label || type == sym_t::label;
    case 11:
      return type == sym_t::compound_label;
    case 12:
      return type == sym_t::condition;
    case 13:
      return type == sym_t::condition && here;
    case 15:
      // A hex literal is shared by its text alone; the rule on the pending type applies to the
      // numeric ones.
      if (type == sym_t::hex_literal) return true;
      return (type == sym_t::integer_literal || type == sym_t::decimal_literal || type == sym_t::float_literal) &&
             sym_literal_rule(l, s);
    case 16:
      return type == sym_t::interval_literal && sym_same_interval(l, s);
    case 17:
      return type == sym_t::date_literal;
    case 18:
      return type == sym_t::constant;
    case 19:
      return type == sym_t::boolean_literal;
    case 20:
      return type == sym_t::time_literal;
    case 21:
      return type == sym_t::timestamp_literal;
    case 22:
      return type == sym_t::character_literal;
    case 25:
      return type == sym_t::schema;
    case 26:
      // A transition table has no schema, so it is found only when the name was written without
      // one.
      return (type == sym_t::table && sym_schema_rule(l, s)) || (type == sym_t::transition_table && R == 0);
    case 27:
    case 28: {
      if (type != (l.lookup_class == 27 ? sym_t::domain : sym_t::collation)) return false;
      // Without a schema any domain or collation of the name is taken, so the first path entry
      // already decides.
      if (R == 0) return true;
      const std::int32_t q = symbol_qualifier(pool, s);
      return q == R || (q == 0 && rd(pool, l.ccb, ccb::default_schema) == R);
    }
    case 29: {
      if (type != sym_t::column) return false;
      const std::int32_t q = symbol_qualifier(pool, s);
      // An unqualified column name finds an unqualified column only, and a qualified one must hang
      // on the very table symbol asked for. Two tables' columns of the same name stay apart this
      // way.
      return (R == 0 && q == 0) || (q != 0 && q == R);
    }
    case 32:
      return type == sym_t::transition_row;
    case 33:
      return type == sym_t::transition_table;
    case 35:
      return type == sym_t::sequence;
    case 36:
      return type == sym_t::module_schema;
    default:
      // A class with no case above accepts no symbol at all, however well the name fits.
      return false;
  }
}

// The lookup classes that walk the SQL path, one bit each: every lookup asks.
constexpr std::uint64_t sym_path_classes =
    (1ULL << 8) | (1ULL << 9) | (1ULL << 26) | (1ULL << 27) | (1ULL << 28);

// The range is tested first because a shift by a negative count or by 64 and more is undefined.
bool sym_walks_path(std::int32_t lookup_class) {
  return lookup_class >= 0 && lookup_class < 64 && ((sym_path_classes >> lookup_class) & 1U) != 0;
}

// Whether n bytes agree. Names are a few bytes long: a loop in line costs less than a call
// to the library's comparison for each symbol of a chain.
bool sym_same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Looks up a name given as bytes; `literal_width` > 0 compares a literal's own text of
// that width instead. One copy serves every caller: copied into each, it left the class
// test out of line, a call for every symbol of a chain.
[[gnu::noinline]] std::int32_t sym_find(SymLookup& l, const std::uint8_t* key, std::int32_t key_offset,
                                        std::int32_t length, std::int32_t hash, std::int32_t literal_width) {
  MemPool* pool = l.pool;
  const std::int32_t table = rd(pool, l.ccb, ccb::symbol_table);
  if (table == 0) return 0;
  const std::int32_t head = table + symbol_table::first_bucket + hash;
  // An empty bucket answers every entry of the SQL path alike: no walk of the path.
  const std::int32_t first = sym_bucket_used(pool, table, hash) ? rd(pool, head, 0) : 0;
  if (first == 0) return 0;
  std::int32_t entry = 0;
  // Only the classes that walk the SQL path compare a schema with its entries.
  const bool walks_path = sym_walks_path(l.lookup_class);
  if (walks_path) l.path_name = sym_path_entry(pool, l.ccb, 0, &l.path_length);
  for (;;) {
    // The chain runs from the newest symbol to the oldest, as spisy2_c inserts at the front. Of
    // several symbols that the class accepts, the latest one inserted is found.
    for (std::int32_t s = first; s != 0; s = rd(pool, s, symbol::next)) {
      if (sym_length(pool, s) != length) continue;
      const std::uint8_t* stored = sym_name(pool, s);
      bool equal = true;
      if (literal_width == 3 && l.lookup_class == 23) {
        equal = sym_same_bytes(stored, key + 3 * key_offset, 3 * length);
      } else if (literal_width == 3) {
        // The wide character is compared without being narrowed, so one above 0xFF equals no
        // stored byte. Two literals that differ only in such characters are therefore not taken
        // for the same.
        for (std::int32_t i = 0; i < length && equal; ++i) equal = stored[i] == sym_char(key, key_offset + i, 3);
      } else {
        equal = sym_same_bytes(stored, key + key_offset, length);
      }
      if (equal && sym_accepts(l, s)) return s;
    }
    if (!walks_path) return 0;
    // The whole chain is searched again for the next schema. An object in an earlier path entry
    // thus wins over one in a later entry, whatever their order in the chain.
    l.path_name = sym_path_entry(pool, l.ccb, ++entry, &l.path_length);
    if (l.path_name == nullptr) return 0;
  }
}

// Looks up identifier part p (its canonical form) with the scope and class.
std::int32_t sym_find_part(MemPool* pool, std::int32_t ccb, std::int32_t p, std::int32_t routine, std::int32_t block,
                           std::int32_t lookup_class) {
  // Part 0 is a part that does not exist; it finds nothing.
  if (p == 0) return 0;
  std::int32_t result = 0;
  spfsy2_c(pool, ccb, reinterpret_cast<const std::uint8_t*>(address(pool, p, part::text)), 0,
           rd(pool, p, part::length), routine, block, lookup_class, &result, 1);
  return result;
}

// The canonical form of part p, into `out`; its length.
std::int32_t sym_canonical_part(MemPool* pool, std::int32_t ccb, std::int32_t p, std::uint8_t* out) {
  // Clips the part to sym_name_room, so out needs that many bytes. Quotes are removed and the case
  // is folded by the same rule as in a lookup, which makes the result comparable with stored
  // names.
  std::int32_t length = 0;
  spcde3_c(reinterpret_cast<const std::uint8_t*>(address(pool, p, part::text)), 0,
           std::min(rd(pool, p, part::length), sym_name_room), out, 0, &length, 2, rd(pool, ccb, ccb::keep_case), 1);
  return length;
}

bool sym_is_row(MemPool* pool, std::int32_t s) {
  const std::int32_t type = symbol_attribute_of_kind(pool, s, attribute::data_type);
  return type != 0 && rd(pool, type, attribute::type_code) == psm_type::row;
}

// The field of the row symbol's type named like part p, or 0.
std::int32_t sym_find_field(MemPool* pool, std::int32_t ccb, std::int32_t row, std::int32_t p) {
  // Fields are not in the symbol table: they hang as references on the type_fields chain of the
  // row's data type and are compared there one by one.
  std::int32_t type = 0;
  spgsa3_c(pool, row, attribute::data_type, &type);
  std::array<std::uint8_t, sym_name_room> name{};
  const std::int32_t length = sym_canonical_part(pool, ccb, p, name.data());
  for (std::int32_t a = rd(pool, type, attribute::type_fields); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t field = rd(pool, a, attribute::symbol);
    if (sym_named(pool, field, name.data(), length)) return field;
  }
  return 0;
}

// Creates a symbol from part p (or an empty name for p = 0).
std::int32_t sym_from_part(std::int32_t* status, MemPool* pool, std::int32_t p, std::int32_t routine,
                           std::int32_t block, std::int32_t type) {
  // The new symbol is not in the table. A caller that wants it found later has to insert it with
  // spisy2_c.
  std::int32_t s = 0;
  if (p == 0) {
    spcsy2_c(status, pool, &s, nullptr, 0, 0, routine, block, type, 1);
  } else {
    spcsy2_c(status, pool, &s, reinterpret_cast<const std::uint8_t*>(address(pool, p, part::text)), 0,
             std::min(rd(pool, p, part::length), sym_name_room), routine, block, type, 1);
  }
  return s;
}

// Puts a reference of role 14 to q first on s's attribute list.
void sym_qualify(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t q) {
  std::int32_t reference = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, q);
  if (*status != 0) return;
  wr(pool, reference, attribute::role, role::qualifier);
  // The reference is linked to the old list before the symbol points to it, so the attributes
  // already there are kept behind it.
  wr(pool, reference, attribute::next, rd(pool, s, symbol::attributes));
  wr(pool, s, symbol::attributes, reference);
  // Each qualifier set must be noted in the filter, or may_be_qualified would deny a pair that
  // exists.
  note_qualifier(pool, ccb, s, q);
}

// Host variables and parameter markers: their data type, their place in the marker list
// and, in an implicit routine, among the routine's arguments.
void sym_host_variable(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t type,
                       std::int32_t parts) {
  // Stays 0 unless a type already collected can be used; a fresh data-type attribute is made in
  // that case only.
  std::int32_t data_type = 0;
  if (type == sym_t::interval_marker && rd(pool, ccb, ccb::object_attributes) != 0) {
    spgat3_c(pool, ccb + ccb::object_attributes, attribute::data_type, &data_type, 1, 3);
    // With its interval type taken from the collected attributes, the symbol goes on as an
    // ordinary marker. The local type still says interval_marker, which keeps its type code from
    // being overwritten below.
    wr(pool, s, symbol::type, sym_t::marker);
  }
  if (data_type == 0) {
    spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::data_type, &data_type, 0);
    if (*status != 0) return;
  }
  if (type == sym_t::host_variable && rd(pool, ccb, ccb::parameter_types) < 1) {
    wr(pool, s, symbol::type, sym_t::marker);
    // A host variable turned into a marker is told apart by its parts: two parts give 1, any other
    // number gives 2.
    wr(pool, data_type, attribute::type_result, parts == 2 ? 1 : 2);
  }
  if (type == sym_t::marker || type == sym_t::interval_marker) wr(pool, data_type, attribute::type_result, 1);
  if (rd(pool, s, symbol::type) == sym_t::marker && type != sym_t::interval_marker) {
    wr(pool, data_type, attribute::type_code, psm_type::marker);
    wr(pool, data_type, attribute::type_length, 1);
  }
  std::int32_t mode = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::parameter_mode, &mode, 1);
  if (*status != 0) return;
  // The two attributes go in front of what the symbol had: data type, then mode, then the older
  // ones.
  wr(pool, data_type, attribute::next, mode);
  wr(pool, mode, attribute::next, rd(pool, s, symbol::attributes));
  wr(pool, s, symbol::attributes, data_type);

  // This reference goes on the CCB's list of parameters. An attribute has a single next word and
  // cannot be on two chains, so the routine's chain below gets a second reference to the same
  // symbol.
  std::int32_t reference = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, s);
  if (*status != 0) return;
  spale3_c(pool, ccb + ccb::parameter_references, reference);
  if (rd(pool, ccb, ccb::implicit_routine) == 0) return;
  const std::int32_t routine = rd(pool, ccb, ccb::routine_symbol);
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, s);
  if (*status != 0) return;
  // The place among the arguments counts from 1: with no call arguments so far it is 1.
  wr(pool, reference, attribute::ordinal, rd(pool, ccb, ccb::call_arguments) + 1);
  spale3_c(pool, routine + symbol::attributes, reference);
  std::int32_t descriptor = 0;
  spgsa3_c(pool, routine, attribute::routine, &descriptor);
  if (descriptor != 0) {
    // Keeps the descriptor's count in step with the argument just added to the routine's chain.
    wr(pool, descriptor, routine_attribute::parameters, rd(pool, descriptor, routine_attribute::parameters) + 1);
  }
}

// Types whose qualifier is a schema. spisy3_c gives such symbols routine 0, so they do not belong
// to the routine in which they are named.
bool sym_schema_level(std::int32_t type) {
  switch (type) {
    case sym_t::domain:
    case sym_t::collation:
    case sym_t::table:
    case sym_t::procedure:
    case sym_t::routine_like:
    case sym_t::function:
    case sym_t::sequence:
    case sym_t::module:
    case sym_t::trigger:
      return true;
    default:
      return false;
  }
}

// F of a time or timestamp literal: the digits between the last "." and the closing quote.
std::int32_t sym_fraction_digits(const std::uint8_t* name, std::int32_t length) {
  // In '10:00:00.25' the length is 13 and the point has index 9, so 13 - 2 - 9 = 2 digits follow
  // it before the quote. Without a point the result is 0.
  for (std::int32_t i = length - 1; i >= 0; --i) {
    if (name[i] == '.') return std::max(length - 2 - i, 0);
  }
  return 0;
}

// Type code, length and scale of a new literal symbol's data-type attribute.
void sym_literal_type(MemPool* pool, std::int32_t s, std::int32_t type, std::int32_t a, const std::uint8_t* text,
                      std::int32_t offset, std::int32_t length, std::int32_t width) {
  const std::uint8_t* name = sym_name(pool, s);
  const std::int32_t L = sym_length(pool, s);
  const auto position = [&](std::uint8_t c) {  // 1-based, 0 when absent
    const auto* end = name + L;
    const auto* at = std::find(name, end, c);
    return at == end ? 0 : static_cast<std::int32_t>(at - name) + 1;
  };
  std::int32_t code = 0;
  std::int32_t size = 0;
  std::int32_t scale = 0;
  bool keep_scale = false;
  switch (type) {
    case sym_t::character_literal:
      code = psm_type::character;
      // The length is taken from the source text by sptle3_c and not from the stored name, which
      // still has its quotes.
      size = sptle3_c(2, text, offset, length, width);
      break;
    case sym_t::integer_literal:
      code = psm_type::integer_p;
      size = L;
      break;
    case sym_t::decimal_literal:
      code = psm_type::decimal;
      // The point is not a digit: 12.50 has 5 characters with the point in place 3, which gives
      // length 4 and scale 5 - 3 = 2.
      size = L - 1;
      scale = position('.') != 0 ? L - position('.') : 0;
      break;
    case sym_t::float_literal: {
      std::int32_t e = position('E');
      if (e == 0) e = position('e');
      if (e == 0) e = L + 1;
      code = psm_type::float_p;
      // Digits before the exponent, without the point: in 1.5E3 the E is in place 4, so the length
      // is 4 - 1 - 1 = 2. With no exponent the end of the text takes its place.
      size = e - 1 - (position('.') != 0 ? 1 : 0);
      keep_scale = true;
      break;
    }
    case sym_t::hex_literal:
      code = psm_type::binary;
      // Two hex digits make a byte and the prefix with both quotes takes three characters: X'0AFF'
      // has 7, which gives (7 - 3) / 2 = 2.
      size = (L - 3) / 2;
      break;
    case sym_t::national_literal:
    case sym_t::unicode_literal:
      code = psm_type::nchar;
      size = L;
      break;
    case sym_t::date_literal:
      code = psm_type::date;
      size = 8;
      break;
    case sym_t::time_literal:
      scale = sym_fraction_digits(name, L);
      code = psm_type::time;
      // Six digits of hours, minutes and seconds plus the fraction; a timestamp has eight more for
      // the date. With two fraction digits a time has length 8 and a timestamp 16.
      size = 6 + scale;
      break;
    case sym_t::timestamp_literal:
      scale = sym_fraction_digits(name, L);
      code = psm_type::timestamp;
      size = 14 + scale;
      break;
    case sym_t::boolean_literal:
      code = psm_type::block;
      size = 4;
      break;
    case sym_t::constant:
      code = psm_type::character;
      size = L;
      break;
    default:  // an interval keeps its declared type
      return;
  }
  wr(pool, a, attribute::type_code, code);
  wr(pool, a, attribute::type_length, size);
  // A float literal leaves the scale word of its attribute untouched.
  if (!keep_scale) wr(pool, a, attribute::type_scale, scale);
}

// The lookup class that finds literals of this type. The numeric types and hex literals have no
// class of their own and share 15, where sym_accepts tells them apart from the rest.
std::int32_t sym_literal_class(std::int32_t type) {
  switch (type) {
    case sym_t::character_literal:
      return 22;
    case sym_t::national_literal:
      return 23;
    case sym_t::unicode_literal:
      return 24;
    case sym_t::date_literal:
      return 17;
    case sym_t::time_literal:
      return 20;
    case sym_t::timestamp_literal:
      return 21;
    case sym_t::interval_literal:
      return 16;
    case sym_t::boolean_literal:
      return 19;
    case sym_t::constant:
      return 18;
    default:
      return 15;
  }
}

// Takes s out of its bucket's chain. For the first symbol, previous is the bucket's head word; for
// the others it is a symbol. Writing word 0 serves both, because a symbol keeps its next link in
// its word 0, and that word must stay there.
void sym_unlink(MemPool* pool, std::int32_t s) {
  const std::int32_t next = rd(pool, s, symbol::next);
  const std::int32_t previous = rd(pool, s, symbol::previous);
  if (next != 0) wr(pool, next, symbol::previous, previous);
  if (previous != 0) wr(pool, previous, 0, next);
  wr(pool, s, symbol::next, 0);
  wr(pool, s, symbol::previous, 0);
}

}  // namespace

void push_scope_symbol(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s) {
  sppus3_c(status, pool, ccb + ccb::scope_stack, s);
  // The scope stack is a holder of its own beside the table, so it counts as one more use.
  // sprst3_c gives both uses back.
  if (*status == 0) wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) + 1);
}

// The schema or table that qualifies s, 0 when it has none.
std::int32_t symbol_qualifier(MemPool* pool, std::int32_t s) {
  std::int32_t reference = 0;
  spsymbolref3_c(pool, rd(pool, s, symbol::attributes), role::qualifier, &reference);
  return rd(pool, reference, attribute::symbol);
}

// False is certain; true only means that a search is worth making, as another name and qualifier
// can share the bit.
bool may_be_qualified(const MemPool* pool, std::int32_t ccb, std::span<const std::uint8_t> name,
                      std::int32_t q) {
  const std::int32_t bit = sym_qualified_bit(name, q);
  const auto word = static_cast<std::uint32_t>(rd(pool, ccb, ccb::qualified_names + bit / 32));
  return ((word >> (bit % 32)) & 1U) != 0;
}

// Bits are set and not taken back. The stored name goes into the mix, so the symbol must have its
// final name before this is called.
void note_qualifier(MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t q) {
  const auto n = static_cast<std::size_t>(std::max(sym_length(pool, s), 0));
  const std::int32_t bit = sym_qualified_bit({sym_name(pool, s), n}, q);
  const std::int32_t k = ccb::qualified_names + bit / 32;
  wr(pool, ccb, k,
     static_cast<std::int32_t>(static_cast<std::uint32_t>(rd(pool, ccb, k)) | 1U << (bit % 32)));
}

void spcst3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  // The record is left uncleared to save writing every bucket; the map alone is zeroed, and
  // sym_bucket_head prepares a bucket when it is first used.
  const std::int32_t table = new_uncleared_record(pool, 4 * symbol_table::words);
  if (table == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, table, 0, symbol_table::buckets);
  wr(pool, table, 1, 0);
  std::fill_n(address(pool, table, symbol_table::first_map_word), symbol_table::map_words, 0);
  wr(pool, ccb, ccb::symbol_table, table);
  wr(pool, ccb, ccb::symbol_table + 1, ccb::slot_symbol_table);
  *status = 0;
}

void spdst3_c(MemPool* pool, std::int32_t ccb, std::int32_t* table) {
  if (*table == 0) return;
  for (std::int32_t h = 0; h < symbol_table::buckets; ++h) {
    // Only the buckets the map marks were ever written: a clear map word passes over 32.
    if (h % symbol_table::bucket_bits == 0 &&
        rd(pool, *table, symbol_table::first_map_word + h / symbol_table::bucket_bits) == 0) {
      // One less than the word's width, as the loop's own step adds the last one.
      h += symbol_table::bucket_bits - 1;
      continue;
    }
    if (!sym_bucket_used(pool, *table, h)) continue;
    const std::int32_t head = *table + symbol_table::first_bucket + h;
    for (std::int32_t s = rd(pool, head, 0); s != 0;) {
      // Read before the symbol is given up, since its record may be gone afterwards.
      const std::int32_t next = rd(pool, s, symbol::next);
      wr(pool, s, symbol::next, 0);
      wr(pool, s, symbol::previous, 0);
      if (next != 0) wr(pool, next, symbol::previous, head);
      // The chain is already whole without s when s is released: the head points to the next
      // symbol and that one points back to the head. If the release fails, the table still holds a
      // proper chain of the rest.
      wr(pool, head, 0, next);
      wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
      std::int32_t status = 0;
      spdal3_c(&status, pool, ccb, s, item_symbol, 1);
      if (status != 0) {
        static constexpr std::uint8_t blank[] = {' '};
        spbed3_c(pool, ccb, status, blank, 0, 1, 1);
        // Leaves early with *table still set and its record not freed.
        return;
      }
      s = next;
    }
  }
  free_record(pool, *table);
  *table = 0;
}

// Writes the canonical form of a name or quoted text as single bytes. Quoted text loses its quotes
// and keeps its case: "a""b" has 6 characters and becomes a, one quote and b, 3 bytes. Unquoted
// text is upper-cased unless keep_case is set. The result is not longer than the input, so the
// target needs room for length bytes.
void spcde3_c(const std::uint8_t* text, std::int32_t offset, std::int32_t length, std::uint8_t* target,
              std::int32_t target_offset, std::int32_t* result_length, std::int32_t quote_kind, std::int32_t keep_case,
              std::int32_t width) {
  const std::int32_t quote = quote_kind == 2 ? '"' : '\'';
  std::int32_t n = 0;
  if (length > 0 && sym_char(text, offset, width) == quote) {
    for (std::int32_t i = 1; i < length - 1; ++i) {
      const std::int32_t c = sym_char(text, offset + i, width);
      // A doubled quote is written once: the second one is stepped over. The last character is
      // left out of the test, as it is the closing quote.
      if (c == quote && i + 1 < length - 1 && sym_char(text, offset + i + 1, width) == quote) ++i;
      target[target_offset + n++] = sym_narrow(c);
    }
  } else if (keep_case != 0) {
    for (std::int32_t i = 0; i < length; ++i) target[target_offset + n++] = sym_narrow(sym_char(text, offset + i, width));
  } else {
    // Narrowed and upper-cased in one pass, through the case table mdralc_c uses: every
    // name the parse looks up comes this way.
    const CaseTable& upper = alc_toupp;
    std::uint8_t* out = target + target_offset;
    if (width == 1) {
      for (std::int32_t i = 0; i < length; ++i) out[i] = upper[text[offset + i]];
    } else {
      for (std::int32_t i = 0; i < length; ++i) out[i] = upper[sym_narrow(sym_char(text, offset + i, width))];
    }
    n = std::max(length, 0);
  }
  *result_length = n;
}

// Makes a symbol from source text and stores its name by type: national and Unicode literals
// decoded to three bytes a character, other literals as written with their quotes, names in
// canonical form. The symbol is not put into the table.
void spcsy2_c(std::int32_t* status, MemPool* pool, std::int32_t* result, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t routine, std::int32_t block, std::int32_t type, std::int32_t width) {
  length = std::max(length, 0);
  const bool national = type == sym_t::national_literal || type == sym_t::unicode_literal;
  // National text needs three bytes a character even if the source has one. The name length stored
  // in the end counts characters and not bytes.
  const std::int32_t name_bytes = national ? length * std::max(width, 3) : length;
  const std::int32_t s = sym_record(status, pool, name_bytes, routine, block, type);
  *result = s;
  if (s == 0) return;
  std::int32_t stored = 0;
  if (national) {
    // The characters that fit from the start of the name to the end of the record, including the
    // extra bytes.
    const std::int32_t room = (name_bytes + symbol::extra_bytes - 4 * symbol::name) / 3;
    stored = type == sym_t::national_literal ? sym_store_national(pool, s, text, offset, length, width, room)
                                          : sym_store_unicode(pool, s, text, offset, length, width, room);
    if (stored < 0) {
      // The caller gets no half-made symbol: the record is freed and the result is set back to 0.
      free_record(pool, s);
      *result = 0;
      *status = sym_bad_unicode;
      return;
    }
  } else if (sym_is_literal_type(type)) {
    std::uint8_t* out = sym_name(pool, s);
    for (std::int32_t i = 0; i < length; ++i) out[i] = sym_narrow(sym_char(text, offset + i, width));
    if (type == sym_t::hex_literal && length > 0) mdralc_c(out, 0, length, 2);
    stored = length;
  } else if (length > 0) {
    spcde3_c(text, offset, length, sym_name(pool, s), 0, &stored, 2, 0, width);
  }
  wr(pool, s, symbol::name_length, stored);
}

// Takes a name already in canonical form and stores it byte for byte. No quotes are removed and no
// case is changed, so a name from the catalog with small letters keeps them.
void make_stored_symbol(std::int32_t* status, MemPool* pool, std::int32_t* result, const std::uint8_t* name,
                        std::int32_t length, std::int32_t routine, std::int32_t block, std::int32_t type) {
  length = std::max(length, 0);
  const std::int32_t s = sym_record(status, pool, length, routine, block, type);
  *result = s;
  if (s == 0) return;
  if (length > 0) std::copy(name, name + length, sym_name(pool, s));
  wr(pool, s, symbol::name_length, length);
}

// Puts s at the front of its bucket without looking for a symbol of the same name; callers look
// first if they care. The bucket follows from the stored name, which must not change while s is in
// the table.
void spisy2_c(MemPool* pool, std::int32_t ccb, std::int32_t s) {
  const std::int32_t table = rd(pool, ccb, ccb::symbol_table);
  if (table == 0 || s == 0) {
    internal_error("SPISY2: no symbol table");
    return;
  }
  const std::int32_t head = sym_bucket_head(pool, table, sym_hash(sym_name(pool, s), sym_length(pool, s)));
  const std::int32_t first = rd(pool, head, 0);
  wr(pool, s, symbol::next, first);
  // The first symbol points back to the head word instead of a symbol, which lets sym_unlink treat
  // both cases alike.
  wr(pool, s, symbol::previous, head);
  if (first != 0) wr(pool, first, symbol::previous, s);
  wr(pool, head, 0, s);
  wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) + 1);
}

void spfsy2_c(MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
              std::int32_t routine, std::int32_t block, std::int32_t lookup_class, std::int32_t* result,
              std::int32_t width) {
  *result = 0;
  SymLookup l{pool, ccb, routine, block, lookup_class};
  // A lookup reads only the bytes it writes into its buffers: they are left uncleared, as
  // most lookups are made while the text is parsed.
  if (lookup_class >= 15 && lookup_class <= 24) {
    // The literal is hashed in narrowed form, as it is stored, but sym_find is given the original
    // text for the comparison.
    std::array<std::uint8_t, symbol_table::hashed_bytes> narrowed;
    const std::int32_t hashed = std::min(length, symbol_table::hashed_bytes);
    for (std::int32_t i = 0; i < hashed; ++i) narrowed[i] = sym_narrow(sym_char(text, offset + i, width));
    *result = sym_find(l, text, offset, length, sym_hash(narrowed.data(), hashed), width);
    return;
  }
  std::array<std::uint8_t, sym_name_room> name;
  std::int32_t n = 0;
  // Reduced in the same way as declared names, so that an unquoted abc finds ABC while "abc" does
  // not, unless the case is kept.
  spcde3_c(text, offset, std::min(length, sym_name_room), name.data(), 0, &n, 2, rd(pool, ccb, ccb::keep_case), width);
  *result =
      find_stored_symbol(pool, ccb, {name.data(), static_cast<std::size_t>(n)}, routine, block, lookup_class);
}

// For a name that is canonical already; it saves the reduction that spfsy2_c makes first.
std::int32_t find_stored_symbol(MemPool* pool, std::int32_t ccb, std::span<const std::uint8_t> name,
                                std::int32_t routine, std::int32_t block, std::int32_t lookup_class) {
  SymLookup l{pool, ccb, routine, block, lookup_class};
  const auto n = static_cast<std::int32_t>(name.size());
  return sym_find(l, name.data(), 0, n, sym_hash(name.data(), n), 1);
}

// Finds the symbol for the name the parser has collected in parts. The number of parts and the
// class decide what the leading parts are: a schema, a table, a label or a ROW variable. They
// narrow R and B, and the remaining part is looked up with the class. A leading part that is not
// known ends the search with 0.
void spfsy3_c(MemPool* pool, std::int32_t ccb, std::int32_t lookup_class, std::int32_t* result) {
  *result = 0;
  // Names of these classes are not looked up, so spfindsymbol3_c makes a new symbol for each
  // occurrence.
  if (lookup_class == 37 || lookup_class == 31) return;
  const std::int32_t parts = rd(pool, ccb, ccb::identifier_part_count);
  // Sequences take a schema in front like the others, though their class does not walk the SQL
  // path.
  const bool schema_level = sym_walks_path(lookup_class) || lookup_class == 35;
  std::int32_t R = rd(pool, ccb, ccb::current_routine);
  std::int32_t B = rd(pool, ccb, ccb::current_block);
  std::int32_t c = lookup_class;
  std::int32_t target = 1;  // the part looked up with the class
  if (parts <= 1) {
    // Without a written schema the scope is empty, and for the classes that walk the path its
    // entries decide.
    if (schema_level) R = B = 0;
  } else if (schema_level || (lookup_class == 29 && parts == 3)) {
    const std::int32_t schema = sym_find_part(pool, ccb, spgid3_c(pool, ccb, 1), 0, 0, 25);
    if (schema == 0) return;
    R = schema;
    B = 0;
    target = 2;
    if (parts >= 3) {
      // With three parts such as s.t.c, the middle one is a table of that schema, and the table
      // becomes the scope of the last part.
      const std::int32_t middle = sym_find_part(pool, ccb, spgid3_c(pool, ccb, 2), schema, 0, 26);
      if (middle == 0) return;
      R = middle;
      target = 3;
    }
  } else if (lookup_class == 29) {
    // With two parts such as t.c, the first is a table of the default schema.
    const std::int32_t table = sym_find_part(pool, ccb, spgid3_c(pool, ccb, 1), rd(pool, ccb, ccb::default_schema), 0, 26);
    if (table == 0) return;
    R = table;
    B = 0;
    target = 2;
  } else {
    const std::int32_t first = spgid3_c(pool, ccb, 1);
    // The first part may be a label or a ROW variable. The label is tried first, so a label hides
    // a variable of the same name in this place.
    const std::int32_t label = sym_find_part(pool, ccb, first, R, B, 11);
    if (label == 0) {
      const std::int32_t row = sym_find_part(pool, ccb, first, R, B, 2);
      if (row == 0 || !sym_is_row(pool, row)) return;
      // Marks that the row is the first part. The lookup by class below is then skipped, and the
      // remaining parts are taken as field names from part 2 on.
      wr(pool, ccb, ccb::row_name_parts, 1);
      *result = row;
      target = 1;
    } else {
      // A label carries the number of the block it opens, so the name is searched in that block.
      R = rd(pool, label, symbol::routine);
      B = rd(pool, label, symbol::block);
      // The classes that also reach other blocks are replaced by those for a single block: a name
      // written with a label must be declared in the labelled block itself.
      if (c == 6) c = 7;
      if (c == 2) c = 4;
      if (c == 12) c = 13;
      target = 2;
    }
  }
  if (rd(pool, ccb, ccb::row_name_parts) == 0) {
    *result = sym_find_part(pool, ccb, spgid3_c(pool, ccb, target), R, B, c);
    if (*result != 0 && sym_is_row(pool, *result)) wr(pool, ccb, ccb::row_name_parts, 2);
  }
  // A field path: the parts that follow name fields of the row, one level each.
  for (std::int32_t next = target + 1; rd(pool, ccb, ccb::row_name_parts) > 0 && *result != 0 && next <= parts;
       ++next) {
    *result = sym_find_field(pool, ccb, *result, spgid3_c(pool, ccb, next));
  }
}

// Creates the symbol for the collected name, with symbols for its qualifiers, and puts it into the
// table unless its type stays outside. It does not test whether the name exists; the callers have
// done that.
void spisy3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type, std::int32_t* result) {
  *result = 0;
  *status = 0;
  const std::int32_t parts = rd(pool, ccb, ccb::identifier_part_count);
  const bool host = type == sym_t::marker || type == sym_t::interval_marker || type == sym_t::host_variable;
  std::int32_t routine = rd(pool, ccb, ccb::current_routine);
  std::int32_t block = rd(pool, ccb, ccb::current_block);
  std::int32_t qualifier = 0;
  std::int32_t last = parts;
  if (parts <= 1 || host) {
    // A marker or host variable is named by its first part even when a second one follows.
    last = std::min(parts, 1);
    switch (type) {
      case sym_t::procedure:
      case sym_t::function:
      case sym_t::routine_like:
      case sym_t::parameter:
      case sym_t::compound_label:
      case sym_t::label:
        // They belong to the block that the following scope opens.
        block = rd(pool, ccb, ccb::block_counter) + 1;
        break;
      default:
        break;
    }
  } else {
    if (sym_schema_level(type) || (type == sym_t::column && parts == 3)) {
      const std::int32_t first = spgid3_c(pool, ccb, 1);
      // A schema symbol is reused if it is known, since sym_schema_rule and later lookups compare
      // schema symbols by record number.
      qualifier = sym_find_part(pool, ccb, first, 0, 0, 25);
      if (qualifier == 0) {
        qualifier = sym_from_part(status, pool, first, 0, 0, sym_t::schema);
        if (*status != 0) return;
        spisy2_c(pool, ccb, qualifier);
      }
    }
    if (parts >= 3 || type == sym_t::column) {
      // The table comes from the part before the last: part 2 of s.t.c, part 1 of t.c. It is
      // qualified by the schema, if there is one, and then becomes the qualifier of the name
      // itself.
      const std::int32_t table = sym_from_part(status, pool, spgid3_c(pool, ccb, parts - 1), 0, 0, sym_t::table);
      if (*status != 0) return;
      if (qualifier != 0) sym_qualify(status, pool, ccb, table, qualifier);
      if (*status != 0) return;
      spisy2_c(pool, ccb, table);
      qualifier = table;
    }
  }
  // Schema objects and columns belong to no routine, and their lookups pass over the routine word.
  if (sym_schema_level(type) || type == sym_t::column) routine = 0;

  const std::int32_t s =
      sym_from_part(status, pool, type == sym_t::handler ? 0 : spgid3_c(pool, ccb, last), routine, block, type);
  if (*status != 0) return;
  *result = s;
  if (qualifier != 0) sym_qualify(status, pool, ccb, s, qualifier);
  if (*status != 0) return;

  // These stay out of the table, so no lookup by name finds them.
  if (type == sym_t::handler || type == sym_t::result_column || type == sym_t::correlation) return;
  if (host) {
    // Markers and host variables stay out of the table too; they are reached through the reference
    // lists built for them.
    sym_host_variable(status, pool, ccb, s, type, parts);
    return;
  }
  if (type == sym_t::sequence) {
    std::int32_t data_type = 0;
    // A sequence is given a type of its own at once, an integer of length 10, so that a use of it
    // in an expression has a data type.
    spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::data_type, &data_type, psm_type::integer);
    if (*status != 0) return;
    wr(pool, data_type, attribute::type_length, 10);
    wr(pool, data_type, attribute::next, rd(pool, s, symbol::attributes));
    wr(pool, s, symbol::attributes, data_type);
  }
  spisy2_c(pool, ccb, s);
  // These end with their scope: the scope stack is what sprst3_c empties to take them out of the
  // table.
  if (type == sym_t::parameter || type == sym_t::variable || type == sym_t::cursor)
    push_scope_symbol(status, pool, ccb, s);
}

// Returns the symbol of a literal, shared with an earlier equal one where the lookup accepts it.
// The offset is in bytes and is turned into characters first: 30 with a width of 3 is character
// 10. On a hit the type prepared for the literal is given up, as the found symbol has its own.
void spili2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t type, std::int32_t* result, std::int32_t width) {
  *status = 0;
  *result = 0;
  const std::int32_t chars = offset / std::max(width, 1);
  const std::int32_t lookup_class = sym_literal_class(type);
  std::int32_t made = 0;
  std::int32_t found = 0;
  if (type == sym_t::national_literal || type == sym_t::unicode_literal) {
    // Made before the lookup, because such a literal is compared in its decoded and normalised
    // form and not as written.
    spcsy2_c(status, pool, &made, text, chars, length, 0, 0, type, width);
    if (*status != 0) return;
    spfsy2_c(pool, ccb, reinterpret_cast<const std::uint8_t*>(sym_name(pool, made)), 0, sym_length(pool, made), 0, 0,
             lookup_class, &found, 3);
  } else {
    spfsy2_c(pool, ccb, text, chars, length, 0, 0, lookup_class, &found, width);
  }

  if (found != 0) {
    if (std::int32_t pending = rd(pool, ccb, ccb::pending_type); pending != 0) {
      // The pending type was meant for a new symbol. It is released and its CCB word cleared, or
      // the next literal would take it over.
      spdat3_c(pool, ccb, &pending);
      wr(pool, ccb, ccb::pending_type, 0);
    }
    if (type == sym_t::interval_literal && rd(pool, ccb, ccb::object_attributes) != 0) {
      std::int32_t last = 0;
      spgat3_c(pool, ccb + ccb::object_attributes, attribute::data_type, &last, 1, 0);
      if (last != 0) spdat3_c(pool, ccb, &last);
    }
    // The symbol made for the comparison was never put into the table, so freeing its record is
    // enough.
    if (made != 0) free_record(pool, made);
    *result = found;
    return;
  }

  if (made == 0) {
    spcsy2_c(status, pool, &made, text, chars, length, 0, 0, type, width);
    if (*status != 0) return;
  }
  spisy2_c(pool, ccb, made);
  std::int32_t a = 0;
  if (type == sym_t::interval_literal) {
    if (rd(pool, ccb, ccb::object_attributes) != 0) {
      // An interval literal takes the interval type collected just before it as its own data type.
      spgat3_c(pool, ccb + ccb::object_attributes, attribute::data_type, &a, 1, 0);
    }
  } else if (a = rd(pool, ccb, ccb::pending_type); a != 0) {
    // Stored as 0, which leaves the literal open to later lookups with nothing pending or with 2
    // pending.
    if (rd(pool, a, 5) == 2) wr(pool, a, 5, 0);
    wr(pool, ccb, ccb::pending_type, 0);
  }
  if (a == 0) {
    spbat3_c(status, pool, 0, attribute::data_type, &a, 0);
    if (*status != 0) return;
  }
  wr(pool, a, attribute::source, rd(pool, ccb, ccb::token_offset));
  wr(pool, a, attribute::value, rd(pool, ccb, ccb::token_length));
  wr(pool, a, 4, 2);
  // The attribute may come from another chain; a link left in it would drag that chain's rest onto
  // the new symbol.
  wr(pool, a, attribute::next, 0);
  wr(pool, made, symbol::attributes, a);
  sym_literal_type(pool, made, type, a, text, chars, length, width);
  // Counted for new literals only, so a shared literal adds its size once.
  wr(pool, ccb, ccb::literal_bytes, rd(pool, ccb, ccb::literal_bytes) + spgsd2(address(pool, a, 0)));
  *result = made;
}

// Ends a scope: pops symbols until sppop3_c gives 0 and takes each out of the table. Uses drop
// twice, once for the scope stack and once for the table. A symbol that something else still holds
// keeps its record but can no longer be found by name.
void sprst3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  *status = 0;
  for (std::int32_t s = sppop3_c(pool, ccb + ccb::scope_stack); s != 0; s = sppop3_c(pool, ccb + ccb::scope_stack)) {
    wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
    sym_unlink(pool, s);
    wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
    if (rd(pool, s, symbol::uses) == 0) {
      spdal3_c(status, pool, ccb, s, item_symbol, 1);
      if (*status != 0) return;
    }
  }
}

// --- The parse's categories ----------------------------------------------------------------

namespace {

constexpr std::int32_t sym_role_target = 2;   // an INTO target
constexpr std::int32_t sym_role_cursor = 15;
constexpr std::int32_t sym_role_column_of_trigger = 19;
// Word of the parameter-mode attribute that is set to 1 once the parameter is the target of an
// INTO.
constexpr std::int32_t sym_mode_referenced = 5;
constexpr std::int32_t sym_label_attribute = 7;

// Types whose declaration stays on the stack of open declarations after the name was read, so that
// what follows can be attached to it.
bool sym_declares_open(std::int32_t t) {
  switch (t) {
    case sym_t::parameter:
    case sym_t::variable:
    case sym_t::cursor:
    case sym_t::trigger:
    case sym_t::procedure:
    case sym_t::function:
    case sym_t::module:
    case sym_t::condition:
    case sym_t::handler:
    case sym_t::routine_like:
      return true;
    default:
      return false;
  }
}

bool sym_names_routine(std::int32_t t) {
  return t == sym_t::trigger || t == sym_t::procedure || t == sym_t::function || t == sym_t::routine_like;
}

// Reports the code with a symbol's stored name as its parameter.
void sym_report_name(MemPool* pool, std::int32_t ccb, std::int32_t code, std::int32_t s) {
  // Copied and clipped, so the diagnostic gets a name of its own with at most hashed_bytes bytes.
  std::array<std::uint8_t, symbol_table::hashed_bytes> name{};
  const std::int32_t n = std::clamp(sym_length(pool, s), 0, symbol_table::hashed_bytes);
  std::copy_n(sym_name(pool, s), n, name.begin());
  spbed3_c(pool, ccb, code, name.data(), 0, n, 1);
}

// Whether a module is among the declarations still open.
bool sym_inside_module(MemPool* pool, std::int32_t ccb) {
  const std::int32_t stack = ccb + ccb::open_declaration_stack;
  // Positions on the stack count from 1, and a module may lie anywhere below the top.
  for (std::int32_t i = 1; i <= spsiz3_c(pool, stack); ++i) {
    if (rd(pool, sprop3_c(pool, stack, i), symbol::type) == sym_t::module) return true;
  }
  return false;
}

// A routine declared with a schema is compiled on that schema alone: the session's path is
// kept in CCB +62 (the driver puts it back) and replaced.
void sym_routine_path(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t schema) {
  const std::int32_t level = rd(pool, ccb, ccb::level_record);
  if (level == 0) return;
  // The old path is saved before anything is overwritten. With no room for the copy the path stays
  // as it was.
  const std::int32_t saved = new_record(pool, ccb::saved_path_bytes);
  if (saved == 0) {
    *status = status_out_of_memory;
    return;
  }
  auto* area = reinterpret_cast<std::uint8_t*>(address(pool, level, exec::lvl::path));
  std::copy_n(area, exec::lvl::path_bytes, reinterpret_cast<std::uint8_t*>(address(pool, saved, 0)));
  wr(pool, ccb, ccb::saved_path, saved);
  wr(pool, ccb, ccb::saved_path + 1, ccb::slot_block);
  // The name is written over blanks, because sym_path_entry finds its length by trimming them. The
  // entry's leading byte is left alone.
  std::fill_n(area + 1, sym_path_name_bytes, ' ');
  const std::int32_t n = std::min(sym_length(pool, schema), sym_path_name_bytes);
  std::copy_n(sym_name(pool, schema), n, area + 1);
  // From byte 129 on everything becomes 0xFF, so the second and third entries read as empty and
  // the path has one schema.
  std::fill(area + sym_path_entry_bytes, area + exec::lvl::path_bytes, sym_path_empty);
  // Symbols without a qualifier count as objects of the default schema, so it has to move together
  // with the path.
  wr(pool, ccb, ccb::default_schema, schema);
}

// A reference to s with the name's position and the embedded-SQL context.
std::int32_t sym_reference(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s) {
  std::int32_t reference = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, s);
  if (*status != 0) return 0;
  wr(pool, reference, attribute::value, rd(pool, ccb, ccb::name_length));
  wr(pool, reference, attribute::ordinal, rd(pool, ccb, ccb::sql_depth));
  // Word 6 keeps the count of query terms at this place, beside the depth of the embedded SQL in
  // the ordinal.
  wr(pool, reference, 6, rd(pool, ccb, ccb::query_terms));
  return reference;
}

// The newest reference comes first on the list that starts in this CCB word.
void sym_prepend(MemPool* pool, std::int32_t ccb, std::int32_t word, std::int32_t reference) {
  wr(pool, reference, attribute::next, rd(pool, ccb, word));
  wr(pool, ccb, word, reference);
}

// Names inside an embedded SQL statement are the SQL compiler's: a chain of type-50
// symbols, each qualified by the one before, none in the table.
std::int32_t sym_sql_names(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t lookup_class) {
  const std::int32_t parts = rd(pool, ccb, ccb::identifier_part_count);
  std::int32_t before = 0;
  // In class 2 the last part is the name itself: a.b gives a, and b qualified by a. In class 30
  // the parts qualify an asterisk: a.b.* gives a, b qualified by a, and the asterisk qualified by
  // b.
  const std::int32_t qualifiers = lookup_class == 2 ? parts - 1 : parts;
  const auto qualified = [&](std::int32_t s) {
    if (before == 0) return;
    std::int32_t reference = 0;
    spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, before);
    if (*status != 0) return;
    wr(pool, reference, attribute::role, role::qualifier);
    // The symbol is new and has no attributes, so its list can be set without linking older ones.
    wr(pool, s, symbol::attributes, reference);
    note_qualifier(pool, ccb, s, before);
  };
  for (std::int32_t i = 1; i <= qualifiers; ++i) {
    const std::int32_t s = sym_from_part(status, pool, spgid3_c(pool, ccb, i), 0, 0, sym_t::sql_name);
    if (*status != 0) return 0;
    qualified(s);
    if (*status != 0) return 0;
    before = s;
  }
  const std::int32_t last = lookup_class == 2 ? sym_from_part(status, pool, spgid3_c(pool, ccb, parts), 0, 0, sym_t::sql_name)
                                              : sym_from_part(status, pool, 0, 0, 0, sym_t::asterisk);
  if (*status != 0) return 0;
  qualified(last);
  return last;
}

// The trigger's subject table: the names collected so far are its columns.
void sym_trigger_table(MemPool* pool, std::int32_t* status, std::int32_t ccb, std::int32_t table) {
  const std::int32_t trigger = rd(pool, ccb, ccb::trigger);
  wr(pool, ccb, ccb::subject_table, table);
  wr(pool, trigger, trigger_attribute::table_position, rd(pool, ccb, ccb::token_offset));
  const std::int32_t collected = rd(pool, ccb, ccb::name_references);
  // The list is taken off the CCB first; it moves to the trigger's chain as a whole, and the names
  // that follow start a new one.
  wr(pool, ccb, ccb::name_references, 0);
  std::int32_t last = 0;
  for (std::int32_t r = collected; r != 0; r = rd(pool, r, attribute::next)) {
    last = r;
    const std::int32_t column = rd(pool, r, attribute::symbol);
    if (rd(pool, column, symbol::type) != sym_t::column) continue;
    // The role by which these references can be told from others on the trigger's chain.
    wr(pool, r, attribute::role, sym_role_column_of_trigger);
    std::int32_t of_table = 0;
    spbat3_c(status, pool, rd(pool, r, attribute::source), attribute::reference, &of_table, table);
    if (*status != 0) return;
    wr(pool, of_table, attribute::role, role::qualifier);
    wr(pool, of_table, attribute::next, rd(pool, column, symbol::attributes));
    wr(pool, column, symbol::attributes, of_table);
    note_qualifier(pool, ccb, column, table);
  }
  if (last != 0) {
    // Puts the whole list between the trigger attribute and what followed it, in unchanged order.
    // The trigger's registration reads its columns from this place.
    wr(pool, last, attribute::next, rd(pool, trigger, attribute::next));
    wr(pool, trigger, attribute::next, collected);
  }
}

// The SCHEMA clause of a module: the module (top of +48) is qualified by the schema.
void sym_module_schema(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t schema,
                       std::int32_t reference) {
  const std::int32_t module = sprop3_c(pool, ccb + ccb::open_declaration_stack, 0);
  const std::int32_t qualifier = module != 0 ? symbol_qualifier(pool, module) : 0;
  // A schema already on the module is not replaced. If the clause names a different one a
  // diagnostic is made, and in either case the reference is released, as nothing holds it.
  if (module == 0 || qualifier != 0) {
    if (qualifier != 0 && !sym_named(pool, qualifier, sym_name(pool, schema), sym_length(pool, schema))) {
      static constexpr std::uint8_t blank[] = {' '};
      spbed3_c(pool, ccb, status_module_schema_differs, blank, 0, 0, 1);
    }
    spdat3_c(pool, ccb, &reference);
    return;
  }
  wr(pool, reference, attribute::role, role::qualifier);
  spale3_c(pool, module + symbol::attributes, reference);
  note_qualifier(pool, ccb, module, rd(pool, reference, attribute::symbol));
  *status = 0;
}

}  // namespace

// Declares the collected name as a symbol of the type and prepares what its declaration needs: a
// place among the open declarations, a fresh attribute list, label numbers, or a reference for the
// statement.
void spdeclaresymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                        std::int32_t lookup_class) {
  *status = 0;
  if (type == 0) return;
  std::int32_t s = 0;
  spfsy3_c(pool, ccb, lookup_class, &s);
  if (s != 0) {
    const bool label = type == sym_t::compound_label || type == sym_t::label;
    sym_report_name(pool, ccb, label ? status_duplicate_label : status_duplicate_declaration, s);
    // The parse goes on with the symbol found, so that a duplicate costs a message and not the
    // rest of the compile; the storage word is set on it.
    wr(pool, s, symbol::storage, 1);
  } else {
    spisy3_c(status, pool, ccb, type, &s);
    if (*status != 0) return;
  }

  if (sym_declares_open(type)) {
    sppus3_c(status, pool, ccb + ccb::open_declaration_stack, s);
    if (*status != 0) return;
    // Counts the hold of the open declaration stack.
    wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) + 1);
    const std::int32_t schema = symbol_qualifier(pool, s);
    // A module's routines belong to the module's schema: a schema written on one of them is
    // checked against the module's when they are stored, and does not move the compile.
    if ((sym_names_routine(type) || type == sym_t::module) && rd(pool, ccb, ccb::generate) == 0 &&
        rd(pool, ccb, ccb::saved_path) == 0 && schema != 0 && (type == sym_t::module || !sym_inside_module(pool, ccb))) {
      sym_routine_path(status, pool, ccb, schema);
      if (*status != 0) return;
    }
    if (type == sym_t::variable || type == sym_t::cursor || type == sym_t::trigger || type == sym_t::module ||
        type == sym_t::condition) {
      // The attributes collected for the surrounding construct are set aside so that the
      // declaration starts with an empty list. Of several variables declared together only the
      // first does this, as they share one list; inside a ROW type each name does it.
      if (rd(pool, ccb, ccb::declared_together) == 0 || rd(pool, ccb, ccb::row_depth) > 0) {
        sppus3_c(status, pool, ccb + ccb::saved_attribute_stack, rd(pool, ccb, ccb::object_attributes));
        if (*status != 0) return;
        wr(pool, ccb, ccb::object_attributes, 0);
      }
      if (type == sym_t::variable && rd(pool, ccb, ccb::row_depth) == 0) {
        wr(pool, ccb, ccb::declared_together, rd(pool, ccb, ccb::declared_together) + 1);
        return;
      }
    }
    if (sym_names_routine(type)) {
      // What follows, such as parameters and used objects, is attached to the routine through this
      // word.
      wr(pool, ccb, ccb::routine_symbol, s);
      wr(pool, s, symbol::routine, rd(pool, ccb, ccb::routine_identifier));
    }
    if (type == sym_t::handler) {
      spppt3_c(status, pool, ccb);
      return;
    }
  }
  if (type == sym_t::compound_label || type == sym_t::label) {
    std::int32_t numbers = 0;
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), sym_label_attribute, &numbers, 0);
    if (*status != 0) return;
    // A label gets two numbers of its own from the counter, one in the value word and one in word
    // 4.
    wr(pool, numbers, attribute::value, spico3_c(pool, ccb + ccb::label_counter));
    wr(pool, numbers, 4, spico3_c(pool, ccb + ccb::label_counter));
    spale3_c(pool, s + symbol::attributes, numbers);
    // Kept for the statement that the label stands in front of.
    wr(pool, ccb, ccb::waiting_label, s);
  }
  if (type == sym_t::transition_row || type == sym_t::transition_table || type == sym_t::loop_variable) {
    std::int32_t reference = 0;
    // The statement under construction reaches the new symbol through this reference in its
    // attribute list.
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::reference, &reference, s);
    if (*status == 0) spale3_c(pool, ccb + ccb::object_attributes, reference);
  }
}

// Resolves a used name and adds a reference to it to the list its class belongs to. An unknown
// name is reported or left to the catalog, but it gets a symbol in either case, so the steps that
// follow have one to refer to.
void spfindsymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                     std::int32_t lookup_class) {
  *status = 0;
  std::int32_t c = lookup_class;
  std::int32_t s = 0;
  // Inside embedded SQL a plain name is left to the SQL compiler, except among the targets of an
  // INTO, which are variables of the routine.
  const bool sql_name = (c == 2 && rd(pool, ccb, ccb::sql_depth) != 0 && rd(pool, ccb, ccb::into_targets) == 0) ||
                        c == 30;
  if (sql_name) {
    s = sym_sql_names(status, pool, ccb, c);
    if (*status != 0) return;
    // Steers the name to the list of name references below instead of the statement's attributes.
    if (c == 2) c = 5;
  } else {
    spfsy3_c(pool, ccb, c, &s);
    if (s != 0 && c == 9 && rd(pool, s, symbol::routine) == 0) wr(pool, s, symbol::routine, -2);
    if (s == 0) {
      spisy3_c(status, pool, ccb, type, &s);
      if (*status != 0) return;
      switch (c) {
        case 2:
        // If a ROW variable was recognised in the name, it is the field that is missing and not
        // the variable.
        case 4:
          spbcd3_c(pool, ccb, rd(pool, ccb, ccb::row_name_parts) != 0 ? status_undefined_field
                                                                       : status_undefined_variable);
          break;
        case 6:
        case 7:
          spbcd3_c(pool, ccb, status_undefined_cursor);
          break;
        case 8:
        case 9:
          // Resolved later through the catalog.
          wr(pool, s, symbol::routine, -1);
          break;
        case 10:
        case 11:
          spbcd3_c(pool, ccb, status_undefined_label);
          break;
        case 12:
        case 13:
          spbcd3_c(pool, ccb, status_undefined_condition);
          break;
        case 28:
        case 35:
        case 36:
          // Asks the catalog for the object. A negative status ends the action; a positive one is
          // cleared, and the routine word of the symbol shows whether the object is missing. For a
          // module's schema, class 36, that is not reported here.
          spbdo3_c(status, pool, ccb, s, 0);
          if (*status < 0) return;
          *status = 0;
          if (c != 36 && rd(pool, s, symbol::routine) < 0) {
            spbcd3_c(pool, ccb, c == 28 ? status_no_collation : status_no_sequence);
          }
          break;
        case 37:
          if ((type == sym_t::marker || type == sym_t::interval_marker || type == sym_t::host_variable) &&
              rd(pool, ccb, ccb::implicit_routine) == 0) {
            spbcd3_c(pool, ccb, status_host_variable_in_routine);
          }
          break;
        default:
          break;
      }
    }
  }

  if (c == 8 || c == 9 || c == 27 || c == 28 || c == 35) {
    const bool recorded = !(rd(pool, ccb, ccb::generate) != 0 && rd(pool, ccb, ccb::dictionary_handle) == 0);
    const std::int32_t routine = rd(pool, ccb, ccb::routine_symbol);
    // Adds the object to what the routine uses. Functions are left out here, and a routine that
    // names itself does not become its own used object.
    if (recorded && c != 9 && routine != 0 && routine != s) {
      spalc3_c(status, pool, ccb, routine + symbol::attributes, s);
      if (*status != 0) return;
    }
    if (c == 27) return;
  }
  // The first table named in a trigger is the one it is defined on. It goes into the CCB and not
  // onto the list of table references.
  if (c == 26 && rd(pool, ccb, ccb::trigger) != 0 && rd(pool, ccb, ccb::subject_table) == 0) {
    sym_trigger_table(pool, status, ccb, s);
    return;
  }

  const std::int32_t reference = sym_reference(status, pool, ccb, s);
  if (*status != 0) return;
  switch (c) {
    case 26:
    case 30:
      sym_prepend(pool, ccb, ccb::table_references, reference);
      break;
    case 5:
    case 29:
      sym_prepend(pool, ccb, ccb::name_references, reference);
      break;
    case 31: {
      // A correlation name stands in for the table reference it follows.
      const std::int32_t replaced = rd(pool, ccb, ccb::table_references);
      // The order matters: the new reference takes over the rest of the list before the old one is
      // cut off, and the old one then hangs on the correlation symbol, which leads back to the
      // table.
      wr(pool, reference, attribute::next, rd(pool, replaced, attribute::next));
      wr(pool, ccb, ccb::table_references, reference);
      wr(pool, replaced, attribute::next, 0);
      if (replaced != 0) wr(pool, s, symbol::attributes, replaced);
      break;
    }
    case 36:
      sym_module_schema(status, pool, ccb, s, reference);
      break;
    default:
      if (rd(pool, ccb, ccb::into_targets) > 0) {
        wr(pool, reference, attribute::role, sym_role_target);
        if (rd(pool, s, symbol::type) == sym_t::parameter) {
          std::int32_t mode = 0;
          spgsa3_c(pool, s, attribute::parameter_mode, &mode);
          // The parameter's mode attribute remembers that a value is stored into it.
          wr(pool, mode, sym_mode_referenced, 1);
          wr(pool, ccb, ccb::marker_arguments, rd(pool, ccb, ccb::marker_arguments) + 1);
        }
      }
      // Comes after the INTO test, so a cursor has its own role even there.
      if (rd(pool, s, symbol::type) == sym_t::cursor) wr(pool, reference, attribute::role, sym_role_cursor);
      spale3_c(pool, ccb + ccb::object_attributes, reference);
      break;
  }
  if (*status != 0) return;

  const std::int32_t cursor = rd(pool, ccb, ccb::latest_cursor);
  const std::int32_t kind = rd(pool, s, symbol::type);
  // While a cursor is current, its chain also collects the columns and the tables of the outermost
  // SQL level. This needs a reference of its own, because the first one is already linked into
  // another list.
  if (cursor != 0 && (kind == sym_t::column || (kind == sym_t::table && rd(pool, ccb, ccb::sql_depth) == 1))) {
    std::int32_t extra = 0;
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::reference, &extra, s);
    if (*status != 0) return;
    wr(pool, extra, attribute::next, rd(pool, cursor, attribute::next));
    wr(pool, cursor, attribute::next, extra);
  }
}

// Turns the character offset into bytes, as spili2_c expects. The literal's symbol may be shared,
// but each use gets a reference with its own position and length.
void spili3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t type, std::int32_t width) {
  std::int32_t s = 0;
  spili2_c(status, pool, ccb, text, offset * width, length, type, &s, width);
  if (*status != 0) return;
  std::int32_t reference = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::reference, &reference, s);
  if (*status != 0) return;
  wr(pool, reference, attribute::value, rd(pool, ccb, ccb::token_length));
  spale3_c(pool, ccb + ccb::object_attributes, reference);
}

void spbuildsymbollist3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t type,
                          std::int32_t level) {
  constexpr std::int32_t level_word = 6;
  *status = 0;
  if (type != sym_t::alias) return;
  const std::int32_t head = rd(pool, ccb, ccb::alias_list);
  // The list holds the aliases of one level or higher: with a head of level 1 and a new alias of
  // level 2, the old list is dropped first, while an alias of the same or a lower level is added
  // in front.
  if (head != 0 && rd(pool, head, level_word) < level) {
    spdal3_c(status, pool, ccb, head, item_attribute, 1);
    // Cleared even when the release failed, so the CCB does not keep pointing to a list that was
    // given up.
    wr(pool, ccb, ccb::alias_list, 0);
    if (*status != 0) return;
  }
  const std::int32_t s = sym_from_part(status, pool, spgid3_c(pool, ccb, 1), 0, 0, sym_t::alias);
  if (*status != 0) return;
  std::int32_t reference = 0;
  spbat3_c(status, pool, rd(pool, ccb, ccb::name_start), attribute::reference, &reference, s);
  if (*status != 0) return;
  wr(pool, reference, level_word, level);
  sym_prepend(pool, ccb, ccb::alias_list, reference);
  wr(pool, ccb, ccb::alias_list + 1, ccb::slot_chain);
}

}  // namespace tavik::psm

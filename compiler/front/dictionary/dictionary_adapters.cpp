// The compile-time dictionary adapters (dictionary_adapters.h).
//
// A memory-pool allocation may leave through the pool's trap, so no frame here holds an
// object with a destructor: scratch buffers are freed by hand on every path, and before
// any call that may leave by a jump (a statistics value that cannot be converted, a
// reference record that fills the workspace).
#include "compiler/front/dictionary/dictionary_adapters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/encodings.h"
#include "types/cast/hex_literal.h"
#include "types/cast/type_codes.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using namespace tavik;
using namespace tavik::compiler;

using Status = std::array<std::int32_t, reader::status::words>;

// Text formats of the character movers.
constexpr std::int32_t format_bytes = 1;
constexpr std::int32_t format_ucs4 = 4;
// National text crosses the reader interface at three bytes a character, while literals are
// converted at four. Five characters therefore take 15 bytes on one side and 20 on the other.
constexpr std::int32_t nchar_bytes = 3;
constexpr std::int32_t ucs4_bytes = 4;

// Statistics: a character spread below this many units of the first eight bytes, a value
// at or beyond the cost cap, or a relative spread below the threshold tells the optimizer
// nothing; a difference this small counts as none.
constexpr double character_spread_floor = 65'500.0;
constexpr double value_cap = 1.7e37;
constexpr double relative_spread_floor = 1e-6;
constexpr double no_difference = 1e-30;
// Stored for both bounds when the pair is rejected, so low and high are either both usable or both
// -1.0.
constexpr double unusable = -1.0;
constexpr std::int32_t unknown_cardinality = -1;

// The first word carries a request into the reader as well as the answer out of it: callers put a
// flag, a position or a lookup kind there. The second word names the session.
Status reader_status(const CompileContext& c, std::int32_t code) { return {code, c.session_index}; }

// A status above 1, negative codes included, ends a lookup.
bool failed(std::int32_t status) { return static_cast<std::uint32_t>(status) > 1; }

// The block comes from the compilation's pool, and the caller hands it back through release before
// it returns or makes a call that may jump.
std::uint8_t* scratch(CompileContext& c, std::int32_t bytes) {
  return static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, bytes));
}

void release(CompileContext& c, void* block) { MemFree(&c.pool, block); }

// --- Names -----------------------------------------------------------------------------------

std::int32_t clamp_name(std::int32_t length) { return std::clamp(length, 0, name_max_chars); }

// Counts the bytes before the first zero. A field with no zero among its first name_max_chars
// bytes counts as name_max_chars long, so the scan stays inside the field.
std::int32_t field_length(const std::uint8_t* field) {
  return static_cast<std::int32_t>(std::find(field, field + name_max_chars, std::uint8_t{0}) - field);
}

// The two parts of a name buffer, measured for the reader and terminated at the lengths
// it returns.
struct NameParts {
  // Both pointers lead into the caller's buffer, which must outlive this object. Nothing is
  // copied, so what a reader writes through them lands in that buffer.
  std::uint8_t* schema;
  std::uint8_t* name;
  std::int32_t schema_length;
  std::int32_t name_length;

  // The pointers are declared ahead of the lengths and are therefore initialised first. Moving the
  // length members up would measure through pointers not yet set.
  explicit NameParts(std::uint8_t* buffer)
      : schema(buffer + name_buffer::schema_byte),
        name(buffer + name_buffer::name_byte),
        schema_length(field_length(schema)),
        name_length(field_length(name)) {}

  // Readers that take the lengths by address may change them, so they are clamped again here. The
  // zero can land at index name_max_chars, so both fields need one byte more than the longest
  // name.
  void terminate() {
    schema[clamp_name(schema_length)] = 0;
    name[clamp_name(name_length)] = 0;
  }
};

std::string_view text_of(const std::uint8_t* field, std::int32_t length) {
  return {reinterpret_cast<const char*>(field), static_cast<std::size_t>(length)};
}

// --- Types -----------------------------------------------------------------------------------

bool known_type(std::int32_t dictionary_type) {
  return dictionary_type >= dict_type::first && dictionary_type <= dict_type::last;
}

// Relies on the interval codes forming one unbroken range from interval_year to
// interval_minute_to_second.
bool interval_type(std::int32_t dictionary_type) {
  return dictionary_type >= dict_type::interval_year &&
         dictionary_type <= dict_type::interval_minute_to_second;
}

// The keyword that declared a type the compiler folds into a wider code.
std::int32_t declared_subcode(std::int32_t dictionary_type) {
  switch (dictionary_type) {
    case dict_type::smallint:
      return subcode::smallint;
    case dict_type::integer:
      return subcode::integer;
    case dict_type::real:
      return subcode::real;
    case dict_type::float_:
      return subcode::float_;
    case dict_type::double_precision:
      return subcode::double_precision;
    case dict_type::numeric:
      return subcode::numeric;
    case dict_type::bigint:
      return subcode::bigint;
    default:
      // Types without an entry here report no subcode. describe_column turns that into -1, while
      // fill_data_type stores subcode::none itself.
      return subcode::none;
  }
}

// A data type node's four words from the catalog's type code, size and decimals; an
// unknown code leaves the code word as it was.
void fill_data_type(std::int32_t* type, std::int32_t dictionary_type, std::int32_t size,
                    std::int32_t decimals) {
  // Size and decimals are stored even for an unknown code, so a caller cannot take them as a sign
  // that the type was recognised.
  const bool known = known_type(dictionary_type);
  if (known) type[data_type::code] = qqctct(dictionary_type);
  type[data_type::length] = size;
  type[data_type::scale] = decimals;
  type[data_type::subcode] = known ? declared_subcode(dictionary_type) : subcode::none;
}

bool national_type(std::int32_t type) { return type == ctype::nchar || type == ctype::nvarchar; }

// Selects the types for which describe_column keeps the reader's length offset. The other types
// keep -1 in that word.
bool has_length_offset(std::int32_t type) {
  return type == ctype::varchar || type == ctype::nvarchar || type == ctype::varbinary ||
         type == ctype::blob || type == ctype::clob || type == ctype::nclob;
}

// Columns of these types are judged in column_statistics by the absolute distance between low and
// high, the others by their relative spread.
bool byte_compared_type(std::int32_t type) {
  return type == ctype::character || type == ctype::varchar || national_type(type) || type == ctype::binary ||
         type == ctype::varbinary;
}

// Three collation identifiers are folded to 0, so the compiler treats columns that use them as
// having the same collation. Other identifiers pass through unchanged.
std::int32_t compiler_collation(std::int32_t id) {
  return id == collation_iso8bit || id == collation_sql_text || id == collation_ucs_basic ? 0 : id;
}

// --- Defaults --------------------------------------------------------------------------------

// Converts a stored default of `chars` three-byte characters into a length word and the
// value bytes behind it (default_value::value_bytes of room): the literal's value, or a
// keyword code with the stored text kept zero-terminated. Returns the interval flag.
std::int32_t convert_default(CompileContext& c, const std::uint8_t* text, std::int32_t chars,
                             std::int32_t dictionary_type, std::int32_t size, std::int32_t* length_word,
                             std::uint8_t* value) {
  // This exit comes before the scratch buffer is allocated, so there is nothing to release. The
  // value bytes are left as they were; a reader must look at the length word first.
  if (chars <= 0) {
    *length_word = default_value::none;
    return 0;
  }
  // Keeps the widened text within the scratch buffer, which is sized for default_chars characters
  // whatever the actual length is.
  chars = std::min(chars, reader::default_chars);
  const std::int32_t type = qqctct(dictionary_type);
  std::uint8_t* units = scratch(c, reader::default_chars * ucs4_bytes);
  // Widens the text from three to four bytes a character, because lrlitu works on 32-bit units. A
  // default of 5 characters goes from 15 bytes to 20.
  mdrmtn_c(units, 0, chars * ucs4_bytes, format_ucs4, text, 0, chars * nchar_bytes);
  std::int32_t length = chars;
  // Works in place: length goes in as the number of characters and comes back as the length of the
  // value. A result below 1 is kept as a keyword code, and the original text is then stored in
  // place of the units.
  lrlitu(reinterpret_cast<std::uint32_t*>(units), &length);
  if (length < 1) {
    // One byte is held back for the terminating zero, which copy_description searches for when the
    // length word holds a keyword code.
    const std::int32_t kept = std::min(chars, default_value::value_bytes - 1);
    mdrmtn_c(value, 0, kept, format_bytes, text, 0, kept * nchar_bytes);
    value[kept] = 0;
    *length_word = length;
  } else if (national_type(type)) {
    // A stored default longer than the field keeps its first characters.
    const std::int32_t kept = std::min(length, default_value::national_chars);
    // The length word counts bytes, not characters: a national default of 4 characters fills 12
    // bytes and stores 12.
    mdrmnt_c(value, 0, kept * nchar_bytes, units, 0, kept * ucs4_bytes, format_ucs4);
    *length_word = kept * nchar_bytes;
  } else {
    // Other types take one byte a character, so the character count and the byte count agree and
    // the field's size is the limit.
    std::int32_t kept = std::min(length, default_value::value_bytes);
    mdrmct_c(value, 0, kept, units, 0, kept * ucs4_bytes, format_ucs4);
    // A fixed-length binary default is filled with zeros up to the column's size. With size 8 and
    // a 3-byte literal, bytes 3 to 7 are cleared and the length becomes 8. A size beyond the field
    // stops at value_bytes.
    if (type == ctype::binary && kept < size) {
      const std::int32_t padded = std::min(size, default_value::value_bytes);
      std::fill(value + kept, value + padded, std::uint8_t{0});
      kept = padded;
    }
    *length_word = kept;
  }
  // The branches above meet here, so a single release covers them. It must stay ahead of the
  // return, since no destructor would free the block.
  release(c, units);
  return interval_type(dictionary_type) ? 1 : 0;
}

// --- Column descriptions -----------------------------------------------------------------------

std::uint8_t* bytes_of(std::int32_t* words, std::int32_t word) {
  // Turns a word index into a byte address, for the text and value fields that lie inside word
  // arrays.
  return reinterpret_cast<std::uint8_t*>(words + word);
}

// Copies the bytes because a double spans two words of the array and need not be aligned there for
// a direct store.
void set_double(std::int32_t* words, std::int32_t word, double value) {
  std::memcpy(words + word, &value, sizeof value);
}

// The view points into the description itself, so it holds good until that description is
// overwritten.
std::string_view cached_name(const std::int32_t* description) {
  const auto* field = reinterpret_cast<const std::uint8_t*>(description + column_description::name);
  return text_of(field, field_length(field));
}

// The whole field is cleared before the copy, so a shorter name leaves no tail of a longer one and
// ends in a zero. The length must already be clamped, since it is not checked here.
void set_column_name(std::int32_t* description, const std::uint8_t* name, std::int32_t length) {
  std::uint8_t* field = bytes_of(description, column_description::name);
  std::fill_n(field, column_description::name_bytes, std::uint8_t{0});
  std::copy_n(name, length, field);
}

// The slot holding the column, or -1.
std::int32_t find_cached(const CompileContext& c, std::int32_t table_id, std::string_view name,
                         std::int32_t ordinal) {
  if (table_id == column_slot_free) return -1;  // free slots keep the descriptions of a past call
  // A call's slots fill in turn from the first, and a purge only frees slots or moves kept
  // ones forward: until the turn has come round, no slot from the next one to fill on holds
  // a column. (A purge after the turn came round can leave that slot free with columns
  // behind it; they are then read again, as the cache would read any column it lost.)
  const std::int32_t next = std::clamp(c.column_cache_next, 0, column_cache_slots - 1);
  // A free slot at the next position means that the turn has not come round, so the search stops
  // there. With next at 3 and slot 3 free, slots 0 to 2 are searched; with slot 3 in use, the
  // whole cache is.
  const std::int32_t in_use =
      c.column_cache[static_cast<std::size_t>(next)].table_id == column_slot_free ? next : column_cache_slots;
  for (std::int32_t i = 0; i < in_use; ++i) {
    const ColumnCacheSlot& slot = c.column_cache[static_cast<std::size_t>(i)];
    if (slot.table_id != table_id) continue;
    const std::int32_t* cached = slot.description.data();
    // The ordinal decides for a lookup by number. The name is compared when the caller passed -1,
    // so callers that search by ordinal may pass an empty name.
    if (ordinal == cached[column_description::ordinal] || (ordinal == -1 && cached_name(cached) == name))
      return i;
  }
  return -1;
}

// Low and high values as doubles, or -1.0 for both when they cannot help the optimizer.
void column_statistics(CompileContext& c, std::int32_t* d, const std::uint8_t* low_high) {
  // Reads the type and the cardinality from the description, so describe_column must have filled
  // it first.
  const std::int32_t type = d[column_description::type];
  double low = unusable;
  double high = unusable;
  if (d[column_description::cardinality] != unknown_cardinality) {
    // These conversions may leave by a jump. By this point convert_default has released its
    // scratch buffer, so none is held across them.
    low = qqsvtf(&c, low_high, reader::low_high::low_byte, reader::low_high::value_bytes, type);
    high = qqsvtf(&c, low_high, reader::low_high::high_byte, reader::low_high::value_bytes, type);
    bool keep;
    if (byte_compared_type(type)) {
      // With low at 1,000, a high of 66,500 gives a spread of exactly 65,500 and the pair is kept;
      // a high of 66,499 loses both values.
      keep = high - low >= character_spread_floor;
    } else {
      const double difference = high - low;
      // A difference that is negative or practically zero becomes a spread of 0.0 without a
      // division. A column whose low and high are both 100 therefore fails the threshold, and both
      // values become -1.0.
      const double spread = difference <= no_difference ? 0.0 : qqsdiv(difference, low);
      keep = low < value_cap && high < value_cap && std::fabs(spread) >= relative_spread_floor;
    }
    // Both bounds are dropped together, so the optimizer is not handed half a range.
    if (!keep) low = high = unusable;
  }
  set_double(d, column_description::low, low);
  set_double(d, column_description::high, high);
}

// Fills the description from the reader's column entry and default; the low and high
// values follow in column_statistics.
void describe_column(CompileContext& c, std::int32_t* d, std::int32_t ordinal, const std::int32_t* entry,
                     const std::uint8_t* default_text, std::int32_t default_chars) {
  namespace col = column_description;
  namespace in = reader::column_entry;
  const std::int32_t dictionary_type = entry[in::type];
  const std::int32_t type = qqctct(dictionary_type);
  d[col::ordinal] = ordinal;
  // Starts as -1, and the reader's offset replaces it further down for the types that
  // has_length_offset accepts.
  d[col::length_offset] = -1;
  d[col::type] = type;
  d[col::size] = entry[in::size];
  d[col::decimals] = entry[in::decimals];
  d[col::zero] = 0;
  // The default is converted with the dictionary's type code, not the compiler's, because the
  // interval test needs the finer distinction. The call also fills the length word and the value
  // bytes of the description.
  d[col::interval_flag] = convert_default(c, default_text, default_chars, dictionary_type, entry[in::size],
                                          &d[col::default_length], bytes_of(d, col::default_value));
  if (has_length_offset(type)) d[col::length_offset] = entry[in::length_offset];
  // Must follow the assignment from the entry above, which it overrides: an approximate number has
  // no scale, so the reader's decimals are not kept.
  if (type == ctype::approximate) d[col::decimals] = -1;
  d[col::record_offset] = entry[in::record_offset];
  d[col::blen] = entry[in::blen];
  d[col::null_option] = entry[in::null_option];
  d[col::updatable] = entry[in::updatable];
  // The reader marks a column without a domain by 0, the description by -1.
  d[col::domain_id] = entry[in::domain_id] == 0 ? -1 : entry[in::domain_id];
  const std::int32_t sub = declared_subcode(dictionary_type);
  d[col::subcode] = sub == subcode::none ? -1 : sub;
  d[col::cardinality] = entry[in::cardinality];
  d[col::internal_key] = entry[in::internal_key];
  d[col::collation_id] = compiler_collation(entry[in::collation_id]);
}

// --- Referenced objects ----------------------------------------------------------------------------

bool records_references(const CompileContext& c) {
  // Views record the objects they refer to, and so does a compilation with the dictionary option
  // set. For other statements the chain is not extended through this test.
  return c.statement_type == statement_type::create_view || c.dictionary_option != 0;
}

// Sequences and collations are also recorded for the tables and domains that use them.
bool records_definition_references(const CompileContext& c) {
  return records_references(c) || c.statement_type == statement_type::create_table ||
         c.statement_type == statement_type::create_domain;
}

// Builds the record in the workspace and lets addref link it or leave it out as a duplicate.
// Building it may fill the workspace and leave by a jump, so callers finish their other work
// first. Kinds identified by number alone pass no name.
void record_reference(CompileContext& c, std::int32_t id, std::int32_t kind, std::string_view name = {}) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(name.data());
  addref(&c, qqcref(&c, id, kind, text, 0, static_cast<std::int32_t>(name.size())));
}

}  // namespace

// --- Tables and columns ---------------------------------------------------------------------------

void qqddta(CompileContext* context, std::uint8_t* names, std::int32_t* kind, std::int32_t* description,
            std::int32_t* status, std::int32_t no_statistics) {
  namespace out = table_description;
  namespace in = reader::table_facts;
  CompileContext& c = *context;
  // Statistics are requested when the caller has not declined them and no schema definition is
  // open. The same flag later decides which values are stored, so the request and the result stay
  // in step.
  const bool statistics = no_statistics == 0 && c.schema_definition_open == 0;
  Status st = reader_status(c, statistics ? 1 : 0);
  NameParts parts(names);
  std::array<std::int32_t, in::words> facts{};
  dictionary_readers().ddlta2(st.data(), parts.schema, &parts.schema_length, parts.name, &parts.name_length,
                              kind, facts.data());
  // Done before the status is examined, so the caller's buffer holds terminated names even after a
  // failed lookup.
  parts.terminate();
  *status = st[reader::status::code];
  // A status of 0 or 1 goes on. With 2 or -1, for example, the description stays untouched and the
  // caller sees just the status.
  if (failed(*status)) return;

  std::int32_t* d = description;
  d[out::id] = facts[in::id];
  d[out::view_updatable] = facts[in::view_updatable];
  d[out::with_check_option] = facts[in::with_check_option];
  d[out::check_clause] = facts[in::check_clause];
  const std::int32_t cardinality = facts[in::cardinality];
  // Cardinalities 0 and 1 are raised to the floor. Other values pass unchanged, a negative one
  // included.
  d[out::cardinality] = cardinality == 0 || cardinality == 1 ? out::cardinality_floor : cardinality;
  // A view, or a table read without statistics, gets the floor values and -1, whatever the reader
  // left in those words.
  if (*kind == reader::kind_view || !statistics) {
    d[out::statistics_1] = out::statistics_floor;
    d[out::statistics_0] = out::statistics_floor;
    d[out::statistics_2] = -1;
  } else {
    // The first two figures are held at the floor or above; the third is passed on as it was read.
    d[out::statistics_1] = std::max(facts[in::statistics_1], out::statistics_floor);
    d[out::statistics_0] = std::max(facts[in::statistics_0], out::statistics_floor);
    d[out::statistics_2] = facts[in::statistics_2];
  }
  d[out::keylen] = facts[in::keylen];
  d[out::primary_key_count] = facts[in::primary_key_count];
  d[out::reclen] = facts[in::reclen];
  d[out::lid] = facts[in::lid];
  d[out::attribute] = facts[in::attribute];
  d[out::insert_triggers] = facts[in::insert_triggers];
  d[out::update_triggers] = facts[in::update_triggers];
  d[out::delete_triggers] = facts[in::delete_triggers];
  d[out::primary_key_id] = facts[in::primary_key_id];
}

namespace {

// Copies what the readers of a column description use: words 0 to the default's length,
// the default's bytes (a keyword code keeps its zero-terminated text), the interval flag
// and the collation. A description is 3,805 words, almost all of them room for a default.
void copy_description(const std::int32_t* from, std::int32_t* to) {
  namespace col = column_description;
  // Copies the words in front of the default's bytes, among them the length word that decides how
  // many of those bytes follow.
  std::copy_n(from, col::default_value, to);
  const std::int32_t length = from[col::default_length];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(from + col::default_value);
  std::size_t used = 0;
  // A positive length is a byte count. It is capped at the field's size so that the copy cannot
  // run past the field.
  if (length > 0) {
    used = static_cast<std::size_t>(std::min(length, default_value::value_bytes));
  } else if (length < default_value::none) {
    // A keyword code does not tell the text's length, so the terminating zero is searched for and
    // copied too: a four-letter keyword takes 5 bytes. If no zero is found, the whole field is
    // copied.
    const void* end = std::memchr(bytes, 0, default_value::value_bytes);
    used = end != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1
                          : static_cast<std::size_t>(default_value::value_bytes);
  }
  // With no default, used is 0 and the target keeps its old bytes. Readers must therefore go by
  // the length word, not by the bytes.
  std::memcpy(reinterpret_cast<std::uint8_t*>(to + col::default_value), bytes, used);
  to[col::interval_flag] = from[col::interval_flag];
  to[col::collation_id] = from[col::collation_id];
}

}  // namespace

// Describes one column, found by name when the ordinal is -1 and by ordinal otherwise. It answers
// from the column cache when it can; if not, it calls the reader, fills the caller's description
// and then copies that into a cache slot.
void qqddca(CompileContext* context, std::int32_t table_id, const std::uint8_t* name,
            std::int32_t name_offset, std::int32_t name_length, std::int32_t ordinal,
            std::int32_t* description, std::int32_t* status) {
  CompileContext& c = *context;
  const bool by_name = ordinal == -1;
  const std::int32_t length = by_name ? clamp_name(name_length) : 0;
  // For a lookup by ordinal the name arguments are ignored, and the search gets an empty view that
  // find_cached does not compare.
  const std::uint8_t* wanted = by_name ? name + name_offset : nullptr;
  const std::int32_t hit = find_cached(c, table_id, text_of(wanted, length), ordinal);
  // For statement types where qqddls answers non-zero, a cached column is read from the dictionary
  // again. The slot is remembered in hit, so the new description replaces the old one and no
  // second copy is added.
  if (hit >= 0 && qqddls(c.statement_type) == 0) {
    copy_description(c.column_cache[static_cast<std::size_t>(hit)].description.data(), description);
    *status = reader::found;
    // A restart starts a new referenced-object chain while the cache lives on, so a column
    // the cache answers is recorded too (an equal record is never appended twice).
    if (records_references(c))
      record_reference(c, table_id, reference_kind::column, cached_name(description));
    return;
  }

  std::uint8_t* default_text = reader_default_text();
  std::array<std::uint8_t, name_field_bytes> column{};
  std::int32_t column_length = length;
  // Goes in as 0 for a lookup by name and comes back as the column's ordinal. That ordinal is
  // stored in the description, so a column cached by name is later found by number as well.
  std::int32_t position = by_name ? 0 : ordinal;
  if (by_name) {
    std::copy_n(wanted, length, column.begin());
    // The name is written from the request here; a lookup by ordinal has to wait for the name that
    // the reader returns.
    set_column_name(description, wanted, length);
  }
  std::array<std::int32_t, reader::column_entry::words> entry{};
  std::array<std::uint8_t, reader::low_high::size_bytes> low_high{};
  std::int32_t default_chars = 0;
  Status st = reader_status(c, 0);
  dictionary_readers().ddlca2_c(st.data(), table_id, column.data(), &column_length, &position, entry.data(),
                                default_text, &default_chars, low_high.data());
  *status = st[reader::status::code];
  // A lookup that finds nothing, or fails, leaves the cache and its turn unchanged.
  if (*status != reader::found) return;
  column_length = clamp_name(column_length);
  if (!by_name) set_column_name(description, column.data(), column_length);
  // The order matters: column_statistics depends on the type and cardinality words that
  // describe_column stores.
  describe_column(c, description, position, entry.data(), default_text, default_chars);
  column_statistics(c, description, low_high.data());

  std::int32_t slot = hit;
  if (slot < 0) {
    // A new column takes the slot whose turn it is, replacing what was there. After the last slot
    // the turn goes back to 0, and find_cached relies on this order of filling.
    slot = std::clamp(c.column_cache_next, 0, column_cache_slots - 1);
    c.column_cache_next = (slot + 1) % column_cache_slots;
  }
  ColumnCacheSlot& cached = c.column_cache[static_cast<std::size_t>(slot)];
  copy_description(description, cached.description.data());
  // The table identifier marks the slot as in use, so it is written once the description is
  // complete.
  cached.table_id = table_id;

  // Comes last because building the record may leave by a jump; the cache slot and the caller's
  // description are complete by then.
  if (records_references(c)) record_reference(c, table_id, reference_kind::column, cached_name(description));
}

// --- Domains ----------------------------------------------------------------------------------------

void qqdgdo(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, std::int32_t* data_type,
            std::uint8_t* names, std::int32_t* interval_flag, std::int32_t* collation_id) {
  // Names that the compiler takes as types without asking the dictionary. The comparison is exact,
  // so the spelling must be upper case, with a single space in DOUBLE PRECISION.
  static constexpr std::array<std::string_view, 10> predefined = {
      "INT",   "INTEGER",          "SMALLINT", "BIGINT",  "REAL",
      "FLOAT", "DOUBLE PRECISION", "DEC",      "DECIMAL", "NUMERIC"};
  CompileContext& c = *context;
  *domain_id = 0;
  NameParts parts(names);
  const std::string_view name = text_of(parts.name, parts.name_length);
  // Just the unqualified form is cut short: INTEGER returns status 1 with domain 0 and no reader
  // call, while S.INTEGER is looked up as a domain.
  if (parts.schema_length == 0 && std::find(predefined.begin(), predefined.end(), name) != predefined.end()) {
    *status = 1;
    return;
  }

  std::uint8_t* default_text = reader_default_text();
  std::array<std::int32_t, reader::domain_facts::words> facts{};
  // An identifier of 0 goes in with the names, so the lookup is by name. qqddda calls the same
  // reader with an identifier and empty names.
  std::int32_t id = 0;
  std::int32_t default_chars = 0;
  Status st = reader_status(c, 0);
  dictionary_readers().ddlda2(st.data(), parts.schema, &parts.schema_length, parts.name, &parts.name_length,
                              &id, facts.data(), default_text, &default_chars);
  parts.terminate();
  *status = st[reader::status::code];
  if (failed(*status)) return;

  namespace in = reader::domain_facts;
  // The reader also returns the domain's default, which is not converted here; qqddda does that
  // from the identifier.
  fill_data_type(data_type, facts[in::type], facts[in::size], facts[in::decimals]);
  *interval_flag = 0;
  *domain_id = id;
  // Status 1 also gets this far, so the identifier is tested before a reference is recorded.
  if (id != 0 && records_references(c)) record_reference(c, id, reference_kind::domain);
  *collation_id = facts[in::collation_id];
}

// Reads a domain by its identifier and delivers the number of checks, the data type and the
// converted default. After a failed lookup the caller's outputs other than the status are
// unchanged.
void qqddda(CompileContext* context, std::int32_t domain_id, std::int32_t* check_count,
            std::int32_t* default_record, std::int32_t* data_type, std::int32_t* interval_flag,
            std::int32_t* status) {
  CompileContext& c = *context;
  std::uint8_t* default_text = reader_default_text();
  // The reader needs somewhere to put the names; they are not used afterwards.
  std::array<std::uint8_t, name_field_bytes> schema{};
  std::array<std::uint8_t, name_field_bytes> name{};
  std::int32_t schema_length = 0;
  std::int32_t name_length = 0;
  std::int32_t id = domain_id;
  std::array<std::int32_t, reader::domain_facts::words> facts{};
  std::int32_t default_chars = 0;
  Status st = reader_status(c, 0);
  dictionary_readers().ddlda2(st.data(), schema.data(), &schema_length, name.data(), &name_length, &id,
                              facts.data(), default_text, &default_chars);
  *status = st[reader::status::code];
  // Statuses 0 and 1 both count as success, and the caller receives reader::found for either.
  if (!failed(*status)) {
    namespace in = reader::domain_facts;
    *status = reader::found;
    *check_count = facts[in::check_count];
    fill_data_type(data_type, facts[in::type], facts[in::size], facts[in::decimals]);
    *interval_flag = convert_default(c, default_text, default_chars, facts[in::type], facts[in::size],
                                     &default_record[default_value::length],
                                     bytes_of(default_record, default_value::value));
  }
}

// The status word is input as well as output: its value on entry is handed to the reader. The
// result is the third name's length when the status is 0 and the status itself otherwise, so
// callers must test the status before using the result as a length.
std::int32_t qqdddd(CompileContext* context, std::int32_t domain_id, std::int32_t* kind, std::uint8_t* names,
                    std::uint8_t* third_name, std::int32_t* status) {
  CompileContext& c = *context;
  NameParts parts(names);
  // The constructor measured whatever the buffer held on entry. The names are results here, so
  // those lengths are discarded before the call.
  parts.schema_length = 0;
  parts.name_length = 0;
  std::int32_t third_length = 0;
  Status st = reader_status(c, *status);
  dictionary_readers().ddldd2_c(st.data(), domain_id, kind, parts.schema, &parts.schema_length, parts.name,
                                &parts.name_length, third_name, &third_length);
  *status = st[reader::status::code];
  // This exit leaves the names unterminated, so they must not be read after a non-zero status.
  if (*status != 0) return *status;
  parts.terminate();
  // The clamp keeps the terminating zero within name_max_chars + 1 bytes, which the caller's field
  // must provide.
  third_length = clamp_name(third_length);
  third_name[third_length] = 0;
  return third_length;
}

// --- Indexes, constraints, triggers and stored trees ----------------------------------------------

void qqddci(CompileContext* context, std::int32_t table_id, std::int32_t* entries, std::int32_t first,
            std::int32_t* count) {
  namespace out = index_list_entry;
  namespace in = reader::index_entry;
  CompileContext& c = *context;
  // The count goes in as the number of indexes wanted and stays as it is when that many are read.
  // If the third of four calls gives a positive status, it becomes 2; a negative status replaces
  // it as the error.
  const std::int32_t wanted = *count;
  // The reader has room for every key column, but no more than the described ones are read
  // here: only those start cleared.
  constexpr std::int32_t read_words = in::first_column + in::column_words * out::described_columns;
  std::array<std::int32_t, in::words> entry;
  // The entry is cleared once, not for each index, so words of one index may still be there when
  // the next is read. The test on the column count below keeps them out of the result.
  std::fill_n(entry.begin(), read_words, 0);
  for (std::int32_t i = 0; i < wanted; ++i) {
    // The position of the wanted index travels in the status word: with first at 1, the calls ask
    // for 1, 2, 3 and so on.
    Status st = reader_status(c, first + i);
    dictionary_readers().ddlci2_c(st.data(), table_id, entry.data());
    const std::int32_t code = st[reader::status::code];
    if (code != 0) {
      *count = code < 0 ? code : i;
      return;
    }
    std::int32_t* e = entries + static_cast<std::ptrdiff_t>(i) * out::words;
    // The clamped count controls which key columns are read. The count stored for the caller is
    // the reader's own, so it may exceed the number of columns described.
    const std::int32_t columns = std::clamp(entry[in::column_count], 0, in::max_columns);
    e[out::index_type] = entry[in::index_type];
    e[out::index_id] = entry[in::index_id];
    e[out::column_count] = entry[in::column_count];
    // The flag changes its sense on the way: the reader's 0 becomes 1.
    e[out::clean] = entry[in::clean_flag] == 0 ? 1 : 0;
    for (std::int32_t k = 0; k < out::described_columns; ++k) {
      const std::int32_t* key = entry.data() + in::first_column + k * in::column_words;
      const bool present = k < columns;
      // The sign carries the direction. An order of 2 gives descending 0 and order 2, while -3
      // gives descending 1 and, complemented, also order 2; -1 stands for a descending order 0.
      const std::int32_t order = present ? key[in::order] : 0;
      e[out::descending + k] = order < 0 ? 1 : 0;
      e[out::colno + k] = present ? key[in::colno] : 0;
      e[out::col_offset + k] = present ? key[in::col_offset] : 0;
      // A descending column keeps its order complemented, so that order 0 has a sign too.
      e[out::order + k] = order < 0 ? ~order : order;
    }
  }
}

// Copies the facts of one index into the description. With any status other than 0 the description
// stays as the caller passed it.
void qqddia(CompileContext* context, std::int32_t table_id, std::int32_t index_id, std::int32_t mode,
            std::int32_t* description, std::int32_t* status) {
  namespace out = index_description;
  namespace in = reader::index_facts;
  CompileContext& c = *context;
  std::array<std::int32_t, in::words> facts{};
  Status st = reader_status(c, 0);
  dictionary_readers().ddlia2_c(st.data(), table_id, index_id, &mode, facts.data());
  *status = st[reader::status::code];
  if (*status != 0) return;
  description[out::cardinality] = facts[in::cardinality];
  description[out::keylen] = facts[in::keylen];
  description[out::reccolumns] = facts[in::reccolumns];
  description[out::reclen] = facts[in::reclen];
  description[out::lid] = facts[in::lid];
  description[out::attribute] = facts[in::attribute];
  description[out::zero] = 0;
}

// The lengths go to the reader by value, so the caller's name buffer is neither measured again nor
// terminated here.
void qqddin(CompileContext* context, std::uint8_t* names, std::int32_t table_id, std::int32_t* index_id) {
  CompileContext& c = *context;
  const NameParts parts(names);
  // Only the no_object status turns into -1. After another failure the caller gets what the reader
  // left in this variable, which is 0 if it wrote nothing.
  std::int32_t id = 0;
  Status st = reader_status(c, 0);
  dictionary_readers().ddlin2_c(st.data(), parts.schema, parts.schema_length, parts.name, parts.name_length,
                                table_id, &id);
  *index_id = st[reader::status::code] == reader::no_object ? -1 : id;
}

void qqddcc(CompileContext* context, std::int32_t table_id, std::int32_t domain_id,
            std::int32_t* constraint_id, std::int32_t* status) {
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlcc2_c(st.data(), table_id, domain_id, constraint_id);
  *status = st[reader::status::code];
}

// The position serves as cursor and status at once: it is handed to the reader and replaced by the
// reader's answer. A positive value means that a trigger was described; 0 or less ends the walk
// and leaves the description alone.
void qqddtr(CompileContext* context, std::int32_t table_id, std::int32_t operation, std::int32_t* description,
            std::int32_t* position) {
  namespace out = trigger_description;
  namespace in = reader::trigger_entry;
  // An operation other than insert, update or delete is passed on as event_none, so the reader is
  // called in that case too.
  const std::int32_t event = operation == operation_insert   ? reader::event_insert
                             : operation == operation_update ? reader::event_update
                             : operation == operation_delete ? reader::event_delete
                                                             : reader::event_none;
  std::array<std::int32_t, in::words> entry{};
  Status st = reader_status(*context, *position);
  dictionary_readers().ddltr2_c(st.data(), table_id, event, entry.data());
  *position = st[reader::status::code];
  if (*position <= 0) return;
  description[out::id] = entry[in::id];
  description[out::zero] = 0;
  // Copies the rest of the entry as one block, so the words from source_cc onwards must keep the
  // same order and number as those of the description from its entry word.
  std::copy(entry.begin() + in::source_cc, entry.end(), description + out::entry);
  description[out::table_id] = table_id;
}

void qqddtc(CompileContext* context, std::int32_t trigger_id, std::int32_t table_id,
            const std::uint8_t* column, std::int32_t column_length, std::int32_t* status) {
  Status st = reader_status(*context, 0);
  dictionary_readers().ddltc1_c(st.data(), trigger_id, table_id, column, column_length);
  *status = st[reader::status::code];
}

// Delivers a length for the same four identifying arguments that qqddra takes.
void qqddla(CompileContext* context, std::int32_t owner_id, std::int32_t object_id, std::int32_t kind,
            std::int32_t fourth, std::int32_t* length, std::int32_t* status) {
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlla2_c(st.data(), owner_id, object_id, kind, fourth, length);
  *status = st[reader::status::code];
}

// The buffer must have room for the number of bytes given. The reader gets the address of this
// function's own copy, so a count it changes does not reach the caller.
void qqddra(CompileContext* context, std::int32_t owner_id, std::int32_t object_id, std::int32_t kind,
            std::int32_t fourth, std::int32_t bytes, std::uint8_t* buffer, std::int32_t* status) {
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlra2_c(st.data(), owner_id, object_id, kind, fourth, buffer, &bytes);
  *status = st[reader::status::code];
}

// --- Sequences, routines and collations ---------------------------------------------------------------

void qqddse(CompileContext* context, std::uint8_t* names, std::int32_t* sequence_id, std::int32_t* status) {
  CompileContext& c = *context;
  NameParts parts(names);
  std::array<std::int32_t, reader::sequence_facts::words> facts{};
  // The status word selects the kind of lookup: a compilation in mode_no_privileges uses the
  // system variant, the others the ordinary one.
  Status st = reader_status(
      c, c.compile_mode == mode_no_privileges ? reader::sequence_by_name_system : reader::sequence_by_name);
  dictionary_readers().ddlse2(st.data(), parts.schema, &parts.schema_length, parts.name, &parts.name_length,
                              facts.data());
  parts.terminate();
  *status = st[reader::status::code];
  if (*status != reader::found) return;
  *sequence_id = facts[reader::sequence_facts::id];
  // Uses the wider test, so a sequence named in CREATE TABLE or CREATE DOMAIN is recorded as well,
  // unlike a routine in qqddfn.
  if (records_definition_references(c)) record_reference(c, *sequence_id, reference_kind::sequence);
}

void qqddfn(CompileContext* context, std::uint8_t* names, std::int32_t* routine_id, std::int32_t* details,
            std::int32_t* parameter_count, std::int32_t* data_access, std::int32_t* yes_no,
            std::int32_t* status) {
  namespace in = reader::routine_facts;
  CompileContext& c = *context;
  NameParts parts(names);
  std::array<std::int32_t, in::words> facts{};
  // In these two modes the reader's status word goes in as 0 instead of 1.
  const bool unchecked = c.compile_mode == mode_private_recompile || c.compile_mode == mode_no_privileges;
  Status st = reader_status(c, unchecked ? 0 : 1);
  dictionary_readers().ddlfu2(st.data(), parts.schema, &parts.schema_length, parts.name, &parts.name_length,
                              facts.data());
  parts.terminate();
  *status = st[reader::status::code];
  if (*status != reader::found) return;
  *routine_id = facts[in::id];
  // The details go over as a block of detail_words words, for which the caller must have room.
  std::copy_n(facts.begin() + in::details, in::detail_words, details);
  *parameter_count = facts[in::parameter_count];
  *data_access = facts[in::data_access];
  *yes_no = facts[in::yes_no] == 1 ? 1 : 0;
  if (records_references(c)) record_reference(c, *routine_id, reference_kind::function);
}

void qqddfr(CompileContext* context, std::int32_t routine_id, std::int32_t* data_type, std::int32_t* status) {
  namespace in = reader::result_type;
  std::array<std::int32_t, in::words> type{};
  std::array<std::uint8_t, reader::name_chars> name{};
  // Goes in as the room in the name buffer. The name that comes back is not used, since callers
  // want just the type.
  std::int32_t name_length = reader::name_chars;
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlpc2_c(st.data(), routine_id, 0, type.data(), name.data(), &name_length);
  *status = st[reader::status::code];
  if (*status == reader::found) fill_data_type(data_type, type[in::type], type[in::size], type[in::decimals]);
}

void qqddpp(CompileContext* context, std::int32_t routine_id, std::int32_t parameter, std::int32_t* data_type,
            std::int32_t* status) {
  namespace in = reader::parameter;
  std::array<std::int32_t, in::words> record{};
  std::array<std::uint8_t, reader::name_chars> name{};
  std::int32_t name_length = reader::name_chars;
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlpp2_c(st.data(), routine_id, parameter, record.data(), name.data(), &name_length);
  *status = st[reader::status::code];
  if (*status == reader::found)
    fill_data_type(data_type, record[in::type], record[in::size], record[in::decimals]);
}

// The record is filled by the reader directly, and there is no status argument: an identifier of 0
// afterwards tells the caller that the collation was not found.
void qqddcl(CompileContext* context, std::uint8_t* names, std::int32_t* record) {
  CompileContext& c = *context;
  NameParts parts(names);
  // The reader takes a non-zero identifier as a lookup by identifier; this one is by name.
  record[reader::collation_record::id] = 0;
  Status st = reader_status(c, 0);
  dictionary_readers().ddlcs2(st.data(), parts.schema, &parts.schema_length, parts.name, &parts.name_length,
                              record);
  parts.terminate();
  std::int32_t& id = record[reader::collation_record::id];
  // Clears an identifier that the reader may have left behind on failure, which also keeps it out
  // of the reference chain.
  if (st[reader::status::code] != reader::found) id = 0;
  if (id != 0 && records_definition_references(c)) record_reference(c, id, reference_kind::collation);
}

// --- Privileges and the current ident --------------------------------------------------------------------

void qqddtp(CompileContext* context, std::int32_t privilege_1, std::int32_t privilege_2,
            std::int32_t table_id, std::int32_t* status, std::int32_t* column_privileges,
            std::int32_t* held) {
  Status st = reader_status(*context, 0);
  dictionary_readers().ddltp2_c(st.data(), privilege_1, privilege_2, table_id, column_privileges, held);
  *status = st[reader::status::code];
}

void qqddcp(CompileContext* context, std::int32_t privilege, std::int32_t table_id, std::int32_t name_node,
            std::int32_t* has_privilege, std::int32_t* status) {
  CompileContext& c = *context;
  // A privilege outside the known range is replaced by the unused code, so the reader still gives
  // the answer.
  const bool known = privilege >= reader::privilege::select && privilege <= reader::privilege::last;
  // The column's name is reached from the name node through its identifier to the text in the
  // workspace. A zero at any step ends in an empty name, and the reader is then called with length
  // 0.
  const std::int32_t identifier_node = name_node != 0 ? get_word(c, name_node, column_name::column) : 0;
  const std::int32_t text = identifier_node != 0 ? get_word(c, identifier_node, identifier::text) : 0;
  const std::uint8_t* column = text != 0 ? qqwsad(&c, text) : reinterpret_cast<const std::uint8_t*>("");
  const auto length = static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(column)));
  Status st = reader_status(c, 0);
  dictionary_readers().ddlcp2_c(st.data(), table_id, column, length,
                                known ? privilege : reader::privilege::unused);
  *status = st[reader::status::code];
  *has_privilege = *status == 0 ? 1 : 0;
}

// Writes the current ident's name with a terminating zero, so the buffer needs name_max_chars + 1
// bytes. There is no status argument: a failed lookup gives an empty name.
void qqddus(CompileContext* context, std::uint8_t* buffer) {
  std::array<std::uint8_t, reader::name_chars> name{};
  std::int32_t length = 0;
  Status st = reader_status(*context, 0);
  dictionary_readers().ddlus2(st.data(), name.data(), &length);
  length = st[reader::status::code] == reader::found ? clamp_name(length) : 0;
  std::copy_n(name.begin(), length, buffer);
  buffer[length] = 0;
}

// --- Referenced objects
// -------------------------------------------------------------------------------------

void addref(CompileContext* context, std::int32_t record) {
  CompileContext& c = *context;
  const std::int32_t id = get_word(c, record, object_ref::id);
  const std::uint8_t* name = qqwsad(&c, record + object_ref::name_byte);
  std::int32_t last = 0;
  // The walk serves two purposes: it looks for an equal record and leaves the chain's tail in
  // last. Equality means the same identifier and the same name, so two columns of one table are
  // separate records; the kind is not compared.
  for (std::int32_t r = c.referenced_objects; r != 0; r = get_word(c, r, object_ref::next)) {
    if (get_word(c, r, object_ref::id) == id && qqstcm(qqwsad(&c, r + object_ref::name_byte), name) == 0)
      return;
    last = r;
  }
  // An empty chain gets the record as its head; otherwise it goes behind the tail, which keeps the
  // objects in the order of first reference. The record's own next word is not written here, so it
  // must already be 0 for the chain to end.
  if (last == 0) {
    c.referenced_objects = record;
  } else {
    set_word(c, last, object_ref::next, record);
  }
}

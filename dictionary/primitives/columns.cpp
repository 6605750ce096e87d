// The catalog row primitives of table columns (columns.h).
//
// Choices:
// - ddico1_c: a datetime or interval column takes DATETIME_PRECISION from the description's
//   scale, and an interval's leading precision is its length less the digits of its other
//   fields and fraction; a name longer than 128 bytes is refused with -19089 rather than cut.
// - dduco1_c sets the columns a type does not use to NULL, and NUMERIC_PREC_RADIX 10 for a
//   number, as a new column has them; the character set goes with the collation; a table
//   without a column at the offset is -19007, as for any update of a missing row.
#include "dictionary/primitives/columns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/typecodes/type_codes.h"
#include "rows_images.h"

// The file's own names lie in a namespace of their own, apart from the other primitives'
// files that share a unity batch.
namespace tavik::dictionary::primitives::column_rows {
namespace {

namespace rows = img::rows;
namespace tc = typecodes;
using primitives::Bytes;

// Ties a statement slot to the image that goes with it. The entry points below hand both fields of
// one entry to pr::Call together, so a slot must not be paired with another entry's image.
struct Primitive {
  std::int32_t slot;
  Image image;
};
// Each entry lists its image as four parts in the same order: the sct, _n, stg and m symbols of
// one prefix. The slot numbers in this table all differ, and the entries are constants shared by
// every call.
constexpr Primitive insert_column{3, {rows::icosct, rows::ico_n, rows::icostg, rows::ico_m}};
constexpr Primitive get_column{25, {rows::gcosct, rows::gco_n, rows::gcostg, rows::gco_m}};
constexpr Primitive copy_default{110, {rows::cdfsct, rows::cdf_n, rows::cdfstg, rows::cdf_m}};
constexpr Primitive set_default{60, {rows::udfsct, rows::udf_n, rows::udfstg, rows::udf_m}};
constexpr Primitive key_column{112, {rows::gkcsct, rows::gkc_n, rows::gkcstg, rows::gkc_m}};
constexpr Primitive varying_part{102, {rows::uvcsct, rows::uvc_n, rows::uvcstg, rows::uvc_m}};
constexpr Primitive drop_column{58, {rows::dcrsct, rows::dcr_n, rows::dcrstg, rows::dcr_m}};
constexpr Primitive primary_key_column{111, {rows::apksct, rows::apk_n, rows::apkstg, rows::apk_m}};
constexpr Primitive size_sum{55, {rows::x3rsct, rows::x3r_n, rows::x3rstg, rows::x3r_m}};
constexpr Primitive column_check{57, {rows::gcrsct, rows::gcr_n, rows::gcrstg, rows::gcr_m}};
constexpr Primitive column_constraints{59, {rows::gccsct, rows::gcc_n, rows::gccstg, rows::gcc_m}};
constexpr Primitive change_column{115, {rows::ucosct, rows::uco_n, rows::ucostg, rows::uco_m}};

// Type codes of the dictionary (dictionary/typecodes) the rules below name.
enum Type : std::int32_t {
  // The order of the codes matters, as the predicates below test ranges: 12 to 27 are datetimes,
  // with 15 to 27 the intervals among them, and 31 to 33 are the large objects. Codes without a
  // name here, such as 3 or 30, still pass is_type.
  character = 1, decimal = 2, varchar = 5, numeric = 11, date = 12, timestamp = 14, interval_first = 15,
  interval_last = 27, bigint = 28, binary = 29, blob = 31, clob = 32, nclob = 33, nchar = 34, nvarchar = 35,
};
constexpr std::int32_t first_type = character;
constexpr std::int32_t last_type = nvarchar;

// Character sets and their default collations.
constexpr std::int32_t latin_charset = 135;
constexpr std::int32_t latin_collation = 136;
constexpr std::int32_t latin_case_collation = 138;  // also reported as no collation of its own
constexpr std::int32_t national_charset = 139;
constexpr std::int32_t national_collation = 140;
constexpr std::int32_t national_octets = 4;  // CHAR_OCTET_LENGTH per character of a national string
constexpr std::int32_t decimal_radix = 10;

// One blank in the character width of a stored default. default_of uses it in place of a text that
// is too long.
constexpr std::array<std::uint8_t, column_default::character_bytes> national_blank = {0, 0, ' '};

// Accepts the whole range 1 to 35, so 0 and negative codes fail. The entry points that take a type
// code from the caller check it here before they look up its names.
bool is_type(std::int32_t type) { return type >= first_type && type <= last_type; }
// Strings are codes 1 and 5 and the run from 29 to 35, which takes in binary and the large
// objects. Being a string here therefore does not mean having a character set; charset_of decides
// that.
bool is_string(std::int32_t type) { return type == character || type == varchar || (type >= binary && type <= nvarchar); }
bool is_lob(std::int32_t type) { return type >= blob && type <= nclob; }
bool is_datetime(std::int32_t type) { return type >= date && type <= interval_last; }
// Intervals are a subset of is_datetime, so code that treats them apart has to test for them
// within or before the datetime case.
bool is_interval(std::int32_t type) { return type >= interval_first && type <= interval_last; }

// Both fields stay 0 for a type without a character set. ddico1_c relies on that to tell such a
// type from a string whose caller gave no collation.
struct Charset {
  std::int32_t charset = 0;
  std::int32_t default_collation = 0;
};
// Binary and blob fall through to the zero pair although is_string accepts them. Nchar, nvarchar
// and nclob get 139 with collation 140; character, varchar and clob get 135 with 136.
Charset charset_of(std::int32_t type) {
  if (type == character || type == varchar || type == clob) return {latin_charset, latin_collation};
  if (type == nclob || type == nchar || type == nvarchar) return {national_charset, national_collation};
  return {};
}

// The catalog's DATA_TYPE and INTERVAL_TYPE texts of a type code, blank padded.
struct TypeNames {
  std::array<std::uint8_t, tc::name_field_bytes> name{};
  std::array<std::uint8_t, tc::name_field_bytes> qualifier{};
};
// Both fields are filled with blanks before the lookup, so bytes the routine does not write are
// padding and not zeros.
TypeNames names_of(std::int32_t type) {
  TypeNames t;
  t.name.fill(' ');
  t.qualifier.fill(' ');
  ddndt2_c(tc::code_to_name, &type, t.name.data(), t.qualifier.data());
  return t;
}

// The sizes of a type as the catalog's columns hold them; the columns a type does not use
// stay NULL.
struct TypeSizes {
  // Selects which of the other fields move_sizes reads. A large object takes lob_length and
  // ignores length; a datetime that is no interval takes datetime_precision alone.
  std::int32_t type = 0;
  std::int32_t length = 0;  // a string's length, a number's or an interval's leading precision
  std::int32_t scale = 0;
  std::int32_t datetime_precision = 0;
  std::int64_t lob_length = 0;
  // Multiplies length into CHAR_OCTET_LENGTH for strings other than large objects. It stays 1
  // unless the caller sets it.
  std::int32_t octets_per_character = 1;
};
// Moves CHAR_MAX_LENGTH, CHAR_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE,
// NUMERIC_PREC_RADIX, DATETIME_PRECISION and INTERVAL_PRECISION into the parameters from k on.
void move_sizes(Call& call, std::int32_t k, const TypeSizes& t) {
  constexpr std::int32_t values = 7;
  // All seven parameters are set to NULL first, so each branch below needs to set just the ones
  // its type uses. A parameter left out of a branch is then NULL and not unset.
  for (std::int32_t i = 0; i < values; ++i) call.null(k + i);
  if (is_string(t.type)) {
    const std::int64_t length = is_lob(t.type) ? t.lob_length : t.length;
    // An nvarchar of length 10 with 4 octets per character gives 10 in k and 40 in k + 1. A large
    // object gives the same length in both.
    call.bigint(k, length).bigint(k + 1, is_lob(t.type) ? length : length * t.octets_per_character);
  } else if (is_datetime(t.type)) {
    // With k = 8, a timestamp of precision 6 puts 6 into parameter 13 and leaves the rest NULL. An
    // interval also fills parameter 14 with its leading precision, which travels in the length
    // field.
    call.integer(k + 5, t.datetime_precision);
    if (is_interval(t.type)) call.integer(k + 6, t.length);
  } else {
    // Any type that is neither string nor datetime ends here as a number, including the codes the
    // enum does not name. The scale is written even when it is 0, so it is not NULL.
    call.integer(k + 2, t.length).integer(k + 3, t.scale).integer(k + 4, decimal_radix);
  }
}
// The catalog's DATA_TYPE and, for an interval, INTERVAL_TYPE into parameters k and k + 1.
void move_type(Call& call, std::int32_t k, std::int32_t type) {
  const TypeNames names = names_of(type);
  call.fixed(k, names.name);
  if (is_interval(type)) {
    call.fixed(k + 1, names.qualifier);
  } else {
    call.null(k + 1);
  }
}
// Joins two signed words into one 64-bit length. The casts through uint32_t keep a low word with
// its top bit set from spreading its sign over the high half: high 1 and low -1 give 8589934591.
// read_type does the reverse split.
std::int64_t lob_length(std::int32_t high, std::int32_t low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32U) |
                                   static_cast<std::uint32_t>(low));
}

// The default collations a reader reports as none.
bool is_default_collation(std::int32_t collation) {
  return collation == latin_collation || collation == latin_case_collation || collation == national_collation;
}
// Looks for a Y anywhere in the text, so blank padding or a longer word such as YES makes no
// difference. NULL counts as no.
bool says_yes(const std::optional<std::vector<std::uint8_t>>& text) {
  return text && std::ranges::find(*text, 'Y') != text->end();
}

// A type name output as the blank-padded field the type code routines take.
std::array<std::uint8_t, tc::name_field_bytes> name_field(const Call& call, std::int32_t k) {
  std::array<std::uint8_t, tc::name_field_bytes> bytes{};
  bytes.fill(' ');
  // A NULL output becomes an all-blank field, which is how a type without an INTERVAL_TYPE reaches
  // the type code routines. Text longer than the field is cut to fit.
  const std::vector<std::uint8_t> text = call.fixed(k).value_or(std::vector<std::uint8_t>{});
  std::ranges::copy(text | std::views::take(bytes.size()), bytes.begin());
  return bytes;
}

// The type triple (ddeps1's) of the outputs from k on: DATA_TYPE, INTERVAL_TYPE,
// CHAR_MAX_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, INTERVAL_PRECISION.
void read_type(const Call& call, std::int32_t k, std::int32_t* triple) {
  namespace tn = dictionary::type_numbers;
  const auto name = name_field(call, k);
  const auto qualifier = name_field(call, k + 1);
  // Uses seven consecutive outputs, k to k + 6, so a caller's next own output is k + 7: 12 after k
  // = 5 in ddgco1_c, 9 after k = 2 in ddgkc1_c. NULL sizes are read as 0, since the columns a type
  // does not use are NULL in the catalog.
  const auto length = static_cast<std::uint64_t>(call.bigint(k + 2).value_or(0));
  std::array<std::int32_t, tn::words> values{};
  // The length is split unsigned, upper 32 bits first, to match the two words that lob_length
  // joins.
  values[tn::length_high] = static_cast<std::int32_t>(static_cast<std::uint32_t>(length >> 32U));
  values[tn::length_low] = static_cast<std::int32_t>(static_cast<std::uint32_t>(length));
  values[tn::precision] = call.integer(k + 3).value_or(0);
  values[tn::scale] = call.integer(k + 4).value_or(0);
  values[tn::datetime_precision] = call.integer(k + 5).value_or(0);
  values[tn::interval_precision] = call.integer(k + 6).value_or(0);
  ddeps1(name.data(), qualifier.data(), values.data(), triple);
}

// The size of a varying column's length field by its maximum length.
std::int32_t length_field_size(std::int64_t max_length) {
  constexpr std::int64_t two_digits = 10;
  constexpr std::int64_t three_digits = 1000;
  // The limits are exclusive: 9 gives 2, 10 and 999 give 3, and 1000 gives 4. A NULL length that
  // the caller passes as 0 gives 2.
  if (max_length < two_digits) return 2;
  return max_length < three_digits ? 3 : 4;
}

// The type code of the DATA_TYPE and INTERVAL_TYPE outputs k and k + 1.
std::int32_t type_code(const Call& call, std::int32_t k) {
  auto name = name_field(call, k);
  auto qualifier = name_field(call, k + 1);
  std::int32_t type = 0;
  ddndt2_c(tc::name_to_code, &type, name.data(), qualifier.data());
  // A code outside 1 to 35 is turned into 0, which matches none of the named types, so callers can
  // compare the result without a further check.
  return is_type(type) ? type : 0;
}

// The kind code of a constraint by its type text and uniqueness.
std::int32_t constraint_kind_of(std::string_view type, bool unique) {
  constexpr std::int32_t primary_key = 1, index = 2, foreign_key = 3, index_unique = 4, unique_key = 5, other = 7;
  // Expects the text without its padding, as the comparisons are exact. Uniqueness matters for
  // INDEX alone, giving 4 when unique and 2 otherwise; a text that matches nothing gives 7.
  if (type == "PRIMARY KEY") return primary_key;
  if (type == "INDEX") return unique ? index_unique : index;
  if (type == "FOREIGN KEY") return foreign_key;
  if (type == "UNIQUE") return unique_key;
  return other;
}

using primitives::name_of;

// A default as COLUMNS stores it: nullopt for none, one blank for a text too long to hold.
std::optional<Bytes> default_of(const std::uint8_t* text, std::int32_t characters) {
  namespace cd = column_default;
  // Three outcomes by length: 0 or less is no default, and the caller stores NULL; more than
  // max_characters becomes one blank; anything between is taken whole. The length counts
  // characters, so it is multiplied by character_bytes to get the bytes to read.
  if (characters < 1) return std::nullopt;
  if (characters > cd::max_characters) return Bytes(national_blank);
  return Bytes(text, static_cast<std::size_t>(characters) * cd::character_bytes);
}

}  // namespace
}  // namespace tavik::dictionary::primitives::column_rows

namespace pr = tavik::dictionary::primitives;
namespace cr = tavik::dictionary::primitives::column_rows;

// Adds one column row from the caller's word record. Type and name are checked before pr::Call is
// built, so a refused request runs nothing. Parameters 6 and 7 come from move_type, 8 to 14 from
// move_sizes, and the numbers around them must keep clear of those blocks.
TAVIK_API void ddico1_c(std::int32_t* status, std::int32_t table_id, const std::int32_t* column,
                        const std::uint8_t* name, const std::uint8_t* default_text, std::int32_t default_length) {
  namespace nc = pr::new_column;
  const std::int32_t type = column[nc::type];
  const std::optional<cr::Bytes> column_name = cr::name_of(name, column[nc::name_length]);
  if (!cr::is_type(type) || !column_name) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  const cr::Charset charset = cr::charset_of(type);
  // A type without a character set gets collation 0 whatever the caller asked for. Otherwise a
  // positive collation is kept and anything else falls back to the default: a varchar given 0 is
  // stored with 136, an nvarchar with 140.
  const std::int32_t collation =
      charset.charset == 0 ? 0 : column[nc::collation] > 0 ? column[nc::collation] : charset.default_collation;
  pr::Call call(status, cr::insert_column.slot, cr::insert_column.image);
  // The numbering goes from 2 to 4 because a varying parameter is followed by a gap of one in the
  // statements of these primitives. Keep the gap when parameters are added. A domain that is not
  // positive is stored as 0.
  call.integer(1, table_id)
      .varying(2, *column_name)
      .integer(4, column[nc::ordinal])
      .integer(5, column[nc::domain] > 0 ? column[nc::domain] : 0);
  cr::move_type(call, 6, type);
  const bool national = type == cr::nchar || type == cr::nvarchar;
  // The record's scale word serves twice, as NUMERIC_SCALE for a number and as DATETIME_PRECISION
  // for a datetime; the type decides which of the two move_sizes uses.
  cr::move_sizes(call, 8,
                 {.type = type,
                  .length = tavik::dictionary::typecodes::interval_leading_precision(type, column[nc::length],
                                                                                     column[nc::scale]),
                  .scale = column[nc::scale],
                  .datetime_precision = column[nc::scale],
                  .lob_length = cr::lob_length(column[nc::lob_length_high], column[nc::lob_length_low]),
                  .octets_per_character = national ? cr::national_octets : 1});
  call.fixed(15, pr::as_bytes(column[nc::nullable] != 0 ? pr::yes : pr::no))
      .fixed(16, pr::as_bytes(column[nc::updatable] != 0 ? pr::yes : pr::no))
      .integer(17, column[nc::internal_length])
      .integer(18, column[nc::internal_offset])
      .integer(19, collation)
      .integer(20, charset.charset);
  // A text that is too long does not fail the insert: default_of supplies a blank for it. ddudf1_c
  // refuses such a text instead.
  if (const std::optional<cr::Bytes> text = cr::default_of(default_text, default_length)) {
    call.national(21, *text);
  } else {
    call.null(21);
  }
  call.run();
}

// Finds the row by table and internal offset, not by name or ordinal. The type fills parameters 3
// and 4 and the sizes 5 to 11. Collation and character set are passed on as given, without the
// fallback to a default that ddico1_c applies, so the caller must supply both to suit the new
// type.
TAVIK_API void dduco1_c(std::int32_t* status, std::int32_t table_id, const std::int32_t* change) {
  namespace cc = pr::column_change;
  const std::int32_t type = change[cc::type];
  if (!cr::is_type(type)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::change_column.slot, cr::change_column.image);
  call.integer(1, table_id).integer(2, change[cc::internal_offset]);
  cr::move_type(call, 3, type);
  cr::move_sizes(call, 5,
                 {.type = type,
                  .length = cr::is_interval(type) ? change[cc::interval_precision] : change[cc::length],
                  .scale = change[cc::scale],
                  .datetime_precision = change[cc::datetime_precision],
                  .lob_length = cr::lob_length(change[cc::lob_length_high], change[cc::lob_length_low])});
  call.integer(12, change[cc::internal_length])
      .integer(13, change[cc::collation])
      .integer(14, change[cc::charset])
      .run();
}

// Looks up one column by the access mode and overwrites the caller's record and name with what it
// finds. The record is input as well: ordinal and internal offset are sent in every mode, and the
// name with its length is read in by_name mode only.
TAVIK_API void ddgco1_c(std::int32_t* status, std::int32_t mode, std::int32_t table_id, std::int32_t* column,
                        std::uint8_t* name) {
  namespace cf = pr::column_facts;
  namespace ca = pr::column_access;
  // The incoming status is saved before pr::Call receives the status pointer, because
  // keep_open_code needs the value at the end, whether the lookup succeeded or not.
  const std::int32_t open_code = status[0];
  std::optional<cr::Bytes> by_name;
  if (mode == ca::by_name) {
    by_name = cr::name_of(name, column[cf::name_length]);
    if (!by_name) {
      status[0] = pr::code::invalid_parameter;
      return;
    }
  }
  pr::Call call(status, cr::get_column.slot, cr::get_column.image, pr::Start::open_code);
  call.integer(1, mode).integer(2, table_id).integer(3, column[cf::ordinal]).integer(4, column[cf::internal_offset]);
  // The name is sent only when the mode asks for it and NULL otherwise, so name need not hold
  // valid text on entry in the other modes.
  if (by_name) {
    call.varying(5, *by_name);
  } else {
    call.null(5);
  }
  if (call.run() == 0) {
    const std::vector<std::uint8_t> found = call.varying(1).value_or(std::vector<std::uint8_t>{});
    // Copies exactly the bytes found, without padding or terminator; the length word set next is
    // what marks the end. The caller's buffer must have room for the longest column name.
    std::ranges::copy(found, name);
    column[cf::name_length] = static_cast<std::int32_t>(found.size());
    column[cf::ordinal] = call.integer(3).value_or(0);
    column[cf::domain] = call.integer(4).value_or(0);
    cr::read_type(call, 5, &column[cf::type]);
    column[cf::internal_length] = call.integer(12).value_or(0);
    column[cf::internal_offset] = call.integer(13).value_or(0);
    // NULL becomes -1 here and not 0, which keeps a missing offset apart from an offset of 0.
    column[cf::vc_offset] = call.integer(14).value_or(-1);
    column[cf::nullable] = cr::says_yes(call.fixed(15)) ? 1 : 0;
    column[cf::updatable] = cr::says_yes(call.fixed(16)) ? 1 : 0;
    column[cf::has_default] = cr::says_yes(call.fixed(17)) ? 1 : 0;
    const std::int32_t collation = call.integer(18).value_or(0);
    // Collations 136, 138 and 140 are reported as 0, so a caller sees a nonzero value only for a
    // collation other than the defaults.
    column[cf::collation] = cr::is_default_collation(collation) ? 0 : collation;
  }
  call.keep_open_code(open_code);
}

TAVIK_API void ddcdf1_c(std::int32_t* status, std::int32_t source_table, const std::uint8_t* source,
                        std::int32_t source_length, std::int32_t target_table, const std::uint8_t* target,
                        std::int32_t target_length) {
  const std::optional<cr::Bytes> from = cr::name_of(source, source_length);
  const std::optional<cr::Bytes> to = cr::name_of(target, target_length);
  // Both names must be acceptable before anything runs; one bad name refuses the whole copy.
  if (!from || !to) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::copy_default.slot, cr::copy_default.image);
  call.integer(1, source_table).varying(2, *from).integer(4, target_table).varying(5, *to).run();
}

// A nonzero flag sets the default and 0 stores NULL. With flag 0 the text is not read and its
// length is not checked.
TAVIK_API void ddudf1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t flag, const std::uint8_t* default_text,
                        std::int32_t default_length) {
  namespace cd = pr::column_default;
  const std::optional<cr::Bytes> column_name = cr::name_of(name, name_length);
  const bool setting = flag != 0;
  if (!column_name || (setting && default_length > cd::max_characters)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::set_default.slot, cr::set_default.image);
  call.integer(1, table_id).varying(2, *column_name).integer(4, flag);
  // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
  // byte count. Setting with length 0 therefore sends an empty text, which is not the NULL that
  // flag 0 sends.
  const std::size_t characters = static_cast<std::size_t>(default_length > 0 ? default_length : 0);
  if (setting) {
    call.national(5, cr::Bytes(default_text, characters * cd::character_bytes));
  } else {
    call.null(5);
  }
  call.run();
}

TAVIK_API void ddgkc1_c(std::int32_t* status, std::int32_t table_id, std::int32_t constraint_id,
                        std::int32_t position, std::int32_t* column, std::int32_t* ascending) {
  namespace kc = pr::key_column;
  pr::Call call(status, cr::key_column.slot, cr::key_column.image);
  // On failure the function leaves here, and column and ascending keep what the caller had in
  // them.
  if (call.integer(1, table_id).integer(2, constraint_id).integer(3, position).run() != 0) return;
  column[kc::ordinal] = call.integer(1).value_or(0);
  cr::read_type(call, 2, &column[kc::type]);
  column[kc::internal_length] = call.integer(9).value_or(0);
  column[kc::internal_offset] = call.integer(10).value_or(0);
  column[kc::vc_offset] = call.integer(11).value_or(-1);
  // The collation is handed back as stored, without the mapping of default collations to 0 that
  // ddgco1_c makes. The two results cannot be compared directly for a column with a default
  // collation.
  column[kc::collation] = call.integer(13).value_or(0);
  *ascending = cr::says_yes(call.fixed(12)) ? 1 : 0;
}

TAVIK_API void dduvc1_c(std::int32_t* status, std::int32_t table_id, std::int32_t record_length,
                        std::int32_t shift) {
  // There are no outputs to fetch, so the caller learns the outcome through status alone.
  pr::Call call(status, cr::varying_part.slot, cr::varying_part.image);
  call.integer(1, table_id).integer(2, record_length).integer(3, shift).run();
}

TAVIK_API void dddcr1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t* facts) {
  namespace dc = pr::dropped_column;
  const std::optional<cr::Bytes> column_name = cr::name_of(name, name_length);
  if (!column_name) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::drop_column.slot, cr::drop_column.image);
  // The facts are written only after a successful run; on failure the caller's array is unchanged.
  if (call.integer(1, table_id).varying(2, *column_name).run() != 0) return;
  const std::int32_t type = cr::type_code(call, 4);
  const bool varying = type == cr::varchar || type == cr::nvarchar;
  facts[dc::ordinal] = call.integer(1).value_or(0);
  facts[dc::internal_offset] = call.integer(2).value_or(0);
  facts[dc::internal_length] = call.integer(3).value_or(0);
  // Only varchar and nvarchar have a length field, so for other types this word and the next are
  // 0. A varchar with a maximum length of 200 gets 3. An unknown type, which type_code returns as
  // 0, is handled as not varying.
  facts[dc::field_size] = varying ? cr::length_field_size(call.bigint(6).value_or(0)) : 0;
  facts[dc::fields_before] = varying ? call.integer(7).value_or(0) : 0;
  facts[dc::type] = type;
}

TAVIK_API void ddapk1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t* key_offset, std::int32_t* length) {
  const std::optional<cr::Bytes> column_name = cr::name_of(name, name_length);
  // key_offset is both input and output, so the caller must set it before the call, and a negative
  // value is refused. It is sent as parameter 4 and replaced by output 1 only when the run
  // succeeds.
  if (!column_name || *key_offset < 0) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::primary_key_column.slot, cr::primary_key_column.image);
  if (call.integer(1, table_id).varying(2, *column_name).integer(4, *key_offset).run() != 0) return;
  *key_offset = call.integer(1).value_or(0);
  *length = call.integer(2).value_or(0);
}

// The total is read as 64 bits and capped on its way into the 32-bit result, so 3000000000 is
// answered as 2147483647. A NULL total is answered as 0, and a failed run leaves sum as it was.
TAVIK_API void ddx3r1_c(std::int32_t* status, std::int32_t id, std::int32_t* sum) {
  pr::Call call(status, cr::size_sum.slot, cr::size_sum.image);
  if (call.integer(1, id).run() != 0) return;
  // A sum past the word (large objects) is answered as the largest word.
  const std::int64_t total = call.bigint(1).value_or(0);
  *sum = static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

TAVIK_API void ddgcr1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* name,
                        std::int32_t name_length, std::int32_t mode) {
  const std::optional<cr::Bytes> column_name = cr::name_of(name, name_length);
  if (!column_name) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::column_check.slot, cr::column_check.image);
  // The mode is passed on unchecked, and the result of the check comes back through status, as no
  // output is read.
  call.integer(1, table_id).varying(2, *column_name).integer(4, mode).run();
}

// Returns one constraint per call from a cursor that stays open between calls, so the caller
// repeats the call with the same status to go on. The record is input for the table and output for
// the constraint and its kind.
TAVIK_API void ddgcc1_c(std::int32_t* status, std::int32_t* record, const std::uint8_t* name,
                        std::int32_t name_length) {
  namespace cc = pr::column_constraint;
  const std::optional<cr::Bytes> column_name = cr::name_of(name, name_length);
  // The name is refused only when status arrives nonzero. The parameters below use the name
  // without a further test, so a call that comes with status 0 and no usable name has to be one
  // that continues a cursor.
  if (status[0] != 0 && !column_name) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, cr::column_constraints.slot, cr::column_constraints.image, pr::Start::cursor);
  // Parameters are moved only when the cursor starts; a continuing call fetches on with those of
  // the first, and changing the table or name in between has no effect.
  if (call.ok() && !call.continuing()) call.integer(1, record[cc::table]).varying(2, *column_name);
  if (call.run() != 0) return;
  const std::vector<std::uint8_t> type = call.fixed(2).value_or(std::vector<std::uint8_t>{});
  std::string_view text(reinterpret_cast<const char*>(type.data()), type.size());
  // Trailing blanks are cut because constraint_kind_of compares whole texts. For an empty or
  // all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty
  // and the kind becomes 7.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  record[cc::constraint] = call.integer(1).value_or(0);
  record[cc::kind] = cr::constraint_kind_of(text, cr::says_yes(call.fixed(3)));
}

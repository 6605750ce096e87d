// The catalog row primitives of table columns (columns.h).
//
// Choices:
// - ddico1_c: a datetime or interval column takes DATETIME_PRECISION from the description's
//   scale and an interval's leading precision from its length; a name longer than 128 bytes
//   is refused with -19089 rather than cut.
#include "dictionary/primitives/columns.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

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
using Bytes = std::span<const std::uint8_t>;

struct Primitive {
  std::int32_t slot;
  Image image;
};
constexpr Primitive insert_column{3, {rows::icosct, rows::ico_n, rows::icostg, rows::ico_m}};

// Type codes of the dictionary (dictionary/typecodes) the rules below name.
enum Type : std::int32_t {
  character = 1, decimal = 2, varchar = 5, numeric = 11, date = 12, timestamp = 14, interval_first = 15,
  interval_last = 27, bigint = 28, binary = 29, blob = 31, clob = 32, nclob = 33, nchar = 34, nvarchar = 35,
};
constexpr std::int32_t first_type = character;
constexpr std::int32_t last_type = nvarchar;

// Character sets and their default collations.
constexpr std::int32_t latin_charset = 135;
constexpr std::int32_t latin_collation = 136;
constexpr std::int32_t national_charset = 139;
constexpr std::int32_t national_collation = 140;
constexpr std::int32_t national_octets = 4;  // CHAR_OCTET_LENGTH per character of a national string
constexpr std::int32_t decimal_radix = 10;

constexpr std::array<std::uint8_t, column_default::character_bytes> national_blank = {0, 0, ' '};

bool is_type(std::int32_t type) { return type >= first_type && type <= last_type; }
bool is_string(std::int32_t type) { return type == character || type == varchar || (type >= binary && type <= nvarchar); }
bool is_lob(std::int32_t type) { return type >= blob && type <= nclob; }
bool is_datetime(std::int32_t type) { return type >= date && type <= interval_last; }
bool is_interval(std::int32_t type) { return type >= interval_first && type <= interval_last; }

struct Charset {
  std::int32_t charset = 0;
  std::int32_t default_collation = 0;
};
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
TypeNames names_of(std::int32_t type) {
  TypeNames t;
  t.name.fill(' ');
  t.qualifier.fill(' ');
  ddndt2_c(tc::code_to_name, &type, t.name.data(), t.qualifier.data());
  return t;
}

// A caller's name: nullopt when its length is outside 0..128.
std::optional<Bytes> name_of(const std::uint8_t* text, std::int32_t length) {
  if (length < 0 || length > dictionary::name_bytes || (length > 0 && text == nullptr)) return std::nullopt;
  return Bytes(text, static_cast<std::size_t>(length));
}

// A default as COLUMNS stores it: nullopt for none, one blank for a text too long to hold.
std::optional<Bytes> default_of(const std::uint8_t* text, std::int32_t characters) {
  namespace cd = column_default;
  if (characters < 1) return std::nullopt;
  if (characters > cd::max_characters) return Bytes(national_blank);
  return Bytes(text, static_cast<std::size_t>(characters) * cd::character_bytes);
}

}  // namespace
}  // namespace tavik::dictionary::primitives::column_rows

namespace pr = tavik::dictionary::primitives;
namespace cr = tavik::dictionary::primitives::column_rows;

TAVIK_API void ddico1_c(std::int32_t* status, std::int32_t table_id, const std::int32_t* column,
                        const std::uint8_t* name, const std::uint8_t* default_text, std::int32_t default_length) {
  namespace nc = pr::new_column;
  const std::int32_t type = column[nc::type];
  const std::optional<cr::Bytes> column_name = cr::name_of(name, column[nc::name_length]);
  if (!cr::is_type(type) || !column_name) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  const cr::TypeNames names = cr::names_of(type);
  const cr::Charset charset = cr::charset_of(type);
  const std::int32_t collation =
      charset.charset == 0 ? 0 : column[nc::collation] > 0 ? column[nc::collation] : charset.default_collation;
  pr::Call call(status, cr::insert_column.slot, cr::insert_column.image);
  call.integer(1, table_id)
      .varying(2, *column_name)
      .integer(4, column[nc::ordinal])
      .integer(5, column[nc::domain] > 0 ? column[nc::domain] : 0)
      .fixed(6, names.name);
  if (cr::is_interval(type)) {
    call.fixed(7, names.qualifier);
  } else {
    call.null(7);
  }
  for (const std::int32_t k : {8, 9, 10, 11, 12, 13, 14}) call.null(k);
  if (cr::is_string(type)) {
    const std::int32_t length = column[nc::length];
    if (cr::is_lob(type)) {
      const std::int64_t lob = (static_cast<std::int64_t>(column[nc::lob_length_high]) << 32) |
                               static_cast<std::uint32_t>(column[nc::lob_length_low]);
      call.bigint(8, lob).bigint(9, lob);
    } else {
      const bool national = type == cr::nchar || type == cr::nvarchar;
      call.bigint(8, length).bigint(9, national ? std::int64_t{length} * cr::national_octets : length);
    }
  } else if (cr::is_datetime(type)) {
    call.integer(13, column[nc::scale]);
    if (cr::is_interval(type)) call.integer(14, column[nc::length]);
  } else {
    call.integer(10, column[nc::length]).integer(11, column[nc::scale]).integer(12, cr::decimal_radix);
  }
  call.fixed(15, pr::as_bytes(column[nc::nullable] != 0 ? pr::yes : pr::no))
      .fixed(16, pr::as_bytes(column[nc::updatable] != 0 ? pr::yes : pr::no))
      .integer(17, column[nc::internal_length])
      .integer(18, column[nc::internal_offset])
      .integer(19, collation)
      .integer(20, charset.charset);
  if (const std::optional<cr::Bytes> text = cr::default_of(default_text, default_length)) {
    call.national(21, *text);
  } else {
    call.null(21);
  }
  call.run();
}

// ALTER TABLE ... ADD COLUMN at catalog level (alter_table.h).
//
// The added columns go behind the table's columns, before the length fields of its varying
// columns, which lie at the end of a record, the first varying column's last. Their
// defaults are gathered in the statement's default image in the same order: the columns'
// values one after the other, then the length fields of the added varying columns, the one
// added last first. The end inserts the image into every stored row where the added
// columns go.
//
// Choices:
// - A NOT NULL column is refused also when its default gives no value (DEFAULT NULL, or a
//   special value this system does not fill in): the stored rows would hold NULL in it.
// - A text default that does not fit its column, or that holds a character an 8-bit column
//   cannot hold, is no value of the column's type.
// - A national varying column's length field counts characters.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/typecodes/type_codes.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/statement_clock.h"
#include "runtime/text/encodings.h"
#include "services/sequences/sequences.h"
#include "types/cast/cast.h"
#include "types/cast/hex_literal.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"

namespace tavik::dictionary::executors {
namespace alter_add_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace tc = typecodes;
namespace acr = alter_add_column;
namespace acs = added_column;

// The codes by which the literal classifier replaces the length of a special default.
namespace special_default {
constexpr std::int32_t null = -1;
constexpr std::int32_t user = -2;
constexpr std::int32_t current_date = -3;
constexpr std::int32_t current_time = -4;
constexpr std::int32_t current_timestamp = -5;
constexpr std::int32_t current_user = -6;
constexpr std::int32_t session_user = -7;
}  // namespace special_default

// Character formats of the text moves.
constexpr std::int32_t eight_bit = 1;
constexpr std::int32_t ucs4 = 4;
constexpr std::int32_t ucs4_bytes = 4;
// ddcte1_c: a trigger is defined on the table; ddcfk1_c's full databank test.
constexpr std::int32_t table_has_trigger = 2;
constexpr std::int32_t full_databank_test = 0;
// A current sequence value as a default text: ten digits.
constexpr const char* sequence_value_form = "%010d";
// The statement clock's 16 digits CCYYMMDDHHMMSSHH.
constexpr std::size_t clock_digits = 16;

struct AddColumnRequest {
  Name name;
  std::span<const std::int32_t, acs::words> spec;
  Name domain_schema;
  Name domain_name;
  std::span<const std::uint8_t> default_text;  // its stored form
  std::int32_t default_length = 0;             // characters
  Name collation_schema;
  Name collation_name;
};

// The column's default: no value (NULL), or its characters.
struct DefaultValue {
  bool present = false;
  std::vector<std::uint32_t> units;

  void set(std::string_view text) {
    present = true;
    units.assign(text.begin(), text.end());
  }
};

// The 8-bit form of a value: false when a character does not fit.
bool eight_bit_form(const DefaultValue& v, std::vector<std::uint8_t>& bytes) {
  bytes.resize(v.units.size());
  for (std::size_t k = 0; k < v.units.size(); ++k) {
    if (v.units[k] > 0xFF) return false;
    bytes[k] = static_cast<std::uint8_t>(v.units[k]);
  }
  return true;
}

std::string clock_text(std::int32_t kind) {
  std::array<char, clock_digits> c{};
  dgtdc0(c.data());
  const std::string_view d(c.data(), c.size());
  const std::string date = std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" +
                           std::string(d.substr(6, 2));
  const std::string time = std::string(d.substr(8, 2)) + ":" + std::string(d.substr(10, 2)) + ":" +
                           std::string(d.substr(12, 2)) + "." + std::string(d.substr(14, 2));
  if (kind == special_default::current_date) return date;
  if (kind == special_default::current_time) return time;
  return date + " " + time;
}

// A sequence-valued default: next values fill the stored rows at the end; the current value
// is taken now and fills them all.
std::int32_t sequence_default(std::int32_t usr, std::int32_t* work, std::span<const std::int32_t, acs::words> spec,
                              DefaultValue& value) {
  const std::int32_t sequence = spec[acs::sequence];
  if (spec[acs::sequence_kind] == acs::next_values) {
    work[aw::fill_sequence] = sequence;
    return 0;
  }
  if (spec[acs::sequence_kind] != acs::current_value) return 0;
  std::array<std::int32_t, 2> record{services::sequences::current_value, usr};
  std::int32_t current = 0;
  dssequencevalue3_c(record.data(), sequence, 1, &current);
  if (record[0] < 0) return record[0];
  if (record[0] > 0) return pr::code::inconsistent;
  std::array<char, 16> digits{};
  std::snprintf(digits.data(), digits.size(), sequence_value_form, current);
  value.set(digits.data());
  return 0;
}

// The default's value: a literal, or what a special value stands for now.
std::int32_t default_value(std::int32_t usr, std::span<const std::uint8_t> text, std::int32_t characters,
                           DefaultValue& value) {
  if (characters <= 0) return 0;
  std::vector<std::uint32_t> units(static_cast<std::size_t>(characters));
  mdrmtn_c(reinterpret_cast<std::uint8_t*>(units.data()), 0, characters * ucs4_bytes, ucs4, text.data(), 0,
           characters * national_bytes);
  std::int32_t length = characters;
  lrlitu(units.data(), &length);
  if (length >= 0) {
    value.present = true;
    value.units.assign(units.begin(), units.begin() + std::min(length, characters));
    return 0;
  }
  switch (length) {
    case special_default::user:
    case special_default::current_user:
    case special_default::session_user: {
      std::array<std::uint8_t, name_bytes> name{};
      std::int32_t name_length = 0;
      Status s(usr);
      ddcus2(s.data(), name.data(), &name_length);
      if (s.result() != 0) return unexpected(s.result());
      value.present = true;
      value.units.assign(name.begin(), name.begin() + std::clamp(name_length, 0, name_bytes));
      return 0;
    }
    case special_default::current_date:
    case special_default::current_time:
    case special_default::current_timestamp:
      value.set(clock_text(length));
      return 0;
    default:
      return 0;  // NULL, and the special values no stored row takes
  }
}

// A varying value's length into its length field: an internal decimal of the field's bytes.
void write_length(std::span<std::uint8_t> field, std::int32_t length) {
  if (field.empty()) return;
  const std::array<std::int32_t, 3> desc{0, 2 * static_cast<std::int32_t>(field.size()) - 3, 0};
  std::int32_t st = 0;
  mdrcxi_c(&st, field.data(), desc.data(), length);
}

// A text value behind its NULL indicator, padded to `size` units with `pad`.
std::int32_t store_text(const std::vector<std::uint8_t>& bytes, std::int32_t size, std::uint8_t pad,
                        std::span<std::uint8_t> out) {
  if (static_cast<std::int32_t>(bytes.size()) > size || static_cast<std::int32_t>(out.size()) < size + 1)
    return acr::bad_default;
  out[0] = 0;
  std::fill(out.begin() + 1, out.begin() + 1 + size, pad);
  std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
  return 0;
}

// The stored form of a value of the column's type into `out` (its storage length) and the
// length field of a varying column into `field`.
std::int32_t store_value(const DefaultValue& v, const std::array<std::int32_t, tc::desc::words>& type,
                         std::span<std::uint8_t> out, std::span<std::uint8_t> field) {
  const std::int32_t code = type[tc::desc::code];
  if (!v.present) {
    std::fill(out.begin(), out.end(), dec_null_byte);
    std::fill(field.begin(), field.end(), dec_null_byte);
    return 0;
  }
  if (is_large_object(code)) return acr::bad_type;
  const std::int32_t size = type[tc::desc::size];
  std::vector<std::uint8_t> bytes;
  switch (code) {
    case tc::national_character:
    case tc::national_character_varying: {
      const auto characters = static_cast<std::int32_t>(v.units.size());
      if (characters > size) return acr::bad_default;
      out[0] = 0;
      const std::int32_t moved = mdrmnt_c(out.data(), 1, size * national_bytes,
                                          reinterpret_cast<const std::uint8_t*>(v.units.data()), 0,
                                          characters * ucs4_bytes, ucs4);
      if (moved > 0) return acr::bad_default;
      write_length(field, characters);
      return 0;
    }
    case tc::character:
    case tc::character_varying:
    case tc::binary:
    case tc::binary_varying: {
      if (!eight_bit_form(v, bytes)) return acr::bad_default;
      const bool binary = code == tc::binary || code == tc::binary_varying;
      if (const std::int32_t r = store_text(bytes, size, binary ? 0 : ' ', out); r != 0) return r;
      const auto length = static_cast<std::int32_t>(bytes.size());
      // A binary varying column keeps its length field within its storage, behind its bytes.
      write_length(code == tc::binary_varying ? out.subspan(static_cast<std::size_t>(size) + 1) : field, length);
      return 0;
    }
    default:
      break;
  }
  // Numbers, datetimes and intervals: the text into the internal decimal of the type.
  if (!eight_bit_form(v, bytes)) return acr::bad_default;
  const std::array<std::int32_t, col_words> column{code, size, type[tc::desc::decimals], 0, 0};
  std::array<std::int32_t, 3> desc{};
  std::int32_t conv_class = 0;
  std::int32_t kind = 0;
  std::int32_t range = 0;
  std::array<std::int32_t, 2> st{};
  lrgetconvtype1_c(st.data(), 1, &conv_class, desc.data(), &kind, &range, column.data());
  if (st[0] != 0) return acr::bad_type;
  desc[0] = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t status = 0;
  if (conv_class == conv_class::numeric) {
    mdrcxc_c(&status, out.data(), desc.data(), bytes.data(), 0, length);
    if (status != 0 && status != cast_digits_lost) return acr::bad_default;
    if (range != 0) {
      lrcof1_c(st.data(), out.data(), desc.data(), code);
      if (st[0] != 0) return acr::bad_default;
    }
    return 0;
  }
  // The datetime routines number the datetime types from 1, DATE first.
  const std::int32_t datetime_code = code - (tc::date - 1);
  std::array<std::int32_t, 4> datetime_desc{0, desc[1], desc[2], mdrdtm_c(&status, datetime_code)};
  if (status != 0) return acr::bad_type;
  dgtdc1_c(&status, out.data(), datetime_desc.data(), bytes.data(), 0, length, datetime_code);
  return status == 0 ? 0 : acr::bad_default;
}

// The default image of the statement: the added columns' values from its first byte, the
// length fields of the added varying columns behind them.
std::span<std::uint8_t> image_of(std::int32_t* work) {
  return {reinterpret_cast<std::uint8_t*>(work) + aw::default_image_byte,
          static_cast<std::size_t>(aw::bytes - aw::default_image_byte)};
}

// The column's default into the image at the work area's offset; the length fields move
// behind it, and a new one goes in front of them.
std::int32_t add_to_image(std::int32_t* area, std::int32_t* work, const DefaultValue& value,
                          const std::array<std::int32_t, tc::desc::words>& type, std::int32_t prefix) {
  const std::span<std::uint8_t> image = image_of(work);
  const std::int32_t at = area[wa::column_offset];
  const std::int32_t fields = area[wa::length_prefixes];
  const std::int32_t storage = type[tc::desc::storage];
  if (static_cast<std::int64_t>(at) + fields + storage + prefix > static_cast<std::int64_t>(image.size()))
    return acr::record_too_long;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(storage));
  std::vector<std::uint8_t> field(static_cast<std::size_t>(prefix));
  if (const std::int32_t r = store_value(value, type, out, field); r != 0) return r;
  std::memmove(image.data() + at + storage + prefix, image.data() + at, static_cast<std::size_t>(fields));
  std::copy(out.begin(), out.end(), image.begin() + at);
  std::copy(field.begin(), field.end(), image.begin() + at + storage);
  return 0;
}

struct AddedType {
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t domain = 0;
  std::int32_t collation = 0;
  std::vector<std::uint8_t> domain_default;
  std::int32_t domain_default_length = 0;
};

std::int32_t added_type(std::int32_t usr, std::int32_t* area, const AddColumnRequest& rq, AddedType& type) {
  if (!rq.domain_name.empty()) {
    DomainType domain;
    if (const std::int32_t r = domain_type(usr, area, rq.domain_schema, rq.domain_name, domain); r != 0)
      return r == no_row ? acr::no_domain : r;
    if (!domain.level2) area[wa::level2_approved] = 0;
    type.desc = domain.desc;
    type.domain = domain.id;
    type.collation = domain.collation;
    type.domain_default = std::move(domain.default_text);
    type.domain_default_length = domain.default_length;
    return 0;
  }
  const std::array<std::int32_t, tc::type_spec::words> spec = {rq.spec[acs::type], rq.spec[acs::length],
                                                               rq.spec[acs::scale]};
  std::int32_t level2 = 0;
  std::array<std::int32_t, 2> s{0, usr};
  ddtps2(s.data(), spec.data(), type.desc.data(), &level2);
  if (s[0] != 0) return acr::bad_type;
  if (level2 == 0) area[wa::level2_approved] = 0;
  return 0;
}

// A large-object column needs a table without triggers and a databank that takes one.
std::int32_t large_object_allowed(std::int32_t usr, const std::int32_t* area) {
  {
    Status s(usr);
    ddcte1_c(s.data(), area[wa::object_id]);
    if (s.result() < 0) return s.result();
    if (s.result() == table_has_trigger) return acr::large_object_with_trigger;
  }
  Status s(usr, full_databank_test);
  ddcfk1_c(s.data(), area[wa::table_databank]);
  if (s.result() < 0) return s.result();
  return s.result() > 0 ? acr::large_object_in_databank : 0;
}

// The column's collation: a named one, else its domain's; a built-in one counts as none.
std::int32_t added_collation(std::int32_t usr, std::int32_t* area, const AddColumnRequest& rq, const AddedType& type,
                             std::int32_t* collation) {
  *collation = 0;
  if (!rq.collation_name.empty()) {
    if (!takes_collation(type.desc[tc::desc::code])) return acr::collation_not_allowed;
    const std::int32_t r = find_collation(usr, area, rq.collation_schema, rq.collation_name, collation);
    if (r == no_row) return acr::no_collation;
    if (r != 0) return unexpected(r);
  } else {
    *collation = type.collation;
  }
  if (*collation == 0 || builtin_collation(*collation)) {
    *collation = 0;
    return 0;
  }
  area[wa::level2_approved] = 0;
  return record_collation_use(usr, area[wa::object_id], rq.name, *collation);
}

std::int32_t insert_added_column(std::int32_t usr, const std::int32_t* area, const std::int32_t* work,
                                 const AddColumnRequest& rq, const AddedType& type, std::int32_t collation) {
  // The internal key column takes position 0 and counts among the columns.
  const NewColumn column{.ordinal = area[wa::column_count] + (area[wa::internal_key] != 0 ? 0 : 1),
                         .name = rq.name,
                         .domain = type.domain,
                         .desc = type.desc,
                         .lob_length_low = rq.spec[acs::length],
                         .lob_length_high = rq.spec[acs::scale],
                         .nullable = rq.spec[acs::nullable] != 0,
                         .offset = work[aw::bare_record_length] + area[wa::column_offset],
                         .collation = collation};
  const std::int32_t table = area[wa::object_id];
  if (const std::int32_t r =
          insert_column_rows(usr, table, column, rq.default_text, rq.default_length, acr::name_taken);
      r != 0)
    return r;
  Status s(usr);
  ddgal1_c(s.data(), table, rq.name.bytes.data(), rq.name.length);
  return s.result() != 0 ? pr::code::inconsistent : 0;
}

std::int32_t add_column_now(std::int32_t usr, std::int32_t* area, std::int32_t table, const AddColumnRequest& rq) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_column;
  AddedType type;
  if (const std::int32_t r = added_type(usr, area, rq, type); r != 0) return r;
  std::copy(type.desc.begin(), type.desc.end(), work + aw::added_type);
  const std::int32_t code = type.desc[tc::desc::code];
  const bool own_default = rq.default_length > 0;
  if (rq.spec[acs::nullable] == 0 && !own_default && type.domain_default_length == 0 && rq.spec[acs::sequence] == 0)
    return acr::no_default;
  const std::int32_t limit = max_table_columns + (area[wa::internal_key] != 0 ? 1 : 0);
  if (area[wa::column_count] + 1 > limit) return acr::too_many_columns;
  const std::int32_t storage = type.desc[tc::desc::storage];
  const std::int32_t prefix = length_prefix(code, type.desc[tc::desc::size]);
  if (static_cast<std::int64_t>(area[wa::record_length]) + storage + prefix > max_record_length())
    return acr::record_too_long;
  if (is_large_object(code)) {
    if (const std::int32_t r = large_object_allowed(usr, area); r != 0) return r;
  }
  DefaultValue value;
  if (rq.spec[acs::sequence] != 0) {
    if (const std::int32_t r = sequence_default(usr, work, rq.spec, value); r != 0) return r;
  } else if (own_default) {
    if (const std::int32_t r = default_value(usr, rq.default_text, rq.default_length, value); r != 0) return r;
  } else {
    const std::span<const std::uint8_t> text(type.domain_default);
    if (const std::int32_t r = default_value(usr, text, type.domain_default_length, value); r != 0) return r;
  }
  const bool filled = value.present || work[aw::fill_sequence] != 0;
  if (rq.spec[acs::nullable] == 0 && !filled) return acr::no_default;
  if (const std::int32_t r = add_to_image(area, work, value, type.desc, prefix); r != 0) return r;
  std::int32_t collation = 0;
  if (const std::int32_t r = added_collation(usr, area, rq, type, &collation); r != 0) return r;
  if (const std::int32_t r = insert_added_column(usr, area, work, rq, type, collation); r != 0) return r;
  if (is_large_object(code)) ++area[wa::lob_columns];
  if (is_national(code)) ++area[wa::national_columns];
  work[aw::default_image_length] += storage + prefix;
  ++area[wa::column_count];
  area[wa::record_length] += storage + prefix;
  area[wa::average_record_length] += estimated(storage);
  area[wa::column_offset] += storage;
  area[wa::length_prefixes] += prefix;
  return 0;
}

}  // namespace alter_add_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;
namespace aas = tavik::dictionary::executors::alter_add_steps;

TAVIK_API void v83_ddatacc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                            const std::int32_t* name_length, const std::int32_t* type,
                            const std::uint8_t* domain_schema, const std::int32_t* domain_schema_length,
                            const std::uint8_t* domain_name, const std::int32_t* domain_name_length,
                            const std::uint8_t* default_text, const std::int32_t* default_length,
                            const std::uint8_t* collation_schema, const std::int32_t* collation_schema_length,
                            const std::uint8_t* collation_name, const std::int32_t* collation_name_length) {
  const auto n = ex::Name::of(name, name_length);
  const auto ds = ex::Name::of(domain_schema, domain_schema_length);
  const auto dn = ex::Name::of(domain_name, domain_name_length);
  const auto cs = ex::Name::of(collation_schema, collation_schema_length);
  const auto cn = ex::Name::of(collation_name, collation_name_length);
  const std::int32_t characters = default_length != nullptr ? *default_length : -1;
  const bool valid = n && !n->empty() && ds && dn && cs && cn && table_id != nullptr && type != nullptr &&
                     characters >= 0 && (characters == 0 || default_text != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    const aas::AddColumnRequest rq{
        *n,
        std::span<const std::int32_t, ex::added_column::words>(type, ex::added_column::words),
        *ds,
        *dn,
        std::span<const std::uint8_t>(default_text, static_cast<std::size_t>(characters) * ex::national_bytes),
        characters,
        *cs,
        *cn};
    return aas::add_column_now(status[1], area, *table_id, rq);
  });
}

// The shared helpers of the catalog row primitives: new object ids (ddsid1_c) and a catalog
// data type as the engine's type triple (ddeps1).
#include <algorithm>
#include <array>
#include <cstdint>

#include "dictionary/primitives/primitives.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/typecodes/type_codes.h"
#include "services/sequences/sequences.h"

namespace tavik::dictionary::primitives {
namespace {

// The six values of ddeps1 are the type sizing's numbers.
namespace value = dictionary::type_numbers;

// Type codes of the dictionary (dictionary/typecodes).
enum Type : std::int32_t {
  // ddeps1 takes character and nvarchar as the lowest and highest valid codes, and sizes() tests
  // the interval codes as one range, so a new code outside these bounds would come back as no
  // type.
  character = 1, decimal = 2, integer_p = 3, float_p = 4, varchar = 5, smallint = 6, integer = 7, real = 8,
  float_type = 9, double_type = 10, numeric = 11, date = 12, time = 13, timestamp = 14, interval_first = 15,
  interval_last = 27, bigint = 28, binary = 29, varbinary = 30, blob = 31, clob = 32, nclob = 33, nchar = 34,
  nvarchar = 35,
};

constexpr std::int32_t date_length = 8;
constexpr std::int32_t time_digits = 6;
constexpr std::int32_t timestamp_digits = 14;
// Stands in the scale position for the approximate numeric types: DOUBLE PRECISION with precision
// 15 gives 15, -1.
constexpr std::int32_t approximate = -1;

// Answers the second and third words of the triple. Which entries of v are read depends on the
// type, so entries that do not apply to it are ignored.
std::array<std::int32_t, 2> sizes(std::int32_t type, const std::int32_t* v) {
  switch (type) {
    case character: case varchar: case binary: case varbinary: case nchar: case nvarchar:
      return {v[value::length_low], 0};
    case blob: case clob: case nclob:
      // Low word first, the reverse of the input order: high 1 and low 5 give 5, 1.
      return {v[value::length_low], v[value::length_high]};
    case decimal: case numeric:
      return {v[value::precision], v[value::scale]};
    case integer_p: case smallint: case integer: case bigint:
      return {v[value::precision], 0};
    case float_p: case real: case float_type: case double_type:
      return {v[value::precision], approximate};
    case date:
      return {date_length, v[value::datetime_precision]};
    case time:
      // The fraction digits lengthen the value: precision 3 gives 9, 3.
      return {v[value::datetime_precision] + time_digits, v[value::datetime_precision]};
    case timestamp:
      return {v[value::datetime_precision] + timestamp_digits, v[value::datetime_precision]};
    default:
      // Code 0, which ddeps1 passes for an unknown name, falls through to the zeros below.
      if (type >= interval_first && type <= interval_last) {
        return {v[value::interval_precision], v[value::datetime_precision]};
      }
      return {0, 0};
  }
}

}  // namespace
}  // namespace tavik::dictionary::primitives

// On failure only status[0] changes and *first keeps its old value; status[1] is read but never
// written back.
TAVIK_API void ddsid1_c(std::int32_t* status, std::int32_t count, std::int32_t* first) {
  namespace sq = tavik::services::sequences;
  std::array<std::int32_t, 2> record{1, status[1]};  // any mode but CURRENT VALUE asks for NEXT VALUE
  std::int32_t value = 0;
  dssequencevalue3_c(record.data(), sq::sysid_sequence, count, &value);
  status[0] = record[0];
  if (record[0] == 0) *first = value;
}

// There is no status word: an unknown type name shows only as a triple of zeros, whatever the
// values hold.
TAVIK_API void ddeps1(const std::uint8_t* type_name, const std::uint8_t* interval, const std::int32_t* values,
                      std::int32_t* triple) {
  namespace tc = tavik::dictionary::typecodes;
  std::array<std::uint8_t, tc::name_field_bytes> name{};
  std::array<std::uint8_t, tc::name_field_bytes> qualifier{};
  // Both copies read the full field width, so the caller must pass blank-padded fields of that
  // size, even for an empty qualifier.
  std::copy_n(type_name, name.size(), name.begin());
  std::copy_n(interval, qualifier.size(), qualifier.begin());
  std::int32_t type = 0;
  ddndt2_c(tc::name_to_code, &type, name.data(), qualifier.data());
  // A name outside the table (code 36) is no type at all.
  const bool known = type >= tavik::dictionary::primitives::character && type <= tavik::dictionary::primitives::nvarchar;
  const auto [first, second] = tavik::dictionary::primitives::sizes(known ? type : 0, values);
  triple[0] = known ? type : 0;
  triple[1] = first;
  triple[2] = second;
}

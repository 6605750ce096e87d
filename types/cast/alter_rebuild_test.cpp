// Tests of the record rebuild after ALTER TABLE with hand-built record-conversion
// descriptors: added columns with defaults and identity values, dropped and converted
// columns, primary-key NULL checks and generated keys.
#include "types/cast/alter_rebuild.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "types/cast/record_conversion.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_text.h"

namespace {

namespace al = tavik::alter;
namespace dt = tavik::dict_type;
using Col = std::array<std::int32_t, 5>;
using Bytes = std::vector<std::uint8_t>;

struct Step {
  std::int32_t kind, old_offset, length;
  Col source{};
  std::int32_t new_length = 0;
  Col target{};
};

constexpr int kHeaderWords = 30;

// A descriptor laid out as the row access layer lays it out: the header, the steps ended
// by kind -1, then the default values.
std::vector<std::int32_t> descriptor(std::int32_t new_length, const std::vector<Step>& steps,
                                     const Bytes& defaults = {}) {
  std::vector<std::int32_t> d(kHeaderWords, 0);
  d[al::operation] = al::op_add_column;
  d[al::first_step] = kHeaderWords;
  d[al::new_length] = new_length;
  d[al::identity_state] = -1;  // no value yet
  for (const Step& s : steps) {
    std::vector<std::int32_t> w(al::step_words, 0);
    w[al::step_kind] = s.kind;
    w[al::step_old_offset] = s.old_offset;
    w[al::step_length] = s.length;
    std::copy(s.source.begin(), s.source.end(), w.begin() + al::step_source);
    w[al::step_new_length] = s.new_length;
    std::copy(s.target.begin(), s.target.end(), w.begin() + al::step_target);
    d.insert(d.end(), w.begin(), w.end());
  }
  std::vector<std::int32_t> end(al::step_words, 0);
  end[al::step_kind] = al::kind_end;
  d.insert(d.end(), end.begin(), end.end());
  d[al::default_area] = static_cast<std::int32_t>(d.size());
  d.resize(d.size() + (defaults.size() + 3) / 4, 0);
  if (!defaults.empty()) std::memcpy(d.data() + d[al::default_area], defaults.data(), defaults.size());
  return d;
}

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

std::int32_t build_default(const std::vector<std::int32_t>& d, Bytes& record) {
  std::int32_t st[2] = {99, 99};
  lralrbuilddef1(st, d.data(), record.data());
  return st[0];
}

std::int32_t build_row(std::vector<std::int32_t>& d, Bytes& record, const Bytes& old) {
  std::int32_t st[2] = {99, 99};
  lralrbuildrec1(st, d.data(), record.data(), old.data());
  return st[0];
}

TEST(AlterRebuild, EmptyStepList) {
  std::vector<std::int32_t> d = descriptor(6, {});
  Bytes record(10, 0xAA);
  EXPECT_EQ(build_default(d, record), 0);
  EXPECT_EQ(record, Bytes({0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
  const Bytes before = record;
  EXPECT_EQ(build_row(d, record, Bytes(10, 7)), 0);
  EXPECT_EQ(record, before);
}

TEST(AlterRebuild, AddColumnsWithDefaultInEveryRow) {
  // Old: CHAR(3) at 0, a 7-byte number at 4. New: CHAR(3), CHAR(3) DEFAULT 'xyz', a new
  // 2-byte column left as prepared, the number, CHAR(1) DEFAULT 'q'.
  std::vector<std::int32_t> d = descriptor(19,
                                           {{al::kind_copy, 0, 4},
                                            {al::kind_default, 0, 4},
                                            {al::kind_new_column, 0, 0, {}, 2},
                                            {al::kind_copy_4, 4, 7},
                                            {al::kind_default, 0, 2}},
                                           text(std::string("\0xyz\0q", 6)));
  Bytes record(19, 0xAA);
  ASSERT_EQ(build_default(d, record), 0);
  EXPECT_EQ(record, text(std::string("\0\0\0\0\0xyz\0\0\0\0\0\0\0\0\0\0q", 19)));
  for (const std::string& old : {std::string("\0abc1234567", 11), std::string("\0def7654321", 11)}) {
    ASSERT_EQ(build_row(d, record, text(old)), 0);
    const std::string expected = old.substr(0, 4) + std::string("\0xyz\0\0", 6) + old.substr(4) + std::string("\0q", 2);
    EXPECT_EQ(record, text(expected));
  }
}

TEST(AlterRebuild, DropAndConvertUntilARowDoesNotFit) {
  // Old: CHAR(3) at 0 (dropped), CHAR(5) at 4 (becomes CHAR(3)), 3 bytes at 10 (copied).
  std::vector<std::int32_t> d = descriptor(7, {{al::kind_convert, 4, 6, {dt::character, 5}, 4, {dt::character, 3}},
                                               {al::kind_copy_2, 10, 3}});
  Bytes record(7, 0);
  const std::string rows[] = {std::string("\0abc\0xy   123", 13), std::string("\0abc\0abcd 456", 13)};
  ASSERT_EQ(build_row(d, record, text(rows[0])), 0);
  EXPECT_EQ(record, text(std::string("\0xy 123", 7)));
  EXPECT_EQ(build_row(d, record, text(rows[1])), -10311);
}

TEST(AlterRebuild, NumberNarrowedWithWarningStillBuilds) {
  // DECIMAL(6,3) 123.456 into DECIMAL(5,2): the digit cut off is a warning of the
  // conversion, not a failure of the rebuild.
  const auto number = [](const char* t, std::int32_t p, std::int32_t scale) {
    Bytes v(static_cast<std::size_t>((p + 4) / 2));
    const std::int32_t desc[3] = {0, p, scale};
    std::int32_t s = 0;
    mdrcxc_c(&s, v.data(), desc, reinterpret_cast<const std::uint8_t*>(t), 0, static_cast<std::int32_t>(std::strlen(t)));
    return v;
  };
  std::vector<std::int32_t> d =
      descriptor(4, {{al::kind_convert, 0, 5, {dt::decimal, 6, 3}, 4, {dt::decimal, 5, 2}}});
  Bytes record(4, 0);
  EXPECT_EQ(build_row(d, record, number("123.456", 6, 3)), 0);
  EXPECT_EQ(record, number("123.45", 5, 2));
}

TEST(AlterRebuild, PrimaryKeyColumnMustNotBeNull) {
  std::vector<std::int32_t> d = descriptor(4, {{al::kind_copy_key, 1, 4}});
  Bytes record(4, 0);
  EXPECT_EQ(build_row(d, record, text(std::string("#\0key", 5))), 0);
  EXPECT_EQ(record, text(std::string("\0key", 4)));
  EXPECT_EQ(build_row(d, record, text(std::string("#\xffkey", 5))), -10100);
}

TEST(AlterRebuild, GeneratedKeyAndIdentityValues) {
  struct Case {
    std::int32_t start, increment, limit, no_repeat;
    std::vector<std::int32_t> statuses;  // per row
    std::vector<std::int32_t> values;    // the identity value of each row that built
  } cases[] = {
      {98, 1, 1000, 0, {1, 1, -10312}, {98, 99}},     // 100 does not fit two digits
      {1, 1, 2, 1, {1, 1, -10312}, {1, 2}},           // no-repeat sequence exhausted
  };
  for (const Case& c : cases) {
    // The generated key (12 bytes, the caller's), an identity NUMBER(2), one copied byte.
    std::vector<std::int32_t> d =
        descriptor(16, {{al::kind_generated_key, 0, 12}, {al::kind_identity, 0, 3, {0, 2, 0}}, {al::kind_copy, 0, 1}});
    d[al::identity_start] = c.start;
    d[al::identity_increment] = c.increment;
    d[al::identity_limit] = c.limit;
    d[al::identity_no_repeat] = c.no_repeat;
    Bytes record(16, 0xAA);
    for (std::size_t row = 0; row < c.statuses.size(); ++row) {
      ASSERT_EQ(build_row(d, record, Bytes{'r'}), c.statuses[row]) << c.start << " row " << row;
      if (c.statuses[row] < 0) break;
      EXPECT_EQ(record[0], 0xAA) << "the key is left to the caller";
      std::int32_t value = 0, s = 0;
      const std::int32_t desc[3] = {12, 2, 0};
      mdrcix(&s, &value, record.data(), desc);
      EXPECT_EQ(value, c.values[row]);
      EXPECT_EQ(record[15], 'r');
    }
  }
}

}  // namespace

#include "server/requests/sequence_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "dictionary/images/thread_images_fixture.h"
#include "services/sequences/sequences.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {
namespace {

namespace sq = services::sequences;
namespace sv = server::requests::sequence_values;

class SequenceValuesTest : public ThreadImages {
 protected:
  static constexpr std::int32_t sequence = 2002;
  void SetUp() override {
    ThreadImages::SetUp();
    if (HasFatalFailure()) return;
    sequence_rows(sequence);
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    databanks_of_the_session();
  }
  // Runs the operation (2 current, 0 next) into the storage at `byte_offset`.
  std::int32_t take(std::int32_t operation, std::int32_t byte_offset) {
    std::array<std::int32_t, 6> record{operation, usr_};
    dsseq3_c(record.data(), sequence, storage_.data(), byte_offset);
    return record[0];
  }
  std::int32_t stored(std::int32_t byte_offset) const {
    const std::array<std::int32_t, 3> descriptor{byte_offset, sv::digits, 0};
    std::int32_t status = 0;
    std::int32_t value = -1;
    mdrcix(&status, &value, reinterpret_cast<const std::uint8_t*>(storage_.data()), descriptor.data());
    EXPECT_EQ(status, 0);
    return value;
  }
  std::array<std::int32_t, 16> storage_{};
};

// NEXT VALUE and CURRENT VALUE land in the program's storage as internal decimals; a
// session that has taken no value has no current one and its storage stays as it was.
TEST_F(SequenceValuesTest, ValuesLandInTheStorage) {
  EXPECT_EQ(take(sq::current_value, 0), sq::code::no_current_value);
  EXPECT_EQ(storage_, (std::array<std::int32_t, 16>{}));

  ASSERT_EQ(take(0, 0), 0);
  EXPECT_EQ(stored(0), 1);
  ASSERT_EQ(take(0, 13), 0);
  EXPECT_EQ(stored(13), 2);
  EXPECT_EQ(stored(0), 1) << "the first value is left in place";
  ASSERT_EQ(take(sq::current_value, 30), 0);
  EXPECT_EQ(stored(30), 2);
}

}  // namespace
}  // namespace tavik::testing

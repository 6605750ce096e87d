// The name items of request 70 over a real catalog: an object that the catalog does not
// know answers the name service's own not-found result and an empty reply.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "dictionary/images/thread_images_fixture.h"
#include "server/requests/information.h"

namespace tavik::testing {
namespace {

namespace ir = server::requests::information::record;

class InformationNamesTest : public DictionaryWorkTest {
 protected:
  std::int32_t ask(std::int32_t item, std::int32_t first, std::int32_t second = 0) {
    block_.fill(0);
    block_[ir::item] = item;
    block_[ir::session] = usr_;
    block_[ir::first_argument] = first;
    block_[ir::second_argument] = second;
    block_[ir::capacity] = 100;
    dsinf3(block_.data());
    return block_[ir::item];
  }
  std::array<std::int32_t, 110> block_{};
};

TEST_F(InformationNamesTest, UnknownTableAnswersTheServicesResult) {
  for (const std::int32_t item : {11, 12, 14, 20, 24}) {
    EXPECT_GT(ask(item, 987654), 0) << item;
    EXPECT_EQ(block_[ir::reply_words], 3) << item;
    EXPECT_EQ(block_[ir::form], 3) << item;
  }
}

}  // namespace
}  // namespace tavik::testing

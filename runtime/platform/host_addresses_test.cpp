// Address routines of the host-language interface.
#include "runtime/platform/host_addresses.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Checks the address routines through both their _c forms and their pointer-taking twins, using
// local variables and small arrays as the memory addressed. The first test covers storing and
// distances, the second copies in both directions and the refusal of a null address, and the last
// the unsupported routine. Status words and outputs mostly start with other values, so that a
// missing write shows.
TEST(HostAddresses, StoresValuesAndAddresses) {
  std::int32_t word = 0;
  lrasz0_c(&word, 42);
  EXPECT_EQ(word, 42);
  const std::int32_t value = -7;
  lrasz0(&word, &value, nullptr, nullptr);
  EXPECT_EQ(word, -7);

  std::int32_t status[2] = {9, 9};
  std::intptr_t field = 0;
  EXPECT_EQ(mdradp_c(status, &field, &word), 0);
  EXPECT_EQ(field, reinterpret_cast<std::intptr_t>(&word));
  EXPECT_EQ(status[0], 0);
  // The word started at 9, so reporting success must write the second word as well.
  EXPECT_EQ(status[1], -1);
  EXPECT_EQ(mdradp(status, &field, nullptr), 0);
  EXPECT_EQ(field, 0);

  char bytes[64];
  EXPECT_EQ(mdrcra_c(&field, bytes + 10, bytes + 50), 40);
  EXPECT_EQ(field, 40);
  EXPECT_EQ(mdrcra(&field, bytes + 50, bytes + 10), -40);
  EXPECT_EQ(field, -40);
}

TEST(HostAddresses, CopiesThroughAnAddressVariable) {
  std::uint8_t buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  char target[4] = {};
  void* address = target;
  std::int32_t status[2];
  EXPECT_EQ(mdrmar_c(status, &address, buffer, 2, 3), 0);
  EXPECT_EQ(std::memcmp(target, "cde", 3), 0);
  const std::int32_t offset = 5;
  const std::int32_t n = 2;
  EXPECT_EQ(mdrmra(status, buffer, &offset, &address, &n), 0);
  // The "cd" at the start of target replaces "fg" at offsets 5 and 6; the "h" at 7 shows that the
  // copy stopped after two bytes.
  EXPECT_EQ(std::memcmp(buffer, "abcdecdh", 8), 0);
  EXPECT_EQ(mdrmar(status, &address, buffer, &offset, &n), 0);

  void* none = nullptr;
  const struct {
    // With a null address only a positive length is an error; 0 and -3 must end without a copy.
    std::int32_t n, result;
  } cases[] = {{1, -1}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(mdrmar_c(status, &none, buffer, 0, c.n), c.result);
    EXPECT_EQ(status[0], c.result);
    EXPECT_EQ(mdrmra_c(status, buffer, 0, &none, c.n), c.result);
  }
}

TEST(HostAddresses, AddressComparisonIsNotSupported) {
  std::int32_t status[2];
  std::int32_t first = 5;
  std::int32_t second = 6;
  EXPECT_EQ(mdradc(status, &first, &second), -2);
  EXPECT_EQ(status[0], -2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

}  // namespace

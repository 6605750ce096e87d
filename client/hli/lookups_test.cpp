/*
 * Tests the descriptor-name lookups on chains built by hand. The fixture hashes and links entries
 * the way desdn2_c searches them, so a hit depends on both using the same blank-padded name. The
 * test first searches by name and module, then goes through desda2_c with a parameter list.
 */
#include "client/hli/lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/params.h"
#include "client/hli/state.h"

namespace tavik::hli {
namespace {

// Descriptor-name entries put on their chains as the allocation of a descriptor area does.
class DescriptorNames : public ::testing::Test {
 protected:
  void SetUp() override { deini3_c(0, 0); }
  void TearDown() override {
    // The chain heads are cleared before the entries go, so that no chain leads to a released
    // entry.
    for (std::int32_t& head : heads()) head = 0;
    for (std::int32_t e : made_) release(e);
  }
  std::span<std::int32_t> heads() { return {record(decom3().descriptor_names), 100}; }
  // The name blank-padded to its 128-byte field.
  static std::array<char, 128> padded(std::string_view name) {
    std::array<char, 128> field{};
    field.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
    return field;
  }
  std::int32_t add(const std::string& name, std::int32_t module, std::int32_t descriptor) {
    const std::int32_t e = allocate(descriptor_entry::bytes);
    std::int32_t* r = record(e);
    r[descriptor_entry::module] = module;
    r[descriptor_entry::descriptor] = descriptor;
    std::memcpy(r + descriptor_entry::name, padded(name).data(), 128);
    std::int32_t h = 0;
    hash_c(&h, reinterpret_cast<const std::uint8_t*>(padded(name).data()), 0, 128);
    std::int32_t& head = heads()[static_cast<std::size_t>(name_bucket(h))];
    // A new entry goes to the front of its chain.
    r[descriptor_entry::link] = head;
    head = e;
    made_.push_back(e);
    return e;
  }
  std::int32_t find(const std::string& name, std::int32_t module) {
    // Both start at -1, so a result of 0 shows that the lookup wrote it.
    std::int32_t status = -1;
    std::int32_t entry = -1;
    desdn2_c(&status, padded(name).data(), module, &entry);
    EXPECT_EQ(status, 0);
    return entry;
  }
  std::vector<std::int32_t> made_;
};

TEST_F(DescriptorNames, NamesMatchByteForByteWithinTheirModule) {
  const std::int32_t upper = add("DESC", 3, 101);
  const std::int32_t other = add("DESC", 4, 102);
  EXPECT_EQ(find("DESC", 3), upper);
  EXPECT_EQ(find("DESC", 4), other);
  EXPECT_EQ(find("desc", 3), 0) << "same bucket, other bytes";
  EXPECT_EQ(find("DESC", 5), 0);
  EXPECT_NE(find("DESC", 0), 0) << "module 0 takes any";

  std::string name = "DESC";
  std::string global = "GLOBAL";
  add("GLOBAL", 3, 103);
  // Two parameters follow the count: kind 1 with the 4 bytes of DESC and kind 54 with the 6 bytes
  // of GLOBAL, in the order of the addresses.
  const std::vector<std::int32_t> params{2, 1, 1, 4, 0, 54, 1, 6, 0};
  std::array<void*, 2> addresses{name.data(), global.data()};
  std::int32_t status = -1;
  std::int32_t descriptor = -1;
  desda2_c(&status, params.data(), addresses.data(), 3, &descriptor, 0);
  EXPECT_EQ(descriptor, 101);
  desda2_c(&status, params.data(), addresses.data(), 3, &descriptor, 2);
  EXPECT_EQ(descriptor, 103);
  // Module 7 owns no DESC, which gives descriptor 0 but no error.
  desda2_c(&status, params.data(), addresses.data(), 7, &descriptor, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(descriptor, 0);
}

}  // namespace
}  // namespace tavik::hli

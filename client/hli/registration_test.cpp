/*
 * Checks that the address forms store exactly the pointer given, and that a character form nulls
 * its slot and leaves an error that shows up later.
 */
#include "client/hli/registration.h"

#include <gtest/gtest.h>

#include <array>

#include "client/hli/params.h"
#include "client/hli/state.h"

namespace tavik::hli {
namespace {

TEST(Registration, AddressFormsFillOneEntryAndCharacterFormsRecordTheirFailure) {
  std::array<int, 4> variables{};
  std::array<void*, 4> list{&variables[0], &variables[1], &variables[2], &variables[3]};
  int other = 0;
  const std::int32_t third = 3;
  // The index is 1-based and passed by pointer: 3 writes list[2], so the other three entries must
  // keep their addresses.
  dbaxv4(list.data(), &third, &other);
  EXPECT_EQ(list, (std::array<void*, 4>{&variables[0], &variables[1], &other, &variables[3]}));
  void* slot = nullptr;
  dbadr4(&slot, &other);
  EXPECT_EQ(slot, &other);

  char text[8] = "abc";
  // The slot still holds &other here, so the null below proves an overwrite.
  dbadc4(&slot, text, 8);
  EXPECT_EQ(slot, nullptr);
  {
    const InterfaceEntry entry;
    EXPECT_EQ(interface_record()[iface::client_error], -14301);
    EXPECT_EQ(interface_record()[iface::error_statement], 0);
  }
  // A statement that uses the slot finds no variable behind it.
  const std::array<std::int32_t, 5> params{1, 42, 1, 8, 0};
  std::array<char, 128> name{};
  std::int32_t length = 128;
  std::int32_t status = 0;
  // The null slot yields -14303 in status, distinct from the -14301 recorded at registration.
  degdn2_c(&status, params.data(), &slot, 42, name.data(), &length);
  EXPECT_EQ(status, -14303);
}

}  // namespace
}  // namespace tavik::hli

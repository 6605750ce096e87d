// Handler class sets: classes taken modulo 32, the sign bit as an ordinary class.
#include "types/sqlsupport/handler_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(HandlerClasses, ClassesAreBitsModulo32) {
  std::int32_t set = -1;
  lrehdclassinit1_c(&set);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(lrehdclasssize1_c(), 1);
  lrehdclassadd1_c(&set, 33);
  EXPECT_EQ(set, 2);
  EXPECT_EQ(lrehdclasscheck1_c(&set, 1), 1);
  EXPECT_EQ(lrehdclasscheck1_c(&set, 2), 0);
  const std::int32_t sign_class = 31;
  lrehdclassadd1(&set, &sign_class);
  EXPECT_EQ(static_cast<std::uint32_t>(set), 0x80000002U);
  EXPECT_EQ(lrehdclasscheck1(&set, &sign_class), 1);
  EXPECT_EQ(lrehdclasscheck1_c(&set, 63), 1);
  EXPECT_EQ(lrehdclasscheck1_c(&set, 0), 0);
}

}  // namespace

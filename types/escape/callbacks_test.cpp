// Tests of the call-back slots: the database name that DATABASE() writes (apostrophes
// doubled, both character widths, the call-back's context and failures) and the
// forwarding of the error call-back.
#include "types/escape/callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "types/escape/escape_test_support.h"
#include "types/escape/translator.h"

namespace {

using namespace tavik;
using tavik::testing::translate;

// Shared between a test and test_database_name: the test sets name and status to steer the
// call-back, which records the context and width it was called with. It has to be a global because
// the slot holds a plain function pointer, which cannot carry state of its own.
struct Seen {
  std::string name = "sales";
  std::int32_t context = 0;
  std::int32_t width = 0;
  std::int32_t status = 0;
};
Seen seen;

// Appends seen.name at the byte position in the requested width, as the request layer's
// and the driver's call-backs do.
void test_database_name(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position, std::int32_t capacity,
                        std::int32_t* length, std::int32_t context, std::int32_t width) {
  seen.context = context;
  seen.width = width;
  std::int32_t written = 0;
  for (const char c : seen.name) {
    // The whole character must fit before any of its bytes are written, so a 3-byte character is
    // never split. Capacity is compared with the position in the buffer: at position 6 with
    // capacity 8, a wide character is left out.
    if (*position + width > capacity) break;
    // A wide character is stored high byte first, so an 8-bit character is two zero bytes followed
    // by its own.
    if (width == 3) {
      buffer[(*position)++] = 0;
      buffer[(*position)++] = 0;
    }
    buffer[(*position)++] = static_cast<std::uint8_t>(c);
    ++written;
  }
  *length = width * static_cast<std::int32_t>(seen.name.size());
  // A cut name takes precedence over the status the test asked for, so seen.status shows only when
  // the name fits.
  status[0] = written < static_cast<std::int32_t>(seen.name.size()) ? nas_name_cut : seen.status;
  status[1] = -1;
}

struct Posted {
  std::int32_t connection, code, word, length1, length2;
  std::string text1, text2;
};
Posted posted;

std::int32_t test_post_error(std::int32_t connection, std::int32_t code, std::int32_t word,
                             const std::uint8_t* text1, std::int32_t length1, const std::uint8_t* text2,
                             std::int32_t length2) {
  // The texts are copied by their lengths, so the record stays valid after the caller's buffers
  // are gone.
  posted = {connection, code, word, length1, length2,
            std::string(reinterpret_cast<const char*>(text1), static_cast<std::size_t>(length1)),
            std::string(reinterpret_cast<const char*>(text2), static_cast<std::size_t>(length2))};
  // An arbitrary value that differs from nas_no_callback, so the test can tell that the result
  // comes from here.
  return 7;
}

// The slots are process-wide, so they are emptied before and after each test; otherwise a
// call-back installed by one test would still answer in the next.
class EscapeCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen{};
    lrnassetdbnamefunc1_c(nullptr);
    lrnassetperror1_c(nullptr);
  }
  void TearDown() override {
    lrnassetdbnamefunc1_c(nullptr);
    lrnassetperror1_c(nullptr);
  }
};

TEST_F(EscapeCallbacks, WithoutCallBacksTheSlotsReportMinusOne) {
  const auto r = translate("select {fn DATABASE()}");
  EXPECT_EQ(r.status, nas_no_callback);
  // The text written before the failing call stays in the output, up to the opening apostrophe of
  // the literal.
  EXPECT_EQ(r.text, "select CAST('");
  std::int32_t status[2] = {0, 0};
  std::int32_t position = 0;
  // Starts at a nonzero value so that the 0 expected below must have been stored by the call.
  std::int32_t length = 5;
  std::uint8_t buffer[8];
  lrnasgetdatabasename1_c(status, buffer, &position, 8, &length, 0, 1);
  EXPECT_EQ(status[0], nas_no_callback);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(lrnasposterror1_c(1, 2, 3, buffer, 0, buffer, 0), nas_no_callback);
}

TEST_F(EscapeCallbacks, DatabaseNameIsAStringLiteralWithApostrophesDoubled) {
  lrnassetdbnamefunc1_c(test_database_name);
  seen.name = "o'neil's";
  const auto r = translate("select {fn DATABASE()} from t");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.text, "select CAST('o''neil''s'AS VARCHAR(128)) from t");
  // Has to be checked before check_forms, whose wide translation overwrites the recorded width
  // with 3.
  EXPECT_EQ(seen.width, 1);
  tavik::testing::check_forms("select {fn DATABASE()} from t", tavik::testing::engine_mode, r);
  EXPECT_EQ(seen.width, 3) << "the national translation asked for 3-byte characters";
}

TEST_F(EscapeCallbacks, TheCallBackGetsTheCallersContextAndItsFailureEndsTheTranslation) {
  lrnassetdbnamefunc1_c(test_database_name);
  const char input[] = "{fn DATABASE()}";
  char area[64];
  std::int32_t status[2];
  std::int32_t length = 0;
  // Called directly so that the test can choose the context, 42. The result is 28 characters long,
  // well below the capacity of 64, so the status is 0 and not nas_truncated.
  lrnas4_c(status, reinterpret_cast<std::uint8_t*>(area), 0, 64, &length,
           reinterpret_cast<const std::uint8_t*>(input), 0, static_cast<std::int32_t>(std::strlen(input)),
           tavik::testing::engine_mode, 42, nullptr, tavik::testing::heap_routine());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(seen.context, 42);
  EXPECT_EQ(std::string(area, static_cast<std::size_t>(length)), "CAST('sales'AS VARCHAR(128))");

  seen.name = std::string(300, 'n');  // more than the rewriter takes
  EXPECT_EQ(translate(input).status, nas_name_cut);
  // The name must be short again, or the cut would hide the -9 set next.
  seen.name = "x";
  seen.status = -9;
  EXPECT_EQ(translate(input).status, -9);
}

TEST_F(EscapeCallbacks, ErrorCallBackGetsTheSevenArgumentsUnchanged) {
  lrnassetperror1_c(test_post_error);
  const std::uint8_t one[] = "first";
  const std::uint8_t two[] = "second";
  // The three numbers and the two lengths all differ, so arguments passed in the wrong order would
  // show in the record.
  EXPECT_EQ(lrnasposterror1_c(11, -155, 3, one, 5, two, 6), 7);
  EXPECT_EQ(posted.connection, 11);
  EXPECT_EQ(posted.code, -155);
  EXPECT_EQ(posted.word, 3);
  EXPECT_EQ(posted.text1, "first");
  EXPECT_EQ(posted.text2, "second");
}

}  // namespace

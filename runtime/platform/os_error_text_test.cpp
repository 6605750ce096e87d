// Texts of OS error words: the layout of the word, the fixed tables and the cut at the
// caller's capacity.
#include "runtime/platform/os_error_text.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/status.h"

namespace {

// Checks how an OS error word becomes text, mostly through text_of, which calls mdrerm_c on a
// guarded buffer and returns status and text as one Text. The cases cover the composed forms, the
// numeric fallback, cutting and refused capacities. Wording that belongs to the C library is
// fetched at run time or compared only in part, and the mnemonic table is walked on its own.
struct Text {
  std::int32_t code;
  std::string text;
};

// The text starts at offset 10, and 10 + 512 is below 600, so there are '#' bytes on both sides to
// reveal a stray write.
Text text_of(std::int32_t os_word, std::int32_t capacity = 512) {
  char buffer[600];
  std::memset(buffer, '#', sizeof buffer);
  std::int32_t status[2] = {99, 99};
  // Stays negative if the call refuses the capacity; the text is then taken as empty.
  std::int32_t used = -5;
  mdrerm_c(status, buffer, 10, &used, capacity, os_word);
  EXPECT_EQ(buffer[9], '#') << "wrote before the offset";
  if (used >= 0) {
    EXPECT_EQ(buffer[10 + used], '#') << "wrote past the text";
  }
  return {status[0], std::string(buffer + 10, used < 0 ? 0 : used)};
}

std::string c_library_text(int err) { return std::strerror(err); }

TEST(OsErrorText, ComposedFromClassOperationAndCode) {
  using tavik::os_errno_word;
  using tavik::os_op;
  struct Case {
    std::int32_t word;
    std::string expected;
  };
  // Several cases sit just past a limit: code 30 follows the last platform condition, 29, and
  // operation 128 the last one looked up, 127. Loader code 2 gives no loader text, since dlerror
  // is read only for code 1.
  const Case cases[] = {
      {-1, "No OS message available"},
      {os_errno_word(os_op("open"), ENOENT), "open: [ENOENT] " + c_library_text(ENOENT)},
      {os_errno_word(os_op("read"), 200), "read: [200]" + c_library_text(200)},
      {os_errno_word(os_op("write"), EAGAIN), "write: [EAGAIN] " + c_library_text(EAGAIN)},
      {static_cast<std::int32_t>(0xE00A001E), "OS status code E00A001E (14, 10, 30)"},
      {tavik::os_word(14, 10, 27), "read: end of file"},
      {tavik::os_word(5, 128, 2), "OS status code 50800002 (5, 128, 2)"},
      {tavik::os_word(7, os_op("dlopen"), 2), "dlopen: "},
      {tavik::os_word(15, 3, 4), "No OS message available"},
      {tavik::os_word(3, 1, 1), "OS status code 30010001 (3, 1, 1)"},
  };
  for (const auto& c : cases) {
    auto got = text_of(c.word);
    EXPECT_EQ(got.code, 0) << c.expected;
    EXPECT_EQ(got.text, c.expected);
  }
}

TEST(OsErrorText, ZeroWordHasNoText) {
  auto got = text_of(0);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.text, "");
}

TEST(OsErrorText, CutAtTheCapacity) {
  // "open" fills the 4 bytes exactly; the cut is noticed when ": " finds no room.
  auto got = text_of(tavik::os_errno_word(tavik::os_op("open"), ENOENT), 4);
  EXPECT_EQ(got.code, -2);
  EXPECT_EQ(got.text, "open");
  // Here the operation and ": " fit in 6 bytes, and the mnemonic is the first piece lost.
  got = text_of(tavik::os_errno_word(tavik::os_op("open"), ENOENT), 6);
  EXPECT_EQ(got.code, -2);
  EXPECT_EQ(got.text, "open: ");
}

TEST(OsErrorText, CapacityOutOfRangeChangesNothingElse) {
  // 0 and 32768 are the nearest values outside the accepted range 1 to 32767.
  for (std::int32_t capacity : {0, -3, 32768}) {
    char buffer[8] = "xxxxxxx";
    std::int32_t status[2] = {5, 6};
    std::int32_t used = 7;
    // The word -1 has a text, so the untouched buffer shows that the capacity is checked before
    // anything is written.
    mdrerm_c(status, buffer, 0, &used, capacity, -1);
    EXPECT_EQ(status[0], -1);
    EXPECT_EQ(status[1], 6);
    EXPECT_EQ(used, 7);
    EXPECT_STREQ(buffer, "xxxxxxx");
  }
}

TEST(OsErrorText, LoaderTextIsReadForCodeOne) {
  // The failed load leaves the message that dlerror returns, so no other loader call may come
  // before text_of.
  EXPECT_EQ(dlopen("/nonexistent/libnothing.so", RTLD_NOW), nullptr);
  auto got = text_of(tavik::os_word(7, tavik::os_op("dlopen"), 1));
  // Only the start is compared, as the rest is the loader's own wording.
  EXPECT_EQ(got.text.rfind("dlopen: /nonexistent/libnothing.so", 0), 0u) << got.text;
}

TEST(ErrnoMnemonics, AlphabeticalTableEndedByAnEmptyPair) {
  const ErrnoMnemonic* table = get_errtxt();
  int count = 0;
  // Compares the names without brackets. With them, "[EPROTO]" would sort after
  // "[EPROTONOSUPPORT]", because ']' is greater than 'N'.
  auto name = [](const char* text) { return std::string(text + 1, std::strchr(text, ']')); };
  for (; table[count].text[0] != '\0'; ++count) {
    if (count > 0) {
      EXPECT_LT(name(table[count - 1].text), name(table[count].text));
    }
  }
  // The end pair is not counted here, while the assertion beside the table counts it and has 83.
  EXPECT_EQ(count, 82);
  EXPECT_EQ(table[count].value, 0);
  EXPECT_STREQ(table[0].text, "[E2BIG] ");
  EXPECT_EQ(table[0].value, E2BIG);
}

}  // namespace

// Program listings: the exact lines of both forms, captured from the log.
#include "runtime/like/like_print.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/like/like_program.h"
#include "runtime/like/like_test_support.h"
#include "runtime/text/event_log.h"

namespace {

using namespace tavik::like;
using namespace tavik::like::testing;
using Lines = std::vector<std::string>;

// Shared by the fixture and the log callback; it sits at file scope because the callback is a
// plain function with no context argument.
Lines captured;

// Takes the text by length, since the line buffer carries no terminator.
void capture_line(std::int32_t, const char* line, std::int32_t length) { captured.emplace_back(line, length); }

class LikePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    captured.clear();
    mdrwolr(capture_line);
    mdrwol0(3, nullptr);
  }
  void TearDown() override {
    mdrwol0(0, nullptr);
    mdrwolr(nullptr);
  }
  // The compile runs while the argument is evaluated, so clearing here leaves the listing's lines
  // alone.
  static Lines external_listing(const External& e) {
    captured.clear();
    dgptf1(e.program.data(), e.buffer.data());
    return captured;
  }
};

// Word indexes advance by instruction size: in the first program CLB at 7 takes 3 words, so FSTEP
// is at 10, and EOS at 15 gives size 16. Storage 6 is two backtracking entries of 3 words.
TEST_F(LikePrint, ExternalListings) {
  EXPECT_EQ(external_listing(compile_external("%a_b", 2)),
            (Lines{"Pattern program size: 16", "Maximum storage size: 0", "  4: RETRY", "  5: FPOS   3",
                   "  7: CLB   'a'", " 10: FSTEP  1", " 12: CLB   'b'", " 15: EOS"}));
  EXPECT_EQ(external_listing(compile_external("a?b*c?d", 0)),
            (Lines{"Pattern program size: 20", "Maximum storage size: 6", "  4: RETRY", "  5: CLB   'a'",
                   "  8: RSMC  'b'  2", " 12: SMC   'c'", " 15: RSMC  'd'  2", " 19: EOS"}));
  EXPECT_EQ(external_listing(compile_external("ab?", 0)),
            (Lines{"Pattern program size: 10", "Maximum storage size: 0", "  4: RETRY", "  5: CLB   'ab'",
                   "  8: EOSR   1"}));
}

// The two pattern bytes fit in word 9, which is therefore both the string storage index and the
// program's last word.
TEST_F(LikePrint, SelfContainedListingShowsTheStringStorage) {
  std::vector<std::int32_t> program = compile_self_contained("a*", 0);
  ptfdg1(program.data());
  EXPECT_EQ(captured, (Lines{"Pattern program size: 9", "Maximum storage size: 0", "String storage index: 9",
                             "  4: RETRY", "  5: CLB   'a'", "  8: EXIT"}));
}

TEST_F(LikePrint, UnknownOpcodeEndsTheListing) {
  External e = compile_external("%a_b", 2);
  // Word 7 held the CLB opcode. An unknown opcode has size 0, so the listing must stop there or it
  // would never advance.
  e.program[7 - 1] = 42;
  Lines lines = external_listing(e);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "  7: Unknown opcode 42");
}

TEST_F(LikePrint, LongLiteralIsCutAtTheLineEnd) {
  Lines lines = external_listing(compile_external(std::string(100, 'x') + "%", 2));
  ASSERT_EQ(lines.size(), 5u);
  // The index, opcode and opening quote take 12 of the 80 columns, leaving 68 for the literal and
  // none for the closing quote.
  EXPECT_EQ(lines[3], "  5: CLB   '" + std::string(68, 'x'));
  EXPECT_EQ(lines[4], "  8: EXIT");
}

// The negative error code in word 1 also serves as the instruction end, so the loop starting at
// word 4 never runs.
TEST_F(LikePrint, FailedCompileListsOnlyTheHeader) {
  Lines lines = external_listing(compile_external("a\\", 3));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Pattern program size: -10314");
}

}  // namespace

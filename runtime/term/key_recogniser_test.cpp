// Key bindings and their recognition, on a fresh recogniser in a child process whose
// keys come through a pipe: conflicts by binding mode, exhausted tables, and sequences
// that are not bound.
#include "runtime/term/key_recogniser.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"

namespace {

using namespace tavik::testing;

std::int32_t define_key(std::string_view keys, std::int32_t command, std::int32_t how) {
  return sc_defkey(reinterpret_cast<const std::uint8_t*>(keys.data()), static_cast<std::int32_t>(keys.size()),
                   command, how);
}

TEST(KeyRecogniser, BindingModesAndScanning) {
  ChildRun run = run_on_pipes(
      [] {
        std::string r;
        r += std::to_string(define_key("\x1bx", 269, 1)) + " ";   // new
        r += std::to_string(define_key("\x1bx", 270, 1)) + " ";   // conflict: message
        r += std::to_string(define_key("\x1bx", 270, 3)) + " ";   // conflict: skipped quietly
        r += std::to_string(define_key("\x1b", 260, 1)) + " ";    // a prefix of a sequence
        r += std::to_string(define_key("\x1bx", 269, 1)) + " ";   // the same binding again
        r += std::to_string(define_key("\x1bxy", 261, 1)) + " ";  // longer than a bound sequence
        r += std::to_string(define_key("\x1bx", 270, 2)) + " ";   // override
        r += std::to_string(define_key("q", 272, 1)) + " ";
        r += std::to_string(define_key("", 272, 1)) + " :";
        for (int i = 0; i < 6; ++i) r += " " + std::to_string(sc_scan());
        return r;
      },
      "\x1bxq\x1bzw\x1b");
  EXPECT_EQ(run.result, "0 -1 0 -1 0 -1 0 0 -1 : 270 272 296 119 296 293");
  EXPECT_EQ(run.output,
            "Ambigous string definition...\n\t 27 '\x1b'\n\t120 'x'\n"
            "Ambigous string definition...\n\t 27 '\x1b'\n"
            "Ambigous string definition...\n\t 27 '\x1b'\n\t120 'x'\n\t121 'y'\n");
}

TEST(KeyRecogniser, TablesRunOut) {
  ChildRun run = run_on_pipes(
      [] {
        std::string r;
        // Eleven characters take all ten states.
        r += std::to_string(define_key("ABCDEFGHIJK", 300, 1)) + " ";
        r += std::to_string(define_key("LM", 300, 1)) + " ";
        r += std::to_string(define_key("NO", 300, 3)) + " ";  // quietly skipped
        // Ten continuation characters are in use; thirty more fit.
        std::string_view more = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::size_t bound = 0;
        while (bound < more.size() && define_key(std::string("A") + more[bound], 301, 1) == 0) ++bound;
        r += std::to_string(bound);
        return r;
      },
      "");
  EXPECT_EQ(run.result, "0 -1 0 30");
  EXPECT_EQ(run.output, "NSTA exhausted, current value is 10\nNSYM exhausted, current value is 40\n");
}

TEST(KeyRecogniser, EscapeFollowedByADigitIsARepeatCount) {
  ChildRun run = run_on_pipes(
      [] {
        define_key("\x1b[A", 275, 1);
        std::string r;
        for (int i = 0; i < 5; ++i) r += std::to_string(sc_scan()) + " ";
        return r;
      },
      "\x1b"
      "5\x1b[A\x1b[");
  // ESC 5: the count command with the digit left pending; ESC [ at the end of input.
  EXPECT_EQ(run.result, "271 53 275 296 293 ");
}

}  // namespace

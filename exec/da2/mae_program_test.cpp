// Tests of the kept checked programs: a program is checked when first met and reused while
// its words and storage stay the same; anything else is checked afresh, and the handle runs
// the copy that passed the check.
#include "exec/da2/mae_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "exec/datop2/instruction_set.h"

namespace tavik::exec {
namespace {

std::vector<std::int32_t> kept_sound_program() {
  return {opcode_of("BEG"), opcode_of("SIC"), opcode_of("END"), 0};
}

TEST(CheckedPrograms, AProgramIsCheckedOnceWhileItsWordsAndStorageStayTheSame) {
  CheckedPrograms kept;
  std::vector<std::int32_t> code = kept_sound_program();
  const ProgramStorage storage{4096, 0};
  ProgramCheck check{-1, -1};
  const auto first = kept.load(7, code, storage, &check);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(check.code, 0);
  const auto again = kept.load(7, code, storage, &check);
  EXPECT_EQ(again, first);
  EXPECT_EQ(kept.checks(), 1u);
  // The handle runs the checked copy, not the caller's words.
  EXPECT_NE(first->code(), code.data());

  struct Case {
    const char* what;
    std::int32_t key;
    std::int32_t changed_word;  // -1: the words stay
    std::int32_t value;
    ProgramStorage storage;
    std::int32_t check;
    bool checked;  // false: found by its words among the programs checked before
  };
  const Case cases[] = {
      {"another key, the same words", 8, -1, 0, storage, 0, false},
      {"a word changed, still sound", 7, 3, 1, storage, 0, true},
      {"a word damaged", 7, 1, 222, storage, err_invalid_program, true},
      {"another key, a word damaged", 9, 1, 222, storage, err_invalid_program, true},
      {"other storage", 7, -1, 0, {4092, 0}, 0, true},
      {"storage too small", 7, -1, 0, {4, 0}, err_invalid_program, true},
      {"another key, storage too small", 10, -1, 0, {4, 0}, err_invalid_program, true},
  };
  std::uint64_t checks = kept.checks();
  for (const Case& c : cases) {
    std::vector<std::int32_t> words = kept_sound_program();
    if (c.changed_word >= 0) words[static_cast<std::size_t>(c.changed_word)] = c.value;
    const auto loaded = kept.load(c.key, words, c.storage, &check);
    if (c.checked) ++checks;
    EXPECT_EQ(kept.checks(), checks) << c.what;
    if (!c.checked) {
      EXPECT_EQ(loaded, first) << c.what;
    }
    EXPECT_EQ(check.code, c.check) << c.what;
    EXPECT_EQ(loaded == nullptr, c.check != 0) << c.what;
    if (loaded != nullptr) {
      EXPECT_TRUE(std::equal(words.begin(), words.end(), loaded->code())) << c.what;
    }
  }
}

// A handle stays usable after its slot has been taken by another program: a run still in
// hand when a nested run loads another program keeps its copy.
TEST(CheckedPrograms, AHandleOutlivesTheSlotItCameFrom) {
  CheckedPrograms kept(1);
  const std::vector<std::int32_t> code = kept_sound_program();
  ProgramCheck check;
  const auto first = kept.load(1, code, {4096, 0}, &check);
  ASSERT_NE(first, nullptr);
  std::vector<std::int32_t> other = kept_sound_program();
  other[3] = 1;
  ASSERT_NE(kept.load(2, other, {4096, 0}, &check), nullptr);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), first->code()));
  EXPECT_TRUE(first->is_instruction_start(3));
  // The first program, met again, is checked again: its slot held the other.
  ASSERT_NE(kept.load(1, code, {4096, 0}, &check), nullptr);
  EXPECT_EQ(kept.checks(), 3u);
}

// A program found under a new key by its words is shared by the two keys' slots: a new
// program met under either key takes room of its own and leaves the shared copy to the other.
TEST(CheckedPrograms, AProgramSharedByTwoKeysKeepsItsWordsWhenOneKeyMovesOn) {
  CheckedPrograms kept(2);
  const std::vector<std::int32_t> code = kept_sound_program();
  const ProgramStorage storage{4096, 0};
  ProgramCheck check;
  const auto first = kept.load(0, code, storage, &check);
  ASSERT_NE(first, nullptr);
  const MaeProgram* shared = first.get();
  EXPECT_EQ(kept.load(1, code, storage, &check).get(), shared);
  EXPECT_EQ(kept.checks(), 1u);
  std::vector<std::int32_t> other = kept_sound_program();
  other[3] = 1;
  const auto moved_on = kept.load(1, other, storage, &check);
  ASSERT_NE(moved_on, nullptr);
  EXPECT_NE(moved_on->code(), shared->code());
  EXPECT_TRUE(std::equal(code.begin(), code.end(), shared->code()));
  EXPECT_EQ(kept.load(0, code, storage, &check).get(), shared);
  EXPECT_EQ(kept.checks(), 2u);
}

// Under new keys, the program found last and any other kept one are each found by their words
// alone, whichever was met last.
TEST(CheckedPrograms, ProgramsMetAgainInTurnUnderNewKeysAreFoundByTheirWords) {
  CheckedPrograms kept(8);
  const ProgramStorage storage{4096, 0};
  ProgramCheck check;
  const std::vector<std::int32_t> a = kept_sound_program();
  std::vector<std::int32_t> b = kept_sound_program();
  b[3] = 1;
  const auto first_a = kept.load(0, a, storage, &check);
  const auto first_b = kept.load(1, b, storage, &check);
  ASSERT_NE(first_a, nullptr);
  ASSERT_NE(first_b, nullptr);
  std::int32_t key = 2;
  for (const char* turn : {"first", "again"}) {
    EXPECT_EQ(kept.load(key++, a, storage, &check), first_a) << turn;
    EXPECT_EQ(kept.load(key++, a, storage, &check), first_a) << turn;
    EXPECT_EQ(kept.load(key++, b, storage, &check), first_b) << turn;
  }
  EXPECT_EQ(kept.checks(), 2u);
}

// A kept program that no handle holds any more gives its copy's room to the next program of
// its slot; a program refused there is refused again, and the slot hands out no half-made one.
TEST(CheckedPrograms, AFreeSlotIsReusedAndARefusalLeavesNothingBehind) {
  CheckedPrograms kept(1);
  const std::vector<std::int32_t> code = kept_sound_program();
  ProgramCheck check;
  const std::int32_t* room = nullptr;
  const MaeProgram* handle = nullptr;
  {
    const auto first = kept.load(1, code, {4096, 0}, &check);
    ASSERT_NE(first, nullptr);
    room = first->code();
    handle = first.get();
  }
  std::vector<std::int32_t> other = kept_sound_program();
  other[3] = 1;
  {
    const auto second = kept.load(2, other, {4096, 0}, &check);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->code(), room) << "the free copy's words are reused";
    EXPECT_EQ(second.get(), handle) << "and so is its handle";
    EXPECT_TRUE(std::equal(other.begin(), other.end(), second->code()));
  }
  {
    // Shorter, with an instruction start where the one before had none and none where it had
    // one: the reused handle's start flags are the new program's alone.
    const std::vector<std::int32_t> shorter = {opcode_of("BEG"), opcode_of("END"), 0};
    const auto third = kept.load(3, shorter, {4096, 0}, &check);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->size(), 3);
    EXPECT_TRUE(third->is_instruction_start(2));
    EXPECT_FALSE(third->is_instruction_start(3));
    EXPECT_FALSE(third->is_instruction_start(4));
  }
  std::vector<std::int32_t> damaged = kept_sound_program();
  damaged[1] = 222;
  for (const char* turn : {"first", "again"}) {
    check = {};
    EXPECT_EQ(kept.load(2, damaged, {4096, 0}, &check), nullptr) << turn;
    EXPECT_EQ(check.code, err_invalid_program) << turn;
  }
  const auto again = kept.load(2, other, {4096, 0}, &check);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(check.code, 0);
  EXPECT_TRUE(std::equal(other.begin(), other.end(), again->code()));
}

// Kept programs loaded under a caller's stamp: one sound program, its storage and the stamp.
class StampedPrograms : public ::testing::Test {
 protected:
  CheckedPrograms kept;
  std::vector<std::int32_t> code = kept_sound_program();
  const ProgramStorage storage{4096, 0};
  ProgramCheck check;
  std::uint64_t stamp = 5;
};

// A stamp stands for a comparison only for the same words under the same stamp: a word
// written in place is then not seen (the caller's stamp promised it could not be), and any
// other stamp, or none, compares the words again.
TEST_F(StampedPrograms, AStampSparesTheComparisonOfTheSameWordsOnly) {
  const auto first = kept.load(7, code, storage, &check, &stamp);
  ASSERT_NE(first, nullptr);
  code[3] = 1;
  EXPECT_EQ(kept.load(7, code, storage, &check, &stamp), first);
  EXPECT_EQ(kept.checks(), 1u);
  ++stamp;
  const auto second = kept.load(7, code, storage, &check, &stamp);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(kept.checks(), 2u);
  // The same words at another address are compared, and so are words loaded without a stamp.
  const std::vector<std::int32_t> moved = code;
  EXPECT_EQ(kept.load(7, moved, storage, &check, &stamp), second);
  code[3] = 2;
  EXPECT_NE(kept.load(7, code, storage, &check), second);
  EXPECT_EQ(kept.checks(), 3u);
}

// The look-up without a load answers only for what a load confirmed: the same key, the same
// words at the same address, the same storage and the same stamp. It confirms nothing itself.
TEST_F(StampedPrograms, ALookUpFindsOnlyWordsALoadConfirmedUnderTheSameStamp) {
  EXPECT_EQ(kept.confirmed(7, code, storage, stamp), nullptr) << "nothing loaded yet";
  const auto first = kept.load(7, code, storage, &check, &stamp);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kept.confirmed(7, code, storage, stamp), first);
  const std::vector<std::int32_t> moved = code;
  const std::span<const std::int32_t> shorter(code.data(), code.size() - 1);
  struct Case {
    const char* what;
    std::int32_t key;
    std::span<const std::int32_t> words;
    ProgramStorage storage;
    std::uint64_t stamp;
  };
  for (const Case& c : {Case{"another key", 8, code, storage, stamp},
                        Case{"the same words elsewhere", 7, moved, storage, stamp},
                        Case{"fewer words", 7, shorter, storage, stamp},
                        Case{"another storage", 7, code, ProgramStorage{8192, 0}, stamp},
                        Case{"another stamp", 7, code, storage, stamp + 1}}) {
    EXPECT_EQ(kept.confirmed(c.key, c.words, c.storage, c.stamp), nullptr) << c.what;
  }
  // A load without a stamp leaves nothing a stamped look-up may take for confirmed.
  EXPECT_EQ(kept.load(7, code, storage, &check), first);
  EXPECT_EQ(kept.confirmed(7, code, storage, stamp), nullptr);
  EXPECT_EQ(kept.checks(), 1u);
}

}  // namespace
}  // namespace tavik::exec

// Tests of the by-reference grammar adaptors, the word-index allocation adaptor, the
// SOUNDEX field adaptor and the program shell.
#include "runtime/parse/grammar_adaptors.h"

#include <cstring>
#include <string>

#include "runtime/parse/symbol_table.h"
#include "runtime/parse/toolkit_fixture.h"

namespace {

using namespace tavik;
using AdaptorTest = ToolkitTest;

TEST_F(AdaptorTest, ParseThroughTheAdaptors) {
  Parser* p = nullptr;
  Scanner* s = nullptr;
  grpcr3(&p, &pool_, &calcgrm);
  grscr3(&s, &pool_, &calclex);
  const std::string text = "LET = 1";
  grsbu3(&s, text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  grssi3(&s, &n);
  std::int32_t token = 0;
  std::int32_t result = 0;
  grsca3(&s, &token);
  while (grppa3(&p, &token, &result) >= 0) {
    // A result of 0 means the token was taken and the next one is due; a positive result is a
    // reduction, after which the same token is offered again. A negative result ends the loop
    // without another scan, so the scanner still stands on the "=" at offset 4.
    if (result == 0) grsca3(&s, &token);
  }
  std::int32_t word = 0;
  EXPECT_EQ(grsof3(&s, &word), 4);
  EXPECT_EQ(grsle3(&s, &word), 1);
  EXPECT_EQ(grsli3(&s, &word), 0);
  ErrRecord* chain = nullptr;
  grper3(&p, &s, &chain);
  ASSERT_NE(chain, nullptr);
  std::int32_t offset = -1;
  std::int32_t length = -1;
  greto3(&chain, &offset, &length);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(length, 1);
  char buffer[100];
  gresl3(&chain, buffer, &length);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), std::string(ErrString(chain)));
  gresr3(&chain, buffer, &length);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), std::string(ErrRepair(chain)));
  // A message text of 100 characters is copied as 80.
  char* long_text = static_cast<char*>(MemAlloc(&pool_, nullptr, 101));
  std::memset(long_text, 'm', 100);
  long_text[100] = '\0';
  // The old text is freed and its replacement comes from the same pool, so the block count can
  // still return to 0 at the end.
  MemFree(&pool_, chain->message);
  chain->message = long_text;
  gresl3(&chain, buffer, &length);
  EXPECT_EQ(length, 80);
  // Starting from a non-null value shows that grene3 really stores its answer.
  ErrRecord* next = chain;
  grene3(&chain, &next);
  EXPECT_EQ(next, ErrNext(chain));
  ErrDestroy(chain);
  grpde3(&p);
  grsde3(&s);
  EXPECT_EQ(stats_[0], 0);
}

TEST_F(AdaptorTest, ValueStackAdaptors) {
  Parser* p = PrsCreate(&pool_, &calcgrm);
  ASSERT_EQ(PrsParse(p, calc_tok_PRINT), 0);
  ASSERT_EQ(PrsParse(p, calc_tok_NUMBER), 0);
  ASSERT_EQ(PrsParse(p, token_end), 53);  // primary : NUMBER
  EXPECT_EQ(grpss3(&p), PrsStkptr(p) + 1);
  grpva3_c(p, 0, 1234);
  EXPECT_EQ(grgva3_c(p, 0), 1234);
  EXPECT_EQ(grgva3_c(p, 0), 0);  // taken values are cleared
  EXPECT_EQ(grhas3_c("xxab", 2, 2, 97), SymHash("ab", 2, 97));
  PrsDestroy(p);
}

// Word space for grmem3_c: the pool draws its blocks from it, so word indexes fit.
std::int32_t words[1 << 15];
// Indexes start at 1 because the pool reads index 0 as no room.
std::int32_t words_next = 1;
void bump(std::int32_t*, std::int32_t* index, std::int32_t bytes) {
  if (bytes == 0) return;
  *index = words_next;
  // Rounds up to whole words. With min_extension 4096 the pool asks for 2048 * 8 + 4 = 16388
  // bytes, which takes 4097 words and moves words_next from 1 to 4098.
  words_next += (bytes + 3) / 4;
}

TEST(WordIndexAdaptor, AllocatesClearedBlocksAndFreesChains) {
  MemPool pool{};
  pool.routine.space = bump;
  pool.space_base = words;
  pool.min_extension = 4096;
  std::int32_t stats[4] = {};
  pool.stats = stats;
  // The recovery point must be armed before the first allocation; a trap would come back here with
  // a nonzero code and fail the assertion.
  ASSERT_EQ(setjmp(pool.recovery), 0);
  std::int32_t first = 0;
  std::int32_t second = 0;
  grmem3_c(words, &pool, &first, 12);
  grmem3_c(words, &pool, &second, 12);
  ASSERT_GT(first, 0);
  EXPECT_EQ(words[first - 1], 0);
  // The third and last word of the 12-byte record; its first word is words[first - 1].
  EXPECT_EQ(words[first + 1], 0);
  words[first - 1] = second;  // chain: first -> second
  std::int32_t index = first;
  grmem3_c(words, &pool, &index, 0);
  EXPECT_EQ(index, second);
  // The second record's link word is still 0 from its allocation, so freeing it ends the chain.
  grmem3_c(words, &pool, &index, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(stats[0], 0);
  MemDestroy(&pool);
}

TEST(SoundexAdaptor, WritesSixDigitsIntoTheField) {
  // Nine stars and a terminator: the code fills positions 2 to 7, and the star at 8 must survive.
  char target[10] = "*********";
  grsdx3_c(target, 2, "xxMoskowitz", 2, 9);
  EXPECT_STREQ(target, "**645740*");
}

std::int32_t tool_main(MemPool* pool, std::int32_t argc, char** argv) {
  void* p = MemAlloc(pool, nullptr, 100);
  MemFree(pool, p);
  MemDestroy(pool);
  // The sum shows that argc and argv arrive and the result comes back: 3 with a null argv gives
  // 13.
  return argc + (argv == nullptr ? 10 : 20);
}

std::int32_t corrupting_main(MemPool* pool, std::int32_t, char**) {
  void* p = MemAlloc(pool, nullptr, 100);
  MemFree(pool, p);
  // The second free finds tags that no longer mark an element in use and leaves through the
  // recovery point, so the return is not reached. The test expects the process to exit with code
  // 1.
  MemFree(pool, p);
  return 0;
}

TEST(ProgramShell, RunsTheToolUnderAPool) {
  EXPECT_EQ(CamExecute(tool_main, 3, nullptr), 13);
  EXPECT_EXIT(CamExecute(corrupting_main, 0, nullptr), ::testing::ExitedWithCode(1), "");
  testing::internal::CaptureStdout();
  CamHeader("Tool", "9.2");
  // rfind with position 0 checks only that the output begins with this text, so more may follow.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("\nTavik SQL Tool  Version 9.2\n", 0), 0u);
}

}  // namespace

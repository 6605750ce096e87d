// The control block's initial values: what the session starts with before sign-on.
#include "tools/sqlrun/control_block.h"

#include <string_view>

#include <gtest/gtest.h>

namespace tavik::sqlrun {
namespace {

TEST(SqlrunControlBlock, TerminalAndBatchStartValues) {
  struct Case {
    bool batch;
    std::int32_t rows, columns;
    std::int32_t linecount, linewidth;
  };
  // Paging is off in batch mode; a tiny window still gets 10 rows and 20 columns.
  for (const Case& c : {Case{false, 40, 132, 40, 132}, Case{true, 40, 132, 0, 132}, Case{false, 3, 5, 10, 20}}) {
    initialise_control_block(iomb2, {.batch = c.batch, .rows = c.rows, .columns = c.columns});
    EXPECT_EQ(iomb2.linecount, c.linecount);
    EXPECT_EQ(iomb2.linewidth, c.linewidth);
    EXPECT_EQ(iomb2.batch_mode, c.batch ? 1 : 0);
  }
}

TEST(SqlrunControlBlock, SettingsLevelsAndNames) {
  constexpr std::string_view name = "DEMO";
  initialise_control_block(iomb2, {.xa_enabled = true,
                                   .db_name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}});
  EXPECT_EQ(iomb2.pagewidth, 132);
  EXPECT_EQ(iomb2.pagelength, 45);
  EXPECT_EQ(iomb2.max_character_length, 15000);
  EXPECT_EQ(iomb2.max_binary_length, 15000);
  EXPECT_EQ(iomb2.input_level, 1);
  EXPECT_EQ(iomb2.xa_state, xa_enabled);
  EXPECT_EQ(iomb2.db_name_len, 4);
  EXPECT_EQ(iomb2.db_name[3], 'O');
  EXPECT_EQ(iomb2.db_name[4], ' ');
  // The terminal level continues on errors; the first READ level exits and rolls back.
  EXPECT_EQ(level_record(iomb2, 1).kind, level_terminal);
  EXPECT_EQ(level_record(iomb2, 1).sqlerror_action, action_continue);
  EXPECT_EQ(level_record(iomb2, 2).kind, level_file);
  EXPECT_EQ(level_record(iomb2, 2).sqlerror_action, action_exit);
  EXPECT_EQ(level_record(iomb2, 2).sqlerror_tx_action, action_rollback);
  EXPECT_EQ(level_record(iomb2, 2).sqlwarning_action, action_continue);

  initialise_control_block(iomb2, {});
  EXPECT_EQ(iomb2.xa_state, xa_disabled);
}

TEST(SqlrunControlBlock, GrammarPoolAllocatesAndGrows) {
  MemPool& pool = grammar_pool();
  initialise_grammar_pool(pool);
  if (setjmp(pool.recovery) != 0) FAIL() << "the pool trapped";
  void* block = MemAlloc(&pool, nullptr, 100);
  ASSERT_NE(block, nullptr);
  void* grown = MemAlloc(&pool, block, 20000);
  ASSERT_NE(grown, nullptr);
  MemDestroy(&pool);
  EXPECT_EQ(pool.first_block, nullptr);
}

}  // namespace
}  // namespace tavik::sqlrun

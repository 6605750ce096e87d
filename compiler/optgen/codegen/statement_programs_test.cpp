// Query and data-change programs compiled from SQL through the compile driver, the real optimizer and this
// generator: the loops of the scans, where restrictions branch, how subqueries and key
// reads shape the program, and the output parameter list of the select list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "exec/datop2/program_check.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::codegen {
namespace {

namespace ct = tavik::compiler::testing;
namespace sd = exec::section_descriptor;

// The corpus tables, with room for their rows, KT (ID INTEGER primary key, V INTEGER
// with an index, S CHAR(10)) and VT (ID INTEGER, W VARCHAR(10)).
fake::Catalog queries_catalog() {
  fake::Catalog k = ct::corpus_catalog();
  for (fake::Table& t : k.tables) t.reclen = 64;
  constexpr std::int32_t id = 1700;
  fake::Table t = ct::stat_table("KT", id, 1000,
                                 {{"ID", "1", "1000", 1000}, {"V", "0", "100", 100}, {"S", "", "", 100, dict_type::character}});
  t.columns[0].null_option = 0;
  t.keylen = 4;
  t.primary_key_count = 1;
  t.reclen = 18;
  t.indexes.push_back({"KT_PK", 1, id, 0, {{1, 0, 0}}, {1000, 4, 1, 12, 1}, std::nullopt});
  t.indexes.push_back({"KT_V", 2, id + 1, 0, {{2, 4, 0}}, {200, 4, 1, 4, 1}, std::nullopt});
  k.tables.push_back(t);
  fake::Table v = ct::stat_table("VT", id + 10, 1000,
                                 {{"ID", "1", "1000", 1000}, {"W", "", "", 100, dict_type::varchar}});
  v.columns[1].size = 10;
  v.columns[1].blen = 12;
  v.columns[1].length_offset = v.columns[1].record_offset;
  v.reclen = 16;
  k.tables.push_back(v);
  return k;
}

class QueryProgramTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(queries_catalog());
  }

  struct Program {
    std::vector<std::int32_t> words;     // from the program start to the storage image
    std::vector<std::int32_t> starts;    // the instructions' positions
    std::vector<std::int32_t> block;     // the whole block
  };

  Program compile_program(std::string_view sql) {
    const ct::Compiled r = run(sql);
    EXPECT_NE(r.program, 0) << sql;
    Program p;
    if (r.program == 0) return p;
    const std::int32_t* block = dbdyn2 + r.program - 1;
    const std::int32_t start = block[sd::program_start];
    const std::int32_t storage = block[sd::storage_offset];
    p.block.assign(block, block + storage);
    p.words.assign(block + start, block + storage);
    // Every program passes the load-time check over its own storage.
    const exec::ProgramCheck check = exec::check_program(p.words, {4 * block[sd::storage_size], 1});
    EXPECT_EQ(check.code, 0) << sql << " at " << check.position;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(p.words.size());
         at += exec::instruction_info(p.words[static_cast<std::size_t>(at)]).length) {
      p.starts.push_back(at);
    }
    return p;
  }

  // The program as mnemonics; a branch or resume point shows "->n", n the index of the
  // instruction it reaches.
  std::string shape(std::string_view sql) {
    const Program p = compile_program(sql);
    std::string out;
    for (const std::int32_t at : p.starts) {
      const std::int32_t op = p.words[static_cast<std::size_t>(at)];
      const exec::InstructionInfo& info = exec::instruction_info(op);
      if (!out.empty()) out += ' ';
      out += info.mnemonic;
      if (op == exec::op::end) out += std::to_string(p.words[static_cast<std::size_t>(at + 1)]);
      const std::int32_t position = op == exec::op::exi ? 1 : info.branch;
      if (position <= 0) continue;
      const std::int32_t target = at + p.words[static_cast<std::size_t>(at + position)];
      std::size_t n = 0;
      while (n < p.starts.size() && p.starts[n] != target) ++n;
      out += "->" + (n < p.starts.size() ? std::to_string(n) : std::string("?"));
    }
    return out;
  }
};

TEST_F(QueryProgramTest, ScansBecomeLoopsWithTheirExitsAndRestrictions) {
  struct Case {
    std::string_view sql;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // One table without an index: the read heads the loop and the row is delivered with a
      // resume at the read; no row left ends the program.
      {"SELECT A FROM T", "BEG IGN GNR->5 LSR EXI->2 END1"},
      // A false restriction reads the next row; a true OR operand goes to the row.
      {"SELECT A, B FROM T WHERE A = 1 AND B > 2", "BEG IGN GNR->7 CNF->2 CNF->2 LSR EXI->2 END1"},
      {"SELECT A FROM T WHERE A = 1 OR B > 2", "BEG IGN GNR->7 CNT->5 CNF->2 LSR EXI->2 END1"},
      // The null keyword in a comparison is a null test.
      {"SELECT A FROM T WHERE A IS NULL", "BEG SNV IGN GNR->7 TVF->3 LSR EXI->3 END1"},
      // Two tables: the inner scan's exit resumes the outer read, the outer one's ends.
      {"SELECT T.A, U.K FROM T, U WHERE T.A = U.K", "BEG IGN GNR->9 IGN GNR->2 CNF->4 LSR LSR EXI->4 END1"},
      // Read by its primary key: no loop; the row ends the program, no row found ends it too.
      {"SELECT V FROM KT WHERE ID = 5", "BEG MVN GUR->5 LSR END0 END1"},
      // Set functions: cleared before the loop, accumulated in it, the single row after it.
      {"SELECT COUNT(*) FROM T", "BEG IGN SZV GNR->7 LSR SIV JMP->3 END0 END1"},
      // A single-value subquery computed at the start: a second row ends the program.
      {"SELECT A FROM T WHERE B = (SELECT K FROM U WHERE U.B = 1)",
       "BEG IGN SNV SZV GNR->11 CNF->4 LSR MVB SIV CBF->4 END-10107 IGN GNR->16 CNF->12 LSR EXI->12 END1"},
  };
  for (const Case& k : cases) EXPECT_EQ(shape(k.sql), k.expected) << k.sql;
}

// The null row of an outer join passes its columns to their copies, and without a match sets
// the other side's to NULL; a join above passes on the copies below as they are and moves
// only the columns of its own table (the four of U), not the fourteen below it again.
// Each inner read that finds no row left goes to its join's null row, a false join condition
// reads the next inner row, and the loop head (3, 4) resumes the innermost join still being
// read or else reads the next preserved row, whose end ends the program.
TEST_F(QueryProgramTest, AnOuterJoinMovesOnlyItsOwnColumns) {
  const std::string mvb10 = "MVB MVB MVB MVB MVB MVB MVB MVB MVB MVB";
  const std::string mvb4 = "MVB MVB MVB MVB";
  const std::string snv8 = "SNV SNV SNV SNV SNV SNV SNV SNV";
  EXPECT_EQ(shape("SELECT X.A FROM T X LEFT JOIN U Y ON X.A = Y.K LEFT JOIN U Z ON X.A = Z.K"),
            "BEG SNV IGN TVT->50 TVT->9 GNR->72 IGN SNV SZV GNR->27 CNF->9 SZV " + mvb10 + " " + mvb4 +
                " JMP->47 SNV TVT->4 " + mvb10 + " " + snv8 + " IGN SNV SZV GNR->58 CNF->50 SZV " + mvb4 +
                " JMP->68 SNV TVT->3 " + snv8 + " LSR LSR LSR EXI->3 END1");
}

TEST_F(QueryProgramTest, DataChangesCheckEachRowAndEndWithTheirFailureExits) {
  struct Case {
    std::string_view sql;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A searched UPDATE: the old row fetched for update, the new value computed and
      // assigned, its range checks, UPD failing to END -14041, SIC and the loop back.
      {"UPDATE T SET A = A + 1 WHERE B = 2",
       "BEG SDI IGN GNR->18 CNF->3 LSR PFU MVN ADD MVB TRN MVN CNT->14 CNF->15 END-10109 UPD->19 SIC JMP->3 "
       "END0 END-14041"},
      // Read by its primary key: no loop back; a literal inside the column's range is not
      // checked.
      {"UPDATE KT SET V = 3 WHERE ID = 4",
       "BEG SDI MVN GUR->11 LSR PFU MVB TRN MVN UPD->12 SIC END0 END-14041"},
      // DEL fails to an exit of its own.
      {"DELETE FROM T WHERE A IS NULL",
       "BEG SDI SNV IGN GNR->10 TVF->4 LSR DEL->11 SIC JMP->4 END0 END-14042"},
      // Every row at once; a failure still runs the AFTER triggers and ends with no row.
      {"DELETE FROM T", "BEG SDI DLA->4 END0 END1"},
      // The values assigned to their columns, the column not named set to NULL; a NULL
      // primary key is refused with the column and the condition as diagnostics. Only the
      // literal outside INTEGER's range is range checked.
      {"INSERT INTO KT (ID, V) VALUES (7, 3000000000)",
       "BEG SDI MVB TRN MVN MVB TRN MVB SNV CNT->11 CNF->12 END-10109 TVF->16 SDI SDI END-10100 INS->19 SIC "
       "END0 "
       "END-10101"},
  };
  for (const Case& k : cases) EXPECT_EQ(shape(k.sql), k.expected) << k.sql;
  // The rows of a query are inserted inside its loop.
  const std::string from_query = shape("INSERT INTO T (A) SELECT K FROM U WHERE B > 1");
  const std::string head = "BEG SDI IGN GNR->51 CNF->3 LSR ";
  const std::string tail = " INS->52 SIC JMP->3 END0 END-10101";
  ASSERT_GT(from_query.size(), head.size() + tail.size());
  EXPECT_EQ(from_query.substr(0, head.size()), head);
  EXPECT_EQ(from_query.substr(from_query.size() - tail.size()), tail);
}

// Rows that need a second pass go through a temporary table: the query fills it (LOA, or
// group by group) and has it sorted (MRG), then an outer query reads it in key order.
TEST_F(QueryProgramTest, SortedAndSetOperationRowsAreReadFromTheirResultTable) {
  struct Case {
    std::string_view sql;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The sequence number in the key keeps rows with equal order values apart.
      {"SELECT A FROM T ORDER BY 1",
       "BEG DRP SZV IGN GNR->10 LSR MVB SIV LOA JMP->4 MRG IGN FMS->14 EXI->12 END1"},
      // The groups form in the grouping table (AGB, AGH, AGE); the outer query reads them.
      {"SELECT A, COUNT(*) FROM T GROUP BY A",
       "BEG DRP AGB IGN GNR->11 LSR MVB AGH->9 SZV SIV JMP->4 AGE IGN GNR->15 EXI->13 END1"},
      // A varying key is moved as its value bytes, which the groups compare; its length goes
      // into the row with the items a new group writes.
      {"SELECT W, COUNT(*) FROM VT GROUP BY W",
       "BEG DRP AGB IGN GNR->13 LSR MVB AGH->11 MVB MVB SZV SIV JMP->4 AGE IGN GNR->19 MVB MVB EXI->15 END1"},
      // A distinct count's row (filled by the MVBs before IND) takes every grouping value where
      // the group's key took it, a column also selected as itself included; a text goes in
      // as its value bytes.
      {"SELECT A, B, COUNT(DISTINCT C) FROM T GROUP BY A, B",
       "BEG DRP DRP AGB IGN GNR->19 LSR MVB MVB AGH->11 SFB MVB MVB MVB IND->18 SFH TVT->18 SIV JMP->5 "
       "AGE IGN GNR->24 SFE EXI->21 END1"},
      {"SELECT W, ID, COUNT(DISTINCT ID) FROM VT GROUP BY W, ID",
       "BEG DRP DRP AGB IGN GNR->21 LSR MVB MVB AGH->13 MVB MVB SFB MVB MVB MVB IND->20 SFH TVT->20 SIV "
       "JMP->5 AGE IGN GNR->28 SFE MVB MVB EXI->23 END1"},
      // A set function of a column keeps its accumulator and count in the group's row; it is
      // finished (SFE, and an average cut to its precision) as the row is read back, before
      // the HAVING condition tests it.
      {"SELECT A, AVG(B) FROM T GROUP BY A HAVING COUNT(B) > 1",
       "BEG DRP AGB IGN GNR->17 LSR MVB AGH->10 SFB SFB SFH TVT->13 SIV SFH TVT->16 SIV JMP->4 AGE IGN "
       "GNR->25 SFE SFE TRN CNF->19 EXI->19 END1"},
      // A subquery whose value the grouped query keeps is computed first, without grouping.
      {"SELECT A FROM T GROUP BY A HAVING COUNT(*) > (SELECT COUNT(*) FROM T)",
       "BEG DRP AGB IGN SZV GNR->9 LSR SIV JMP->5 IGN GNR->17 LSR MVB AGH->15 SZV SIV JMP->10 AGE IGN "
       "GNR->22 CNF->19 EXI->19 END1"},
      // Each operand loads the one table; equal rows meet in it.
      {"SELECT A FROM T UNION SELECT K FROM U",
       "BEG IGN GNR->7 LSR MVB LOA JMP->2 IGN GNR->13 LSR MVB LOA JMP->8 MRG IGN FMS->17 EXI->15 END1"},
  };
  for (const Case& k : cases) EXPECT_EQ(shape(k.sql), k.expected) << k.sql;
}
TEST_F(QueryProgramTest, OutputColumnsAreListedInContiguousRuns) {
  struct Case {
    std::string_view sql;
    std::vector<std::int32_t> widths;  // of the output parameter entries
  };
  const std::int32_t integer = qqxwdt(1, 10, 0);
  const std::vector<Case> cases = {
      {"SELECT A FROM T", {integer}},
      // Computed values are placed one after the other: one entry.
      {"SELECT A + 1, B + 2, C + 3 FROM T", {3 * integer}},
  };
  for (const Case& k : cases) {
    const Program p = compile_program(k.sql);
    ASSERT_FALSE(p.block.empty()) << k.sql;
    const std::int32_t n = p.block[sd::output_size];
    const std::size_t entry = static_cast<std::size_t>(p.block[sd::output_start]);
    std::vector<std::int32_t> widths;
    for (std::int32_t i = 0; i < n; ++i) widths.push_back(p.block[entry + 2 * static_cast<std::size_t>(i) + 1]);
    EXPECT_EQ(widths, k.widths) << k.sql;
    EXPECT_EQ(p.block[entry + 2 * static_cast<std::size_t>(n)], -1) << k.sql;  // the list's end
  }
}

}  // namespace
}  // namespace tavik::compiler::codegen

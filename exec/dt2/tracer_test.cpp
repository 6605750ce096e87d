// The run-time tracer: the switches, the counts, the record trace (pieces, the printable
// set, credentials) and the per-instruction hook.
#include "exec/dt2/tracer.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/datop2/instruction_set.h"
#include "exec/dt2/dt2_test_support.h"
#include "exec/records/row_access_layout.h"
#include "runtime/text/event_log_test_support.h"

namespace {

using namespace tavik::exec;
using namespace tavik::exec::testing;
using Block = std::array<std::int32_t, trace::words>;

// Checks the run-time tracer through its C entry points, comparing the lines it writes to the log
// with exact text. LogCapture collects those lines, and data_with_record builds the data area that
// the record trace reads. Switches, instruction counts and pending marks all live in one
// zero-initialised Block that each test owns and passes to every call using them, so state carries
// over between calls within a test but not between tests.
class Tracer : public tavik::testing::LogCapture {
 protected:
  // A data area with the TDA at word index `w` holding a record of the given bytes.
  static std::vector<std::int32_t> data_with_record(std::int32_t w, std::int32_t table, std::int32_t key_length,
                                                    const std::vector<std::uint8_t>& record) {
    // The size / 4 + 1 leaves room for a partial last word: 85 bytes get 22 words (88 bytes),
    // while 8 bytes get 3 words, one of them spare.
    std::vector<std::int32_t> data(static_cast<std::size_t>(w - 1 + tda::key_area) + record.size() / 4 + 1, 0);
    // w counts from 1, as the tracer's own index argument does, hence the - 1; a w of 0 would
    // point before the area.
    std::int32_t* t = data.data() + (w - 1);
    t[tda::lid] = 5;
    t[tda::handle_second] = table;
    t[tda::key_length] = key_length;
    t[tda::record_length] = static_cast<std::int32_t>(record.size());
    std::copy(record.begin(), record.end(), reinterpret_cast<std::uint8_t*>(t + tda::key_area));
    return data;
  }
};

TEST_F(Tracer, OnlyTheRecordTraceCanBeSwitchedOn) {
  Block block{};
  dtron2(block.data());
  EXPECT_EQ(block[trace::r_trace], 1);
  // A refused switch answers -1 and must leave its word at 0, or the block could not compare equal
  // to an empty one at the end.
  EXPECT_EQ(dtton2(block.data()), -1);
  EXPECT_EQ(dtson2(block.data()), -1);
  EXPECT_EQ(block[trace::t_trace], 0);
  EXPECT_EQ(block[trace::s_trace], 0);
  dtrof2(block.data());
  dttof2(block.data());
  dtsof2(block.data());
  EXPECT_EQ(block, Block{});  // all off: the trace request frees the block
}

TEST_F(Tracer, CountsAndTotal) {
  Block block{};
  dtiec2(block.data());
  EXPECT_TRUE(lines().empty());  // a fresh block prints nothing, not even the total
  // An opcode's count sits at the opcode plus count_offset. The two counts set here, 1 and 123456,
  // give the expected total of 123457.
  block[op::beg + trace::count_offset] = 1;
  block[op::end + trace::count_offset] = 123456;
  dtiec2(block.data());
  EXPECT_EQ(lines(), (std::vector<std::string>{"BEG                1", "END           123456",
                                               "A total of    123457 instructions executed"}));
  // A count that reached the largest word stays there.
  const std::int32_t sic[] = {54};
  std::array<std::int32_t, listing::header_words> log{};
  // Set directly because dtson2 refuses to switch this trace on.
  block[trace::s_trace] = 1;
  block[sic[0] + trace::count_offset] = 0x7FFFFFFF;
  dttrc2_c(sic, 1, nullptr, 0, 2, block.data(), log.data());
  EXPECT_EQ(block[sic[0] + trace::count_offset], 0x7FFFFFFF);
}

// 85 bytes split into pieces of 40, 40 and 5. Each piece gives a character line and a hex line,
// both two columns a byte, so full pieces are 80 wide and the last is 10. With the header and the
// two empty lines that makes 9 lines.
TEST_F(Tracer, RecordTraceInPiecesOf40Bytes) {
  std::vector<std::uint8_t> record(85);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>('A' + i % 26);
  // Replaces 'B', so the character line shows a dot while the hex line still shows 22.
  record[1] = 0x22;  // not in the printable set
  record[84] = 0x00;
  const auto data = data_with_record(3, 77, 4, record);
  dtrec2_c(data.data(), static_cast<std::int32_t>(data.size()), 3);
  const auto& l = lines();
  ASSERT_EQ(l.size(), 9U);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "Record trace, Lid=5, Tableid=77, Key length=4, Record length=85");
  EXPECT_EQ(l[2].size(), 80U);
  EXPECT_EQ(l[2].substr(0, 6), "A . C ");
  EXPECT_EQ(l[3].substr(0, 6), "412243");
  EXPECT_EQ(l[4].size(), 80U);
  EXPECT_EQ(l[5].size(), 80U);
  // Bytes 80 to 83 continue the alphabet at 80 % 26 = 2, which is 'C'; byte 84 is the zero set
  // above and prints as a dot.
  EXPECT_EQ(l[6], "C D E F . ");
  EXPECT_EQ(l[7], "4344454600");
  EXPECT_EQ(l[8], "");
}

// Only the 4 key bytes appear, as characters and as hex. The other 4 bytes must show up in neither
// form, just as asterisks, although the header still gives the full record length of 8.
TEST_F(Tracer, RecordsOfCredentialTablesAreMasked) {
  const std::vector<std::uint8_t> row = {'J', 'O', 'E', ' ', 0x13, 0x37, 0xC0, 0xDE};
  const auto data = data_with_record(1, credential_table_id, 4, row);
  dtrec2_c(data.data(), static_cast<std::int32_t>(data.size()), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "Record trace, Lid=5, Tableid=14, Key length=4, Record length=8",
                                               "J O E   ", "4A4F4520", "********", ""}));
}

TEST_F(Tracer, RecordTraceStaysInsideTheDataArea) {
  const auto data = data_with_record(1, 77, 0, {'a', 'b'});
  auto cut = data;
  // The area really holds one word of record, so a length of 1000 must be caught against the word
  // count passed in, not believed.
  cut[tda::record_length] = 1000;
  dtrec2_c(cut.data(), static_cast<std::int32_t>(cut.size()), 1);
  EXPECT_EQ(lines().back(), "");
  EXPECT_EQ(lines()[lines().size() - 2], "*** Record trace: the record runs past the data area");
  // Captured lines accumulate across calls, so they are cleared before each exact comparison.
  lines().clear();
  // Here the TDA index itself lies outside the area, so no header can be read and only the message
  // appears between the empty lines.
  dtrec2_c(data.data(), static_cast<std::int32_t>(data.size()), 1000);
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "*** Record trace: the record runs past the data area", ""}));
  lines().clear();
  cut[tda::record_length] = 0;
  dtrec2_c(cut.data(), static_cast<std::int32_t>(cut.size()), 1);
  EXPECT_EQ(lines().size(), 3U);  // header and the two empty lines
}

TEST_F(Tracer, HookPrintsTheRowOfThePreviousRowInstruction) {
  const auto data = data_with_record(2, 77, 1, {'x'});
  Block block{};
  std::array<std::int32_t, listing::header_words> log{};
  const std::int32_t ign[] = {1, 2};
  const std::int32_t sic[] = {54};
  const auto words = static_cast<std::int32_t>(data.size());
  // Nothing on: nothing happens.
  dttrc2_c(ign, 2, data.data(), words, 2, block.data(), log.data());
  // With all switches off the hook leaves neither a count nor a pending mark.
  EXPECT_EQ(block, Block{});
  dtron2(block.data());
  // The row instruction prints nothing itself; it only leaves record_pending set. The next hook
  // call, made here for an instruction without a row, prints the record and clears the mark, so
  // each row appears once.
  dttrc2_c(ign, 2, data.data(), words, 2, block.data(), log.data());
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(block[trace::record_pending], 1);
  dttrc2_c(sic, 1, data.data(), words, 4, block.data(), log.data());
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "Record trace, Lid=5, Tableid=77, Key length=1, Record length=1",
                                               "x ", "78", ""}));
  EXPECT_EQ(block[trace::record_pending], 0);
  // The print-next flag prints the instruction once.
  lines().clear();
  // The record trace is still on, but with no record pending only the instruction line comes out.
  block[trace::print_next] = 1;
  dttrc2_c(sic, 1, data.data(), words, 4, block.data(), log.data());
  EXPECT_EQ(trimmed(lines()), (Lines{"   4: SIC    54"}));
  EXPECT_EQ(block[trace::print_next], 0);
}

TEST_F(Tracer, RunBannersOnlyWithTheInstructionTrace) {
  Block block{};
  // A print-next request alone must not bring out the banners, and it must not outlast the run: it
  // is back to 0 after the begin and stop calls.
  block[trace::print_next] = 1;
  dtbeg2(block.data());
  dtstp2(block.data());
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(block[trace::print_next], 0);
}

}  // namespace

// The program lister: the fixed columns, the Optype decoders, appended texts and live
// values, whole-program listings and scans, damaged programs and full output records.
#include "exec/dt2/lister.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exec/datop2/instruction_set.h"
#include "exec/dt2/dt2_test_support.h"
#include "exec/dt2/instruction_display.h"
#include "runtime/like/like_program.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/sqlstate_soundex.h"
#include "types/decimal/decimal_text.h"

namespace {

using namespace tavik::exec;
using namespace tavik::exec::testing;

struct Decoded {
  std::int32_t status;
  std::int32_t length;
  std::int32_t branch;
  Lines lines;
};

// Decodes one instruction at position pc into a fresh output record.
Decoded decode_one(const std::vector<std::int32_t>& ins, std::int32_t pc, std::int32_t mode = decode::mode_listing,
                   const std::vector<std::int32_t>& data = {}, std::int32_t* trace = nullptr) {
  OutputRecord out(200);
  std::array<std::int32_t, trace::words> own{};
  std::int32_t result[decode::words] = {0, 0, 0, mode};
  dttin2_c(result, ins.data(), static_cast<std::int32_t>(ins.size()), data.data(),
           static_cast<std::int32_t>(data.size()), pc, trace != nullptr ? trace : own.data(), 0, out.data());
  return {result[0], result[1], result[2], trimmed(out.lines())};
}

std::string optype_of(const std::string& line) { return line.size() < 24 ? "" : line.substr(17, 7); }

TEST(Lister, InstructionLines) {
  struct Case {
    std::vector<std::int32_t> ins;
    std::int32_t pc;
    std::string line;
    std::int32_t status, length, branch;
  };
  const Case cases[] = {
      {{41}, 1, "   1: BEG    41", 0, 1, 0},
      {{41}, 5, "   5: EXC    41", 1, 1, 0},
      {{44, 1}, 9, "   9: END    44        1", 1, 2, 0},
      {{18, -3, 10, 5, 20, 5, 12}, 3, "   3: CCF    18  LE (R)         15    10   5    20   5", 0, 7, 12},
      // No data area: the table id is not read and left out.
      {{3, 20, 8}, 7, "   7: GNR     3            20   15                          tableid=", 0, 3, 8},
      {{112, 4, 40}, 12, "  12: SCA   112                 41               4", 0, 3, 29},
      {{56, 1, 8, 0, 0, 4, 3, 9, 0}, 20, "  20: NN2    56  EQ             23               8   4      FIP=29", 0, 9, 9},
      {{57}, 2, "   2: ???    57", -19018, 0, 0},
      {{120, 1, 2, 3}, 2, "   2: ???   120", -19018, 0, 0},
      {{67, 1, 0, 0, 0, 6, 0}, 2, "   2: SMF    67  like            8     0   0                PPA=0 SDA=0", 0, 7, 6},
      {{0}, 2, "   2: ???     0", -19018, 0, 0},
      {{222}, 2, "   2: ???   222", -19018, 0, 0},
      {{54}, 10000, "****: SIC    54", 0, 1, 0},
      {{110, 8, 17, 1}, 4, "   4: BCS   110  null                  8                    csid=     17", 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Decoded d = decode_one(c.ins, c.pc);
    EXPECT_EQ(d.lines, Lines{c.line});
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.branch, c.branch);
  }
}

TEST(Lister, OptypeDecoders) {
  struct Case {
    std::vector<std::int32_t> ins;
    std::string optype;
  };
  const Case cases[] = {
      {{16, -1, 0, 0, 0, 6}, "EQ (R) "},
      {{16, 9, 0, 0, 0, 6}, "      9"},
      {{142, 9, 0}, "       "},     // item 9 leaves the column blank
      {{142, 10, 0}, "Curnam "},
      {{22, 2, 0, 0, 0, 6}, "not lik"},  // texts are cut to the column
      {{118, 3, 0}, "changes"},
      {{118, 10, 0}, "isolati"},
      {{117, 2}, "rollbac"},
      {{119, 4, 0}, "Last   "},
      {{119, 2, 0}, "       "},
      {{145, 7, 0, 0, 0}, "       "},
      {{97, 11, 0, 0, 0, 0}, "     11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ins[0]);
    const Decoded d = decode_one(c.ins, 2);
    ASSERT_EQ(d.lines.size(), 1U);
    EXPECT_EQ(optype_of(d.lines[0] + std::string(30, ' ')), c.optype);
  }
}

TEST(Lister, LongLinesAreSplitAt79) {
  // RPL with appended numbers of 31 digits in all: 59 + 30 + 31 = 120 characters.
  const std::vector<std::int32_t> rpl = {96, 1, 0, 0, 0, 10000, 0, 0, 20000, 0, 0, 30000, 40000, 50000, 600000};
  const Decoded d = decode_one(rpl, 2);
  ASSERT_EQ(d.lines.size(), 2U);
  EXPECT_EQ(d.lines[0].size(), 79U);
  EXPECT_EQ(d.lines[1], " 2LO=30000 3BO=40000 3PR=50000 3LO=600000");
}

TEST(Lister, RunTimeModeShowsLiveValues) {
  std::vector<std::int32_t> data(64, 0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  const std::int32_t desc[3] = {100, 5, -1};
  std::int32_t status = 0;
  mdrcxc_c(&status, bytes, desc, reinterpret_cast<const std::uint8_t*>("12.5"), 0, 4);
  ASSERT_EQ(status, 0);
  const std::int32_t null_desc[3] = {120, 5, -1};
  mdrcxc_c(&status, bytes, null_desc, reinterpret_cast<const std::uint8_t*>(""), 0, 0);
  data[30 - 1 + 19] = -1;  // the scan state of the TDA at word 30
  data[30 - 1 + 24] = 77;  // its table id
  data[40] = -100;         // SEE's condition word

  EXPECT_EQ(decode_one({30, 100, 5}, 2, decode::mode_run_time, data).lines[0].substr(59), " value=12.5");
  EXPECT_EQ(decode_one({30, 120, 5}, 2, decode::mode_run_time, data).lines[0].substr(59), " value=NULL");
  // An invalid precision shows NULL too, even one whose value could not lie in the area.
  EXPECT_EQ(decode_one({30, 100, 0}, 2, decode::mode_run_time, data).lines[0].substr(59), " value=NULL");
  EXPECT_EQ(decode_one({30, 100, 1000}, 2, decode::mode_run_time, data).lines[0].substr(59), " value=NULL");
  EXPECT_EQ(decode_one({30, 100, 5}, 2, decode::mode_listing, data).lines[0].find("value"), std::string::npos);
  const std::string gnr = decode_one({3, 30, 8}, 2, decode::mode_run_time, data).lines[0];
  EXPECT_EQ(optype_of(gnr), "next   ");
  EXPECT_EQ(gnr.substr(59), " tableid=77");
  EXPECT_EQ(decode_one({119, 1, 40}, 2, decode::mode_listing, data).lines[0].substr(59), " sqlcode=   -100");
  std::int32_t packed = 0;
  std::int32_t st[2] = {0, -1};
  lrsqlstateint2_c(st, &packed, "42000", 0);
  data[40] = packed;
  EXPECT_EQ(decode_one({119, 1, 40}, 2, decode::mode_listing, data).lines[0].substr(59), " sqlstate=42000");
}

TEST(Lister, RowInstructionsMarkTheTraceBlock) {
  std::array<std::int32_t, trace::words> block{};
  decode_one({71, 3, 30, 4}, 2, decode::mode_scan, {}, block.data());  // GUX: TDA column only written
  EXPECT_EQ(block[trace::last_tda], 30);
  EXPECT_EQ(block[trace::record_pending], 0);
  block[trace::r_trace] = 1;
  decode_one({1, 40}, 2, decode::mode_scan, {}, block.data());
  EXPECT_EQ(block[trace::last_tda], 40);
  EXPECT_EQ(block[trace::record_pending], 1);
  block = {};
  decode_one({168, 30, 0, 0, 0, 0, 0, 4}, 2, decode::mode_scan, {}, block.data());  // COC: not a row instruction
  EXPECT_EQ(block[trace::last_tda], 0);
}

TEST(Lister, DisplayRowsNameOnlyOperandsOfTheInstruction) {
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    const std::string_view row = display::rows[static_cast<std::size_t>(op - 1)];
    if (row == display::unknown) {
      EXPECT_TRUE(is_refused(op)) << op;
      continue;
    }
    std::int32_t n = 0;
    for (char ch : row) {
      if (ch >= '0' && ch <= '9') {
        n = 10 * n + (ch - '0');
      } else {
        EXPECT_LT(n, instruction_info(op).length) << op;
        n = 0;
      }
    }
    EXPECT_LT(n, instruction_info(op).length) << op;
  }
}

// --- Whole programs ---------------------------------------------------------------------
Lines mnemonics_of(const Lines& lines) {
  Lines result;
  for (std::size_t i = 2; i < lines.size(); ++i) result.push_back(lines[i].substr(6, 3));
  return result;
}

Lines listing(const std::vector<std::int32_t>& program, std::int32_t mode, std::int32_t filter = 0) {
  OutputRecord out(400);
  dtdmp2_c(program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0, mode, filter, out.data());
  return out.lines();
}

TEST(Lister, ProgramListingsStopWhereTheModeSays) {
  // BEG, JMP +5 (to 7), END, SIC, END, and words that are no program.
  const std::vector<std::int32_t> jump_past_end = {41, 42, 5, 44, 0, 54, 44, 1, 999, 999};
  EXPECT_EQ(mnemonics_of(listing(jump_past_end, 0)), (Lines{"BEG", "JMP", "END", "SIC", "END"}));
  const std::vector<std::int32_t> marked = {41, 54, -1, 54};
  EXPECT_EQ(mnemonics_of(listing(marked, 1)), (Lines{"BEG", "SIC"}));
  EXPECT_EQ(mnemonics_of(listing(marked, 2)), (Lines{"BEG", "SIC", "???"}));
  const std::vector<std::int32_t> rows = {41, 1, 30, 54, 2, 31, 44, 0};
  const Lines filtered = listing(rows, 0, 1);
  ASSERT_EQ(filtered.size(), 4U);
  EXPECT_EQ(trimmed(filtered[1]), "  PC  Instr Code Optype   TDA  EIP   1BO 1BL   2BO 2BL  IDA");
  EXPECT_EQ(mnemonics_of(filtered), (Lines{"IGN", "IGP"}));
}

TEST(Lister, ScanFindsTheEndOfTheInstructions) {
  struct Case {
    std::vector<std::int32_t> program;
    std::int32_t end;
  };
  const Case cases[] = {
      {{41, 42, 5, 44, 0, 54, 44, 1, 999, 999}, 9},
      {{41, 44, 0, 7, 7}, 4},
      {{41, 54, 57, 44, 0}, -19018},
      {{41, 18, 1, 2}, -19018},  // cut inside an instruction
  };
  for (const Case& c : cases) {
    std::int32_t result = 0;
    const std::int32_t words = static_cast<std::int32_t>(c.program.size());
    const std::int32_t no_data = 0;
    OutputRecord out(10);
    dteop2(&result, c.program.data(), &words, nullptr, &no_data, out.data());
    EXPECT_EQ(result, c.end);
    EXPECT_EQ(out.words[listing::position], 0);  // nothing printed
  }
}

TEST(Lister, DamagedProgramIsListedUpToTheDamage) {
  const std::vector<std::int32_t> cut = {41, 54, 18, 1, 2};
  std::vector<std::int32_t> program = cut;
  program.resize(64, 0x7777);  // what lies behind the program must not be read
  OutputRecord out(400);
  dtdmp2_c(program.data(), static_cast<std::int32_t>(cut.size()), nullptr, 0, 2, 0, out.data());
  const Lines lines = out.lines();
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(mnemonics_of({lines[0], lines[1], lines[2], lines[3]}), (Lines{"BEG", "SIC"}));
  EXPECT_EQ(lines[4], "*** Damaged program: the instruction at position 3 runs past the program's end");
}

// --- The exported line writers give the decoder's texts ------------------------------------
// A line composed by a caller with the writers.
struct Composed {
  std::array<char, 160> chars{};
  std::int32_t length = 0;
  std::string text() const { return {chars.data(), static_cast<std::size_t>(length)}; }
};

std::string decoded_line(const std::vector<std::int32_t>& ins, std::int32_t mode,
                         const std::vector<std::int32_t>& data, std::int32_t* trace) {
  const Decoded d = decode_one(ins, 7, mode, data, trace);
  return d.lines.empty() ? "" : d.lines[0];
}

TEST(ListerWriters, OptypeDecodersMatchTheDecoder) {
  using Writer = void (*)(char*, std::int32_t*, std::int32_t);
  struct Case {
    Writer writer;
    std::string_view mnemonic;  // an instruction that shows its operand 1 through the writer
  };
  const Case cases[] = {{dtcop2_c, "CCF"}, {dtfop2_c, "SFB"}, {dtaop2_c, "ADD"}, {dtmop2_c, "MCF"},
                        {dtdao2_c, "DTA"}, {dtddo2_c, "DTD"}, {dtdtt2_c, "TDD"}, {dtdty2_c, "TDC"},
                        {dttrm2_c, "STM"}, {dttro2_c, "TRM"}, {dttrr2_c, "ETR"}, {dtpop2_c, "TRU"},
                        {dtilf2_c, "AGB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    const std::int32_t op = opcode_of(c.mnemonic);
    const std::int32_t operand = c.mnemonic == "AGB" ? 3 : 1;
    for (std::int32_t code = -7; code <= 18; ++code) {
      std::vector<std::int32_t> ins(static_cast<std::size_t>(instruction_info(op).length), 0);
      ins[0] = op;
      ins[static_cast<std::size_t>(operand)] = code;
      Composed line;
      c.writer(line.chars.data(), &line.length, code);
      const std::string decoded = decoded_line(ins, decode::mode_listing, {}, nullptr) + std::string(30, ' ');
      EXPECT_EQ(line.text().substr(17, 7), decoded.substr(17, 7)) << code;
    }
  }
}

TEST(ListerWriters, ComposedLinesMatchTheDecoder) {
  std::vector<std::int32_t> data(80, 0);
  data[30 - 1 + 0] = 1;    // TDA at 30: index only, scan state "current", table id 66
  data[30 - 1 + 19] = 1;
  data[30 - 1 + 24] = 66;
  data[50 - 1 + 24] = 88;  // index area at 50
  const std::string blank_template = "xxxx: xxxxx  xx" + std::string(44, ' ');
  const auto compose = [&](std::int32_t op, const auto& write) {
    Composed line;
    dtapc2_c(line.chars.data(), &line.length, blank_template.data(), 0,
             static_cast<std::int32_t>(blank_template.size()));
    dtcci2_c(line.chars.data(), &line.length, 7, 0, 4);
    const std::string_view mnemonic = instruction_info(op).mnemonic;
    dtins2_c(line.chars.data(), &line.length, mnemonic.data(), 0, static_cast<std::int32_t>(mnemonic.size()),
             op);
    write(line.chars.data(), &line.length);
    while (line.length > 0 && line.chars[static_cast<std::size_t>(line.length - 1)] == ' ') --line.length;
    return line.text();
  };
  const auto d = data.data();
  const auto n = static_cast<std::int32_t>(data.size());
  std::array<std::int32_t, trace::words> decoder_block{};
  std::array<std::int32_t, trace::words> writer_block{};
  decoder_block[trace::r_trace] = writer_block[trace::r_trace] = 1;

  // GNX listed: Ix-Only, a row instruction's TDA, EIP, IDA and the index id.
  EXPECT_EQ(compose(opcode_of("GNX"),
                    [&](char* l, std::int32_t* len) {
                      dttda2_c(l, len, 30, writer_block.data());
                      dteip2_c(l, len, 7, 4);
                      dtida2_c(l, len, 50);
                      dtiid2_c(l, len, d, n, 30, 50);
                    }),
            decoded_line({6, 50, 30, 4}, decode::mode_listing, data, decoder_block.data()));
  EXPECT_EQ(writer_block, decoder_block);
  // GNR at run time: the scan state and the table id.
  EXPECT_EQ(compose(opcode_of("GNR"),
                    [&](char* l, std::int32_t* len) {
                      dttdc2_c(l, len, d, n, 30, decode::mode_run_time);
                      dttda2_c(l, len, 30, writer_block.data());
                      dteip2_c(l, len, 7, 9);
                      dttid2_c(l, len, d, n, 30);
                    }),
            decoded_line({3, 30, 9}, decode::mode_run_time, data, decoder_block.data()));
  // TND: a datetime type, a field in the TDA column, operand columns and appended texts.
  EXPECT_EQ(compose(opcode_of("TND"),
                    [&](char* l, std::int32_t* len) {
                      dtdty2_c(l, len, 3);
                      dtdtx2_c(l, len, 5);
                      dtcci2_c(l, len, 100, 35, 5);
                      dtcci2_c(l, len, 12, 41, 3);
                      dtcci2_c(l, len, 200, 45, 5);
                      dtcci2_c(l, len, 4, 51, 3);
                      dtapc2_c(l, len, " Scale=", 0, 7);
                      dtapi2_c(l, len, 6);
                    }),
            decoded_line({102, 5, 3, 100, 12, 6, 200, 4}, decode::mode_listing, data, nullptr));
  // CXF: a reversed comparison and a TDA column that marks nothing.
  writer_block = decoder_block = {};
  EXPECT_EQ(compose(opcode_of("CXF"),
                    [&](char* l, std::int32_t* len) {
                      dtcop2_c(l, len, -2);
                      dtcid2_c(l, len, 30);
                      dteip2_c(l, len, 7, 11);
                      for (const auto& [column, width] : {std::pair{35, 5}, {41, 3}, {45, 5}, {51, 3}}) {
                        dtcci2_c(l, len, 0, column, width);
                      }
                      dtida2_c(l, len, 50);
                      dtapc2_c(l, len, " 1LO=", 0, 5);
                      dtapi2_c(l, len, 0);
                      dtapc2_c(l, len, " 2LO=", 0, 5);
                      dtapi2_c(l, len, 0);
                    }),
            decoded_line({202, -2, 0, 0, 0, 0, 0, 0, 50, 30, 11}, decode::mode_listing, data,
                         decoder_block.data()));
  EXPECT_EQ(decoder_block, writer_block);
  // Fields outside the 160 characters and a line already full are left alone.
  Composed full;
  const std::string long_text(170, 'y');
  dtapc2_c(full.chars.data(), &full.length, long_text.data(), 0, 170);
  dtcci2_c(full.chars.data(), &full.length, 1, 158, 4);
  dtcci2_c(full.chars.data(), &full.length, 1, -1, 4);
  dtapi2_c(full.chars.data(), &full.length, 5);
  EXPECT_EQ(full.text(), std::string(160, 'y'));
}

// The compiled LIKE pattern of IMC goes to the log before the instruction's line; a pattern
// whose words or literals lie outside its pool record or the data area is not read there.
class ListerPattern : public tavik::testing::ProcessPoolTest {
 protected:
  ListerPattern() : ProcessPoolTest(4096) {}
  // An external pattern program in a pool record of `words` words: RETRY, SMC offset
  // length, then FSTEPs to the record's end, the last one cut by it when the record
  // leaves an odd number of words for them. Its length word says `length` (0: the
  // record's end). The data area names the record in its word 4.
  std::vector<std::int32_t> data_naming_pattern(std::int32_t length, std::int32_t literal) {
    using namespace tavik::like;
    const std::int32_t r = pool_.alloc(4 * 8);
    std::int32_t* w = pool_.p() + (r - 1);
    const std::int32_t words = pool_.words_of(r);
    std::fill_n(w, words, op_fstep);
    const std::int32_t head[] = {length != 0 ? length : words + 1, 0, 0, op_retry, op_smc, literal, 3};
    std::copy(std::begin(head), std::end(head), w);
    std::vector<std::int32_t> data(8, 0);
    data[3] = r;
    std::copy_n("abc", 3, reinterpret_cast<char*>(data.data()) + 20);
    return data;
  }
};

TEST_F(ListerPattern, PatternIsPrintedInsideItsRecordAndTheDataArea) {
  const std::vector<std::int32_t> imc = {26, 1, 4, 0, 0, 0};
  OutputRecord log(0);
  std::array<std::int32_t, trace::words> block{};
  std::int32_t result[decode::words] = {0, 0, 0, decode::mode_listing};
  const auto listed = [&](const std::vector<std::int32_t>& data) {
    lines().clear();
    dttin2_c(result, imc.data(), 6, data.data(), static_cast<std::int32_t>(data.size()), 2, block.data(), 0,
             log.data());
    return text_lines();
  };
  const Lines sound = listed(data_naming_pattern(0, 20));
  ASSERT_GE(sound.size(), 5U);
  EXPECT_EQ(sound[3], "  5: SMC   'abc'");
  EXPECT_EQ(sound[4], "  8: FSTEP  8");
  // A literal behind the data area is not shown; a length word past the record lists the
  // record's instructions only.
  EXPECT_EQ(listed(data_naming_pattern(0, 40)).at(3), "  5: SMC   ''");
  Lines long_program = listed(data_naming_pattern(4000, 20));
  long_program[0] = sound[0];
  EXPECT_EQ(long_program, sound);
}

TEST(Lister, FullOutputRecordKeepsCountingTheNeed) {
  std::vector<std::int32_t> pool_word = {42};
  OutputRecord out(10);  // 28 bytes of text
  dtlsd2_c(pool_word.data(), 1, out.data(), 5);  // 11 characters and the line end fit
  const std::vector<std::int32_t> program = {41, 44, 0};
  dtdmp2_c(program.data(), 3, nullptr, 0, 0, 0, out.data());
  EXPECT_EQ(out.lines(), Lines{"-----    42"});
  EXPECT_EQ(out.words[listing::position], 12 + 4 * 60);
  dtend(out.data());
  EXPECT_EQ(out.words[listing::position], 3 + (12 + 240) / 4);
  EXPECT_EQ(out.words[listing::text_offset], 3);
  EXPECT_TRUE(out.guards_intact());

  OutputRecord empty(10);
  dtend(empty.data());
  EXPECT_EQ(empty.words[listing::position], 4);
}

}  // namespace

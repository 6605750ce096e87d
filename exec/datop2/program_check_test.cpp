// The load-time check: sound programs pass, and a program damaged in any of the ways a
// damaged disk copy could be is refused with -19018 at the failing instruction.
#include "exec/datop2/program_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exec/datop2/instruction_set.h"

namespace tavik::exec {
namespace {

constexpr std::int32_t data_bytes = 4000;
constexpr std::int32_t constant_word = 801;  // constant area from byte 3200

// A program assembled instruction by instruction; emit() gives the instruction's position.
struct Assembler {
  std::vector<std::int32_t> code{op::beg};
  std::int32_t emit(std::string_view mnemonic, std::vector<std::int32_t> operands = {}) {
    const std::int32_t position = static_cast<std::int32_t>(code.size()) + 1;
    code.push_back(opcode_of(mnemonic));
    code.insert(code.end(), operands.begin(), operands.end());
    return position;
  }
  std::int32_t& at(std::int32_t position, std::int32_t operand = 0) {
    return code[static_cast<std::size_t>(position - 1 + operand)];
  }
};

// One sound program that holds every kind of operand the check looks at; the positions of
// its instructions for the damage cases below.
struct Sample {
  Assembler a;
  std::int32_t mvc, tda, gnx, ccf, cxf, cvi, cin, mv2, jmp, exi, rp2, cc2, cn2, mlo, sus, end;
  Sample() {
    mvc = a.emit("MVC", {100, 20, 200, 10});                       // 21 bytes at 100, 11 at 200
    tda = a.emit("IGN", {2});                                      // TDA at word 2
    gnx = a.emit("GNX", {2, 40, 0});                               // branch set below
    ccf = a.emit("CCF", {6, 300, 5, 400, 5, 0});
    cxf = a.emit("CXF", {1, 500, 10, 520, 600, 10, -1, 3, 0, 0});   // NCHAR: 31 bytes at 500 and 600
    cvi = a.emit("CVI", {700, 65535});
    cin = a.emit("CIN", {710, 10, 999});                           // data word 999: bytes 3996..3999
    mv2 = a.emit("MV2", {800, 16, 8});                             // constant bytes 3216..3223
    mlo = a.emit("MLO", {900, 99, 0, 920, 99, 0});
    sus = a.emit("SUS", {1000, 30, 1040, 1100, 30, -1, 1140, 5, -1, 5});  // no FOR length
    exi = a.emit("EXI", {0});
    rp2 = a.emit("RP2", {8, 2, 0, 0, 6, 0, 0});
    cc2 = a.emit("CC2", {1, 1200, 0, 4, 5, 0, 9, 0});
    cn2 = a.emit("CN2", {2, 1300, 32, 5, 5, 0, 0, 0});
    a.at(rp2, 7) = cn2 + 9 - rp2;
    jmp = a.emit("JMP", {0});
    end = a.emit("END", {0});
    a.at(gnx, 3) = end - gnx;
    a.at(ccf, 6) = jmp - ccf;
    a.at(cxf, 10) = end - cxf;
    a.at(exi, 1) = rp2 - exi;
    a.at(jmp, 1) = gnx - jmp;
  }
};

ProgramStorage storage() { return {data_bytes, constant_word}; }

TEST(ProgramCheck, AcceptsSoundPrograms) {
  Sample s;
  std::vector<bool> starts;
  const ProgramCheck check = check_program(s.a.code, storage(), &starts);
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.position, 0);
  ASSERT_EQ(starts.size(), s.a.code.size());
  EXPECT_TRUE(starts[0]);
  EXPECT_TRUE(starts[static_cast<std::size_t>(s.cc2 - 1)]);
  EXPECT_FALSE(starts[static_cast<std::size_t>(s.cc2)]);

  // The smallest program, and a 16-bit copy of one decoded through the same table.
  EXPECT_EQ(check_program(std::vector<std::int32_t>{op::beg}, storage()).code, 0);
  Assembler small;
  const std::int32_t mvb = small.emit("MVB", {10, 20, 8});
  small.emit("JMP", {mvb - 6});
  std::vector<std::int16_t> narrow(small.code.begin(), small.code.end());
  EXPECT_EQ(check_program(narrow, {64, 0}).code, 0);
  narrow[2] = 60;  // MVB's target 60..67 leaves a 64-byte area
  EXPECT_EQ(check_program(narrow, {64, 0}).position, mvb);
}

TEST(ProgramCheck, RefusesDamagedPrograms) {
  struct Case {
    std::string name;
    std::function<std::int32_t(Sample&, ProgramStorage&)> damage;  // returns the failing position
  };
  const std::vector<Case> cases = {
      {"empty", [](Sample& s, ProgramStorage&) { s.a.code.clear(); return 1; }},
      {"first word not BEG", [](Sample& s, ProgramStorage&) { s.a.at(1) = op::jmp; return 1; }},
      {"opcode 0", [](Sample& s, ProgramStorage&) { s.a.at(s.cvi) = 0; return s.cvi; }},
      {"opcode 222", [](Sample& s, ProgramStorage&) { s.a.at(s.cvi) = 222; return s.cvi; }},
      {"refused opcode", [](Sample& s, ProgramStorage&) { s.a.at(s.cvi) = 57; return s.cvi; }},
      {"last instruction cut", [](Sample& s, ProgramStorage&) { s.a.code.pop_back(); return s.end; }},
      {"last instruction runs on", [](Sample& s, ProgramStorage&) {
         s.a.at(s.end) = s.a.at(s.end, 1) = opcode_of("SIC");
         return s.end + 1;
       }},
      {"no room for the result vector", [](Sample&, ProgramStorage& st) { st.data_bytes = 51; return 1; }},
      {"branch into an instruction", [](Sample& s, ProgramStorage&) { s.a.at(s.gnx, 3) += 1; return s.gnx; }},
      {"branch past the end", [](Sample& s, ProgramStorage&) { s.a.at(s.jmp, 1) = 3; return s.jmp; }},
      {"branch before the start", [](Sample& s, ProgramStorage&) { s.a.at(s.jmp, 1) = -s.jmp; return s.jmp; }},
      {"return point into an instruction", [](Sample& s, ProgramStorage&) { s.a.at(s.exi, 1) = 1; return s.exi; }},
      {"value past the data area", [](Sample& s, ProgramStorage&) { s.a.at(s.mvc, 1) = data_bytes - 20; return s.mvc; }},
      {"negative offset", [](Sample& s, ProgramStorage&) { s.a.at(s.mvc, 3) = -1; return s.mvc; }},
      {"length reaching past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.ccf, 5) = data_bytes; return s.ccf; }},
      {"national value past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.cxf, 6) = data_bytes - 20; return s.cxf; }},
      {"length field past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.cxf, 4) = data_bytes - 1; return s.cxf; }},
      {"optional length operand given past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.sus, 9) = data_bytes; return s.sus; }},
      {"LOB value past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.mlo, 4) = data_bytes - 12; return s.mlo; }},
      {"TDA word index 0", [](Sample& s, ProgramStorage&) { s.a.at(s.tda, 1) = 0; return s.tda; }},
      {"TDA reaching past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.gnx, 2) = 1000 - 28 + 1; return s.gnx; }},
      {"data word past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.cin, 3) = 1000; return s.cin; }},
      {"CVI value above 65535", [](Sample& s, ProgramStorage&) { s.a.at(s.cvi, 2) = 65536; return s.cvi; }},
      {"relation code outside 1..6", [](Sample& s, ProgramStorage&) { s.a.at(s.ccf, 1) = 7; return s.ccf; }},
      {"constant past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.mv2, 2) = 800 - 7; return s.mv2; }},
      {"no constant area", [](Sample& s, ProgramStorage& st) { st.constant_word = 0; return s.mv2; }},
      {"data area smaller than declared use", [](Sample& s, ProgramStorage& st) { st.data_bytes = 3999; return s.cin; }},
      {"RP2 chain head not a compare entry", [](Sample& s, ProgramStorage&) { s.a.at(s.rp2, 1) = 9; return s.rp2; }},
      {"RP2 chain link into an instruction", [](Sample& s, ProgramStorage&) { s.a.at(s.cc2, 7) = 3; return s.rp2; }},
      {"RP2 chain leaving its entries", [](Sample& s, ProgramStorage&) { s.a.at(s.cn2, 7) = 9; return s.rp2; }},
      {"RP2 end inside an entry", [](Sample& s, ProgramStorage&) { s.a.at(s.rp2, 7) -= 2; return s.rp2; }},
      {"RP2 target past the area", [](Sample& s, ProgramStorage&) { s.a.at(s.rp2, 5) = data_bytes; return s.rp2; }},
      {"CC2 second target into an instruction", [](Sample& s, ProgramStorage&) { s.a.at(s.cn2, 6) = 4; return s.cn2; }},
  };
  for (const Case& c : cases) {
    Sample s;
    ProgramStorage st = storage();
    const std::int32_t position = c.damage(s, st);
    std::vector<bool> starts{true};
    const ProgramCheck check = check_program(s.a.code, st, &starts);
    EXPECT_EQ(check.code, err_invalid_program) << c.name;
    EXPECT_EQ(check.position, position) << c.name;
    EXPECT_EQ(starts, std::vector<bool>{true}) << c.name;  // left alone on a refusal
  }
}

// One instruction per kind of operand, at the edge of what its kind allows: sound as
// given, refused when the named operand is moved one step past the edge.
TEST(ProgramCheck, HoldsEachOperandKindToItsEdge) {
  struct Case {
    std::string_view mnemonic;
    std::vector<std::int32_t> operands;
    std::int32_t operand;  // the operand to damage
    std::int32_t damaged;
  };
  const std::vector<Case> cases = {
      {"NN2", {14, 10, 0, 0, 0, 0, 0, 0}, 1, 15},                   // test code 1..14
      {"TVT", {2, data_bytes - 1, 0}, 2, data_bytes},                // a value must start inside
      {"CVI", {data_bytes - 3, -1}, 2, -2},                          // -1 or 0..65535
      {"CVI", {data_bytes - 3, 0}, 1, data_bytes - 2},               // three bytes
      {"MXF", {1, 10, 5, -1, 1000, 1, 0, 0}, 5, 1001},               // one-word slot
      {"ISN", {2, 999}, 2, 1000},                                    // two-word scan position
      {"SKP", {2, 991}, 2, 992},                                     // ten-word key bound
      {"RSK", {991}, 1, 992},                                        // the same record, not a TDA
      {"SEE", {0, 999}, 2, 1000},                                    // 0-based data word
      {"SFB", {1, 0, 5, data_bytes - 10, 10}, 5, 11},                // MAX: a byte length ...
      {"SFB", {3, 0, 5, data_bytes - 3, 2}, 4, data_bytes - 2},       // ... SUM: a precision's size,
      {"SFB", {3, 0, 5, data_bytes - 12, 20}, 4, data_bytes - 11},    // not the precision in bytes
      {"SFH", {2, 0, 5, 0, 4, data_bytes - 20, 20}, 6, data_bytes - 19},  // MIN's value: bytes
      {"TRL", {1, data_bytes - 10, 10}, 1, 4},                       // functions 4, 5 fold NCHAR
      {"UOP", {1, data_bytes - 129, 128, -1}, 2, data_bytes - 128},  // 129-byte user name
      {"SDC", {9, data_bytes - 128, 128}, 3, 129},
      {"MV2", {0, 800 - 8, 8}, 3, 9},                                // constant area ends with the data area
      {"CC2", {1, 0, 800 - 5, 4, 4, 0, 0, 0}, 4, 5},
      {"ILB", {2, 100, 999, 0, data_bytes - 31, 10, -1, 3}, 6, 11},  // NCHAR source: 31 bytes
      {"DTD", {5, 0, 0, 0, 0, 0, 0, 0}, 1, 6},
      {"DTA", {1, data_bytes - 6, 8, 0, 8}, 2, data_bytes - 5},    // datetime form of precision 8
      // A datetime in the instructions that give it a scale too is held to its precision's
      // bytes alone, as the machine reads it: a DATE's 6, a TIMESTAMP(6)'s 12.
      {"TND", {3, 1, data_bytes - 6, 8, 0, 0, 5}, 3, data_bytes - 5},
      {"TDC", {3, data_bytes - 12, 20, 6, 0, 26, -1}, 2, data_bytes - 11},
      {"AGE", {976}, 1, 977},                                        // error reports read words 21, 24 at it
      // A fixed first value of a concatenation holds the second value's maximum too.
      {"APC", {data_bytes - 9, 4, 0, 4}, 4, 5},
      {"APX", {data_bytes - 9, 4, -1, 0, 4, -1, 1}, 5, 5},
      {"AUV", {data_bytes - 25, 4, -1, 0, 4, -1}, 5, 5},
  };
  for (const Case& c : cases) {
    Assembler a;
    const std::int32_t position = a.emit(c.mnemonic, c.operands);
    a.emit("END", {0});
    EXPECT_EQ(check_program(a.code, storage()).code, 0) << c.mnemonic << " " << c.operand;
    a.at(position, c.operand) = c.damaged;
    const ProgramCheck check = check_program(a.code, storage());
    EXPECT_EQ(check.code, err_invalid_program) << c.mnemonic << " " << c.operand;
    EXPECT_EQ(check.position, position) << c.mnemonic << " " << c.operand;
  }
}

}  // namespace
}  // namespace tavik::exec

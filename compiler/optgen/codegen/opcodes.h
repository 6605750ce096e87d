// The instructions the code generator emits, by their names in the MAE's instruction table.
#pragma once

#include <cstdint>

#include "exec/datop2/instruction_set.h"

namespace tavik::compiler::codegen::op {

// Gives the code generator one named constant for each instruction it emits, looked up by mnemonic
// in the interpreter's instruction table. Each constant is its mnemonic in lower case, and because
// it is constexpr the lookup happens while compiling. The numbers are thus kept in one place, and
// the order of the lines here means nothing. The constants go as the opcode argument to the qbemt
// routines, whose remaining arguments become the operands, and instruction_info takes them to find
// an instruction's length and the position of its branch operand.
inline constexpr std::int32_t beg = exec::opcode_of("BEG");
inline constexpr std::int32_t end = exec::opcode_of("END");
inline constexpr std::int32_t jmp = exec::opcode_of("JMP");
// Takes a place and a width in bytes. The width has to cover the indicator byte too, so a
// character value of length 10 is set to NULL with width 11.
inline constexpr std::int32_t snv = exec::opcode_of("SNV");
// Operands are target, source and byte count. The bytes are not converted, so both sides must have
// the same layout.
inline constexpr std::int32_t mvb = exec::opcode_of("MVB");
// Operands are target, target length, source and source length, so the two lengths may differ. For
// the national types MUC is emitted in its place with the same operands.
inline constexpr std::int32_t mvc = exec::opcode_of("MVC");
// Moves a number between places of different size; each place is followed by its own size operand.
inline constexpr std::int32_t mvn = exec::opcode_of("MVN");
inline constexpr std::int32_t mvp = exec::opcode_of("MVP");
inline constexpr std::int32_t muc = exec::opcode_of("MUC");
// Operands are the number of the user value from 1 to 4, its place, its length and the place of
// its current length.
inline constexpr std::int32_t uop = exec::opcode_of("UOP");
// Operands are the type code, the place, the length, and the byte behind the value for a varying
// type or -1 for a fixed one.
inline constexpr std::int32_t vdt = exec::opcode_of("VDT");
// The second operand says where to go on when the insert fails. Given the instruction's own
// length, it leads to the next instruction.
inline constexpr std::int32_t ins = exec::opcode_of("INS");
inline constexpr std::int32_t mpr = exec::opcode_of("MPR");
inline constexpr std::int32_t ref = exec::opcode_of("REF");
inline constexpr std::int32_t drp = exec::opcode_of("DRP");
// Compares two sized numbers. Its last operand is a branch, emitted as 0 and patched once the
// label is known.
inline constexpr std::int32_t cnt = exec::opcode_of("CNT");
inline constexpr std::int32_t cnf = exec::opcode_of("CNF");
inline constexpr std::int32_t tvt = exec::opcode_of("TVT");
inline constexpr std::int32_t szv = exec::opcode_of("SZV");
// Operands are the place of a number and its precision. COUNT over rows emits one for each row.
inline constexpr std::int32_t siv = exec::opcode_of("SIV");
inline constexpr std::int32_t trn = exec::opcode_of("TRN");
inline constexpr std::int32_t sfb = exec::opcode_of("SFB");
inline constexpr std::int32_t sfh = exec::opcode_of("SFH");
inline constexpr std::int32_t sfe = exec::opcode_of("SFE");
inline constexpr std::int32_t sbf = exec::opcode_of("SBF");
inline constexpr std::int32_t rsk = exec::opcode_of("RSK");
inline constexpr std::int32_t ind = exec::opcode_of("IND");
inline constexpr std::int32_t tdd = exec::opcode_of("TDD");
// Its operand is the index of a routine's status descriptor, kept in the routine-call record.
inline constexpr std::int32_t cal = exec::opcode_of("CAL");
inline constexpr std::int32_t seq = exec::opcode_of("SEQ");
inline constexpr std::int32_t cpt = exec::opcode_of("CPT");
inline constexpr std::int32_t cxt = exec::opcode_of("CXT");
inline constexpr std::int32_t sbx = exec::opcode_of("SBX");
inline constexpr std::int32_t shx = exec::opcode_of("SHX");
inline constexpr std::int32_t sex = exec::opcode_of("SEX");
inline constexpr std::int32_t sdt = exec::opcode_of("SDT");
inline constexpr std::int32_t sdi = exec::opcode_of("SDI");
inline constexpr std::int32_t apx = exec::opcode_of("APX");
inline constexpr std::int32_t dta = exec::opcode_of("DTA");
inline constexpr std::int32_t dtd = exec::opcode_of("DTD");
inline constexpr std::int32_t dtt = exec::opcode_of("DTT");
inline constexpr std::int32_t srs = exec::opcode_of("SRS");
inline constexpr std::int32_t tru = exec::opcode_of("TRU");
inline constexpr std::int32_t mod = exec::opcode_of("MOD");
inline constexpr std::int32_t nfc = exec::opcode_of("NFC");
inline constexpr std::int32_t ras = exec::opcode_of("RAS");
inline constexpr std::int32_t ran = exec::opcode_of("RAN");
inline constexpr std::int32_t trt = exec::opcode_of("TRT");
inline constexpr std::int32_t trg = exec::opcode_of("TRG");
inline constexpr std::int32_t mul = exec::opcode_of("MUL");
inline constexpr std::int32_t ulx = exec::opcode_of("ULX");
inline constexpr std::int32_t sus = exec::opcode_of("SUS");
inline constexpr std::int32_t usu = exec::opcode_of("USU");
inline constexpr std::int32_t trx = exec::opcode_of("TRX");
inline constexpr std::int32_t pst = exec::opcode_of("PST");
inline constexpr std::int32_t psu = exec::opcode_of("PSU");
inline constexpr std::int32_t rep = exec::opcode_of("REP");
inline constexpr std::int32_t reu = exec::opcode_of("REU");
inline constexpr std::int32_t tal = exec::opcode_of("TAL");
inline constexpr std::int32_t tau = exec::opcode_of("TAU");
inline constexpr std::int32_t rpx = exec::opcode_of("RPX");
inline constexpr std::int32_t snx = exec::opcode_of("SNX");
inline constexpr std::int32_t pox = exec::opcode_of("POX");
inline constexpr std::int32_t tnd = exec::opcode_of("TND");
inline constexpr std::int32_t chl = exec::opcode_of("CHL");
inline constexpr std::int32_t asc = exec::opcode_of("ASC");
inline constexpr std::int32_t ifu = exec::opcode_of("IFU");
inline constexpr std::int32_t chr = exec::opcode_of("CHR");
inline constexpr std::int32_t ufi = exec::opcode_of("UFI");
inline constexpr std::int32_t dtw = exec::opcode_of("DTW");
inline constexpr std::int32_t mvw = exec::opcode_of("MVW");
inline constexpr std::int32_t mcw = exec::opcode_of("MCW");
inline constexpr std::int32_t cuw = exec::opcode_of("CUW");
inline constexpr std::int32_t mpw = exec::opcode_of("MPW");
inline constexpr std::int32_t mtw = exec::opcode_of("MTW");
inline constexpr std::int32_t cnc = exec::opcode_of("CNC");
inline constexpr std::int32_t tcd = exec::opcode_of("TCD");
inline constexpr std::int32_t muv = exec::opcode_of("MUV");
inline constexpr std::int32_t muw = exec::opcode_of("MUW");
inline constexpr std::int32_t ccw = exec::opcode_of("CCW");
inline constexpr std::int32_t ccu = exec::opcode_of("CCU");
inline constexpr std::int32_t ccn = exec::opcode_of("CCN");
inline constexpr std::int32_t cuc = exec::opcode_of("CUC");
inline constexpr std::int32_t tdc = exec::opcode_of("TDC");
inline constexpr std::int32_t tdn = exec::opcode_of("TDN");
inline constexpr std::int32_t dtc = exec::opcode_of("DTC");
inline constexpr std::int32_t mtv = exec::opcode_of("MTV");
inline constexpr std::int32_t mtc = exec::opcode_of("MTC");
inline constexpr std::int32_t mtu = exec::opcode_of("MTU");
inline constexpr std::int32_t mpv = exec::opcode_of("MPV");
inline constexpr std::int32_t mtp = exec::opcode_of("MTP");
inline constexpr std::int32_t mlo = exec::opcode_of("MLO");
inline constexpr std::int32_t ilb = exec::opcode_of("ILB");

}  // namespace tavik::compiler::codegen::op

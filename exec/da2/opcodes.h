// The opcodes the interpreter and its handlers name beyond those of the instruction table's
// own `op` names, taken from the table by mnemonic: the numbers live only in the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "exec/datop2/instruction_set.h"

namespace tavik::exec {

namespace op {
// Row access (built with the row access layer).
inline constexpr std::int32_t ign = known_opcode("IGN"), igp = known_opcode("IGP"), gnr = known_opcode("GNR"),
                              gpr = known_opcode("GPR"), gur = known_opcode("GUR"), gnx = known_opcode("GNX"),
                              gpx = known_opcode("GPX"), lsr = known_opcode("LSR"), pfu = known_opcode("PFU"),
                              ins = known_opcode("INS"), upd = known_opcode("UPD"), del = known_opcode("DEL"),
                              loa = known_opcode("LOA"), srt = known_opcode("SRT"), drp = known_opcode("DRP"),
                              rsk = known_opcode("RSK"), gux = known_opcode("GUX"), ind = known_opcode("IND"),
                              dla = known_opcode("DLA"), ref = known_opcode("REF"), wfr = known_opcode("WFR"),
                              mrg = known_opcode("MRG"), fms = known_opcode("FMS"), mpr = known_opcode("MPR"),
                              agb = known_opcode("AGB"), agh = known_opcode("AGH"), age = known_opcode("AGE");
// Moves, conversions, arithmetic and session values.
inline constexpr std::int32_t snv = known_opcode("SNV"), mvc = known_opcode("MVC"), mvp = known_opcode("MVP"),
                              mvb = known_opcode("MVB"), muc = known_opcode("MUC"), mtc = known_opcode("MTC"),
                              mcw = known_opcode("MCW"), mvn = known_opcode("MVN"), cin = known_opcode("CIN"),
                              cni = known_opcode("CNI"), add = known_opcode("ADD"), sub = known_opcode("SUB"),
                              mul = known_opcode("MUL"), div = known_opcode("DIV"), sic = known_opcode("SIC"),
                              sun = known_opcode("SUN"), uop = known_opcode("UOP"), sdt = known_opcode("SDT"),
                              dtc = known_opcode("DTC"), dta = known_opcode("DTA"), dtd = known_opcode("DTD"),
                              dtt = known_opcode("DTT"), ras = known_opcode("RAS"), ran = known_opcode("RAN");
// Value set-up and moves between kinds of value (character, national, binary, numeric,
// datetime), with their conversions.
inline constexpr std::int32_t siv = known_opcode("SIV"), szv = known_opcode("SZV"), sdv = known_opcode("SDV"),
                              srs = known_opcode("SRS"), vdt = known_opcode("VDT"), mtv = known_opcode("MTV"),
                              mvw = known_opcode("MVW"), mtu = known_opcode("MTU"), muv = known_opcode("MUV"),
                              mtp = known_opcode("MTP"), mtw = known_opcode("MTW"), mpv = known_opcode("MPV"),
                              mpw = known_opcode("MPW"), ccu = known_opcode("CCU"), ccw = known_opcode("CCW"),
                              cuc = known_opcode("CUC"), cuw = known_opcode("CUW"), cnc = known_opcode("CNC"),
                              ccn = known_opcode("CCN"), tcd = known_opcode("TCD"), tdc = known_opcode("TDC"),
                              tdn = known_opcode("TDN"), tdd = known_opcode("TDD"), tnd = known_opcode("TND"),
                              trn = known_opcode("TRN"), tru = known_opcode("TRU"), trx = known_opcode("TRX"),
                              imx = known_opcode("IMX"), rmx = known_opcode("RMX"), apx = known_opcode("APX");
// Scalar functions: numeric, character and national strings, datetime parts.
inline constexpr std::int32_t nfc = known_opcode("NFC"), mod = known_opcode("MOD"), trg = known_opcode("TRG"),
                              trt = known_opcode("TRT"), chr = known_opcode("CHR"), asc = known_opcode("ASC"),
                              ufi = known_opcode("UFI"), ifu = known_opcode("IFU"), chl = known_opcode("CHL"),
                              dtw = known_opcode("DTW"), ulx = known_opcode("ULX"), pst = known_opcode("PST"),
                              psu = known_opcode("PSU"), pox = known_opcode("POX"), rep = known_opcode("REP"),
                              reu = known_opcode("REU"), rpx = known_opcode("RPX"), snx = known_opcode("SNX"),
                              sus = known_opcode("SUS"), usu = known_opcode("USU"), tal = known_opcode("TAL"),
                              tau = known_opcode("TAU");
// Compare and branch.
inline constexpr std::int32_t cbf = known_opcode("CBF"), cbt = known_opcode("CBT"), ccf = known_opcode("CCF"),
                              cct = known_opcode("CCT"), cnf = known_opcode("CNF"), cnt = known_opcode("CNT"),
                              tvf = known_opcode("TVF"), tvt = known_opcode("TVT"), jmc = known_opcode("JMC"),
                              tfn = known_opcode("TFN"), mxf = known_opcode("MXF"), mxt = known_opcode("MXT"),
                              cxf = known_opcode("CXF"), cxt = known_opcode("CXT");
// Compound statements, diagnostics and service exits.
inline constexpr std::int32_t ipr = known_opcode("IPR"), bcs = known_opcode("BCS"), ecs = known_opcode("ECS"),
                              sca = known_opcode("SCA"), see = known_opcode("SEE"), sdi = known_opcode("SDI"),
                              sdc = known_opcode("SDC"), cal = known_opcode("CAL"), cac = known_opcode("CAC"),
                              opn = known_opcode("OPN"), clo = known_opcode("CLO"), str = known_opcode("STR"),
                              etr = known_opcode("ETR"), stm = known_opcode("STM"), lea = known_opcode("LEA"),
                              smk = known_opcode("SMK"), rmk = known_opcode("RMK"), seq = known_opcode("SEQ"),
                              brk = known_opcode("BRK"), gdi = known_opcode("GDI"), gdc = known_opcode("GDC");
// Older instructions rebuilt in an extended form.
inline constexpr std::int32_t tlu = known_opcode("TLU");
}  // namespace op

}  // namespace tavik::exec

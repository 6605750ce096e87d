// How the lister shows each instruction: which operand goes into which fixed column and
// which texts follow the columns. Mnemonics, lengths and opcodes are the instruction
// table's (exec/datop2/instruction_set.h); this table holds only the display.
//
// Row k - 1 is opcode k. The opcodes the lister does not know (57, 65, 120, 219; the
// instruction table keeps their rows for its own lookups) have the row `unknown`. A row is blank-separated
// column tokens, then optionally '|' and the appended part:
//   o<decoder><n>  Optype column: operand n through the named decoder (lister.cpp)
//   t<n>           TDA column: operand n (marks the trace block for row instructions)
//   x<n>           TDA column: operand n as a datetime field text
//   e<n>           EIP column: position + operand n; the operand is the branch offset
//   a<n>           EIP column: operand n + 1, an absolute target (SCA)
//   b<n> l<n>      1BO and 1BL columns;  B<n> L<n>  2BO and 2BL columns;  i<n>  IDA column
//   p<n>           the compiled LIKE pattern named by the data word at operand n, to the log
// Appended: literal text, with %n for operand n in decimal, %t<n> and %i<n> for the table
// and index id behind a TDA operand, %v<n> and %k<n> for the live value at operand n (data
// and constant area), %f<n> for position + operand n, %r<n> for operand n right-aligned in
// 7, %s<n> for SEE's condition word.
#pragma once

#include <array>
#include <string_view>

#include "exec/datop2/instruction_set.h"

namespace tavik::exec::display {

inline constexpr std::string_view unknown = "?";

inline constexpr std::array<std::string_view, opcode_count> rows{{
    "t1",                                   // 1 IGN
    "t1",                                   // 2 IGP
    "odir1 t1 e2| tableid=%t1",             // 3 GNR
    "odir1 t1 e2| tableid=%t1",             // 4 GPR
    "t1 e2| tableid=%t1",                   // 5 GUR
    "oixdir2 t2 e3 i1| indexid=%i1",        // 6 GNX
    "oixdir2 t2 e3 i1| indexid=%i1",        // 7 GPX
    "t1",                                   // 8 LSR
    "t1",                                   // 9 PFU
    "t1 e2| tableid=%t1",                   // 10 INS
    "t1 e2",                                // 11 UPD
    "t1 e2",                                // 12 DEL
    "t1| tableid=%t1",                      // 13 LOA
    "t1| tableid=%t1",                      // 14 SRT
    "t1",                                   // 15 DRP
    "ocmp1 e5 b2 B3 L4",                    // 16 CBF
    "ocmp1 e5 b2 B3 L4",                    // 17 CBT
    "ocmp1 e6 b2 l3 B4 L5",                 // 18 CCF
    "ocmp1 e6 b2 l3 B4 L5",                 // 19 CCT
    "ocmp1 e6 b2 l3 B4 L5",                 // 20 CNF
    "ocmp1 e6 b2 l3 B4 L5",                 // 21 CNT
    "olike1 e5 B2 L3| PPA=%4",              // 22 MCF
    "olike1 e5 B2 L3| PPA=%4",              // 23 MCT
    "onull1 e3 B2",                         // 24 TVF
    "onull1 e3 B2",                         // 25 TVT
    "oversion1 B4 p2| PPA=%2, Ebo=%5",      // 26 IMC
    "oversion1 B4 p2| PPA=%2, Ebo=%5",      // 27 RMC
    "B1 L2",                                // 28 SNV
    "B1 L2",                                // 29 SZV
    "B1 L2|%v1",                            // 30 SIV
    "b1 l2 B3 L4",                          // 31 MVC
    "b1 l2 B3 L4|%v3",                      // 32 MVN
    "oexact1 b2 l3 B4 L5",                  // 33 ADD
    "oexact1 b2 l3 B4 L5",                  // 34 SUB
    "oexact1 b2 l3 B4 L5",                  // 35 MUL
    "oexact1 b2 l3 B4 L5",                  // 36 DIV
    "B1 L2| Prec=%3 Scale=%4",              // 37 TRN
    "oagg1 b2 l3 B4 L5",                    // 38 SFB
    "oagg1 b2 l3 B4 L5| V=(%6,%7)",         // 39 SFH
    "oagg1 b2 l3 B4 L5",                    // 40 SFE
    "",                                     // 41 BEG or EXC
    "e1",                                   // 42 JMP
    "e1",                                   // 43 EXI
    "onum1",                                // 44 END
    "t1| SDA=%2",                           // 45 ISN
    "t1| SDA=%2",                           // 46 ISP
    "t1| SDA=%2",                           // 47 SKP
    "ocmp1 e5 b2 B3 L4| SDA=%6",            // 48 SBF
    "ocmp1 e5 b2 B3 L4| SDA=%6",            // 49 SBT
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 50 SCF
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 51 SCT
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 52 SNF
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 53 SNT
    "",                                     // 54 SIC
    "b1 B2 L3",                             // 55 MVB
    "ocond1 e6 B2 L5| FIP=%f7",             // 56 NN2
    "?",                                    // 57 refused
    "t2 e7 L5| Top=%1",                     // 58 RP2
    "b1 B2 L3|%k2",                         // 59 MV2
    "ocond1 e6 b2 l5 B3 L4| FIP=%f7",       // 60 CC2
    "ocond1 e6 b2 l5 B3 L4| FIP=%f7",       // 61 CN2
    "B1 L2|%v1",                            // 62 SRS
    "B2 L3| Top=%1",                        // 63 TRL
    "b1 l2 B3 L4",                          // 64 APC
    "?",                                    // 65 refused
    "| SDA=%1",                             // 66 RSK
    "olike1 e5 b2 l3| PPA=%4 SDA=%6",       // 67 SMF
    "olike1 e5 b2 l3| PPA=%4 SDA=%6",       // 68 SMT
    "B1 L2",                                // 69 SUN
    "b1 l2 B3 L4",                          // 70 MTC
    "oixonly2 t2 e3 i1| indexid=%i1",       // 71 GUX
    "e1",                                   // 72 TFN
    "t1 e2| tableid=%t1",                   // 73 IND
    "e1",                                   // 74 EXN
    "b1 l2 B4 L5| DLO=%3 SLO=%6 PBO=%7 PPR=%8 LBO=%9 LPR=%10",  // 75 SUS
    "otrim1 t2 B5 L6| TCO=%4 VLO=%7",       // 76 TRM
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 77 ACV
    "olike1 e6 B2 L3| VLO=%4 PPA=%5",       // 78 MVF
    "olike1 e6 B2 L3| VLO=%4 PPA=%5",       // 79 MVT
    "b1 l2 B4 L5| Scale=%3",                // 80 CCN
    "b1 l2 B5 L6| DLO=%3 Scale=%4",         // 81 CNC
    "B1 L2",                                // 82 SDT
    "oagg1 b2 l3 B4 L5| WLO=%6",            // 83 SVB
    "oagg1 b2 l3 B4 L5| WLO=%6 V=(%7,%8,%9)",  // 84 SVH
    "oagg1 b2 l3 B4 L5| WLO=%6",            // 85 SVE
    "b2 l3 B4 L5| Top=%1",                  // 86 TRG
    "b2 l3 B4 L5| Top=%1 S2=(%6, %7)",      // 87 TRT
    "b2 l3| Top=%1",                        // 88 NFC
    "b1 l2 B3 L4",                          // 89 MOD
    "oround1 B5 L6| Prec=%4",               // 90 TRU
    "b1 l2 B3 L4| SLO=%5",                  // 91 ASC
    "b1 l2 B4 L5| DLO=%3",                  // 92 CHR
    "b1 l2 B3 L4| SLO=%5",                  // 93 CHL
    "b1 l2 B6 L7| PBO=%3 PPR=%4 PLO=%5 VLO=%8",  // 94 POS
    "b7 l8 B4 L5| DLO=%3 SLO=%6",           // 95 REP
    "t1 b6 l7 B9 L10| DLO=%5 1LO=%8 2LO=%11 3BO=%12 3PR=%13 3LO=%14",  // 96 RPL
    "odtarith1 b2 l3 B4 L5",                // 97 DTA
    "odtdiff1 b5 l6 B7 L8",                 // 98 DTD
    "odttype1 b2 l3 B5 L6| Scale=%4 VLO=%7",  // 99 TDC
    "odttype1 b2 l3 B6 L7| DLO=%4 Scale=%5",  // 100 TCD
    "odttype1 b2 l3 B5 L6| Scale=%4",       // 101 TDN
    "odttype2 x1 b3 l4 B6 L7| Scale=%5",    // 102 TND
    "odtconv1 b2 l3 B4 L5",                 // 103 TDD
    "odttype1 b2 l3 B4 L5",                 // 104 DTC
    "odttype2 b3 l4 B5 L6",                 // 105 DTW
    "odttype5 B1 L2| Prec=%3 Scale=%4",     // 106 DTT
    "b7 l8 B11 L12| DLO=%3 SLO=%6 VLO=%13",  // 107 PST
    "b7 l8 B4 L5| DLO=%3 SLO=%6",           // 108 TAL
    "onull3 b1 B2",                         // 109 IPR
    "onull3 b1| csid=%r2",                  // 110 BCS
    "b1",                                   // 111 ECS
    "a2 B1",                                // 112 SCA
    "B1",                                   // 113 JCA
    "onull1",                               // 114 OPN
    "onull1",                               // 115 CLO
    "",                                     // 116 STR
    "otrend1",                              // 117 ETR
    "otrmode1",                             // 118 STM
    "osee1 B2|%s2",                         // 119 SEE
    "?",                                    // 120 refused
    "B1",                                   // 121 CAL
    "onull1",                               // 122 LEA
    "B1 L2",                                // 123 SDV
    "b1 l2 B3",                             // 124 CIN
    "b1 B2 L3",                             // 125 CNI
    "B1 L2",                                // 126 CVI
    "t1 e2",                                // 127 DLA
    "oversion1 B4 L5 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 128 IMV
    "oversion1 B4 L5 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 129 RMV
    "otrim1 t2 b4 l5 B7 L8| TLO=%6 VLO=%9",  // 130 TRV
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 131 MTV
    "b1 l2 B3 L4",                          // 132 MCW
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 133 MVW
    "e1",                                   // 134 JMC
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 135 SNX
    "b1",                                   // 136 SMK
    "b1",                                   // 137 RMK
    "onull1 b3 B2",                         // 138 SEQ
    "onull1",                               // 139 CAC
    "",                                     // 140 BRK
    "oitem1 b4 l5 B2",                      // 141 GDI
    "oitem1 B2",                            // 142 SDI
    "oitem1 b4 l5 B2 L3| TLO=%6",           // 143 GDC
    "oitem1 B2 L3",                         // 144 SDC
    "oscope1 b2 l3| TLO=%4",                // 145 UOP
    "opad1 b2 l3 B5 L6| TLO=%4 VLO=%7",     // 146 TCH
    "opad1 b2 l3 B5 L6| TLO=%4 VLO=%7",     // 147 THC
    "b1 l2 B3 L4",                          // 148 MVP
    "ocmp1 e8 b2 l3 B5 L6| 1LO=%4 2LO=%7",  // 149 CPT
    "ocmp1 e8 b2 l3 B5 L6| 1LO=%4 2LO=%7",  // 150 CPF
    "t1",                                   // 151 REF
    "t1",                                   // 152 WFR
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 153 MPV
    "b1 l2 B3 L4",                          // 154 MTP
    "ocmp1 e8 b2 l3 B5 L6| KLO=%4 VLO=%7 SDA=%9",  // 155 SPF
    "ocmp1 e8 b2 l3 B5 L6| KLO=%4 VLO=%7 SDA=%9",  // 156 SPT
    "t1",                                   // 157 MRG
    "t1 e2",                                // 158 FMS
    "B1 L2",                                // 159 RAS
    "b1 l2",                                // 160 RAN
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 161 MPW
    "b1 l2 B3 L4",                          // 162 MTW
    "oinsload3 t1| AWA=%2",                 // 163 AGB
    "e2| AWA=%1",                           // 164 AGH
    "| AWA=%1",                             // 165 AGE
    "t1",                                   // 166 MPR
    "b1 l2 B4 L5",                          // 167 MLO
    "t1 e7 b3 l4 B5 L6",                    // 168 COC
    "t1 e9 b3 l4 B6 L7",                    // 169 COV
    "oagg1 t2 b4 l5 B6 L7| V=(%8,%9)",      // 170 SCH
    "oagg1 t2 b4 l5 B6 L7| WLO=%8 V=(%9,%10,%11)",  // 171 SOH
    "t1 b2 l3 B5 L6 i8| SLO=%7",            // 172 ILB
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 173 CUC
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 174 CCU
    "onull1 b2 l3 B5 L6| TLO=%4 VLO=%7",    // 175 CUH
    "onull1 b2 l3 B5 L6| TLO=%4 VLO=%7",    // 176 CHU
    "ocmp1 e8 b2 l3 B5 L6| 1LO=%4 2LO=%7",  // 177 CUF
    "ocmp1 e8 b2 l3 B5 L6| 1LO=%4 2LO=%7",  // 178 CUT
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 179 SUF
    "ocmp1 e6 b2 l3 B4 L5| SDA=%7",         // 180 SUT
    "b1 l2 B3 L4",                          // 181 MUS
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 182 AUV
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 183 MTU
    "b1 l2 B3 L4",                          // 184 MUW
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 185 MUV
    "B2 L3| Top=%1 VLO=%4",                 // 186 TLU
    "b1 l2 B4 L5| DLO=%3 SLO=%6 PBO=%7 PPR=%8 LBO=%9 LPR=%10",  // 187 USU
    "b1 l2 B3 L4| SLO=%5",                  // 188 UNL
    "b1 l2 B6 L7| PBO=%3 PPR=%4 PLO=%5 VLO=%8",  // 189 POU
    "b7 l8 B4 L5| DLO=%3 SLO=%6",           // 190 REU
    "t1 b6 l7 B9 L10| DLO=%5 1LO=%8 2LO=%11 3BO=%12 3PR=%13 3LO=%14",  // 191 RPU
    "b7 l8 B11 L12| DLO=%3 SLO=%6 VLO=%13",  // 192 PSU
    "b7 l8 B4 L5| DLO=%3 SLO=%6",           // 193 TAU
    "otrim1 t2 b4 l5 B7 L8| TLO=%6 VLO=%9",  // 194 TVU
    "b1 l2 B3 L4",                          // 195 MUC
    "b1 l2 B4 L5| DLO=%3",                  // 196 CCW
    "b1 l2 B4 L5| DLO=%3 SLO=%6",           // 197 CUW
    "olike1 e6 B2 L3| VLO=%4 PPA=%5",       // 198 MUF
    "olike1 e6 B2 L3| VLO=%4 PPA=%5",       // 199 MUT
    "oversion1 B4 L5 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 200 IMU
    "oversion1 B4 L5 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 201 RMU
    "ocmp1 t9 e10 b2 l3 B5 L6 i8| 1LO=%4 2LO=%7",  // 202 CXF
    "ocmp1 t9 e10 b2 l3 B5 L6 i8| 1LO=%4 2LO=%7",  // 203 CXT
    "ocmp1 t7 e8 b2 l3 B4 L5 i6| SDA=%9",   // 204 SXF
    "ocmp1 t7 e8 b2 l3 B4 L5 i6| SDA=%9",   // 205 SXT
    "olike1 t7 e8 B2 L3 i6| VLO=%4 PPA=%5",  // 206 MXF
    "olike1 t7 e8 B2 L3 i6| VLO=%4 PPA=%5",  // 207 MXT
    "oversion1 t3 B4 L5 i10 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 208 IMX
    "oversion1 t3 B4 L5 i10 p2| PPA=%2 VLO=%6, Ebo=%7, Epr=%8, Elo=%9",  // 209 RMX
    "t10 b1 l2 B6 L7 i9| PBO=%3 PPR=%4 PLO=%5 VLO=%8",  // 210 POX
    "t14 b4 l5 B7 L8 i13| DLO=%3 1LO=%6 2LO=%9 3BO=%10 3PR=%11 3LO=%12",  // 211 RPX
    "otrim1 t9 b2 l3 B5 L6 i8| TLO=%4 VLO=%7",  // 212 TRX
    "oagg1 b2 l3 B4 L5 i7| WLO=%6",         // 213 SBX
    "oagg1 t11 b2 l3 B4 L5 i10| WLO=%6 V=(%7,%8,%9)",  // 214 SHX
    "oagg1 b2 l3 B4 L5 i7| WLO=%6",         // 215 SEX
    "b1 l2 B4 L5 i7| DLO=%3 SLO=%6",        // 216 APX
    "B2 L3 i5| Top=%1 VLO=%4",              // 217 ULX
    "onum1 B2 L3| VLO=%4",                  // 218 VDT
    "?",                                    // 219 refused
    "b1 l2 B3 L4| SLO=%5",                  // 220 IFU
    "b1 l2 B4 L5| DLO=%3",                  // 221 UFI
}};

}  // namespace tavik::exec::display

// Values between a statement and the program's host variables or SQLDA. The input actions
// write a statement's input values into the value area of the request that will carry them
// and leave the statement pending until its execute or open sends them; the output actions
// read the values of the row a fetch or execute left in the reply. Which host variable or
// SQLDA entry goes with which value is decided here; each single conversion is decvp3_c.
//
// The value area and its running offset belong to the interface: everything here runs under
// the interface lock of the entry that called it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Status codes of the value actions.
namespace value_code {
inline constexpr std::int32_t input_mismatch = -14331;
inline constexpr std::int32_t output_mismatch = -14612;
inline constexpr std::int32_t no_statement = -14101;
inline constexpr std::int32_t no_host_type = -14321;
inline constexpr std::int32_t bad_indicator = -14324;
}  // namespace value_code

// Notes of the conversion status: how the values and the host variables matched.
namespace value_note {
inline constexpr std::int32_t matched = 0;
inline constexpr std::int32_t no_values = 1;
inline constexpr std::int32_t empty_sqlda = 2;
inline constexpr std::int32_t mismatch = -1;
}  // namespace value_note

// Modes of decvh3_c: the host-variable operands it takes.
namespace host_mode {
inline constexpr std::int32_t any = 0;
inline constexpr std::int32_t input_only = 1;
inline constexpr std::int32_t output_only = 2;
}  // namespace host_mode

}  // namespace tavik::hli

// The input values of a statement from its host variables or SQLDA (flag 1: only the input
// host variables of a call that also has output ones); the status goes to the control record.
TAVIK_API void dewdv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses, std::int32_t flag);
// The output values of the last fetch or execute into the host variables or SQLDA (flag 1:
// only the output host variables).
TAVIK_API void derdv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses, std::int32_t flag);
namespace tavik::hli {
// derdv3_c after a fetch of the same call that looked up the statement record `fetched` (0 for
// none): that record is taken without a second lookup when the lookup would find it again.
void read_output_values(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses, std::int32_t flag, std::int32_t fetched);
}  // namespace tavik::hli
// All values of one direction between a statement and the host-variable operands of the
// parameter list; `statement` is the statement record.
TAVIK_API void decvh3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params,
                        void* const* addresses, std::int32_t mode);
// One host variable (operand `operand` of `operands`, the `ordinal`-th address) with one value
// (the descriptor entry `entry`, the value_number-th value).
TAVIK_API void decvhconvert3_c(std::int32_t* status, const std::int32_t* params, std::int32_t operand,
                               std::int32_t operands, void* const* addresses, std::int32_t ordinal,
                               std::int32_t descriptor, std::int32_t entry, std::int32_t value_number,
                               std::int32_t statement);
// All values of one direction between the statement (*statement, its record) and the SQLDA.
TAVIK_API void decvd3(std::int32_t* status, const std::int32_t* statement, void* sqlda);

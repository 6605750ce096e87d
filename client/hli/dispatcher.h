// The statement entry of the host-language interface: dbapi4 runs the action list of a
// statement code, one operation of the interface per action, and dbget4 copies the outcome of
// the last statement into the program's SQLCA. The action lists are static tables: for code c
// the bytes of `actions` from offset entry c-1 of `hli_actions` up to entry c.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

inline constexpr std::int32_t highest_code = 125;
inline constexpr std::int32_t longest_list = 10;

// The final step of a call: SQLSTATE and class from the status, 101 returned as 100, and the
// end of the current connection after a communication failure. Returns the status.
std::int32_t finish_call(std::int32_t code, std::int32_t status, std::int32_t* control, char* sqlstate);

struct StatementShape;

// dbapi4 and then dbget4 under one hold of the interface lock, as a program's statement and
// the copy of its outcome that always follows it: one entry instead of two. With `shape`, the
// shape of the area's statement is read under the same hold (a tool's PREPARE wants it next).
void run_and_copy_outcome(std::int32_t* control, char* sqlstate, std::int32_t* area,
                          const std::int32_t* params, void* const* addresses,
                          const std::int32_t* program_area, std::uint8_t* sqlca,
                          StatementShape* shape = nullptr);

}  // namespace tavik::hli

// Runs one statement: control record, SQLSTATE buffer (5 bytes), statement area, parameter
// list and host-variable address list.
TAVIK_API void dbapi4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* params,
                      void* const* addresses);
// Copies the outcome of the last statement into the SQLCA (136 bytes).
TAVIK_API void dbget4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* program_area,
                      std::uint8_t* sqlca);
// Runs one statement given as a text with an SQLDA and fills the SQLCA.
TAVIK_API void dbsql4(std::uint8_t* sqlca, std::int32_t* control, void* sqlda, const char* text);
// The action list of a code (count -1 for a code outside 1..125).
TAVIK_API void dbapi4_getactions_c(std::int32_t* count, std::int32_t code, std::uint8_t* list);
// 0, 1 or 2 for "00", "01" and "02" classes, else 3.
TAVIK_API std::int32_t dbapi4_sqlstateclass(const char* sqlstate);
TAVIK_API void dbapi4_clearsqlstate(char* sqlstate);
// Older interface calls this library does not serve: each ends the process.
TAVIK_API void lande4();
TAVIK_API void mesde4();
TAVIK_API void qusde4();
TAVIK_API void utlde4();
TAVIK_API void verde4();
TAVIK_API void dsndr4();

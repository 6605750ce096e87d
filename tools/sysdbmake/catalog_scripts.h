// The catalog scripts' run: connected as the ident SYSTEM, the scripts one after the other,
// each statement compiled and run on its own, then the disconnect.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"
#include "tools/sysdbmake/script_blob.h"

// Phases of a failure that ugcso3 reports.
inline constexpr std::int32_t kScriptPhaseConnect = 1;
inline constexpr std::int32_t kScriptPhaseDisconnect = 2;
inline constexpr std::int32_t kScriptPhaseScripts = 3;

// On entry *phase holds the reduced-catalog flag; on return *status is 0 or the failing
// code and *phase the step that failed.
TAVIK_API void ugcso3(std::int32_t* status, std::int32_t* phase);
// Compiles and runs the 8-bit statement text of `length` bytes on the connection; word 0 of
// the connection record receives the status. A failing statement is reported in full.
TAVIK_API void ugsql2_c(std::int32_t* connection, const char* text, std::int32_t length);
// Runs the statements of the blob whose table starts at word number `first_entry`; word 0
// of the connection record receives the status of the last statement run (0 for none).
TAVIK_API void ugstl3_c(std::int32_t* connection, const std::int32_t* blob, std::int32_t first_entry);
// The seven scripts: each writes its heading (not the stored statements) and runs its
// statements; the status goes to word 0 of the connection record.
TAVIK_API void uginf3(std::int32_t* connection);
TAVIK_API void ugodb3(std::int32_t* connection);
TAVIK_API void ugtav3(std::int32_t* connection);
TAVIK_API void ugins3(std::int32_t* connection);
TAVIK_API void ugfip3(std::int32_t* connection);
TAVIK_API void ugics3(std::int32_t* connection);
TAVIK_API void ugxst3(std::int32_t* connection);

namespace tavik::sysdbmake {

// One script: its heading line (none when empty), then its statements, each run by `run`.
// The status of the script (negative the failing statement's code).
std::int32_t RunScript(std::int32_t* connection, std::string_view heading, const BuiltScript& script,
                       StatementRunner run);

// Puts another statement runner in the place of the compile-and-run call for the rest of
// the process (null: the engine again); tests make a script fail with it.
void UseStatementRunner(StatementRunner run);

}  // namespace tavik::sysdbmake

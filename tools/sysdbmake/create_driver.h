// The creation of a new database: the four system databank files, the catalog's system
// tables, the catalog scripts, the built-in idents' passwords and the removal of the
// temporary ident SYSTEM, each step reported on the terminal and counted by the progress
// counter. A failed step ends the engine and the process with exit status 2.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

// Files are 256-byte fields, sizes four words (SYSDB, TRANSDB, LOGDB, SQLDB), the password
// an 18-byte field; the name is upper case, the home as the location lookup gave it
// (length 0: the current directory).
TAVIK_API void ugsdb4_c(const char* sysdb, const char* transdb, const char* logdb, const char* sqldb,
                        const std::int32_t* sizes, const char* password, const char* name, std::int32_t name_length,
                        const char* home, std::int32_t home_length, std::int32_t reduced_catalog);

namespace tavik::sysdbmake {

// Exit status of a creation that failed, in every mode.
inline constexpr int kCreationFailedExit = 2;

// Starts the engine in `mode` on the database `name` in `home`; the start's status.
std::int32_t StartEngine(std::int32_t mode, std::string_view home, std::string_view name);

// "* TAVIK error when <step text><code>" and the code's message lines.
void ReportStepFailure(std::string_view step_text, std::int32_t code);
// The report of a databank file that could not be made; `databank` is "SYSDB", "TRANSDB",
// "LOGDB" or "SQLDB".
void ReportFileFailure(std::string_view databank, std::string_view file, std::int32_t code, std::string_view home);

}  // namespace tavik::sysdbmake

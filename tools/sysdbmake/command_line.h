// The database generator's command line: switches, the database name and its home, the
// databank sizes and files, the usage text; then the questions and the creation or the
// upgrade.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/platform/api.h"
#include "tools/sysdbmake/create_request.h"

// Results of parse_and_exec (bit 0: print the usage text; bit 1: exit status 1).
inline constexpr std::int32_t kCommandDone = 0;
inline constexpr std::int32_t kCommandUsage = 1;
inline constexpr std::int32_t kCommandStop = 2;
inline constexpr std::int32_t kCommandUsageStop = 3;

TAVIK_API std::int32_t parse_and_exec(std::int32_t argc, char** argv);
TAVIK_API void usage();

namespace tavik::sysdbmake {

// What the command line asks for after it has been read.
enum class CommandAction { finish, create, upgrade };

struct ParsedCommand {
  CommandAction action = CommandAction::finish;
  std::int32_t result = kCommandDone;  // for finish
};

// Reads the arguments after the program's name into `request` (which starts with the
// defaults) and writes the complaints; the database name is looked up in the location
// file.
ParsedCommand ParseCommandLine(std::span<const std::string_view> args, CreateRequest& request);

// The process's exit status for a result of parse_and_exec, printing the usage text when
// the result asks for it.
int FinishCommand(std::int32_t result);

}  // namespace tavik::sysdbmake

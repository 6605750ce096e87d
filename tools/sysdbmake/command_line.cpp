// The database generator's command line (see command_line.h).
#include "tools/sysdbmake/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/location_lookup.h"
#include "runtime/platform/identity.h"
#include "runtime/text/number_field.h"
#include "tools/sysdbmake/create_driver.h"
#include "tools/sysdbmake/forward_stubs.h"
#include "tools/sysdbmake/prompts.h"

namespace tavik::sysdbmake {
namespace {

// Arguments after the program's name: the switches and the nine positional ones at most.
constexpr std::size_t kMostArguments = 10;

// A string_view need not end in a zero byte, so the length goes along as the precision.
void command_line_message(std::string_view text) { std::printf("%.*s\n", static_cast<int>(text.size()), text.data()); }

ParsedCommand finish_command(std::int32_t result) { return {.action = CommandAction::finish, .result = result}; }

std::string database_from_environment() {
  std::array<char, env_value_bytes> value{};
  std::int32_t length = 0;
  constexpr std::string_view variable = "TAVIK_DATABASE";
  mdrenv_c(value.data(), &length, variable.data(), static_cast<std::int32_t>(variable.size()));
  return std::string(value.data(), static_cast<std::size_t>(length));
}

// Upper-cases the name and finds its home; false when the location file does not know it.
bool locate_database(std::string_view name, CreateRequest& request) {
  request.name.clear();
  // The cast to unsigned char is needed: toupper is undefined for negative values, which a plain
  // char above 127 can have.
  for (const char c : name) request.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  request.home.clear();
  // No name at all is not an error: the caller goes on with both name and home empty.
  if (request.name.empty()) return true;
  // Serves both ways: the name goes in and the home comes back in the same buffer, with
  // home_length changing its meaning alongside.
  std::array<char, location_home_max> buffer{};
  const std::size_t length = std::min(request.name.size(), buffer.size());
  std::copy_n(request.name.begin(), length, buffer.begin());
  std::int32_t home_length = static_cast<std::int32_t>(length);
  std::int32_t status = 0;
  dgllm1(&status, buffer.data(), &home_length);
  if (status != 0) return false;
  request.home.assign(buffer.data(), static_cast<std::size_t>(home_length));
  return true;
}

}  // namespace

// Fills the request from left to right: switches, database name, then sizes and files. The first
// error prints its message and ends the parse, leaving the request partly filled, so the request
// is usable only when the action is not finish.
ParsedCommand ParseCommandLine(std::span<const std::string_view> args, CreateRequest& request) {
  if (args.empty()) {
    if (!locate_database(database_from_environment(), request)) {
      command_line_message("Unknown database name");
      return finish_command(kCommandUsageStop);
    }
    return {.action = CommandAction::create};
  }
  // A password written apart from its switch counts too: -p, the password, the database name and
  // seven size and file arguments make exactly 10.
  if (args.size() > kMostArguments) {
    command_line_message("Too many arguments given");
    return finish_command(kCommandUsageStop);
  }
  std::size_t next = 0;
  bool mode_set = false;
  // Switches are recognised only before the first other argument; from there on a leading '-' is
  // ordinary text.
  while (next < args.size() && args[next].starts_with('-')) {
    const std::string_view argument = args[next++];
    // Only the first letter after the dash decides. A lone "-" yields '\0' and ends in the default
    // branch as an unrecognized switch.
    const char letter = argument.size() > 1 ? argument[1] : '\0';
    switch (letter) {
      case 'h':
      case '?':
        return finish_command(kCommandUsage);
      case 'e':
        request.reduced_catalog = 1;
        break;
      case 'p':
      case 'u': {
        // One flag serves both letters, so -p with -u is refused, and so is either one given
        // twice; -e does not touch it.
        if (mode_set) {
          command_line_message("Invalid switch combination");
          return finish_command(kCommandUsageStop);
        }
        mode_set = true;
        if (letter == 'u') {
          request.mode = kModeUpgrade;
          break;
        }
        request.mode = kModeNoPrompt;
        // Both "-pabc" and "-p abc" give abc. In the second form the next argument is taken
        // whatever it looks like, even with a leading dash.
        std::string_view password = argument.substr(2);
        if (password.empty() && next < args.size()) password = args[next++];
        if (password.empty()) {
          command_line_message("Password for SYSADM required");
          return finish_command(kCommandUsageStop);
        }
        FillField(request.password, password);
        break;
      }
      default:
        command_line_message("Unrecognized switch");
        return finish_command(kCommandUsageStop);
    }
  }
  // An empty argument in the name's place is consumed and then treated like a missing one, so
  // sizes and files can follow while the name comes from the environment.
  std::string_view name = next < args.size() ? args[next++] : std::string_view{};
  // Kept in a named string because name becomes a view of it on the next line and is still read
  // after that.
  const std::string from_environment = name.empty() ? database_from_environment() : std::string();
  if (name.empty()) name = from_environment;
  if (!locate_database(name, request)) {
    command_line_message("Unknown database name");
    return finish_command(kCommandUsageStop);
  }
  // An upgrade takes no sizes or files, so the parse ends before them.
  if (request.mode == kModeUpgrade) return {.action = CommandAction::upgrade};

  // SYSDB size, then file and size of TRANSDB, LOGDB and SQLDB; an empty one keeps the default.
  static constexpr std::array<std::string_view, kSystemDatabanks> size_errors = {
      "Invalid size of SYSDB", "Invalid size of TRANSDB", "Invalid size of LOGDB", "Invalid size of SQLDB"};
  // Even positions are sizes, odd ones file names, and (position + 1) / 2 picks the databank: 0 is
  // the size of SYSDB, 1 and 2 are file and size of TRANSDB, 6 is the size of SQLDB. No position
  // names a file for SYSDB.
  for (std::size_t position = 0; next < args.size(); ++position, ++next) {
    if (position >= 2 * kSystemDatabanks - 1) {
      command_line_message("Too many arguments given");
      return finish_command(kCommandUsageStop);
    }
    const std::string_view argument = args[next];
    // The position still advances, so an empty argument skips one value without shifting those
    // after it.
    if (argument.empty()) continue;
    const std::size_t databank = (position + 1) / 2;
    const bool is_size = position % 2 == 0;
    if (!is_size) {
      FillField(request.files[databank], argument);
      continue;
    }
    std::int32_t size = 0, status = 0;
    mdrcic_c(&size, reinterpret_cast<const std::uint8_t*>(argument.data()), 0,
             static_cast<std::int32_t>(argument.size()), &status);
    // Text that does not convert and sizes below 1 get the same message, chosen by databank.
    if (status != 0 || size < 1) {
      command_line_message(size_errors[databank]);
      return finish_command(kCommandUsageStop);
    }
    request.sizes[databank] = size;
  }
  return {.action = CommandAction::create};
}

// The result is tested bit by bit, so one value can ask for the usage text and for exit code 1
// together.
int FinishCommand(std::int32_t result) {
  if ((result & kCommandUsage) != 0) usage();
  return (result & kCommandStop) != 0 ? 1 : 0;
}

}  // namespace tavik::sysdbmake

// Parses the arguments, then either returns the parser's result, upgrades, or prompts and creates.
// The request stays alive here throughout, since the later calls receive bare pointers into it.
std::int32_t parse_and_exec(std::int32_t argc, char** argv) {
  using namespace tavik::sysdbmake;
  std::vector<std::string_view> args;
  // Starts at 1 to leave out the program's name; the views point into argv, and no text is copied
  // here.
  for (std::int32_t i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CreateRequest request;
  const ParsedCommand command = ParseCommandLine(args, request);
  const auto name_length = static_cast<std::int32_t>(request.name.size());
  const auto home_length = static_cast<std::int32_t>(request.home.size());
  switch (command.action) {
    case CommandAction::finish:
      return command.result;
    case CommandAction::upgrade:
      u8182_c(1, request.name.data(), name_length, request.home.data(), home_length);
      return kCommandDone;
    case CommandAction::create:
      break;
  }
  // A copy, because ugpmt4 takes the mode in this word and hands back its outcome there; anything
  // but 0 stops before ugsdb4_c creates the database.
  std::int32_t flag = request.mode;
  auto& files = request.files;
  ugpmt4(&flag, files[0].data(), files[1].data(), files[2].data(), files[3].data(), request.sizes.data(),
         request.password.data());
  if (flag != 0) return kCommandStop;
  ugsdb4_c(files[0].data(), files[1].data(), files[2].data(), files[3].data(), request.sizes.data(),
           request.password.data(), request.name.data(), name_length, request.home.data(), home_length,
           request.reduced_catalog);
  return kCommandDone;
}

void usage() {
  // The count must follow the text: one line too many does not compile, while one too few would
  // print an extra blank line at the end.
  static constexpr std::array<std::string_view, 20> lines = {
      "Usage:",
      " sysdbmake [-p passw] [dbase] [syssz] [tfn] [tsz] [lfn] [lsz] [sfn] [ssz]",
      "  passw         Password for SYSADM",
      "  dbase         Database name",
      "  syssz         Size of SYSDB",
      "  tfn           Filename for TRANSDB",
      "  tsz           Size of TRANSDB",
      "  lfn           Filename for LOGDB",
      "  lsz           Size of LOGDB",
      "  sfn           Filename for SQLDB",
      "  ssz           Size of SQLDB",
      "",
      "  No prompting if password for SYSADM is entered,",
      "  If the database argument is omitted, the environment variable",
      "  TAVIK_DATABASE will be used.",
      "  Other parameters omitted are given default values.",
      "",
      "or for upgrade from older TAVIK versions:",
      " sysdbmake -u [dbase]",
      "",
  };
  for (const std::string_view line : lines) std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
}

// The catalog scripts' run (see catalog_scripts.h).
#include "tools/sysdbmake/catalog_scripts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "runtime/term/terminal_api.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_requests.h"
#include "tools/sysdbmake/connection.h"
#include "tools/sysdbmake/create_request.h"
#include "tools/sysdbmake/ident_passwords.h"
#include "tools/sysdbmake/script_blobs.h"

namespace {

namespace crec = tavik::server::requests::compile_record;
namespace crep = tavik::server::requests::compile_reply;
using tavik::sysdbmake::BuiltScript;

// The compile-and-run record's words behind its length, offset and text length: compile
// and execute at once (7, 3), a new statement (-1), the compilers' flag 1, three zero words,
// trailing blanks cut (1) and word 11 -1.
constexpr std::array<std::int32_t, crec::header_words - 3> kCompileAndRunWords = {7, 3, -1, 1, 0, 0, 0, 1, -1};
// Sizes the reply buffer and also goes into its capacity word, so the two cannot disagree.
constexpr std::int32_t kReplyWords = 1000;

// Fits ugsql2_c to the StatementRunner signature: the call leaves its status in word 0 of the
// connection record, and that word is returned.
std::int32_t run_statement_on_engine(std::int32_t* connection, const char* text, std::int32_t length) {
  ugsql2_c(connection, text, length);
  return connection[0];
}

tavik::sysdbmake::StatementRunner statement_runner = run_statement_on_engine;

// Looks statement_runner up at each call, so a runner set by UseStatementRunner applies from the
// next statement on, whichever routine passed this function along.
std::int32_t run_statement(std::int32_t* connection, const char* text, std::int32_t length) {
  return statement_runner(connection, text, length);
}

// Copies the script's status to word 0, the only place ugcso3 looks. This also covers a replaced
// runner that returns a code without touching the record.
void run_script(std::int32_t* connection, std::string_view heading, const BuiltScript& script) {
  connection[0] = tavik::sysdbmake::RunScript(connection, heading, script, run_statement);
}

}  // namespace

namespace tavik::sysdbmake {

// Uses the runner it is given and does not consult statement_runner; only callers that pass
// run_statement are affected by UseStatementRunner.
std::int32_t RunScript(std::int32_t* connection, std::string_view heading, const BuiltScript& script,
                       StatementRunner run) {
  if (!heading.empty()) mdrwtt_c(0, heading.data(), static_cast<std::int32_t>(heading.size()));
  return RunScriptBlob(connection, script.words.data(), script.words.size(), script.first_entry, run);
}

void UseStatementRunner(StatementRunner run) { statement_runner = run != nullptr ? run : run_statement_on_engine; }

}  // namespace tavik::sysdbmake

// Builds one record of header and text, has dqcpm3 compile and run it, and keeps only the status.
// The reply is dropped on return.
void ugsql2_c(std::int32_t* connection, const char* text, std::int32_t length) {
  // A negative length counts as an empty text; converted to size_t unchanged, it would become a
  // huge copy length.
  const std::int32_t bytes = std::max(length, 0);
  // Rounds up to whole words: 5 bytes take 2 words, and the 3 bytes left over stay zero from the
  // vector's initialisation.
  const std::int32_t text_words = (bytes + 3) / 4;
  std::vector<std::int32_t> record(static_cast<std::size_t>(crec::header_words + text_words), 0);
  record[crec::length] = static_cast<std::int32_t>(record.size());
  record[crec::text_offset] = crec::header_words;
  record[crec::text_length] = bytes;
  std::ranges::copy(kCompileAndRunWords, record.begin() + 3);
  std::memcpy(record.data() + crec::header_words, text, static_cast<std::size_t>(bytes));
  std::vector<std::int32_t> reply(kReplyWords, 0);
  reply[crep::capacity] = kReplyWords;
  // {status, session, statement}: each statement is compiled as a new one.
  std::array<std::int32_t, 3> status = {0, connection[1], 0};
  dqcpm3(status.data(), record.data(), reply.data());
  connection[0] = status[0];
  // Only negative codes are reported; a positive one is passed back in word 0 without a message.
  if (status[0] < 0) {
    tavik::sysdbmake::ReportFailedStatement(std::string_view(text, static_cast<std::size_t>(bytes)), status[0]);
  }
}

void ugstl3_c(std::int32_t* connection, const std::int32_t* blob, std::int32_t first_entry) {
  // The table ends at its first pair of equal entries; a blob built into the program has
  // one within as many entries as its texts have words.
  std::size_t size = static_cast<std::size_t>(std::max(first_entry, 1));
  // Word number k is blob[k - 1]. With first_entry 3 and words 3 to 6 holding 1, 2, 3, 3, the loop
  // passes k = 3 and 4 and stops at k = 5 with size 6. A first_entry below 1 skips the loop, so
  // nothing before the blob is read.
  for (std::int32_t k = first_entry; k >= 1 && k <= 2 * first_entry; ++k) {
    size = static_cast<std::size_t>(k) + 1;
    if (blob[k - 1] == blob[k]) break;
  }
  connection[0] = tavik::sysdbmake::RunScriptBlob(connection, blob, size, first_entry, run_statement);
}

void uginf3(std::int32_t* connection) {
  run_script(connection, "Creating INFORMATION_SCHEMA schema", tavik::sysdbmake::kinfschScript);
}
void ugodb3(std::int32_t* connection) {
  run_script(connection, "Creating ODBC/JDBC system views", tavik::sysdbmake::kodbschScript);
}
void ugtav3(std::int32_t* connection) { run_script(connection, "Creating TAVIK system views", tavik::sysdbmake::ktavschScript); }
void ugins3(std::int32_t* connection) { run_script(connection, "Creating INFO_SCHEM schema", tavik::sysdbmake::kinsschScript); }
void ugfip3(std::int32_t* connection) {
  run_script(connection, "Creating FIPS_DOCUMENTATION schema", tavik::sysdbmake::kfipschScript);
}
void ugics3(std::int32_t* connection) { run_script(connection, "Creating COLLATIONS", tavik::sysdbmake::kinfcolScript); }
void ugxst3(std::int32_t* connection) { run_script(connection, "", tavik::sysdbmake::kxstatmScript); }

// Connects, runs the scripts in order and disconnects, setting *phase ahead of each stage so that
// an early return leaves the stage that failed. After success *phase still says disconnect, so a
// caller must look at *status first.
void ugcso3(std::int32_t* status, std::int32_t* phase) {
  using namespace tavik::sysdbmake;
  // Must be read before *phase is overwritten, since the same word carries the flag in and the
  // phase out.
  const std::int32_t reduced_catalog = *phase;
  *status = 0;
  *phase = kScriptPhaseConnect;
  std::array<char, 128> ident{};
  PasswordField password{};
  FillField(ident, kSystemIdent);
  FillField(password, kSystemBuiltInPassword);
  std::array<std::int32_t, kConnectionRecordWords> connection{};
  ugcon2(connection.data(), ident.data(), password.data());
  FillField(password, "");
  // Stricter than the check after each script: a positive code also ends the run here, and without
  // a disconnect.
  if (connection[0] != 0) {
    *status = connection[0];
    return;
  }
  *phase = kScriptPhaseScripts;
  using ScriptRoutine = void (*)(std::int32_t*);
  struct Step {
    ScriptRoutine run;
    bool in_reduced_catalog;
  };
  // A nonzero flag leaves uginf3, ugodb3, ugics3 and ugxst3, in that order.
  constexpr std::array<Step, 7> kScriptOrder = {{{uginf3, true},
                                                 {ugodb3, true},
                                                 {ugtav3, false},
                                                 {ugins3, false},
                                                 {ugfip3, false},
                                                 {ugics3, true},
                                                 {ugxst3, true}}};
  for (const Step& step : kScriptOrder) {
    if (reduced_catalog != 0 && !step.in_reduced_catalog) continue;
    step.run(connection.data());
    // A warning does not stop the scripts.
    if (connection[0] < 0) {
      *status = connection[0];
      // The script's code is saved first because ugdco2 works on the same record, whose word 0 is
      // read as the disconnect's own status in the normal ending.
      ugdco2(connection.data());
      return;
    }
  }
  *phase = kScriptPhaseDisconnect;
  ugdco2(connection.data());
  *status = connection[0];
}

// The creation of a new database (see create_driver.h).
#include "tools/sysdbmake/create_driver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "dictionary/boot/boot.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/text_append.h"
#include "server/session/system.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "tools/common/password_builder.h"
#include "tools/sysdbmake/catalog_scripts.h"
#include "tools/sysdbmake/create_request.h"
#include "tools/sysdbmake/forward_stubs.h"
#include "tools/sysdbmake/ident_passwords.h"
#include "tools/sysdbmake/progress.h"
#include "tools/sysdbmake/system_tables.h"

namespace tavik::sysdbmake {
namespace {

namespace begin = tavik::server::session::begin_record;
namespace file_block = tavik::services::dbfiles::file_block;
namespace message = tavik::services::message_request;

// Engine start modes: the creation's own (no databank in the catalog yet) and the normal
// start of the catalog scripts.
constexpr std::int32_t kCreateStartMode = -242;
constexpr std::int32_t kScriptStartMode = 242;
// What the start answers before the databanks are in the catalog.
constexpr std::int32_t kNoDatabankInCatalog = tavik::server::session::code::databank_not_in_dictionary;
// The create-databank operation of the databank file block.
constexpr std::int32_t kCreateDatabank = 3;
// A database name this long or shorter is named in the heading.
constexpr std::size_t kNamedDatabaseLength = 35;
constexpr std::size_t kMessageLineShown = 78;
constexpr std::size_t kOsErrorTextBytes = 100;
constexpr std::string_view kCurrentDirectory = "./";

// The built-in passwords of the built-in idents.
constexpr std::string_view kUtilityPassword = "K41736";
constexpr std::string_view kTransactionManagerPassword = "TOVLEBRANK_7364";

void driver_line(std::string_view text) { mdrwtt_c(0, text.data(), static_cast<std::int32_t>(text.size())); }

// The width is a minimum: -18906 at width 7 gets one leading blank, and a longer number is not
// cut. Sixteen bytes hold the longest 32-bit value, eleven characters with its sign.
std::string right_aligned(std::int32_t value, int width) {
  std::array<char, 16> text{};
  const int length = std::snprintf(text.data(), text.size(), "%*d", width, static_cast<int>(value));
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// The creation in progress: what the failure path must undo.
class Creation {
 public:
  // Keeps its own copies, so Fail can build the paths without the caller's buffers. An empty home
  // becomes the current directory here, and the engine starts get the same text through home().
  Creation(std::span<const FileNameField, kSystemDatabanks> files, std::string_view home)
      : files_(files.begin(), files.end()), home_(home.empty() ? kCurrentDirectory : home) {}

  // Remembers whether a databank file is there before this run makes it.
  void NoteBeforeCreating(std::size_t databank) {
    std::error_code error;
    // A check that fails counts as an existing file, so Fail leaves a file alone when it cannot
    // tell whether it was there before.
    existed_[databank] = std::filesystem::exists(path(databank), error) || error;
  }
  void NoteCreated(std::size_t databank) { created_[databank] = true; }

  void EngineStarted() { engine_running_ = true; }
  void EndEngine() {
    std::int32_t status = 0;
    dsess3(&status);
    // Cleared so that a failure between this call and the next EngineStarted does not end the
    // engine a second time.
    engine_running_ = false;
  }
  // From here a failure would leave SYSTEM with its built-in password in the files.
  void SystemPasswordSet() { remove_files_on_failure_ = true; }

  // Stops the creation after a reported failure: ends the engine and, once the built-in
  // password of SYSTEM is in the catalog, removes the files this run made.
  [[noreturn]] void Fail() {
    // The engine is ended before the files are removed, because it works on them while it runs.
    // All undoing happens in this method, since std::exit does not run the destructors of the
    // callers' local objects.
    if (engine_running_) EndEngine();
    if (remove_files_on_failure_) {
      for (std::size_t k = 0; k < kSystemDatabanks; ++k) {
        std::error_code error;
        // A file that was there before the run stays, even if the run has written to it. The error
        // is dropped so that one failed removal does not keep the loop from the other files.
        if (created_[k] && !existed_[k]) std::filesystem::remove(path(k), error);
      }
    }
    mdrctf();
    std::exit(kCreationFailedExit);
  }

  std::string_view home() const { return home_; }

 private:
  // The blank padding must go before the name is used as a path. With home /data/demo the field
  // transdb.dbf gives /data/demo/transdb.dbf; an absolute name ignores the home.
  std::filesystem::path path(std::size_t databank) const {
    const std::filesystem::path file(std::string(FieldText(files_[databank])));
    return file.is_absolute() ? file : std::filesystem::path(home_) / file;
  }

  std::vector<FileNameField> files_;
  std::string home_;
  std::array<bool, kSystemDatabanks> existed_{};
  std::array<bool, kSystemDatabanks> created_{};
  bool engine_running_ = false;
  bool remove_files_on_failure_ = false;
};

// Sends one create request to the engine, which must already be running. The function word carries
// the operation on the way in and the status on the way out, 0 for success.
std::int32_t create_databank(std::int32_t lid, std::int32_t kind, std::int32_t size, std::string_view name,
                             const FileNameField& file) {
  std::array<std::int32_t, file_block::words> block{};
  block[file_block::function] = kCreateDatabank;
  block[file_block::lid] = lid;
  block[file_block::seqno] = 0;
  block[file_block::kind] = kind;
  block[file_block::size] = size;
  auto* bytes = reinterpret_cast<char*>(block.data());
  // The offsets of the block count words, so they are multiplied by 4 to reach the bytes of the
  // text fields.
  FillField(std::span<char>(bytes + 4 * file_block::dname, file_block::name_bytes), name);
  FillField(std::span<char>(bytes + 4 * file_block::shadow_name, file_block::name_bytes), "");
  std::ranges::copy(file, bytes + 4 * file_block::file_name);
  dscrd2(block.data());
  return block[file_block::function];
}

// Every byte value must come back from the external character format unchanged.
void check_character_conversion() {
  // The counter is wider than a byte, because an 8-bit one would wrap from 255 to 0 and the loop
  // would not end. A mismatch is only reported; the creation goes on.
  for (std::int32_t value = 0; value <= 255; ++value) {
    std::uint8_t byte = static_cast<std::uint8_t>(value);
    dgife1_c(&byte, 0, 1);
    dgefi1_c(&byte, 0, 1);
    if (byte != value) {
      std::array<char, 12> digits{};
      std::snprintf(digits.data(), digits.size(), "%03d", static_cast<int>(value));
      driver_line("Error in translation table for internal character format, value: " + std::string(digits.data()));
    }
  }
}

void report_pool_failure(const std::array<std::int32_t, 2>& status) {
  mdrlft_c(1);
  // The second word tells the two failures apart: -1 means the parameters could not be set, and
  // there is no system error to explain. Other values are passed to mdrerm_c for the system's own
  // text.
  const std::int32_t os_word = status[1];
  driver_line(std::string("* TAVIK error when ") +
              (os_word == -1 ? "setting bufferpool parameters: " : "allocating memory pools: ") +
              right_aligned(status[0], 7));
  if (os_word == -1) return;
  std::array<char, kOsErrorTextBytes> text{};
  std::int32_t used = 0, result = 0;
  mdrerm_c(&result, text.data(), 0, &used, static_cast<std::int32_t>(text.size()), os_word);
  if (used > 0) driver_line("* OS memory allocation error " + std::string(text.data(), static_cast<std::size_t>(used)));
}

using IdentField = std::array<char, 128>;

// Pads both texts to the fixed widths that ugupw3 takes. The statement record is the caller's, so
// several calls can share it before release_statement; its word 0 holds the status afterwards.
std::int32_t set_password(std::string_view ident, std::string_view password, std::array<std::int32_t, 3>& statement) {
  IdentField ident_field{};
  PasswordField password_field{};
  FillField(ident_field, ident);
  FillField(password_field, password);
  ugupw3(ident_field.data(), password_field.data(), statement.data());
  return statement[0];
}

// Word 2 is 0 when there is nothing to release. The record then returns to its starting values, so
// it can serve again after an engine restart.
void release_statement(std::array<std::int32_t, 3>& statement) {
  if (statement[2] != 0) dsrst3(statement.data());
  statement = {1, 0, 0};
}

}  // namespace

std::int32_t StartEngine(std::int32_t mode, std::string_view home, std::string_view name) {
  // The text area has room for home_bytes of home and 256 bytes of name. The two stand back to
  // back without a separator, so the engine can tell them apart only by the two length words.
  std::vector<std::int32_t> record(begin::text_byte / 4 + (begin::home_bytes + 256) / 4 + 1, 0);
  record[begin::mode] = mode;
  record[begin::home_length] = static_cast<std::int32_t>(home.size());
  record[begin::name_length] = static_cast<std::int32_t>(name.size());
  auto* bytes = reinterpret_cast<char*>(record.data()) + begin::text_byte;
  std::ranges::copy(home, bytes);
  std::ranges::copy(name, bytes + home.size());
  dsbss3(record.data());
  // dsbss3 puts its status into the word that held the mode.
  return record[begin::mode];
}

// Prints the code right behind the step text, so that text should end with a colon and a blank.
// The message lines are then fetched one by one, from 1 up, until dsbmt2_c answers with a nonzero
// first word.
void ReportStepFailure(std::string_view step_text, std::int32_t code) {
  mdrlft_c(1);
  driver_line("* TAVIK error when " + std::string(step_text) + right_aligned(code, 7));
  for (std::int32_t line = 1;; ++line) {
    // Built anew for each line, because the call overwrites the first word with its result.
    std::array<std::int32_t, message::words> request{message::kind_text, 1, code, line};
    std::array<std::uint8_t, message::text_bytes> text{};
    std::int32_t flag = 0;
    dsbmt2_c(request.data(), text.data(), 0, &flag);
    if (request[message::kind] != 0) break;
    const std::string_view shown =
        FieldText(std::span<const char>(reinterpret_cast<const char*>(text.data()), kMessageLineShown));
    driver_line("* " + std::string(shown));
  }
}

// Codes without a case get only the two general lines. The home is printed for -18906 alone, where
// the path itself is at fault.
void ReportFileFailure(std::string_view databank, std::string_view file, std::int32_t code, std::string_view home) {
  mdrlft_c(1);
  driver_line("* TAVIK error " + right_aligned(code, 7) + " when creating " + std::string(databank) + ",");
  driver_line("* filename " + std::string(file));
  switch (code) {
    case -18906:
      driver_line("* Invalid database path");
      driver_line("* " + std::string(home));
      break;
    case -16141:
      driver_line("* Syntax error in filename");
      break;
    case -16142:
      driver_line("* File not found");
      break;
    case -16143:
      driver_line("* File protection violation");
      driver_line("* A file with this filename probably exists");
      break;
    case -16144:
      driver_line("* File locked");
      break;
    case -16145:
      driver_line("* Max. number of opened databank files exceeded");
      break;
    default:
      break;
  }
}

}  // namespace tavik::sysdbmake

// Creates the database in a fixed order: SYSDB is booted from nothing, the engine starts on it and
// makes the other three files, then come the system tables, the scripts and the passwords. The
// engine is restarted between phases, and each start must be followed by EngineStarted so that
// Fail knows to end it. Every failure leaves through exit status 2, so a return to the caller
// means success.
void ugsdb4_c(const char* sysdb, const char* transdb, const char* logdb, const char* sqldb, const std::int32_t* sizes,
              const char* password, const char* name, std::int32_t name_length, const char* home,
              std::int32_t home_length, std::int32_t reduced_catalog) {
  using namespace tavik::sysdbmake;
  std::int32_t terminal = 0;
  mdrotf(&terminal);
  if (terminal != 0) std::exit(kCreationFailedExit);
  ugpbb3_c(reduced_catalog != 0 ? kReducedCreateSteps : kCreateSteps);

  std::array<FileNameField, kSystemDatabanks> files{};
  const std::array<const char*, kSystemDatabanks> given = {sysdb, transdb, logdb, sqldb};
  // The file arguments are read as full 256-byte fields, not as C strings.
  for (std::size_t k = 0; k < kSystemDatabanks; ++k) std::copy_n(given[k], kFileNameBytes, files[k].begin());
  // A negative length counts as 0, since the cast to an unsigned size would otherwise turn it into
  // a huge one.
  const std::string_view database(name, static_cast<std::size_t>(std::max(name_length, 0)));
  const std::string_view located(home, static_cast<std::size_t>(std::max(home_length, 0)));
  Creation creation(files, located);

  std::array<std::int32_t, 2> pool_status{};
  ugmpo3(pool_status.data());
  // Nothing has been made or started yet, so this exit has no need of Fail.
  if (pool_status[0] != 0) {
    report_pool_failure(pool_status);
    mdrctf();
    std::exit(kCreationFailedExit);
  }

  std::string heading = "Creating System Databank files";
  // A name of 35 characters is still shown; a longer one, or none, leaves the plain heading.
  if (!database.empty() && database.size() <= kNamedDatabaseLength) heading += " for database " + std::string(database);
  driver_line(heading);

  // A view into the string that creation holds, valid as long as creation is. It is used from here
  // on instead of located, which may be empty.
  const std::string_view boot_home = creation.home();
  // Must come before ugboo3_c, which makes the file; afterwards an older file could not be told
  // from a new one.
  creation.NoteBeforeCreating(0);
  std::array<std::int32_t, 2> boot_status{};
  ugboo3_c(boot_status.data(), sizes[0], 0, reinterpret_cast<const std::uint8_t*>(files[0].data()), 0,
           reinterpret_cast<const std::uint8_t*>(boot_home.data()), 0, static_cast<std::int32_t>(boot_home.size()));
  if (boot_status[0] != 0) {
    ReportFileFailure("SYSDB", FieldText(files[0]), boot_status[0], boot_home);
    creation.Fail();
  }
  creation.NoteCreated(0);
  ugpbt3();

  std::int32_t status = StartEngine(kCreateStartMode, boot_home, database);
  // SYSDB has just been booted and its catalog does not list the databanks yet, so the
  // missing-databank answer is expected here and the engine counts as started.
  if (status != 0 && status != kNoDatabankInCatalog) {
    ReportStepFailure("opening System Databank: ", status);
    creation.Fail();
  }
  creation.EngineStarted();
  ugpbt3();

  check_character_conversion();

  struct Databank {
    std::int32_t lid;
    std::int32_t kind;
    std::string_view name;
  };
  // The lid less 1 is the index into files and sizes: TRANSDB has lid 2 and uses entry 1. SYSDB,
  // entry 0, is missing because the boot has already made it. LOGDB and SQLDB share kind 3.
  static constexpr std::array<Databank, 3> databanks = {{{2, 2, "TRANSDB"}, {3, 3, "LOGDB"}, {4, 3, "SQLDB"}}};
  for (const Databank& databank : databanks) {
    const auto k = static_cast<std::size_t>(databank.lid - 1);
    creation.NoteBeforeCreating(k);
    status = create_databank(databank.lid, databank.kind, sizes[k], databank.name, files[k]);
    if (status != 0) {
      ReportFileFailure(databank.name, FieldText(files[k]), status, boot_home);
      creation.Fail();
    }
    creation.NoteCreated(k);
    ugpbt3();
  }

  driver_line("Creating SYSTEM tables");
  std::array<char, 80> step_text{};
  std::int32_t step_text_length = 0;
  uglbt4(&status, step_text.data(), &step_text_length);
  // uglbt4 names the step that failed; the text is taken by its length, not up to a zero byte.
  if (status != 0) {
    ReportStepFailure(std::string_view(step_text.data(), static_cast<std::size_t>(step_text_length)), status);
    creation.Fail();
  }
  // Enters the four files in the catalog, which is why the next start in script mode accepts
  // nothing but status 0.
  ugfil3(files[0].data(), files[1].data(), files[2].data(), files[3].data(), &status);
  if (status != 0) {
    ReportStepFailure("loading DATABANKS: ", status);
    creation.Fail();
  }
  ugpbt3();

  constexpr std::string_view password_step = "Updating SYSADM password: ";
  std::array<std::int32_t, 3> statement{1, 0, 0};
  // Marked before the update rather than after it, so that the files are also removed when the
  // update itself fails.
  creation.SystemPasswordSet();
  if (set_password(kSystemIdent, kSystemBuiltInPassword, statement) != 0) {
    ReportStepFailure(password_step, statement[0]);
    creation.Fail();
  }
  // The statement belongs to the running engine and has to be released before EndEngine.
  release_statement(statement);
  creation.EndEngine();
  status = StartEngine(kScriptStartMode, boot_home, database);
  if (status != 0) {
    ReportStepFailure("opening System Databank: ", status);
    creation.Fail();
  }
  creation.EngineStarted();

  // The variable works both ways: it passes the reduced-catalog choice in and brings back the
  // phase that failed, which selects the text of the report.
  std::int32_t phase = reduced_catalog;
  ugcso3(&status, &phase);
  if (status != 0) {
    ReportStepFailure(phase == kScriptPhaseConnect      ? "connecting to database: "
                      : phase == kScriptPhaseDisconnect ? "disconnecting from database: "
                                                        : "creating system views: ",
                      status);
    creation.Fail();
  }

  // Two restarts, first in mode 242 and then in mode -242; the passwords and the removal below run
  // under the second. Both accept the missing-databank answer.
  for (const std::int32_t mode : {kScriptStartMode, kCreateStartMode}) {
    creation.EndEngine();
    status = StartEngine(mode, boot_home, database);
    if (status != 0 && status != kNoDatabankInCatalog) {
      ReportStepFailure("opening System Databank: ", status);
      creation.Fail();
    }
    creation.EngineStarted();
  }

  // ugspn3_c builds this password from its start text into the blank-padded field. The view in the
  // table covers all 18 bytes, and FillField copies them unchanged.
  PasswordField dictionary_password{};
  ugspn3_c(tavik::tools::kDictionaryPasswordStart, dictionary_password.data());
  const std::array<std::pair<std::string_view, std::string_view>, 4> passwords = {{
      {kDictionaryIdent, std::string_view(dictionary_password.data(), dictionary_password.size())},
      {kUtilityIdent, kUtilityPassword},
      {kTransactionManagerIdent, kTransactionManagerPassword},
      {kAdministratorIdent, FieldText(std::span<const char>(password, kPasswordBytes))},
  }};
  // One statement record serves all four updates and is released once after the loop. The
  // administrator, whose password comes from the caller, is last.
  for (const auto& [ident, ident_password] : passwords) {
    if (set_password(ident, ident_password, statement) != 0) {
      ReportStepFailure(password_step, statement[0]);
      creation.Fail();
    }
  }
  release_statement(statement);
  std::array<std::int32_t, 3> removal{1, 0, 0};
  // SYSTEM goes last because the scripts connect as that ident. A failure here still removes the
  // files, as SYSTEM would otherwise remain in them.
  ugrem3(removal.data());
  if (removal[0] != 0) {
    ReportStepFailure("removing SYSTEM user: ", removal[0]);
    creation.Fail();
  }

  // The engine is ended before success is reported.
  creation.EndEngine();
  mdrlft_c(1);
  driver_line("System databanks successfully created ");
  mdrlft_c(1);
  ugpbe3();
  mdrctf();
}

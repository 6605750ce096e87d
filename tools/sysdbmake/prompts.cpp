// The database generator's questions (see prompts.h).
#include "tools/sysdbmake/prompts.h"

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "runtime/platform/version_text.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/number_field.h"
#include "tools/sysdbmake/create_request.h"

namespace {

using tavik::sysdbmake::FieldText;
using tavik::sysdbmake::FillField;
using tavik::sysdbmake::kFileNameBytes;
using tavik::sysdbmake::kPasswordBytes;

// Asks for databank files, sizes and a password on the terminal and writes accepted answers
// straight into the caller's fields. Each question loops until it gets a usable answer or is
// cancelled, and an empty answer to a size or file question keeps the value shown in brackets.
// ugpmt4 opens the terminal, writes the heading, runs the questions in a fixed order and closes
// the terminal again; the two single-question entry points use the same loops but neither open nor
// close it.
constexpr std::int32_t kPromptAnswerBytes = 80;
// The terminal's request to read without echo.
constexpr std::int32_t kReadNoEcho = 11111;
// A file name question this long or longer leaves out the blank before its brackets.
constexpr std::size_t kLongFileQuestion = 73;

using PromptAnswer = std::array<char, kPromptAnswerBytes>;

void prompt_line(std::string_view text) { mdrwtt_c(0, text.data(), static_cast<std::int32_t>(text.size())); }
void prompt_pending(std::string_view text) { mdrwtt_c(1, text.data(), static_cast<std::int32_t>(text.size())); }

// The status word works both ways: it carries the echo request into the read and brings the read's
// result back.
std::int32_t prompt_read(PromptAnswer& answer, bool echo) {
  std::int32_t status = echo ? 0 : kReadNoEcho;
  mdrrft(answer.data(), &status);
  return status;
}

std::string_view answer_text(const PromptAnswer& answer) { return FieldText(answer); }

// Asks until an answer is taken; false when cancelled.
bool ask_size(std::string_view question, std::int32_t& size) {
  while (true) {
    prompt_pending(std::string(question) + " [" + std::to_string(size) + "]:");
    // A fresh zeroed buffer for every round, so nothing of a rejected answer is left behind a
    // shorter one.
    PromptAnswer answer{};
    const std::int32_t status = prompt_read(answer, true);
    if (status == kEndOfInput) return false;
    if (status == 0) {
      if (answer_text(answer).empty()) return true;
      std::int32_t value = 0, converted = 0;
      // Despite its name, converted is a status, with 0 for success. Zero and negative sizes are
      // refused even when they convert.
      mdrcic_c(&value, reinterpret_cast<const std::uint8_t*>(answer.data()), 0, kPromptAnswerBytes, &converted);
      if (converted == 0 && value > 0) {
        size = value;
        return true;
      }
    }
    prompt_line("Illegal size given, please reenter");
    mdrlft_c(1);
  }
}

bool ask_file(std::string_view question, std::span<char, kFileNameBytes> name) {
  while (true) {
    const std::string_view current = FieldText(name);
    // For "Filename for TRANSDB", 20 characters, the blank goes once the current name has 53 or
    // more. Leaving it out keeps the prompt at 76 characters for a sum of 73, the same as for 72
    // with the blank.
    const bool long_question = question.size() + current.size() >= kLongFileQuestion;
    prompt_pending(std::string(question) + (long_question ? "[" : " [") + std::string(current) + "]:");
    PromptAnswer answer{};
    const std::int32_t status = prompt_read(answer, true);
    if (status == kEndOfInput) return false;
    if (status == 0) {
      if (const std::string_view text = answer_text(answer); !text.empty()) FillField(name, text);
      return true;
    }
    prompt_line("Illegal filename given, please reenter");
    mdrlft_c(1);
  }
}

// The password loop; false when cancelled.
bool ask_password(std::span<char, kPasswordBytes> password) {
  while (true) {
    prompt_pending("Password for SYSADM: ");
    PromptAnswer first{};
    // Any status but 0 cancels here, whereas the size and file questions cancel only at end of
    // input and ask again otherwise.
    if (prompt_read(first, false) != 0) return false;
    prompt_pending("Verification: ");
    PromptAnswer second{};
    if (prompt_read(second, false) != 0) return false;
    // Compares the full 18 bytes of the field, which works because both buffers start zeroed. The
    // match is tested before the content, so two different illegal entries report a verification
    // failure.
    const std::string_view typed(first.data(), kPasswordBytes);
    const std::string_view verified(second.data(), kPasswordBytes);
    const std::string_view trimmed = FieldText(std::span<const char>(first.data(), kPasswordBytes));
    if (typed != verified) {
      prompt_line("Verification failure");
    } else if (trimmed.empty() || trimmed.find(' ') != std::string_view::npos) {
      prompt_line("Illegal password given, please reenter");
    } else {
      FillField(password, trimmed);
      return true;
    }
    mdrlft_c(1);
  }
}

}  // namespace

void ugpmt4(std::int32_t* flag, char* sysdb, char* transdb, char* logdb, char* sqldb, std::int32_t* sizes,
            char* password) {
  std::int32_t status = 0;
  mdrotf(&status);
  if (status != 0) {
    *flag = -1;
    return;
  }
  mdrlft_c(1);
  prompt_line("Tavik SQL System Databank Generation");
  std::array<char, 300> version{};
  std::int32_t version_length = static_cast<std::int32_t>(version.size());
  mdrprv_c(2, version.data(), &version_length);
  prompt_line("Version " + std::string(version.data(), static_cast<std::size_t>(version_length)));
  mdrlft_c(1);
  // The mode has to be read before *flag is overwritten with the result.
  if (*flag != 0) {
    *flag = 0;
    mdrctf();
    return;
  }
  const auto file = [](char* field) { return std::span<char, kFileNameBytes>(field, kFileNameBytes); };
  std::string sysdb_line = "Filename for System Databank is " + std::string(FieldText(file(sysdb)));
  // Taking the smaller size means the line is only ever cut, never lengthened with zero bytes. The
  // fixed text is 32 characters, which leaves 48 for the name.
  sysdb_line.resize(std::min<std::size_t>(sysdb_line.size(), kPromptAnswerBytes));
  prompt_line(FieldText(sysdb_line));
  // The first cancelled question skips all later ones. Answers already taken stay in the caller's
  // fields, so after -1 these may be partly changed.
  const bool accepted = ask_size("Initial size for SYSDB", sizes[0]) && ask_file("Filename for TRANSDB", file(transdb)) &&
                        ask_size("Initial size for TRANSDB", sizes[1]) && ask_file("Filename for LOGDB", file(logdb)) &&
                        ask_size("Initial size for LOGDB", sizes[2]) && ask_file("Filename for SQLDB", file(sqldb)) &&
                        ask_size("Initial size for SQLDB", sizes[3]) &&
                        ask_password(std::span<char, kPasswordBytes>(password, kPasswordBytes));
  if (accepted) {
    *flag = 0;
    mdrctf();
    return;
  }
  prompt_line("Operation cancelled");
  // A script that feeds the answers must not go on as if the questions had been answered.
  if (xtilr0_c() == 1) std::exit(2);
  mdrctf();
  *flag = -1;
}

// Expects the terminal to be open already. On a cancel file_name keeps its old content.
void uggfn3_c(const char* prompt, std::int32_t prompt_length, char* file_name, std::int32_t* status) {
  *status = ask_file(std::string_view(prompt, static_cast<std::size_t>(prompt_length)),
                     std::span<char, kFileNameBytes>(file_name, kFileNameBytes))
                ? 0
                : -1;
}

void ugsiz3_c(const char* prompt, std::int32_t prompt_length, std::int32_t* size, std::int32_t* status) {
  *status = ask_size(std::string_view(prompt, static_cast<std::size_t>(prompt_length)), *size) ? 0 : -1;
}

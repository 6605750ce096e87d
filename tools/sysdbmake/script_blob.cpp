// The catalog scripts' blobs and their loop (see script_blob.h).
#include "tools/sysdbmake/script_blob.h"

#include <cstdio>
#include <string>

#include "runtime/term/terminal_api.h"
#include "tools/sysdbmake/progress.h"

namespace tavik::sysdbmake {
namespace {

// Runs a script's statements out of its word blob and reports one that failed. RunScriptBlob walks
// the table, rebuilds each text from its words and passes it to the caller's runner; it does not
// call ReportFailedStatement itself.
constexpr std::size_t kFailedStatementLine = 255;

void script_line(std::string_view text) { mdrwtt_c(0, text.data(), static_cast<std::int32_t>(text.size())); }

}  // namespace

std::int32_t RunScriptBlob(std::int32_t* connection, const std::int32_t* blob, std::size_t size,
                           std::int32_t first_entry, StatementRunner run) {
  const auto words = static_cast<std::int64_t>(size);
  for (std::int64_t k = first_entry; k >= 1 && k + 1 <= words; ++k) {
    const std::int64_t from = blob[k - 1];
    const std::int64_t to = blob[k];
    // The normal end. With entries 1, 2, 4, 4 the loop runs words 1 and 2 to 3, then stops.
    if (from == to) return 0;
    // A table entry outside the texts would read past them: the blob is broken.
    if (from < 1 || to < from || to > first_entry) return -1;
    std::string text;
    for (std::int64_t w = from; w < to; ++w) {
      const auto word = static_cast<std::uint32_t>(blob[w - 1]);
      // Lowest byte first, matching the layout; the padding blanks stay in the text.
      for (std::size_t b = 0; b < kScriptWordBytes; ++b) text += static_cast<char>((word >> (8 * b)) & 0xFF);
    }
    const std::int32_t status = run(connection, text.data(), static_cast<std::int32_t>(text.size()));
    if (status < 0) return status;
    ugpbt3();
  }
  // The table ran off the blob without its closing pair, or first_entry was below 1.
  return -1;
}

void ReportFailedStatement(std::string_view text, std::int32_t code) {
  script_line("Unexpected error when executing the following statement:");
  // A text of 600 characters gives lines of 255, 255 and 90.
  for (std::size_t at = 0; at < text.size(); at += kFailedStatementLine) {
    script_line(text.substr(at, kFailedStatementLine));
  }
  char line[32];
  const int length = std::snprintf(line, sizeof line, "Error code: %11d", static_cast<int>(code));
  script_line(std::string_view(line, static_cast<std::size_t>(length)));
}

}  // namespace tavik::sysdbmake

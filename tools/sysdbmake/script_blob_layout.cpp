// The blob layout of the catalog scripts (see script_blob.h); the script generator lays
// the blobs out with it at build time.
#include "tools/sysdbmake/script_blob.h"

#include <utility>

namespace tavik::sysdbmake {
namespace {

// Turns a script source into statements and statements into the blob that RunScriptBlob reads.
// SplitScriptSource cuts the source, BuildScriptBlob packs each text into words through
// script_word_of and appends the table. Packing by shifts gives the same word values on any byte
// order.
std::int32_t script_word_of(std::string_view bytes) {
  std::uint32_t word = 0;
  for (std::size_t b = 0; b < kScriptWordBytes; ++b) {
    const auto byte = b < bytes.size() ? static_cast<unsigned char>(bytes[b]) : static_cast<unsigned char>(' ');
    word |= static_cast<std::uint32_t>(byte) << (8 * b);
  }
  return static_cast<std::int32_t>(word);
}

}  // namespace

// Texts "AB" and "CDEFG" take words 1 and 2 to 3, so the table 1, 2, 4, 4 starts at word 4. An
// empty statement must not be passed: its entry would equal the next one and end the table early.
ScriptBlob BuildScriptBlob(std::span<const std::string_view> statements) {
  ScriptBlob blob;
  std::vector<std::int32_t> table;
  for (const std::string_view text : statements) {
    table.push_back(static_cast<std::int32_t>(blob.words.size()) + 1);
    for (std::size_t at = 0; at < text.size(); at += kScriptWordBytes) {
      blob.words.push_back(script_word_of(text.substr(at, kScriptWordBytes)));
    }
  }
  const auto end = static_cast<std::int32_t>(blob.words.size()) + 1;
  table.push_back(end);
  table.push_back(end);
  blob.first_entry = end;
  blob.words.insert(blob.words.end(), table.begin(), table.end());
  return blob;
}

std::vector<std::string> SplitScriptSource(std::string_view source) {
  std::vector<std::string> statements;
  std::string current;
  const auto finish = [&] {
    while (!current.empty() && (current.back() == '\n' || current.back() == ' ')) current.pop_back();
    // Empty pieces are dropped, which keeps that rule.
    if (!current.empty()) statements.push_back(std::move(current));
    current.clear();
  };
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line == "/") {
      finish();
    } else if (!line.starts_with("--") && !(line.empty() && current.empty())) {
      current.append(line);
      current.push_back('\n');
    }
  }
  // Takes the last statement when no "/" follows it.
  finish();
  return statements;
}

}  // namespace tavik::sysdbmake

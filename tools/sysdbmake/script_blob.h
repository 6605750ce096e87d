// The catalog scripts as the generator carries them: one block of 32-bit words per script,
// first the statement texts, each blank-padded to whole words, then a table of word
// numbers counted from 1 at the blob's first word: entry k is the first word of statement
// k, the entry after the last statement the word just past its end, written twice. Two
// equal neighbouring entries end the table. The layout is built into the program; the
// words hold the text bytes in little-endian order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/api.h"

namespace tavik::sysdbmake {

// Bytes of a blob word.
inline constexpr std::size_t kScriptWordBytes = 4;

struct ScriptBlob {
  std::vector<std::int32_t> words;
  // The word number of the table's first entry.
  std::int32_t first_entry = 1;
};

// Lays the statements out as a blob.
ScriptBlob BuildScriptBlob(std::span<const std::string_view> statements);

// The statements of a script source: each ends at a line holding only "/" (routine bodies
// contain ";"), or at the end of the source; lines that start with "--" are comments, and a
// statement keeps its inner line breaks without the blank lines around it.
std::vector<std::string> SplitScriptSource(std::string_view source);

// A blob built into the program: its words, the word number of its table's first entry and
// the number of its statements.
struct BuiltScript {
  std::span<const std::int32_t> words;
  std::int32_t first_entry = 1;
  std::int32_t statements = 0;
};

// Runs one statement on the connection; its status (negative an error).
using StatementRunner = std::int32_t (*)(std::int32_t* connection, const char* text, std::int32_t length);

// The script loop: runs the statements of the blob whose table starts at word number
// `first_entry` one after the other, one progress step after each; stops at the first
// negative status, which it returns. The table and the texts are checked against the
// blob's `size` words before use.
std::int32_t RunScriptBlob(std::int32_t* connection, const std::int32_t* blob, std::size_t size,
                           std::int32_t first_entry, StatementRunner run);

// Writes the report of a statement that failed: the text in lines of 255 characters and
// the code.
void ReportFailedStatement(std::string_view text, std::int32_t code);

}  // namespace tavik::sysdbmake

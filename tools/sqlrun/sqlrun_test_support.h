// Scaffolding for the tool's tests: a scripted terminal that records what is shown,
// UTF-32 text helpers, and files opened as logs and READ levels of the control block.
#pragma once

#include <csetjmp>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/seqfile_text.h"
#include "runtime/files/test_contents.h"
#include "runtime/platform/test_support.h"
#include "tools/sqlrun/command_language.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/terminal_io.h"

namespace tavik::sqlrun::testing {

inline std::vector<std::uint32_t> wide(const std::string& text) {
  return {text.begin(), text.end()};
}

// ASCII of UTF-32 text; anything else as "{code}".
inline std::string narrow(std::span<const std::uint32_t> text) {
  std::string out;
  for (std::uint32_t c : text) out += c < 128 ? std::string(1, static_cast<char>(c)) : "{" + std::to_string(c) + "}";
  return out;
}

// The result of offering a text to the command language.
struct Parsed {
  std::int32_t result = 0;   // command result: 0 a command, -3 not one, -1/-2 failures
  std::int32_t status = 0;   // action status
  std::int32_t command = 0;  // the command's action number
  std::string items;         // "kind:text" or "4=value", blank-separated
  std::string text;          // the command text as the item actions left it
};

// Runs scanner and parser over the text, as the parse driver does, with the item
// actions recording into the control block.
inline Parsed parse(const std::string& source) {
  std::string text = source;
  Parsed out;
  // A pool of its own: the session's grammar pool keeps the parse driver's parser and scanner.
  MemPool pool{};
  initialise_grammar_pool(pool);
  if (setjmp(pool.recovery) != 0) {
    ADD_FAILURE() << "pool exhausted";
    return out;
  }
  Parser* parser = nullptr;
  Scanner* scanner = nullptr;
  mbprs2(&parser, &pool);
  mbscn2(&scanner, &pool);
  iomb2.item_count = 0;
  iomb2.item_suppress = 0;
  ScnBuffer(scanner, text.data());
  ScnSize(scanner, static_cast<std::int32_t>(text.size()));
  ParseContext c{};
  bool done = false;
  while (!done) {
    c.token = ScnScan(scanner);
    c.token_offset = ScnOffset(scanner);
    c.token_length = ScnLength(scanner);
    for (;;) {
      const std::int32_t r = PrsParse(parser, c.token);
      if (r < 0) {
        out.result = command_not_tool;
        done = true;
        break;
      }
      if (r == 0) break;
      c.action = r;
      if (r == action_command_complete) {
        if (c.token_length == 0) out.command = c.previous_action;
      } else if (r >= first_item_action) {
        record_item(c, reinterpret_cast<std::uint8_t*>(text.data()));
      }
      c.previous_action = r;
      if (c.action_status != 0 || c.command_result < 0) {
        out.status = c.action_status;
        out.result = c.action_status != 0 ? -1 : c.command_result;
        done = true;
        break;
      }
    }
    c.previous_offset = c.token_offset;
    c.previous_length = c.token_length;
    if (c.token == 1) done = true;
  }
  PrsDestroy(parser);
  ScnDestroy(scanner);
  MemDestroy(&pool);
  for (std::int32_t i = 0; i < iomb2.item_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!out.items.empty()) out.items += ' ';
    if (iomb2.item_kind[k] == item_keyword) {
      out.items += "4=" + std::to_string(iomb2.item_value[k]);
    } else {
      out.items += std::to_string(iomb2.item_kind[k]) + ":" +
                   text.substr(static_cast<std::size_t>(iomb2.item_offset[k]),
                               static_cast<std::size_t>(iomb2.item_length[k]));
      if (iomb2.item_kind[k] == item_number) out.items += "=" + std::to_string(iomb2.item_value[k]);
    }
  }
  out.text = text;
  return out;
}

class ScriptedTerminal final : public TerminalPort {
 public:
  void prompt(std::span<const std::uint32_t> text) override { prompts.push_back(narrow(text)); }
  std::int32_t read(std::uint32_t* buffer, std::int32_t capacity, bool silent) override {
    silent_reads.push_back(silent);
    if (input.empty()) return -2;
    std::vector<std::uint32_t> line = std::move(input.front());
    input.pop_front();
    if (static_cast<std::int32_t>(line.size()) > capacity) return -1;
    std::copy(line.begin(), line.end(), buffer);
    return static_cast<std::int32_t>(line.size());
  }
  void write(std::span<const std::uint32_t> text) override { lines.push_back(narrow(text)); }

  std::deque<std::vector<std::uint32_t>> input;
  std::vector<std::string> prompts;
  std::vector<std::string> lines;
  std::vector<bool> silent_reads;
};

// Each test starts with fresh records and the scripted terminal; logs and READ files
// still open at its end are closed.
class SqlrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialise_control_block(iomb2, {.rows = 24, .columns = 80});
    session_status() = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    log_password_mask().reset();
    use_terminal(&term);
  }
  void TearDown() override {
    use_terminal(nullptr);
    for (TextBlock* log : {&iomb2.input_log, &iomb2.output_log, &iomb2.io_log}) {
      if ((*log)[text_descriptor] > 0) mdrsacu(log->data());
    }
    while (iomb2.input_level > 1) {
      mdrsacu(read_file(iomb2, iomb2.input_level).data());
      --iomb2.input_level;
    }
  }

  static bool open_text(TextBlock& block, const std::string& path, std::int32_t mode, std::int32_t encoding) {
    block.fill(0);
    block[text_status] = mode;
    block[text_length] = text_block_words * 4;
    block[text_encoding] = encoding;
    mdrsanu(block.data(), path.c_str());
    return block[text_status] == 0;
  }
  // Opens a log file (mode 2 create, 3 append) and makes it active.
  void open_log(TextBlock& block, std::int32_t& state, const std::string& path, std::int32_t encoding = text_utf8,
                std::int32_t mode = 2) {
    ASSERT_TRUE(open_text(block, path, mode, encoding)) << path;
    state = log_active;
  }
  // Closes a log so that its file can be read.
  static void close_log(TextBlock& block, std::int32_t& state) {
    mdrsacu(block.data());
    block.fill(0);
    state = log_inactive;
  }
  // Writes the text to a file and makes it the next input level.
  std::string push_read_file(const std::string& name, const std::string& text, std::int32_t read_mode = read_all) {
    std::string path = dir.write_file(name, text);
    const std::int32_t level = iomb2.input_level + 1;
    EXPECT_TRUE(open_text(read_file(iomb2, level), path, 1, text_utf8));
    iomb2.input_level = level;
    level_record(iomb2, level).kind = level_file;
    level_record(iomb2, level).read_mode = read_mode;
    return path;
  }

  std::int32_t* status() { return session_status().data(); }
  std::int32_t code() { return session_status()[status_code]; }

  // Reads one line in the mode; its text, or "#<status>" when none was delivered.
  std::string read(const std::string& prompt, std::int32_t mode = read_mode_line) {
    std::vector<std::uint32_t> shown = wide(prompt);
    std::vector<std::uint32_t> answer(work32_size);
    std::int32_t length = -1;
    rprumb2_c(status(), shown.data(), static_cast<std::int32_t>(shown.size()), answer.data(), work32_size,
              &length, mode);
    if (code() != 0) return "#" + std::to_string(code());
    return narrow({answer.data(), static_cast<std::size_t>(length)});
  }
  void write(const std::string& text, std::int32_t dest = dest_screen) {
    std::vector<std::uint32_t> line = wide(text);
    ouremb2_c(status(), line.data(), static_cast<std::int32_t>(line.size()), dest);
  }

  ScriptedTerminal term;
  tavik::testing::TempDir dir;
};

}  // namespace tavik::sqlrun::testing

// The line editor's key codes, its stack of pending keys and its output buffer: what the
// key recogniser, the display and the commands share inside this folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavik::term {

// Command codes delivered by the recogniser; characters come as their byte values.
enum Command : std::int32_t {
  cmd_set_mark = 258,
  cmd_end_of_file = 259,
  cmd_yank = 260,
  cmd_accept = 261,
  cmd_delete_back = 262,
  cmd_delete_forward = 263,
  cmd_upcase_chars = 264,
  cmd_right = 265,
  cmd_find_char = 266,
  cmd_left = 267,
  cmd_transpose = 268,
  cmd_line_start = 269,
  cmd_line_end = 270,
  cmd_repeat = 271,
  cmd_kill_to_end = 272,
  cmd_redraw = 273,
  cmd_search = 274,
  cmd_previous = 275,
  cmd_accept_and_next = 276,
  cmd_next = 277,
  cmd_copy_region = 278,
  cmd_downcase_words = 279,
  cmd_delete_words = 280,
  cmd_word_forward = 281,
  cmd_capitalise_words = 282,
  cmd_upcase_words = 283,
  cmd_word_backward = 284,
  cmd_delete_words_back = 285,
  cmd_oldest = 286,
  cmd_newest = 287,
  cmd_exchange = 288,
  cmd_kill_region = 289,
  cmd_list_history = 290,
  cmd_literal = 291,
  cmd_kill_line = 292,
  cmd_input_ended = 293,
  cmd_downcase_chars = 294,
  cmd_fetch_history = 295,
  cmd_bell = 296,
};

// Longest line of the 8-bit reads, in characters, and of the wide ones.
inline constexpr std::int32_t line_capacity = 80;
inline constexpr std::int32_t wide_line_capacity = 32000;

// Output to descriptor 1 through an 80-byte buffer, written when full and on flush.
class Output {
 public:
  void put(char c);
  void put(std::string_view text);
  // A character of the line: UTF-8 while a UTF-8 read is in progress, else its byte.
  void put_char(std::uint32_t c);
  void set_utf8(bool on) { utf8_ = on; }
  bool utf8() const { return utf8_; }
  void bell() { put('\a'); }
  void flush();

 private:
  std::array<char, 80> buffer_{};
  std::size_t used_ = 0;
  bool utf8_ = false;
};

// Keys waiting to be processed: a stack of up to 80 bytes or command codes. Keys read
// from the terminal are pushed in reverse so that they come out in order; a push beyond
// 80 entries is dropped.
class Keys {
 public:
  explicit Keys(Output& out) : out_(out) {}
  void set_read_size(std::int32_t bytes) { read_size_ = bytes; }
  void push(std::int32_t key);
  void drop();  // discards the next pending key
  bool pending() const { return depth_ > 0; }
  // The next key: a pending one, else one read from descriptor 0 (output is flushed
  // first); none when the input has ended or failed.
  std::optional<std::int32_t> next();

 private:
  Output& out_;
  std::array<std::int32_t, line_capacity> stack_{};
  std::size_t depth_ = 0;
  std::int32_t read_size_ = 1;
};

}  // namespace tavik::term

// The line editor's key recogniser: which byte sequences are commands.
//
// A first-character table of 256 entries (257 an ordinary character, -c the command c of
// a one-key binding, a positive entry a state), a list of at most 40 characters that
// occur after the first character of a sequence, and a transition table of 10 states by
// those characters (-c ends a sequence with command c, a positive entry leads to the next
// state, 0 is no transition).
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"
#include "runtime/term/editor_keys.h"

namespace tavik::term {

inline constexpr std::int32_t ordinary_key = 257;
inline constexpr std::size_t max_states = 10;
inline constexpr std::size_t max_symbols = 40;

// How a binding treats an existing one.
inline constexpr std::int32_t bind_add = 1;       // a conflict fails with a message
inline constexpr std::int32_t bind_override = 2;  // replaces what is there
inline constexpr std::int32_t bind_if_free = 3;   // a conflict is skipped silently

// The terminal's special characters; -1 for one that is switched off.
struct TerminalKeys {
  std::int32_t end_of_file = -1;
  std::int32_t erase = -1;
  std::int32_t kill = -1;
};

class Recogniser {
 public:
  explicit Recogniser(Output& out) : out_(out) { reset(); }
  void reset();
  // Binds the sequence to the command: 0, or -1 (after a message) when it cannot be made.
  std::int32_t define(const std::uint8_t* keys, std::int32_t count, std::int32_t command, std::int32_t how);
  // The default bindings, the terminal's characters last; 0 or -1.
  std::int32_t bind_defaults(const TerminalKeys& terminal);
  // The next key or command; `line_empty` makes the end-of-file character a command.
  std::int32_t scan(Keys& keys, bool line_empty);

  void set_end_of_file(std::int32_t c) { end_of_file_ = c; }

 private:
  std::int32_t symbol(std::int32_t c) const;
  std::int32_t add_symbol(std::uint8_t c);
  std::int32_t add_state();
  std::int32_t conflict(const std::uint8_t* keys, std::int32_t count, std::int32_t how);

  Output& out_;
  std::array<std::int32_t, 256> first_{};
  std::array<std::uint8_t, max_symbols> symbols_{};
  std::size_t symbol_count_ = 0;
  std::array<std::array<std::int32_t, max_symbols>, max_states> next_{};
  std::size_t state_count_ = 0;
  std::int32_t end_of_file_ = -1;
};

}  // namespace tavik::term

// Binds a key sequence of `count` bytes to a command of the line editor; how 1 adds and
// fails on a conflict, 2 overrides, 3 skips a binding that cannot be made and returns 0.
TAVIK_API std::int32_t sc_defkey(const std::uint8_t* keys, std::int32_t count, std::int32_t command,
                                 std::int32_t how);
// The next key or command of the line being read (the current read's line decides
// whether the end-of-file character counts); 293 when the input has ended.
TAVIK_API std::int32_t sc_scan();

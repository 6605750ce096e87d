// The key recogniser (see key_recogniser.h): binding sequences and reading them back.
#include "runtime/term/key_recogniser.h"

#include <cstdio>

#include "runtime/term/char_class.h"

namespace tavik::term {
namespace {

// Turns pending key bytes into editor command codes by walking tables that define() fills one
// sequence at a time. The first byte selects a plain character, a finished command or a state;
// each later byte picks a column in that state's row until a negative entry ends the walk. When
// the walk fails, scan() pushes the bytes it read ahead back onto the Keys stack, so later calls
// see them again. bind_defaults() empties the tables first, so other bindings have to be made
// after it.
constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t ctrl_x = 0x18;

// Longest sequence the tables can hold: one character per state and the first.
constexpr std::size_t max_sequence = max_states + 1;

// The count is stored because 0 is itself a bindable key, so unused slots of `keys` cannot mark
// the end.
struct Binding {
  std::array<std::uint8_t, 3> keys;
  std::int32_t count;
  std::int32_t command;
};

// Keeps the low five bits: 'Y' is 0x59 and gives 0x19.
constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

// The default bindings in the order they are made: single keys, ESC sequences, cursor
// keys, Ctrl-X sequences.
constexpr Binding defaults[] = {
    {{0}, 1, cmd_set_mark},
    {{ctrl('Y')}, 1, cmd_yank},
    {{ctrl('J')}, 1, cmd_accept},
    {{ctrl('M')}, 1, cmd_accept},
    {{ctrl('H')}, 1, cmd_delete_back},
    {{0x7F}, 1, cmd_delete_back},
    {{ctrl('D')}, 1, cmd_delete_forward},
    {{ctrl('C')}, 1, cmd_upcase_chars},
    {{ctrl('F')}, 1, cmd_right},
    {{ctrl(']')}, 1, cmd_find_char},
    {{ctrl('B')}, 1, cmd_left},
    {{ctrl('T')}, 1, cmd_transpose},
    {{ctrl('A')}, 1, cmd_line_start},
    {{ctrl('E')}, 1, cmd_line_end},
    {{ctrl('U')}, 1, cmd_repeat},
    {{ctrl('K')}, 1, cmd_kill_to_end},
    {{ctrl('L')}, 1, cmd_redraw},
    {{ctrl('R')}, 1, cmd_search},
    {{ctrl('P')}, 1, cmd_previous},
    {{ctrl('O')}, 1, cmd_accept_and_next},
    {{ctrl('N')}, 1, cmd_next},
    {{ctrl('W')}, 1, cmd_kill_region},
    {{ctrl('Q')}, 1, cmd_literal},
    {{'\\'}, 1, cmd_literal},
    {{ctrl('G')}, 1, cmd_bell},
    {{esc, ' '}, 2, cmd_set_mark},
    {{esc, 'P'}, 2, cmd_copy_region},
    {{esc, 'p'}, 2, cmd_copy_region},
    {{esc, 'L'}, 2, cmd_downcase_words},
    {{esc, 'l'}, 2, cmd_downcase_words},
    {{esc, 'D'}, 2, cmd_delete_words},
    {{esc, 'd'}, 2, cmd_delete_words},
    {{esc, 'F'}, 2, cmd_word_forward},
    {{esc, 'f'}, 2, cmd_word_forward},
    {{esc, 'C'}, 2, cmd_capitalise_words},
    {{esc, 'c'}, 2, cmd_capitalise_words},
    {{esc, 'U'}, 2, cmd_upcase_words},
    {{esc, 'u'}, 2, cmd_upcase_words},
    {{esc, 'B'}, 2, cmd_word_backward},
    {{esc, 'b'}, 2, cmd_word_backward},
    {{esc, 'H'}, 2, cmd_delete_words_back},
    {{esc, 'h'}, 2, cmd_delete_words_back},
    {{esc, ctrl('H')}, 2, cmd_delete_words_back},
    {{esc, 0x7F}, 2, cmd_delete_words_back},
    {{esc, '<'}, 2, cmd_oldest},
    {{esc, '>'}, 2, cmd_newest},
    {{esc, '[', 'C'}, 3, cmd_right},
    {{esc, 'O', 'C'}, 3, cmd_right},
    {{esc, '[', 'D'}, 3, cmd_left},
    {{esc, 'O', 'D'}, 3, cmd_left},
    {{esc, '[', 'A'}, 3, cmd_previous},
    {{esc, 'O', 'A'}, 3, cmd_previous},
    {{esc, '[', 'B'}, 3, cmd_next},
    {{esc, 'O', 'B'}, 3, cmd_next},
    {{ctrl_x, ctrl_x}, 2, cmd_exchange},
    {{ctrl_x, ctrl('H')}, 2, cmd_list_history},
    {{ctrl_x, ctrl('R')}, 2, cmd_fetch_history},
};

}  // namespace

// The transition rows must be zeroed here because add_state() hands them out as they are. The
// symbol list needs only its count reset, and the end-of-file character is kept.
void Recogniser::reset() {
  first_.fill(ordinary_key);
  symbol_count_ = 0;
  for (auto& row : next_) row.fill(0);
  state_count_ = 0;
}

// The index found is the column in every state's transition row, so a symbol must keep its place
// once added.
std::int32_t Recogniser::symbol(std::int32_t c) const {
  for (std::size_t i = 0; i < symbol_count_; ++i) {
    if (symbols_[i] == c) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// A full list still yields characters already in it; only a new one gets -1.
std::int32_t Recogniser::add_symbol(std::uint8_t c) {
  std::int32_t s = symbol(c);
  if (s >= 0 || symbol_count_ == max_symbols) return s;
  symbols_[symbol_count_] = c;
  return static_cast<std::int32_t>(symbol_count_++);
}

// States count from 1, leaving 0 for "no transition" and negative values for commands; the row of
// a state is therefore its number minus 1.
std::int32_t Recogniser::add_state() {
  if (state_count_ == max_states) return -1;
  return static_cast<std::int32_t>(++state_count_);
}

std::int32_t Recogniser::conflict(const std::uint8_t* keys, std::int32_t count, std::int32_t how) {
  if (how == bind_if_free) return 0;
  out_.put("Ambigous string definition...\n");
  for (std::int32_t i = 0; i < count; ++i) {
    std::array<char, 16> line{};
    int n = std::snprintf(line.data(), line.size(), "\t%3d '%c'\n", keys[i], keys[i]);
    out_.put(std::string_view(line.data(), static_cast<std::size_t>(n)));
  }
  out_.flush();
  return -1;
}

std::int32_t Recogniser::define(const std::uint8_t* keys, std::int32_t count, std::int32_t command,
                                std::int32_t how) {
  // Must precede the use of keys[0]; an empty sequence fails without a message.
  if (count < 1) return how == bind_if_free ? 0 : -1;
  const bool force = how == bind_override;
  // Running out of states or continuation characters is reported with the table size.
  auto exhausted = [&](const char* format, std::size_t limit) {
    if (how == bind_if_free) return 0;
    std::array<char, 64> line{};
    int n = std::snprintf(line.data(), line.size(), format, static_cast<int>(limit));
    out_.put(std::string_view(line.data(), static_cast<std::size_t>(n)));
    out_.flush();
    return -1;
  };

  std::int32_t& head = first_[keys[0]];
  if (count == 1) {
    // Binding the same command again succeeds, but a key that already starts a longer sequence is
    // a conflict. Overriding such a key does not give its states back; only reset() does.
    if (head != ordinary_key && head != -command && !force) return conflict(keys, count, how);
    head = -command;
    return 0;
  }
  // ordinary_key is positive like a state number, so it needs its own test.
  if (head <= 0 || head == ordinary_key) {
    if (head != ordinary_key && !force) return conflict(keys, count, how);
    std::int32_t s = add_state();
    if (s < 0) return exhausted("NSTA exhausted, current value is %d\n", max_states);
    head = s;
  }
  std::int32_t state = head;
  for (std::int32_t i = 1; i < count; ++i) {
    std::int32_t sym = add_symbol(keys[i]);
    if (sym < 0) return exhausted("NSYM exhausted, current value is %d\n", max_symbols);
    std::int32_t& entry = next_[static_cast<std::size_t>(state - 1)][static_cast<std::size_t>(sym)];
    // The last key stores the command. With ESC [ C, ESC and [ lead through two states and C gets
    // -265.
    if (i == count - 1) {
      if (entry != 0 && entry != -command && !force) return conflict(keys, count, how);
      entry = -command;
      return 0;
    }
    // A negative entry means a shorter sequence ends here: once ESC x is bound, ESC x y conflicts
    // unless it overrides.
    if (entry <= 0) {
      if (entry != 0 && !force) return conflict(keys, count, how);
      std::int32_t s = add_state();
      if (s < 0) return exhausted("NSTA exhausted, current value is %d\n", max_states);
      entry = s;
    }
    state = entry;
  }
  return 0;
}

std::int32_t Recogniser::bind_defaults(const TerminalKeys& terminal) {
  reset();
  end_of_file_ = terminal.end_of_file;
  for (const Binding& b : defaults) {
    if (define(b.keys.data(), b.count, b.command, bind_add) != 0) return -1;
  }
  // The terminal's own erase and kill characters win over the defaults.
  if (terminal.erase >= 0) {
    const std::uint8_t erase = static_cast<std::uint8_t>(terminal.erase);
    const std::uint8_t esc_erase[] = {esc, erase};
    // Both forms are rebound so that ESC plus the erase character deletes words, whichever
    // character the terminal uses.
    if (define(&erase, 1, cmd_delete_back, bind_override) != 0 ||
        define(esc_erase, 2, cmd_delete_words_back, bind_override) != 0) {
      return -1;
    }
  }
  if (terminal.kill >= 0) {
    const std::uint8_t kill = static_cast<std::uint8_t>(terminal.kill);
    // If the kill character is Ctrl-U, this replaces cmd_repeat on that key; ESC and a digit still
    // reach it.
    if (define(&kill, 1, cmd_kill_line, bind_override) != 0) return -1;
  }
  return 0;
}

std::int32_t Recogniser::scan(Keys& keys, bool line_empty) {
  std::optional<std::int32_t> key = keys.next();
  if (!key) return cmd_input_ended;
  const std::int32_t c = *key;
  // Command codes pushed back as keys pass through unchanged, and what remains is a valid index
  // into the table.
  if (c > 255 || c < 0) return c;
  // Tested before the bindings, so Ctrl-D as end-of-file ends an empty line but otherwise deletes
  // forward.
  if (c == end_of_file_ && line_empty) return cmd_end_of_file;
  std::int32_t entry = first_[static_cast<std::size_t>(c)];
  if (entry == ordinary_key) return c;
  if (entry < 0) return -entry;

  std::array<std::int32_t, max_sequence> after{};
  std::size_t n = 0;
  for (std::int32_t state = entry; n < after.size();) {
    std::optional<std::int32_t> k = keys.next();
    // Input ending inside a sequence is handled like a mismatch, so the keys already read are not
    // lost.
    if (!k) break;
    after[n++] = *k;
    std::int32_t sym = *k >= 0 && *k <= 255 ? symbol(*k) : -1;
    std::int32_t t = sym < 0 ? 0 : next_[static_cast<std::size_t>(state - 1)][static_cast<std::size_t>(sym)];
    if (t < 0) return -t;
    if (t == 0) break;
    state = t;
  }
  // Not a bound sequence: what followed the first character is read again.
  for (std::size_t i = n; i > 0; --i) keys.push(after[i - 1]);
  // The digit stays pending for the count: ESC 5 gives 271, and the next call gives 53, the
  // character '5'.
  if (c == esc && n > 0 && Isdigit(after[0])) return cmd_repeat;
  if (c == esc || c == ctrl_x) {
    // Only the key right after the prefix is discarded. ESC [ z rings the bell, drops [ and leaves
    // z to be read as a character.
    if (n > 0) keys.drop();
    return cmd_bell;
  }
  // Any other first key stands for itself: with only AB bound, A followed by x gives A, then x.
  return c;
}

}  // namespace tavik::term

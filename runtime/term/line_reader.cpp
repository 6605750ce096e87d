// The line editor's editing loop (see line_editor.h): keys and their repeat counts, the
// commands on the line, the kill buffer and the history, and the display around them.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/char_class.h"
#include "runtime/term/editor_state.h"

namespace tavik::term {
namespace {

constexpr std::int32_t max_count = 9999;  // repeat counts are cut here
// Both results are negative because an accepted line returns its length, and an empty line gives
// 0.
constexpr std::int32_t result_end_of_file = -2;
constexpr std::int32_t result_failed = -1;
constexpr std::uint32_t replacement = 0xFFFD;

// Widens char by char without decoding UTF-8, so it suits ASCII text such as the questions passed
// to `ask`.
std::vector<std::uint32_t> widened(std::string_view text) {
  return {text.begin(), text.end()};
}

// The editing loop of one read and its commands.
class Reader {
 public:
  Reader(Editor& ed, LineRead& r) : ed_(ed), r_(r) {}

  // Runs keys until `execute` yields a result. Commands that need a follow-up push it as a key and
  // leave it to the next turn of this loop.
  std::int32_t run(std::span<const std::uint32_t> prompt) {
    r_.display.start(prompt, ed_.columns, ed_.out);
    std::optional<std::int32_t> result;
    while (!result) {
      // While keys are waiting the display is left alone, so a burst of input costs one update at
      // its end.
      if (!ed_.keys.pending()) show();
      std::int32_t n = r_.count;
      // The count must go back to 1 before `execute`, not after it: `repeat_count` and
      // `push_with_count` set it during the call, and it then holds for exactly the next key.
      r_.count = 1;
      result = execute(ed_.recogniser.scan(ed_.keys, r_.length == 0), n);
    }
    finish(*result);
    return *result;
  }

 private:
  // Silent reads draw nothing of the line here; their prompt was already put out by
  // `display.start`.
  void show() {
    if (r_.mode != mode_silent) r_.display.update(r_.text(), r_.cursor, ed_.out);
  }
  void redraw() {
    if (r_.mode != mode_silent) r_.display.redraw(r_.text(), r_.cursor, ed_.out);
  }
  void bell() { ed_.out.bell(); }

  void finish(std::int32_t result) {
    if (r_.mode == mode_normal) {
      show();
      r_.display.show_whole(r_.text(), ed_.out);
    }
    // A nested question ends without a new line; `search` and `fetch_by_number` redraw the outer
    // line after it.
    if (r_.mode != mode_nested) ed_.out.put("\n\r");
    ed_.out.flush();
    // Empty lines, end of file and failed reads have results below 1 and stay out of the history,
    // as do silent lines and answers to questions.
    if (r_.mode == mode_normal && result >= 1) ed_.history.add(r_.text());
    // After accept-and-next the position is kept, so that the `cmd_next` pushed below moves on
    // from the accepted history line in the next read.
    if (r_.mode != mode_nested && !accept_and_next_) ed_.position = ed_.history.new_line();
    if (accept_and_next_) ed_.keys.push(cmd_next);
  }

  // Inserts the text `times` times at the cursor; rings the bell when not all of it fits.
  void insert(std::span<const std::uint32_t> text, std::int32_t times) {
    // A count of 0 inserts nothing. When the line fills up, the characters already inserted stay.
    for (std::int32_t t = 0; t < times; ++t) {
      for (const std::uint32_t c : text) {
        if (r_.length == r_.capacity) {
          bell();
          return;
        }
        // The tail moves one place right within the same array, so it is copied from its end; a
        // forward copy would overwrite characters not yet moved. With "abc" and cursor 1, 'c' goes
        // to 3, then 'b' to 2. The capacity test above guarantees the extra place.
        std::copy_backward(r_.line + r_.cursor, r_.line + r_.length, r_.line + r_.length + 1);
        r_.line[r_.cursor++] = c;
        ++r_.length;
      }
    }
  }

  // Removes [from, to) into the kill buffer; cursor and mark go to `from`.
  void kill(std::int32_t from, std::int32_t to) {
    // The text must be saved before the copy below closes the gap over it. An empty range also
    // replaces the kill buffer, leaving it empty.
    ed_.kill.assign(r_.line + from, r_.line + to);
    std::copy(r_.line + to, r_.line + r_.length, r_.line + from);
    r_.length -= to - from;
    r_.cursor = from;
    r_.mark = from;
  }

  // Cut to the line's length, so that a region built from it never reaches past the text.
  std::int32_t mark() const { return std::min(r_.mark, r_.length); }
  // Characters beyond Latin-1 count as letters.
  bool in_word(std::int32_t p) const {
    const std::uint32_t c = r_.line[p];
    return c > 0xFF || Isalnum(static_cast<std::int32_t>(c)) != 0;
  }
  // The map functions are applied up to 0xFF; characters above that pass through unchanged.
  static std::uint32_t mapped(std::uint32_t c, std::int32_t (*map)(std::int32_t)) {
    return c > 0xFF ? c : static_cast<std::uint32_t>(map(static_cast<std::int32_t>(c)));
  }

  // Each step skips to a word and then to its end, so from 0 in "ab  cd" one word gives 2 and two
  // give 6. Stops at the end of the line when there are fewer words.
  std::int32_t words_forward(std::int32_t p, std::int32_t n) const {
    for (std::int32_t i = 0; i < n && p < r_.length; ++i) {
      while (p < r_.length && !in_word(p)) ++p;
      while (p < r_.length && in_word(p)) ++p;
    }
    return p;
  }
  // Mirror of `words_forward`, testing the character before p: from 5 in "ab cd" one word gives 3,
  // the word's first character, and two give 0.
  std::int32_t words_backward(std::int32_t p, std::int32_t n) const {
    for (std::int32_t i = 0; i < n && p > 0; ++i) {
      while (p > 0 && !in_word(p - 1)) --p;
      while (p > 0 && in_word(p - 1)) --p;
    }
    return p;
  }

  // The cursor ends behind the last character mapped, or at the end of the line when n reaches
  // past it.
  void map_case(std::int32_t n, std::int32_t (*map)(std::int32_t)) {
    std::int32_t end = std::min(r_.length, r_.cursor + n);
    for (; r_.cursor < end; ++r_.cursor) r_.line[r_.cursor] = mapped(r_.line[r_.cursor], map);
  }

  // Starts at the cursor even inside a word, whose next character then counts as its first:
  // "heLLO" with the cursor at 2 becomes "heLlo".
  void capitalise(std::int32_t n) {
    std::int32_t p = r_.cursor;
    for (std::int32_t i = 0; i < n && p < r_.length; ++i) {
      while (p < r_.length && !in_word(p)) ++p;
      // The skip above may have run to the end of the line, where there is no character to map.
      if (p < r_.length) {
        r_.line[p] = mapped(r_.line[p], Toupper);
        ++p;
      }
      for (; p < r_.length && in_word(p); ++p) r_.line[p] = mapped(r_.line[p], Tolower);
    }
    r_.cursor = p;
  }

  // Pushes the character command that a word command hands its distance to.
  void push_with_count(std::int32_t command, std::int32_t distance) {
    // The command runs on the next turn with the distance as its count. Deleting two words of "foo
    // bar" from 0 thus becomes one forward delete of 7, and the kill buffer receives both words
    // together.
    ed_.keys.push(command);
    r_.count = distance;
  }

  // The character a key starts: in a UTF-8 read a lead byte takes its continuation
  // bytes with it (a broken sequence gives U+FFFD and leaves the stray key pending).
  std::uint32_t character(std::int32_t key) {
    const auto lead = static_cast<std::uint32_t>(key);
    // Outside UTF-8 reads a byte is a character by itself, and ASCII is the same in both.
    if (!r_.utf8 || lead < 0x80) return lead;
    // The lead byte gives the number of continuation bytes: C2-DF one, E0-EF two, F0-F4 three. Any
    // other byte from 80 up cannot start a sequence and gives -1.
    const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0) return replacement;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. For C3 A9, C3 gives 3, and 3 << 6 | 0x29 is 0xE9.
    std::uint32_t c = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
      std::optional<std::int32_t> k = ed_.keys.next();
      // Command codes lie outside 0 to 255, so a command in the middle of a sequence also ends it,
      // and is pushed back to be carried out.
      if (!k || *k < 0x80 || *k > 0xBF) {
        if (k) ed_.keys.push(*k);
        return replacement;
      }
      c = c << 6 | (static_cast<std::uint32_t>(*k) & 0x3F);
    }
    return c;
  }

  // A raw key for the commands that read one (find, literal); none at the end of input.
  std::optional<std::uint32_t> raw_key() {
    std::optional<std::int32_t> k = ed_.keys.next();
    while (k && (*k < 0 || *k > 255)) k = ed_.keys.next();  // a command cannot be inserted
    if (!k) return std::nullopt;
    return character(*k);
  }

  // Moves to the n-th occurrence of the next key's character, counting round the end of the line;
  // when there is none the cursor stays.
  void find_char(std::int32_t n) {
    std::optional<std::uint32_t> c = raw_key();
    if (!c) {
      // Handing the end of input on as a command lets the main loop end the read in one place,
      // `cmd_input_ended`.
      ed_.keys.push(cmd_input_ended);
      return;
    }
    // This also rejects an empty line, whatever the count, and so keeps the remainder below from
    // dividing by zero.
    if (n == 0 || n > r_.length) {
      bell();
      return;
    }
    // Positions after the cursor, then from the start of the line round again.
    const std::int32_t start = r_.cursor == r_.length ? -1 : r_.cursor;
    std::int32_t found = 0;
    // Each stretch of `length` steps visits every position once, so n rounds suffice if the
    // character occurs at all. In "abca" from 0, the second 'a' is found at i = 4, back at
    // position 0; the first was at 3.
    for (std::int32_t i = 1; i <= n * r_.length; ++i) {
      std::int32_t p = (start + i) % r_.length;
      if (r_.line[p] == *c && ++found == n) {
        r_.cursor = p;
        return;
      }
    }
    bell();
  }

  // Inserts the next character n times, even if its key would otherwise be a command. A backslash
  // at the cursor marks the wait, except in silent reads.
  void literal(std::int32_t n) {
    if (r_.mode != mode_silent) {
      show();
      r_.display.show_at_cursor('\\', ed_.out);
    }
    std::optional<std::uint32_t> c = raw_key();
    if (!c) {
      ed_.keys.push(cmd_input_ended);
      return;
    }
    insert(std::span(&*c, 1), n);
  }

  // Reads the digits straight from the keys and pushes back the first other key, which then runs
  // with the count. Without digits the count is 0.
  void repeat_count() {
    std::int32_t count = 0;
    for (;;) {
      std::optional<std::int32_t> k = ed_.keys.next();
      if (!k) break;
      if (!Isdigit(*k)) {
        ed_.keys.push(*k);
        break;
      }
      // Cutting at each digit, not at the end, keeps the product from overflowing however many
      // digits come: 12345 becomes 9999 at its fifth digit, and a further digit leaves it there.
      count = std::min(count * 10 + (*k - '0'), max_count);
    }
    r_.count = count;
  }

  // Rings the bell itself when it refuses, so callers just skip the command.
  bool history_allowed() {
    if (r_.mode == mode_normal && ed_.history.enabled()) return true;
    bell();
    return false;
  }

  // Replaces the whole line with history line k. An unreachable k changes neither the line nor the
  // position, so stepping too far leaves the user where they were.
  void show_history(std::int32_t k) {
    if (!ed_.history.reachable(k)) {
      bell();
      return;
    }
    std::span<const std::uint32_t> text = ed_.history.line(k);
    // A history line may be longer than this read's buffer; it is cut to fit.
    r_.length = std::min(static_cast<std::int32_t>(text.size()), r_.capacity);
    std::copy_n(text.begin(), r_.length, r_.line);
    r_.cursor = r_.length;
    r_.mark = std::min(r_.mark, r_.length);
    ed_.position = k;
  }

  // Asks a question on a line of its own; the answer's length or a negative result.
  std::int32_t ask(std::string_view question, std::vector<std::uint32_t>& answer) {
    ed_.out.put("\n\r");
    answer.assign(static_cast<std::size_t>(line_capacity), 0);
    LineRead nested;
    nested.line = answer.data();
    nested.capacity = line_capacity;
    // `history_allowed` refuses in this mode, so a question cannot open another question.
    nested.mode = mode_nested;
    nested.utf8 = r_.utf8;
    LineRead* outer = ed_.current;
    // `nested` lives in this call, so `current` must be set back to the outer read before
    // returning.
    ed_.current = &nested;
    const std::vector<std::uint32_t> shown = widened(question);
    std::int32_t n = Reader(ed_, nested).run(shown);
    // A negative result leaves an empty answer.
    answer.resize(static_cast<std::size_t>(std::max(n, 0)));
    ed_.current = outer;
    return n;
  }

  // An empty answer repeats the last search in its old direction. A new text searches backward, or
  // forward when the count is 0. A question that ended with a negative result only redraws the
  // line.
  void search(std::int32_t n) {
    std::vector<std::uint32_t> answer;
    std::int32_t got = ask("Search: ", answer);
    if (got > 0) {
      ed_.search = answer;
      ed_.search_backward = n > 0;
    }
    if (got >= 0 && !ed_.search.empty()) {
      const std::vector<std::uint32_t>& wanted = ed_.search;
      const std::int32_t step = ed_.search_backward ? -1 : 1;
      // Starting one step away keeps a repeated search from finding the line it stands on.
      std::int32_t k = ed_.position + step;
      for (; k >= ed_.history.oldest() && k <= ed_.history.newest(); k += step) {
        std::span<const std::uint32_t> line = ed_.history.line(k);
        if (std::search(line.begin(), line.end(), wanted.begin(), wanted.end()) != line.end()) break;
      }
      if (k >= ed_.history.oldest() && k <= ed_.history.newest()) {
        show_history(k);
      } else {
        bell();
      }
    } else if (got >= 0) {
      bell();  // nothing to search for
    }
    redraw();
  }

  void fetch_by_number() {
    std::vector<std::uint32_t> answer;
    std::int32_t got = ask("History number: ", answer);
    std::int32_t k = 0;
    std::string digits;
    // One char per character keeps `digits` as long as the answer, and the '?' makes the number
    // below fail to parse.
    for (const std::uint32_t c : answer) digits += c < 0x80 ? static_cast<char>(c) : '?';
    const char* text = digits.data();
    // A negative result must not place the end before the start of the text.
    auto [end, error] = std::from_chars(text, text + std::max(got, 0), k);
    // The number has to fill the whole answer: for "12x" parsing stops after 2 of 3 characters,
    // and the bell rings.
    if (got > 0 && error == std::errc() && end == text + got) {
      show_history(k);
    } else {
      bell();
    }
    redraw();
  }

  void list_history() {
    for (std::int32_t k = ed_.history.oldest(); k <= ed_.history.newest(); ++k) {
      // A 32-bit number takes at most 11 characters, so the conversion cannot run out of room.
      std::array<char, 24> head{};
      std::span<const std::uint32_t> line = ed_.history.line(k);
      ed_.out.put("\n\r");
      auto [end, error] = std::to_chars(head.data(), head.data() + head.size(), k);
      ed_.out.put(std::string_view(head.data(), static_cast<std::size_t>(end - head.data())));
      ed_.out.put(": ");
      for (const std::uint32_t c : line) ed_.out.put_char(c);
    }
    redraw();
  }

  // Carries out one key with its repeat count n; the read's result when it ends.
  std::optional<std::int32_t> execute(std::int32_t key, std::int32_t n) {
    if (key >= 0 && key <= 255) {
      const std::uint32_t c = character(key);
      insert(std::span(&c, 1), n);
      return std::nullopt;
    }
    switch (key) {
      case cmd_set_mark:
        r_.mark = r_.cursor;
        break;
      case cmd_end_of_file:
        // The line is left as it stands; the result alone tells this from an accepted line.
        return result_end_of_file;
      case cmd_yank:
        insert(ed_.kill, n);
        break;
      case cmd_accept:
        return r_.length;
      case cmd_delete_back:
        // Deletions go through `kill`, so a yank brings the text back. The count is cut at the
        // line's start: cursor 3 and count 5 remove [0, 3).
        kill(r_.cursor - std::min(n, r_.cursor), r_.cursor);
        break;
      case cmd_delete_forward:
        kill(r_.cursor, r_.cursor + std::min(n, r_.length - r_.cursor));
        break;
      case cmd_upcase_chars:
        map_case(n, Toupper);
        break;
      case cmd_downcase_chars:
        map_case(n, Tolower);
        break;
      case cmd_right:
        r_.cursor += std::min(n, r_.length - r_.cursor);
        break;
      case cmd_left:
        r_.cursor -= std::min(n, r_.cursor);
        break;
      case cmd_find_char:
        find_char(n);
        break;
      case cmd_transpose:
        // Swaps the two characters before the cursor, which stays in place, so two must be there.
        if (r_.cursor < 2) {
          bell();
        } else {
          std::swap(r_.line[r_.cursor - 2], r_.line[r_.cursor - 1]);
        }
        break;
      case cmd_line_start:
        r_.cursor = 0;
        break;
      case cmd_line_end:
        r_.cursor = r_.length;
        break;
      case cmd_repeat:
        repeat_count();
        break;
      case cmd_kill_to_end:
        kill(r_.cursor, r_.length);
        break;
      case cmd_kill_line:
        kill(0, r_.length);
        break;
      case cmd_kill_region:
        // The mark may lie on either side of the cursor.
        kill(std::min(mark(), r_.cursor), std::max(mark(), r_.cursor));
        break;
      case cmd_redraw:
        redraw();
        break;
      case cmd_copy_region:
        // Kill the region and yank it back: the text stays, the kill buffer gets it.
        if (mark() > r_.cursor) ed_.keys.push(cmd_exchange);
        ed_.keys.push(cmd_yank);
        // Pushed last, so it runs first, then the yank, then any exchange. With cursor 2 and mark
        // 5 the kill puts both at 2, the yank moves the cursor to 5, and the exchange restores 2
        // and 5. With the mark before the cursor, the yank alone restores both.
        ed_.keys.push(cmd_kill_region);
        break;
      case cmd_exchange: {
        std::int32_t m = mark();
        r_.mark = r_.cursor;
        r_.cursor = m;
        break;
      }
      case cmd_word_forward:
        r_.cursor = words_forward(r_.cursor, n);
        break;
      case cmd_word_backward:
        r_.cursor = words_backward(r_.cursor, n);
        break;
      case cmd_upcase_words:
        push_with_count(cmd_upcase_chars, words_forward(r_.cursor, n) - r_.cursor);
        break;
      case cmd_downcase_words:
        push_with_count(cmd_downcase_chars, words_forward(r_.cursor, n) - r_.cursor);
        break;
      case cmd_delete_words:
        push_with_count(cmd_delete_forward, words_forward(r_.cursor, n) - r_.cursor);
        break;
      case cmd_delete_words_back:
        push_with_count(cmd_delete_back, r_.cursor - words_backward(r_.cursor, n));
        break;
      case cmd_capitalise_words:
        capitalise(n);
        break;
      case cmd_literal:
        literal(n);
        break;
      case cmd_previous:
        if (history_allowed()) show_history(ed_.position - n);
        break;
      case cmd_next:
        if (history_allowed()) show_history(ed_.position + n);
        break;
      case cmd_oldest:
        if (history_allowed()) show_history(ed_.history.oldest());
        break;
      case cmd_newest:
        if (history_allowed()) show_history(ed_.history.newest());
        break;
      case cmd_search:
        if (history_allowed()) search(n);
        break;
      case cmd_fetch_history:
        if (history_allowed()) fetch_by_number();
        break;
      case cmd_list_history:
        if (history_allowed()) list_history();
        break;
      case cmd_accept_and_next:
        // On a new line or outside normal mode there is no next history line to offer, and the key
        // is a plain accept.
        accept_and_next_ = r_.mode == mode_normal && ed_.position != ed_.history.new_line();
        return r_.length;
      case cmd_input_ended:
        bell();
        // What was typed so far is dropped, so `finish` shows an empty line and the caller gets a
        // failure.
        r_.length = 0;
        r_.cursor = 0;
        return result_failed;
      default:
        bell();
        break;
    }
    return std::nullopt;
  }

  Editor& ed_;
  LineRead& r_;
  bool accept_and_next_ = false;
};

}  // namespace

// Returns the accepted length, -2 for end of file or -1 when the input ended. The buffer must have
// room for `capacity` code points; no terminator is written, so the result is the only sign of
// where the line ends.
std::int32_t read_line(std::span<const std::uint32_t> prompt, std::uint32_t* buffer, std::int32_t capacity,
                       std::int32_t mode, bool utf8) {
  Editor& ed = editor();
  LineRead r;
  r.line = buffer;
  r.capacity = capacity;
  r.mode = mode;
  r.utf8 = utf8;
  // The previous read and the output's UTF-8 setting are saved here and put back after the run, so
  // a read started during another leaves that one's state as it was.
  LineRead* outer = ed.current;
  ed.current = &r;
  const bool outer_utf8 = ed.out.utf8();
  ed.out.set_utf8(utf8);
  std::int32_t result = Reader(ed, r).run(prompt);
  ed.out.set_utf8(outer_utf8);
  ed.current = outer;
  return result;
}

}  // namespace tavik::term

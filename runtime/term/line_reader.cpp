// The line editor's editing loop (see line_editor.h): keys and their repeat counts, the
// commands on the line, the kill buffer and the history, and the display around them.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/term/char_class.h"
#include "runtime/term/editor_state.h"

namespace tavik::term {
namespace {

constexpr std::int32_t max_count = 9999;  // repeat counts are cut here
constexpr std::int32_t result_end_of_file = -2;
constexpr std::int32_t result_failed = -1;

// The editing loop of one read and its commands.
class Reader {
 public:
  Reader(Editor& ed, LineRead& r) : ed_(ed), r_(r) {}

  std::int32_t run(std::span<const std::uint8_t> prompt) {
    r_.display.start(prompt, ed_.columns, ed_.out);
    std::optional<std::int32_t> result;
    while (!result) {
      if (!ed_.keys.pending()) show();
      std::int32_t n = r_.count;
      r_.count = 1;
      result = execute(ed_.recogniser.scan(ed_.keys, r_.length == 0), n);
    }
    finish(*result);
    return *result;
  }

 private:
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
    if (r_.mode != mode_nested) ed_.out.put("\n\r");
    ed_.out.flush();
    if (r_.mode == mode_normal && result >= 1) ed_.history.add(r_.text());
    if (r_.mode != mode_nested && !accept_and_next_) ed_.position = ed_.history.new_line();
    if (accept_and_next_) ed_.keys.push(cmd_next);
  }

  // Inserts the text `times` times at the cursor; rings the bell when not all of it fits.
  void insert(std::span<const std::uint8_t> text, std::int32_t times) {
    for (std::int32_t t = 0; t < times; ++t) {
      for (std::uint8_t c : text) {
        if (r_.length == r_.capacity) {
          bell();
          return;
        }
        std::memmove(r_.line + r_.cursor + 1, r_.line + r_.cursor,
                     static_cast<std::size_t>(r_.length - r_.cursor));
        r_.line[r_.cursor++] = c;
        ++r_.length;
      }
    }
  }

  // Removes [from, to) into the kill buffer; cursor and mark go to `from`.
  void kill(std::int32_t from, std::int32_t to) {
    ed_.kill_length = to - from;
    std::memcpy(ed_.kill.data(), r_.line + from, static_cast<std::size_t>(ed_.kill_length));
    std::memmove(r_.line + from, r_.line + to, static_cast<std::size_t>(r_.length - to));
    r_.length -= to - from;
    r_.cursor = from;
    r_.mark = from;
  }

  std::int32_t mark() const { return std::min(r_.mark, r_.length); }
  bool in_word(std::int32_t p) const { return Isalnum(r_.line[p]) != 0; }

  std::int32_t words_forward(std::int32_t p, std::int32_t n) const {
    for (std::int32_t i = 0; i < n && p < r_.length; ++i) {
      while (p < r_.length && !in_word(p)) ++p;
      while (p < r_.length && in_word(p)) ++p;
    }
    return p;
  }
  std::int32_t words_backward(std::int32_t p, std::int32_t n) const {
    for (std::int32_t i = 0; i < n && p > 0; ++i) {
      while (p > 0 && !in_word(p - 1)) --p;
      while (p > 0 && in_word(p - 1)) --p;
    }
    return p;
  }

  void map_case(std::int32_t n, std::int32_t (*map)(std::int32_t)) {
    std::int32_t end = std::min(r_.length, r_.cursor + n);
    for (; r_.cursor < end; ++r_.cursor)
      r_.line[r_.cursor] = static_cast<std::uint8_t>(map(r_.line[r_.cursor]));
  }

  void capitalise(std::int32_t n) {
    std::int32_t p = r_.cursor;
    for (std::int32_t i = 0; i < n && p < r_.length; ++i) {
      while (p < r_.length && !in_word(p)) ++p;
      if (p < r_.length) {
        r_.line[p] = static_cast<std::uint8_t>(Toupper(r_.line[p]));
        ++p;
      }
      for (; p < r_.length && in_word(p); ++p) r_.line[p] = static_cast<std::uint8_t>(Tolower(r_.line[p]));
    }
    r_.cursor = p;
  }

  // Pushes the character command that a word command hands its distance to.
  void push_with_count(std::int32_t command, std::int32_t distance) {
    ed_.keys.push(command);
    r_.count = distance;
  }

  // A raw key for the commands that read one (find, literal); none at the end of input.
  std::optional<std::uint8_t> raw_key() {
    std::optional<std::int32_t> k = ed_.keys.next();
    while (k && (*k < 0 || *k > 255)) k = ed_.keys.next();  // a command cannot be inserted
    if (!k) return std::nullopt;
    return static_cast<std::uint8_t>(*k);
  }

  void find_char(std::int32_t n) {
    std::optional<std::uint8_t> c = raw_key();
    if (!c) {
      ed_.keys.push(cmd_input_ended);
      return;
    }
    if (n == 0 || n > r_.length) {
      bell();
      return;
    }
    // Positions after the cursor, then from the start of the line round again.
    const std::int32_t start = r_.cursor == r_.length ? -1 : r_.cursor;
    std::int32_t found = 0;
    for (std::int32_t i = 1; i <= n * r_.length; ++i) {
      std::int32_t p = (start + i) % r_.length;
      if (r_.line[p] == *c && ++found == n) {
        r_.cursor = p;
        return;
      }
    }
    bell();
  }

  void literal(std::int32_t n) {
    if (r_.mode != mode_silent) {
      show();
      r_.display.show_at_cursor('\\', ed_.out);
    }
    std::optional<std::uint8_t> c = raw_key();
    if (!c) {
      ed_.keys.push(cmd_input_ended);
      return;
    }
    insert(std::span(&*c, 1), n);
  }

  void repeat_count() {
    std::int32_t count = 0;
    for (;;) {
      std::optional<std::int32_t> k = ed_.keys.next();
      if (!k) break;
      if (!Isdigit(*k)) {
        ed_.keys.push(*k);
        break;
      }
      count = std::min(count * 10 + (*k - '0'), max_count);
    }
    r_.count = count;
  }

  bool history_allowed() {
    if (r_.mode == mode_normal && ed_.history.enabled()) return true;
    bell();
    return false;
  }

  void show_history(std::int32_t k) {
    if (!ed_.history.reachable(k)) {
      bell();
      return;
    }
    std::span<const std::uint8_t> text = ed_.history.line(k);
    r_.length = std::min(static_cast<std::int32_t>(text.size()), r_.capacity);
    if (r_.length > 0) std::memcpy(r_.line, text.data(), static_cast<std::size_t>(r_.length));
    r_.cursor = r_.length;
    r_.mark = std::min(r_.mark, r_.length);
    ed_.position = k;
  }

  // Asks a question on a line of its own; the answer's length or a negative result.
  std::int32_t ask(std::string_view question, std::array<std::uint8_t, line_capacity>& answer) {
    ed_.out.put("\n\r");
    LineRead nested;
    nested.line = answer.data();
    nested.capacity = line_capacity;
    nested.mode = mode_nested;
    LineRead* outer = ed_.current;
    ed_.current = &nested;
    std::int32_t n =
        Reader(ed_, nested)
            .run(std::span(reinterpret_cast<const std::uint8_t*>(question.data()), question.size()));
    ed_.current = outer;
    return n;
  }

  void search(std::int32_t n) {
    std::array<std::uint8_t, line_capacity> answer{};
    std::int32_t got = ask("Search: ", answer);
    if (got > 0) {
      std::memcpy(ed_.search.data(), answer.data(), static_cast<std::size_t>(got));
      ed_.search_length = got;
      ed_.search_backward = n > 0;
    }
    if (got >= 0 && ed_.search_length > 0) {
      std::string_view wanted(reinterpret_cast<const char*>(ed_.search.data()),
                              static_cast<std::size_t>(ed_.search_length));
      const std::int32_t step = ed_.search_backward ? -1 : 1;
      std::int32_t k = ed_.position + step;
      for (; k >= ed_.history.oldest() && k <= ed_.history.newest(); k += step) {
        std::span<const std::uint8_t> line = ed_.history.line(k);
        if (std::string_view(reinterpret_cast<const char*>(line.data()), line.size()).find(wanted) !=
            std::string_view::npos) {
          break;
        }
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
    std::array<std::uint8_t, line_capacity> answer{};
    std::int32_t got = ask("History number: ", answer);
    std::int32_t k = 0;
    const char* text = reinterpret_cast<const char*>(answer.data());
    auto [end, error] = std::from_chars(text, text + std::max(got, 0), k);
    if (got > 0 && error == std::errc() && end == text + got) {
      show_history(k);
    } else {
      bell();
    }
    redraw();
  }

  void list_history() {
    for (std::int32_t k = ed_.history.oldest(); k <= ed_.history.newest(); ++k) {
      std::array<char, 24> head{};
      std::span<const std::uint8_t> line = ed_.history.line(k);
      ed_.out.put("\n\r");
      auto [end, error] = std::to_chars(head.data(), head.data() + head.size(), k);
      ed_.out.put(std::string_view(head.data(), static_cast<std::size_t>(end - head.data())));
      ed_.out.put(": ");
      ed_.out.put(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
    }
    redraw();
  }

  // Carries out one key with its repeat count n; the read's result when it ends.
  std::optional<std::int32_t> execute(std::int32_t key, std::int32_t n) {
    if (key >= 0 && key <= 255) {
      const std::uint8_t c = static_cast<std::uint8_t>(key);
      insert(std::span(&c, 1), n);
      return std::nullopt;
    }
    switch (key) {
      case cmd_set_mark:
        r_.mark = r_.cursor;
        break;
      case cmd_end_of_file:
        return result_end_of_file;
      case cmd_yank:
        insert(std::span(ed_.kill.data(), static_cast<std::size_t>(ed_.kill_length)), n);
        break;
      case cmd_accept:
        return r_.length;
      case cmd_delete_back:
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
        kill(std::min(mark(), r_.cursor), std::max(mark(), r_.cursor));
        break;
      case cmd_redraw:
        redraw();
        break;
      case cmd_copy_region:
        // Kill the region and yank it back: the text stays, the kill buffer gets it.
        if (mark() > r_.cursor) ed_.keys.push(cmd_exchange);
        ed_.keys.push(cmd_yank);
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
        accept_and_next_ = r_.mode == mode_normal && ed_.position != ed_.history.new_line();
        return r_.length;
      case cmd_input_ended:
        bell();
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

std::int32_t read_line(const char* prompt, std::int32_t prompt_length, char* buffer, std::int32_t capacity,
                       std::int32_t mode) {
  Editor& ed = editor();
  LineRead r;
  r.line = reinterpret_cast<std::uint8_t*>(buffer);
  r.capacity = capacity;
  r.mode = mode;
  LineRead* outer = ed.current;
  ed.current = &r;
  std::int32_t result = Reader(ed, r).run(
      std::span(reinterpret_cast<const std::uint8_t*>(prompt), static_cast<std::size_t>(prompt_length)));
  ed.current = outer;
  return result;
}

}  // namespace tavik::term

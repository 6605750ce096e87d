// Reader of allkeys.txt: "code points ; weights # comment" lines, "@version" and
// "@backwards" lines; weights are [.pppp.ssss.tttt.xxxx] with '*' for variable ones.
#include <charconv>
#include <fstream>
#include <string_view>

#include "buildtools/unigen/uca.h"

namespace unigen {
namespace {

[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw InputError(path + ":" + std::to_string(line) + ": " + what);
}

// The text is accepted only when from_chars consumes all of it, so "00G1" fails at the G instead
// of yielding 0. Empty text and values beyond 32 bits fail too.
std::uint32_t hex(std::string_view text, const std::string& path, int line) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    fail(path, line, "bad hexadecimal number '" + std::string(text) + "'");
  }
  return value;
}

std::vector<RawElement> elements(std::string_view text, const std::string& path, int line) {
  std::vector<RawElement> out;
  for (;;) {
    const auto open = text.find('[');
    if (open == std::string_view::npos) break;
    const auto close = text.find(']', open);
    // The distance counts one more than the text between the brackets: .pppp.ssss.tttt.xxxx has 20
    // characters and gives 21, and 22 leaves room for one more digit. The check also keeps the
    // fixed positions used below inside w.
    if (close == std::string_view::npos || close - open < 21 || close - open > 22) fail(path, line, "bad weight");
    const std::string_view w = text.substr(open + 1, close - open - 1);
    if (w[0] != '.' && w[0] != '*') fail(path, line, "bad weight marker");
    RawElement e;
    e.variable = w[0] == '*';
    // The marker is at 0, so the digits lie at 1 to 4, 6 to 9 and 11 to 14. Four hexadecimal
    // digits are at most 0xFFFF, so the narrowing loses nothing. The fourth weight is not kept.
    e.primary = static_cast<std::uint16_t>(hex(w.substr(1, 4), path, line));
    e.secondary = static_cast<std::uint16_t>(hex(w.substr(6, 4), path, line));
    e.tertiary = static_cast<std::uint16_t>(hex(w.substr(11, 4), path, line));
    out.push_back(e);
    text.remove_prefix(close + 1);
  }
  if (out.empty()) fail(path, line, "no weights");
  return out;
}

void read_prevowels(const std::string& path, Allkeys& keys) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot read " + path);
  keys.logical_order_exception.assign(kCodeSpace, false);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string_view text = std::string_view(line).substr(0, line.find('#'));
    if (text.find("Logical_Order_Exception") == std::string_view::npos) continue;
    const std::string_view range = text.substr(0, text.find_first_of(" ;"));
    const auto dots = range.find("..");
    // With "0E40..0E44" first is 0xE40 and last 0xE44, which sets five flags; without ".." the
    // substr takes the whole text and last equals first.
    const auto first = hex(range.substr(0, dots), path, number);
    const auto last = dots == std::string_view::npos ? first : hex(range.substr(dots + 2), path, number);
    // The bound is checked before the loop, because last indexes a vector of kCodeSpace flags.
    if (last < first || last >= kCodeSpace) fail(path, number, "bad range");
    for (auto c = first; c <= last; ++c) keys.logical_order_exception[c] = true;
  }
}

}  // namespace

Allkeys read_allkeys(const std::string& folder) {
  const std::string path = folder + "/allkeys.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot read " + path);
  Allkeys keys;
  bool version_seen = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::string_view text = std::string_view(line).substr(0, line.find('#'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) continue;
    if (text.starts_with("@version")) {
      if (text != std::string("@version ") + kVersion) fail(path, number, "not version " + std::string(kVersion));
      version_seen = true;
      continue;
    }
    if (text.starts_with("@")) fail(path, number, "unexpected directive");
    const auto semicolon = text.find(';');
    if (semicolon == std::string_view::npos) fail(path, number, "no ';'");
    RawEntry entry;
    std::string_view cps = text.substr(0, semicolon);
    // Each round skips blanks, reads up to the next blank and drops what it read, so "0041 030A "
    // gives two code points and the trailing blank ends the loop.
    while (!cps.empty()) {
      const auto start = cps.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      cps.remove_prefix(start);
      const auto end = cps.find(' ');
      const auto cp = hex(cps.substr(0, end), path, number);
      if (cp >= kCodeSpace) fail(path, number, "code point out of range");
      entry.code_points.push_back(cp);
      cps.remove_prefix(end == std::string_view::npos ? cps.size() : end);
    }
    if (entry.code_points.empty()) fail(path, number, "no code point");
    entry.elements = elements(text.substr(semicolon + 1), path, number);
    keys.entries.push_back(std::move(entry));
  }
  // A file without the line is refused even when its entries parsed, since nothing else here ties
  // the weights to kVersion.
  if (!version_seen) throw InputError(path + ": no @version line");
  read_prevowels(folder + "/PropList.txt", keys);
  return keys;
}

}  // namespace unigen

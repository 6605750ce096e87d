// Reader of the UCD text files: semicolon-separated fields, "#" comments, code points in
// hexadecimal, ranges written "XXXX..YYYY" (property files) or as a "<..., First>" and
// "<..., Last>" pair of lines (UnicodeData.txt).
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "buildtools/unigen/ucd.h"

namespace unigen {
namespace {

// Carries the file and line of the current record into the parsing helpers, so that they can
// report a bad field without knowing which file is being read.
class LineError {
 public:
  LineError(std::string file, int line) : file_(std::move(file)), line_(line) {}
  [[noreturn]] void fail(const std::string& what) const {
    throw InputError(file_ + ":" + std::to_string(line_) + ": " + what);
  }

 private:
  std::string file_;
  int line_;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Returns at least one part, and a separator at the end adds an empty last one: "a; b;" gives "a",
// "b" and "". The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::uint32_t code_point(std::string_view text, const LineError& where) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The upper bound matters beyond the report: callers use the result as an index into arrays of
  // kCodeSpace entries without testing it again.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value >= kCodeSpace) {
    where.fail("bad code point '" + std::string(text) + "'");
  }
  return value;
}

std::vector<std::uint32_t> code_points(std::string_view text, const LineError& where) {
  std::vector<std::uint32_t> result;
  for (auto part : split(text, ' ')) {
    // Two blanks in a row make split return an empty part, which is skipped here; an empty text
    // therefore gives an empty result rather than an error.
    if (!part.empty()) result.push_back(code_point(part, where));
  }
  return result;
}

// Calls each(fields, where) for every line that is not blank or only a comment.
void for_each_record(const std::string& path,
                     const std::function<void(const std::vector<std::string_view>&, const LineError&)>& each) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot read " + path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view text(line);
    const auto hash = text.find('#');
    if (hash != std::string_view::npos) text = text.substr(0, hash);
    text = trim(text);
    if (text.empty()) continue;
    // The fields point into the line buffer, which the next getline overwrites, so a callback has
    // to copy whatever it wants to keep.
    each(split(text, ';'), LineError(path, number));
  }
}

// "XXXX" or "XXXX..YYYY" -> [first, last].
std::pair<std::uint32_t, std::uint32_t> range(std::string_view text, const LineError& where) {
  const auto dots = text.find("..");
  if (dots == std::string_view::npos) {
    const auto single = code_point(text, where);
    return {single, single};
  }
  const auto first = code_point(text.substr(0, dots), where);
  const auto last = code_point(text.substr(dots + 2), where);
  // Both ends are already below kCodeSpace, so with this check callers can loop from first to last
  // inclusive without further tests.
  if (last < first) where.fail("range ends before it starts");
  return {first, last};
}

// Sets flag[c] for every code point listed with one of the named properties.
void read_properties(const std::string& path, const std::map<std::string, std::vector<bool>*>& wanted) {
  for_each_record(path, [&](const std::vector<std::string_view>& fields, const LineError& where) {
    if (fields.size() < 2) where.fail("expected a code point and a property");
    const auto it = wanted.find(std::string(fields[1]));
    // Properties nobody asked for are skipped before their range is parsed. One pass over a file
    // can thus fill several flag arrays, each found by its property name.
    if (it == wanted.end()) return;
    const auto [first, last] = range(fields[0], where);
    for (auto c = first; c <= last; ++c) (*it->second)[c] = true;
  });
}

// A single line sets all facts of its code point. A First/Last pair gives only category and
// combining class to the whole range; the two lines must be remembered across callbacks, hence the
// variables outside the lambda.
void read_unicode_data(const std::string& path, Ucd& ucd) {
  std::uint32_t range_first = 0;
  bool in_range = false;
  for_each_record(path, [&](const std::vector<std::string_view>& f, const LineError& where) {
    if (f.size() != 15) where.fail("expected 15 fields");
    const auto code = code_point(f[0], where);
    const std::string_view name = f[1];
    // Taken from the current line's fields, so for a range the values come from the Last line and
    // are written to each code point from range_first on.
    auto set = [&](std::uint32_t c) {
      if (f[2].size() != 2) where.fail("bad general category");
      ucd.category[c] = {f[2][0], f[2][1]};
      int ccc = 0;
      std::from_chars(f[3].data(), f[3].data() + f[3].size(), ccc);
      if (ccc < 0 || ccc > 255) where.fail("bad combining class");
      ucd.combining_class[c] = static_cast<std::uint8_t>(ccc);
    };
    if (name.ends_with(", First>")) {
      range_first = code;
      in_range = true;
      return;
    }
    if (name.ends_with(", Last>")) {
      if (!in_range) where.fail("range end without a start");
      for (auto c = range_first; c <= code; ++c) set(c);
      in_range = false;
      return;
    }
    set(code);
    // A leading '<' marks a compatibility mapping, which leaves size at 0. For "0041 030A" size
    // becomes 2 and parts 0x41 and 0x30A; this is one step, not the full expansion.
    if (!f[5].empty() && f[5].front() != '<') {
      const auto parts = code_points(f[5], where);
      if (parts.empty() || parts.size() > 2) where.fail("canonical decomposition of 1 or 2 code points expected");
      auto& d = ucd.decomposition[code];
      d.size = static_cast<std::uint8_t>(parts.size());
      for (std::size_t i = 0; i < parts.size(); ++i) d.parts[i] = parts[i];
    }
    if (!f[6].empty()) {
      if (f[6].size() != 1 || f[6][0] < '0' || f[6][0] > '9') where.fail("bad decimal digit value");
      ucd.decimal_digit[code] = static_cast<std::int8_t>(f[6][0] - '0');
    }
    if (!f[12].empty()) ucd.upper[code] = code_point(f[12], where);
    if (!f[13].empty()) ucd.lower[code] = code_point(f[13], where);
    if (!f[14].empty()) ucd.title[code] = code_point(f[14], where);
  });
  // Catches a file that ends between the First and Last lines, which would otherwise leave the
  // range unassigned without notice.
  if (in_range) throw InputError(path + ": range without an end");
}

void read_composition_exclusions(const std::string& path, Ucd& ucd) {
  for_each_record(path, [&](const std::vector<std::string_view>& fields, const LineError& where) {
    // These lines have no ';', so split hands over a single field and only that one is read.
    const auto [first, last] = range(fields[0], where);
    for (auto c = first; c <= last; ++c) ucd.composition_exclusion[c] = true;
  });
}

// Unconditional lines (code; lower; title; upper;) whose uppercase has several code points.
void read_special_casing(const std::string& path, Ucd& ucd) {
  // The map sorts by code point, which gives Ucd::special its promised ascending order whatever
  // the order of the lines; a repeated code keeps the later mapping.
  std::map<std::uint32_t, std::vector<std::uint32_t>> special;
  for_each_record(path, [&](const std::vector<std::string_view>& fields, const LineError& where) {
    // Four mappings and the empty field after the last ';'; a condition adds a field.
    if (fields.size() < 5) where.fail("expected code, lower, title and upper");
    // "00DF; 00DF; 0053 0073; 0053 0053;" splits into five fields, the last one empty. A
    // conditional line has its condition in fields[4] and a sixth field after it.
    if (fields.size() > 5 && !fields[4].empty()) return;
    auto upper = code_points(fields[3], where);
    if (upper.size() < 2) return;
    if (upper.size() > 3) where.fail("uppercase mapping longer than 3 code points");
    special[code_point(fields[0], where)] = std::move(upper);
  });
  for (auto& [code, upper] : special) ucd.special.push_back({code, std::move(upper)});
}

// The property files name their version on the first line ("# PropList-4.0.0.txt"); the
// tables must not mix versions (4.0.1 differs in categories, digits and ignorables).
void expect_version(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + "/" + name + ".txt", std::ios::binary);
  std::string first;
  std::getline(in, first);
  // A file that cannot be opened leaves first empty and so ends in the same error as a wrong
  // version.
  if (trim(first) != "# " + name + "-" + kVersion + ".txt") {
    throw InputError(folder + "/" + name + ".txt: not version " + kVersion + " (first line '" + first + "')");
  }
}

}  // namespace

Ucd read_ucd(const std::string& folder) {
  // The headers are checked before anything is parsed. UnicodeData.txt is not in the list, as it
  // begins directly with data.
  for (const char* name : {"PropList", "DerivedCoreProperties", "DerivedNormalizationProps",
                           "CompositionExclusions", "SpecialCasing"}) {
    expect_version(folder, name);
  }
  Ucd ucd;
  read_unicode_data(folder + "/UnicodeData.txt", ucd);
  read_properties(folder + "/PropList.txt",
                  {{"White_Space", &ucd.white_space}, {"Noncharacter_Code_Point", &ucd.noncharacter}});
  read_properties(folder + "/DerivedCoreProperties.txt",
                  {{"Default_Ignorable_Code_Point", &ucd.default_ignorable}});
  read_properties(folder + "/DerivedNormalizationProps.txt",
                  {{"NFC_NO", &ucd.nfc_no},
                   {"NFC_MAYBE", &ucd.nfc_maybe},
                   {"Full_Composition_Exclusion", &ucd.full_composition_exclusion}});
  read_composition_exclusions(folder + "/CompositionExclusions.txt", ucd);
  read_special_casing(folder + "/SpecialCasing.txt", ucd);
  return ucd;
}

}  // namespace unigen

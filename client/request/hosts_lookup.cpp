/*
 * Searches the location file for a database name and offers each matching line to a callback until
 * one succeeds. search_hosts reads the file once from top to bottom; split_fields cuts a line up,
 * section_label switches the current section, and make_entry turns a matching line into the entry
 * handed to the callback. HostsRules selects between two slightly different line syntaxes. Because
 * the section and the default name are carried from line to line, the order of lines in the file
 * matters.
 */
#include "client/request/hosts_lookup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "runtime/files/location_lookup.h"
#include "runtime/files/seqfile_channel.h"

namespace tavik::client {
namespace {

constexpr std::int32_t hosts_open_read_text = 1;
constexpr std::int32_t hosts_line_bytes = 1000;
constexpr std::int32_t hosts_end_of_file = 100;
constexpr std::size_t hosts_most_fields = 6;

enum class HostsSection { local, remote, fallback };

using HostsFields = std::array<std::string, hosts_most_fields>;

bool hosts_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into at most six fields; returns their number.
std::size_t split_fields(std::string_view line, HostsRules rules, HostsFields& fields) {
  const bool per_connection = rules == HostsRules::per_connection;
  // Under these rules "--" ends the line wherever it stands, even between quotes; the
  // per-connection rules look for it only outside quotes, further down.
  if (!per_connection) line = line.substr(0, std::min(line.find("--"), line.size()));
  std::size_t count = 0;
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < line.size() && hosts_blank(line[i])) ++i;
  };
  while (count < hosts_most_fields) {
    skip();
    // One comma is consumed between fields, so "a,,b" gives three fields with an empty middle one,
    // while a trailing comma adds none.
    if (per_connection && count > 0 && i < line.size() && line[i] == ',') {
      ++i;
      skip();
    }
    if (i >= line.size()) break;
    std::string& field = fields[count];
    // The strings are reused from line to line, so fields past the returned count can hold old
    // text; callers must go by the count.
    field.clear();
    if (line[i] == '\'') {
      // A quoted field may contain blanks and commas, and 'it''s' reads as it's. Without a closing
      // quote it runs to the end of the line.
      for (++i; i < line.size(); ++i) {
        if (line[i] == '\'') {
          if (i + 1 == line.size() || line[i + 1] != '\'') {
            ++i;
            break;
          }
          ++i;  // two quotes stand for one
        }
        field += line[i];
      }
      ++count;
      continue;
    }
    bool line_ends = false;
    while (i < line.size() && !hosts_blank(line[i])) {
      if (per_connection && line[i] == ',') break;
      if (per_connection && (line[i] == ';' || line.substr(i, 2) == "--")) {
        line_ends = true;
        break;
      }
      field += line[i++];
    }
    // A comment mark where a field would begin leaves nothing to count, so a line that is only a
    // comment returns 0.
    if (!field.empty() || !line_ends) ++count;
    if (line_ends) break;
  }
  return count;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::int32_t hosts_open_status(std::int32_t result) {
  // The sequential-file open results and the file errors they stand for.
  constexpr std::array<std::pair<std::int32_t, std::int32_t>, 5> errors = {
      {{-1, 1}, {-2, 2}, {-3, 3}, {-5, 5}, {-9, 10}}};
  // A result of -9 becomes open_failed - 10; one not in the table, such as -4, gives the same
  // code.
  for (const auto& [open_result, file_error] : errors) {
    if (open_result == result) return hosts_code::open_failed - file_error;
  }
  return hosts_code::open_failed - 10;
}

// The section a label opens, if the first field is one.
bool section_label(std::string_view field, HostsRules rules, HostsSection& section) {
  // Labels must match in exact letter case. "[LOCAL]" is a label only under the per-connection
  // rules, while the other bracketed labels count under both.
  if (field == "LOCAL:" || (rules == HostsRules::per_connection && field == "[LOCAL]")) {
    section = HostsSection::local;
  } else if (field == "REMOTE:" || field == "[REMOTE]") {
    section = HostsSection::remote;
  } else if (field == "DEFAULT:" || field == "[DEFAULT]") {
    section = HostsSection::fallback;
  } else {
    return false;
  }
  return true;
}

// The entry a LOCAL or REMOTE line gives, or false when a field is longer than kept.
bool make_entry(HostsSection section, const HostsFields& f, std::size_t count, HostsEntry& entry) {
  entry = HostsEntry{};
  entry.local = section == HostsSection::local;
  entry.name = f[0];
  entry.target = f[0];
  if (entry.local) {
    // Fields past the home are not read.
    entry.location = count > 1 ? std::string_view(f[1]) : std::string_view();
    return entry.location.size() <= hosts_field::home;
  }
  // Missing trailing fields read as empty, which also keeps out text left over from an earlier
  // line.
  const auto at = [&](std::size_t k) { return k < count ? std::string_view(f[k]) : std::string_view(); };
  entry.location = at(1);
  entry.protocol = at(2);
  entry.interface = at(3);
  entry.service = at(4);
  // The optional sixth field is the name to ask for at the target; without it the name looked up
  // is used.
  if (!at(5).empty()) entry.target = at(5);
  return entry.location.size() <= hosts_field::node && entry.protocol.size() <= hosts_field::protocol &&
         entry.interface.size() <= hosts_field::interface && entry.service.size() <= hosts_field::service &&
         entry.target.size() <= hosts_field::name;
}

}  // namespace

std::int32_t search_hosts(HostsRules rules, std::string_view name,
                          const std::function<std::int32_t(const HostsEntry&)>& attempt) {
  std::int32_t control[3] = {hosts_open_read_text, 0, hosts_line_bytes};
  mdrsan(control, location_file_path());
  if (control[seq_code] != 0) return hosts_open_status(control[seq_code]);

  std::string wanted(name);
  // A given name makes the DEFAULT section irrelevant. With an empty name, the first fitting line
  // there supplies it, and only lines after that one can match.
  bool default_taken = !wanted.empty();
  std::int32_t status = hosts_code::not_found;
  HostsSection section = HostsSection::local;
  std::array<std::uint8_t, hosts_line_bytes> record{};
  HostsFields fields;
  for (;;) {
    mdrsar(control, record.data());
    const std::int32_t result = control[seq_code];
    const auto stored = static_cast<std::size_t>(std::clamp(control[seq_length], 0, hosts_line_bytes));
    // A last line without a line feed comes with the end of the file.
    if (result == hosts_end_of_file && stored == 0) break;
    if (result != 0 && result != hosts_end_of_file) {
      status = hosts_code::bad_contents;
      break;
    }
    const std::string_view line(reinterpret_cast<const char*>(record.data()), stored);
    const std::size_t count = split_fields(line, rules, fields);
    if (count > 0 && !section_label(fields[0], rules, section)) {
      HostsEntry entry;
      if (section == HostsSection::fallback) {
        if (!default_taken && fields[0].size() <= hosts_field::name) {
          wanted = fields[0];
          default_taken = true;
        }
      } else if (!wanted.empty() && same_name(fields[0], wanted) && make_entry(section, fields, count, entry)) {
        // A failed attempt does not end the search: later lines with the same name are tried too,
        // and the status of the last attempt is returned if none succeeds.
        status = attempt(entry);
        if (status == 0) break;
      }
    }
    // The unterminated last line has been handled by now, so the end of the file can take effect.
    if (result == hosts_end_of_file) break;
  }
  // The code word still holds the result of the last read, so it is reset before the close call
  // gets the same array.
  control[seq_code] = 0;
  mdrsac(control);
  return status;
}

}  // namespace tavik::client

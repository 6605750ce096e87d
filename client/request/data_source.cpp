// The data-source file: a section per data source, whose DATABASE key names the database.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "client/request/connect.h"
#include "client/request/request_block.h"
#include "runtime/files/seqfile_channel.h"
#include "runtime/platform/identity.h"

namespace tavik::client {
namespace {

constexpr std::int32_t source_open_read_text = 1;
constexpr std::int32_t source_line_bytes = 1000;
constexpr std::int32_t source_end_of_file = 100;
constexpr std::string_view source_key = "DATABASE";

std::string upper_case(std::string_view text) {
  std::string upper(text);
  // The lambda takes unsigned char because toupper is undefined for negative char values.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::string environment_value(std::string_view variable) {
  std::array<char, env_value_bytes> value{};
  std::int32_t length = 0;
  mdrenv_c(value.data(), &length, variable.data(), static_cast<std::int32_t>(variable.size()));
  return {value.data(), static_cast<std::size_t>(length)};
}

// The file that names the data sources; empty when none is named.
std::string data_source_file() {
  // The first variable with a value wins; without one the file is .odbc.ini under HOME, and
  // without HOME there is none.
  for (const std::string_view variable : {"ODBCINI", "TAVIK_ODBCINI"}) {
    if (std::string named = environment_value(variable); !named.empty()) return named;
  }
  const std::string home = environment_value("HOME");
  return home.empty() ? home : home + "/.odbc.ini";
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  // A carriage return behind the value is dropped as well, so " SALES\r" gives SALES.
  return text.substr(first, last - first + 1);
}

}  // namespace
}  // namespace tavik::client

// Replaces the name of a data source in place by the name of its database. When no file can be
// opened or no section or value is found, name and length stay as given and the status is 0. The
// buffer needs room for name_bytes, and no terminator is written.
void dsndd5(std::int32_t* status, char* name, std::int32_t* name_length) {
  using namespace tavik::client;
  status[0] = 0;
  const std::string file = data_source_file();
  if (file.empty()) return;
  std::int32_t control[3] = {source_open_read_text, 0, source_line_bytes};
  mdrsan(control, file.c_str());
  if (control[tavik::seq_code] != 0) return;

  const std::string_view given(name, static_cast<std::size_t>(std::clamp(*name_length, 0, name_bytes)));
  // The name sales becomes [SALES], an empty name [DEFAULT].
  std::string section = "[";
  section += given.empty() ? std::string("DEFAULT") : upper_case(given);
  section += ']';
  bool inside = false;
  std::array<std::uint8_t, source_line_bytes> record{};
  for (;;) {
    mdrsar(control, record.data());
    const std::int32_t result = control[tavik::seq_code];
    const auto stored = static_cast<std::size_t>(std::clamp(control[tavik::seq_length], 0, source_line_bytes));
    // End of file together with stored bytes is a last line that must still be examined; the loop
    // then ends below.
    if (result == source_end_of_file && stored == 0) break;
    if (result != 0 && result != source_end_of_file) {
      status[0] = connect_code::data_source_error;
      break;
    }
    const std::string_view line(reinterpret_cast<const char*>(record.data()), stored);
    if (!inside) {
      // Only the start of the line is compared, so text behind the closing bracket is ignored, yet
      // [SALES2] does not match [SALES].
      inside = upper_case(line.substr(0, section.size())) == section;
    } else if (line.starts_with('[')) {
      break;
    } else if (upper_case(line.substr(0, source_key.size())) == source_key) {
      // For "Database = Sales" this leaves " = Sales", which yields Sales with its case kept. The
      // search ends here even when the value is empty.
      const std::string_view rest = line.substr(source_key.size());
      const auto equals = rest.find('=');
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : trimmed(rest.substr(equals + 1));
      if (!value.empty()) {
        const std::size_t kept = std::min(value.size(), static_cast<std::size_t>(name_bytes));
        std::memmove(name, value.data(), kept);
        *name_length = static_cast<std::int32_t>(kept);
      }
      break;
    }
    if (result == source_end_of_file) break;
  }
  // Clears the end-of-file or error code left by reading before the file is closed.
  control[tavik::seq_code] = 0;
  mdrsac(control);
}

// Database location lookup: the reader of the location file's local section and the
// component selection of a home.
//
// The file is read through the channel layer in lines of at most 600 bytes; a longer line
// ends the search as if the file ended there. The status codes are those of the client
// message table and reach the tools' output: they must not change.
#include "runtime/files/location_lookup.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/files/seqfile_channel.h"
#include "runtime/text/bytes.h"

namespace {

constexpr const char* kDefaultLocationFile = "/etc/sqlhosts";
// Set by the test hook; null: the environment or the default decides.
const char* location_file = nullptr;

constexpr std::int32_t kNotFound = -21191;
constexpr std::int32_t kOpenFailed = -21180;  // plus the channel open result, see below
constexpr std::int32_t kBadComponent = -1;
// Channel open results that keep their own code (-21181, -21182, -21183, -21185, -21186,
// -21189); any other failure is kOpenFailed itself.
constexpr std::array<std::int32_t, 6> kReportedOpenResults = {-1, -2, -3, -5, -6, -9};

constexpr std::int32_t kOpenReadText = 1;
constexpr std::int32_t kRecordLength = 600;
constexpr std::int32_t kEndOfFile = 100;
constexpr std::int32_t kLowerCase = 1;

constexpr std::string_view kLocalHeader = "LOCAL:";
constexpr std::string_view kOtherHeaders[] = {"REMOTE:", "DEFAULT:"};

using Field = std::array<std::uint8_t, kRecordLength>;

bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }

std::size_t skip_blanks(const std::uint8_t* t, std::size_t n, std::size_t i) {
  while (i < n && is_blank(t[i])) ++i;
  return i;
}

// Takes the field at t[i] (quoted or up to the next blank or tab) into `out`, advancing i;
// returns its length. A field never holds more bytes than the line.
std::size_t take_field(const std::uint8_t* t, std::size_t n, std::size_t& i, Field& out) {
  std::size_t length = 0;
  if (i < n && t[i] == '\'') {
    for (++i; i < n; ++i) {
      if (t[i] == '\'') {
        if (i + 1 == n || t[i + 1] != '\'') {
          ++i;
          break;
        }
        ++i;  // two quotes stand for one
      }
      out[length++] = t[i];
    }
  } else {
    while (i < n && !is_blank(t[i])) out[length++] = t[i++];
  }
  return length;
}

// The part of the line before its first "--".
std::size_t without_comment(const std::uint8_t* t, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (t[i] == '-' && t[i + 1] == '-') return i;
  }
  return n;
}

std::int32_t open_status(std::int32_t result) {
  const bool reported = std::find(kReportedOpenResults.begin(), kReportedOpenResults.end(), result) !=
                        kReportedOpenResults.end();
  return reported ? kOpenFailed + result : kOpenFailed;
}

struct Search {
  std::string_view wanted;  // lower case
  bool local = true;        // lines before the first header are local
};

// Examines one line; true with the home in `home` when it is the wanted database's line.
bool match_line(Search& s, const std::uint8_t* t, std::size_t n, Field& home, std::size_t& home_length) {
  n = without_comment(t, n);
  Field field{};
  std::size_t i = skip_blanks(t, n, 0);
  const std::size_t length = take_field(t, n, i, field);
  const std::string_view first(reinterpret_cast<const char*>(field.data()), length);
  if (first == kLocalHeader) {
    s.local = true;
    return false;
  }
  if (std::find(std::begin(kOtherHeaders), std::end(kOtherHeaders), first) != std::end(kOtherHeaders)) {
    s.local = false;
    return false;
  }
  if (!s.local || length == 0 || length != s.wanted.size()) return false;
  mdralc_c(field.data(), 0, static_cast<std::int32_t>(length), kLowerCase);
  if (std::memcmp(field.data(), s.wanted.data(), length) != 0) return false;
  i = skip_blanks(t, n, i);
  home_length = take_field(t, n, i, home);
  return home_length > 0;
}

}  // namespace

namespace tavik {

const char* set_location_file(const char* path) {
  const char* before = location_file;
  location_file = path;
  return before;
}

const char* location_file_path() {
  if (location_file != nullptr) return location_file;
  const char* named = std::getenv("TAVIK_SQLHOSTS");
  return named != nullptr && named[0] != '\0' ? named : kDefaultLocationFile;
}

}  // namespace tavik

void dgllm1(std::int32_t* status, char* name, std::int32_t* length) {
  *status = kNotFound;
  const std::int32_t wanted_length = std::max(*length, 0);
  auto* wanted = reinterpret_cast<std::uint8_t*>(name);
  mdralc_c(wanted, 0, wanted_length, kLowerCase);

  std::int32_t control[3] = {kOpenReadText, 0, kRecordLength};
  mdrsan(control, tavik::location_file_path());
  if (control[tavik::seq_code] != 0) {
    *status = open_status(control[tavik::seq_code]);
    return;
  }
  Search search{{name, static_cast<std::size_t>(wanted_length)}};
  Field record{};
  Field home{};
  for (;;) {
    mdrsar(control, record.data());
    const std::int32_t result = control[tavik::seq_code];
    const auto stored = static_cast<std::size_t>(std::clamp(control[tavik::seq_length], 0, kRecordLength));
    // A last line without line feed comes with the end of file and is searched too.
    if (result != 0 && !(result == kEndOfFile && stored > 0)) break;
    std::size_t home_length = 0;
    if (match_line(search, record.data(), stored, home, home_length)) {
      const std::size_t kept = std::min(home_length, static_cast<std::size_t>(tavik::location_home_max));
      std::memcpy(name, home.data(), kept);
      *length = static_cast<std::int32_t>(kept);
      *status = 0;
      break;
    }
    if (result == kEndOfFile) break;
  }
  control[tavik::seq_code] = 0;
  mdrsac(control);
}

void mdrdbp(std::int32_t* status, const char* name, std::int32_t k, std::int32_t size, char* destination) {
  const std::size_t name_length = std::strlen(name);
  std::string buffer(std::max(name_length, static_cast<std::size_t>(tavik::location_home_max)), '\0');
  std::memcpy(buffer.data(), name, name_length);
  auto length = static_cast<std::int32_t>(std::min<std::size_t>(name_length, INT32_MAX));
  dgllm1(status, buffer.data(), &length);
  if (*status != 0) return;

  std::string_view part(buffer.data(), static_cast<std::size_t>(length));
  if (k < 0) {
    *status = kBadComponent;
    return;
  }
  if (k > 0) {
    std::string_view rest = part;
    for (std::int32_t j = 1;; ++j) {
      const std::size_t colon = rest.find(':');
      if (j == k) {
        part = rest.substr(0, colon);
        break;
      }
      if (colon == std::string_view::npos) {
        *status = kBadComponent;  // fewer than k components
        return;
      }
      rest.remove_prefix(colon + 1);
    }
  }
  if (part.empty() || size <= 0 || part.size() >= static_cast<std::size_t>(size)) {
    *status = kBadComponent;
    return;
  }
  std::memcpy(destination, part.data(), part.size());
  destination[part.size()] = '\0';
}

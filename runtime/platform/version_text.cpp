// Version texts (see version_text.h). No state: every call reads the environment anew,
// so the routine may run in any thread.
#include "runtime/platform/version_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/platform/identity.h"

namespace tavik {
namespace {

// The release texts. Part of the exchanged format: dump readers compare them.
constexpr std::string_view version_code = "V921C";
constexpr std::string_view release = "9.2.1C";
constexpr std::string_view build_date = " Nov  7 2003";
constexpr std::string_view product_line = "09.02.0001 Tavik SQL Engine 9.2.1   ";
// The test-monitor form, the same for every release so that recorded runs compare.
constexpr std::string_view test_release = "8.X.YA";
constexpr std::string_view test_suffix = " Beta Test";
constexpr std::string_view test_date = " Dec 24 1997 TM mode";

constexpr std::int32_t max_length = 300;

bool equal_upper(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// A text of up to 64 + 10 + 20 characters.
class Text {
 public:
  void add(std::string_view s) {
    std::size_t n = std::min(s.size(), bytes_.size() - size_);
    std::memcpy(bytes_.data() + size_, s.data(), n);
    size_ += n;
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 128> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace

std::int32_t test_monitor_mode_from_env() {
  const char* value = std::getenv("TAVIK_TM_MODE");
  if (value == nullptr) return tm_normal;
  constexpr std::array<std::string_view, 4> names = {"RECORD", "PLAYBACK", "TIMMOD", "NORMAL"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (equal_upper(value, names[i])) return static_cast<std::int32_t>(i) + 1;
  }
  return tm_normal;
}

}  // namespace tavik

TAVIK_API void mdrprv_c(std::int32_t kind, char* buffer, std::int32_t* length) {
  using namespace tavik;
  std::int32_t room = std::min(*length, max_length);
  Text text;
  bool test_mode = test_monitor_mode_from_env() != tm_normal;
  switch (kind) {
    case 1:
      text.add(version_code);
      break;
    case 2:
    case 3:
      if (test_mode) {
        std::array<char, env_value_bytes> version{};
        std::int32_t n = 0;
        mdrenv_c(version.data(), &n, "TAVIK_TM_VERSION", 16);
        text.add(n > 0 ? std::string_view(version.data(), static_cast<std::size_t>(n)) : test_release);
        text.add(test_suffix);
        if (kind == 3) text.add(test_date);
      } else {
        text.add(release);
        if (kind == 3) text.add(build_date);
      }
      break;
    case 4:
      text.add(product_line);
      break;
    default:
      break;
  }
  std::string_view t = text.view();
  // The code and the product line always leave the last byte of the buffer free.
  if ((kind == 1 || kind == 4) && static_cast<std::int64_t>(t.size()) >= room) {
    t = t.substr(0, static_cast<std::size_t>(std::max(room - 1, 0)));
  }
  if (static_cast<std::int64_t>(t.size()) > room) {
    if (room > 0) std::memcpy(buffer, t.data(), static_cast<std::size_t>(room));
    *length = room;
    return;
  }
  std::memcpy(buffer, t.data(), t.size());
  *length = static_cast<std::int32_t>(t.size());
}

TAVIK_API void mdrprv(const std::int32_t* kind, char* buffer, std::int32_t* length) {
  mdrprv_c(*kind, buffer, length);
}

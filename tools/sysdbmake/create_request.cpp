// What a creation is asked to do (see create_request.h).
#include "tools/sysdbmake/create_request.h"

#include <algorithm>

namespace tavik::sysdbmake {

// Gives a new request its default file names and a blank password, and provides the padding and
// trimming of fixed-width fields. The fields must be blank-filled because FieldText strips blanks,
// not zero bytes.
CreateRequest::CreateRequest() {
  constexpr std::array<std::string_view, kSystemDatabanks> defaults = {"sysdb92.dbf", "transdb.dbf", "logdb.dbf",
                                                                       "sqldb.dbf"};
  for (std::size_t k = 0; k < kSystemDatabanks; ++k) FillField(files[k], defaults[k]);
  FillField(password, "");
}

void FillField(std::span<char> field, std::string_view text) {
  std::ranges::fill(field, ' ');
  std::ranges::copy(text.substr(0, field.size()), field.begin());
}

// A field of blanks gives an empty text. The result points into the field and must not outlive it.
std::string_view FieldText(std::span<const char> field) {
  std::string_view text(field.data(), field.size());
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace tavik::sysdbmake

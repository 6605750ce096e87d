// Directory search lists and path composition (see paths.h). All work is done in fixed
// buffers: entries, names and results are bounded, and every append is checked.
#include "runtime/platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

constexpr std::size_t entries_from_text = 20;  // "." is added after them
constexpr std::size_t entry_chars = 255;
constexpr std::size_t list_text_chars = 600;
constexpr std::size_t path_chars = path_capacity - 1;

struct SearchList {
  std::array<std::array<char, entry_chars + 1>, entries_from_text + 1> rows{};
  std::size_t count = 0;
  bool initialised = false;

  std::string_view entry(std::size_t i) const { return rows[i].data(); }
};

// List 0 from TAVIK_PATH, list 1 for the databank files.
std::array<SearchList, 2> tav_environ;

void add_entry(SearchList& list, std::string_view entry) {
  if (entry.empty()) entry = ".";
  entry = entry.substr(0, entry_chars);
  auto& row = list.rows[list.count++];
  std::memcpy(row.data(), entry.data(), entry.size());
  row[entry.size()] = '\0';
}

// Splits text at ':' into at most 20 entries, then adds ".". A trailing ':' adds
// nothing, since the current directory ends every list anyway.
void build_list(SearchList& list, std::string_view text) {
  list.count = 0;
  std::size_t start = 0;
  while (start < text.size() && list.count < entries_from_text) {
    std::size_t colon = text.find(':', start);
    std::size_t end = colon == std::string_view::npos ? text.size() : colon;
    add_entry(list, text.substr(start, end - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  add_entry(list, ".");
  list.initialised = true;
}

SearchList& search_list(std::int32_t number) {
  SearchList& list = tav_environ[static_cast<std::size_t>(number)];
  if (number == 0 && !list.initialised) {
    list.initialised = true;
    list.count = 0;
    if (const char* text = std::getenv("TAVIK_PATH")) build_list(list, text);
  }
  return list;
}

// A path assembled from pieces in a fixed buffer; pieces that do not fit mark it
// overflowed instead of being cut, so a wrong path is never used.
template <std::size_t N>
class PathText {
 public:
  PathText& append(std::string_view piece) {
    if (overflow_) return *this;
    if (piece.size() > N - 1 - length_) {
      overflow_ = true;
    } else {
      std::memcpy(text_.data() + length_, piece.data(), piece.size());
      length_ += piece.size();
    }
    text_[length_] = '\0';
    return *this;
  }
  PathText& append(std::initializer_list<std::string_view> pieces) {
    for (auto piece : pieces) append(piece);
    return *this;
  }
  // Appends '/' unless the text already ends with one.
  PathText& end_with_slash() {
    if (length_ == 0 || text_[length_ - 1] != '/') append("/");
    return *this;
  }
  const char* c_str() const { return text_.data(); }
  std::string_view view() const { return {text_.data(), length_}; }
  bool overflow() const { return overflow_; }

 private:
  std::array<char, N> text_{};
  std::size_t length_ = 0;
  bool overflow_ = false;
};

// Room for an entry, a '/' and a whole name field: every candidate of a lookup fits.
using Candidate = PathText<2 * path_capacity>;

bool is_regular_file(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The search's own permission test for writing: each class (owner, group, others) is
// tried in turn, so an owner without the right may still pass as group or other.
bool is_writable_directory(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid == geteuid() && (st.st_mode & S_IWUSR)) return true;
  if (st.st_gid == getegid() && (st.st_mode & S_IWGRP)) return true;
  return (st.st_mode & S_IWOTH) != 0;
}

// Stores a found path into the caller's name field, or reports that it does not fit.
std::int32_t store_path(char* name, const Candidate& path) {
  if (path.overflow() || path.view().size() > path_chars) return -1;
  std::memcpy(name, path.c_str(), path.view().size() + 1);
  return 0;
}

std::int32_t resolve(std::int32_t number, char* name) {
  if (number != 0 && number != 1) return 0;
  const SearchList& list = search_list(number);
  std::size_t length = strnlen(name, path_capacity);
  if (length == static_cast<std::size_t>(path_capacity)) return -1;  // no terminator in the field
  std::string_view file(name, length);
  if (file.empty() || file.front() == '/' || list.count == 0) return 0;

  for (std::size_t i = 0; i < list.count; ++i) {
    Candidate path;
    path.append({list.entry(i), "/", file});
    if (is_regular_file(path.c_str())) return store_path(name, path);
  }
  // A new file: in the first entry where its directory part is writable (the path is
  // the entry, the directory part and the base name, i.e. the entry and the name).
  if (std::size_t slash = file.rfind('/'); slash != std::string_view::npos) {
    std::string_view directory = file.substr(0, slash);
    for (std::size_t i = 0; i < list.count; ++i) {
      Candidate path;
      path.append({list.entry(i), "/", directory});
      if (is_writable_directory(path.c_str())) return store_path(name, path.append(file.substr(slash)));
    }
  }
  for (std::size_t i = 0; i < list.count; ++i) {
    Candidate path;
    path.append(list.entry(i));
    if (is_writable_directory(path.c_str())) return store_path(name, path.append({"/", file}));
  }
  return 0;
}

// Copies a composed path into a caller's field of path_capacity bytes, or an empty text
// when it overflowed.
std::int32_t deliver(char* field, const PathText<path_capacity>& path) {
  if (path.overflow()) {
    field[0] = '\0';
    return -1;
  }
  std::memcpy(field, path.c_str(), path.view().size() + 1);
  return 0;
}

}  // namespace

void reset_search_path() { tav_environ[0] = SearchList{}; }

}  // namespace tavik

TAVIK_API std::int32_t mdrpth(const std::int32_t* list, char* name) { return tavik::resolve(*list, name); }

TAVIK_API void mdrdsd_c(std::int32_t* status, const char* text, std::int32_t length) {
  using namespace tavik;
  std::size_t n = length > 0 && text != nullptr ? static_cast<std::size_t>(length) : 0;
  build_list(tav_environ[1], std::string_view(text == nullptr ? "" : text, std::min(n, list_text_chars)));
  set_status(status, 0);
}

TAVIK_API void mdrdsd(std::int32_t* status, const char* text, const std::int32_t* length) {
  mdrdsd_c(status, text, *length);
}

TAVIK_API void mdrcpt(std::int32_t* status, char* buffer, const char* path_list, const char* subdir) {
  using namespace tavik;
  std::string_view list = path_list == nullptr ? "" : path_list;
  std::string_view entry = list.substr(0, list.find(':'));
  if (entry.empty()) entry = ".";

  PathText<path_capacity> path;
  std::array<char, 100> cwd{};
  if ((entry == "." || entry.starts_with("./")) && getcwd(cwd.data(), cwd.size()) != nullptr) {
    std::string_view directory = cwd.data();
    while (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
    path.append({directory, entry.substr(1)});
  } else {
    path.append(entry);
  }
  path.end_with_slash();
  if (subdir != nullptr && subdir[0] != '\0') path.append(subdir).end_with_slash();
  set_status(status, deliver(buffer, path));
}

TAVIK_API std::int32_t mdrdbh(const char* location, char* home) {
  using namespace tavik;
  std::string_view text = location;
  PathText<path_capacity> path;
  path.append(text.substr(0, text.find(':')));
  return deliver(home, path);
}

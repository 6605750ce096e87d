// I/O fault seam (see io_faults.h): the armed faults, their arming from the environment
// variable, and the slow path of the seam.
//
// Owns the list of armed faults and crash points and the flag that the variable has
// been read, all under one mutex. The fast-path word io_fault_detail::state is 0 exactly
// when that list is empty and the variable has been read; it is stored with the mutex
// held, after every change.
#include "runtime/files/io_faults.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavik {
namespace {

// A transfer fault waiting for its call.
struct Countdown {
  IoKind kind;
  std::uint32_t left;  // calls of the kind still to come, this one's included
  IoFault fault;
};

struct Armed {
  std::vector<Countdown> countdowns;
  std::vector<std::string> crash_points;
};

std::mutex armed_lock;
Armed armed;                 // guarded by armed_lock
bool variable_read = false;  // guarded by armed_lock
bool images_kept = false;    // guarded by armed_lock

// With armed_lock held: sends the calls to the fast path when nothing can fire.
void publish() {
  const bool idle = variable_read && armed.countdowns.empty() && armed.crash_points.empty() && !images_kept;
  io_fault_detail::state.store(idle ? 0 : 1, std::memory_order_relaxed);
}

// The errno names the variable may use.
struct ErrnoName {
  std::string_view name;
  int value;
};
constexpr ErrnoName errno_names[] = {
    {"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
    {"EROFS", EROFS}, {"EBADF", EBADF},   {"EINVAL", EINVAL}, {"EAGAIN", EAGAIN},
    {"EINTR", EINTR}, {"EACCES", EACCES}, {"ENOMEM", ENOMEM}, {"EPERM", EPERM},
};

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> errno_of(std::string_view text) {
  for (const ErrnoName& e : errno_names) {
    if (e.name == text) return e.value;
  }
  std::optional<int> value = number_of<int>(text);
  if (value && *value > 0) return value;
  return std::nullopt;
}

std::optional<IoKind> kind_of(std::string_view text) {
  constexpr std::pair<std::string_view, IoKind> kinds[] = {
      {"read", IoKind::read}, {"write", IoKind::write}, {"sync", IoKind::sync}, {"extend", IoKind::extend}};
  for (const auto& [name, kind] : kinds) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

// Cuts the text before the first `separator` off `rest`.
std::string_view take_field(std::string_view& rest, char separator) {
  const std::size_t end = std::min(rest.find(separator), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return field;
}

// One item of the variable's form, added to `into`; false when it does not follow it.
bool parse_item(std::string_view item, Armed& into) {
  std::string_view rest = item;
  const std::string_view head = take_field(rest, ':');
  if (head == "crash") {
    if (rest.empty()) return false;
    into.crash_points.emplace_back(rest);
    return true;
  }
  const std::string_view count = take_field(rest, ':');
  const std::optional<std::uint32_t> nth = number_of<std::uint32_t>(count);
  if (!nth || *nth == 0 || rest.empty()) return false;
  if (head == "short") {
    const std::optional<std::size_t> bytes = number_of<std::size_t>(rest);
    if (!bytes) return false;
    into.countdowns.push_back({IoKind::write, *nth, {0, *bytes}});
    return true;
  }
  const std::optional<IoKind> kind = kind_of(head);
  const std::optional<int> error = errno_of(rest);
  if (!kind || !error) return false;
  into.countdowns.push_back({*kind, *nth, {*error, 0}});
  return true;
}

// With armed_lock held: adds what the items arm, all or nothing.
bool arm_items(std::string_view items) {
  Armed parsed;
  for (std::size_t start = 0;;) {
    const std::size_t comma = items.find(',', start);
    if (!parse_item(items.substr(start, comma - start), parsed)) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (Countdown& c : parsed.countdowns) armed.countdowns.push_back(c);
  for (std::string& name : parsed.crash_points) armed.crash_points.push_back(std::move(name));
  return true;
}

// With armed_lock held: arms what the variable names, on the first call only.
void read_variable_once() {
  if (variable_read) return;
  variable_read = true;
  if (const char* value = std::getenv(io_faults_variable)) arm_items(value);
}

}  // namespace

void arm_io_failure(IoKind kind, std::uint32_t nth, int error) {
  std::lock_guard lock(armed_lock);
  armed.countdowns.push_back({kind, std::max(nth, 1u), {error, 0}});
  publish();
}

void arm_short_write(std::uint32_t nth, std::size_t bytes) {
  std::lock_guard lock(armed_lock);
  armed.countdowns.push_back({IoKind::write, std::max(nth, 1u), {0, bytes}});
  publish();
}

void arm_crash_point(std::string_view name) {
  std::lock_guard lock(armed_lock);
  armed.crash_points.emplace_back(name);
  publish();
}

bool arm_io_faults(std::string_view items) {
  std::lock_guard lock(armed_lock);
  const bool armed_all = arm_items(items);
  publish();
  return armed_all;
}

void disarm_io_faults() {
  std::lock_guard lock(armed_lock);
  variable_read = true;
  armed = Armed{};
  publish();
}

void keep_synced_images(bool on) {
  std::lock_guard lock(armed_lock);
  images_kept = on;
  publish();
}

std::optional<IoFault> io_fault_detail::take_slow(IoKind kind) {
  std::lock_guard lock(armed_lock);
  read_variable_once();
  // Every countdown of the kind counts this call; when two reach it, the first armed wins.
  std::optional<IoFault> fault;
  for (auto c = armed.countdowns.begin(); c != armed.countdowns.end();) {
    if (c->kind == kind && --c->left == 0) {
      if (!fault) fault = c->fault;
      c = armed.countdowns.erase(c);
    } else {
      ++c;
    }
  }
  publish();
  return fault;
}

bool io_fault_detail::images_slow() {
  std::lock_guard lock(armed_lock);
  read_variable_once();
  publish();
  return images_kept;
}

void io_fault_detail::point_slow(std::string_view name) {
  std::lock_guard lock(armed_lock);
  read_variable_once();
  publish();
  if (std::find(armed.crash_points.begin(), armed.crash_points.end(), name) == armed.crash_points.end())
    return;
  // Like a crash: no exit handlers, no flushing; one line says where it happened.
  const std::string line = "fault point " + std::string(name) + " reached\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(crash_exit_status);
}

}  // namespace tavik

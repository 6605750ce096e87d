// The process-wide command-line argument parser.
//
// Three tables filled in argument order: option keys, their values (nullptr: none) and
// positional parameters. A consumed entry is cleared; the counts never shrink, so a
// query walks every entry parsed and skips the cleared ones.
#include "runtime/parse/arg_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kMaxEntries = 250;

struct ArgumentTables {
  std::array<const char*, kMaxEntries> keys{};
  std::array<const char*, kMaxEntries> values{};
  std::array<const char*, kMaxEntries> params{};
  std::size_t option_count = 0;
  std::size_t param_count = 0;
};

ArgumentTables& tables() {
  static ArgumentTables t;
  return t;
}

bool is_option(const char* word) { return word != nullptr && word[0] == '-'; }

bool matches(std::string_view key, std::string_view name, bool exact) {
  if (exact) return key == name;
  std::size_t shorter = std::min(key.size(), name.size());
  return shorter >= 2 && key.substr(0, shorter) == name.substr(0, shorter);
}

// Hands out a word: status 0, its full length, and as much of it as the buffer holds.
void hand_out(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length, const char* word) {
  std::size_t n = word == nullptr ? 0 : std::strlen(word);
  *length = static_cast<std::int32_t>(n);
  std::size_t copied = std::min(n, static_cast<std::size_t>(std::max(capacity, 0)));
  if (copied > 0) std::memcpy(buffer, word, copied);
  *status = 0;
}

// Index of the first unconsumed entry of the table that satisfies `wanted`, or -1.
template <class Pred>
std::ptrdiff_t first_unconsumed(const std::array<const char*, kMaxEntries>& table, std::size_t count, Pred wanted) {
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i] != nullptr && wanted(table[i])) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Hands out the key or the value of option i and consumes the option.
void take_option(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length, std::ptrdiff_t i,
                 bool key) {
  ArgumentTables& t = tables();
  if (i < 0) {
    *status = -1;
    return;
  }
  hand_out(status, buffer, capacity, length, key ? t.keys[i] : t.values[i]);
  t.keys[i] = nullptr;
  t.values[i] = nullptr;
}

}  // namespace

TAVIK_API void lrargsparse_c(std::int32_t* status, std::int32_t argc, char** argv) {
  ArgumentTables& t = tables();
  t = ArgumentTables{};
  for (std::int32_t i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (word == nullptr) continue;
    if (!is_option(word)) {
      if (t.param_count < kMaxEntries) t.params[t.param_count++] = word;
      continue;
    }
    const char* value = nullptr;
    if (i + 1 < argc && argv[i + 1] != nullptr && !is_option(argv[i + 1])) value = argv[++i];
    if (t.option_count < kMaxEntries) {
      t.keys[t.option_count] = word;
      t.values[t.option_count] = value;
      ++t.option_count;
    }
  }
  *status = 0;
}

TAVIK_API void lrargsquery_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length,
                             const char* name, std::int32_t name_length, std::int32_t exact) {
  const ArgumentTables& t = tables();
  std::string_view wanted(name, static_cast<std::size_t>(std::max(name_length, 0)));
  auto match = [&](const char* key) { return matches(key, wanted, (exact & 1) != 0); };
  take_option(status, buffer, capacity, length, first_unconsumed(t.keys, t.option_count, match), false);
}

TAVIK_API void lrargsnextoption_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length) {
  const ArgumentTables& t = tables();
  auto any = [](const char*) { return true; };
  take_option(status, buffer, capacity, length, first_unconsumed(t.keys, t.option_count, any), true);
}

TAVIK_API void lrargsparam_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length) {
  ArgumentTables& t = tables();
  std::ptrdiff_t i = first_unconsumed(t.params, t.param_count, [](const char*) { return true; });
  if (i < 0) {
    *status = -1;
    return;
  }
  hand_out(status, buffer, capacity, length, t.params[i]);
  t.params[i] = nullptr;
}

// Unicode strings and the SQL-pool memory routines behind memory handles.
//
// Areas of memoryNew are SQL-pool records. Objects kept there hold machine addresses, so
// an area starts on an 8-byte boundary: one or two pad words precede it, the word just
// before the area holding their count, from which memoryDelete finds the record again.
// No routine here has a non-trivial local object: memoryNew may leave through longjmp.
#include "types/unicode/unicode_string.h"

#include <algorithm>
#include <cstring>

#include "runtime/pool/sql_pool.h"
#include "types/unicode/case_map.h"
#include "types/unicode/normalize.h"
#include "types/unicode/unicode_db.h"

using tavik::MemoryHandle;
using tavik::UnicodeString;

namespace {

constexpr std::uint32_t kQuote = 0x22;
constexpr std::uint32_t kBlank = 0x20;
constexpr std::int32_t kUnit = 4;  // bytes per code point
constexpr std::int32_t kAreaAlignment = 8;
// Nine digits reach at most 999999999, below 2147483647, so the sum in unistrInteger cannot
// overflow.
constexpr std::int32_t kMaxIntegerDigits = 9;

std::uint32_t* new_code_points(MemoryHandle handle, std::int32_t n) {
  return static_cast<std::uint32_t*>(memoryNew(handle, n * kUnit));
}

UnicodeString* new_object(MemoryHandle handle, std::uint32_t* value, std::int32_t length, std::int32_t capacity) {
  auto* s = static_cast<UnicodeString*>(memoryNew(handle, sizeof(UnicodeString)));
  s->handle = handle;
  s->value = value;
  s->length = length;
  s->capacity = capacity;
  return s;
}

// Capacity alone marks ownership, so a borrowed array or a null value is left alone. The fields
// still name the freed area afterwards; the caller must overwrite them or drop the object.
void free_owned(UnicodeString* s) {
  if (s->capacity > 0) memoryDelete(s->handle, s->value);
}

// Takes owned storage of `bytes` bytes holding the current code points (the old value
// is freed when owned).
void regrow(UnicodeString* s, std::int32_t bytes) {
  auto* grown = static_cast<std::uint32_t*>(memoryNew(s->handle, bytes));
  if (s->length > 0) std::memcpy(grown, s->value, static_cast<std::size_t>(s->length) * kUnit);
  free_owned(s);
  s->value = grown;
  s->capacity = bytes;
}

// Growth rule of the append operations: room for `total` code points and the terminator.
void reserve_for_append(UnicodeString* s, std::int32_t total) {
  // Joining xy and z gives total 3, needed (3 + 1) * 4 = 16 and new storage of 32 bytes. A
  // borrowed string has capacity 0, so it moves to owned storage here and the caller's array is
  // not written.
  const std::int32_t needed = (total + 1) * kUnit;
  if (needed > s->capacity) regrow(s, 2 * needed);
}

std::int32_t text_length(const char* text) { return text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text)); }

bool above_ascii(const UnicodeString* s) {
  return std::any_of(s->value, s->value + s->length, [](std::uint32_t cp) { return cp > 127; });
}

// Start of the text of a delimited identifier's value: after its "U&" prefix and
// opening quote.
std::int32_t delimited_text_start(const UnicodeString* s) {
  // Gives 3 for U&"ab", 1 for "ab" and 0 without an opening quote. The length tests come first so
  // that short values are not read past their end.
  if (s->length >= 3 && s->value[0] == 'U' && s->value[1] == '&' && s->value[2] == kQuote) return 3;
  return s->length >= 1 && s->value[0] == kQuote ? 1 : 0;
}

// Replaces the value by n code points that write(out) produces, owned and terminated.
template <typename Write>
void replace_owned(UnicodeString* s, std::int32_t n, Write write) {
  // The write callback still reads the old value, so free_owned must wait until it is done. It
  // must store exactly n code points, as the terminator goes to index n.
  auto* fresh = new_code_points(s->handle, n + 1);
  write(fresh);
  fresh[n] = 0;
  free_owned(s);
  s->value = fresh;
  s->length = n;
  s->capacity = (n + 1) * kUnit;
}

void to_regular_identifier(UnicodeString* s) {
  std::uint32_t folded[3];
  std::int32_t n = 0;
  // The fold runs twice, first to count and then to store, because one code point can become
  // several: U+00DF folds to SS. Both passes must skip and fold alike, or the count would not
  // match the storage.
  for (std::int32_t i = 0; i < s->length; ++i) {
    if (unichrIsIgnorable(s->value[i]) == 0) n += unichrFoldToUpperCase(folded, 3, &s->value[i], 1);
  }
  replace_owned(s, n, [&](std::uint32_t* out) {
    for (std::int32_t i = 0; i < s->length; ++i) {
      if (unichrIsIgnorable(s->value[i]) != 0) continue;
      const std::int32_t k = unichrFoldToUpperCase(folded, 3, &s->value[i], 1);
      std::copy(folded, folded + k, out);
      out += k;
    }
  });
}

// The code points of a delimited identifier's text that the identifier keeps: no
// ignorables, and one quote of each doubled quote. Returns their count; stores them when
// out is given.
std::int32_t delimited_text(const UnicodeString* s, std::int32_t begin, std::int32_t end, std::uint32_t* out) {
  std::int32_t n = 0;
  bool after_kept_quote = false;
  for (std::int32_t i = begin; i < end; ++i) {
    const std::uint32_t cp = s->value[i];
    // An ignorable leaves after_kept_quote as it is, so two quotes with an ignorable between them
    // still count as a doubled quote.
    if (unichrIsIgnorable(cp) != 0) continue;
    // Clearing the flag on the dropped quote lets the next quote start a new pair: four in a row
    // give two.
    if (cp == kQuote && after_kept_quote) {
      after_kept_quote = false;
      continue;
    }
    after_kept_quote = cp == kQuote;
    if (out != nullptr) out[n] = cp;
    ++n;
  }
  return n;
}

void to_delimited_identifier(UnicodeString* s) {
  // The text between the opening quote and the last code point (the closing quote),
  // without its trailing blanks (one code point always stays).
  const std::int32_t begin = 1;
  // For a lone quote, max keeps end at begin and the text is empty. "My Name  " has length 11, so
  // end starts at 10 and the blank loop lowers it to 8.
  std::int32_t end = std::max(begin, s->length - 1);
  while (end - begin > 1 && s->value[end - 1] == kBlank) --end;
  const std::int32_t n = delimited_text(s, begin, end, nullptr);
  replace_owned(s, n, [&](std::uint32_t* out) { delimited_text(s, begin, end, out); });
}

}  // namespace

void* memoryNew(MemoryHandle handle, std::int32_t n) {
  if (n < 1) return nullptr;
  std::int32_t record = 0;
  // The two extra words leave room for the pad. The size test comes first because n + 8 would
  // overflow for n above 2147483639.
  if (n > 0x7FFFFFFF - 2 * kUnit || dgspa2_c(dbdyn2, &record, n + 2 * kUnit) == 0) std::longjmp(*handle, 1);
  std::int32_t* area = dbdyn2 + (record - 1);
  // Words lie on 4-byte boundaries, so when area + 1 misses an 8-byte boundary, area + 2 is on
  // one.
  const std::int32_t pad = reinterpret_cast<std::uintptr_t>(area + 1) % kAreaAlignment == 0 ? 1 : 2;
  area[pad - 1] = pad;
  return area + pad;
}

void memoryDelete(MemoryHandle, void* address) {
  if (address == nullptr) return;
  auto* area = static_cast<std::int32_t*>(address);
  // Reverses the arithmetic of memoryNew: stepping back by the count in area[-1] reaches the
  // record's first word, and adding 1 gives its number. Only an address returned by memoryNew has
  // that count before it.
  std::int32_t record = static_cast<std::int32_t>(area - area[-1] - dbdyn2) + 1;
  dgspa2_c(dbdyn2, &record, 0);
}

UnicodeString* unistrNew(MemoryHandle handle, std::int32_t n) {
  // Here n is room, not length: the string starts empty. Appends also need space for the
  // terminator, so n = 4 takes three code points before it grows.
  if (n <= 0) return new_object(handle, nullptr, 0, 0);
  auto* value = new_code_points(handle, n);
  return new_object(handle, value, 0, n * kUnit);
}

UnicodeString* unistrNewFromLiteral(MemoryHandle handle, const char* text) {
  return unistrNewFromConstant(handle, reinterpret_cast<const std::uint8_t*>(text), text_length(text));
}

UnicodeString* unistrNewFromConstant(MemoryHandle handle, const std::uint8_t* bytes, std::int32_t n) {
  n = std::max(n, 0);
  auto* value = new_code_points(handle, n + 1);
  // Each byte becomes the code point of the same number, 0 to 255; multi-byte sequences are not
  // decoded.
  for (std::int32_t i = 0; i < n; ++i) value[i] = bytes[i];
  value[n] = 0;
  return new_object(handle, value, n, (n + 1) * kUnit);
}

UnicodeString* unistrNewFromValue(MemoryHandle handle, std::uint32_t* value, std::int32_t n) {
  // The array must outlive its use by the string. Case mapping and an NFC result that fits are
  // written into it, while appends move the text to owned storage.
  return new_object(handle, value, std::max(n, 0), 0);
}

UnicodeString* unistrNewFromUniChr(MemoryHandle handle, const std::uint32_t* value, std::int32_t n) {
  n = std::max(n, 0);
  auto* copy = new_code_points(handle, n);
  if (n > 0) std::memcpy(copy, value, static_cast<std::size_t>(n) * kUnit);
  return new_object(handle, copy, n, n * kUnit);
}

UnicodeString* unistrNewFromNCHAR(MemoryHandle handle, const std::uint8_t* bytes, std::int32_t n) {
  n = std::max(n, 0);
  auto* value = new_code_points(handle, n);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* c = bytes + 3 * static_cast<std::ptrdiff_t>(i);
    // Three bytes per code point, high byte first: 10 FF FF gives 0x10FFFF.
    value[i] = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
  }
  return new_object(handle, value, n, n * kUnit);
}

UnicodeString* unistrNewQuoted(MemoryHandle handle, const UnicodeString* string) {
  const bool prefix = above_ascii(string);
  const auto quotes = static_cast<std::int32_t>(std::count(string->value, string->value + string->length, kQuote));
  // The exact size must match the writes below: ab" gives 2 + 3 + 1 = 6, and a lone U+00E9 gives 4
  // + 1 + 0 = 5.
  const std::int32_t n = (prefix ? 4 : 2) + string->length + quotes;
  auto* value = new_code_points(handle, n + 1);
  std::uint32_t* out = value;
  if (prefix) {
    *out++ = 'U';
    *out++ = '&';
  }
  *out++ = kQuote;
  for (std::int32_t i = 0; i < string->length; ++i) {
    if (string->value[i] == kQuote) *out++ = kQuote;
    *out++ = string->value[i];
  }
  *out++ = kQuote;
  *out = 0;
  return new_object(handle, value, n, (n + 1) * kUnit);
}

UnicodeString* unistrReplaceValue(UnicodeString* string, std::uint32_t* value, std::int32_t n) {
  // The old owned value is freed first, so the new array must not lie inside it.
  free_owned(string);
  string->value = value;
  string->length = std::max(n, 0);
  string->capacity = 0;
  return string;
}

UnicodeString* unistrAppend(UnicodeString* string, const UnicodeString* other) {
  const std::int32_t added = other->length;  // read first: other may be string itself
  // When other is string itself, growing replaces the value of both, so other->value may be read
  // only after this call.
  reserve_for_append(string, string->length + added);
  if (added > 0) std::memmove(string->value + string->length, other->value, static_cast<std::size_t>(added) * kUnit);
  string->length += added;
  string->value[string->length] = 0;
  return string;
}

UnicodeString* unistrAppendLiteral(UnicodeString* string, const char* text) {
  const std::int32_t added = text_length(text);
  reserve_for_append(string, string->length + added);
  // The cast keeps bytes above 127 within 128 to 255; a signed char would be sign-extended to a
  // huge number.
  for (std::int32_t i = 0; i < added; ++i) string->value[string->length + i] = static_cast<std::uint8_t>(text[i]);
  string->length += added;
  string->value[string->length] = 0;
  return string;
}

UnicodeString* unistrAppendQuoted(UnicodeString* string, const UnicodeString* other) {
  if (other->length == 0) return string;
  if (string->length == 0) return unistrAppend(string, other);
  // The joined identifier needs the "U&" form when the other part has it.
  const std::int32_t skip = delimited_text_start(other);
  const bool add_prefix = skip == 3 && delimited_text_start(string) == 1;
  const std::int32_t added = other->length - skip;
  // The - 1 drops the closing quote of string, which the tail overwrites. Joining "abcd" (6 code
  // points) with U&"x" (5, skip 3) gives 6 - 1 + 2 + 2 = 9.
  const std::int32_t total = string->length - 1 + added + (add_prefix ? 2 : 0);
  reserve_for_append(string, total);
  std::uint32_t* at = string->value;
  if (add_prefix) {
    std::memmove(at + 2, at, static_cast<std::size_t>(string->length) * kUnit);
    at[0] = 'U';
    at[1] = '&';
  }
  std::memmove(string->value + total - added, other->value + skip, static_cast<std::size_t>(added) * kUnit);
  string->length = total;
  string->value[total] = 0;
  return string;
}

UnicodeString* unistrToIdentifier(UnicodeString* string) {
  // An empty string takes the regular path and comes out still empty, but with owned storage
  // holding the terminator.
  if (string->length > 0 && string->value[0] == kQuote) {
    to_delimited_identifier(string);
  } else {
    to_regular_identifier(string);
  }
  return string;
}

UnicodeString* unistrToUpperCase(UnicodeString* string) {
  // Maps one code point to one in place, so the length stays and a borrowed array is changed too.
  for (std::int32_t i = 0; i < string->length; ++i) string->value[i] = unichrToUpperCase(string->value[i]);
  return string;
}

UnicodeString* unistrToLowerCase(UnicodeString* string) {
  for (std::int32_t i = 0; i < string->length; ++i) string->value[i] = unichrToLowerCase(string->value[i]);
  return string;
}

UnicodeString* unistrNormalizeToNFC(UnicodeString* string) {
  const std::int32_t length = string->length;
  const std::int32_t n = unichrNormalizeToNFC(nullptr, 0, string->value, length);
  // Owned storage holds capacity / 4 code points; a borrowed array only its own length.
  const std::int32_t room = string->capacity > 0 ? string->capacity / kUnit : length;
  // A result that fits overwrites the value, and no terminator is stored. NFC can also be longer:
  // U+0958 becomes two code points, so storage for one is replaced below.
  if (n <= room && length <= room) {
    string->length = unichrNormalizeToNFC(string->value, room, string->value, length);
    return string;
  }
  auto* fresh = new_code_points(string->handle, n);
  unichrNormalizeToNFC(fresh, n, string->value, length);
  free_owned(string);
  string->value = fresh;
  string->length = n;
  string->capacity = n * kUnit;
  return string;
}

UnicodeString* unistrNormalizeToNFD(UnicodeString* string) {
  // No code point decomposes into more than four, so no measuring pass is needed. Capacity records
  // this full room, not n: three code points give 4 * 3 * 4 = 48 bytes.
  const std::int32_t room = 4 * string->length;
  auto* fresh = new_code_points(string->handle, room);
  const std::int32_t n = room > 0 ? unichrNormalizeToNFD(fresh, room, string->value, string->length) : 0;
  free_owned(string);
  string->value = fresh;
  string->length = n;
  string->capacity = room * kUnit;
  return string;
}

std::int32_t unistrIsEqual(const UnicodeString* string, const UnicodeString* other) {
  return string->length == other->length && std::equal(string->value, string->value + string->length, other->value)
             ? 1
             : 0;
}

std::int32_t unistrIsEqualLiteral(const UnicodeString* string, const char* text) {
  const std::int32_t n = text_length(text);
  if (string->length != n) return 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (string->value[i] != static_cast<std::uint8_t>(text[i])) return 0;
  }
  return 1;
}

// This is the string's own pointer, not a copy: it goes stale once an operation replaces the
// value, and may be null for an empty string.
std::uint32_t* unistrValue(const UnicodeString* string) { return string->value; }

std::int32_t unistrLength(const UnicodeString* string) { return string->length; }

std::int32_t unistrInteger(const UnicodeString* string) {
  // Leading zeros count towards the limit, so ten zeros give -1.
  if (string->length > kMaxIntegerDigits) return -1;
  std::int32_t v = 0;
  for (std::int32_t i = 0; i < string->length; ++i) {
    const std::int32_t digit = unichrDecimalDigit(string->value[i]);
    // The digit comes as a character from '0' up, so 0 is free to mean that the code point is no
    // digit.
    if (digit == 0) return -1;
    v = v * 10 + (digit - '0');
  }
  return v;
}

void unistrDelete(UnicodeString* string) {
  if (string == nullptr) return;
  free_owned(string);
  memoryDelete(string->handle, string);
}

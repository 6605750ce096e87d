/*
 * Moves single values between a program's host variables and the interface, and checks or converts
 * some of them on the way. The host-variable functions read a parameter's entry for its type and
 * length, take its address from the address list by an index that counts from 1, and report
 * through a status word that is cleared at the start. They write nothing to a host variable whose
 * type or address is refused. The remaining functions check a decimal against the range of an SQL
 * type, show bytes as hexadecimal, compute storage sizes and compare reply words; they use no
 * parameter entries.
 */
#include "client/hli/params.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "client/hli/state.h"
#include "types/datetime/datetime_form.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/numeric_status.h"

namespace tavik::hli {
namespace {

// The integer conversion's failures as the interface reports them.
std::int32_t integer_code(std::int32_t numeric) {
  switch (numeric) {
    case num_over_pos: return param_code::too_large;
    case num_over_neg: return param_code::too_small;
    case num_bad_arg: return param_code::invalid;
    // Conversion statuses not listed above are reported as bad data, so a caller passes in nonzero
    // statuses only.
    default: return param_code::bad_data;
  }
}

// Decides what degiv2_c may read. desiv2_c has its own, narrower test that leaves out type 25, so
// a type added here can be read but not written.
bool integer_type(std::int32_t type) { return type == 4 || type == 5 || type == 25 || type == -5; }

// An all-blank text keeps its address: the copies that follow may not take a null source.
std::string_view without_trailing_blanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// The characters of a national string of `width`-byte characters up to its 0 character,
// within `most` characters (any number when `most` is negative); false when none is found.
bool national_length(const std::uint8_t* p, std::int32_t width, std::int32_t most, std::int32_t& count) {
  for (count = 0; most < 0 || count < most; ++count) {
    // Cleared for each character, because a character narrower than four bytes fills just part of
    // it. The width must be from 1 to 4; degdn2_c checks that before it calls.
    std::uint32_t c = 0;
    std::memcpy(&c, p + static_cast<std::ptrdiff_t>(count) * width, static_cast<std::size_t>(width));
    if (c == 0) return true;
  }
  return false;
}

// The name error of a kind whose name does not fit.
std::int32_t long_name_code(std::int32_t kind) {
  // The kind affects nothing but the error reported; 4 and 42 share the statement-name code and 5
  // and 43 the cursor-name code.
  switch (kind) {
    case 1: return param_code::descriptor_name_long;
    case 4:
    case 42: return param_code::statement_name_long;
    case 5:
    case 43: return param_code::cursor_name_long;
    default: return param_code::name_long;
  }
}

// Reads a signed integer of 1, 2, 4 or 8 bytes and widens it with its sign. The bytes are copied
// because a host variable need not be aligned. Another width gives 0 with num_bad_arg, so numeric
// must be looked at before the value is used.
std::int64_t read_integer(const void* at, std::int32_t bytes, std::int32_t& numeric) {
  numeric = 0;
  switch (bytes) {
    case 1: return *static_cast<const std::int8_t*>(at);
    case 2: {
      std::int16_t v = 0;
      std::memcpy(&v, at, 2);
      return v;
    }
    case 4: {
      std::int32_t v = 0;
      std::memcpy(&v, at, 4);
      return v;
    }
    case 8: {
      std::int64_t v = 0;
      std::memcpy(&v, at, 8);
      return v;
    }
    default: numeric = num_bad_arg; return 0;
  }
}

// Writes v in `bytes` bytes; the numeric status of a value that does not fit.
std::int32_t write_integer(void* at, std::int32_t bytes, std::int32_t v) {
  // The argument serves only to name the type, and its value is ignored. A value of 200 fails for
  // one byte, whose highest value is 127, and passes for two.
  const auto fits = [v](auto sample) {
    using T = decltype(sample);
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
  };
  switch (bytes) {
    case 1:
      // Returns before the store, so a value that does not fit leaves the variable as it was. The
      // sign tells the caller on which side it overflowed.
      if (!fits(std::int8_t{})) return num_overflow(v < 0);
      *static_cast<std::int8_t*>(at) = static_cast<std::int8_t>(v);
      return 0;
    case 2: {
      if (!fits(std::int16_t{})) return num_overflow(v < 0);
      const auto s = static_cast<std::int16_t>(v);
      std::memcpy(at, &s, 2);
      return 0;
    }
    case 4: std::memcpy(at, &v, 4); return 0;
    // No range check is needed for four or eight bytes, since the value is a 32-bit integer; here
    // it is widened with its sign.
    case 8: {
      const std::int64_t w = v;
      std::memcpy(at, &w, 8);
      return 0;
    }
    default: return num_bad_arg;
  }
}

}  // namespace
}  // namespace tavik::hli

std::int32_t deppi2_c(const std::int32_t* params, void* const* /*addresses*/, std::int32_t kind,
                      std::int32_t occurrence, std::int32_t* address_index) {
  return tavik::hli::find_param(params, kind, occurrence, address_index);
}

// Fetches a name from a host variable into a blank-padded buffer. The length is the buffer size
// going in and the name length coming out. A parameter that is not there is no error: status and
// length are 0 and the buffer stays untouched, so callers have to look at the length.
void degdn2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t kind,
              char* buffer, std::int32_t* length) {
  using namespace tavik::hli;
  // Saved first, since the same word is cleared below and later receives the result.
  const std::int32_t size = *length;
  *status = 0;
  *length = 0;
  std::int32_t index = 0;
  const std::int32_t position = find_param(params, kind, 1, &index);
  if (position < 0) return;
  const std::int32_t* e = param_entry(params, position);
  // Indexes count from 1, and 0 means there is no address; it is treated like a null address.
  const void* at = index > 0 ? addresses[index - 1] : nullptr;
  if (at == nullptr) {
    *status = param_code::null_address;
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(at);
  const std::int32_t declared = e[param::length];
  std::string name;
  switch (e[param::type]) {
    // Takes the full declared length, blanks included, as there is no terminator to look for. The
    // trimming below removes the padding.
    case host_type::fixed: name.assign(static_cast<const char*>(at), static_cast<std::size_t>(std::max(declared, 0))); break;
    case host_type::national:
    case host_type::national_stop: {
      const std::int32_t width = e[param::fourth];
      std::int32_t count = 0;
      // The width is tested before national_length copies that many bytes into a four-byte word.
      // The limit is one above the declared length, so that the 0 character may follow a full
      // name: with 8 declared, nine characters are looked at.
      if (width < 1 || width > 4 || !national_length(bytes, width, declared + 1, count)) {
        *status = width < 1 || width > 4 ? param_code::national_in : param_code::no_terminator;
        return;
      }
      for (std::int32_t k = 0; k < count; ++k) {
        std::uint32_t c = 0;
        std::memcpy(&c, bytes + static_cast<std::ptrdiff_t>(k) * width, static_cast<std::size_t>(width));
        // Characters are narrowed to one byte each, so a value above 255 has no place in the name
        // and the call fails instead of cutting it.
        if (c > 0xFF) {
          *status = param_code::national_in;
          return;
        }
        name.push_back(static_cast<char>(c));
      }
      break;
    }
    case host_type::terminated:
    case host_type::bounded: {
      // Looks at one byte more than declared, because a name of full length has its terminator
      // right behind it. A missing terminator is an error and not a cut name.
      const auto* end = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(declared) + 1));
      if (declared < 0 || end == nullptr) {
        *status = param_code::no_terminator;
        return;
      }
      name.assign(static_cast<const char*>(at), static_cast<std::size_t>(end - bytes));
      break;
    }
    // Has no limit from the entry: the name runs to its 0 byte, which the program must have put
    // there.
    case host_type::unbounded: name.assign(static_cast<const char*>(at)); break;
    default: *status = param_code::bad_host_type; return;
  }
  // Trimmed before the size is compared, so a name that exceeds the buffer only by trailing blanks
  // is accepted.
  const std::string_view trimmed = without_trailing_blanks(name);
  // cmp_greater compares signed with unsigned by value. A negative size makes even an empty name
  // too long, so the memset below is not reached with it.
  if (std::cmp_greater(trimmed.size(), size)) {
    *status = long_name_code(kind);
    return;
  }
  std::memset(buffer, ' ', static_cast<std::size_t>(size));
  if (!trimmed.empty()) std::memcpy(buffer, trimmed.data(), trimmed.size());
  *length = static_cast<std::int32_t>(trimmed.size());
}

// Returns an integer parameter as 32 bits. Failures return 0, which is also a valid value, so the
// caller must check the status.
std::int32_t degiv2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses,
                      std::int32_t position, std::int32_t address_index) {
  using namespace tavik::hli;
  *status = 0;
  const std::int32_t* e = param_entry(params, position);
  // Without a host variable the length word holds the value itself, so no address is needed and
  // the index is not used.
  if (e[param::type] == host_type::none) return e[param::length];
  if (!integer_type(e[param::type])) {
    *status = param_code::bad_host_type;
    return 0;
  }
  const void* at = address_index > 0 ? addresses[address_index - 1] : nullptr;
  if (at == nullptr) {
    *status = param_code::null_address;
    return 0;
  }
  std::int32_t numeric = 0;
  const std::int64_t v = read_integer(at, e[param::length], numeric);
  // Can apply to eight-byte variables only, as the narrower ones fit by their size. 3000000000 is
  // read in full and then refused here, where a plain cast would have made it negative.
  if (numeric == 0 && (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())) {
    numeric = tavik::num_overflow(v < 0);
  }
  if (numeric != 0) {
    *status = integer_code(numeric);
    return 0;
  }
  return static_cast<std::int32_t>(v);
}

// The counterpart of degiv2_c for writing. The width comes from the length word, and a value that
// does not fit sets the status and leaves the variable unchanged.
void desiv2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t position,
              std::int32_t address_index, std::int32_t value) {
  using namespace tavik::hli;
  *status = 0;
  const std::int32_t* e = param_entry(params, position);
  const std::int32_t type = e[param::type];
  if (type != 4 && type != 5 && type != -5) {
    *status = param_code::bad_host_type;
    return;
  }
  void* at = address_index > 0 ? addresses[address_index - 1] : nullptr;
  if (at == nullptr) {
    *status = param_code::null_address;
    return;
  }
  if (const std::int32_t numeric = write_integer(at, e[param::length], value); numeric != 0) {
    *status = integer_code(numeric);
  }
}

void dewst2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t position,
              std::int32_t address_index, const char* text, std::int32_t offset, std::int32_t length) {
  using namespace tavik::hli;
  *status = 0;
  const std::int32_t* e = param_entry(params, position);
  const std::int32_t type = e[param::type];
  // An unbounded variable is refused here, although degdn2_c reads one: its entry is not used as a
  // limit, and this function relies on the length to bound what it writes.
  const bool known = type == host_type::fixed || type == host_type::terminated || type == host_type::bounded ||
                     type == host_type::national || type == host_type::national_stop;
  if (!known) {
    *status = param_code::bad_host_type;
    return;
  }
  auto* at = static_cast<std::uint8_t*>(address_index > 0 ? addresses[address_index - 1] : nullptr);
  if (at == nullptr) {
    *status = param_code::null_address;
    return;
  }
  // Trailing blanks are dropped first, so that losing nothing but blanks does not count as a cut.
  const std::string_view value =
      without_trailing_blanks({text + offset, static_cast<std::size_t>(std::max(length, 0))});
  const auto room = static_cast<std::size_t>(std::max(e[param::length], 0));
  // A value longer than the room is cut and reported with status 1, yet still written. Callers
  // have to treat 1 as a warning and the param_code values as failures.
  const std::size_t kept = std::min(value.size(), room);
  *status = value.size() > room ? 1 : 0;
  switch (type) {
    case host_type::fixed:
      std::memset(at, ' ', room);
      std::memcpy(at, value.data(), kept);
      break;
    case host_type::terminated:
      std::memset(at, ' ', room);
      std::memcpy(at, value.data(), kept);
      // The terminator goes behind the declared length, so the variable must have room + 1 bytes.
      // Blanks fill the space between the text and this 0.
      at[room] = 0;
      break;
    case host_type::bounded:
      // Here the 0 follows the text directly and what lies behind it is not changed. A text of
      // full length puts it at the same place as above.
      std::memcpy(at, value.data(), kept);
      at[kept] = 0;
      break;
    default: {
      const std::int32_t width = e[param::fourth];
      // This failure replaces a status of 1 set above, and nothing has been written yet.
      if (width < 1 || width > 4) {
        *status = param_code::national_out;
        return;
      }
      // -9 stops after the text; -8 clears the whole variable and its terminating character.
      const std::size_t cleared = type == host_type::national_stop ? kept + 1 : room + 1;
      std::memset(at, 0, cleared * static_cast<std::size_t>(width));
      for (std::size_t k = 0; k < kept; ++k) {
        // The cast to an unsigned byte keeps codes from 128 up positive; with a signed char 0xE9
        // would otherwise become 0xFFFFFFE9 in a wide character.
        const std::uint32_t c = static_cast<std::uint8_t>(value[k]);
        std::memcpy(at + k * static_cast<std::size_t>(width), &c, static_cast<std::size_t>(width));
      }
      break;
    }
  }
}

// Tests whether a decimal fits the numeric SQL type it is meant for, without converting it. Both
// limits of the type are compared as decimals. A type that is not listed returns status 0
// unchecked.
void decof2_c(std::int32_t* status, const std::uint8_t* value, std::int32_t position, std::int32_t precision,
              std::int32_t sql_type) {
  using namespace tavik::hli;
  using tavik::cmp_bad;
  using tavik::cmp_greater;
  using tavik::cmp_less;
  using tavik::cmp_null;
  *status = 0;
  Limit max{};
  Limit min{};
  Limit tiny{};
  bool floating = false;
  switch (sql_type) {
    case 4: max = Limit::int_max, min = Limit::int_min; break;
    case 5: max = Limit::small_max, min = Limit::small_min; break;
    case -5: max = Limit::big_max, min = Limit::big_min; break;
    case 7: max = Limit::real_max, min = Limit::real_min, tiny = Limit::real_tiny, floating = true; break;
    case 6:
    case 8: max = Limit::double_max, min = Limit::double_min, tiny = Limit::double_tiny, floating = true; break;
    default: return;
  }
  const std::array<std::int32_t, 3> desc{position, precision, -1};
  const auto limits = limit_bytes();
  // Compares the value with one limit. The limits lie together in one byte block, and the
  // descriptor picks the one that is wanted.
  const auto compare = [&](Limit limit) {
    const auto d = limit_descriptor(limit);
    return mdrcmx(value, desc.data(), limits.data(), d.data());
  };
  // The upper limit comes first, and its result also shows a null or invalid operand, so the
  // comparison with the lower limit is reached by usable values only.
  const std::int32_t above = compare(max);
  if (above == cmp_null) {
    *status = param_code::null_operand;
  } else if (above == cmp_bad) {
    *status = param_code::invalid;
  } else if (above == cmp_greater) {
    *status = param_code::too_large;
  } else if (compare(min) == cmp_less) {
    *status = param_code::too_small;
  } else if (floating && mdrtsx(value, desc.data()) != tavik::cmp_equal) {
    // A magnitude below the smallest the type holds would come back as 0 or garbage.
    const auto magnitude = [&] {
      // Works on a copy because the absolute value is formed in place and the caller's value is
      // constant.
      std::array<std::uint8_t, 32> copy{};
      // A decimal of this precision takes precision / 2 + 2 bytes, 9 for precision 15; the copy is
      // held to the 32 bytes of the array.
      const std::int32_t bytes = precision / 2 + 2;
      std::memcpy(copy.data(), value + position, static_cast<std::size_t>(std::min<std::int32_t>(bytes, 32)));
      // The position is 0 here, since the copy begins with the value itself and not with the bytes
      // in front of it.
      const std::array<std::int32_t, 3> local{0, precision, -1};
      std::int32_t st = 0;
      mdrabx(&st, copy.data(), local.data());
      const auto d = limit_descriptor(tiny);
      return mdrcmx(copy.data(), local.data(), limits.data(), d.data());
    }();
    if (magnitude == cmp_less) *status = param_code::underflow;
  }
}

// Shows bytes as hexadecimal digits, two for each byte. Zero bytes at the end do not count, so
// overflow reports the loss of significant bytes only. With the source 1A F0 00 and a target
// length of 7, used is 2 and room is 3: the target gets 1AF000 and one blank, without overflow.
void debth1_c(std::int32_t* overflow, char* target, std::int32_t target_offset, std::int32_t target_length,
              const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::int32_t used = std::max(source_length, 0);
  while (used > 0 && source[source_offset + used - 1] == 0) --used;
  // Whole pairs of digits only, so a byte is not shown by half.
  const std::int32_t room = std::max(target_length, 0) / 2;
  const std::int32_t shown = std::min(used, room);
  *overflow = used > room ? 1 : 0;
  char* out = target + target_offset;
  for (std::int32_t k = 0; k < shown; ++k) {
    const std::uint8_t b = source[source_offset + k];
    out[2 * k] = digits[b >> 4];
    out[2 * k + 1] = digits[b & 0xF];
  }
  // Fills up with the digit 0 and not with blanks, which shows the dropped zero bytes again and
  // extends a short source as if zeros followed it.
  std::fill(out + 2 * shown, out + 2 * room, '0');
  // An odd length leaves one position that holds no pair.
  if (target_length > 0 && target_length % 2 != 0) out[target_length - 1] = ' ';
}

// Gives the storage of a value in 32-bit words, not bytes, and 0 for a type it does not know or a
// datetime it cannot work out.
std::int32_t desiz2_c(std::int32_t sql_type, std::int32_t length, std::int32_t precision, std::int32_t datetime_code,
                      std::int32_t second_precision) {
  std::int32_t bytes = 0;
  switch (sql_type) {
    case 1: case 12: case -13: case -3: case -2: bytes = length + 1; break;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case -12: case -11: case -5:
      // A precision of 10 takes 7 bytes, which the return rounds up to 2 words. Integer and
      // floating types are sized the same way, by their precision.
      bytes = precision / 2 + 2;
      break;
    case 9:
    case 10: {
      // PRECISION is the fractional-second precision and the fifth word the leading-field
      // precision of an interval; interval codes 1..13 follow the three datetime types.
      std::int32_t status = 0;
      // Copies, because mdrdtx_c takes their addresses; the result is read from p alone.
      std::int32_t fraction = precision;
      std::int32_t leading = second_precision;
      std::int32_t p = -1;
      std::int32_t s = -1;
      mdrdtx_c(&status, sql_type == 10 ? datetime_code + 3 : datetime_code, &fraction, &leading, &p, &s);
      // p starts at -1, so a call that fails or sets no precision gives 0 and not a size made from
      // a leftover value.
      bytes = status == 0 && p > 0 ? p / 2 + 2 : 0;
      break;
    }
    case 30: case 40: case -40: bytes = 8; break;
    // Allows three bytes per character and one more: length 10 gives 31 bytes, or 8 words.
    case -9: case -8: bytes = 3 * length + 1; break;
    default: bytes = 0; break;
  }
  return (bytes + 3) / 4;
}

// Returns 1 when a reply word differs from what is expected for items 5 to 7, and 0 for a match or
// for an item outside that range, for which the reply is not read.
std::int32_t dbinq4_check_c(const std::int32_t* reply, std::int32_t item) {
  constexpr std::array<std::int32_t, 3> expected{0, 3, 1};
  if (item < 5 || item > 7) return 0;
  // Item 5 belongs to word 0, so item 6 compares word 1 with 3.
  const auto word = static_cast<std::size_t>(item - 5);
  return reply[word] != expected[word] ? 1 : 0;
}

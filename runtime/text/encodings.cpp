// Moves, fills, compares, skips and searches on fields in one of the four character
// formats (8-bit, UTF-16, NCHAR storage form, UCS-4), addressed as buffer, offset and
// byte length.
//
// All moves share one frame: while the destination has room for a whole unit, read one
// source character (combining surrogate pairs or checking code points as the move
// requires), convert it and write it; an exhausted source leaves blank padding; a full
// destination is followed by a scan of the rest of the source for non-blank characters
// (truncation). Units are loaded and stored byte by byte in their stated order, so no
// field has to be aligned and a partial unit at the end of a field is never touched.
#include "runtime/text/encodings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

using tavik::ByteOrder;

constexpr std::uint32_t kBlank = 0x20;
constexpr std::int32_t kBadFormat = -4;
constexpr std::int32_t kTruncated = 1;
constexpr std::int32_t kLatin1Replaced = -1;
constexpr std::int32_t kInvalidReplaced = -2;

// The code points an NCHAR field may hold: Unicode scalar values that are not
// noncharacters (U+FDD0..U+FDEF and the last two code points of every plane).
constexpr bool valid_nchar(std::uint32_t cp) {
  // Below the surrogates every code point is valid: statement texts and most data are there.
  if (cp < 0xD800) return true;
  return cp <= tavik::kMaxCodePoint && !tavik::is_surrogate(cp) && !(cp >= 0xFDD0 && cp <= 0xFDEF) &&
         (cp & 0xFFFE) != 0xFFFE;
}

// The format code is the unit size; only the NCHAR storage form is big-endian.
template <int F>
constexpr ByteOrder order_of = F == 3 ? ByteOrder::big : tavik::host_order;

template <int F>
std::uint32_t load(const std::uint8_t* p) {
  return tavik::load_unit(p, F, order_of<F>);
}
template <int F>
void store(std::uint8_t* p, std::uint32_t v) {
  tavik::store_unit(p, F, v, order_of<F>);
}

// Whole units in a byte or character length; a length below 1 is an empty field.
std::size_t count_of(std::int32_t n, std::size_t unit = 1) {
  return n > 0 ? static_cast<std::size_t>(n) / unit : 0;
}

template <int F>
class Reader {
 public:
  Reader(const std::uint8_t* field, std::size_t units) : p_(field), left_(units) {}
  bool empty() const { return left_ == 0; }
  std::uint32_t peek() const { return load<F>(p_); }
  std::uint32_t next() {
    std::uint32_t v = load<F>(p_);
    p_ += F;
    --left_;
    return v;
  }
  // The truncation test: only units other than the blank count.
  bool rest_blank() const {
    for (std::size_t i = 0; i < left_; ++i) {
      if (load<F>(p_ + i * F) != kBlank) return false;
    }
    return true;
  }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

template <int F>
class Writer {
 public:
  Writer(std::uint8_t* field, std::size_t units) : start_(field), p_(field), left_(units) {}
  std::size_t room() const { return left_; }
  void put(std::uint32_t v) {
    store<F>(p_, v);
    p_ += F;
    --left_;
  }
  void pad() {
    while (left_ > 0) put(kBlank);
  }
  std::int32_t bytes_written() const { return static_cast<std::int32_t>(p_ - start_); }

 private:
  std::uint8_t* start_;
  std::uint8_t* p_;
  std::size_t left_;
};

// --- Reading one source character ---------------------------------------------------------

struct ReadUnit {
  template <int F>
  std::uint32_t operator()(Reader<F>& in, std::int32_t&) const {
    return in.next();
  }
};

// UTF-16: a high surrogate followed by a low one is one character; any other unit,
// an unpaired surrogate too, stands for itself.
struct ReadPair {
  std::uint32_t operator()(Reader<2>& in, std::int32_t&) const {
    std::uint32_t u = in.next();
    if (tavik::is_high_surrogate(u) && !in.empty() && tavik::is_low_surrogate(in.peek())) {
      return tavik::combine_surrogates(u, in.next());
    }
    return u;
  }
};

// UCS-4 or NCHAR source for an NCHAR destination: invalid code points become U+FFFD.
struct ReadChecked {
  template <int F>
  std::uint32_t operator()(Reader<F>& in, std::int32_t& status) const {
    std::uint32_t cp = in.next();
    if (valid_nchar(cp)) return cp;
    status = kInvalidReplaced;
    return tavik::kReplacementCharacter;
  }
};

// --- Writing one character; false when it did not fit completely -----------------------

struct WriteUnit {
  template <int F>
  bool operator()(Writer<F>& out, std::uint32_t cp, std::int32_t&) const {
    out.put(cp);
    return true;
  }
};

struct WriteLatin1 {
  bool operator()(Writer<1>& out, std::uint32_t cp, std::int32_t& status) const {
    if (cp > 0xFF) {
      cp = tavik::kLatin1Replacement;
      status = kLatin1Replaced;
    }
    out.put(cp);
    return true;
  }
};

// UTF-16: a pair for code points above U+FFFF; with room for one unit only, the high
// surrogate is written and the move reports truncation. NCHAR fields can hold values
// above U+10FFFF that no surrogate pair can express: those become U+FFFD.
struct WriteUtf16 {
  bool operator()(Writer<2>& out, std::uint32_t cp, std::int32_t& status) const {
    if (cp <= 0xFFFF) {
      out.put(cp);
      return true;
    }
    if (cp > tavik::kMaxCodePoint) {
      status = kInvalidReplaced;
      out.put(tavik::kReplacementCharacter);
      return true;
    }
    out.put(tavik::high_surrogate_of(cp));
    if (out.room() == 0) return false;
    out.put(tavik::low_surrogate_of(cp));
    return true;
  }
};

struct WriteChecked {
  bool operator()(Writer<3>& out, std::uint32_t cp, std::int32_t& status) const {
    if (!valid_nchar(cp)) {
      cp = tavik::kReplacementCharacter;
      status = kInvalidReplaced;
    }
    out.put(cp);
    return true;
  }
};

enum class Padding : bool { none, blanks };

// The frame of every move; returns 0, 1 (truncation), -1 or -2 (replacements).
template <int S, int D, class Read, class Write>
std::int32_t convert(Reader<S> in, Writer<D>& out, Read read, Write write, Padding padding) {
  std::int32_t status = 0;
  while (out.room() > 0) {
    if (in.empty()) {
      if (padding == Padding::blanks) out.pad();
      return status;
    }
    std::uint32_t cp = read(in, status);
    if (!write(out, cp, status)) return kTruncated;
  }
  return in.rest_blank() ? status : kTruncated;
}

// A blank-padded move between two byte-addressed fields.
template <int S, int D, class Read, class Write>
std::int32_t move_field(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, Read read,
                        Write write) {
  Writer<D> out(dst + dst_off, count_of(dst_len, D));
  return convert(Reader<S>(src + src_off, count_of(src_len, S)), out, read, write, Padding::blanks);
}

// 8-bit to 8-bit: a plain copy, blank-padded, with the truncation test.
std::int32_t copy_8bit(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len, const std::uint8_t* src,
                       std::int32_t src_off, std::int32_t src_len) {
  std::size_t d = count_of(dst_len);
  std::size_t s = count_of(src_len);
  std::size_t copied = std::min(d, s);
  if (copied > 0) std::memmove(dst + dst_off, src + src_off, copied);
  if (d > s) {
    std::memset(dst + dst_off + s, static_cast<int>(kBlank), d - s);
    return 0;
  }
  return Reader<1>(src + src_off + d, s - d).rest_blank() ? 0 : kTruncated;
}

// 8-bit to 2- or 4-byte units, or to the NCHAR storage form: every byte is its own code
// point, so the move is a widening copy, blank-padded, with the truncation test. A unit at a
// time in the order of the general move, in a loop the compiler can widen many bytes at once.
template <int D>
std::int32_t widen_8bit(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len) {
  static_assert(D == 2 || D == 3 || D == 4);
  const std::size_t d = count_of(dst_len, D);
  const std::size_t s = count_of(src_len);
  const std::size_t n = std::min(d, s);
  std::uint8_t* out = dst + dst_off;
  const std::uint8_t* in = src + src_off;
  const auto put = [out](std::size_t i, std::uint8_t byte) {
    if constexpr (D == 3) {
      // High byte first: two zero bytes before the code point.
      out[3 * i] = 0;
      out[3 * i + 1] = 0;
      out[3 * i + 2] = byte;
    } else {
      static_assert(order_of<D> == tavik::host_order);
      using Unit = std::conditional_t<D == 2, std::uint16_t, std::uint32_t>;
      const auto unit = static_cast<Unit>(byte);
      std::memcpy(out + i * D, &unit, D);
    }
  };
  for (std::size_t i = 0; i < n; ++i) put(i, in[i]);
  for (std::size_t i = n; i < d; ++i) put(i, static_cast<std::uint8_t>(kBlank));
  return Reader<1>(in + n, s - n).rest_blank() ? 0 : kTruncated;
}

// The NCHAR storage form to 8-bit: a character whose two high bytes are 0 is its low byte,
// any other becomes 191 and the move reports -1. The general move's result and padding, in
// a loop over whole characters without a unit reader and writer: statement texts take this
// way into the SQL compiler.
std::int32_t narrow_nchar(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                          const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                          Padding padding, std::int32_t* produced) {
  const std::size_t d = count_of(dst_len);
  const std::size_t s = count_of(src_len, 3);
  const std::size_t n = std::min(d, s);
  std::uint8_t* out = dst + dst_off;
  const std::uint8_t* in = src + src_off;
  std::int32_t status = 0;
  const auto narrow_one = [&](std::size_t i, const std::uint8_t* at) {
    if ((at[0] | at[1]) == 0) {
      out[i] = at[2];
    } else {
      out[i] = tavik::kLatin1Replacement;
      status = kLatin1Replaced;
    }
  };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, in += 12) {
    if (tavik::four_nchars_below_256(in)) {
      out[i] = in[2];
      out[i + 1] = in[5];
      out[i + 2] = in[8];
      out[i + 3] = in[11];
      continue;
    }
    for (std::size_t k = 0; k < 4; ++k) narrow_one(i + k, in + 3 * k);
  }
  for (; i < n; ++i, in += 3) narrow_one(i, in);
  if (d > s) {
    const bool pad = padding == Padding::blanks;
    if (pad) std::memset(out + n, static_cast<int>(kBlank), d - n);
    *produced = static_cast<std::int32_t>(pad ? d : n);
    return status;
  }
  *produced = static_cast<std::int32_t>(n);
  return Reader<3>(in, s - n).rest_blank() ? status : kTruncated;
}

// Four-byte units to the NCHAR storage form: the general move with the checked reader, in a
// loop over whole characters without a unit reader and writer. Statement texts take this way
// from clients that keep them in four-byte strings.
std::int32_t ucs4_to_nchar(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                           const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len) {
  static_assert(order_of<4> == tavik::host_order);
  const std::size_t d = count_of(dst_len, 3);
  const std::size_t s = count_of(src_len, 4);
  const std::size_t n = std::min(d, s);
  std::uint8_t* out = dst + dst_off;
  const std::uint8_t* in = src + src_off;
  std::int32_t status = 0;
  const auto put = [out](std::size_t i, std::uint32_t cp) {
    // High byte first.
    out[3 * i] = static_cast<std::uint8_t>(cp >> 16);
    out[3 * i + 1] = static_cast<std::uint8_t>(cp >> 8);
    out[3 * i + 2] = static_cast<std::uint8_t>(cp);
  };
  const auto put_checked = [&](std::size_t i, std::uint32_t cp) {
    if (!valid_nchar(cp)) {
      cp = tavik::kReplacementCharacter;
      status = kInvalidReplaced;
    }
    put(i, cp);
  };
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four characters below U+0100 at a time (statement texts are mostly such): each is two
    // zero bytes and its own byte, so their twelve bytes are two words.
    constexpr std::uint32_t one_byte_end = 0x100;
    for (; i + 4 <= n; i += 4) {
      std::array<std::uint32_t, 4> cp{};
      std::memcpy(cp.data(), in + 4 * i, sizeof cp);
      if ((cp[0] | cp[1] | cp[2] | cp[3]) < one_byte_end) {
        const std::uint64_t first = std::uint64_t{cp[0]} << 16 | std::uint64_t{cp[1]} << 40;
        const std::uint32_t last = cp[2] | cp[3] << 24;
        std::memcpy(out + 3 * i, &first, sizeof first);
        std::memcpy(out + 3 * i + sizeof first, &last, sizeof last);
        continue;
      }
      for (std::size_t k = 0; k < 4; ++k) put_checked(i + k, cp[k]);
    }
  }
  for (; i < n; ++i) {
    std::uint32_t cp = 0;
    std::memcpy(&cp, in + 4 * i, 4);
    put_checked(i, cp);
  }
  for (std::size_t i = n; i < d; ++i) put(i, kBlank);
  return Reader<4>(in + 4 * n, s - n).rest_blank() ? status : kTruncated;
}

// Calls body(std::integral_constant<int, F>) for the format code F; -4 for others.
template <class Body>
std::int32_t with_format(std::int32_t format, Body body) {
  switch (format) {
    case 1:
      return body(std::integral_constant<int, 1>{});
    case 2:
      return body(std::integral_constant<int, 2>{});
    case 3:
      return body(std::integral_constant<int, 3>{});
    case 4:
      return body(std::integral_constant<int, 4>{});
    default:
      return kBadFormat;
  }
}

// The NCHAR storage form into format 1..4 (mdrmtn_c, and without padding
// mdrmtnnopad_c); *produced receives the destination bytes written.
std::int32_t nchar_to(std::int32_t format, std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                      const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len, Padding padding,
                      std::int32_t* produced) {
  Reader<3> in(src + src_off, count_of(src_len, 3));
  auto run = [&](auto out, auto write) {
    std::int32_t status = convert(in, out, ReadUnit{}, write, padding);
    *produced = out.bytes_written();
    return status;
  };
  std::uint8_t* field = dst + dst_off;
  switch (format) {
    case 1:
      return narrow_nchar(dst, dst_off, dst_len, src, src_off, src_len, padding, produced);
    case 2:
      return run(Writer<2>(field, count_of(dst_len, 2)), WriteUtf16{});
    case 3:
      return run(Writer<3>(field, count_of(dst_len, 3)), WriteChecked{});
    case 4:
      return run(Writer<4>(field, count_of(dst_len, 4)), WriteUnit{});
    default:
      *produced = 0;
      return kBadFormat;
  }
}

// Visits the units of a field of |n| units, forwards (n >= 0) or backwards, and returns
// the index of the first visited unit for which stop(unit) holds: n, or -1 backwards,
// when there is none.
template <int F, class Stop>
std::int32_t scan_units(const std::uint8_t* field, std::int32_t n, Stop stop) {
  if (n >= 0) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (stop(load<F>(field + static_cast<std::size_t>(i) * F))) return i;
    }
    return n;
  }
  // -n in unsigned arithmetic, so that the most negative length is no overflow.
  std::size_t count = 0u - static_cast<std::uint32_t>(n);
  for (std::size_t i = count; i-- > 0;) {
    if (stop(load<F>(field + i * F))) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t skip_or_search(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                            std::int32_t format, bool stop_when_equal) {
  auto v = static_cast<std::uint32_t>(value);
  return with_format(format, [&](auto f) {
    return scan_units<decltype(f)::value>(buf + off, n,
                                          [&](std::uint32_t u) { return (u == v) == stop_when_equal; });
  });
}

}  // namespace

// --- Moves between formats -----------------------------------------------------------------

std::int32_t mdrmct_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len, const std::uint8_t* src,
                      std::int32_t src_off, std::int32_t src_len, std::int32_t format) {
  switch (format) {
    case 1:
      return copy_8bit(dst, dst_off, dst_len, src, src_off, src_len);
    case 2:
      return move_field<2, 1>(dst, dst_off, dst_len, src, src_off, src_len, ReadPair{}, WriteLatin1{});
    case 4:
      return move_field<4, 1>(dst, dst_off, dst_len, src, src_off, src_len, ReadUnit{}, WriteLatin1{});
    default:
      return kBadFormat;
  }
}

std::int32_t mdrmtc_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len, std::int32_t format,
                      const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len) {
  switch (format) {
    case 1:
      return copy_8bit(dst, dst_off, dst_len, src, src_off, src_len);
    case 2:
      return widen_8bit<2>(dst, dst_off, dst_len, src, src_off, src_len);
    case 4:
      return widen_8bit<4>(dst, dst_off, dst_len, src, src_off, src_len);
    default:
      return kBadFormat;
  }
}

std::int32_t mdrmnt_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len, const std::uint8_t* src,
                      std::int32_t src_off, std::int32_t src_len, std::int32_t format) {
  switch (format) {
    case 1:
      return widen_8bit<3>(dst, dst_off, dst_len, src, src_off, src_len);
    case 2:
      return move_field<2, 3>(dst, dst_off, dst_len, src, src_off, src_len, ReadPair{}, WriteUnit{});
    case 3:
      return move_field<3, 3>(dst, dst_off, dst_len, src, src_off, src_len, ReadChecked{}, WriteUnit{});
    case 4:
      return ucs4_to_nchar(dst, dst_off, dst_len, src, src_off, src_len);
    default:
      return kBadFormat;
  }
}

std::int32_t mdrmtn_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len, std::int32_t format,
                      const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len) {
  std::int32_t produced = 0;
  return nchar_to(format, dst, dst_off, dst_len, src, src_off, src_len, Padding::blanks, &produced);
}

std::int32_t mdrmtnnopad_c(std::int32_t* produced, std::uint8_t* dst, std::int32_t dst_off,
                           std::int32_t dst_len, std::int32_t format, const std::uint8_t* src,
                           std::int32_t src_off, std::int32_t src_len) {
  if (format == 3) {
    *produced = 0;
    return kBadFormat;
  }
  return nchar_to(format, dst, dst_off, dst_len, src, src_off, src_len, Padding::none, produced);
}

std::int32_t mdrmnn_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_chars,
                      const std::uint8_t* src, std::int32_t src_off, std::int32_t src_chars) {
  Writer<3> out(dst + dst_off, count_of(dst_chars));
  return convert(Reader<3>(src + src_off, count_of(src_chars)), out, ReadChecked{}, WriteUnit{},
                 Padding::blanks);
}

// --- Fill, compare, skip and search ----------------------------------------------------------

std::int32_t mdrflt_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                      std::int32_t format) {
  return with_format(format, [&](auto f) {
    Writer<decltype(f)::value> out(buf + off, count_of(n));
    while (out.room() > 0) out.put(static_cast<std::uint32_t>(value));
    return 0;
  });
}

std::int32_t mdrcin_c(const std::uint8_t* buf, std::int32_t off) {
  return static_cast<std::int32_t>(load<3>(buf + off));
}

std::int32_t mdrcmn_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
                      const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2) {
  constexpr std::int32_t kLess = 2, kEqual = 3, kGreater = 4;
  const std::uint8_t* a = buf1 + off1;
  const std::uint8_t* b = buf2 + off2;
  std::size_t na = count_of(len1);
  std::size_t nb = count_of(len2);
  std::size_t common = std::min(na, nb);
  // Big-endian units compare bytewise in code-point order.
  if (common > 0) {
    int c = std::memcmp(a, b, common * 3);
    if (c != 0) return c < 0 ? kLess : kGreater;
  }
  if (na == nb) return kEqual;
  // Any non-blank character in the longer string's remainder, whatever its value, makes
  // the longer string the greater.
  bool a_longer = na > nb;
  Reader<3> rest((a_longer ? a : b) + common * 3, (a_longer ? na : nb) - common);
  if (rest.rest_blank()) return kEqual;
  return a_longer ? kGreater : kLess;
}

std::int32_t mdrskct_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                       std::int32_t format) {
  return skip_or_search(buf, off, n, value, format, false);
}

std::int32_t mdrstct_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                       std::int32_t format) {
  return skip_or_search(buf, off, n, value, format, true);
}

// Method 1 of the compressed records: encoder, expansion and comparisons.
//
// Expansion and both comparisons walk the stream through one item cursor, so they agree
// on what a well-formed stream is and stop the same way on a corrupt one.
#include "runtime/files/rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/files/codec_io.h"
#include "runtime/files/compress_format.h"

namespace tavik {
namespace {

using namespace compress_format;

// Number of bytes equal to `c` from position `from` on, at most `max`.
std::size_t equal_run(std::span<const std::uint8_t> in, std::size_t from, std::uint8_t c, std::size_t max) {
  const std::size_t end = std::min(in.size(), from + max);
  const std::uint64_t pattern = 0x0101010101010101ULL * c;
  std::size_t q = from;
  for (; q + 8 <= end; q += 8) {
    std::uint64_t word;
    std::memcpy(&word, in.data() + q, 8);
    if (const std::uint64_t diff = word ^ pattern; diff != 0) {
      // Byte order of the load decides which end holds the first byte.
      const int bits =
          std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return q + static_cast<std::size_t>(bits / 8) - from;
    }
  }
  while (q < end && in[q] == c) ++q;
  return q - from;
}

bool put_literals(StreamWriter& w, std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n <= rle_short_literal_max) {
    if (!w.room(1 + n)) return false;
    w.put(static_cast<std::uint8_t>(rle_short_literal | (n - 1)));
  } else {
    if (!w.room(2 + n)) return false;
    const std::size_t v = n - rle_long_literal_base;
    w.put(static_cast<std::uint8_t>(rle_long_literal | (v >> 8)));
    w.put(static_cast<std::uint8_t>(v & 0xFF));
  }
  w.put(bytes);
  return true;
}

bool put_repeat(StreamWriter& w, std::size_t count) {
  if (!w.room(2)) return false;
  const std::size_t v = count - rle_repeat_base;
  w.put(static_cast<std::uint8_t>(rle_repeat | (v >> 8)));
  w.put(static_cast<std::uint8_t>(v & 0xFF));
  return true;
}

// Walks the items of a stream; consumers take any part of the current item.
class RleCursor {
 public:
  enum class Next { item, end, corrupt };

  explicit RleCursor(std::span<const std::uint8_t> in) : in_(in) {}

  // Opens the next item once the current one is used up: `end` when the stream ends
  // between items.
  Next ensure() {
    if (left_ > 0) return Next::item;
    std::uint8_t control = 0;
    if (!in_.next(control)) return Next::end;
    std::size_t count = control & rle_count_mask;
    const std::uint8_t kind = control & rle_kind_mask;
    if (kind == rle_short_literal) {
      repeat_ = false;
      left_ = count + 1;
      return Next::item;
    }
    std::uint8_t low = 0;
    if (kind == rle_kind_mask || !in_.next(low)) return Next::corrupt;
    count = count << 8 | low;
    repeat_ = kind == rle_repeat;
    if (repeat_ && !has_last_) return Next::corrupt;  // nothing to repeat yet
    left_ = count + (repeat_ ? rle_repeat_base : rle_long_literal_base);
    return Next::item;
  }

  bool repeat() const { return repeat_; }
  std::uint8_t byte() const { return last_; }  // the byte a repeat item repeats
  std::size_t left() const { return left_; }

  // The next k (<= left) bytes of a literal run, or null when the stream ends first.
  const std::uint8_t* take_literals(std::size_t k) {
    if (in_.left() < k) return nullptr;
    const std::uint8_t* bytes = in_.here();
    in_.skip(k);
    left_ -= k;
    last_ = bytes[k - 1];
    has_last_ = true;
    return bytes;
  }
  void take_repeat(std::size_t k) { left_ -= k; }

 private:
  StreamReader in_;
  std::size_t left_ = 0;
  bool repeat_ = false;
  std::uint8_t last_ = 0;
  bool has_last_ = false;
};

// First difference of a repeated byte against bytes of the other side, as rep - other.
int repeat_difference(std::uint8_t rep, const std::uint8_t* other, std::size_t k) {
  for (std::size_t i = 0; i < k; ++i) {
    if (other[i] != rep) return int{rep} - int{other[i]};
  }
  return 0;
}

int literal_order(const std::uint8_t* a, const std::uint8_t* b, std::size_t k) {
  const int c = std::memcmp(a, b, k);
  return (c > 0) - (c < 0);
}

}  // namespace

std::optional<std::size_t> rle_zip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  StreamWriter w(out);
  const std::size_t n = in.size();
  std::size_t s = 0;
  while (s < n) {
    // Scan for a byte followed by enough equal bytes; shorter runs stay literal.
    const std::size_t window_end = std::min(n, s + rle_max_run);
    std::size_t p = s;
    std::size_t count = 0;
    bool found = false;
    while (p < window_end) {
      if (p + 1 < n && in[p + 1] != in[p]) {  // most bytes start no run at all
        ++p;
        continue;
      }
      count = equal_run(in, p + 1, in[p], rle_max_run);
      if (count >= rle_min_repeat) {
        found = true;
        break;
      }
      p += count + 1;
    }
    const std::size_t literal_end = found ? p + 1 : window_end;
    if (!put_literals(w, in.subspan(s, literal_end - s))) return std::nullopt;
    s = literal_end;
    if (found) {
      if (!put_repeat(w, count)) return std::nullopt;
      s += count;
    }
  }
  return w.size();
}

std::optional<std::size_t> rle_unzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  RleCursor cur(in);
  std::size_t produced = 0;
  while (produced < out.size()) {
    const RleCursor::Next next = cur.ensure();
    if (next == RleCursor::Next::end) break;
    if (next == RleCursor::Next::corrupt) return std::nullopt;
    const std::size_t k = std::min(cur.left(), out.size() - produced);
    if (cur.repeat()) {
      std::memset(out.data() + produced, cur.byte(), k);
      cur.take_repeat(k);
    } else {
      const std::uint8_t* bytes = cur.take_literals(k);
      if (bytes == nullptr) return std::nullopt;
      std::memcpy(out.data() + produced, bytes, k);
    }
    produced += k;
  }
  return produced;
}

std::optional<int> rle_compare(std::span<const std::uint8_t> in, std::span<const std::uint8_t> plain) {
  RleCursor cur(in);
  for (std::size_t pos = 0; pos < plain.size();) {
    if (cur.ensure() != RleCursor::Next::item) return std::nullopt;
    const std::size_t k = std::min(cur.left(), plain.size() - pos);
    int order = 0;
    if (cur.repeat()) {
      order = repeat_difference(cur.byte(), plain.data() + pos, k);
      cur.take_repeat(k);
    } else {
      const std::uint8_t* bytes = cur.take_literals(k);
      if (bytes == nullptr) return std::nullopt;
      order = literal_order(bytes, plain.data() + pos, k);
    }
    if (order != 0) return order;
    pos += k;
  }
  return 0;
}

std::optional<int> rle_compare2(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                std::size_t n) {
  RleCursor ca(a);
  RleCursor cb(b);
  for (std::size_t pos = 0; pos < n;) {
    if (ca.ensure() != RleCursor::Next::item || cb.ensure() != RleCursor::Next::item) {
      return std::nullopt;
    }
    const std::size_t k = std::min({ca.left(), cb.left(), n - pos});
    int order = 0;
    if (ca.repeat() && cb.repeat()) {
      // Both repeat the byte just before pos, where the records already agree.
      ca.take_repeat(k);
      cb.take_repeat(k);
    } else if (ca.repeat()) {
      const std::uint8_t* bytes = cb.take_literals(k);
      if (bytes == nullptr) return std::nullopt;
      order = repeat_difference(ca.byte(), bytes, k);
      ca.take_repeat(k);
    } else if (cb.repeat()) {
      const std::uint8_t* bytes = ca.take_literals(k);
      if (bytes == nullptr) return std::nullopt;
      order = -repeat_difference(cb.byte(), bytes, k);
      cb.take_repeat(k);
    } else {
      const std::uint8_t* bytes_a = ca.take_literals(k);
      const std::uint8_t* bytes_b = cb.take_literals(k);
      if (bytes_a == nullptr || bytes_b == nullptr) return std::nullopt;
      order = literal_order(bytes_a, bytes_b, k);
    }
    if (order != 0) return order;
    pos += k;
  }
  return 0;
}

}  // namespace tavik

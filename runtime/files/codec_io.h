// Bounded byte cursors shared by the record coders.
//
// Compressed records come from disk pages and are not trusted: every read goes through
// StreamReader, which reports the end of its span instead of reading past it. Writers
// check the room once per item (`room`) and then put without further checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "runtime/files/compress_format.h"

namespace tavik {

// Copies n bytes between spans that do not overlap. The runs of a short record are a few
// dozen bytes, and a library call costs more than their move: up to 32 bytes are moved as
// two pieces of a fixed width that overlap in the middle, longer runs by the library.
[[gnu::always_inline]] inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const auto two_pieces = [&](auto width) {
    std::memcpy(to, from, width);
    std::memcpy(to + n - width, from + n - width, width);
  };
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    two_pieces(std::integral_constant<std::size_t, 16>{});
  } else if (n >= 8) {
    two_pieces(std::integral_constant<std::size_t, 8>{});
  } else if (n >= 4) {
    two_pieces(std::integral_constant<std::size_t, 4>{});
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

class StreamReader {
 public:
  explicit StreamReader(std::span<const std::uint8_t> in, std::size_t pos = 0) : in_(in), pos_(pos) {}

  bool at_end() const { return pos_ >= in_.size(); }
  std::size_t pos() const { return pos_; }
  // Bytes left before the end of the span (0 when the position lies past it).
  std::size_t left() const { return pos_ < in_.size() ? in_.size() - pos_ : 0; }
  const std::uint8_t* here() const { return in_.data() + pos_; }
  void skip(std::size_t n) { pos_ += n; }

  bool next(std::uint8_t& byte) {
    if (pos_ >= in_.size()) return false;
    byte = in_[pos_++];
    return true;
  }

  // A varint of the compressed formats: 7 bits a byte, lowest group first, at most five
  // bytes, the fifth contributing its low 4 bits. False when the span ends inside it.
  bool varint(std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < compress_format::varint_max_bytes; ++i) {
      std::uint8_t byte = 0;
      if (!next(byte)) return false;
      if (i + 1 == compress_format::varint_max_bytes) {
        value |= static_cast<std::uint32_t>(byte & 0x0F) << 28;
        return true;
      }
      value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
      if ((byte & compress_format::varint_more) == 0) return true;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_;
};

class StreamWriter {
 public:
  explicit StreamWriter(std::span<std::uint8_t> out) : out_(out) {}

  bool room(std::size_t n) const { return out_.size() - pos_ >= n; }
  std::size_t size() const { return pos_; }
  std::size_t capacity() const { return out_.size(); }
  std::uint8_t& at(std::size_t pos) { return out_[pos]; }
  std::uint8_t* data() { return out_.data(); }

  // Takes the next n bytes as written (the caller put them there and checked the room).
  void skip(std::size_t n) { pos_ += n; }
  // The caller has checked the room for everything it puts.
  void put(std::uint8_t byte) { out_[pos_++] = byte; }
  void put(std::span<const std::uint8_t> bytes) {
    copy_bytes(out_.data() + pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
  }
  void put_varint(std::uint32_t value) {
    while (value >= compress_format::varint_more) {
      put(static_cast<std::uint8_t>(value | compress_format::varint_more));
      value >>= 7;
    }
    put(static_cast<std::uint8_t>(value));
  }

  static constexpr std::size_t varint_size(std::uint32_t value) {
    std::size_t n = 1;
    for (; value >= compress_format::varint_more; value >>= 7) ++n;
    return n;
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

// The most stream bytes any walk (valid or corrupt) can read to produce n expanded bytes:
// every item or token yields at least half as many bytes as it occupies, and the last
// one, with the LZM first-run header, adds at most 16. Comparisons, whose callers do not
// pass a compressed length, read their stream through a span of this extent.
constexpr std::size_t stream_reach(std::size_t n) { return 2 * n + 16; }

}  // namespace tavik

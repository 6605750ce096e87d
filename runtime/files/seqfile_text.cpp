// Sequential files, text-file layer: open with byte-order-mark detection, line reads that
// decode the file's encoding into code points, line writes that encode them, flush and
// close, all on the caller's text file control block.
//
// Invariants of an open block: 64 <= buffer size; 0 <= position <= fill <= buffer size
// when reading (position counts the bytes waiting to be written when writing); the
// encoding word holds one of the fixed encodings 2, 3, 5, 6, 8, 9. Every call checks them
// first, so a damaged header is refused instead of leading outside the block. A character
// whose bytes straddle a refill is decoded in one call; nothing of it is kept between
// calls except the pending-invalid flag.
#include "runtime/files/seqfile_text.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "runtime/files/seqfile_descriptor.h"
#include "runtime/platform/status.h"
#include "runtime/text/encodings.h"
#include "runtime/text/utf8.h"

namespace {

using tavik::ByteOrder;

// Byte-order marks, in the order in which input is tested: the first match wins, so a
// UTF-32LE mark is not taken for a UTF-16LE one. The bytes are part of the file format.
struct Bom {
  std::int32_t encoding;
  std::size_t length;
  std::array<std::uint8_t, 4> bytes;
};
constexpr std::array<Bom, 5> kBoms = {{
    {tavik::text_utf32le, 4, {0xFF, 0xFE, 0x00, 0x00}},
    {tavik::text_utf32be, 4, {0x00, 0x00, 0xFE, 0xFF}},
    {tavik::text_utf8, 3, {0xEF, 0xBB, 0xBF}},
    {tavik::text_utf16be, 2, {0xFE, 0xFF}},
    {tavik::text_utf16le, 2, {0xFF, 0xFE}},
}};

const Bom* bom_of(std::int32_t encoding) {
  for (const Bom& b : kBoms) {
    if (b.encoding == encoding) return &b;
  }
  return nullptr;
}

bool is_utf16(std::int32_t e) { return e == tavik::text_utf16be || e == tavik::text_utf16le; }
bool is_utf32(std::int32_t e) { return e == tavik::text_utf32be || e == tavik::text_utf32le; }
ByteOrder order_of(std::int32_t e) {
  return e == tavik::text_utf16be || e == tavik::text_utf32be ? ByteOrder::big : ByteOrder::little;
}

// Code points a text file may carry; others are invalid on input and replaced on output.
bool valid_text_char(std::uint32_t cp) {
  return cp <= tavik::kMaxCodePoint && cp != 0xFFFE && cp != 0xFFFF && !(cp >= 0xFDD0 && cp <= 0xFDEF) &&
         !tavik::is_surrogate(cp);
}

bool is_line_terminator(std::uint32_t cp) {
  return cp == 0x0A || cp == 0x0D || cp == 0x0C || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

constexpr std::uint32_t kLineFeed = 0x0A;
constexpr std::uint32_t kCarriageReturn = 0x0D;

// The caller's control block: header words and the buffer behind them.
class Block {
 public:
  explicit Block(std::int32_t* words) : w_(words) {}

  std::int32_t& operator[](int i) { return w_[i]; }
  std::int32_t* status() { return w_; }
  void fail(std::int32_t code) { tavik::set_status(w_, code); }

  std::uint8_t* buffer() { return reinterpret_cast<std::uint8_t*>(w_) + tavik::text_header_bytes; }
  std::int32_t mode() const { return w_[tavik::text_flags] & tavik::text_mode_mask; }
  std::int32_t encoding() const { return w_[tavik::text_encoding]; }
  int fd() const { return w_[tavik::text_descriptor]; }
  bool has(std::int32_t flag) const { return (w_[tavik::text_flags] & flag) != 0; }
  void set(std::int32_t flag, bool on) {
    if (on) {
      w_[tavik::text_flags] |= flag;
    } else {
      w_[tavik::text_flags] &= ~flag;
    }
  }

  // Checks the header of an open block; sets the error status when it is not usable.
  bool usable() {
    std::int32_t mode = this->mode();
    if (mode == 0) {
      fail(tavik::file_not_open);
      return false;
    }
    std::int32_t size = w_[tavik::text_buffer_size];
    std::int32_t pos = w_[tavik::text_buffer_pos];
    std::int32_t fill = w_[tavik::text_buffer_fill];
    std::int32_t e = encoding();
    bool known = e == tavik::text_latin1 || e == tavik::text_utf8 || is_utf16(e) || is_utf32(e);
    bool read_state = !has(tavik::text_readable) || (fill >= 0 && fill <= size && pos <= fill);
    if (mode > tavik::file_mode_stderr || size < tavik::text_min_buffer || pos < 0 || pos > size ||
        !read_state || !known) {
      fail(tavik::file_illegal_argument);
      return false;
    }
    return true;
  }

  // Closes the descriptor (not a standard stream) and marks the block closed. The status
  // record gets the close's error, or 0.
  void close() {
    std::int32_t request[2] = {mode(), -1};
    std::int32_t fd = this->fd();
    mdrsaci(request, &fd);
    tavik::set_status(w_, request[0], request[1]);
    w_[tavik::text_flags] = 0;
    w_[tavik::text_descriptor] = -1;
  }

 private:
  std::int32_t* w_;
};

// --- Reading -----------------------------------------------------------------------------------

enum class Got { byte, end, error };

// Reads more bytes into the buffer behind the `fill` bytes already there.
Got refill(Block& b, std::int32_t fill) {
  std::int32_t count = 0;
  mdrsari_c(b.status(), b.fd(), &count, b.buffer() + fill, b[tavik::text_buffer_size] - fill);
  if (b[tavik::text_status] != 0) return Got::error;
  if (count == 0) {
    b.set(tavik::text_end_seen, true);
    return Got::end;
  }
  b[tavik::text_buffer_fill] = fill + count;
  return Got::byte;
}

Got next_byte(Block& b, std::uint8_t& out) {
  if (b[tavik::text_buffer_pos] >= b[tavik::text_buffer_fill]) {
    if (b.has(tavik::text_end_seen)) return Got::end;
    b[tavik::text_buffer_pos] = 0;
    b[tavik::text_buffer_fill] = 0;
    if (Got g = refill(b, 0); g != Got::byte) return g;
  }
  out = b.buffer()[b[tavik::text_buffer_pos]++];
  return Got::byte;
}

struct Decoded {
  enum Kind { character, invalid, end, incomplete, error } kind;
  std::uint32_t cp = 0;
};

Decoded checked(std::uint32_t cp) {
  return valid_text_char(cp) ? Decoded{Decoded::character, cp} : Decoded{Decoded::invalid};
}

// The next `size`-byte unit in the given order. End of file before its first byte is the
// end; inside it, an incomplete character.
Decoded read_unit(Block& b, int size, ByteOrder order) {
  std::array<std::uint8_t, 4> bytes{};
  for (int i = 0; i < size; ++i) {
    Got g = next_byte(b, bytes[static_cast<std::size_t>(i)]);
    if (g == Got::error) return {Decoded::error};
    if (g == Got::end) return {i == 0 ? Decoded::end : Decoded::incomplete};
  }
  return {Decoded::character, tavik::load_unit(bytes.data(), size, order)};
}

// UTF-8 without the overlong test; a byte that breaks a sequence is consumed with it.
constexpr tavik::utf8::Rules kFileRules = {.on_break = tavik::utf8::OnBreak::breaking_byte,
                                           .reject_overlong = false};

Decoded decode_utf8(Block& b) {
  Got got = Got::byte;
  auto next = [&](std::uint8_t& byte) {
    got = next_byte(b, byte);
    return got == Got::byte;
  };
  const tavik::utf8::Decoded d = tavik::utf8::decode(next, kFileRules);
  if (got == Got::error) return {Decoded::error};
  switch (d.kind) {
    case tavik::utf8::Decoded::character:
      return checked(d.cp);
    case tavik::utf8::Decoded::invalid:
      return {Decoded::invalid};
    case tavik::utf8::Decoded::incomplete:
      return {Decoded::incomplete};
    case tavik::utf8::Decoded::end:
      break;
  }
  return {Decoded::end};
}

// UTF-16: a high surrogate must be followed by a low one (the unit after an unpaired high
// surrogate is consumed with it), a low surrogate alone is invalid.
Decoded decode_utf16(Block& b, ByteOrder order) {
  Decoded u = read_unit(b, 2, order);
  if (u.kind != Decoded::character) return u;
  if (tavik::is_low_surrogate(u.cp)) return {Decoded::invalid};
  if (!tavik::is_high_surrogate(u.cp)) return checked(u.cp);
  Decoded low = read_unit(b, 2, order);
  if (low.kind == Decoded::end) return {Decoded::incomplete};
  if (low.kind != Decoded::character) return low;
  if (!tavik::is_low_surrogate(low.cp)) return {Decoded::invalid};
  return checked(tavik::combine_surrogates(u.cp, low.cp));
}

Decoded decode_one(Block& b) {
  std::int32_t e = b.encoding();
  if (e == tavik::text_utf8) return decode_utf8(b);
  if (is_utf16(e)) return decode_utf16(b, order_of(e));
  if (is_utf32(e)) {
    Decoded d = read_unit(b, 4, order_of(e));
    return d.kind == Decoded::character ? checked(d.cp) : d;
  }
  std::uint8_t byte = 0;
  Got g = next_byte(b, byte);
  if (g != Got::byte) return {g == Got::end ? Decoded::end : Decoded::error};
  return {Decoded::character, byte};
}

// --- Writing -----------------------------------------------------------------------------------

// Writes out the buffered bytes. After a failed write the bytes not written stay at the
// start of the buffer.
bool flush(Block& b) {
  auto pending = static_cast<std::size_t>(b[tavik::text_buffer_pos]);
  std::size_t written = tavik::write_all(b.status(), b.fd(), b.buffer(), pending);
  if (written < pending) {
    std::memmove(b.buffer(), b.buffer() + written, pending - written);
    b[tavik::text_buffer_pos] = static_cast<std::int32_t>(pending - written);
    return false;
  }
  b[tavik::text_buffer_pos] = 0;
  return true;
}

bool put_bytes(Block& b, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (b[tavik::text_buffer_pos] >= b[tavik::text_buffer_size] && !flush(b)) return false;
    b.buffer()[b[tavik::text_buffer_pos]++] = bytes[i];
  }
  return true;
}

// Encodes one code point in the file's encoding; `replaced` counts the characters that
// had to be replaced. False when a flush failed (the status record holds the error).
bool write_char(Block& b, std::int32_t value, std::int32_t& replaced) {
  auto cp = static_cast<std::uint32_t>(value);
  if (value < 0 || !valid_text_char(cp)) {
    cp = tavik::kReplacementCharacter;
    ++replaced;
  }
  std::array<std::uint8_t, 4> out{};
  std::size_t n = 0;
  std::int32_t e = b.encoding();
  if (e == tavik::text_latin1) {
    if (cp > 0xFF) {
      if (cp != tavik::kReplacementCharacter) ++replaced;
      cp = tavik::kLatin1Replacement;
    }
    out[n++] = static_cast<std::uint8_t>(cp);
  } else if (e == tavik::text_utf8) {
    n = tavik::utf8::encode(cp, out);
  } else if (is_utf16(e)) {
    if (cp > 0xFFFF) {
      tavik::store_unit(out.data(), 2, tavik::high_surrogate_of(cp), order_of(e));
      tavik::store_unit(out.data() + 2, 2, tavik::low_surrogate_of(cp), order_of(e));
      n = 4;
    } else {
      tavik::store_unit(out.data(), 2, cp, order_of(e));
      n = 2;
    }
  } else {
    tavik::store_unit(out.data(), 4, cp, order_of(e));
    n = 4;
  }
  return put_bytes(b, out.data(), n);
}

// --- Open --------------------------------------------------------------------------------------

bool valid_encoding_word(std::int32_t word) {
  std::int32_t e = word % 100;
  return word >= 0 && word / 100 <= 1 && e != 1 && e <= tavik::text_utf32le;
}

// Whether a byte-order mark found on input is taken (and skipped) for the requested
// encoding; another mark stays in the data.
bool takes_mark(std::int32_t requested, std::int32_t mark) {
  switch (requested) {
    case tavik::text_auto:
      return true;
    case tavik::text_utf16:
      return is_utf16(mark);
    case tavik::text_utf32:
      return is_utf32(mark);
    default:
      return requested == mark;
  }
}

// Reads until at least 4 bytes are buffered or the file ends, and applies a matching mark.
// Returns the encoding (still undecided for 0, 4 and 7 without a mark taken); false on a
// read error.
bool detect_mark(Block& b, std::int32_t& encoding) {
  while (b[tavik::text_buffer_fill] < 4 && !b.has(tavik::text_end_seen)) {
    if (refill(b, b[tavik::text_buffer_fill]) == Got::error) return false;
  }
  auto buffered = static_cast<std::size_t>(b[tavik::text_buffer_fill]);
  for (const Bom& mark : kBoms) {
    if (mark.length > buffered || std::memcmp(b.buffer(), mark.bytes.data(), mark.length) != 0) continue;
    if (takes_mark(encoding, mark.encoding)) {
      encoding = mark.encoding;
      b[tavik::text_buffer_pos] = static_cast<std::int32_t>(mark.length);
    }
    break;
  }
  return true;
}

}  // namespace

void mdrsanu(std::int32_t* words, const char* path) {
  Block b(words);
  std::int32_t mode = words[tavik::text_status];
  std::int32_t block_size = words[tavik::text_length];
  std::int32_t encoding_word = words[tavik::text_encoding];
  if (block_size < tavik::text_header_bytes + tavik::text_min_buffer) return b.fail(tavik::file_no_memory);
  // Until the open succeeds the block reads as closed.
  words[tavik::text_flags] = 0;
  words[tavik::text_descriptor] = -1;
  if (!valid_encoding_word(encoding_word) || mode < tavik::file_mode_read || mode > tavik::file_mode_stderr) {
    return b.fail(tavik::file_illegal_argument);
  }
  std::int32_t fd = -1;
  mdrsani_c(words, &fd, path, mode);
  if (words[tavik::text_status] != 0) return;

  bool readable = mode == tavik::file_mode_read || mode == tavik::file_mode_stdin;
  words[tavik::text_buffer_size] = block_size - tavik::text_header_bytes;
  words[tavik::text_buffer_pos] = 0;
  words[tavik::text_buffer_fill] = 0;
  words[tavik::text_flags] = mode | (readable ? tavik::text_readable : 0);
  words[tavik::text_descriptor] = fd;
  words[tavik::text_reserved] = 0;

  std::int32_t encoding = encoding_word % 100;
  if (readable && encoding != tavik::text_latin1 && !detect_mark(b, encoding)) {
    std::int32_t error[2] = {words[tavik::text_status], words[tavik::text_os_error]};
    b.close();
    return tavik::set_status(words, error[0], error[1]);
  }
  if (encoding == tavik::text_auto) encoding = tavutf8() != 0 ? tavik::text_utf8 : tavik::text_latin1;
  if (encoding == tavik::text_utf16) encoding = tavik::text_utf16le;
  if (encoding == tavik::text_utf32) encoding = tavik::text_utf32le;
  words[tavik::text_encoding] = encoding;
  const Bom* mark = bom_of(encoding);
  if (!readable && encoding_word / 100 == 1 && mark != nullptr) {
    std::memcpy(b.buffer(), mark->bytes.data(), mark->length);
    words[tavik::text_buffer_pos] = static_cast<std::int32_t>(mark->length);
  }
  tavik::set_status(words, 0);
}

void mdrsaru_c(std::int32_t* words, std::int32_t* chars, std::int32_t capacity) {
  Block b(words);
  if (!b.usable()) return;
  if (!b.has(tavik::text_readable)) return b.fail(tavik::file_read_not_allowed);
  std::int32_t n = 0;
  auto finish = [&](std::int32_t status) {
    words[tavik::text_length] = n;
    tavik::set_status(words, status);
  };
  auto one_invalid = [&] {
    chars[n++] = static_cast<std::int32_t>(tavik::kReplacementCharacter);
    finish(tavik::text_invalid_char);
  };
  if (b.has(tavik::text_invalid_pending) && capacity > 0) {
    b.set(tavik::text_invalid_pending, false);
    return one_invalid();
  }
  for (;;) {
    if (n >= capacity) return finish(tavik::text_line_continues);
    Decoded d = decode_one(b);
    bool after_cr = b.has(tavik::text_after_cr);
    if (d.kind != Decoded::end && d.kind != Decoded::error) b.set(tavik::text_after_cr, false);
    switch (d.kind) {
      case Decoded::error:
        words[tavik::text_length] = n;  // the status record holds the read error
        return;
      case Decoded::end:
        return finish(n == 0 ? tavik::text_end_of_file : 0);
      case Decoded::invalid:
      case Decoded::incomplete:
        if (n == 0) return one_invalid();
        // It ends the line and is returned by the next call.
        b.set(tavik::text_invalid_pending, true);
        return finish(0);
      case Decoded::character:
        // A line feed right after a carriage return completes the same terminator.
        if (after_cr && n == 0 && d.cp == kLineFeed) continue;
        if (is_line_terminator(d.cp)) {
          b.set(tavik::text_after_cr, d.cp == kCarriageReturn);
          return finish(0);
        }
        chars[n++] = static_cast<std::int32_t>(d.cp);
        break;
    }
  }
}

void mdrsawu(std::int32_t* words, const std::int32_t* chars) {
  Block b(words);
  if (!b.usable()) return;
  if (b.has(tavik::text_readable)) return b.fail(tavik::file_write_not_allowed);
  std::int32_t how = words[tavik::text_status];
  if (how != 0 && how != 1) return b.fail(tavik::file_illegal_argument);
  bool completes_line = how == 0;
  std::int32_t count = words[tavik::text_length];
  std::int32_t replaced = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!write_char(b, chars[i], replaced)) return;
  }
  if (completes_line && !write_char(b, kLineFeed, replaced)) return;
  b.set(tavik::text_line_complete, completes_line);
  tavik::set_status(words, replaced);
}

void mdrsatu(std::int32_t* words) {
  Block b(words);
  if (!b.usable()) return;
  if (words[tavik::text_status] != 1) return b.fail(tavik::file_illegal_argument);
  if (b.has(tavik::text_readable)) return b.fail(tavik::file_write_not_allowed);
  if (flush(b)) tavik::set_status(words, 0);
}

void mdrsacu(std::int32_t* words) {
  Block b(words);
  if (!b.usable()) return;
  bool written = true;
  if (!b.has(tavik::text_readable)) {
    std::int32_t replaced = 0;
    if (!b.has(tavik::text_line_complete)) written = write_char(b, kLineFeed, replaced);
    written = written && flush(b);
  }
  // A write error is reported even though the descriptor is closed after it.
  std::int32_t error[2] = {words[tavik::text_status], words[tavik::text_os_error]};
  b.close();
  if (!written) tavik::set_status(words, error[0], error[1]);
}

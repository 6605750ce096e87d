/*
 * Carries LOB data between host buffers and the engine piece by piece, and reads and writes the
 * binary value holder. A put or get works out the sizes in engine bytes, makes one piece
 * descriptor, and then loops: a put converts host data into the piece and sends it, a get requests
 * a piece and converts it into the buffer. The description supplies the statement, the total and
 * the width code; a get also starts from its position and writes the new one back. The holder
 * routines at the end share one layout, a zero word, a length word and then the bytes.
 */
#include "client/hli/lob_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/request/engine_stubs.h"
#include "types/cast/lob_descriptor.h"

namespace tavik::hli {

std::int64_t lob_word64(const std::int32_t* description, std::int32_t at) {
  // The low word goes through uint32 so that its top bit is not spread over the high half: words 0
  // and -1 give 4294967295.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(description[at])) << 32) |
                                   static_cast<std::uint32_t>(description[at + 1]));
}

void set_lob_word64(std::int32_t* description, std::int32_t at, std::int64_t value) {
  // High word first, the order lob_word64 expects.
  description[at] = static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32);
  description[at + 1] = static_cast<std::int32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
}

namespace {

namespace ld = lob_descriptor;

// True when a binary LOB is exchanged as hex digits, two host characters to each engine byte. The
// same mode with a character LOB means 8-bit text.
bool hex_text(std::int32_t width_code, std::int32_t mode) {
  return width_code == lob_width::bytes && mode == lob_mode::hex;
}
bool wide_host(std::int32_t mode) { return mode >= 2 && mode <= 4; }

// The LOB descriptor of one transfer in DYNDE3, freed on every exit.
class PieceBuffer {
 public:
  PieceBuffer(std::int64_t lob_bytes, std::int32_t parameter, std::int64_t position, const std::int32_t* identity) {
    // Leaves index_ at 0 if no descriptor could be made, so made() must be tested before any other
    // member is used.
    lrlobdscinit2_c(&index_, dynde3(), lob_piece_bytes, 0, lob_bytes, parameter, position);
    if (index_ != 0) std::copy_n(identity, lob_identity_words, words() + ld::at_lob_id);
  }
  ~PieceBuffer() { release(index_); }
  // A copy would release the same block twice.
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;

  bool made() const { return index_ != 0; }
  std::int32_t index() const { return index_; }
  // Looks the block up from its index at each call instead of keeping an address.
  std::int32_t* words() const { return record(index_); }
  std::int32_t capacity() const {
    std::int32_t size = 0;
    lrlobdscdatasize1_c(&size, dynde3(), index_);
    return size;
  }
  // Just the low word of the two-word count, which is enough because a piece is bounded by
  // capacity().
  std::int32_t piece_bytes() const { return words()[ld::at_piece_bytes + 1]; }

  // Sends the piece with the request of the statement; the request's status.
  std::int32_t send(std::int32_t statement, bool put) const {
    const std::int32_t h = find_statement(statement);
    // An unknown statement is reported without a request being made.
    if (h == 0) return lob_code::unknown_statement;
    std::array<std::int32_t, server_context_words> r{0, decom3().user_session, record(h)[stmt::server_statement]};
    if (put) {
      dsputlob4(r.data(), words());
    } else {
      dsgetlob4(r.data(), words());
    }
    mark_server_error(r[0]);
    return r[0];
  }

 private:
  std::int32_t index_ = 0;
};

// Moves the characters after the leading blanks of buffer[from, *offset) to `from`.
void drop_leading_blanks(std::uint8_t* buffer, std::int32_t from, std::int32_t* offset, std::int32_t* free) {
  std::int32_t k = from;
  while (k < *offset && buffer[k] == ' ') ++k;
  if (k == from) return;
  const std::int32_t kept = *offset - k;
  std::memmove(buffer + from, buffer + k, static_cast<std::size_t>(kept));
  *free += k - from;
  *offset = from + kept;
}

}  // namespace
}  // namespace tavik::hli

using namespace tavik::hli;

// Sends length host bytes from data + offset as one LOB. The total in the description is in host
// bytes too and sets the size announced to the engine, while length drives the loop.
void delobput3_c(std::int32_t* status, std::int32_t* identity, std::int64_t* sent, const std::int32_t* description,
                 const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::int32_t mode) {
  namespace ld = tavik::lob_descriptor;
  *status = 0;
  *sent = 0;
  const std::int64_t total = lob_word64(description, lob_value::total);
  if (total <= 0 || length <= 0) {
    *status = lob_code::no_data;
    return;
  }
  const std::int32_t code = description[lob_value::width_code];
  const bool hex = hex_text(code, mode);
  // Host bytes become characters first and engine bytes after that: 8 bytes of 2-byte characters
  // for a national LOB are 4 characters, thus 12 engine bytes.
  std::int64_t engine_bytes = total;
  if (hex) engine_bytes /= 2;
  if (wide_host(mode)) engine_bytes /= mode;
  if (code == lob_width::national) engine_bytes *= 3;
  *sent = engine_bytes;
  const PieceBuffer piece(engine_bytes, description[lob_value::parameter], 0, identity);
  if (!piece.made()) {
    *status = lob_code::no_room;
    return;
  }
  // The host format of the characters: bytes as they are, or 8-bit, 2-byte, 3-byte or
  // 4-byte characters.
  const std::int32_t format = mode == lob_mode::bytes ? 0 : mode;
  const std::int32_t engine_width = code == lob_width::national ? 3 : 1;
  std::int64_t position = 0;
  std::int32_t at = offset;
  std::int32_t remaining = length;
  while (remaining > 0) {
    std::int32_t st = 0;
    if (hex) {
      // Two digits a byte: no more text than the piece holds goes at once.
      std::int32_t chunk = std::min(remaining, 2 * piece.capacity());
      // The conversion lowers chunk to the digits it left over, so the digits used are the
      // difference.
      const std::int32_t before = chunk;
      lrlobdscfromhex1_c(&st, dynde3(), piece.index(), &position, data, &at, &chunk, 1);
      if (st != 0) {
        *status = lob_code::put_hex;
        return;
      }
      remaining -= before - chunk;
    } else {
      lrlobdscfromchar1_c(&st, dynde3(), piece.index(), &position, engine_width, data, &at, &remaining, format);
      if (st != 0) {
        *status = lob_code::put_conversion;
        return;
      }
    }
    std::int32_t* w = piece.words();
    // The piece's bytes are rounded up to whole words: 21 bytes take 6 words after the header.
    w[ld::at_header_words] = (piece.piece_bytes() + 3) / 4 + ld::header_words;
    if (const std::int32_t r = piece.send(description[lob_value::statement], true); r != 0) {
      *status = r;
      return;
    }
    if (piece.piece_bytes() == 0 && remaining > 0) {
      // A piece that moved nothing would repeat forever.
      *status = lob_code::put_conversion;
      return;
    }
  }
  // The caller's identity changes only once every piece has gone through.
  std::copy_n(piece.words() + ld::at_lob_id, lob_identity_words, identity);
}

// Reads from the description's position until the room is full, the LOB ends or the engine
// delivers less than was asked. *offset and *free move along with the data.
void delobget3_c(std::int32_t* status, std::int64_t* remaining, std::uint8_t* buffer, std::int32_t* offset,
                 std::int32_t* free, std::int32_t* description, const std::int32_t* identity, std::int32_t mode,
                 std::int32_t flags) {
  namespace ld = tavik::lob_descriptor;
  *status = 0;
  *remaining = 0;
  std::int64_t position = lob_word64(description, lob_value::position);
  const std::int64_t total = lob_word64(description, lob_value::total);
  if (position < 0 || position >= total) {
    *status = lob_code::no_data;
    return;
  }
  const std::int32_t code = description[lob_value::width_code];
  const bool hex = hex_text(code, mode);
  // Counts what is left from position in host bytes before anything is read: 30 engine bytes of a
  // national LOB are 10 bytes of 8-bit text. It is the whole length only when position is 0.
  std::int64_t left = total - position;
  if (hex) left *= 2;
  if (code == lob_width::national) left /= 3;
  if (wide_host(mode)) left *= mode;
  *remaining = left;
  const PieceBuffer piece(total, description[lob_value::parameter], position, identity);
  if (!piece.made()) {
    *status = lob_code::no_room;
    return;
  }
  // What the free room holds, in engine bytes.
  const auto asked_for = [&] {
    // Seven free bytes of 8-bit text from a national LOB ask for 21 engine bytes, unless the piece
    // holds less.
    std::int64_t n = *free;
    if (hex) n /= 2;
    if (code == lob_width::national) n *= 3;
    if (wide_host(mode)) n /= mode;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, piece.capacity()));
  };
  const std::int32_t format = mode == lob_mode::bytes ? 0 : mode;
  const std::int32_t engine_width = code == lob_width::national ? 3 : 1;
  const std::int32_t start = *offset;
  while (*free > 0 && position < total) {
    const std::int32_t asked = asked_for();
    // Room too small for one unit, such as a single byte when hex needs two digits, asks for 0 and
    // ends the read without an error.
    if (asked <= 0) break;
    std::int32_t* w = piece.words();
    // A request carries the header alone, with the wanted byte count in the field where the answer
    // puts the delivered count.
    w[ld::at_header_words] = ld::header_words;
    w[ld::at_piece_bytes] = 0;
    w[ld::at_piece_bytes + 1] = asked;
    if (const std::int32_t r = piece.send(description[lob_value::statement], false); r != 0) {
      *status = r;
      return;
    }
    const std::int32_t delivered = piece.piece_bytes();
    // Checked before conversion, so a count outside the request is never used to read the piece.
    if (delivered < 0 || delivered > asked) {
      *status = lob_code::get_conversion;
      return;
    }
    std::int32_t st = 0;
    if (hex) {
      lrlobdsctohex1_c(&st, &position, buffer, offset, free, 1, dynde3(), piece.index());
    } else {
      lrlobdsctochar1_c(&st, &position, engine_width, buffer, offset, free, format, dynde3(), piece.index());
    }
    if (st != 0) {
      *status = lob_code::get_conversion;
      return;
    }
    // Trimming gives room back through *free, so the loop can go on to fill it. It applies only to
    // a read that began at offset 0.
    if ((flags & lob_get_flag::skip_leading_blanks) != 0 && start == 0) drop_leading_blanks(buffer, start, offset, free);
    if (delivered < asked) break;
    if ((flags & lob_get_flag::stop_after_1024) != 0 && *offset - start > 1024) break;
  }
  // Lets a later get with the same description continue here; the error returns above leave the
  // old position.
  set_lob_word64(description, lob_value::position, position);
}

void debinsetlength1_c(std::uint8_t* holder, std::int32_t offset, std::int32_t /*ignored*/, std::int32_t length) {
  const std::int32_t zero = 0;
  // The words are copied bytewise, so a holder may start at any byte offset.
  std::memcpy(holder + offset, &zero, 4);
  std::memcpy(holder + offset + 4, &length, 4);
}

void debingetlength1_c(std::int32_t* status, std::int32_t* length, const std::uint8_t* holder, std::int32_t offset) {
  *status = 0;
  std::memcpy(length, holder + offset + 4, 4);
}

std::int32_t debingetdataoff1_c(std::int32_t /*ignored*/, std::int32_t offset) { return offset + holder_header_bytes; }

std::int32_t debinlobsize1_c(std::int32_t length) { return length + 11; }

void debinto2_c(std::uint8_t* holder, std::int32_t offset, const std::uint8_t* source, std::int32_t source_offset,
                std::int32_t count) {
  std::int32_t status = 0;
  std::int32_t length = 0;
  debingetlength1_c(&status, &length, holder, offset);
  // The holder's own length caps the copy, so it must be set beforehand: with length 6 and count
  // 8, six bytes are copied.
  const std::int32_t n = std::max(std::min(count, length), 0);
  std::memcpy(holder + offset + holder_header_bytes, source + source_offset, static_cast<std::size_t>(n));
}

void debinfrom2_c(std::uint8_t* target, std::int32_t target_offset, std::int32_t /*ignored*/,
                  const std::uint8_t* holder, std::int32_t offset) {
  std::int32_t status = 0;
  std::int32_t length = 0;
  debingetlength1_c(&status, &length, holder, offset);
  // No capacity is passed, so the target must have room for the holder's full length; a negative
  // length copies nothing.
  std::memcpy(target + target_offset, holder + offset + holder_header_bytes,
              static_cast<std::size_t>(std::max(length, 0)));
}

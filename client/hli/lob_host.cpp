/*
 * Moves LOB, binary and character values between host memory and a statement's value area. For a
 * LOB the area keeps just an id and a length: a put sends the data through delobput3_c and then
 * stores the id that came back, while a get takes id and length from the area and fetches the data
 * through delobget3_c. The holder routines choose by server type class between that route and a
 * conversion directly in the area. Lengths change unit on the way, between host bytes, characters
 * and engine bytes, with three engine bytes to a national character.
 */
#include "client/hli/lob_host.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "client/hli/conversion_internal.h"
#include "client/hli/host_conversion.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/state.h"
#include "runtime/text/encodings.h"
#include "types/cast/lob_value.h"

namespace tavik::hli {
namespace {

namespace code = lob_host_code;

// The column's maximum length: the length word low, the scale word high.
std::int32_t max_low(const std::int32_t* d) { return d[value_desc::length]; }
// A negative scale word counts as a high half of 0, so it never reaches the LOB calls as part of
// the maximum.
std::int32_t max_high(const std::int32_t* d) { return d[value_desc::scale] < 0 ? 0 : d[value_desc::scale]; }

// Builds the word array that delobput3_c and delobget3_c work from, with position 0 so that a
// transfer starts at the LOB's first byte. The unit of total depends on the direction: a put
// passes host bytes, which delobput3_c converts itself, and a get passes engine bytes.
std::array<std::int32_t, lob_value::words> description_for(const std::int32_t* d, std::int32_t connection,
                                                           std::int64_t total, std::int32_t width_code) {
  std::array<std::int32_t, lob_value::words> w{};
  w[lob_value::statement] = connection;
  // The transfer wants the LOB number plus 1: number 2 in the descriptor goes out as 3.
  w[lob_value::parameter] = d[value_desc::lob_number] + 1;
  w[lob_value::maximum] = max_high(d);
  w[lob_value::maximum + 1] = max_low(d);
  set_lob_word64(w.data(), lob_value::position, 0);
  set_lob_word64(w.data(), lob_value::total, total);
  w[lob_value::width_code] = width_code;
  return w;
}

// The LOB column value's length (characters for NCLOB) and id; the conversion's code.
std::int32_t read_column_value(const std::int32_t* d, const std::uint8_t* area, std::uint64_t& length,
                               std::array<std::int32_t, lob_identity_words>& identity) {
  const std::int32_t at = d[value_desc::offset];
  std::int32_t st = 0;
  lrlobgetlength2_c(&st, &length, area, at, max_high(d), max_low(d));
  if (st != 0) return code::column_value;
  // For an empty LOB the id is not read and identity keeps what the caller put there, so callers
  // must test the length as well as the code before they request data.
  if (length == 0) return 0;
  std::array<std::uint8_t, tavik::lob_id_bytes> id{};
  lrlobgetid1_c(&st, id.data(), at, area);
  if (st != 0) return code::column_value;
  std::memcpy(identity.data(), id.data(), id.size());
  return 0;
}

// Every class other than NCLOB and CLOB maps to the bytes code, so the result does not show that a
// value is a LOB.
constexpr std::int32_t lob_width_code(std::int32_t cls) {
  return cls == server_class::nclob ? lob_width::national : cls == server_class::clob ? lob_width::single
                                                                                       : lob_width::bytes;
}

// The host character mode of characters of width w (1 8-bit, else that many bytes).
constexpr std::int32_t char_mode(std::int32_t w) { return w == 2 || w == 4 ? w : lob_mode::hex; }

// Gathers the descriptor's words and the area into the form the conv helpers take. The sign of the
// server type is dropped before the class is looked up, so -38 and 38 convert alike.
conv::Value value_of(std::int32_t server_type, const std::int32_t* d, const std::uint8_t* area,
                     std::int32_t connection) {
  conv::Value v;
  v.type = std::abs(server_type);
  v.cls = server_type_class(v.type);
  v.length = d[value_desc::length];
  v.scale = d[value_desc::scale];
  // conv::Value serves both directions and so holds a writable pointer; the routines here that
  // receive a const area must only read through it.
  v.area = const_cast<std::uint8_t*>(area);
  v.descriptor = d;
  v.connection = connection;
  // For binary and character values at[0] is a lead byte and the data begin at at[1].
  v.at = v.area + d[value_desc::offset];
  return v;
}

// A negative length in the holder is treated as 0, so callers can use the result as a byte count
// without another check.
std::int32_t holder_length(const std::uint8_t* host, std::int32_t holder_offset) {
  std::int32_t st = 0;
  std::int32_t n = 0;
  debingetlength1_c(&st, &n, host, holder_offset);
  return std::max(n, 0);
}

}  // namespace

namespace conv {

std::int32_t lob_put(const Value& v, const std::uint8_t* data, std::int32_t bytes, std::int32_t mode) {
  std::int32_t st = 0;
  decvplobtosrv1_c(&st, v.descriptor, v.area, v.connection, data, 0, bytes, lob_width_code(v.cls), mode);
  return st;
}

// Returns the LOB's whole length in host bytes through full, even when max_bytes is smaller, so a
// caller sees truncation as full > max_bytes. Lengths beyond 32 bits are reported as INT32_MAX.
std::int32_t lob_read(const Value& v, std::uint8_t* buffer, std::int32_t start, std::int32_t max_bytes,
                      std::int32_t mode, std::int32_t flags, std::int32_t& full) {
  std::int32_t st = 0;
  std::int64_t read = 0;
  decvplobfromsrv1_c(&st, buffer, start, max_bytes, &read, mode, v.descriptor, v.area, lob_width_code(v.cls),
                     v.connection, flags);
  full = static_cast<std::int32_t>(std::min<std::int64_t>(read, INT32_MAX));
  return st;
}

// Reads the start of the LOB as 8-bit text and leaves out its leading blanks. The span points into
// the buffer of work(), so it must be used up before that buffer is written again.
std::int32_t lob_text(const Value& v, std::span<const std::uint8_t>& text, std::int32_t capacity) {
  std::uint8_t* out = work().data();
  const std::int32_t room = std::min(capacity, work_bytes);
  std::int32_t full = 0;
  if (const std::int32_t st = lob_read(v, out, 0, room, lob_mode::hex, 0, full); st != 0) return st;
  // full is the length of the whole LOB, not of what was read, so it has to be cut to the room
  // before it bounds the scan.
  std::int32_t n = std::min(full, room);
  std::int32_t skip = 0;
  while (skip < n && out[skip] == ' ') ++skip;
  text = std::span<const std::uint8_t>(out + skip, static_cast<std::size_t>(n - skip));
  return 0;
}

}  // namespace conv
}  // namespace tavik::hli

using namespace tavik::hli;

void decvplobtosrv1_c(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* area,
                      std::int32_t connection, const std::uint8_t* data, std::int32_t offset, std::int32_t length,
                      std::int32_t width_code, std::int32_t mode) {
  *status = 0;
  // Stays zero when nothing is sent, which is the id stored for an empty LOB.
  std::array<std::int32_t, lob_identity_words> identity{};
  std::int64_t sent = 0;
  // A length of 0 or less makes no request, because delobput3_c refuses empty data; the code below
  // then stores a zero id and length.
  if (length > 0) {
    const auto d = description_for(descriptor, connection, length, width_code);
    delobput3_c(status, identity.data(), &sent, d.data(), data, offset, length, mode);
    if (*status != 0) return;
    // The column value counts the characters of a national LOB.
    if (width_code == lob_width::national) sent /= 3;
  }
  std::array<std::uint8_t, tavik::lob_id_bytes> id{};
  std::memcpy(id.data(), identity.data(), id.size());
  const std::int32_t at = descriptor[value_desc::offset];
  std::int32_t st = 0;
  // The column value is written after the whole put has succeeded, so a failed transfer leaves the
  // area as it was.
  lrlobsetid1_c(&st, area, at, max_high(descriptor), max_low(descriptor), id.data());
  if (st == 0) lrlobsetlength2_c(&st, area, at, max_high(descriptor), max_low(descriptor), static_cast<std::uint64_t>(sent));
  if (st != 0) *status = code::column_value;
}

// Text made up of blanks alone ends with length 0 and is stored as an empty LOB. The mode argument
// is ignored: the text always goes out as 8-bit characters, or as hex digits if the width code is
// bytes.
void decvptrimlobtosrv1_c(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* area,
                          std::int32_t connection, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
                          std::int32_t width_code, std::int32_t /*mode*/) {
  std::int32_t skip = 0;
  while (skip < length && text[offset + skip] == ' ') ++skip;
  decvplobtosrv1_c(status, descriptor, area, connection, text, offset + skip, length - skip, width_code, lob_mode::hex);
}

void decvplobfromsrv1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t start, std::int32_t max_bytes,
                        std::int64_t* length_read, std::int32_t mode, const std::int32_t* descriptor,
                        const std::uint8_t* area, std::int32_t width_code, std::int32_t connection,
                        std::int32_t flags) {
  *status = 0;
  *length_read = 0;
  std::uint64_t length = 0;
  std::array<std::int32_t, lob_identity_words> identity{};
  if ((*status = read_column_value(descriptor, area, length, identity)) != 0 || length == 0) return;
  // Keeps the tripling below within 64 bits, and is applied to every width code.
  if (length > static_cast<std::uint64_t>(INT64_MAX / 3)) {
    *status = code::column_value;
    return;
  }
  // The column value counts characters for a national LOB but the transfer counts engine bytes: 10
  // characters become a total of 30.
  const auto engine_bytes = static_cast<std::int64_t>(width_code == lob_width::national ? 3 * length : length);
  auto d = description_for(descriptor, connection, engine_bytes, width_code);
  // delobget3_c advances the offset and the free count as it writes, so it is given copies.
  std::int32_t offset = start;
  std::int32_t free = max_bytes;
  delobget3_c(status, length_read, buffer, &offset, &free, d.data(), identity.data(), mode, flags);
}

void decvplobfromsrvall1_c(std::int32_t* status, std::int32_t* index, std::int64_t* length, std::int32_t mode,
                           const std::uint8_t* area, const std::int32_t* descriptor, std::int32_t width_code,
                           std::int32_t connection, std::int32_t flags) {
  *status = 0;
  *index = 0;
  *length = 0;
  std::uint64_t chars = 0;
  std::array<std::int32_t, lob_identity_words> identity{};
  if ((*status = read_column_value(descriptor, area, chars, identity)) != 0 || chars == 0) return;
  // The host bytes of the whole LOB in the mode asked for.
  const std::int64_t width = mode == 2 || mode == 4 ? mode : (mode == lob_mode::hex && width_code == lob_width::bytes ? 2 : 1);
  // Cutting the length to INT32_MAX keeps the product small and cannot shorten a LOB unnoticed:
  // INT32_MAX characters of width 1 already fail the test below once the extra byte is added.
  const std::int64_t host_bytes = width * static_cast<std::int64_t>(std::min<std::uint64_t>(chars, INT32_MAX));
  if (host_bytes + 1 > INT32_MAX) {
    *status = code::no_room;
    return;
  }
  // One byte more than the data, since they start at byte 1 of the block.
  std::int32_t block = allocate(static_cast<std::int32_t>(host_bytes + 1));
  if (block == 0) {
    *status = code::no_room;
    return;
  }
  std::int64_t read = 0;
  decvplobfromsrv1_c(status, reinterpret_cast<std::uint8_t*>(record(block)), 1, static_cast<std::int32_t>(host_bytes),
                     &read, mode, descriptor, area, width_code, connection, flags);
  // The block passes to the caller only on success; on failure it is freed here and *index stays
  // 0.
  if (*status != 0) {
    release(block);
    return;
  }
  *index = block;
  *length = read;
}

// Stores a binary holder's bytes as a BLOB, or directly in the area for the two binary classes.
// Other classes are refused before anything is written.
void decvptosrvblob1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                       std::uint8_t* area, std::int32_t connection, const std::uint8_t* host, std::int32_t holder_offset,
                       std::int32_t /*host_length*/) {
  const conv::Value v = value_of(server_type, descriptor, area, connection);
  const std::int32_t n = holder_length(host, holder_offset);
  const std::uint8_t* data = host + debingetdataoff1_c(0, holder_offset);
  *status = 0;
  if (v.cls == server_class::blob) {
    decvplobtosrv1_c(status, descriptor, area, connection, data, 0, n, lob_width::bytes, lob_mode::bytes);
    return;
  }
  if (v.cls != server_class::binary && v.cls != server_class::varbinary) {
    *status = conv_code::restricted;
    return;
  }
  // Checked before the first write, so a holder that is too long leaves the old value in place.
  if (n > v.length) {
    *status = code::too_long;
    return;
  }
  v.at[0] = 0;
  // Clears the full column width first, which pads a short value with zeros: "ab" into BINARY(4)
  // gives a zero lead byte, then a, b, 0, 0.
  std::memset(v.at + 1, 0, static_cast<std::size_t>(v.length));
  std::memcpy(v.at + 1, data, static_cast<std::size_t>(n));
  if (v.cls == server_class::varbinary) conv::set_varying_length(v, n);
}

// Fills a binary holder with at most capacity bytes but reports the full length. BINARY(4) read
// with capacity 2 copies two bytes and sets both *full_length and the holder's length to 4.
void decvpfromsrvblob1_c(std::int32_t* status, std::uint8_t* host, std::int32_t holder_offset, std::int32_t capacity,
                         std::int32_t* full_length, std::int32_t server_type, const std::int32_t* descriptor,
                         const std::uint8_t* area, std::int32_t connection) {
  const conv::Value v = value_of(server_type, descriptor, area, connection);
  std::uint8_t* data = host + debingetdataoff1_c(0, holder_offset);
  *status = 0;
  *full_length = 0;
  if (v.cls == server_class::blob) {
    *status = conv::lob_read(v, data, 0, capacity, lob_mode::bytes, 0, *full_length);
  } else if (v.cls == server_class::binary || v.cls == server_class::varbinary) {
    std::int32_t n = v.length;
    if (v.cls == server_class::varbinary) {
      std::int32_t st = 0;
      n = conv::varying_length(v, st);
      if (st != 0) {
        *status = -(10206 + st);
        return;
      }
    }
    std::memcpy(data, v.at + 1, static_cast<std::size_t>(std::clamp(std::min(n, capacity), 0, n)));
    *full_length = n;
  } else {
    *status = conv_code::restricted;
  }
  // After a failure the holder keeps its previous length field.
  if (*status == 0) debinsetlength1_c(host, holder_offset, 0, *full_length);
}

// Holder lengths count characters, so byte counts are w * n. A width other than 2 or 4 is taken as
// 1.
void decvptosrvclob1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                       std::uint8_t* area, std::int32_t connection, const std::uint8_t* host, std::int32_t holder_offset,
                       std::int32_t /*host_length*/, std::int32_t width) {
  const conv::Value v = value_of(server_type, descriptor, area, connection);
  const std::int32_t w = width == 2 || width == 4 ? width : 1;
  const std::int32_t n = holder_length(host, holder_offset);
  const std::uint8_t* data = host + debingetdataoff1_c(0, holder_offset);
  *status = 0;
  if (v.cls == server_class::clob || v.cls == server_class::nclob) {
    // Width 1 passes lob_mode::hex, which for a CLOB or NCLOB means plain 8-bit text; hex digits
    // arise only with the bytes width code.
    decvplobtosrv1_c(status, descriptor, area, connection, data, 0, w * n, lob_width_code(v.cls), char_mode(w));
    return;
  }
  if (!conv::text_class(v.cls)) {
    *status = conv_code::restricted;
    return;
  }
  // Characters beyond the declared length may only be blanks.
  for (std::int32_t k = v.length; k < n; ++k) {
    // Starts at zero so that a character of 1 or 2 bytes compares as a whole number. For
    // CHARACTER(4), "abcd" followed by two blanks passes, while "abcde" stops at k = 4.
    std::uint32_t unit = 0;
    std::memcpy(&unit, data + static_cast<std::ptrdiff_t>(k) * w, static_cast<std::size_t>(w));
    if (unit != ' ') {
      *status = code::too_long;
      return;
    }
  }
  const std::int32_t kept = std::min(n, v.length);
  v.at[0] = 0;
  // A national target has three bytes for each character of the column, hence 3 * v.length as its
  // size.
  const std::int32_t r = conv::unit_of(v.cls) == 3 ? mdrmnt_c(v.at, 1, 3 * v.length, data, 0, w * kept, w)
                                                   : mdrmct_c(v.at, 1, v.length, data, 0, w * kept, w);
  if (r < 0) {
    *status = code::wide_conversion + r;
    return;
  }
  // Stores the count of characters kept, without the surplus blanks.
  if (conv::varying_class(v.cls)) conv::set_varying_length(v, kept);
}

// Capacity is in bytes while the reported length is in characters. CHARACTER(4) read at width 2
// with capacity 6 yields three characters, and a length of 8 / 2 = 4.
void decvpfromsrvclob1_c(std::int32_t* status, std::uint8_t* host, std::int32_t holder_offset, std::int32_t capacity,
                         std::int32_t* full_length, std::int32_t width, std::int32_t server_type,
                         const std::int32_t* descriptor, const std::uint8_t* area, std::int32_t connection) {
  const std::int32_t w = width == 2 || width == 4 ? width : 1;
  std::uint8_t* data = host + debingetdataoff1_c(0, holder_offset);
  *full_length = 0;
  const conv::Value v = value_of(server_type, descriptor, area, connection);
  if (!conv::text_class(v.cls) && v.cls != server_class::clob && v.cls != server_class::nclob) {
    *status = conv_code::restricted;
    return;
  }
  std::int32_t full = 0;
  // Handles LOB and plain character classes alike and returns the full length in host bytes.
  decvpfromsrvchar1_c(status, server_type, descriptor, area, connection, data, 0, capacity, w, &full);
  if (*status != 0) return;
  *full_length = full / w;
  debinsetlength1_c(host, holder_offset, 0, *full_length);
}

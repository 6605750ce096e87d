// The value moves of internal statements (see value_moves.h).
//
// Every move reads the statement's ACTIVE_COM, that record's section descriptor and data
// area, and the slot's {offset, length} pair. Reading a varying value takes its length from
// the next slot and never more than its own slot holds, so a length word that disagrees
// with the slot cannot make a move read past the value; storing one records the bytes
// actually stored.
#include "services/moves/value_moves.h"

#include <algorithm>
#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "services/messages/messages.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::services {
namespace {

namespace sd = exec::section_descriptor;

// Pool positions count words from 1, so position 1 is the first word of the pool. A position of 0
// names no record and must not be passed.
std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

// Slot k of a statement's parameter or result table: where its value lies and its length.
struct Slot {
  std::uint8_t* value;
  std::int32_t length;
  std::uint8_t* data() const { return value + 1; }  // behind the indicator
  // Gives -1 for a slot of length 0, which is why the moves raise it to 0 before they count bytes.
  std::int32_t data_length() const { return length - 1; }
  // Only meaningful for slots that begin with an indicator, and for a slot filled with the null
  // byte throughout.
  bool null() const { return value[0] == exec::indicator_null; }
  // The descriptor of the slot's internal decimal number (offset 0 from `value`).
  std::array<std::int32_t, 3> number() const { return {0, 2 * length - 3, 0}; }
};

// Finds slot k by going from the statement to its active record, then to the section descriptor
// and the data area. Nothing is cached, so each move sees the program that is active at that
// moment.
Slot slot(std::int32_t stm, std::int32_t k, std::int32_t table) {
  const std::int32_t* com = record(record(stm)[exec::stm::active_com]);
  const std::int32_t descriptor = com[exec::com::sd];
  // The table's distance is a word of the descriptor itself and counts words from the descriptor's
  // start. Slots count from 1 and take two words each, so slot 3 lies 4 words into the table. k is
  // not checked.
  const std::int32_t* pair = record(descriptor + record(descriptor)[table] + 2 * (k - 1));
  auto* data = reinterpret_cast<std::uint8_t*>(record(com[exec::com::stg]));
  // Unlike the positions above, the first word of the pair is a byte offset counted from 0, hence
  // the byte pointer.
  return {data + pair[0], pair[1]};
}
Slot parameter(std::int32_t stm, std::int32_t k) { return slot(stm, k, sd::input_start); }
Slot result(std::int32_t stm, std::int32_t k) { return slot(stm, k, sd::output_start); }

std::uint8_t fill(std::int32_t byte) { return exec::dscsp2_byte(byte); }

// Indicator 0, then min(n, L-1) bytes and the fill; answers the bytes copied.
std::int32_t put_padded(Slot s, const std::uint8_t* source, std::int32_t n, std::uint8_t pad) {
  // Neither a negative n nor one larger than the slot can get past this: with length 11, n = 20
  // copies 10 bytes and n = -3 copies none.
  const std::int32_t copied = std::clamp(n, 0, std::max(s.data_length(), 0));
  s.value[0] = fill(exec::sp::present_byte);
  // The inner copy answers the position behind its last byte, and the fill goes on from there to
  // the end of the slot. With length 11 and n = 4 that is 4 bytes of data and 6 of padding.
  std::fill(std::copy_n(source, copied, s.data()), s.data() + std::max(s.data_length(), 0), pad);
  return copied;
}

// Writes the value as an internal number over the whole slot and answers the first word of the
// conversion's status, which the callers pass on as their own.
std::int32_t put_integer(Slot s, std::int32_t value) {
  std::array<std::int32_t, 2> status{};
  const auto descriptor = s.number();
  mdrcxi_c(status.data(), s.value, descriptor.data(), value);
  return status[0];
}

// The varying value of result slots k (the bytes) and k+1 (the length) in characters of
// `unit` bytes to destination + offset. n below 1 writes one blank when `blank` is set.
void get_varying(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                 std::int32_t offset, std::int32_t* length, std::int32_t unit, bool blank) {
  *length = 0;
  // Whether the value is NULL is decided by the slot of the characters alone. In that case the
  // length slot is not read, the length is 0 and the destination stays as it was.
  const Slot characters = result(stm, k);
  if (characters.null()) {
    *status = -1;
    return;
  }
  const Slot count = result(stm, k + 1);
  std::array<std::int32_t, 2> converted{};
  std::int32_t n = 0;
  const auto descriptor = count.number();
  // The length is itself stored as a number, so it has to be converted before it can limit the
  // copy.
  mdrcix(converted.data(), &n, count.value, descriptor.data());
  *status = converted[0];
  // If the length cannot be converted, the caller gets the conversion's status, a length of 0 and
  // an unchanged destination.
  if (converted[0] != 0) return;
  if (n >= 1) {
    // The limit is counted in whole characters. A national slot of length 31 holds 30 bytes, so a
    // stored length of 12 is cut to 10 and 30 bytes are copied.
    n = std::min(n, std::max(characters.data_length(), 0) / unit);
    std::copy_n(characters.data(), n * unit, destination + offset);
    *length = n;
  } else if (blank) {
    // The blank is not counted: the length stays 0, and the caller's area needs room for this one
    // byte even when the value is empty.
    destination[offset] = fill(exec::sp::blank_byte);
  }
}

}  // namespace
}  // namespace tavik::services

using tavik::services::fill;
using tavik::services::parameter;
using tavik::services::result;
namespace sp = tavik::exec::sp;

TAVIK_API void dsmsa2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset) {
  const auto s = parameter(stm, k);
  // Asking for exactly the slot's data length means the pad byte is never used. The source must
  // therefore hold all L-1 bytes from the offset on, however short the caller's value is.
  tavik::services::put_padded(s, source + offset, s.data_length(), 0);
  *status = 0;
}
// The entry points without _c take their input numbers by address and hand the values on to the _c
// form. They add no checks, and this holds for all the pairs below.
TAVIK_API void dsmsa2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset) {
  dsmsa2_c(status, *stm, *k, source, *offset);
}
// Character and binary values of full length are stored alike, so this form just calls the other
// one.
TAVIK_API void dsmsc2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset) {
  dsmsa2_c(status, stm, k, source, offset);
}
TAVIK_API void dsmsc2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset) {
  dsmsc2_c(status, *stm, *k, source, *offset);
}

TAVIK_API void dsmsal2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t offset, std::int32_t n) {
  // A value longer than the slot is cut without notice, as the count of bytes copied is dropped
  // and the status is 0 either way.
  tavik::services::put_padded(parameter(stm, k), source + offset, n, fill(sp::zero_fill_byte));
  *status = 0;
}
TAVIK_API void dsmsal2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n) {
  dsmsal2_c(status, *stm, *k, source, *offset, *n);
}
TAVIK_API void dsmscl2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t offset, std::int32_t n) {
  // Differs from the zero-filled form only in the pad byte. An n of 0 gives a value that is
  // present and all blanks, not a NULL.
  tavik::services::put_padded(parameter(stm, k), source + offset, n, fill(sp::blank_byte));
  *status = 0;
}
TAVIK_API void dsmscl2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n) {
  dsmscl2_c(status, *stm, *k, source, *offset, *n);
}

TAVIK_API void dsmsv2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset, std::int32_t n) {
  // The count stored in slot k+1 is what put_padded really copied, not n: with slot length 11 and
  // n = 15 it is 10. Storing n would make a reader expect bytes that are not in the slot.
  const std::int32_t copied =
      tavik::services::put_padded(parameter(stm, k), source + offset, n, fill(sp::blank_byte));
  *status = tavik::services::put_integer(parameter(stm, k + 1), copied);
}
TAVIK_API void dsmsv2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n) {
  dsmsv2_c(status, *stm, *k, source, *offset, *n);
}

// Both c and n count characters, so c = 4 starts at byte 12 of the source.
TAVIK_API void dsmsvn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t c, std::int32_t n) {
  constexpr std::int32_t national_form = 3;  // three bytes a character, as stored
  const auto s = parameter(stm, k);
  // This move does not go through put_padded, so it has to set the indicator itself. That happens
  // before the conversion, so a failing conversion leaves the slot marked as present.
  s.value[0] = fill(sp::present_byte);
  // The number of characters stored is later taken from this size: 30 data bytes hold 10
  // characters, so n = 12 is recorded as 10.
  const std::int32_t bytes = std::max(s.data_length(), 0);
  n = std::max(n, 0);
  // On failure the conversion's status is passed on and slot k+1 is not written, so it keeps the
  // length it had before.
  if (const std::int32_t moved = mdrmnt_c(s.data(), 0, bytes, source, 3 * c, 3 * n, national_form);
      moved != 0) {
    *status = moved;
    return;
  }
  *status = tavik::services::put_integer(parameter(stm, k + 1), std::min(n, bytes / 3));
}
TAVIK_API void dsmsvn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* c, const std::int32_t* n) {
  dsmsvn2_c(status, *stm, *k, source, *c, *n);
}

TAVIK_API void dsmsn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k) {
  const auto s = parameter(stm, k);
  // Filling the whole slot rather than its first byte makes this work for every slot form, numbers
  // included. For a varying value it covers slot k only, and k+1 keeps its content.
  std::fill_n(s.value, std::max(s.length, 0), fill(sp::null_fill_byte));
  *status = 0;
}
TAVIK_API void dsmsn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k) {
  dsmsn2_c(status, *stm, *k);
}

TAVIK_API void dsmsb2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset) {
  const auto s = parameter(stm, k);
  // Copies the slot image as it is, so the source must already begin with the indicator, or be a
  // complete internal number, and must hold all L bytes.
  std::copy_n(source + offset, std::max(s.length, 0), s.value);
  *status = 0;
}
TAVIK_API void dsmsb2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset) {
  dsmsb2_c(status, *stm, *k, source, *offset);
}

// The slot's length limits the number of digits: length 6 gives precision 9, while a 32-bit
// integer can need 10. The caller should therefore look at the status.
TAVIK_API void dsmsi2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t value) {
  *status = tavik::services::put_integer(parameter(stm, k), value);
}
TAVIK_API void dsmsi2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::int32_t* value) {
  dsmsi2_c(status, *stm, *k, *value);
}

TAVIK_API void dsmsbi2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t high,
                         std::int32_t low) {
  const auto s = parameter(stm, k);
  std::array<std::int32_t, 2> converted{};
  const auto descriptor = s.number();
  // The converter takes the two halves by address. They are this function's own copies, so the
  // caller's values are out of its reach.
  mdrsbiginttointernal_c(converted.data(), s.value, descriptor.data(), &high, &low);
  *status = converted[0];
}
TAVIK_API void dsmsbi2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::int32_t* high, const std::int32_t* low) {
  dsmsbi2_c(status, *stm, *k, *high, *low);
}

TAVIK_API void dslph2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t session) {
  namespace lvl = tavik::exec::lvl;
  const auto s = parameter(stm, k);
  // The copy below writes a fixed number of bytes, whatever the slot's length, so this test is
  // what keeps it inside the slot. On a mismatch nothing is written.
  if (s.length != lvl::path_bytes) {
    *status = tavik::services::code::lookup_path;
    return;
  }
  // Leads from the session record to its current level, whose record holds the path.
  const std::int32_t* level =
      tavik::services::record(tavik::services::record(session)[tavik::exec::usr_block::lvl]);
  // The path's place is counted in words, so it is added before the cast to bytes. It fills the
  // slot from the first byte on, with no indicator written separately.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(level + lvl::path), lvl::path_bytes, s.value);
  *status = 0;
}
TAVIK_API void dslph2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::int32_t* session) {
  dslph2_c(status, *stm, *k, *session);
}

TAVIK_API void dsmas2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset) {
  const auto s = result(stm, k);
  // For NULL the destination is left unchanged, so a caller must test the status before using it.
  if (s.null()) {
    *status = -1;
    return;
  }
  // The whole data part is copied, padding included, and no length is given back. The destination
  // needs room for L-1 bytes from the offset on.
  std::copy_n(s.data(), std::max(s.data_length(), 0), destination + offset);
  *status = 0;
}
TAVIK_API void dsmas2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset) {
  dsmas2_c(status, *stm, *k, destination, *offset);
}
// Reading character and binary values of fixed length is the same copy, as it is for storing them.
TAVIK_API void dsmcs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset) {
  dsmas2_c(status, stm, k, destination, offset);
}
TAVIK_API void dsmcs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset) {
  dsmcs2_c(status, *stm, *k, destination, *offset);
}

TAVIK_API void dsmbs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset) {
  const auto s = result(stm, k);
  // There is no test for NULL here: the indicator goes along as the first byte, the status is 0,
  // and the caller has to look at that byte itself.
  std::copy_n(s.value, std::max(s.length, 0), destination + offset);
  *status = 0;
}
TAVIK_API void dsmbs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset) {
  dsmbs2_c(status, *stm, *k, destination, *offset);
}

TAVIK_API void dsmis2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t* value) {
  const auto s = result(stm, k);
  std::array<std::int32_t, 2> converted{};
  const auto descriptor = s.number();
  // NULL is not tested for separately, so the only sign of a slot that gives no integer is the
  // conversion's status.
  mdrcix(converted.data(), value, s.value, descriptor.data());
  *status = converted[0];
}
TAVIK_API void dsmis2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::int32_t* value) {
  dsmis2_c(status, *stm, *k, value);
}

TAVIK_API void dsmbis2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t* high,
                         std::int32_t* low) {
  const auto s = result(stm, k);
  std::array<std::int32_t, 2> converted{};
  const auto descriptor = s.number();
  // The reverse of dsmsbi2_c: the two halves go straight to the caller's words, and the status
  // alone tells whether they may be used.
  mdrinternaltosbigint(converted.data(), high, low, s.value, descriptor.data());
  *status = converted[0];
}
TAVIK_API void dsmbis2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       std::int32_t* high, std::int32_t* low) {
  dsmbis2_c(status, *stm, *k, high, low);
}

TAVIK_API void dsmvs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset, std::int32_t* length) {
  // With a unit of 1 the length counts bytes. An empty value leaves one blank at the offset.
  tavik::services::get_varying(status, stm, k, destination, offset, length, 1, true);
}
TAVIK_API void dsmvs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset, std::int32_t* length) {
  dsmvs2_c(status, *stm, *k, destination, *offset, length);
}
TAVIK_API void dsmvsn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                         std::int32_t c, std::int32_t* length) {
  // The start is given in characters and turned into bytes here, but the length comes back in
  // characters. The caller has to multiply it by 3 to find the end of the text.
  tavik::services::get_varying(status, stm, k, destination, 3 * c, length, 3, true);
}
TAVIK_API void dsmvsn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       std::uint8_t* destination, const std::int32_t* c, std::int32_t* length) {
  dsmvsn2_c(status, *stm, *k, destination, *c, length);
}
TAVIK_API void dsmvsnb2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                          std::int32_t offset, std::int32_t* length) {
  // Here the offset is already in bytes and is not multiplied, while the length still counts
  // characters. With no blank asked for, an empty value leaves the destination untouched.
  tavik::services::get_varying(status, stm, k, destination, offset, length, 3, false);
}
TAVIK_API void dsmvsnb2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                        std::uint8_t* destination, const std::int32_t* offset, std::int32_t* length) {
  dsmvsnb2_c(status, *stm, *k, destination, *offset, length);
}

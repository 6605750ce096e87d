// String stores: one growing text area of NUL-terminated strings.
#include "runtime/pool/string_store.h"

#include <algorithm>
#include <cstring>

#include "runtime/pool/space_records.h"
#include "runtime/text/bytes.h"

namespace {

namespace sr = tavik::space_records;

using sr::no_space;
using sr::not_found;
using sr::ok;
constexpr std::int32_t header_words = 3;
constexpr std::int32_t initial_capacity = 128;
// With 121 bytes used, a string of 10 needs 132 and does not fit in 128, so the new capacity is
// 121 + 10 + 128 = 259. One byte of the growth goes to the new string's NUL.
constexpr std::int32_t growth = 128;  // bytes of room beyond the new string when the area moves
constexpr std::uint8_t blank = ' ';

// A view of one store: the space and the header's record number, owning neither. Record numbers
// are 1-based, so record n starts at w[n - 1]. The accessors return references into the space, so
// assigning through a const Store changes the stored header.
struct Store {
  std::int32_t* w;
  std::int32_t h;

  std::int32_t& area() const { return w[h - 1]; }
  std::int32_t& used() const { return w[h]; }
  std::int32_t& capacity() const { return w[h + 1]; }
  // Worked out from area() at each call, so it follows a move as soon as area() is set; a pointer
  // taken earlier still points into the old area.
  std::uint8_t* text() const { return reinterpret_cast<std::uint8_t*>(w + area() - 1); }
};

// Position (1-based) of the string s stored with its NUL, or 0.
std::int32_t find(const Store& st, const std::uint8_t* s, std::int32_t m) {
  const std::uint8_t* text = st.text();
  const std::int32_t u = st.used();
  // p is the 0-based start of a stored string on each pass, so a match can't begin in the middle
  // of one.
  for (std::int32_t p = 0; p < u;) {
    // The length test comes first and keeps the compare inside the used bytes. The NUL test
    // rejects prefixes: with "ab" and "c" stored, "a" matches at 0, but byte 1 is 'b', so the scan
    // goes on at 3.
    if (p + m + 1 <= u && std::memcmp(text + p, s, static_cast<std::size_t>(m)) == 0 && text[p + m] == 0) {
      return p + 1;
    }
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(text + p, 0, static_cast<std::size_t>(u - p)));
    p = nul == nullptr ? u : static_cast<std::int32_t>(nul - text) + 1;
  }
  return 0;
}

}  // namespace

void lrcstrinit2(std::int32_t* status, std::int32_t* space, std::int32_t* header) {
  *header = 0;
  // Failure is set up front, so the early return leaves header 0 and this status behind.
  status[0] = no_space;
  std::int32_t h = 0;
  std::int32_t area = 0;
  if (!sr::take_pair(space, header_words, initial_capacity, h, area)) return;
  space[h - 1] = area;
  space[h] = 0;
  space[h + 1] = initial_capacity;
  *header = h;
  status[0] = ok;
}

void lrcstrinsert2_c(std::int32_t* status, std::int32_t* space, std::int32_t* position, std::int32_t header,
                     const std::uint8_t* buffer, const std::int32_t* offset, std::int32_t length) {
  const Store st{space, header};
  const std::uint8_t* s = buffer + *offset;
  // A negative length counts as the empty string.
  const std::int32_t m = std::max(length, 0);
  // A string already stored needs no room, so this succeeds even when the space is exhausted.
  if (const std::int32_t p = find(st, s, m); p != 0) {
    *position = p;
    status[0] = ok;
    return;
  }
  const std::int32_t u = st.used();
  const std::int32_t old_area = st.area();
  // The sum is taken in 64 bits so that a large length cannot overflow it; the 1 is for the NUL.
  if (std::int64_t{u} + m + 1 > st.capacity()) {
    const std::int64_t capacity = std::int64_t{u} + m + growth;
    const std::int32_t moved = sr::take_bytes(space, capacity);
    if (moved == 0) {
      // The header has not been touched yet, so the old area and its strings stay in use.
      status[0] = no_space;
      return;
    }
    // The copy must come before area() is set, since text() still has to give the old area here.
    std::memcpy(reinterpret_cast<std::uint8_t*>(space + moved - 1), st.text(), static_cast<std::size_t>(u));
    st.area() = moved;
    st.capacity() = static_cast<std::int32_t>(capacity);
  }
  std::uint8_t* at = st.text() + u;
  std::memcpy(at, s, static_cast<std::size_t>(m));
  at[m] = 0;
  // The old area goes back only now: the string may have been read from it.
  if (st.area() != old_area) sr::give(space, old_area);
  *position = u + 1;
  // The used length includes the NUL: "ab" in an empty store makes it 3, and the next string gets
  // position 4.
  st.used() = u + m + 1;
  status[0] = ok;
}

void lrcstrinsert2(std::int32_t* status, std::int32_t* space, std::int32_t* position, const std::int32_t* header,
                   const std::uint8_t* buffer, const std::int32_t* offset, const std::int32_t* length) {
  lrcstrinsert2_c(status, space, position, *header, buffer, offset, *length);
}

void lrcstrfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t* length, std::uint8_t* output,
                    std::int32_t output_offset, const std::int32_t* output_length, std::int32_t header,
                    std::int32_t position) {
  const Store st{space, header};
  const std::uint8_t* text = st.text();
  const std::int32_t u = st.used();
  // A string starts at position 1 or right after a NUL. With "ab" and "c" stored, position 4
  // follows the NUL and is accepted, while 2 follows 'a' and is refused. In an empty store u is 0,
  // so no position passes.
  if (position < 1 || position > u || (position > 1 && text[position - 2] != 0)) {
    status[0] = not_found;
    return;
  }
  const std::uint8_t* s = text + position - 1;
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(s, 0, static_cast<std::size_t>(u - position + 1)));
  const auto m = static_cast<std::int32_t>((nul == nullptr ? text + u : nul) - s);
  // The length reported is that of the stored string, even if the field cuts it: "ab" into one
  // byte gives "a" and 2.
  mdrmvc_c(output, output_offset, *output_length, s, 0, m, &blank);
  *length = m;
  status[0] = ok;
}

void lrcstrfetch2(std::int32_t* status, std::int32_t* space, std::int32_t* length, std::uint8_t* output,
                  const std::int32_t* output_offset, const std::int32_t* output_length, const std::int32_t* header,
                  const std::int32_t* position) {
  lrcstrfetch2_c(status, space, length, output, *output_offset, output_length, *header, *position);
}

void lrcstrdestroy2(std::int32_t* status, std::int32_t* space, std::int32_t* header) {
  status[0] = ok;
  // A header of 0 is accepted, so destroying twice through the same variable does no harm.
  if (*header == 0) return;
  // The area's number is kept in the header, so it has to be read before the header is given back.
  sr::give(space, space[*header - 1]);
  sr::give(space, *header);
  *header = 0;
}

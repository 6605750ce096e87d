// Region tables: a chain of entries searched newest first.
#include "runtime/pool/region_table.h"

#include <algorithm>

#include "runtime/pool/space_records.h"

namespace {

namespace sr = tavik::space_records;

using sr::no_space;
using sr::not_found;
using sr::ok;
constexpr std::int32_t header_words = 4;

}  // namespace

// Both positions must lie inside the entry, but they may be equal, and nothing here or in
// lrregionadd2_c compares the bound values themselves.
void lrregioninit2_c(std::int32_t* status, std::int32_t* space, std::int32_t* header, std::int32_t entry_length,
                     std::int32_t lower, std::int32_t upper) {
  *header = 0;
  status[0] = no_space;
  if (entry_length < 1 || lower < 0 || lower >= entry_length || upper < 0 || upper >= entry_length) return;
  const std::int32_t h = sr::take_words(space, header_words);
  if (h == 0) return;
  // 0 marks the empty chain; the first add copies it into its record's link, where it ends the
  // chain.
  space[h - 1] = 0;
  space[h] = entry_length;
  space[h + 1] = lower;
  space[h + 2] = upper;
  *header = h;
  status[0] = ok;
}

void lrregioninit2(std::int32_t* status, std::int32_t* space, std::int32_t* header, const std::int32_t* entry_length,
                   const std::int32_t* lower, const std::int32_t* upper) {
  lrregioninit2_c(status, space, header, *entry_length, *lower, *upper);
}

// The header is passed by pointer here, unlike in lrregionfetch2_c, but it is only read.
void lrregionadd2_c(std::int32_t* status, std::int32_t* space, const std::int32_t* header, const std::int32_t* entry,
                    std::int32_t offset) {
  const std::int32_t h = *header;
  const std::int32_t length = space[h];
  // One word more than the entry, for the link; the sum is 64-bit so that the largest length
  // cannot overflow. Nothing in the table has changed yet if this fails.
  const std::int32_t r = sr::take_words(space, std::int64_t{length} + 1);
  if (r == 0) {
    status[0] = no_space;
    return;
  }
  std::copy_n(entry + offset - 1, length, space + r);
  // The old head must be saved in the new record before the header word is overwritten; the other
  // way round the record would link to itself and the older entries would be lost.
  space[r - 1] = space[h - 1];
  space[h - 1] = r;
  status[0] = ok;
}

void lrregionadd2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, const std::int32_t* entry,
                  const std::int32_t* offset) {
  lrregionadd2_c(status, space, header, entry, *offset);
}

void lrregionfetch2_c(std::int32_t* status, std::int32_t* space, std::int32_t header, std::int32_t* entry,
                      std::int32_t offset, std::int32_t value) {
  const std::int32_t length = space[header];
  const std::int32_t lower = space[header + 1];
  const std::int32_t upper = space[header + 2];
  for (std::int32_t r = space[header - 1]; r != 0; r = space[r - 1]) {
    // Both bounds are excluded: 10 and 20 hold the values 11 to 19. An entry whose bounds are
    // equal, adjacent or reversed holds no value. Intervals may overlap, and the first hit in the
    // chain, the newest, wins.
    if (space[r + lower] < value && value < space[r + upper]) {
      // Copies L words, bounds included; `entry` is output only and stays as it was when nothing
      // is found.
      std::copy_n(space + r, length, entry + offset - 1);
      status[0] = ok;
      return;
    }
  }
  status[0] = not_found;
}

void lrregionfetch2(std::int32_t* status, std::int32_t* space, const std::int32_t* header, std::int32_t* entry,
                    const std::int32_t* offset, const std::int32_t* value) {
  lrregionfetch2_c(status, space, *header, entry, *offset, *value);
}

void lrregiondestr2(std::int32_t* status, std::int32_t* space, std::int32_t* header) {
  status[0] = ok;
  if (*header == 0) return;
  // The chain's head is in the header's first word, so the entries are given back before the
  // header.
  sr::give_chain(space, space[*header - 1]);
  sr::give(space, *header);
  *header = 0;
}

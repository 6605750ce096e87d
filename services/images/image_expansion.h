// Expansion of a precompiled statement image into its place in the SQL pool: the one
// routine every image loader uses (the catalog loaders, the dictionary's work bracket and
// the shared-pool loaders), so that the run coding is read in one place.
//
// The section table is copied word by word, each 16-bit value sign-extended; the storage
// table, a sequence of runs, expands directly behind it. Format: image_layout.h. Both
// tables are compiled into the library by the image generator, which checks that the runs
// produce exactly m words; the loaders receive the run table without its length, so it is
// read only as far as the m words need.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::images {

// Expands the runs into `storage` until every word of it is produced; a run that would
// produce more is cut. A count word c > 0 copies the next c words, c < 0 repeats the next
// word -c times, c = 0 produces nothing.
void expand_storage(const std::int32_t* runs, std::span<std::int32_t> storage);

// Places an image in `image` (n + m words, n the section's size): section words 0..n-1
// sign-extended, then the expanded storage; writes n into the descriptor's storage offset.
void expand_image(std::span<const std::int16_t> section, const std::int32_t* runs,
                  std::span<std::int32_t> image);

}  // namespace tavik::images

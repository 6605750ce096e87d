// Expansion of a precompiled statement image (image_expansion.h).
#include "services/images/image_expansion.h"

#include <algorithm>
#include <cassert>

#include "services/images/image_layout.h"

namespace tavik::images {

// The loop ends only when the storage is full, so the runs must yield at least that many words;
// empty storage reads not even the first count.
void expand_storage(const std::int32_t* runs, std::span<std::int32_t> storage) {
  std::size_t at = 0;
  while (at < storage.size()) {
    // Held in 64 bits so that negating the smallest 32-bit count cannot overflow.
    const std::int64_t count = *runs++;
    const std::size_t room = storage.size() - at;
    if (count > 0) {
      const std::size_t take = std::min(room, static_cast<std::size_t>(count));
      std::copy_n(runs, take, storage.begin() + static_cast<std::ptrdiff_t>(at));
      runs += take;  // a cut run is the last one read
      at += take;
    } else if (count < 0) {
      const std::size_t take = std::min(room, static_cast<std::size_t>(-count));
      std::fill_n(storage.begin() + static_cast<std::ptrdiff_t>(at), take, *runs++);
      at += take;
    }
  }
}

void expand_image(std::span<const std::int16_t> section, const std::int32_t* runs,
                  std::span<std::int32_t> image) {
  // The image must also have room for the whole section, or subspan would start past its end.
  assert(section.size() > static_cast<std::size_t>(sd::storage_offset) && section.size() <= image.size());
  std::ranges::copy(section, image.begin());  // each value sign-extended
  expand_storage(runs, image.subspan(section.size()));
  // Must follow the copy, which puts the table's own value in this word. With 23 section words the
  // storage starts at word 23.
  image[sd::storage_offset] = static_cast<std::int32_t>(section.size());
}

}  // namespace tavik::images

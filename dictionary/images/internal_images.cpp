// The generated images of the engine's internal statements, handed to the shared pool.
#include "dictionary/images/internal_images.h"

#include <span>

#include "image_registry.h"
#include "services/stmtpool/pool_seams.h"

namespace tavik::images {

void register_internal_images() {
  for (const img::RegisteredImage& image : img::registered_images()) {
    if (image.key_kind != img::ImageKey::id) continue;
    services::stmtpool::seams::register_internal_image(
        image.key, {std::span(image.section, static_cast<std::size_t>(image.n)), image.storage, image.m});
  }
}

namespace {
// The images are in place as soon as the engine's code is: the shared library's load runs
// this before any engine start.
[[maybe_unused]] const bool registered = (register_internal_images(), true);
}  // namespace

}  // namespace tavik::images

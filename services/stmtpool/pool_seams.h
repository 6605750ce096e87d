// What the shared pool asks of services that are not built yet: the table descriptors of a
// program, and the images of the internal statements by internal statement id. Each is a
// stand-in marked STUB, kept to the smallest call the pool needs; the owners replace the
// bodies in pool_seams.cpp and nothing else changes.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::services::stmtpool::seams {

// STUB: opens the table descriptors of the program of section descriptor `sd` for the
// session; 0 or the error. Answers 0.
std::int32_t open_program_tables(std::int32_t usr, std::int32_t sd);
// STUB: closes them (data area `stg`); the first error or 0. Answers 0.
std::int32_t close_program_tables(std::int32_t usr, std::int32_t sd, std::int32_t stg);

// A precompiled statement image: the section as 16-bit words and the run-coded storage that
// expands to `storage_words` words.
struct InternalImage {
  std::span<const std::int16_t> code;
  const std::int32_t* storage = nullptr;
  std::int32_t storage_words = 0;
};
// STUB: the image of an internal statement id, a null code when there is none. Until the
// generated image registry holds the engine's internal statements, images are registered
// here (tests register hand-made ones; a registration with a null code removes one).
InternalImage find_internal_image(std::int32_t internal_id);
void register_internal_image(std::int32_t internal_id, InternalImage image);

}  // namespace tavik::services::stmtpool::seams

// What the shared pool asks of its neighbours: the table descriptors of a program (the
// table descriptor services of services/databanks), and the images of the internal
// statements by internal statement id.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::services::stmtpool::seams {

// Opens the permanent tables of the program of command record `com` for the session; 0 or
// the error (the tables opened before it closed again).
std::int32_t open_program_tables(std::int32_t usr, std::int32_t com);
// Closes the permanent tables of section descriptor `sd` in data area `stg`; the first
// error or 0.
std::int32_t close_program_tables(std::int32_t usr, std::int32_t sd, std::int32_t stg);

// A precompiled statement image: the section as 16-bit words and the run-coded storage that
// expands to `storage_words` words.
struct InternalImage {
  std::span<const std::int16_t> code;
  const std::int32_t* storage = nullptr;
  std::int32_t storage_words = 0;
};
// The image of an internal statement id, a null code when there is none. The generated
// images (dictionary/images) register themselves when the engine's code is loaded; tests
// register hand-made ones in their place, and a registration with a null code removes one.
InternalImage find_internal_image(std::int32_t internal_id);
void register_internal_image(std::int32_t internal_id, InternalImage image);

}  // namespace tavik::services::stmtpool::seams

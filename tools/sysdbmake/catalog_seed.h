// The catalog seed of a new database, assembled at build time from the catalog definition
// and the section files of seed/ (seed.h gives its layout).
#pragma once

#include <cstdint>
#include <span>

namespace tavik::sysdbmake {

std::span<const std::uint8_t> CatalogSeed();

}  // namespace tavik::sysdbmake

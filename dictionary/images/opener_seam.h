// The opener the image loaders call: the statement objects' `dsost3` unless a test puts
// another in its place to make the opener refuse. Hidden; not part of the library's face.
#pragma once

#include <cstdint>

namespace tavik::images {

using Opener = void (*)(std::int32_t* block);

// Makes the loaders call `opener` (nullptr: `dsost3` again); returns the previous one.
Opener set_opener(Opener opener);

}  // namespace tavik::images

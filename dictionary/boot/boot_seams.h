// The kernel routines the boot calls: the kernel's own unless a test puts others in their
// place to make the sizing, the start or a table create refuse. Hidden; not part of the
// library's face.
#pragma once

#include <cstdint>

namespace tavik::dictionary::boot {

struct KernelRoutines {
  void (*size)(std::int32_t* status, std::int32_t* figures, const std::int32_t* pages,
               const std::int32_t* threads);
  void (*start)(std::int32_t* start);
  void (*create_table)(std::int32_t* block);
};

// The kernel's routines.
KernelRoutines kernel_routines();
// Makes the boot call `routines`; returns the previous ones.
KernelRoutines set_kernel_routines(const KernelRoutines& routines);

}  // namespace tavik::dictionary::boot

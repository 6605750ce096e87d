// Test support: a registered ENQ/DEQ area for the threads of one test, which attach to
// slots 1..n of it. Registered for the fixture's lifetime only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {

class EnqdeqTestArea {
 public:
  explicit EnqdeqTestArea(std::int32_t n)
      : mem_((static_cast<std::size_t>(enqdeq_size(n)) + sizeof(std::max_align_t) - 1) /
             sizeof(std::max_align_t)) {
    ok_ = enqdeq_init(mem_.data(), n, nullptr, nullptr, 0) == 0;
  }
  EnqdeqTestArea(const EnqdeqTestArea&) = delete;
  EnqdeqTestArea& operator=(const EnqdeqTestArea&) = delete;
  ~EnqdeqTestArea() { enqdeq_init(nullptr, 0, nullptr, nullptr, 0); }

  bool ok() const { return ok_; }

 private:
  std::vector<std::max_align_t> mem_;
  bool ok_ = false;
};

}  // namespace tavik::kernel

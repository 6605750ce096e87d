// Raw-device probing (see device_probe.h). The search keeps the invariant that block
// `lo` reads data and block `hi` does not.
#include "runtime/platform/device_probe.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

constexpr std::int32_t probed_sizes[] = {512, 1024, 1536, 2048, 4096, 8192, 16384};
constexpr std::int32_t largest_block = 16384;
constexpr std::int64_t first_probe_bytes = 8'388'608;
constexpr std::int32_t invalid_block_size = os_word(os_class_platform, os_op("mdrgps"), 2);
constexpr std::int32_t seek_elsewhere = os_word(os_class_platform, os_op("lseek"), 0);

std::int32_t trial_read(int fd, std::int64_t block, std::int32_t size, std::int32_t* os) {
  if (size < 1 || size > largest_block) {
    *os = invalid_block_size;
    return -1;
  }
  // A product beyond 64 bits is reported as a failed seek without calling lseek; block INT64_MAX /
  // 2 at size 1024 ends here.
  std::int64_t position = 0;
  if (__builtin_mul_overflow(block, static_cast<std::int64_t>(size), &position)) {
    *os = os_errno_word(os_op("lseek"), EOVERFLOW);
    return -1;
  }
  off_t reached = lseek(fd, position, SEEK_SET);
  if (reached == -1) {
    *os = os_errno_word(os_op("lseek"), errno);
    return -1;
  }
  if (reached != position) {
    *os = seek_elsewhere;
    return -1;
  }
  alignas(512) unsigned char buffer[largest_block];
  ssize_t n = read(fd, buffer, static_cast<std::size_t>(size));
  if (n < 0) {
    // These two errors mean no block at this position, which the search needs as an answer, not as
    // a failure.
    if (errno == EIO || errno == ENXIO) {
      *os = 0;
      return 0;
    }
    *os = os_errno_word(os_op("read"), errno);
    return -1;
  }
  // A short read still counts as data: in a 600-byte file, block 1 of 512 bytes yields 88 and
  // returns 1.
  if (n == 0) return 0;
  *os = 0;
  return 1;
}

std::int64_t probe(int fd, std::int32_t* block_size, std::int32_t* os) {
  std::int32_t size = 0;
  std::int32_t word = 0;
  for (std::int32_t candidate : probed_sizes) {
    // Cleared for each candidate, so only the last size's error is reported; if that trial merely
    // found no block, the invalid-size word is used.
    word = 0;
    if (trial_read(fd, 1, candidate, &word) == 1) {
      size = candidate;
      break;
    }
  }
  if (size == 0) {
    *os = word != 0 ? word : invalid_block_size;
    return -1;
  }
  *block_size = size;

  // Block 0 is taken as readable because block 1 was. With 512-byte blocks, hi starts at 16384.
  std::int64_t lo = 0;
  std::int64_t hi = first_probe_bytes / size;
  std::int32_t result = 0;
  // Doubling brackets the end: for 9,437,184 bytes, block 16384 reads and 32768 does not, leaving
  // lo = 16384.
  while ((result = trial_read(fd, hi, size, &word)) == 1) {
    lo = hi;
    hi *= 2;  // a trial past the 64-bit offsets fails before this can overflow
  }
  // Halving stops when lo and hi are adjacent, here at 18431 and 18432. An error also moves hi,
  // but the loop then ends and the bounds are discarded.
  while (result != -1 && hi - lo >= 2) {
    std::int64_t mid = lo + (hi - lo) / 2;
    result = trial_read(fd, mid, size, &word);
    if (result == 1) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (result == -1) {
    *os = word;
    return -1;
  }
  *os = 0;
  return lo * size;
}

}  // namespace
}  // namespace tavik

TAVIK_API std::int64_t mdrgps(const std::int32_t* fd, std::int32_t* block_size, std::int32_t* os_word) {
  return tavik::probe(*fd, block_size, os_word);
}

TAVIK_API std::int32_t mdrtry(const std::int32_t* fd, const std::int64_t* block, const std::int32_t* block_size,
                              std::int32_t* os_word) {
  return tavik::trial_read(*fd, *block, *block_size, os_word);
}

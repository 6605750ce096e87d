// Control hash areas of the kernel area: the hash index and free list of the databank,
// open-table and transaction state entries.
//
// An area at word H of n words holds its bucket count B = n - 3, the free-list head, the
// count of entries in use and B bucket heads. An entry chains through its first word and
// is keyed by its second; a free entry has key 0 and lies on the free list, a keyed one in
// bucket |key mod B|. Callers of the multi-user build hold the area's semaphore.
#include <cstdint>
#include <cstdlib>

#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel {
namespace {

std::int32_t& bucket_of(std::int32_t h, std::int32_t key) {
  const std::int32_t buckets = kw(h + hash::bucket_count);
  return kw(h + hash::first_bucket + std::abs(key % buckets));
}

// The word that links to entry e in its bucket chain (the head or a predecessor's link),
// or null when e is not in the chain.
std::int32_t* link_to(std::int32_t h, std::int32_t e) {
  std::int32_t* at = &bucket_of(h, kw(e + entry::key));
  while (*at > 0 && *at != e) at = &kw(*at + entry::link);
  return *at == e ? at : nullptr;
}

// Secondary chains of equal keys: word 2 holds the next entry negated; -1 or 0 ends.
constexpr std::int32_t secondary_next(std::int32_t link) { return link < -1 ? -link : 0; }

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkhmi0_c(std::int32_t h, std::int32_t n) {
  kw(h + hash::bucket_count) = n - hash::overhead;
  kw(h + hash::free_head) = 0;
  kw(h + hash::in_use) = 0;
  for (std::int32_t i = hash::first_bucket; i < n; ++i) kw(h + i) = 0;
}

TAVIK_API std::int32_t dkhma0_c(std::int32_t h) {
  const std::int32_t e = kw(h + hash::free_head);
  if (e < 1) return 0;
  kw(h + hash::free_head) = kw(e + entry::link);
  kw(e + entry::link) = 0;
  ++kw(h + hash::in_use);
  return e;
}

TAVIK_API void dkhmp0_c(std::int32_t h, std::int32_t e) {
  if (kw(e + entry::key) != 0) {
    std::int32_t& head = bucket_of(h, kw(e + entry::key));
    kw(e + entry::link) = head;
    head = e;
    return;
  }
  kw(e + entry::link) = kw(h + hash::free_head);
  kw(h + hash::free_head) = e;
  if (kw(h + hash::in_use) > 0) --kw(h + hash::in_use);
}

TAVIK_API std::int32_t dkhml0_c(std::int32_t h, std::int32_t key) {
  std::int32_t e = bucket_of(h, key);
  while (e > 0 && kw(e + entry::key) != key) e = kw(e + entry::link);
  return e;
}

TAVIK_API void dkhmr0_c(std::int32_t h, std::int32_t e) {
  if (std::int32_t* at = link_to(h, e)) {
    *at = kw(e + entry::link);
    kw(e + entry::link) = 0;
  }
}

TAVIK_API void dkhmc0_c(std::int32_t h, std::int32_t e) {
  for (std::int32_t* at = &bucket_of(h, kw(e + entry::key)); *at > 0; at = &kw(*at + entry::link)) {
    const std::int32_t b = *at;
    if (b == e) {
      // The entry holds the bucket position: the next of its equal keys takes its place.
      if (const std::int32_t s = secondary_next(kw(e + entry::same_key)); s != 0) {
        kw(s + entry::link) = kw(e + entry::link);
        *at = s;
      } else {
        *at = kw(e + entry::link);
      }
      kw(e + entry::link) = 0;
      kw(e + entry::same_key) = 0;
      return;
    }
    for (std::int32_t p = b, q = secondary_next(kw(b + entry::same_key)); q != 0;
         p = q, q = secondary_next(kw(q + entry::same_key))) {
      if (q == e) {
        kw(p + entry::same_key) = kw(e + entry::same_key);
        kw(e + entry::same_key) = 0;
        return;
      }
    }
  }
}

// Steps to the next entry of the area, bucket after bucket. A scan starts when the
// current entry is below 1: at the first bucket, or at the bucket word the record already
// names (so that a caller who removed the current entry can go on from its bucket).
TAVIK_API void dkhms0(std::int32_t* s) {
  const std::int32_t h = s[scan::area_start];
  const std::int32_t first = h + hash::first_bucket;
  const std::int32_t end = first + kw(h + hash::bucket_count);
  std::int32_t e = s[scan::current];
  if (e < 1) {
    if (s[scan::bucket_word] < first || s[scan::bucket_word] >= end) s[scan::bucket_word] = first;
    s[scan::end_word] = end;
    e = kw(s[scan::bucket_word]);
  } else {
    e = kw(e + entry::link);
  }
  while (e < 1 && ++s[scan::bucket_word] < end) e = kw(s[scan::bucket_word]);
  s[scan::current] = e < 1 ? 0 : e;
}

TAVIK_API std::int32_t dkhmu0_c(std::int32_t h) { return kw(h + hash::in_use); }

// Packages of the table descriptor cache for tests that release them: a package put into
// its bucket as a lookup leaves it, and whether one is cached.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dictionary/images/thread_images_fixture.h"
#include "dictionary/readers/package_layout.h"

namespace tavik::testing {

inline std::int32_t& package_bucket(std::int32_t id) {
  namespace hl = hash_list;
  const std::int32_t list = pw(en::system_record(), sys::tip_list);
  return pw(list, hl::head_of(pw(list, hl::head_stride), hl::bucket_of(id, pw(list, hl::bucket_count))));
}

// A package of `id` held by nobody, with empty names, as a lookup would have left it.
inline void cache_package(std::int32_t id) {
  namespace tip = dictionary::tip;
  constexpr std::int32_t words = tip::header_words + dictionary::tiptab::words;
  std::int32_t p = 0;
  dgspc2_c(dbdyn2, &p, 4 * words);
  ASSERT_NE(p, 0);
  pw(p, tip::tabid) = id;
  pw(p, tip::type) = tip::type_base;
  pw(p, tip::tiptab_wo) = tip::header_words;
  pw(p, tip::name_bo) = 4 * words;
  pw(p, tip::read_s) = 1;
  std::int32_t& head = package_bucket(id);
  pw(p, tip::next) = head;
  head = p;
}

inline bool package_cached(std::int32_t id) {
  for (std::int32_t p = package_bucket(id); p != 0; p = pw(p, dictionary::tip::next)) {
    if (pw(p, dictionary::tip::tabid) == id) return true;
  }
  return false;
}

}  // namespace tavik::testing

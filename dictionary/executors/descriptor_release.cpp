// The release of a table's cached descriptors and those of its dependents
// (descriptor_release.h).
//
// The walk keeps its objects still to visit on a stack of two-word pool records {previous
// top, object}: the depth of the dependencies is not bounded by anything the executor
// knows, and the pool is where the engine keeps such session data.
#include "dictionary/executors/descriptor_release.h"

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/views.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary::executors {
namespace {

namespace release_stack {
constexpr std::int32_t previous = 0;
constexpr std::int32_t object = 1;
constexpr std::int32_t words = 2;
}  // namespace release_stack

// The dependents of `object`, one per call of the catalog cursor: each released and
// pushed. 0 when they are exhausted, else the error.
std::int32_t release_dependents(std::int32_t usr, std::int32_t object, std::int32_t* top) {
  for (std::int32_t mark = first_call;; mark = 0) {
    Status s(usr, mark);
    std::int32_t dependent = 0;
    dddas1_c(s.data(), &dependent, object);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return unexpected(s.result());
    dstipunload2_c(dependent);
    const std::int32_t record = pool_allocate(release_stack::words);
    if (record == 0) return code::pool_exhausted;
    pool_record(record)[release_stack::previous] = *top;
    pool_record(record)[release_stack::object] = dependent;
    *top = record;
  }
}

std::int32_t release_tree(std::int32_t usr, std::int32_t table) {
  std::int32_t top = 0;
  std::int32_t r = 0;
  for (std::int32_t object = table;;) {
    r = release_dependents(usr, object, &top);
    if (r != 0 || top == 0) break;
    object = pool_record(top)[release_stack::object];
    top = pool_free(top);
  }
  while (top != 0) top = pool_free(top);
  dstipunload2_c(table);
  return r;
}

}  // namespace
}  // namespace tavik::dictionary::executors

TAVIK_API void dddra2_c(std::int32_t* status, std::int32_t table_id) {
  status[0] = tavik::dictionary::executors::release_tree(status[1], table_id);
}

// The availability of a databank's copies (see forward_stubs.h).
#include "kernel/dkdbfs/forward_stubs.h"

#include "kernel/dkdbfs/databank_internal.h"
#include "runtime/platform/status.h"

// The availability state over the databank's copies, without the system databank's
// restart terms that the restart work adds: a databank without a usable copy must not
// be handed out by a later open.
TAVIK_API std::int32_t dkads0_c(std::int32_t entry, std::int32_t* sequence, std::int32_t* count) {
  using namespace tavik::kernel;
  using namespace tavik::kernel::databank_detail;
  std::int32_t usable = 0;
  std::int32_t other = 0;
  *sequence = -1;
  *count = 0;
  const std::int32_t id = dbw(entry, dbce::id);
  const std::int32_t head = id == databank_id::none ? entry : head_entry(id);
  for (std::int32_t c = head; c > 0; c = dbw(c, dbce::next_copy)) {
    const std::int32_t offline = dbw(c, dbce::offline);
    if (dbw(c, dbce::error) == 0 && (offline == offline_accessible || offline == offline_being_created)) {
      ++usable;
      continue;
    }
    ++other;
    *sequence = dbw(c, dbce::sequence);
    if (dbw(c, dbce::check_pending) != 0) ++*count;
  }
  if (usable == 0) return availability_none_usable;
  if (other == 0) return availability_all_usable;
  if (other == 1) return availability_one_out;
  *sequence = -1;
  return availability_several_out;
}

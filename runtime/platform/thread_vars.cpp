// Thread variables (see thread_vars.h). The set-up is not guarded: it must complete
// before any other thread uses the slots.
#include "runtime/platform/thread_vars.h"

#include <pthread.h>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

// Keeps four pointer-sized values, either per thread or once for the process. mdrthi fixes the
// mode for good and prepares the storage; the read and write routines then choose between the
// pthread keys and the shared array by that mode. Callers count slots from 1, the arrays from 0.
// Failures come back in the status record: -2 for set-up missing or repeated, -1 for a bad slot
// number, -9 for a failed pthread call.
constexpr std::int32_t slot_count = 4;

struct ThreadVariables {
  bool initialised = false;
  bool threaded = false;
  pthread_key_t keys[slot_count] = {};     // threaded mode
  std::intptr_t shared[slot_count] = {};  // single-threaded mode
};

ThreadVariables thvar;

}  // namespace
}  // namespace tavik

TAVIK_API void mdrthi(std::int32_t* status) {
  using namespace tavik;
  if (thvar.initialised) {
    set_status(status, -2);
    return;
  }
  thvar.initialised = true;
  // The flag must be read before set_status below overwrites status[0] with the result code.
  thvar.threaded = status[0] != 0;
  set_status(status, 0);
  for (std::int32_t k = 0; k < slot_count; ++k) {
    thvar.shared[k] = 0;
    if (!thvar.threaded) continue;
    // No destructor is registered, so memory a slot points to is not freed when its thread ends.
    if (int rc = pthread_key_create(&thvar.keys[k], nullptr); rc != 0) {
      set_status(status, -9, os_errno_word(os_op("pthread_key_create"), rc));
      return;
    }
  }
}

// In threaded mode a thread that has not set the slot reads 0, since its key still holds null. On
// -1 or -2, *value is left as it was.
TAVIK_API void mdrthg_c(std::int32_t* status, std::intptr_t* value, std::int32_t k) {
  using namespace tavik;
  if (!thvar.initialised) return set_status(status, -2);
  if (k < 1 || k > slot_count) return set_status(status, -1);
  *value = thvar.threaded ? reinterpret_cast<std::intptr_t>(pthread_getspecific(thvar.keys[k - 1]))
                          : thvar.shared[k - 1];
  set_status(status, 0);
}

TAVIK_API void mdrths_c(std::int32_t* status, std::intptr_t value, std::int32_t k) {
  using namespace tavik;
  if (!thvar.initialised) return set_status(status, -2);
  if (k < 1 || k > slot_count) return set_status(status, -1);
  if (!thvar.threaded) {
    thvar.shared[k - 1] = value;
  } else if (int rc = pthread_setspecific(thvar.keys[k - 1], reinterpret_cast<void*>(value)); rc != 0) {
    // pthread calls return their error number instead of setting errno, so rc goes into the OS
    // word.
    return set_status(status, -9, os_errno_word(os_op("pthread_setspecific"), rc));
  }
  set_status(status, 0);
}

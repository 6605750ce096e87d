// The scratch pool of the upgrade services (getmem, clrmem): the rewriters' access to it.
#pragma once

#include "runtime/parse/memory_pool.h"

namespace tavik::dictionary::upgrade {

// The pool that getmem set up, or null before getmem and after clrmem.
MemPool* scratch_pool();

}  // namespace tavik::dictionary::upgrade

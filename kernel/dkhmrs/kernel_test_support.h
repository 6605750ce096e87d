// Test support of the kernel modules: the event log's lines while a test runs.
#pragma once

#include "runtime/text/event_log_test_support.h"

namespace tavik::kernel::testing {

using KernelLogTest = tavik::testing::LogCapture;

}  // namespace tavik::kernel::testing

// What the sources of the session module share: words of SQL-pool records, allocation and
// the lock of the system record.
#pragma once

#include <cstdint>

#include "exec/records/request_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::session {

using services::stmtpool::allocate_bytes;
using services::stmtpool::free_chain;
using services::stmtpool::free_record;
using services::stmtpool::system_record;
using services::stmtpool::w;

// SYS S held for the life of the object.
class SystemHold {
 public:
  explicit SystemHold(std::int32_t system) : hold_(&w(system, exec::sys::s)) {}

 private:
  exec::rowlayer::Hold hold_;
};

}  // namespace tavik::server::session

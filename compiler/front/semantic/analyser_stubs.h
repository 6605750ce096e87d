// Forward stubs of the analysers that later subsystems build (analysers.h): name binding
// and query analysis; stored trees, checks, CAST, functions, data-change analysis,
// defaults, privileges and view expansion. Each stub records its call and leaves its
// node as it is, with evaluation class 0. The stored-check stubs (stored_checks.h) give no
// predicate.
//
// The log has a fixed room and allocates nothing, so a walk over stubs costs no more per
// node than the stubs' own work; calls beyond the room are only counted.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavik::compiler::analysis::stubs {

struct Call {
  std::string_view routine;
  std::int32_t node;  // the node, list or statement the call was about; 0 for none
  std::int32_t kind;  // an expression analyser's: the node's kind when called; else -1
};

inline constexpr std::int32_t call_log_room = 4'096;

struct CallLog {
  std::array<Call, call_log_room> calls;
  std::int32_t kept = 0;   // calls[0, kept) are recorded
  std::int32_t total = 0;  // every call, recorded or not
};

CallLog& call_log();
void reset_call_log();

}  // namespace tavik::compiler::analysis::stubs

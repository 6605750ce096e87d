// Distributed transaction branches: the engine's XA entries (exec/records/xa_layout.h), the
// branch requests 114 and 113 of a transaction manager, start-up recovery of the branches
// that were prepared or heuristically completed before a stop, and the clean-up at session
// and system end.
//
// A branch's transaction context (TP) moves with its entry: attaching pushes it on the
// session's stack of contexts, detaching takes it off again. OWNER_S is held by the session
// an entry is attached to (the creating session holds it from the start); USECOUNT counts the
// holders that keep a finished entry alive.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::xa {
namespace code {
inline constexpr std::int32_t invalid_system = -19040;
inline constexpr std::int32_t invalid_function = -19020;
inline constexpr std::int32_t invalid_descriptor = -19085;  // "Invalid descriptor encountered on server"
inline constexpr std::int32_t does_not_fit = -19053;
inline constexpr std::int32_t duplicate = -14047;           // "Duplicate transaction identifier"
inline constexpr std::int32_t not_owner = -14048;           // "Current user not owner of transaction"
inline constexpr std::int32_t already_associated = -14049;  // "Already associated with transaction"
inline constexpr std::int32_t not_found = -14050;  // "The specified transaction identifier could not be found"
inline constexpr std::int32_t invalid_state = -14051;  // "Invalid distributed transaction state"
inline constexpr std::int32_t mixed = -14052;  // "It is not possible to mix local and distributed transactions"
inline constexpr std::int32_t in_use = -14053;  // "The transaction identifier is in use by other user"
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t no_privilege = -12506;  // "No privilege"
inline constexpr std::int32_t no_thread_variable = -18515;
inline constexpr std::int32_t kernel_rebase = 16140;
}  // namespace code

// Attach and detach modes: below 1 the entry's OWNER_S changes hands; take_over detaches an
// entry kept by another session first; only_session clears the session's word alone.
namespace mode {
inline constexpr std::int32_t take_over = -1;
inline constexpr std::int32_t plain = 0;
inline constexpr std::int32_t only_session = 1;
}  // namespace mode

// The part of request 114 after the entry was found and held by dsxal2 (`record` from word 2
// of the block, `payload` from word 6). Exposed for the tests of what a branch finished by a
// concurrent holder answers.
void perform(std::int32_t* record, const std::int32_t* payload, std::int32_t entry);

}  // namespace tavik::server::requests::xa

// Request 114 from block word 2 (+0 the operation in, the status out; +1 the session; +2 the
// XA return code out; the payload from +4).
TAVIK_API void dsxat3(std::int32_t* record);
// Request 113 from block word 2 (+0 the cursor; +1 the session; +2 the XA return code out; +3
// the scan's upper transaction number; the payload from +4).
TAVIK_API void dsxar3(std::int32_t* record);
// Finds or creates the entry of `record`'s operation (+0 the operation, status out; +1 the
// session; +2 the XA return code out) for the identifier of request-114 payload `payload`
// and holds it: the entry, or 0 after a refusal.
TAVIK_API std::int32_t dsxal2(std::int32_t* record, const std::int32_t* payload);
TAVIK_API void dsxaa2_c(std::int32_t session, std::int32_t entry, std::int32_t mode);
TAVIK_API void dsxad2_c(std::int32_t session, std::int32_t entry, std::int32_t mode);
// Records (+0 12) or forgets (+0 13) the heuristic outcome (8 committed, 9 rolled back) of
// `entry` in the kernel's table; +1 the session; +0 out 0 or the re-based kernel error.
TAVIK_API void dsxah2_c(std::int32_t* record, std::int32_t outcome, std::int32_t entry);
// 1 no transaction, 2 a local one, 3 an active branch (state 50 or 55), 4 another branch state.
TAVIK_API std::int32_t dsxaistransxa2_c(std::int32_t session);
// Start-up recovery: the entries of the prepared and heuristically completed branches.
TAVIK_API void dsxab2(std::int32_t* status);
// Session end: rolls back a branch the session is still attached to.
TAVIK_API void dsxac2_c(std::int32_t session);
// System end: frees every entry and the pooled transaction contexts.
TAVIK_API void dsxas2_c(std::int32_t system);

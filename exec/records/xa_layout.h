// Distributed transaction branches: the identifier as it travels in request 114 and as the
// kernel keeps it in a prepared transaction's end record, the return codes and flags of the
// XA standard (shared by the engine's handlers and the client library's XA entries), and
// the engine's record of one branch (XAENT, chained from SYS FIRST_XAENT).
#pragma once

#include <cstdint>

namespace tavik::xa {

// The return codes of the XA standard, in the values of that standard.
enum Return : std::int32_t {
  xa_ok = 0,
  xa_rdonly = 3,
  xa_retry = 4,
  xa_heurrb = 6,
  xa_heurcom = 7,
  xa_rbrollback = 100,
  xa_rbdeadlock = 102,
  xaer_rmerr = -3,
  xaer_nota = -4,
  xaer_inval = -5,
  xaer_proto = -6,
  xaer_rmfail = -7,
  xaer_dupid = -8,
  xaer_outside = -9,
};

// Flags of the XA standard that the engine reads.
namespace flag {
inline constexpr std::int32_t tmsuspend = 0x02000000;
inline constexpr std::int32_t tmmigrate = 0x00100000;
inline constexpr std::int32_t tmnowait = 0x10000000;
inline constexpr std::int32_t tmfail = 0x20000000;
}  // namespace flag

// The identifier's wire form: three 32-bit words and 128 data bytes (the global part, then
// the branch qualifier), 140 bytes in all.
namespace xid {
inline constexpr std::int32_t format_id = 0;
inline constexpr std::int32_t gtrid_length = 1;
inline constexpr std::int32_t bqual_length = 2;
inline constexpr std::int32_t data = 3;
inline constexpr std::int32_t part_bytes = 64;
inline constexpr std::int32_t data_bytes = 128;
inline constexpr std::int32_t words = data + data_bytes / 4;
inline constexpr std::int32_t bytes = 4 * words;
inline constexpr std::int32_t null_format = -1;
static_assert(bytes == 140);

// Whether the two lengths are those of an identifier: each at most 64 bytes, the global
// part at least one, and both within the 128 data bytes.
constexpr bool lengths_valid(std::int32_t gtrid, std::int32_t bqual) {
  return gtrid >= 1 && gtrid <= part_bytes && bqual >= 0 && bqual <= part_bytes && gtrid + bqual <= data_bytes;
}
// The bytes of an identifier of these lengths: three words and its data.
constexpr std::int32_t wire_bytes(std::int32_t gtrid, std::int32_t bqual) { return 4 * data + gtrid + bqual; }
}  // namespace xid

// Request 114: the operation in word 2, the session in word 3, the return code out in word 4,
// the payload from word 6.
namespace branch_request {
inline constexpr std::int32_t operation = 2;  // out: the status
inline constexpr std::int32_t session = 3;
inline constexpr std::int32_t xa_code = 4;
inline constexpr std::int32_t payload = 6;
}  // namespace branch_request
namespace branch_payload {
inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t flags = 4;
inline constexpr std::int32_t xid = 5;  // the identifier's wire form from here
inline constexpr std::int32_t least_words = 8;
}  // namespace branch_payload

// Operations of request 114.
namespace op {
inline constexpr std::int32_t start = 1;
inline constexpr std::int32_t resume = 2;
inline constexpr std::int32_t join = 3;
inline constexpr std::int32_t end = 4;
inline constexpr std::int32_t prepare = 5;
inline constexpr std::int32_t commit = 6;
inline constexpr std::int32_t rollback = 7;
inline constexpr std::int32_t heuristic_commit = 8;
inline constexpr std::int32_t heuristic_rollback = 9;
inline constexpr std::int32_t forget = 10;
inline constexpr std::int32_t start_kept = 11;
inline constexpr std::int32_t prepare_kept = 12;
inline constexpr std::int32_t commit_kept = 13;
inline constexpr std::int32_t rollback_kept = 14;
inline constexpr std::int32_t unenlist = 15;
inline constexpr std::int32_t release = 16;
}  // namespace op

// Request 113: the cursor in word 2, the session in word 3, the scan's upper transaction
// number in word 5, the payload from word 6; the reply's entries of four words from P[5].
namespace recover_request {
inline constexpr std::int32_t cursor = 2;
inline constexpr std::int32_t session = 3;
inline constexpr std::int32_t xa_code = 4;
inline constexpr std::int32_t highest = 5;
inline constexpr std::int32_t payload = 6;
}  // namespace recover_request
namespace recover_payload {
inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t text = 1;  // the word where the identifiers' bytes begin
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t three = 3;
inline constexpr std::int32_t zero = 4;
inline constexpr std::int32_t first_entry = 5;
inline constexpr std::int32_t entry_words = 4;
inline constexpr std::int32_t room_words = entry_words + xid::data_bytes / 4;  // an entry and its bytes at most
// An entry: kind, format id, the two lengths.
inline constexpr std::int32_t kind_prepared = 1;
inline constexpr std::int32_t kind_heuristic_rollback = 2;
inline constexpr std::int32_t kind_heuristic_commit = 3;
}  // namespace recover_payload

}  // namespace tavik::xa

namespace tavik::exec {

// --- XAENT: one branch (43 words) -----------------------------------------------------------
// Chained from SYS FIRST_XAENT under SYS XAENT_S; OWNER_S is held by the session the entry is
// attached to.
namespace xaent {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t usecount = 1;
inline constexpr std::int32_t state = 2;
inline constexpr std::int32_t usr = 3;  // the attached session, 0 none
inline constexpr std::int32_t tp = 4;   // the branch's transaction context, 0 none
inline constexpr std::int32_t owner_s = 6;
inline constexpr std::int32_t xid = 8;  // the identifier's wire form (xa::xid) from here
inline constexpr std::int32_t formatid = xid + tavik::xa::xid::format_id;
inline constexpr std::int32_t gtrid_length = xid + tavik::xa::xid::gtrid_length;
inline constexpr std::int32_t bqual_length = xid + tavik::xa::xid::bqual_length;
inline constexpr std::int32_t transaction_id = xid + tavik::xa::xid::data;
inline constexpr std::int32_t words = xid + tavik::xa::xid::words;
static_assert(words == 43);
}  // namespace xaent

// XAENT STATE values.
namespace xa_state {
inline constexpr std::int32_t active_kept = 50;
inline constexpr std::int32_t active = 51;
inline constexpr std::int32_t suspended = 52;
inline constexpr std::int32_t idle = 53;
inline constexpr std::int32_t prepared = 54;
inline constexpr std::int32_t prepared_kept = 55;
inline constexpr std::int32_t heuristic_commit = 56;
inline constexpr std::int32_t heuristic_rollback = 57;
inline constexpr std::int32_t finished = 58;
}  // namespace xa_state

}  // namespace tavik::exec

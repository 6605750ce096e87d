// The databank queries and header operations of the DDL and utility requests: find an
// open databank by name, its kernel state, a header value and its size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/platform/enqdeq.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::databanks {

namespace {

namespace rr = kernel::root_request;
namespace ub = exec::usr_block;
using stmtpool::w;

// The full width that find_by_name compares, so a longer name is cut to this many bytes before the
// search.
inline constexpr std::size_t dname_bytes = 128;
// Words of the blocks of dsgds2, dsmbc2 and dssiz2.
namespace query_block {
// For dsgds2 this word also goes in as the request's first word before the result overwrites it.
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t lid = 2;
inline constexpr std::int32_t file = 3;      // dsgds2: out the kernel's file; dssiz2: the sequence number
inline constexpr std::int32_t sequence = 4;  // dsgds2, dsmbc2
inline constexpr std::int32_t value = 6;     // dsmbc2
}  // namespace query_block
namespace qb = query_block;

// Shifts a kernel error into the range the sessions see: a kernel error of -5 becomes -16145.
constexpr std::int32_t rebase(std::int32_t kernel_error) { return -16140 + kernel_error; }

// A header operation of the kernel on the databank file `entry` of `lid`: its request.
std::array<std::int32_t, rr::words> header_operation(std::int32_t function, std::int32_t entry, std::int32_t lid,
                                                     std::int32_t sequence = -1) {
  // Words not set here stay zero. The function word carries the request in and the result out, so
  // callers test it after dkroo1.
  std::array<std::int32_t, rr::words> r{};
  r[rr::function] = function;
  r[rr::entry] = entry;
  r[rr::id] = lid;
  r[rr::sequence] = sequence;
  return r;
}

// A databank error of a session: the code, the databank and its file.
void databank_error(std::int32_t usr, std::int32_t error, std::int32_t lid, std::int32_t sequence) {
  // Callers may pass no session; the error then reaches them only through their block.
  if (usr <= 0) return;
  w(usr, ub::rvec_rcode) = error;
  w(usr, ub::rvec_lid) = lid;
  w(usr, ub::rvec_seqno) = sequence;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
}

// The open databank whose DNAME is `name` blank-padded: {DCB, DID, LID}, DCB 0 when none.
std::array<std::int32_t, 3> find_by_name(std::int32_t list, const std::uint8_t* name, std::int32_t length) {
  // "BANK6" becomes those five bytes and 123 blanks, because the comparison below covers the whole
  // field and not just the given length.
  std::array<char, dname_bytes> wanted;
  wanted.fill(' ');
  // A negative length counts as 0 and leaves the name all blanks; anything above 128 copies only
  // the first 128 bytes.
  std::memcpy(wanted.data(), name, std::clamp<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), 0, dname_bytes));
  const stmtpool::Bucket first = stmtpool::bucket_at(list, 0);
  // Bucket 0's lock is held over the walk through all buckets. DID and LID are copied out before
  // it is released, so the caller need not read the block afterwards.
  mdrenq(first.lock);
  std::array<std::int32_t, 3> found{};
  // The test on found[0] ends the outer loop, since the break leaves only the current bucket's
  // chain.
  for (std::int32_t k = 0; k < w(list, exec::hash_list::bucket_count) && found[0] == 0; ++k) {
    for (std::int32_t d = *stmtpool::bucket_at(list, k).head; d != 0; d = w(d, exec::dcb::next)) {
      if (std::memcmp(&w(d, exec::dcb::dname), wanted.data(), dname_bytes) == 0) {
        found = {d, w(d, exec::dcb::did), w(d, exec::dcb::lid)};
        break;
      }
    }
  }
  mdrdeq(first.lock);
  return found;
}

}  // namespace

}  // namespace tavik::services::databanks

namespace db = tavik::services::databanks;

TAVIK_API void dsidb2(std::int32_t* status, std::int32_t* out1, std::int32_t* out2, const std::uint8_t* name,
                      const std::int32_t* offset, const std::int32_t* length) {
  const std::int32_t system = tavik::services::stmtpool::system_record();
  const std::int32_t list = system == 0 ? 0 : db::w(system, tavik::exec::sys::dcb_list);
  if (list == 0) {
    status[0] = tavik::services::stmtpool::code::invalid_system;
    return;
  }
  // The DCB address serves only as the found flag here; the header requests work from the copied
  // DID and LID.
  const auto [d, did, lid] = db::find_by_name(list, name + *offset, *length);
  if (d == 0) {
    status[0] = db::code::no_dcb;
    return;
  }
  // A failed header read ends the call before either output is written.
  auto header = db::header_operation(tavik::kernel::root_function::read_header, did, lid);
  dkroo1(header.data());
  if (header[db::rr::function] < 0) {
    status[0] = db::rebase(header[db::rr::function]);
    return;
  }
  *out1 = header[db::rr::timestamp];
  // A second request is built because the first one's function word now holds a result. A lookup
  // result of 1 or more gives out2 as 0.
  auto registry = db::header_operation(tavik::kernel::root_function::registry_lookup, did, lid);
  dkroo1(registry.data());
  *out2 = registry[db::rr::function] < 1 ? registry[db::rr::timestamp] : 0;
  status[0] = 0;
}

TAVIK_API void dsgds2(std::int32_t* block) {
  namespace qb = db::qb;
  namespace sr = tavik::kernel::services_request;
  std::array<std::int32_t, sr::words> r{block[qb::result], 0, block[qb::lid], block[qb::sequence]};
  dkgds1(r.data());
  const std::int32_t result = r[sr::status];
  // An invalid timestamp still delivers the kernel's file, so the block is filled before the error
  // branch below is considered.
  if (result == 0 || result == tavik::kernel::err::invalid_timestamp) {
    block[qb::file] = r[sr::entry];
    // Replacing -1 before the error branch lets the session's error words name the sequence number
    // from the header.
    if (block[qb::sequence] == -1) {
      auto header = db::header_operation(tavik::kernel::root_function::read_header, r[sr::entry], block[qb::lid]);
      dkroo1(header.data());
      block[qb::sequence] = header[db::rr::sequence];
    }
  }
  if (result < 0) {
    block[qb::result] = db::rebase(result);
    db::databank_error(block[qb::session], block[qb::result], block[qb::lid], block[qb::sequence]);
    return;
  }
  // Positive kernel results pass through unshifted; only negative ones are rebased.
  block[qb::result] = result;
}

TAVIK_API void dsmbc2(std::int32_t* block) {
  namespace qb = db::qb;
  namespace ob = db::open_block;
  const std::int32_t usr = block[qb::session];
  std::array<std::int32_t, ob::words> look{db::open_mode::look_up, block[qb::lid]};
  dsodl2(look.data());
  std::int32_t error = look[ob::mode];
  // A look-up that finds no block leaves the mode word at 5, which would otherwise pass for a
  // status.
  if (error == db::open_mode::look_up) error = db::code::not_opened;
  // The header is written only after a clean look-up, because the DID it needs comes from that
  // block.
  if (error == 0) {
    auto header = db::header_operation(tavik::kernel::root_function::write_further_sequence, look[ob::did],
                                       block[qb::lid], block[qb::sequence]);
    header[db::rr::further_sequence] = block[qb::value];
    dkroo1(header.data());
    if (header[db::rr::function] < 0) error = db::rebase(header[db::rr::function]);
  }
  block[qb::result] = error;
  if (error < 0) db::databank_error(usr, error, block[qb::lid], block[qb::sequence]);
}

TAVIK_API void dssiz2(std::int32_t* block, std::int32_t* out1, std::int32_t* out2) {
  namespace qb = db::qb;
  namespace sz = tavik::kernel::size_request;
  std::array<std::int32_t, sz::words> r{};
  r[sz::id] = block[qb::lid];
  r[sz::sequence] = block[qb::file];
  dksiz1(r.data());
  // On failure out1 and out2 keep the caller's values, and the session receives just the error
  // code, without LID or sequence number.
  if (r[sz::status] < 0) {
    block[qb::result] = db::rebase(r[sz::status]);
    if (block[qb::session] > 0) db::w(block[qb::session], tavik::exec::usr_block::rvec_rcode) = block[qb::result];
    return;
  }
  *out1 = r[sz::pages_in_use];
  *out2 = r[sz::pages_in_file];
  block[qb::result] = 0;
}

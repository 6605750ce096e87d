/*
 * Carries out kernel requests on databanks, headers and sequential tables by filling word arrays,
 * making the call and reading the answer from the same words: the mode or function word goes in as
 * the request and comes back as the result. A scan takes one KernelTableBlock through open_table,
 * read_next and close_table in that order, because the handle and position live in the block
 * between calls. Session errors go into the SQL-pool record that pool_word addresses.
 */
#include "services/dbfiles/dbfiles_support.h"

#include <array>

#include "exec/records/request_layout.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"

namespace tavik::services::dbfiles {

KernelTableBlock::KernelTableBlock() { dgspc2_c(dbdyn2, &index_, table_block::bytes); }

KernelTableBlock::~KernelTableBlock() {
  if (index_ != 0) dgspc2_c(dbdyn2, &index_, 0);
}

// index_ counts from one, so index 1 is dbdyn2[0]. Ask ok() first: index 0 stands for no block and
// would address the word before the pool.
std::int32_t* KernelTableBlock::data() { return &dbdyn2[index_ - 1]; }

// p counts from one and k from zero: p = 101 with k = 3 is dbdyn2[103].
std::int32_t& pool_word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }

std::int32_t open_dcb(std::int32_t lid) {
  namespace ob = databanks::open_block;
  std::array<std::int32_t, ob::words> b{};
  b[ob::mode] = databanks::open_mode::look_up;
  b[ob::lid] = lid;
  dsodl2(b.data());
  return b[ob::mode] == 0 ? b[ob::dcb] : 0;
}

std::int32_t header_operation(std::int32_t function, std::int32_t did, std::int32_t lid, std::int32_t* value,
                              std::int32_t sequence) {
  namespace rr = kernel::root_request;
  std::array<std::int32_t, rr::words> r{};
  r[rr::function] = function;
  r[rr::entry] = did;
  r[rr::id] = lid;
  r[rr::identifier] = lid;
  r[rr::timestamp] = *value;
  r[rr::sequence] = sequence;
  dkroo1(r.data());
  *value = r[rr::timestamp];
  return r[rr::function];
}

std::int32_t backup_log(std::int32_t did, std::int32_t lid, BackupLog* out) {
  namespace rr = kernel::root_request;
  std::array<std::int32_t, rr::words> r{};
  r[rr::function] = header_read;
  r[rr::entry] = did;
  r[rr::id] = lid;
  r[rr::sequence] = -1;
  dkroo1(r.data());
  // On a kernel error *out keeps what it held before the call.
  if (r[rr::function] < 0) return r[rr::function];
  out->number = r[rr::timestamp];
  out->whole_log = r[rr::header_databank_id] == logdb;  // the databank it was copied from
  out->tname = out->whole_log ? log_tname : backup_log_tname;
  out->type = out->whole_log ? kernel::open_anonymous : sequential_open_type;
  return 0;
}

std::int32_t open_table(std::int32_t* block, std::int32_t lid, std::int32_t tname, std::int32_t type,
                        std::int32_t mode) {
  namespace o = kernel::open_block;
  block[o::mode] = mode;
  block[o::databank_id] = lid;
  block[o::type] = type;
  block[o::entry] = 0;
  block[o::table_id] = tname;
  block[o::key_length] = 0;
  block[o::record_length] = 0;
  dkopt1(block);
  // The handle's check word stays as the kernel gives it: the TNAME, or -1 for a table
  // opened without its name. The position starts before the first record.
  if (block[o::mode] != 0) block[o::entry] = 0;
  block[table_block::page] = 0;
  block[table_block::position] = 0;
  return block[o::mode];
}

std::int32_t close_table(std::int32_t* block, std::int32_t mode) {
  namespace c = kernel::close_block;
  std::array<std::int32_t, c::words> r{};
  r[c::mode] = mode;
  r[c::databank_id] = block[table_block::lid];
  r[c::entry] = block[table_block::handle];
  r[c::check] = block[table_block::tname];
  dkclt1(r.data());
  return r[c::mode];
}

std::int32_t read_next(std::int32_t* block, std::int32_t mode) {
  block[kernel::seq::block::mode] = mode;
  // The length word is the buffer size going in and the record's length coming out, so it is set
  // again before each read; otherwise a short record would shrink the room offered to the next
  // one.
  block[table_block::length] = table_block::read_buffer_words;
  dkgns1(block);
  return block[kernel::seq::block::mode];
}

void session_error(std::int32_t usr, std::int32_t code) {
  if (usr > 0) pool_word(usr, exec::usr_block::rvec_rcode) = code;
}

void session_error(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno) {
  if (usr <= 0) return;
  pool_word(usr, exec::usr_block::rvec_rcode) = code;
  pool_word(usr, exec::usr_block::rvec_lid) = lid;
  pool_word(usr, exec::usr_block::rvec_seqno) = seqno;
}

}  // namespace tavik::services::dbfiles

// The storage hand-offs of the DDL executors (see the header).
#include "dictionary/storage/storage_handoffs.h"

#include <array>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_close.h"
#include "services/dbfiles/databank_files.h"
#include "services/ddlwork/ddl_record.h"
#include "services/sessions/sessions.h"
#include "server/requests/databank_requests.h"

namespace tavik::dictionary::storage {
namespace {

namespace tda = exec::tda;
namespace ktb = exec::ktb;
namespace ocr = exec::ocr;
namespace ub = exec::usr_block;
namespace hr = exec::handler;
namespace dr = exec::databank_request;

// Open mode of dsodb3 and close code of dscdb3.
constexpr std::int32_t open_shared = 3;
constexpr std::int32_t close_plain = 0;
constexpr std::int32_t any_seqno = -1;

// The create request in the table access block. The block's kernel create words (from its
// status word on) carry the page sizes, left 0 for the defaults, and the compression method;
// the databank's transaction mode goes two words into the kernel block.
constexpr std::int32_t create_operation = 6;
constexpr std::int32_t trans_mode_word = tda::kernel_block + 2;
constexpr std::int32_t index_page_word = tda::status + ktb::index_page_size;
constexpr std::int32_t data_page_word = tda::status + ktb::data_page_size;
constexpr std::int32_t method_word = tda::status + ktb::create_option;
// The storage operation of a create copies fourteen words from the LID on into its record,
// so the block reaches that far; the method's word alone is past the header.
constexpr std::int32_t create_copied_words = 14;
constexpr std::int32_t create_block_words = tda::lid + create_copied_words;
static_assert(create_block_words > method_word);

// An index access block: TDA +3 (exclusive access), +22 (an index table).
constexpr std::int32_t exclusive_access = 1;
constexpr std::int32_t index_table_kind = 2;
// dsuse2_c: the mode that asks whether a statement of the session uses a table, and its
// answer "not used".

// ddctr2_c: the scan starts forward, its touched-table entry is named by the block.
constexpr std::int32_t forward_read = 1;
constexpr std::int32_t read_pending = 1;

std::int32_t* rec(std::int32_t p) { return pool_record(p); }
void release(std::int32_t& p) {
  pool_free(p);
  p = 0;
}

// A handler record of the transaction context's routines for session `usr`.
std::array<std::int32_t, hr::words> handler(std::int32_t usr, std::int32_t status = 0) {
  return {status, usr, 0, 0};
}

std::int32_t close_databank(std::int32_t usr, std::int32_t lid) {
  std::array<std::int32_t, dr::close_words> r{close_plain, usr, lid, any_seqno};
  dscdb3(r.data());
  return r[dr::mode];
}

// Closes the table of access block `t` in `state` until the close is done: its first error.
std::int32_t close_block(std::int32_t* t, std::int32_t* control, std::int32_t state) {
  control[ocr::state] = state;
  return exec::rowlayer::close_until_done(t, control);
}

std::int32_t create(std::int32_t usr, const std::int32_t* object, std::int32_t type, std::int32_t method,
                    std::int32_t* key) {
  std::int32_t block = pool_allocate_bytes(4 * create_block_words);
  if (block == 0) return code::pool_exhausted;
  const std::int32_t lid = object[object::databank];
  std::array<std::int32_t, dr::open_words> open{open_shared, usr, lid, 0, 0};
  dsodb3(open.data());
  if (open[dr::mode] != 0) {
    release(block);
    return open[dr::mode];
  }
  std::int32_t* t = rec(block);
  const bool index = type == object_type::index || type == object_type::compressed_index;
  t[tda::lid] = lid;
  t[tda::handle_second] = object[index ? object::index : object::table];
  t[method_word] = method;
  t[tda::table_kind] = type;
  t[tda::key_length] = object[object::key_length];
  t[tda::record_length] = object[object::record_length];
  t[index_page_word] = 0;
  t[data_page_word] = 0;
  t[trans_mode_word] = rec(open[dr::dcb])[exec::dcb::trans_mode];
  t[tda::status] = create_operation;
  std::array<std::int32_t, 2> written{0, usr};
  dsloc2(written.data(), t, key);
  const std::int32_t closed = close_databank(usr, lid);
  release(block);
  return written[0] < 0 ? written[0] : closed;
}

std::int32_t open_index(std::int32_t usr, std::int32_t* tda_word, std::int32_t* control, std::int32_t dcb,
                        const std::int32_t* index) {
  *tda_word = 0;
  // Read through its base table's ICB, unless the caller asks for an open at once: the
  // index then opens as a table of its own, which a table opened without its indexes (the
  // DDL transaction's) needs to have it attached for a check.
  const std::int32_t state = control[ocr::state] == ocr::at_once ? ocr::at_once : ocr::stepwise;
  std::int32_t block = pool_allocate_bytes(tda::key_area_byte + index[object::record_length]);
  if (block == 0) return code::pool_exhausted;
  std::int32_t* t = rec(block);
  t[tda::base_tname] = index[object::table];
  t[tda::access_mode] = exclusive_access;
  t[tda::lid] = index[object::databank];
  t[tda::table_kind] = index_table_kind;
  t[tda::handle_second] = index[object::index];
  t[tda::key_length] = index[object::key_length];
  t[tda::record_length] = index[object::record_length];
  std::memset(control, 0, sizeof(std::int32_t) * ocr::words);
  control[ocr::state] = state;
  control[ocr::dcb] = dcb;
  if (dcb != 0) control[ocr::trans_mode] = rec(dcb)[exec::dcb::trans_mode];
  duopt1(t, control);
  std::int32_t r = t[tda::status];
  if (r == 0) {
    *tda_word = block;
    return 0;
  }
  const std::int32_t tname = index[object::index];
  r = services::sessions::table_lock_error(usr, r, tname);
  std::int32_t* u = rec(usr);
  u[ub::rvec_rcode] = r;
  u[ub::rvec_tname] = tname;
  u[ub::rvec_bitvec] = index_open_failed_bit;
  close_block(t, control, state);
  release(block);
  return r;
}

std::int32_t close_index(std::int32_t* tda_word, std::int32_t* control) {
  std::int32_t block = *tda_word;
  if (block == 0) return 0;
  std::int32_t* t = rec(block);
  control[ocr::state] = ocr::close;
  duclt1(t, control);
  const std::int32_t r = t[tda::status];
  release(block);
  *tda_word = 0;
  return r;
}

std::int32_t read_one_row(std::int32_t usr, std::int32_t block, std::int32_t record_length) {
  if (rec(rec(usr)[ub::dducom]) == nullptr) return code::no_work_area;
  const std::intptr_t thread = exec::rowlayer::current_thread_record();
  if (thread == 0) return code::no_thread;
  duitc1_c(thread);
  std::int32_t* t = rec(block);
  t[tda::get_function] = forward_read;
  std::memset(exec::rowlayer::row_of(t), 0, static_cast<std::size_t>(record_length));
  std::int32_t entry = 0;
  dustc1_c(t, block, thread, &entry);
  if (t[tda::status] >= 0) {
    t[tda::status] = read_pending;
    t[tda::cache_word_4] = 0;
    dugnr1_c(t, &rec(usr)[ub::trv_cond], entry);
  }
  const std::int32_t r = t[tda::status];
  if (r == 0) return code::has_rows;
  return r > 0 ? 0 : r;
}

}  // namespace
}  // namespace tavik::dictionary::storage

namespace st = tavik::dictionary::storage;

TAVIK_API void ddcrx2_c(std::int32_t* status, const std::int32_t* object, std::int32_t type, std::int32_t method,
                        std::int32_t* key) {
  status[0] = st::create(status[1], object, type, method, key);
}

TAVIK_API void ddotx2(std::int32_t* status, std::int32_t* tda, std::int32_t* dcb, std::int32_t* control,
                      const std::int32_t* object) {
  namespace o = st::object;
  auto h = st::handler(status[1]);
  dstpopenxtable2_c(h.data(), tda, dcb, control, object[o::databank], object[o::table], object[o::index],
                    object[o::key_length], object[o::record_length], object[o::form]);
  status[0] = h[0];
}

TAVIK_API void ddoix2(std::int32_t* status, std::int32_t* tda, std::int32_t* control, const std::int32_t* dcb,
                      const std::int32_t* index) {
  status[0] = st::open_index(status[1], tda, control, *dcb, index);
}

TAVIK_API void ddcix2(std::int32_t* status, std::int32_t* tda, std::int32_t* control) {
  status[0] = st::close_index(tda, control);
}

TAVIK_API void ddctx2(std::int32_t* status, std::int32_t* tda, std::int32_t* control) {
  auto h = st::handler(status[1]);
  dstpclose2(h.data(), tda, control);
  status[0] = h[0];
}

TAVIK_API void ddctr2_c(std::int32_t* status, std::int32_t tda, std::int32_t record_length) {
  status[0] = st::read_one_row(status[1], tda, record_length);
}

TAVIK_API void ddphd2_c(std::int32_t* status, std::int32_t databank, const std::int32_t* entry) {
  auto h = st::handler(status[1]);
  dstpstackdb2_c(h.data(), databank, entry);
  status[0] = h[0];
}

TAVIK_API void ddpht2_c(std::int32_t* status, const std::int32_t* object, std::int32_t kind) {
  namespace o = st::object;
  auto h = st::handler(status[1]);
  dstpstacktable2_c(h.data(), object[o::table], object[o::index], object[o::databank], object[o::key_length],
                    object[o::record_length], kind);
  status[0] = h[0];
}

TAVIK_API void ddphe2(std::int32_t* status) {
  auto h = st::handler(status[1], status[0]);
  dstpdrop2(h.data());
  status[0] = h[0];
}

TAVIK_API void ddtra2_c() {}

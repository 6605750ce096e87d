// Engine start: the system record, the system databank and its bootstrap tables, the other
// system databanks, and the recovery action after a failed start.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/install.h"
#include "exec/rowlayer/server_constants.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/databank_services.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/platform/word_space.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "server/requests/execution_driver.h"
#include "server/requests/xa_branches.h"
#include "services/databanks/databanks.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "services/messages/messages.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"
#include "types/cast/cast.h"
#include "types/collation/collation_pool.h"
#include "types/sqlsupport/error_translation.h"
#include "types/sqlsupport/info_area.h"

namespace tavik::services::engine {
namespace {

using namespace tavik::exec;

constexpr std::int32_t release_number = 921;
constexpr std::int32_t reuse_limit = 100;
constexpr std::int32_t sysdb_lid = 1;
constexpr std::int32_t transdb_lid = 2;
constexpr std::int32_t logdb_lid = 3;
constexpr std::int32_t sqldb_lid = 4;
// Kernel errors met at databank calls are answered shifted by this.
constexpr std::int32_t kernel_error_base = 16140;
// The kernel's answer for a SYSDB it already has open: counts as opened.
constexpr std::int32_t kernel_already_open = -19;
// ACCESS_MODE and REFCOUNT of the SYSDB block: shared, held by the engine and the boot.
constexpr std::int32_t shared_access = 3;
constexpr std::int32_t sysdb_references = 2;
// RVEC_ATTRIBUTE of a failed system-databank open.
constexpr std::int32_t attribute_open = 3;
// Carries no terminator or padding: `open_sysdb` copies these 11 characters onto a field it has
// blanked beforehand.
constexpr std::string_view sysdb_file = "sysdb92.dbf";
constexpr std::int32_t first_pc = 2;
constexpr std::int32_t catalog_version_bytes = 8;
// dustt1's request: switch the system databank and its open tables to transaction mode 1.
constexpr std::int32_t switch_to_transaction_mode_1 = 4;

// True for both generator starts, -242 and 242. `open_sysdb` then asks for kind 2 instead of 3,
// and `dsini2` posts a start error as fatal.
constexpr bool generator_mode(std::int32_t mode) {
  return mode == start_mode::generator_new || mode == start_mode::generator;
}

// --- Bootstrap definition records ------------------------------------------------------------

struct BootIndex {
  // Becomes the entry kind in the definition record: `plain_index` or `unique_index`.
  std::int32_t kind;
  std::int32_t tname;
  std::int32_t keylen;
  std::int32_t reclen;
  // Triples of position in the table record, length and tag. The lengths tagged 0 and 1 add up to
  // `keylen`, and all lengths together to `reclen`. For index 77 that is 7 + 129 + 21 = 157, and
  // the 3 bytes tagged 2 make 160. The item tagged 1 is the table's own key, at position 0 with
  // the table's `keylen`.
  std::vector<std::array<std::int32_t, 3>> items;
};
struct BootTable {
  std::int32_t tname;
  std::int32_t keylen;
  std::int32_t reclen;
  std::int32_t constraint_sysid;
  std::vector<BootIndex> indexes;
};

constexpr std::int32_t plain_index = 3;
constexpr std::int32_t unique_index = 5;
constexpr std::int32_t index_table_type = 2;

// Built once, at the first call, and handed out by reference. A change to a table's `keylen` or
// `reclen` must be carried into the triples of its indexes, since nothing here checks that they
// agree.
const std::array<BootTable, 6>& boot_tables() {
  static const std::array<BootTable, 6> tables = {{
      {44, 255, 516, 114, {}},
      {16, 7, 78, 69, {{plain_index, 70, 14, 14, {{{71, 7, 0}, {0, 7, 1}}}}}},
      {18, 35, 93, 72, {{unique_index, 73, 42, 42, {{{28, 7, 0}, {0, 35, 1}}}}}},
      {19, 14, 91, 74, {{plain_index, 75, 28, 28, {{{14, 7, 0}, {21, 7, 0}, {0, 14, 1}}}}}},
      {20, 21, 189, 76, {{unique_index, 77, 157, 160, {{{7, 7, 0}, {21, 129, 0}, {0, 21, 1}, {186, 3, 2}}}}}},
      {22, 136, 2352, 79,
       {{unique_index, 80, 150, 153, {{{0, 7, 0}, {136, 7, 0}, {0, 136, 1}, {2349, 3, 2}}}},
        {plain_index, 81, 150, 153, {{{0, 7, 0}, {295, 7, 0}, {0, 136, 1}, {2349, 3, 2}}}}}},
  }};
  return tables;
}

}  // namespace

// Flattens table `k` into the word record that `duboot1` takes: a header of `tdef::first_entry`
// words, one entry per index, then `tdef::end`. Table 44 has no index, so its end mark follows the
// header directly. `k` must be below `bootstrap_table_count()`, otherwise `at` throws.
std::vector<std::int32_t> bootstrap_definition(std::size_t k) {
  const BootTable& t = boot_tables().at(k);
  std::vector<std::int32_t> d(tdef::first_entry, 0);
  d[tdef::kind] = tcb::primary_key;
  d[tdef::tname] = t.tname;
  d[tdef::lid] = sysdb_lid;
  d[tdef::type] = 1;
  d[tdef::keylen] = t.keylen;
  d[tdef::reclen] = t.reclen;
  d[tdef::three] = 3;
  d[tdef::constraint_sysid] = t.constraint_sysid;
  for (const BootIndex& x : t.indexes) {
    // Sized so that `index_xd` is the last word. The triples appended below therefore follow their
    // length word without a gap.
    std::vector<std::int32_t> e(tdef::index_xd + 1, 0);
    e[tdef::entry_kind] = x.kind;
    e[tdef::index_tname] = x.tname;
    e[tdef::index_lid] = sysdb_lid;
    e[tdef::index_type] = index_table_type;
    e[tdef::index_keylen] = x.keylen;
    e[tdef::index_reclen] = x.reclen;
    // The length word is computed from the number of triples, so it must be set from the same
    // `items` that are appended next.
    e[tdef::index_xd] = xd::words(static_cast<std::int32_t>(x.items.size()));
    for (const auto& item : x.items) e.insert(e.end(), item.begin(), item.end());
    // Closes this index's list of triples; the `tdef::end` after the loop closes the whole record.
    e.push_back(xd::end);
    d.insert(d.end(), e.begin(), e.end());
  }
  d.push_back(tdef::end);
  return d;
}

std::size_t bootstrap_table_count() { return boot_tables().size(); }

std::int32_t check_server_block(std::span<const std::int32_t> block) {
  // The size is tested first so that a block too short to hold the word is refused instead of read
  // past its end. The block passes if its bytes-per-word entry is 4.
  if (block.size() > sp::bytes_per_word && block[sp::bytes_per_word] == 4) return 0;
  post_event("DSICS2", code::server_block_missing, event_fatal_error);
  return code::server_block_missing;
}

namespace {

// --- dsini2 ------------------------------------------------------------------------------

std::int32_t new_hash_list(std::int32_t buckets, std::int32_t stride) {
  // Stride 1 means one lock for the whole list; any other stride gives each bucket a lock of its
  // own, which takes a larger record. Answers 0 when the pool has no room, which the caller must
  // test.
  const std::int32_t words =
      stride == 1 ? hash_list::words_one_lock(buckets) : hash_list::words_locked_buckets(buckets);
  const std::int32_t list = allocate(words);
  if (list == 0) return 0;
  pw(list, hash_list::bucket_count) = buckets;
  pw(list, hash_list::head_stride) = stride;
  if (stride == 1) {
    pw(list, hash_list::first_lock) = 1;
  } else {
    pw(list, hash_list::lock_stride) = stride;
    // Bucket locks start at 1, like the single lock of the other form and the locks of SYS.
    for (std::int32_t b = 0; b < buckets; ++b) pw(list, hash_list::lock_of(stride, b)) = 1;
  }
  return list;
}

// Hands the record out through `system` as soon as it exists, even if a later step fails, because
// `dsini2` needs it to decide between freeing SYS and marking it as failed. It stays 0 if the
// first allocation fails. The error returns here undo nothing themselves.
std::int32_t build_system_record(std::int32_t mode, std::int32_t& system) {
  system = allocate(sys::words);
  if (system == 0) return services::code::pool_exhausted;
  for (const std::int32_t lock : {sys::s, sys::shplst_reuse_s, sys::shslst_reuse_s}) pw(system, lock) = 1;
  // Starts at 0, unlike the locks set around it.
  pw(system, sys::locked_shp_removal_s) = 0;
  // The row layer takes LOGDB_SAFE_LOBID_MAJORID as a lock too.
  for (const std::int32_t lock : {sys::xaent_s, sys::pooled_tp_s, sys::logdb_safe_lobid_majorid})
    pw(system, lock) = 1;
  pw(system, sys::id) = release_number;
  pw(system, sys::mode) = mode;
  // Stays at starting until `dsgbs2` turns the result of the start into a final status, or
  // `dsini2` marks a failure.
  pw(system, sys::system_status) = system_status::starting;
  pw(system, sys::shslst_reuse_limit) = reuse_limit;

  // The containers of the SIIA and the error table allocate through the space's routine.
  lrsetspacefunc0(dbdyn2, dgspc2_c);
  std::int32_t s[2] = {};
  std::int32_t handle = 0;
  lrsiiainit3_c(s, &handle, dbdyn2, siia::engine_level);
  // A missing handle counts as a full pool even when the status is 0, so SYS never gets an empty
  // SIIA field from here.
  if (s[0] != 0 || handle == 0) return services::code::pool_exhausted;
  pw(system, sys::siia) = handle;

  // SYS contains a session block and a level block of its own. They are linked to each other by
  // record number, so that code working on a session can also run against the engine itself.
  const std::int32_t usr = system + sys::usr_start;
  const std::int32_t lvl_record = system + sys::lvl_start;
  pw(usr, usr_block::usr) = usr;
  pw(usr, usr_block::lvl) = lvl_record;
  pw(lvl_record, lvl::usr) = usr;
  // Publishes SYS: from here on `system_record()` finds it. A failure after this point must leave
  // the record in place, and `dsini2` then marks it as failed instead of freeing it.
  set_sql_pool_system_record(dbdyn2, system);

  struct ListSpec {
    std::int32_t field;
    std::int32_t buckets;
    std::int32_t stride;
  };
  // The order matters at one place: the collation pool is created when the loop reaches TIP_LIST,
  // after the lists before it exist. A stride of 1 in a row selects the form with a single lock.
  for (const ListSpec& l : {ListSpec{sys::dcb_list, dcb::list_buckets, 1},
                            ListSpec{sys::shp_sql_list, shp::sql_buckets, shp::sql_stride},
                            ListSpec{sys::shp_psm_list, shp::psm_buckets, 1}, ListSpec{sys::cha_list, 200, 1},
                            ListSpec{sys::lvl2_otcb, 400, 1}, ListSpec{sys::gseq_list, 40, 1},
                            ListSpec{sys::tip_list, 37, 1},
                            ListSpec{sys::tix_list, 37, 1}, ListSpec{sys::dip_list, 11, 1}}) {
    // The collation pool owns CIP_LIST and makes it in its turn.
    if (l.field == sys::tip_list && collation_pool::create_pool() != 0) return services::code::pool_exhausted;
    // A field that already holds a list keeps it, so that a list made on the way here is not
    // replaced and lost.
    if (pw(system, l.field) != 0) continue;
    pw(system, l.field) = new_hash_list(l.buckets, l.stride);
    if (pw(system, l.field) == 0) return services::code::pool_exhausted;
  }

  constexpr std::int32_t space_exhausted = -1;
  lriniterrtable2(s, dbdyn2, &handle);
  // Of the answers of the two error table calls, only -1 ends the start; other nonzero values are
  // passed over.
  if (s[0] == space_exhausted) return services::code::pool_exhausted;
  pw(system, sys::error_translation_table) = handle;
  lrlstderrtable2_c(s, dbdyn2, handle);
  if (s[0] == space_exhausted) return services::code::pool_exhausted;

  // Clears whatever the error table calls left, since any nonzero status after the next two calls
  // is answered as a conversion failure.
  s[0] = 0;
  dsnasinit2_c(s);
  lrcoi1(s);
  if (s[0] != 0) return code::conversion_tables;
  // The first word is request and answer in one: 1 goes in for per-thread mode and 0 for the other
  // modes, and a nonzero value coming back means failure.
  s[0] = mode == start_mode::per_thread ? 1 : 0;
  s[1] = 0;
  dsith2(s);
  if (s[0] != 0) return code::thread_initialization;
  return 0;
}

// --- dsbeg2_c ------------------------------------------------------------------------------

// One databank open of the start; `block` keeps the open's answer.
using OpenBlock = std::array<std::int32_t, databanks::open_block::words>;
// The first word of the block is used twice: it carries the open mode in and the status out.
// Callers therefore read the result from `open_block::mode`.
OpenBlock open_databank(std::int32_t mode, std::int32_t lid) {
  OpenBlock b{};
  b[databanks::open_block::mode] = mode;
  b[databanks::open_block::lid] = lid;
  dsodb2(b.data());
  return b;
}

// Records an open's error or shadow warning in RVEC; answers the error, else 0.
std::int32_t record_open(std::int32_t system, const OpenBlock& b, std::int32_t lid, bool warnings,
                         std::int32_t& warning) {
  namespace ob = databanks::open_block;
  const std::int32_t status = b[ob::mode];
  // `begin` passes `warnings` as false for SQLDB, so a shadow warning there leaves no trace in
  // RVEC.
  const bool warned = warnings && b[ob::shadow_warning] < 0;
  if (status >= 0 && !warned) return 0;
  pw(system, sys::rvec_bitvec) = dscsu2[su::class_4];
  pw(system, sys::rvec_lid) = lid;
  pw(system, sys::rvec_seqno) = b[ob::failed_seqno];
  pw(system, sys::rvec_tname) = b[ob::failed_option];
  pw(system, sys::rvec_counter) = b[ob::files_opened];
  if (status < 0) {
    // A full disk is reported against SYSDB, whichever databank's open met it.
    constexpr std::int32_t disk_space_exhausted = -16161;
    if (status == disk_space_exhausted) pw(system, sys::rvec_lid) = sysdb_lid;
    pw(system, sys::rvec) = status;
    return status;
  }
  // The first warning wins: a later databank's warning replaces neither the code in RVEC nor the
  // one `begin` answers. An error still overwrites it, through the branch above.
  if (warning == 0) {
    warning = b[ob::shadow_warning];
    pw(system, sys::rvec) = warning;
  }
  return 0;
}

// Runs the statement that the thread record holds in STM_MOS_OBJECT and takes any answer from 0 up
// as a compatible catalog. On a negative answer the session's error is copied to SYS and the code
// goes to RVEC.
std::int32_t check_catalog_version(std::int32_t system) {
  const std::int32_t thr = thread_record();
  const std::int32_t stm = thr == 0 ? 0 : pw(thr, thr::stm_mos_object);
  // Without a thread record or its statement the version cannot be checked, so the start is
  // refused. RVEC is not set here; `dsbeg2_c` does that for any negative status.
  if (stm == 0) {
    post_event("DSBEG2", code::sysdb_initialization, event_error);
    return code::sysdb_initialization;
  }
  const std::int32_t usr = thr + thr::usr_start;
  std::array<std::int32_t, 6> run{0, usr, stm};
  pw(stm, stm::pc) = first_pc;
  // The statement runs unopened: it reads as of the session's current statement.
  pw(stm, stm::cursor_order_number) = pw(usr, usr_block::cursor_order_number);
  dsexe3(run.data());
  if (run[0] >= 0) return 0;
  if (run[0] == code::catalog_incompatible || run[0] == code::catalog_betatest) {
    std::array<std::uint8_t, catalog_version_bytes> version{};
    // Blanks first, because all eight bytes go into the event line whatever length the value has.
    version.fill(' ');
    std::int32_t s = 0;
    dsmcs2_c(&s, stm, 1, version.data(), 0);
    if (run[0] == code::catalog_incompatible) {
      const std::string line = "TAVIK/DB kernel error " + std::to_string(run[0]) +
                               " in function DSBEG2Catalog version, " +
                               std::string(version.begin(), version.end()) + ", not compatible with server version";
      dgevl2_c(0, event_error, line.data(), nullptr, static_cast<std::int32_t>(line.size()));
    }
  } else {
    post_event("DSBEG2", run[0], event_error);
  }
  exec::copy_session_error_to_system(&pw(usr, 0), &pw(system, 0));
  pw(system, sys::rvec) = run[0];
  return run[0];
}

// Opens the databanks in a fixed order, TRANSDB, SQLDB, LOGDB and then SYSDB again, and stops at
// the first error. Databanks opened before that error are not closed here. SYS must exist and
// `dsosy2` must have opened SYSDB already.
std::int32_t begin(std::int32_t mode) {
  namespace ob = databanks::open_block;
  const std::int32_t system = system_record();
  if (system == 0) return services::code::invalid_system;
  // A pure look-up: any nonzero answer means SYSDB is not open yet, and nothing that follows could
  // work without it.
  if (open_databank(databanks::open_mode::look_up, sysdb_lid)[ob::mode] != 0) {
    post_event("DSBEG2", services::code::invalid_system, event_error);
    return services::code::invalid_system;
  }
  // A new SYSDB ends here: its tables are switched to transaction mode 1, the other databanks are
  // not opened and no catalog version is checked.
  if (mode == start_mode::generator_new) {
    std::int32_t kind = switch_to_transaction_mode_1;
    dustt1(&kind);
    return 0;
  }
  std::int32_t warning = 0;
  OpenBlock b = open_databank(databanks::open_mode::shared, transdb_lid);
  constexpr std::int32_t no_catalog_row = -16186;
  // Translated before `record_open` sees the block, so that RVEC and the caller both get -16101
  // instead of -16186.
  if (b[ob::mode] == no_catalog_row) b[ob::mode] = code::no_databank_in_dictionary;
  if (const std::int32_t e = record_open(system, b, transdb_lid, true, warning); e != 0) return e;
  pw(system, sys::transdb_did) = b[ob::did];
  // SQLDB_DID points at TRANSDB until SQLDB itself has been opened below, so the field is already
  // filled while that open runs.
  pw(system, sys::sqldb_did) = b[ob::did];

  b = open_databank(databanks::open_mode::shared, sqldb_lid);
  if (const std::int32_t e = record_open(system, b, sqldb_lid, false, warning); e != 0) return e;
  pw(system, sys::sqldb_did) = b[ob::did];

  b = open_databank(databanks::open_mode::shared, logdb_lid);
  if (const std::int32_t e = record_open(system, b, logdb_lid, true, warning); e != 0) return e;
  pw(system, sys::logdb_did) = b[ob::did];

  b = open_databank(databanks::open_mode::reread, sysdb_lid);
  if (const std::int32_t e = record_open(system, b, sysdb_lid, true, warning); e != 0) return e;
  std::array<std::int32_t, kernel::close_request::words> c{};
  // The entry that the reread answered is given back at once. This has to follow `record_open`,
  // since a failed reread has already returned there.
  c[kernel::close_request::entry] = b[ob::did];
  c[kernel::close_request::id] = sysdb_lid;
  c[kernel::close_request::sequence] = -1;
  dkcld1(c.data());

  if (const std::int32_t e = check_catalog_version(system); e != 0) return e;
  std::int32_t s[2] = {};
  dsxab2(s);
  if (s[0] != 0) {
    // Stored here because `dsbeg2_c` copies only negative statuses into RVEC, while any nonzero
    // one ends the start at this point.
    pw(system, sys::rvec) = s[0];
    return s[0];
  }
  // A shadow warning is itself negative, so a start that opened everything can still answer below
  // 0. A caller cannot tell failure from the sign alone.
  return warning;
}

// --- dsosy2 ---------------------------------------------------------------------------------

std::int32_t open_sysdb(std::int32_t system) {
  const std::int32_t mode = pw(system, sys::mode);
  // Allocated before the kernel open, so that a full pool is met while there is no file to close
  // again.
  const std::int32_t block = allocate(dcb::words);
  if (block == 0) return pw(system, sys::rvec) = services::code::pool_exhausted;

  namespace orq = kernel::open_request;
  std::array<std::int32_t, orq::words> r{};
  r[orq::mode] = 3;
  r[orq::id] = sysdb_lid;
  r[orq::sequence] = -1;
  r[orq::kind] = generator_mode(mode) ? 2 : 3;
  auto* bytes = reinterpret_cast<std::uint8_t*>(r.data());
  // One fill blanks both name fields, which relies on the databank name following the file name
  // directly in the request.
  std::fill_n(bytes + 4 * orq::file_name, orq::file_name_bytes + orq::databank_name_bytes, ' ');
  std::copy(sysdb_file.begin(), sysdb_file.end(), bytes + 4 * orq::file_name);
  const auto* name = reinterpret_cast<const std::uint8_t*>(dscsp2.data() + sp::databank_name);
  std::copy_n(name, sp::databank_name_bytes, bytes + 4 * orq::databank_name);
  dkopd1(r.data());

  // The kernel answers in the word that carried the mode.
  const std::int32_t result = r[orq::mode];
  // Used on the ways out before the block is linked. An entry of 0 or less means the kernel handed
  // out nothing to close.
  const auto close_file = [&r] {
    if (r[orq::entry] <= 0) return;
    std::array<std::int32_t, kernel::close_request::words> c{};
    c[kernel::close_request::entry] = r[orq::entry];
    c[kernel::close_request::id] = sysdb_lid;
    c[kernel::close_request::sequence] = -1;
    dkcld1(c.data());
  };
  if (result != 0 && result != kernel_already_open) {
    // A kernel answer of -10, for example, becomes -16150. With the attribute 3 set below,
    // `recovery_action` turns that into action 4, and the start counts as failed.
    pw(system, sys::rvec) = result - kernel_error_base;
    pw(system, sys::rvec_bitvec) = dscsu2[su::class_4];
    pw(system, sys::rvec_lid) = sysdb_lid;
    pw(system, sys::rvec_seqno) = r[orq::sequence];
    pw(system, sys::rvec_attribute) = attribute_open;
    pw(system, sys::rvec_counter) = 0;
    close_file();
    free_record(block);
    return pw(system, sys::rvec);
  }

  // The block is filled completely before it is linked into DCB_LIST, where other threads can find
  // it.
  pw(block, dcb::did) = r[orq::entry];
  pw(block, dcb::lid) = sysdb_lid;
  pw(block, dcb::master_seqno) = r[orq::sequence];
  pw(block, dcb::access_mode) = shared_access;
  pw(block, dcb::trans_mode) = generator_mode(mode) ? 2 : 3;
  pw(block, dcb::refcount) = sysdb_references;
  auto* dname = reinterpret_cast<std::uint8_t*>(&pw(block, dcb::dname));
  std::fill_n(dname, orq::databank_name_bytes, ' ');
  std::memcpy(dname, "SYSDB", 5);
  pw(block, dcb::s) = 1;
  // Without a list the block could never be found again, so both the file and the record are given
  // back.
  const std::int32_t list = pw(system, sys::dcb_list);
  if (list == 0) {
    close_file();
    free_record(block);
    return pw(system, sys::rvec) = services::code::invalid_system;
  }
  {
    // The lock covers reading the old head and storing the new one; without it, two blocks linked
    // at the same time could lose one of them. Once linked, the block belongs to the list, and the
    // failures below do not free it.
    LockHold hold(&pw(list, hash_list::first_lock));
    std::int32_t& head = pw(list, hash_list::head_of(1, hash_list::bucket_of(sysdb_lid, dcb::list_buckets)));
    pw(block, dcb::next) = head;
    head = block;
  }

  // Every statement from here on runs its row instructions through the row layer; the same
  // routines go in again at every start of the process.
  rowlayer::install_row_layer();
  std::int32_t s = 0;
  dubeg1(&s);
  // Stops at the first table that fails, and does not start at all if `dubeg1` failed. The first
  // nonzero status is the one kept in RVEC.
  for (std::size_t k = 0; s == 0 && k < bootstrap_table_count(); ++k) {
    const std::vector<std::int32_t> d = bootstrap_definition(k);
    duboot1(&s, d.data(), &block);
  }
  if (s != 0) pw(system, sys::rvec) = s;
  return s;
}

// --- dsgbs2 ---------------------------------------------------------------------------------

// LOGDB errors with a counter alternate between actions 8 and 3.
std::atomic<bool> logdb_retry_given{false};

std::int32_t databank_state(std::int32_t lid, std::int32_t seqno) {
  namespace rq = kernel::services_request;
  std::array<std::int32_t, rq::words> r{};
  // Preset to -1, so an answer that `dkgds1` does not fill in reads as unknown, which
  // `recovery_action` turns into action 4.
  r[rq::status] = -1;  // the shadow state: 0 a usable copy remains, 1 none
  r[rq::id] = lid;
  r[rq::sequence] = seqno;
  dkgds1(r.data());
  return r[rq::status];
}

// Decides in two steps. Some codes settle the action alone; the listed databank codes go on to a
// choice by databank. Code -16141 on TRANSDB with attribute 3 and a usable shadow gives 8, while
// the same code on SYSDB gives 4.
std::int32_t recovery_action(std::int32_t code, std::int32_t lid, std::int32_t attr, std::int32_t seqno,
                             std::int32_t counter) {
  const bool attr_5 = attr == 5;
  const bool attr_5_or_6 = attr == 5 || attr == 6;
  switch (code) {
    case 0:
      return 1;
    case -16150:
    case -16160:
    case -16144:
      return attr_5 ? 3 : 4;
    case -18013:
      return 8;
    case -16141: case -16142: case -16143: case -16147: case -16148: case -16149:
    case -16187: case -16182: case -16159: case -16193: case -18012:
      break;
    // An unlisted code, positive ones included, gives action 4, which `dsgbs2` records as a failed
    // start.
    default:
      return 4;
  }
  switch (lid) {
    case sysdb_lid:
      // Only attribute 5 gives 3 for this code; attribute 6 gives 7 here, though it gives 3 for
      // the other codes on SYSDB.
      if (code == -16159) return attr_5 ? 3 : 7;
      return attr_5_or_6 ? 3 : 4;
    case transdb_lid: {
      // Tested before the attributes, so this code gives 9 whatever attribute was recorded.
      if (code == -18012) return 9;
      if (attr_5_or_6) return 3;
      const std::int32_t state = databank_state(lid, seqno);
      // State -1 gives 4, state 0 gives 8, state 1 gives 6 and anything higher gives 5.
      return state < 0 ? 4 : state == 0 ? 8 : state == 1 ? 6 : 5;
    }
    case logdb_lid:
      if (attr_5_or_6 || counter == 0) {
        // Both ways out of this branch also end a pending alternation, so the next LOGDB error
        // with a counter starts again at 8.
        logdb_retry_given = false;
        return attr_5_or_6 ? 3 : 5;
      }
      // `exchange` reads and sets the flag in one step. The first call finds false and answers 8,
      // the second finds true, clears it and answers 3, and the third answers 8 again.
      if (!logdb_retry_given.exchange(true)) return 8;
      logdb_retry_given = false;
      return 3;
    case sqldb_lid:
      return 5;
    default:
      // A listed code on any other databank gives 1, so it does not keep the engine from running.
      return 1;
  }
}

}  // namespace
}  // namespace tavik::services::engine

using namespace tavik::exec;
using namespace tavik::services::engine;

TAVIK_API void dsics2(std::int32_t* status) {
  status[0] = check_server_block(dscsp2);
  // Runs only after the block has passed the check.
  if (status[0] == 0) dscsr2();
}

TAVIK_API void dsini2(std::int32_t* status) {
  // `status` brings the start mode in and takes the result out, so the mode must be saved before
  // the first write.
  const std::int32_t mode = status[0];
  std::int32_t system = 0;
  const std::int32_t result = build_system_record(mode, system);
  status[0] = result;
  if (result == 0) return;
  if (system != 0 && system_record() != system) {
    // Not yet in the pool header (only the SIIA can fail before, and it leaves nothing):
    // nobody could find or free it later.
    free_record(system);
  } else if (system != 0) {
    // A published SYS that failed to start says so to whoever inspects it next.
    LockHold hold(&pw(system, sys::s));
    pw(system, sys::rvec) = result;
    pw(system, sys::system_status) = system_status::start_failed;
  }
  // Only the generator's own process ends at a start error; an application that starts the
  // engine inside its process gets the error back.
  post_event("DSINI2", result, generator_mode(mode) ? tavik::event_fatal_error : tavik::event_error);
}

TAVIK_API void dsosy2(std::int32_t* status) {
  const std::int32_t system = system_record();
  status[0] = system == 0 ? tavik::services::code::invalid_system : open_sysdb(system);
}

TAVIK_API void dsgbs2(std::int32_t* status, std::int32_t* action) {
  namespace rc = recovery;
  const std::int32_t system = system_record();
  if (system == 0) {
    // With no SYS only the action and the status are answered; the other words of the record stay
    // as the caller left them.
    action[rc::action] = 4;
    status[0] = system_status::start_failed;
    return;
  }
  // Held to the end, including a possible kernel query for TRANSDB, so that the action and the new
  // status rest on the same RVEC fields.
  LockHold hold(&pw(system, sys::s));
  action[rc::rvec] = pw(system, sys::rvec);
  action[rc::rvec_lid] = pw(system, sys::rvec_lid);
  action[rc::rvec_seqno] = pw(system, sys::rvec_seqno);
  action[rc::rvec_attribute] = pw(system, sys::rvec_attribute);
  std::int32_t a = 1;
  // A running engine gets action 1 without a look at RVEC, so an old code left there cannot start
  // a recovery or advance the LOGDB alternation.
  if (pw(system, sys::system_status) == system_status::running) {
    action[rc::kind] = rc::kind_running;
  } else {
    action[rc::kind] = rc::kind_start_status;
    a = recovery_action(pw(system, sys::rvec), pw(system, sys::rvec_lid), pw(system, sys::rvec_attribute),
                        pw(system, sys::rvec_seqno), pw(system, sys::rvec_counter));
  }
  action[rc::action] = a;
  pw(system, sys::gbs_action) = a;
  // Action 1 gives running, 2 and 4 give a failed start, and the rest, such as 6 or 8, leave the
  // engine open for recovery only.
  pw(system, sys::system_status) = a == 1                ? system_status::running
                                   : a == 2 || a == 4   ? system_status::start_failed
                                                        : system_status::recovery_only;
  status[0] = pw(system, sys::system_status);
}

TAVIK_API void dsbeg2_c(std::int32_t* status, std::int32_t mode) {
  status[0] = begin(mode);
  // dsgbs2 chooses the recovery from RVEC: every error of the begin must be there.
  if (const std::int32_t system = system_record(); status[0] < 0 && system != 0) pw(system, sys::rvec) = status[0];
}
TAVIK_API void dsbeg2(std::int32_t* status, const std::int32_t* mode) { dsbeg2_c(status, *mode); }


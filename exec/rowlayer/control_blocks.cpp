// Table and index control blocks: building them from table definitions, opening their
// kernel tables, and the stepwise open and close of a table with its constraint partners.
#include "exec/rowlayer/control_blocks.h"

#include <array>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/key_search.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/text/event_log.h"

namespace tavik::exec::rowlayer {

using cb::w;

// The lock lasts as long as the object, so every return path of a function that holds one gives it
// back. find_dcb relies on this for its return in the locked scope.
Hold::Hold(std::int32_t* semaphore) : semaphore_(semaphore) { mdrenq(semaphore_); }
Hold::~Hold() { mdrdeq(semaphore_); }

// Gives 0 while the SQL pool or its system record does not exist yet. The callers that can run
// that early test for it before they touch a bucket.
std::int32_t tcb_list() {
  if (dbdyn2 == nullptr) return 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  return system == 0 ? 0 : w(system, sys::tcb_list);
}

// Null when there is no hash table. The lock is only located here; taking it is the caller's part.
std::int32_t* tcb_bucket_lock(std::int32_t tcb) {
  const std::int32_t list = tcb_list();
  return list == 0 ? nullptr : cb::lock_of_bucket(list, cb::bucket_of_tcb(tcb));
}

// Hashes the TNAME itself, so it gives the lock of a named TCB only. An unnamed one is hashed by
// its pool index, and its lock comes from tcb_bucket_lock.
std::int32_t* bucket_lock_of_tname(std::int32_t tname) {
  const std::int32_t list = tcb_list();
  return list == 0 ? nullptr
                   : cb::lock_of_bucket(list, hash_list::bucket_of(tname, w(list, hash_list::bucket_count)));
}

// Takes no lock: the caller holds the bucket's lock (bucket_lock_of_tname) during the call and for
// as long as it relies on the TCB staying chained. Returns 0 when no TCB of the bucket has the
// TNAME.
std::int32_t find_tcb(std::int32_t tname) {
  const std::int32_t list = tcb_list();
  if (list == 0) return 0;
  std::int32_t t = cb::head_of_bucket(list, hash_list::bucket_of(tname, w(list, hash_list::bucket_count)));
  while (t != 0 && w(t, tcb::tname) != tname) t = w(t, tcb::next);
  return t;
}

// Unlike find_tcb, it takes the bucket lock itself for the walk. The lock is given back on return,
// so the caller holds nothing on the DCB it receives.
std::int32_t find_dcb(std::int32_t lid) {
  if (dbdyn2 == nullptr) return 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t list = system == 0 ? 0 : w(system, sys::dcb_list);
  if (list == 0) return 0;
  const std::int32_t bucket = hash_list::bucket_of(lid, w(list, hash_list::bucket_count));
  Hold hold(cb::lock_of_bucket(list, bucket));
  std::int32_t d = cb::head_of_bucket(list, bucket);
  while (d != 0 && w(d, dcb::lid) != lid) d = w(d, dcb::next);
  return d;
}

namespace cb {

std::int32_t allocate(std::int32_t words) { return pool_allocate(words); }

void release(std::int32_t p) { pool_free(p); }

// Declared [[noreturn]], so control must not come back from dgass1_c; falling off the end here
// would be undefined behaviour.
void internal_error(std::string_view text) {
  dgass1_c(0, text.data(), static_cast<std::int32_t>(text.size()));
}

// Needs an existing hash table, since the list index is used without a test for 0.
std::int32_t bucket_of_tcb(std::int32_t tcb) {
  const std::int32_t tname = w(tcb, tcb::tname);
  const std::int32_t list = tcb_list();
  // Unnamed TCBs all carry the same TNAME value and would crowd into one bucket, so their pool
  // index is hashed instead: index 4000 is hashed as 1000. The result must stay the same while the
  // TCB is chained, or it would be sought under the wrong lock and head.
  return hash_list::bucket_of(tname == tcb::unnamed ? tcb / 4 : tname, w(list, hash_list::bucket_count));
}

std::int32_t* lock_of_bucket(std::int32_t list, std::int32_t bucket) {
  return &w(list, hash_list::lock_of(w(list, hash_list::lock_stride), bucket));
}

std::int32_t& head_of_bucket(std::int32_t list, std::int32_t bucket) {
  return w(list, hash_list::head_of(w(list, hash_list::head_stride), bucket));
}

void fill_block(std::int32_t* block, std::int32_t control_block) {
  // TCB and ICB keep the identification at the same words.
  static_assert(tcb::lid == icb::lid && tcb::reclen == icb::reclen);
  // Only the identification words are written. The function or option word and the rest of the
  // block are left for the caller to set.
  for (std::int32_t k = ktb::lid; k <= ktb::reclen; ++k) block[k] = w(control_block, tcb::lid + k - ktb::lid);
}

std::int32_t table_of_referenced(std::int32_t icb) {
  // Loaded once, so that the test for 0 and the use below see the same value even if a walker of
  // the partner table changes the link in between.
  const std::int32_t ref = pair_link(icb, icb::refcb).load();
  if (ref == 0) return 0;
  // Equal names mean that the foreign key references the parent's primary key. With FK_TNAME 50
  // and FK_XNAME 50 the link is the parent's TCB itself; with FK_XNAME 57 it is the ICB of index
  // 57, whose TCB word leads to the table.
  return w(icb, icb::fk_xname) == w(icb, icb::fk_tname) ? ref : w(ref, icb::tcb);
}

namespace {

// Takes the kernel's answer into a TCB or an ICB: its identification words but TNAME, which
// is set before the block is chained and never changes (lookups read it under the bucket
// lock only, not under the S that the open holds here).
void take_identification(std::int32_t control_block, const std::int32_t* block) {
  static_assert(tcb::lid == icb::lid && tcb::tname == icb::tname && tcb::reclen == icb::reclen);
  for (std::int32_t k = ktb::lid; k <= ktb::reclen; ++k) {
    if (k != ktb::tname) w(control_block, tcb::lid + k - ktb::lid) = block[k];
  }
}

// The kernel's open function: the partner's read access 4 is the kernel's shared 3.
constexpr std::int32_t kernel_function(std::int32_t mode) { return mode == 4 ? 3 : mode; }

// Closes a kernel table whose open is being undone; its result is of no further use.
void undo_open(std::int32_t* block) {
  // A fresh block rather than the one of the open: apart from the three words set below, the close
  // gets zeros, its mode included, and the caller's block stays as the open left it.
  std::array<std::int32_t, ktb::words> c{};
  c[kernel::close_block::databank_id] = block[ktb::lid];
  c[kernel::close_block::entry] = block[ktb::tbl];
  c[kernel::close_block::check] = block[ktb::tname];
  dkclt1(c.data());
}

// Opens the kernel table of the block (function, LID, TYPE, TNAME and lengths filled) and
// reads its collation value: 0 or the error.
std::int32_t open_and_read_collation(std::int32_t* block, std::int32_t* collver) {
  dkopt1(block);
  // The same word carried the function in and now carries the answer: positive for a lock
  // conflict, negative for a kernel error, 0 for an open table. On the first two nothing is open,
  // so nothing is undone.
  const std::int32_t r = block[ktb::result];
  if (r > 0) return code::table_locked_by_cursor;
  if (r < 0) return rebase(r);
  std::array<std::int32_t, ktb::words> g{};
  g[kernel::compare_block::entry] = block[ktb::tbl];
  g[kernel::compare_block::check] = block[ktb::tname];
  dkgcv1(g.data(), collver);
  if (g[kernel::compare_block::result] != 0) {
    // The caller takes an error to mean that no table is open, so the open is taken back before
    // the error is returned. After 0 the caller owns the open table.
    undo_open(block);
    return rebase(g[kernel::compare_block::result]);
  }
  return 0;
}

}  // namespace

// A named TCB opens its existing table, an unnamed one creates a table. The TCB takes the kernel's
// identification only at the end, so a failed open does not leave the entry of a closed table in
// it.
std::int32_t open_table(std::int32_t mode, std::int32_t t) {
  std::array<std::int32_t, ktb::words> block{};
  fill_block(block.data(), t);
  block[ktb::tbl] = 0;
  // The lengths the table definition promised, kept to be compared with those the kernel puts into
  // the block.
  const std::int32_t keylen = w(t, tcb::keylen);
  const std::int32_t reclen = w(t, tcb::reclen);
  if (w(t, tcb::tname) != tcb::unnamed) {
    block[ktb::result] = kernel_function(mode);
    if (const std::int32_t r = open_and_read_collation(block.data(), &w(t, tcb::collver)); r != 0) return r;
    // Rows would be read and written with the wrong layout if the stored table had other lengths
    // than the definition, so such a table is closed again and refused.
    if (block[ktb::keylen] != keylen || block[ktb::reclen] != reclen) {
      undo_open(block.data());
      return code::invalid_descriptor;
    }
  } else {
    // Integer division makes the limit 110: type 109 gives 10 and option 0, type 110 gives 11 and
    // option 2.
    block[ktb::create_option] = block[ktb::type] / 10 > 10 ? 2 : 0;
    dkcrt1(block.data());
    if (block[ktb::result] != 0)
      return block[ktb::result] > 0 ? code::table_locked_by_cursor : rebase(block[ktb::result]);
    w(t, tcb::open_status) = 1;
  }
  // Checked for both branches. The table is open by now, so refusing it means closing it first.
  if (keylen <= 0 || reclen <= 0) {
    undo_open(block.data());
    return code::invalid_descriptor;
  }
  take_identification(t, block.data());
  return 0;
}

namespace {

// Key and record length of an index from its descriptor (word 0 without QRECLEN).
struct IndexLengths {
  // Bytes up to and including the last base-key item; 0 when the descriptor has none.
  std::int32_t key = 0;
  // Bytes of all items together.
  std::int32_t record = 0;
};
// Items of 4, 8 and 2 bytes, of which the second is a base-key item, give key 12 and record 14:
// the key length is the running record length at the last base-key item, so items in front of it
// count as key too.
IndexLengths index_lengths(std::int32_t i) {
  const std::int32_t descriptor = i + icb::xd;
  // After the first open, word 0 holds the descriptor's length plus QRECLEN. With 20 words and a
  // QRECLEN of 300 it reads 320, and the subtraction gives 20 again; before the first open QRECLEN
  // is 0 and nothing is taken off.
  const std::int32_t words = w(descriptor, xd::length) - w(i, icb::qreclen);
  IndexLengths out;
  // Stops at the end mark or when no whole item fits any more, so a descriptor without an end mark
  // is not read beyond its length.
  for (std::int32_t k = xd::first_item; k + xd::item_words <= words && w(descriptor, k) != xd::end;
       k += xd::item_words) {
    const std::int32_t kind = w(descriptor, k + xd::item_kind);
    const std::int32_t length =
        kind == xd::seven_byte_kind || kind == -xd::seven_byte_kind ? 7 : w(descriptor, k + xd::item_length);
    out.record += length;
    if (kind == xd::kind_base_key) out.key = out.record;
  }
  return out;
}

}  // namespace

// The lengths come from the descriptor and the LID from the table's TCB, because add_index fills
// neither into the ICB; take_identification puts them there once the open has succeeded.
std::int32_t open_index(std::int32_t mode, std::int32_t i) {
  const IndexLengths lengths = index_lengths(i);
  const std::int32_t qreclen = tda::row_buffer_size(lengths.record);
  std::array<std::int32_t, ktb::words> block{};
  block[ktb::result] = kernel_function(mode);
  block[ktb::lid] = w(w(i, icb::tcb), tcb::lid);
  block[ktb::type] = icb::index_type;
  block[ktb::tname] = w(i, icb::tname);
  block[ktb::keylen] = lengths.key;
  block[ktb::reclen] = lengths.record;
  if (const std::int32_t r = open_and_read_collation(block.data(), &w(i, icb::collver)); r != 0) return r;
  // The kernel's lengths must agree with those computed from the descriptor, from which the row
  // buffer size is derived as well.
  if (block[ktb::keylen] != lengths.key || block[ktb::reclen] != lengths.record) {
    undo_open(block.data());
    return code::invalid_descriptor;
  }
  // Word 0 of the descriptor carries the row buffer size from now on, as its readers expect.
  if (w(i, icb::qreclen) == 0) w(i + icb::xd, xd::length) += qreclen;
  // Stored after the test above, which takes 0 to mean that the size is not yet in word 0. A later
  // open of the same ICB therefore does not add it a second time.
  w(i, icb::qreclen) = qreclen;
  take_identification(i, block.data());
  return 0;
}

namespace {

// The option goes in and the result comes back in the same word. Only a negative result is an
// error; the table entry word is then kept, as the kernel table was not closed, and it is cleared
// otherwise.
std::int32_t close_kernel(std::int32_t option, std::int32_t control_block, std::int32_t tbl_word) {
  std::array<std::int32_t, ktb::words> block{};
  fill_block(block.data(), control_block);
  block[ktb::result] = option;
  dkclt1(block.data());
  if (block[ktb::result] < 0) return rebase(block[ktb::result]);
  w(control_block, tbl_word) = 0;
  return 0;
}

}  // namespace

std::int32_t close_table(std::int32_t option, std::int32_t t) { return close_kernel(option, t, tcb::tbl); }
std::int32_t close_index(std::int32_t option, std::int32_t i) { return close_kernel(option, i, icb::tbl); }

// Releases only this table's own records. REFCB and ICB words in the records of partner tables are
// not touched, so they must no longer point here.
void free_chains(std::int32_t t) {
  for (std::int32_t i = w(t, tcb::icb); i != 0;) {
    // Read before the release, after which the record's words may no longer be used.
    const std::int32_t next = w(i, icb::next);
    release(i);
    i = next;
  }
  for (std::int32_t f = w(t, tcb::ficb); f != 0;) {
    const std::int32_t next = w(f, ficb::next);
    release(f);
    f = next;
  }
  release(w(t, tcb::lobcols));
  // With the heads cleared, another call finds empty chains. build_chains depends on that, as it
  // calls this before a build and again after a failed one.
  w(t, tcb::icb) = 0;
  w(t, tcb::ficb) = 0;
  w(t, tcb::lobcols) = 0;
  w(t, tcb::fk_access_mode) = 0;
}

namespace {

std::int32_t find_icb(std::int32_t t, std::int32_t tname) {
  std::int32_t i = w(t, tcb::icb);
  while (i != 0 && w(i, icb::tname) != tname) i = w(i, icb::next);
  return i;
}

// One index entry at `entry` of the definition: builds and pushes the ICB.
std::int32_t add_index(std::int32_t t, const std::int32_t* entry) {
  const std::int32_t length = entry[tdef::index_xd];
  // A negative length counts as no descriptor here, which keeps the allocation valid; build_from
  // refuses the entry afterwards.
  const std::int32_t i = allocate(icb::words + (length > 0 ? length : 0));
  if (i == 0) return code::pool_exhausted;
  // Pushed at the head, so the chain runs in the reverse order of the definition. Once chained,
  // the ICB is released by free_chains if a later entry fails.
  w(i, icb::next) = w(t, tcb::icb);
  w(t, tcb::icb) = i;
  w(i, icb::tcb) = t;
  w(i, icb::ixtype) = entry[tdef::entry_kind];
  w(i, icb::tname) = entry[tdef::index_tname];
  w(i, icb::type) = icb::index_type;
  // The partner's block is not known yet. For a child in the same table add_referenced_by sets the
  // link later; other partners are linked outside the build.
  w(i, icb::fk_open_status) = icb::fk_unlinked;
  w(i, icb::fk_tname) = entry[tdef::index_fk_tname];
  w(i, icb::fk_xname) = entry[tdef::index_fk_xname];
  w(i, icb::dirty) = entry[tdef::index_dirty];
  w(i, icb::constraint_sysid) = entry[tdef::index_constraint_sysid];
  // The length counts the descriptor's word 0, which holds that length, so the copy starts with
  // it.
  if (length > 0) std::memcpy(&w(i, icb::xd), entry + tdef::index_xd, 4 * static_cast<std::size_t>(length));
  return 0;
}

// One referenced-by entry: builds and pushes the FICB, linked at once when the child is
// this table.
std::int32_t add_referenced_by(std::int32_t t, const std::int32_t* entry) {
  const std::int32_t key = entry[tdef::ref_key];
  // The referenced key is the primary key when it bears the table's own TNAME, else one of its
  // indexes, whose ICB must already be chained.
  const std::int32_t ref = key == w(t, tcb::tname) ? t : find_icb(t, key);
  if (ref == 0) return code::constraint_info;
  const std::int32_t f = allocate(ficb::words);
  if (f == 0) return code::pool_exhausted;
  w(f, ficb::refcb) = ref;
  w(f, ficb::fk_open_status) = icb::fk_unlinked;
  w(f, ficb::fk_tname) = entry[tdef::ref_child_table];
  w(f, ficb::fk_xname) = entry[tdef::ref_child_index];
  w(f, ficb::next) = w(t, tcb::ficb);
  w(t, tcb::ficb) = f;
  // A table that references itself has both ends of the pair at hand, so the FICB gets the child's
  // ICB and that ICB the referenced block. The FICB is already chained, so free_chains releases it
  // if the child index is not found.
  if (entry[tdef::ref_child_table] == w(t, tcb::tname)) {
    const std::int32_t child = find_icb(t, entry[tdef::ref_child_index]);
    if (child == 0) return code::constraint_info;
    pair_link(f, ficb::icb).store(child);
    pair_link(child, icb::refcb).store(ref);
  }
  return 0;
}

std::int32_t add_lob_columns(std::int32_t t, const std::int32_t* entry) {
  const std::int32_t n = entry[tdef::lob_count];
  if (n <= 0) return 0;
  // One word for the count and one for each pair, enough even if every pair is of a LOB type. Of
  // three pairs with two LOB types, two are stored and the count is 2.
  const std::int32_t list = allocate(n + 1);
  if (list == 0) return code::pool_exhausted;
  w(t, tcb::lobcols) = list;
  std::int32_t stored = 0;
  for (std::int32_t k = 0; k < n && stored < n; ++k) {
    const std::int32_t type = entry[tdef::lob_pairs + 2 * k];
    if (type >= tdef::lob_type_first && type <= tdef::lob_type_last) {
      w(list, lob_columns::first + stored++) = entry[tdef::lob_pairs + 2 * k + 1];
    }
  }
  w(list, lob_columns::count) = stored;  // pairs of other types are skipped, and not counted
  return 0;
}

// The definition is read in a fixed order: index entries, referenced-by entries, at most one LOB
// entry, the end mark. Any other kind in a place ends its loop and fails the last test.
std::int32_t build_from(std::int32_t t, const std::int32_t* d) {
  std::int32_t at = tdef::first_entry;
  for (std::int32_t kind = d[at];
       kind >= icb::kind_index && kind <= icb::kind_foreign_key_no_action && kind != tdef::referenced_by;
       kind = d[at]) {
    if (icb::is_foreign_key(kind)) w(t, tcb::fk_access_mode) = tcb::in_constraint;
    if (const std::int32_t r = add_index(t, d + at); r != 0) return r;
    // Must precede the advance below, which a negative length would shorten or turn backwards.
    if (d[at + tdef::index_xd] < 0) return code::du_inconsistent;
    // The fixed part is index_xd words long and the descriptor follows it: a descriptor of 12
    // words moves the position by index_xd + 12.
    at += d[at + tdef::index_xd] + tdef::index_xd;
  }
  // Comes after all index entries, because add_referenced_by looks up the referenced key and a
  // child of the same table among the ICBs built above.
  for (; d[at] == tdef::referenced_by; at += tdef::ref_words) {
    w(t, tcb::fk_access_mode) = tcb::in_constraint;
    if (const std::int32_t r = add_referenced_by(t, d + at); r != 0) return r;
  }
  if (d[at] == tdef::lob_entry) {
    if (const std::int32_t r = add_lob_columns(t, d + at); r != 0) return r;
    // Passes over all pairs of the entry, including those that add_lob_columns did not store.
    at += tdef::lob_pairs + 2 * d[at + tdef::lob_count];
  }
  return d[at] == tdef::end ? 0 : code::du_inconsistent;
}

}  // namespace

std::int32_t build_chains(std::int32_t t, std::int32_t dcb, const std::int32_t* d) {
  // Tested before anything is freed, so a missing definition or one of another kind leaves the TCB
  // as it was.
  if (d == nullptr || (d[tdef::kind] != tcb::primary_key && d[tdef::kind] != tcb::generated_key)) {
    return code::du_inconsistent;
  }
  free_chains(t);
  w(t, tcb::ixtype) = d[tdef::kind];
  w(t, tcb::lid) = d[tdef::lid];
  w(t, tcb::type) = d[tdef::type];
  w(t, tcb::keylen) = d[tdef::keylen];
  w(t, tcb::reclen) = d[tdef::reclen];
  w(t, tcb::constraint_sysid) = d[tdef::constraint_sysid];
  w(t, tcb::dcb) = dcb;
  w(t, tcb::trans_mode) = dcb != 0 ? w(dcb, dcb::trans_mode) : 0;
  const std::int32_t r = build_from(t, d);
  // A TCB has either all its chains or none: what was built before the error is released again.
  if (r != 0) free_chains(t);
  return r;
}

// Pushes the ICB only. FK_ACCESS_MODE, which build_from sets for a foreign key, stays as it is.
std::int32_t add_index_entry(std::int32_t t, const std::int32_t* entry) { return add_index(t, entry); }

}  // namespace cb
}  // namespace tavik::exec::rowlayer

namespace tavik::exec::rowlayer::cb {
namespace {

// Opens a table for reading as an index table, reads its collation value and closes it: 0 or
// the error.
std::int32_t read_collation_value(std::int32_t lid, std::int32_t tname, std::int32_t key_length,
                                  std::int32_t record_length, std::int32_t* value) {
  constexpr std::int32_t read_access = 4;
  constexpr std::int32_t index_table_type = 2;
  std::array<std::int32_t, ktb::words> block{};
  block[ktb::result] = kernel_function(read_access);
  block[ktb::lid] = lid;
  block[ktb::type] = index_table_type;
  block[ktb::tname] = tname;
  block[ktb::keylen] = key_length;
  block[ktb::reclen] = record_length;
  // On an error the table is already closed again, so only the successful path goes on to the
  // close below.
  if (const std::int32_t r = open_and_read_collation(block.data(), value); r != 0) return r;
  std::array<std::int32_t, kernel::close_block::words> c{};
  c[kernel::close_block::databank_id] = lid;
  c[kernel::close_block::entry] = block[ktb::tbl];
  c[kernel::close_block::check] = tname;
  dkclt1(c.data());
  // The mode word carries the close's result back. A failed close is reported although the
  // collation value has been read.
  return c[kernel::close_block::mode] != 0 ? rebase(c[kernel::close_block::mode]) : 0;
}

}  // namespace
}  // namespace tavik::exec::rowlayer::cb

TAVIK_API void duxcv0_c(std::int32_t* status, std::int32_t* value, std::int32_t lid, std::int32_t tname,
                        std::int32_t key_length, std::int32_t record_length) {
  *status = tavik::exec::rowlayer::cb::read_collation_value(lid, tname, key_length, record_length, value);
}

// Each duclt1 call does one step on the same control record and leaves a positive status while
// more remain. A status of 0 or an error ends the loop; the result is 0 or that error, never the
// positive status.
std::int32_t tavik::exec::rowlayer::close_until_done(std::int32_t* tda, std::int32_t* control) {
  std::int32_t first = 0;
  do {
    duclt1(tda, control);
    if (tda[tavik::exec::tda::status] < 0 && first == 0) first = tda[tavik::exec::tda::status];
  } while (tda[tavik::exec::tda::status] > 0);
  return first;
}

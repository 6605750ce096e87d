// Record insert, update and delete (record_change.h).
//
// A Change validates the handle and the record length, holds the databank root page,
// and descends level by level: each page is held while its parent still is, restructured
// by the split and merge routines when the change could not be made in it, and searched
// for the key. At the leaf the record is inserted, replaced or removed with block moves
// inside the page. An update of the record the thread's last fetch of the table found,
// with the table unchanged since, is made where the fetch found it, without the descent
// (at_remembered; not for a synchronous change). Every fill, entry length, record count
// and slot used to move bytes is checked against the page first: a damaged page is
// reported (-42, logged) and left as it was.
#include "kernel/dkbtrs/record_change.h"

#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkreos/page_reorganise.h"
#include "kernel/dkveds/data_page_guard.h"
#include "runtime/files/compress.h"

namespace tavik::kernel {
namespace {

using table_detail::te;
using Request = std::array<std::int32_t, request::words>;
using Reorganise = std::int32_t (*)(std::int32_t*, const std::uint8_t*, std::int32_t*, std::int32_t*);

constexpr std::int32_t header = btree_page::header_bytes;
constexpr std::int32_t slot = btree_page::slot_bytes;
// Deeper trees than this are not built by any page size: a directory record that says
// so is damaged.
constexpr std::int32_t max_height = 64;
// Answer of one descent of an update that met a stale stored length: descend again.
constexpr std::int32_t descend_again = std::numeric_limits<std::int32_t>::min();
// Answer of an update that cannot take the place a fetch found: descend from the root.
constexpr std::int32_t not_remembered = descend_again + 1;

enum class Kind { insert, update, remove };

using Page = BtreePage;

class Change {
 public:
  Change(Kind kind, std::int32_t function, std::int32_t* block, bool return_existing, bool guarded)
      : kind_(kind), function_(function), cb_(block), return_existing_(return_existing), guarded_(guarded) {}

  std::int32_t run();

 private:
  std::uint8_t* record() const { return reinterpret_cast<std::uint8_t*>(cb_ + change_block::record); }
  const std::uint8_t* plain_or_packed() const { return method_ != 0 ? packed_.data() : record(); }
  std::int32_t stored_bytes() const { return method_ != 0 ? r_ : length_; }

  std::int32_t change(std::int32_t before);
  std::int32_t at_remembered(std::int32_t before);
  std::int32_t first_page(std::int32_t root);
  std::int32_t reorganisation_test(bool leaf, std::int32_t before) const;
  bool leaf_in_range(const std::uint8_t* inherited) const;
  // Copies the key of the parent's entry before `position` into `to`: its address there.
  const std::uint8_t* keep_bound(std::array<std::uint8_t, max_record_bytes>& to,
                                 std::int32_t position) const {
    const Page parent{parent_, d_[descent::index_page_bytes]};
    std::memcpy(to.data(), parent.at(position - btree_page::index_entry_length(k_)),
                static_cast<std::size_t>(k_));
    return to.data();
  }
  std::int32_t at_leaf(bool found, std::int32_t before);
  std::int32_t insert(bool found);
  std::int32_t update(bool found, std::int32_t before);
  std::int32_t remove(bool found);
  std::int32_t remove_last_page();
  std::int32_t finish_leaf();
  // Synchronous: the leaf held as current_ may be named by the parent held as parent_ under
  // an id the disk does not know yet (moved or split by a reorganisation, this descent's or
  // an earlier one's): written alone, the change would reach the disk only with the
  // parent's next write. The leaf's wait for the parent (its write dependency) shows that
  // only until the leaf's first write, which may come alone (out of the pool's way, or
  // before a write of the parent that failed) and leaves the parent differing from the
  // disk. So the parent is written after the leaf while the leaf waits for it or while it
  // is changed in the pool at all.
  bool synchronous_reach() const {
    return mode_ == change_mode::synchronous && parent_ > 0 &&
           (dkipd0_c(parent_) != page_status::clean ||
            dkgpa0_c(bcb_field_code::write_dependency, current_) == dkgpa0_c(bcb_field_code::bcb, parent_));
  }

  Reorganise reorganiser(bool leaf) const {
    const bool records = method_ != 0 && leaf;
    if (work_) return records ? dkwrv0 : dkwre0;
    return records ? dkrev0 : dkreo0;
  }
  Page current_page() const {
    const bool leaf = d_[descent::level] == d_[descent::height];
    return {current_, leaf ? d_[descent::data_page_bytes] : d_[descent::index_page_bytes]};
  }
  bool has_dependency(std::int32_t buffer) const {
    return dkgpa0_c(bcb_field_code::write_dependency, buffer) != 0;
  }
  static void release(std::int32_t& buffer, std::int32_t mode = put_mode::change_release) {
    if (buffer > 0) dkput0_c(mode, buffer);
    buffer = 0;
  }
  void release_all() {
    release(current_);
    release(parent_);
  }
  std::int32_t write_through(std::int32_t& buffer, std::int32_t page_id, std::int32_t bytes) {
    Request r{};
    r[request::databank] = databank_;
    r[request::page_id] = page_id;
    r[request::page_bytes] = bytes;
    const std::int32_t rc = dkwrp0_c(r.data(), write_mode::through, buffer);
    buffer = 0;
    return rc;
  }
  std::int32_t free_held(std::int32_t& buffer, std::int32_t page_id, std::int32_t bytes) {
    Request r{};
    r[request::databank] = databank_;
    r[request::page_id] = page_id;
    r[request::page_bytes] = bytes;
    const std::int32_t rc = dkfre0_c(r.data(), buffer);
    buffer = 0;
    return rc;
  }
  // Reports `code` with a value: logged as an error of the databank, or returned only.
  std::int32_t report(std::int32_t code, std::int32_t value, bool logged) const {
    dkerr0_c(function_, code, logged ? report_error : report_caller_only, &value, databank_);
    return code;
  }
  // Errors the caller may have provoked are logged only for a change of a commit group.
  std::int32_t group_error(std::int32_t code, std::int32_t value) const {
    return report(code, value, mode_ > 0);
  }
  std::int32_t length_error(std::int32_t value) const {
    if (mode_ == change_mode::quiet) return 0;
    return group_error(err::record_length_invalid, value);
  }
  std::int32_t damaged(std::int32_t page_id) {
    release_all();
    return report(err::corrupt, page_id, true);
  }

  const Kind kind_;
  const std::int32_t function_;
  std::int32_t* const cb_;
  const bool return_existing_;
  // The leaf is checked while the databank's data pages are unchecked (dkins0_c, dkdel1).
  const bool guarded_;

  std::int32_t mode_ = 0;
  std::int32_t entry_ = 0;
  std::int32_t databank_ = 0;
  bool work_ = false;
  std::int32_t method_ = 0;
  std::int32_t length_ = 0;
  std::int32_t k_ = 0;
  std::vector<std::uint8_t> packed_;
  std::int32_t r_ = 0;
  std::int32_t actual_ = 0;  // update: the stored length found at the leaf
  std::array<std::int32_t, descent::words> d_{};
  std::int32_t parent_ = 0;
  std::int32_t current_ = 0;
  // Synchronous: the parent may name the leaf under an id new on the disk, so the parent
  // stays held and is written after the leaf (synchronous_reach).
  bool parent_after_leaf_ = false;
};

// --- Common start -------------------------------------------------------------------------------

std::int32_t Change::run() {
  mode_ = cb_[change_block::mode];
  entry_ = cb_[change_block::entry];
  if (!valid_table_handle(entry_, cb_[change_block::check])) {
    dkerr0_c(function_, err::invalid_table_id, report_caller_only, &entry_, csp_word(csp::no_databank));
    return err::invalid_table_id;
  }
  databank_ = te(entry_, table_entry::databank);
  work_ = table_detail::dbce_word(databank_, dbce::kind) == table_detail::kind_work;
  if (work_) mode_ = change_mode::plain;
  method_ = te(entry_, table_entry::compression);
  length_ = cb_[change_block::record_length];
  if (method_ != 0) {
    if (length_ < 1 || length_ > max_record_bytes) return length_error(length_);
    packed_.resize(static_cast<std::size_t>(length_ + compress_room));
    std::int32_t r = length_ + compress_room;
    lrzip1_c(packed_.data(), 0, &r, record(), 0, length_, method_);
    if (r < 1) return length_error(length_);
    r_ = r;
  }
  std::int32_t before = cb_[change_block::stored_length];
  std::int32_t rc = kind_ == Kind::update ? at_remembered(before) : not_remembered;
  if (rc == not_remembered) rc = change(before);
  // A parent kept for its write after the leaf is let go on every way out that left the
  // leaf unchanged.
  release(parent_);
  if (rc == descend_again) {
    rc = change(actual_);
    release(parent_);
  }
  // A second stale length cannot happen: the leaf was just read. Should the page have
  // changed meanwhile all the same, the change is refused rather than looped.
  if (rc == descend_again) rc = report(err::corrupt, d_[descent::page_id], true);
  return rc;
}

// One descent from the root page to the leaf, and the change there.
std::int32_t Change::change(std::int32_t before) {
  parent_after_leaf_ = false;
  const std::int32_t root_id = te(entry_, table_entry::root_page);
  std::int32_t root = 0;
  {
    table_detail::Page held;
    if (const std::int32_t rc = table_detail::hold_directory(entry_, get_mode::change, held); rc != 0)
      return rc;
    root = held.buffer();
    held.forget();
  }
  parent_ = root;
  const std::int32_t directory = directory_record_word(root, entry_);
  auto record_word = [&](std::size_t field) { return kw(directory + static_cast<std::int32_t>(field / 4)); };
  if (record_word(tdr::record_length) != length_) {
    release(parent_);
    return length_error(length_);
  }
  if (kind_ == Kind::update && (before < 0 || before - compress_room > length_)) {
    release(parent_);
    dkerr0_c(function_, err::before_length_invalid, report_caller_only, &before, databank_);
    return err::before_length_invalid;
  }
  k_ = record_word(tdr::key_length);
  const std::int32_t height = record_word(tdr::height);
  const std::int32_t data_bytes = record_word(tdr::data_page_bytes);
  const std::int32_t index_bytes = record_word(tdr::index_page_bytes);
  if (k_ < 1 || k_ > length_ || length_ > max_record_bytes || height < 0 || height > max_height ||
      pool_of_size(data_bytes) == 0 || pool_of_size(index_bytes) == 0 ||
      btree_page::index_entry_length(k_) > index_bytes - header) {
    return damaged(root_id);
  }
  if (!empty_mark_ok(height, record_word(tdr::root_page))) return damaged(root_id);
  if (height == 0) {
    if (kind_ != Kind::insert) {
      release(parent_);
      return change_no_record;
    }
    return first_page(root);
  }

  d_ = {};
  d_[descent::databank] = databank_;
  d_[descent::key_length] = k_;
  d_[descent::parent_page] = root_id;
  d_[descent::directory_word] = directory;
  d_[descent::height] = height;
  d_[descent::record_bytes] = r_;
  d_[descent::index_page_bytes] = index_bytes;
  d_[descent::data_page_bytes] = data_bytes;
  d_[descent::compression] = method_;
  d_[descent::key_description] = te(entry_, table_entry::key_description);
  const std::uint8_t* key = record();
  std::int32_t child = kw(directory + directory_word::root_page);
  // The lower bound of the subtree the descent is in is the key of the entry before the
  // one chosen in the parent, read where it lies while the parent is held. Where the
  // chosen entry is the parent's first, the bound is the one from higher up (`inherited`,
  // null at the tree's left edge), copied out of its page before that page is released;
  // and so is a bound in the parent before a reorganisation may move the parent's
  // entries. Either way the bound is the key the search above saw.
  std::array<std::uint8_t, max_record_bytes> kept;
  const std::uint8_t* inherited = nullptr;
  for (std::int32_t level = 1;; ++level) {
    d_[descent::level] = level;
    bool leaf = level == d_[descent::height];
    d_[descent::page_bytes] = leaf ? data_bytes : index_bytes;
    if (!child_id_ok(child, d_[descent::parent_page])) return damaged(d_[descent::parent_page]);
    d_[descent::page_id] = child;
    const std::int32_t got = dkget0_c(d_.data(), get_mode::change);
    if (got < 0) {
      release(parent_);
      return got;
    }
    current_ = got;
    // The position the search chose in the parent; none at the root.
    std::int32_t above = level > 1 ? d_[descent::position] : 0;
    if (leaf && guarded_) {
      const std::uint8_t* bound = level > 1 ? Page{parent_, index_bytes}.at(d_[descent::position]) : nullptr;
      if (const std::int32_t rc = guard_data_page({function_, databank_, child, current_page().bytes(), bound,
                                                   k_, length_, method_, d_[descent::key_description]});
          rc != 0) {
        release_all();
        return rc;
      }
    }
    const std::int32_t test = reorganisation_test(leaf, before);
    if (test < 0) return damaged(d_[descent::page_id]);
    // A leaf reached through an index entry holds that entry's range; a sound leaf of
    // another range would take the record in the wrong place, or answer "no record".
    // Checked before the reorganisation moves anything of it: two comparisons a change.
    // Neither is left to the searches. The parent's search bisects: of the entries on
    // either side of the key it compares the one it probed last and takes the other's
    // side from the page's order, and the leaf is searched only after the reorganisation
    // this check must precede. On a sound tree the two would agree; on the damaged one the
    // check is for, the order taken on trust is what may be wrong, and a leaf of another
    // range would pass.
    if (leaf && level > 1 && !leaf_in_range(inherited)) return damaged(d_[descent::page_id]);
    if (test > 0) {
      if (above > btree_page::empty_fill) inherited = keep_bound(kept, above);
      above = 0;
      const std::int32_t rc = reorganiser(leaf)(d_.data(), key, &parent_, &current_);
      if (rc < 0) {
        parent_ = 0;
        current_ = 0;
        if (mode_ > 0) dkerr0_c(function_, rc, report_repeated, &d_[descent::page_id], databank_);
        return rc;
      }
      level = d_[descent::level];
      leaf = level == d_[descent::height];
      d_[descent::page_bytes] = leaf ? data_bytes : index_bytes;
    }
    if (leaf && mode_ > 0 && has_dependency(current_)) dkmrk0_c(mode_, mark_code::join_commit, parent_);
    parent_after_leaf_ = leaf && synchronous_reach();
    // An index page is searched with its parent still held while a bound lies there.
    if ((leaf || above <= btree_page::empty_fill) && (kind_ != Kind::remove || d_[descent::height] != 1) &&
        !parent_after_leaf_) {
      release(parent_);
    }
    const Page page = current_page();
    const std::int32_t kd = d_[descent::key_description];
    const std::int32_t found = leaf && method_ != 0 ? dkfnv0_c(d_.data(), key, page.bytes().data(), kd)
                                                    : dkfnd0_c(d_.data(), key, page.bytes().data(), kd);
    if (found < 0) {
      release_all();
      return report(search_failure_code(found, leaf), d_[descent::page_id], true);
    }
    if (leaf) return at_leaf(found > 0, before);
    const std::int32_t position = d_[descent::position];
    if (position + btree_page::index_entry_length(k_) > page.fill()) {
      release_all();
      return report(err::corrupt_index_page, d_[descent::page_id], true);
    }
    child = page.word(position + k_);
    // The entry before the chosen one bounds the subtree below from beneath; the first
    // entry keeps the bound from above. A reorganisation of an index page moves entries
    // between index pages only, never a leaf's range, so a bound taken above stays sound.
    if (position == btree_page::empty_fill && above > btree_page::empty_fill)
      inherited = keep_bound(kept, above);
    release(parent_);
    d_[descent::parent_page] = d_[descent::page_id];
    parent_ = current_;
    current_ = 0;
  }
}

// An update of the record this thread's last equal-key fetch of the table found, made
// where the fetch found it, without a descent (table_internal.h, RememberedPosition):
// taken while the epoch and the table's change count stand where the fetch read them,
// the count read again with the page held for the change, and moved before the page is
// changed. A change of the table by any thread, a rollback's among them, moves the count
// before it touches a page, and a page leaves the tree only through a change or what moves
// the epoch: the record is then where the fetch found it, and the key compared in the page
// checks a page that may have been read again from the disk. The page is taken only while
// the pool still has it: held by id, without its parent, it may have been freed since the
// epoch was read, and a freed page read back into the pool would stay there under its id
// for the allocator to find as a damaged bitmap. The epoch is read again with the page
// held, for a file copied over the databank's meanwhile. Uncompressed tables, outside
// commit groups (whose marks need the parent page) and synchronous changes (which may have
// to write the parent after the leaf, synchronous_reach; a forced write costs far more
// than the descent): the record keeps its length and place. not_remembered when the
// update must descend; else the update's answer.
std::int32_t Change::at_remembered(std::int32_t before) {
  table_detail::RememberedPosition* seen = table_detail::remembered_position(entry_);
  if (seen == nullptr || method_ != 0 || mode_ > 0 || mode_ == change_mode::synchronous ||
      seen->record_length != length_ || before < 0 || before - compress_room > length_ ||
      seen->epoch != table_shape_epoch.load(std::memory_order_acquire)) {
    return not_remembered;
  }
  d_ = {};
  d_[descent::databank] = databank_;
  d_[descent::page_id] = seen->page_id;
  d_[descent::page_bytes] = seen->data_page_bytes;
  d_[descent::data_page_bytes] = seen->data_page_bytes;
  d_[descent::level] = 1;
  d_[descent::height] = 1;
  d_[descent::position] = seen->position;
  k_ = seen->key_length;
  const std::int32_t got = dkget0_c(d_.data(), get_mode::change_if_held);
  if (got <= 0) return not_remembered;
  current_ = got;
  const Page page = current_page();
  const std::int32_t at = seen->position;
  const bool same = table_change_count(entry_).load(std::memory_order_acquire) == seen->changes &&
                    seen->epoch == table_shape_epoch.load(std::memory_order_acquire) &&
                    fixed_page_ok(seen->data_page_bytes, k_, page.entry_length(), page.fill()) &&
                    page.entry_length() == length_ && at >= header && at <= page.fill() - length_ &&
                    (at - header) % length_ == 0 &&
                    std::memcmp(page.at(at), record(), static_cast<std::size_t>(k_)) == 0;
  if (!same) {
    release(current_);
    return not_remembered;
  }
  // When no other change began since the fetch read the count, the fetch's finding stands
  // for the tree as this update leaves it (a record replaced where it was): the next
  // equal-key fetch of the table may look in this leaf first.
  if (move_table_change_count(entry_) == seen->changes) ++seen->changes;
  return update(true, before);
}

// 1 when the page must be restructured before the change enters it, 0 when not, -1 when
// its figures lie outside it.
std::int32_t Change::reorganisation_test(bool leaf, std::int32_t before) const {
  const Page page = current_page();
  const std::int32_t size = leaf ? d_[descent::data_page_bytes] : d_[descent::index_page_bytes];
  const std::int32_t f = page.fill();
  if (leaf && method_ != 0) {
    if (!compressed_page_sound(page.bytes())) return -1;
    const std::int32_t n = page.count();
    switch (kind_) {
      case Kind::insert:
        return f + r_ + slot * (n + 2) > size ? 1 : 0;
      case Kind::update:
        return r_ > before && f + (r_ - before) + slot * (n + 2) > size ? 1 : 0;
      case Kind::remove:
        return f - r_ + slot * (n + 1) < size / 2 ? 1 : 0;
    }
  }
  const std::int32_t e = page.entry_length();
  if (!fixed_page_ok(size, k_, e, f) || e != (leaf ? length_ : btree_page::index_entry_length(k_))) return -1;
  switch (kind_) {
    case Kind::insert:
      return f + e > size ? 1 : 0;
    case Kind::update:
      return method_ != 0 && r_ > before && f + e > size ? 1 : 0;
    case Kind::remove:
      return f - e < size / 2 ? 1 : 0;
  }
  return 0;
}

// The range check of the leaf the descent reached, with the parent held and its chosen
// entry in the descent block: above the entry before that one, or above `inherited`
// where it is the parent's first, and at most the chosen entry. Once reorganisation_test
// has passed the leaf's header, a fixed page's entries are known to be whole records
// that fill it exactly, so its first and last are taken as they lie.
bool Change::leaf_in_range(const std::uint8_t* inherited) const {
  const Page parent{parent_, d_[descent::index_page_bytes]};
  const std::int32_t at = d_[descent::position];
  const std::uint8_t* lower =
      at > btree_page::empty_fill ? parent.at(at - btree_page::index_entry_length(k_)) : inherited;
  const std::uint8_t* upper = parent.at(at);
  const Page page = current_page();
  const std::int32_t kd = d_[descent::key_description];
  if (method_ != 0) return leaf_keys_in_range(page.bytes(), k_, method_, kd, lower, upper);
  const std::int32_t fill = page.fill();
  if (fill == btree_page::empty_fill) return true;
  return fixed_leaf_keys_in_range(page.at(header), page.at(fill - length_), k_, kd, lower, upper);
}

// --- The first page of a table ------------------------------------------------------------------

std::int32_t Change::first_page(std::int32_t root) {
  const std::int32_t directory = directory_record_word(root, entry_);
  const std::int32_t data_bytes = kw(directory + static_cast<std::int32_t>(tdr::data_page_bytes / 4));
  const std::int32_t root_id = te(entry_, table_entry::root_page);
  const std::int32_t bytes = stored_bytes();
  if (header + bytes + (method_ != 0 ? 2 * slot : 0) > data_bytes) {
    release(parent_);
    return group_error(err::disk_full_21, root_id);
  }
  Request rq{};
  rq[request::databank] = databank_;
  rq[request::page_bytes] = data_bytes;
  std::int32_t leaf = dkhld0_c(rq.data(), allocate_with_buffer);
  if (leaf < 0) {
    release(parent_);
    return leaf == err::disk_full_21 ? group_error(leaf, root_id) : leaf;
  }
  const std::int32_t leaf_id = rq[request::page_id];
  const Page page(leaf, data_bytes);
  page.set_word(btree_page::entry_length, length_);
  std::memcpy(page.at(header), plain_or_packed(), static_cast<std::size_t>(bytes));
  page.set_fill(header + bytes);
  if (method_ != 0) {
    page.set_count(1);
    page.set_slot_start(1, header);
    dkbsb0_c(data_bytes, leaf);
  } else {
    dkbsb0_c(header + bytes, leaf);
  }
  if (mode_ == change_mode::synchronous) {
    if (write_through(leaf, leaf_id, data_bytes) < 0) {
      release(parent_);
      return report(err::data_io_undefined, leaf_id, true);
    }
    kw(directory + directory_word::root_page) = leaf_id;
    kw(directory + directory_word::height) = 1;
    if (write_through(parent_, root_id, databank_page_bytes) < 0)
      return report(err::root_io_undefined, root_id, true);
    return 0;
  }
  kw(directory + directory_word::root_page) = leaf_id;
  kw(directory + directory_word::height) = 1;
  // The root page must not reach the disk naming a page that is not there yet.
  if (!work_) dkmrk0_c(parent_, mark_code::precede, leaf);
  if (mode_ > 0) {
    dkmrk0_c(mode_, mark_code::join_commit, leaf);
    dkmrk0_c(mode_, mark_code::join_commit, parent_);
  }
  release(leaf, put_mode::changed);
  release(parent_, put_mode::changed);
  return 0;
}

// --- At the leaf ----------------------------------------------------------------------------

std::int32_t Change::at_leaf(bool found, std::int32_t before) {
  const Page page = current_page();
  const bool sound =
      method_ != 0 ? compressed_page_sound(page.bytes())
                   : fixed_page_ok(d_[descent::data_page_bytes], k_, page.entry_length(), page.fill()) &&
                         page.entry_length() == length_;
  if (!sound) return damaged(d_[descent::page_id]);
  const std::int32_t position = d_[descent::position];
  const bool in_page = method_ != 0 ? position >= 1 && position <= page.count() + (found ? 0 : 1)
                                    : position >= header && position <= page.fill() - (found ? length_ : 0) &&
                                          (position - header) % length_ == 0;
  if (!in_page) return damaged(d_[descent::page_id]);
  switch (kind_) {
    case Kind::insert:
      return insert(found);
    case Kind::update:
      return update(found, before);
    case Kind::remove:
      return remove(found);
  }
  return 0;
}

std::int32_t Change::insert(bool found) {
  const Page page = current_page();
  const std::int32_t size = d_[descent::data_page_bytes];
  const std::int32_t position = d_[descent::position];
  const std::int32_t f = page.fill();
  if (found) {
    if (return_existing_) {
      if (method_ == 0) {
        std::memcpy(record(), page.at(position), static_cast<std::size_t>(length_));
      } else {
        const std::int32_t start = page.slot_start(position);
        std::int32_t produced = length_;
        lrzun1_c(record(), 0, &produced, page.bytes().data(), start, page.record_end(position) - start,
                 method_);
        if (produced != length_) return damaged(d_[descent::page_id]);
      }
    }
    release(current_);
    return change_key_exists;
  }
  if (method_ != 0) {
    const std::int32_t n = page.count();
    if (size - slot * (n + 2) < f + r_) {
      release(current_);
      return group_error(err::disk_full_21, d_[descent::page_id]);
    }
    const std::int32_t start = position <= n ? page.slot_start(position) : f;
    std::memmove(page.at(start + r_), page.at(start), static_cast<std::size_t>(f - start));
    for (std::int32_t i = n; i >= position; --i) page.set_slot_start(i + 1, page.slot_start(i) + r_);
    page.set_slot_start(position, start);
    std::memcpy(page.at(start), packed_.data(), static_cast<std::size_t>(r_));
    page.set_count(n + 1);
    page.set_fill(f + r_);
    dkbsb0_c(size, current_);
  } else {
    if (f + length_ > size) {
      release(current_);
      return group_error(err::disk_full_21, d_[descent::page_id]);
    }
    std::memmove(page.at(position + length_), page.at(position), static_cast<std::size_t>(f - position));
    std::memcpy(page.at(position), record(), static_cast<std::size_t>(length_));
    page.set_fill(f + length_);
    dkbsb0_c(f + length_, current_);
  }
  return finish_leaf();
}

std::int32_t Change::update(bool found, std::int32_t before) {
  const Page page = current_page();
  const std::int32_t size = d_[descent::data_page_bytes];
  const std::int32_t position = d_[descent::position];
  const std::int32_t f = page.fill();
  if (!found) {
    release(current_);
    return change_no_record;
  }
  if (method_ == 0) {
    std::memcpy(page.at(position), record(), static_cast<std::size_t>(length_));
    dkbsb0_c(f, current_);
    return finish_leaf();
  }
  const std::int32_t n = page.count();
  const std::int32_t start = page.slot_start(position);
  const std::int32_t end = page.record_end(position);
  const std::int32_t actual = end - start;
  if (actual != before && f + r_ - actual + slot * (n + 2) > size) {
    // The caller's stored length was stale: the pages above were restructured for the
    // wrong growth. Descend again with the length found here.
    release(current_);
    actual_ = actual;
    return descend_again;
  }
  const std::int32_t delta = r_ - actual;
  if (size - slot * (n + 1) < f + delta) {
    release(current_);
    return group_error(err::disk_full_21, d_[descent::page_id]);
  }
  std::memmove(page.at(end + delta), page.at(end), static_cast<std::size_t>(f - end));
  for (std::int32_t i = position + 1; i <= n; ++i) page.set_slot_start(i, page.slot_start(i) + delta);
  std::memcpy(page.at(start), packed_.data(), static_cast<std::size_t>(r_));
  page.set_fill(f + delta);
  dkbsb0_c(size, current_);
  return finish_leaf();
}

std::int32_t Change::remove(bool found) {
  const Page page = current_page();
  const std::int32_t size = d_[descent::data_page_bytes];
  const std::int32_t position = d_[descent::position];
  const std::int32_t f = page.fill();
  if (!found) {
    release_all();
    return change_no_record;
  }
  const bool only_record = method_ != 0 ? page.count() == 1 : f - header == length_;
  if (d_[descent::height] == 1 && only_record) return remove_last_page();
  if (method_ != 0) {
    const std::int32_t n = page.count();
    const std::int32_t start = page.slot_start(position);
    const std::int32_t end = page.record_end(position);
    const std::int32_t gone = end - start;
    std::memmove(page.at(start), page.at(end), static_cast<std::size_t>(f - end));
    for (std::int32_t i = position; i < n; ++i) page.set_slot_start(i, page.slot_start(i + 1) - gone);
    page.set_count(n - 1);
    page.set_fill(f - gone);
    dkbsb0_c(size, current_);
  } else {
    std::memmove(page.at(position), page.at(position + length_),
                 static_cast<std::size_t>(f - position - length_));
    page.set_fill(f - length_);
    dkbsb0_c(f - length_, current_);
  }
  if (!parent_after_leaf_) release(parent_);
  return finish_leaf();
}

// The only record of a one-page table: the table becomes empty and its page is freed,
// never before the root page that stops naming it is on disk.
std::int32_t Change::remove_last_page() {
  const std::int32_t directory = d_[descent::directory_word];
  const std::int32_t root_id = te(entry_, table_entry::root_page);
  const std::int32_t leaf_id = d_[descent::page_id];
  const std::int32_t size = d_[descent::data_page_bytes];
  kw(directory + directory_word::root_page) = 0;
  kw(directory + directory_word::height) = 0;
  if (mode_ == change_mode::synchronous) {
    if (dkgpa0_c(bcb_field_code::write_dependency, current_) == dkgpa0_c(bcb_field_code::bcb, parent_)) {
      dkmrk0_c(parent_, mark_code::drop_dependency, current_);
    }
    if (write_through(parent_, root_id, databank_page_bytes) < 0) {
      release(current_);
      return report(err::root_io_undefined, root_id, true);
    }
    return free_held(current_, leaf_id, size);
  }
  if (work_ || has_dependency(current_)) {
    if (mode_ > 0) dkmrk0_c(mode_, mark_code::join_commit, parent_);
    release(parent_, put_mode::changed);
    return free_held(current_, leaf_id, size);
  }
  if (dkrpl0_c(parent_, leaf_id, size) == 0) {
    if (mode_ > 0) dkmrk0_c(mode_, mark_code::join_commit, parent_);
    release(parent_, put_mode::changed);
    Request r{};
    r[request::databank] = databank_;
    r[request::page_id] = leaf_id;
    r[request::page_bytes] = size;
    const std::int32_t rc = dkwrp0_c(r.data(), write_mode::discard, current_);
    current_ = 0;
    return rc < 0 ? rc : 0;
  }
  if (write_through(parent_, root_id, databank_page_bytes) < 0) {
    release(current_);
    return report(err::root_io_undefined, root_id, true);
  }
  return free_held(current_, leaf_id, size);
}

std::int32_t Change::finish_leaf() {
  const std::int32_t page_id = d_[descent::page_id];
  if (mode_ == change_mode::synchronous) {
    if (write_through(current_, page_id, d_[descent::data_page_bytes]) < 0) {
      release(parent_);
      return report(err::data_io_undefined, page_id, true);
    }
    if (parent_after_leaf_) {
      // The leaf is written and waits for nothing any more: the parent's write meets no
      // hold of this thread, and puts on the disk the way to the leaf's new id.
      const std::int32_t parent_id = d_[descent::parent_page];
      const std::int32_t bytes =
          d_[descent::height] > 1 ? d_[descent::index_page_bytes] : databank_page_bytes;
      if (write_through(parent_, parent_id, bytes) < 0) {
        return report(d_[descent::height] > 1 ? err::index_io_undefined : err::root_io_undefined, parent_id,
                      true);
      }
    }
    return 0;
  }
  if (mode_ > 0) dkmrk0_c(mode_, mark_code::join_commit, current_);
  release(current_, put_mode::changed);
  return 0;
}

void run_change(Kind kind, std::int32_t function, std::int32_t* block, bool return_existing,
                bool guarded = false) {
  block[change_block::mode] = Change(kind, function, block, return_existing, guarded).run();
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkins0_c(std::int32_t* block, std::int32_t return_existing) {
  run_change(Kind::insert, fn::dkins0, block, return_existing == 1, true);
}

// The entry points dkins1 and dkind1 leave the leaf unguarded in both builds.
TAVIK_API void dkins1(std::int32_t* block) { run_change(Kind::insert, fn::dkins0, block, false); }

TAVIK_API void dkind1(std::int32_t* block) { run_change(Kind::insert, fn::dkins0, block, true); }

TAVIK_API void dkupd1(std::int32_t* block) { run_change(Kind::update, fn::dkupd1, block, false); }

TAVIK_API void dkdel1(std::int32_t* block) { run_change(Kind::remove, fn::dkdel1, block, false, true); }

TAVIK_API void dkpfu1(std::int32_t* block) {
  std::int32_t entry = block[change_block::entry];
  if (!valid_table_handle(entry, block[change_block::check])) {
    dkerr0_c(fn::dkpfu1, err::invalid_table_id, report_caller_only, &entry, csp_word(csp::no_databank));
    block[change_block::mode] = err::invalid_table_id;
    return;
  }
  const std::int32_t method = kw(entry + table_entry::compression);
  std::int32_t length = block[change_block::record_length];
  if (method == 0) {
    block[change_block::stored_length] = length;
    block[change_block::mode] = 0;
    return;
  }
  const bool quiet = block[change_block::mode] == change_mode::quiet;
  std::int32_t packed_length = 0;
  std::vector<std::uint8_t> packed;
  if (length >= 1 && length <= max_record_bytes) {
    packed_length = length + compress_room;
    packed.resize(static_cast<std::size_t>(packed_length));
    lrzip1_c(packed.data(), 0, &packed_length,
             reinterpret_cast<const std::uint8_t*>(block + change_block::record), 0, length, method);
  }
  if (packed.empty() || packed_length < 1) {
    if (!quiet) {
      dkerr0_c(fn::dkpfu1, err::record_length_invalid, report_caller_only, &length,
               kw(entry + table_entry::databank));
    }
    block[change_block::mode] = quiet ? 0 : err::record_length_invalid;
    return;
  }
  block[change_block::stored_length] = packed_length;
  block[change_block::mode] = 0;
}

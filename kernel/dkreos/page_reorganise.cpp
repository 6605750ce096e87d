// Page split and merge under the work and the careful write protocol (page_reorganise.h).
//
// One Reorganiser serves all four routines. A call classifies the current page (full or
// underfull), chooses an action with the neighbours' fills, plans the bytes to move and
// the parent's new separator key while nothing is changed yet, then (careful protocol)
// moves the pages to new ids, changes the pages and the parent, writes or registers them
// in the protocol's order, and finally finds the page where the descent goes on by
// searching the key in the parent again.
//
// Every fill, entry length, record count and slot taken from a page is checked before
// it is used: a damaged page is reported (-42, logged) and the call changes nothing.
#include "kernel/dkreos/page_reorganise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkpags/pool_internal.h"
#include "kernel/dkveds/data_page_guard.h"
#include "runtime/files/compress.h"

namespace tavik::kernel {
namespace {

using Request = std::array<std::int32_t, request::words>;
constexpr std::int32_t header = btree_page::header_bytes;
constexpr std::int32_t slot = btree_page::slot_bytes;

using Page = BtreePage;

enum class Action { none, split, merge, shift_left, shift_right };

// A page taking part in an action.
struct Held {
  std::int32_t buffer = 0;
  std::int32_t id = 0;
  std::int32_t old_id = 0;  // careful: the id before a move, while it still has to be freed
  bool moved = false;
  // Careful, index levels: the page's deferred release list, taken off it before its move
  // and freed with its old id (see hold_releases).
  std::int32_t releases = 0;
  // Careful: the commit group the page was in before its move (0: none), which a move
  // leaves behind with the old id.
  std::int32_t group = 0;
};

class Reorganiser {
 public:
  Reorganiser(std::int32_t function, bool careful, bool compressed, std::int32_t* block,
              const std::uint8_t* key, std::int32_t* parent, std::int32_t* current)
      : function_(function),
        careful_(careful),
        compressed_(compressed),
        b_(block),
        key_(key),
        parent_(*parent),
        current_(*current) {}

  std::int32_t run();

 private:
  // --- Page operations ---------------------------------------------------------------------
  Request request_for(std::int32_t page_id, std::int32_t bytes) const {
    Request r{};
    r[request::databank] = b_[descent::databank];
    r[request::page_id] = page_id;
    r[request::page_bytes] = bytes;
    return r;
  }
  std::int32_t failed(const Request& r) {
    b_[descent::code] = r[request::code];
    b_[descent::os_error] = r[request::os_error];
    return r[request::code];
  }
  // Holds a page of this level for change into `buffer`: 0 or the code.
  std::int32_t hold(std::int32_t page_id, std::int32_t& buffer) {
    b_[descent::page_id] = page_id;
    const std::int32_t got = dkget0_c(b_, get_mode::change);
    if (got < 0) return got;
    buffer = got;
    return 0;
  }
  static void release(std::int32_t& buffer, std::int32_t mode = put_mode::change_release) {
    if (buffer > 0) dkput0_c(mode, buffer);
    buffer = 0;
  }
  std::int32_t write(std::int32_t& buffer, std::int32_t page_id, std::int32_t bytes, std::int32_t mode) {
    auto r = request_for(page_id, bytes);
    const std::int32_t rc = dkwrp0_c(r.data(), mode, buffer);
    if (rc < 0 || mode != write_mode::keep) buffer = 0;  // a failed write drops its hold
    return rc < 0 ? failed(r) : 0;
  }
  std::int32_t free_page(std::int32_t page_id, std::int32_t bytes, std::int32_t& buffer) {
    auto r = request_for(page_id, bytes);
    const std::int32_t rc = dkfre0_c(r.data(), buffer);
    buffer = 0;
    return rc < 0 ? failed(r) : 0;
  }
  bool has_dependency(std::int32_t buffer) const {
    return dkgpa0_c(bcb_field_code::write_dependency, buffer) != 0;
  }
  // The commit group of the held page in `buffer` (0: none).
  static std::int32_t group_of(std::int32_t buffer) {
    const std::int32_t b = dkgpa0_c(bcb_field_code::bcb, buffer);
    return kw(b + bcb::group_state) == group_state::commit ? kw(b + bcb::group_sequence) : 0;
  }
  // The error of a failed write of a page of this level.
  std::int32_t copy_io_undefined() const { return leaf_ ? err::data_io_undefined : err::index_io_undefined; }
  std::int32_t report(std::int32_t code, std::int32_t page_id) {
    dkerr0_c(function_, code, report_error, &page_id, b_[descent::databank]);
    b_[descent::code] = code;
    return code;
  }
  void release_all() {
    release(x_.buffer);
    release(y_.buffer);
    release(parent_);
    current_ = 0;
  }
  std::int32_t damaged(std::int32_t page_id) {
    release_all();
    return report(err::corrupt, page_id);
  }
  // Holds the neighbour of C that the parent's entry at byte `position` names (`id`),
  // never a page the descent already holds as `other`: 0, or the code that ends the
  // descent with everything released.
  std::int32_t hold_neighbour(Held& page, std::int32_t position, std::int32_t id, std::int32_t other);

  Page level_page(std::int32_t buffer) const { return {buffer, p_}; }
  Page parent_page() const { return {parent_, b_[descent::index_page_bytes]}; }
  std::int32_t child_at(std::int32_t position) const { return parent_page().word(position + k_); }
  bool sound(const Page& p) const {
    return compressed_ ? compressed_page_sound(p.bytes())
                       : fixed_page_ok(p.size(), k_, p.entry_length(), p.fill());
  }
  // A neighbour of C: sound, and with C's entry length on fixed pages.
  bool sound_neighbour(const Page& p) const {
    return sound(p) && (compressed_ || p.entry_length() == c_entry_length_);
  }
  bool full(const Page& p) const {
    if (compressed_) return p.fill() + r_ + slot * (p.count() + 2) > p_;
    return p.fill() + p.entry_length() > p_;
  }

  // --- Decisions ---------------------------------------------------------------------------
  std::int32_t new_level();
  std::int32_t collapse();
  std::int32_t choose_for_full();
  std::int32_t choose_for_underfull();

  // --- Actions -----------------------------------------------------------------------------
  enum class Plan { ready, nothing, damaged };
  Plan plan();
  bool plan_split();
  bool plan_shift_left();
  bool plan_shift_right();
  bool take_separator(const Page& page, std::int32_t page_id, std::int32_t entry_or_slot);
  std::int32_t act();
  std::int32_t write_merged_children();
  std::int32_t write_children(const Held& page);
  std::int32_t careful_moves();
  static void hold_releases(Held& page);
  static void restore_releases(Held& page);
  std::int32_t move(Held& page);
  std::int32_t complete_right_move();
  void register_moves();
  void change_pages();
  void change_parent();
  std::int32_t finish_work();
  std::int32_t finish_registered();
  std::int32_t finish_written();
  void defer_to_parent();
  std::int32_t written_failed(std::int32_t code);
  std::int32_t given_up(std::int32_t code);
  std::int32_t continue_descent();

  const std::int32_t function_;
  const bool careful_;
  const bool compressed_;
  std::int32_t* const b_;
  const std::uint8_t* const key_;
  std::int32_t& parent_;
  std::int32_t& current_;

  std::int32_t p_ = 0;   // page size of the level
  std::int32_t k_ = 0;   // key length
  std::int32_t r_ = 0;   // compressed length of the record of the change
  std::int32_t ep_ = 0;  // parent entry length
  std::int32_t pf_ = 0;  // parent fill
  std::int32_t c_entry_length_ = 0;
  bool leaf_ = false;

  Action action_ = Action::none;
  Held x_;                       // the left page of the pair (C until an action chooses otherwise)
  Held y_;                       // the right page
  std::int32_t y_position_ = 0;  // byte offset of Y's entry in the parent
  // The plan: bytes (fixed) or the record number (compressed) that decides the move.
  std::int32_t amount_ = 0;
  bool new_separator_ = false;
  std::vector<std::uint8_t> separator_;
  std::int32_t damaged_id_ = 0;  // a page whose record does not expand to a key
  bool registered_ = false;
  bool y_deferred_ = false;  // a merge's emptied page went on the parent's deferred list
};

// --- Entry and classification ----------------------------------------------------------------

std::int32_t Reorganiser::run() {
  pool_detail::add(kw(careful_ ? area::careful_reorganisations : area::work_reorganisations), 1);
  p_ = compressed_ ? b_[descent::data_page_bytes] : b_[descent::page_bytes];
  k_ = b_[descent::key_length];
  r_ = b_[descent::record_bytes];
  leaf_ = b_[descent::level] == b_[descent::height];
  x_.buffer = current_;
  x_.id = b_[descent::page_id];
  const Page c = level_page(x_.buffer);
  if (!sound(c)) return damaged(x_.id);
  c_entry_length_ = c.entry_length();
  const bool is_full = full(c);
  if (b_[descent::level] <= 1) {
    if (is_full) {
      if (const std::int32_t rc = new_level(); rc != 0) return rc;
      action_ = Action::split;
      return act();
    }
    if (compressed_ || b_[descent::height] == 1 || c.fill() - k_ > header + btree_page::child_bytes) return 0;
    return collapse();
  }
  const Page parent = parent_page();
  ep_ = parent.entry_length();
  pf_ = parent.fill();
  const std::int32_t position = b_[descent::position];
  if (!fixed_page_ok(parent.size(), k_, ep_, pf_) || ep_ != btree_page::index_entry_length(k_) ||
      position < header || position + ep_ > pf_ || (position - header) % ep_ != 0) {
    return damaged(b_[descent::parent_page]);
  }
  return is_full ? choose_for_full() : choose_for_underfull();
}

// --- Root cases ---------------------------------------------------------------------------------

// A full root: a new root page N with one entry (the high key, leading to the old root)
// becomes the parent, and C is split below it.
std::int32_t Reorganiser::new_level() {
  const std::int32_t index_bytes = b_[descent::index_page_bytes];
  const std::int32_t ep = btree_page::index_entry_length(k_);
  auto r = request_for(0, index_bytes);
  const std::int32_t n = dkhld0_c(r.data(), allocate_with_buffer);
  if (n < 0) {
    release_all();
    return failed(r);
  }
  const std::int32_t n_id = r[request::page_id];
  const Page page(n, index_bytes);
  page.set_word(btree_page::entry_length, ep);
  page.set_fill(header + ep);
  const std::int32_t filled = dkigr0_c(key_fill_high, b_[descent::key_description], page.bytes().data(),
                                       btree_page::first_entry, 0, k_);
  b_[descent::code] = filled;
  const std::int32_t directory = b_[descent::directory_word];
  if (filled != 0) {
    std::int32_t new_root = n;
    free_page(n_id, index_bytes, new_root);
    release_all();
    return filled;
  }
  page.set_word(header + k_, kw(directory + directory_word::root_page));
  dkbsb0_c(header + ep, n);
  const std::int32_t height = kw(directory + directory_word::height);
  std::int32_t n_buffer = n;
  if (!careful_) {
    dkput0_c(put_mode::changed_keep, n);
    kw(directory + directory_word::root_page) = n_id;
    kw(directory + directory_word::height) = height + 1;
    release(parent_, put_mode::changed_quiet);
  } else {
    if (const std::int32_t rc = write(n_buffer, n_id, index_bytes, write_mode::keep); rc < 0) {
      release_all();
      return rc;
    }
    if (has_dependency(x_.buffer)) {
      if (const std::int32_t rc = write(x_.buffer, x_.id, p_, write_mode::keep); rc < 0) {
        release(n_buffer);
        release_all();
        return rc;
      }
    }
    kw(directory + directory_word::root_page) = n_id;
    kw(directory + directory_word::height) = height + 1;
    if (write(parent_, b_[descent::parent_page], databank_page_bytes, write_mode::through) < 0) {
      release(n_buffer);
      release_all();
      return report(err::root_io_undefined, b_[descent::parent_page]);
    }
  }
  parent_ = n_buffer;
  b_[descent::parent_page] = n_id;
  ++b_[descent::level];
  ++b_[descent::height];
  leaf_ = b_[descent::level] == b_[descent::height];
  ep_ = ep;
  pf_ = header + ep;
  b_[descent::entry_length] = ep;
  b_[descent::fill] = pf_;
  y_position_ = pf_;
  b_[descent::position] = y_position_;
  return 0;
}

// A root index page with a single entry: its child becomes the root, the tree one level
// lower. The descent goes on in the new root without a search in the parent.
std::int32_t Reorganiser::collapse() {
  const Page c = level_page(x_.buffer);
  if (c.fill() != header + c.entry_length() || c.entry_length() != btree_page::index_entry_length(k_)) {
    return damaged(x_.id);
  }
  const std::int32_t child = c.word(c.fill() - btree_page::child_bytes);
  if (!child_id_ok(child, b_[descent::parent_page], x_.id)) return damaged(x_.id);
  const std::int32_t directory = b_[descent::directory_word];
  const std::int32_t index_bytes = b_[descent::index_page_bytes];
  kw(directory + directory_word::root_page) = child;
  const std::int32_t height = --b_[descent::height];
  kw(directory + directory_word::height) = height;
  const bool leaf_root = b_[descent::level] == height;
  const std::int32_t child_bytes = leaf_root ? b_[descent::data_page_bytes] : index_bytes;
  const std::int32_t root_page = b_[descent::parent_page];
  if (!careful_) {
    dkput0_c(put_mode::changed_keep, parent_);
    if (const std::int32_t rc = free_page(x_.id, index_bytes, x_.buffer); rc < 0) {
      release_all();
      return rc;
    }
  } else if (!leaf_root) {
    if (write(parent_, root_page, databank_page_bytes, write_mode::keep) < 0) {
      release_all();
      return report(err::root_io_undefined, root_page);
    }
    if (const std::int32_t rc = free_page(x_.id, index_bytes, x_.buffer); rc < 0) {
      release_all();
      return rc;
    }
  }
  b_[descent::page_bytes] = child_bytes;
  std::int32_t next = 0;
  if (const std::int32_t rc = hold(child, next); rc < 0) {
    release_all();
    return rc;
  }
  if (careful_ && leaf_root) {
    if (has_dependency(next)) {
      if (const std::int32_t rc = write(next, child, child_bytes, write_mode::keep); rc < 0) {
        release_all();
        return rc;
      }
    }
    if (write(parent_, root_page, databank_page_bytes, write_mode::keep) < 0) {
      release(next);
      release_all();
      return report(err::root_io_undefined, root_page);
    }
    if (const std::int32_t rc = free_page(x_.id, index_bytes, x_.buffer); rc < 0) {
      release(next);
      release_all();
      return rc;
    }
  }
  current_ = next;
  b_[descent::page_id] = child;
  return 0;
}

// --- Choosing the action ------------------------------------------------------------------------

std::int32_t Reorganiser::hold_neighbour(Held& page, std::int32_t position, std::int32_t id,
                                         std::int32_t other) {
  page.id = id;
  if (!child_id_ok(id, b_[descent::parent_page], other)) return damaged(b_[descent::parent_page]);
  if (const std::int32_t rc = hold(id, page.buffer); rc < 0) {
    release_all();
    return rc;
  }
  const Page neighbour = level_page(page.buffer);
  if (!sound_neighbour(neighbour)) return damaged(id);
  // A leaf that the background check has not read yet is checked against its entry's key
  // before anything of it is moved.
  if (careful_ && leaf_) {
    if (const std::int32_t rc = guard_data_page({function_, b_[descent::databank], id, neighbour.bytes(),
                                                 parent_page().at(position), k_, c_entry_length_,
                                                 compressed_ ? b_[descent::compression] : 0,
                                                 b_[descent::key_description]});
        rc != 0) {
      release_all();
      b_[descent::code] = rc;
      return rc;
    }
  }
  // A leaf neighbour holds its entry's range, as the leaf the change reached does: a
  // sound leaf of another range would have its records moved under the wrong keys.
  if (leaf_) {
    const Page parent = parent_page();
    const std::uint8_t* lower = position > header ? parent.at(position - ep_) : nullptr;
    if (!leaf_keys_in_range(neighbour.bytes(), k_, compressed_ ? b_[descent::compression] : 0,
                            b_[descent::key_description], lower, parent.at(position))) {
      return damaged(id);
    }
  }
  return 0;
}

// A full page below the root: a neighbour that holds a quarter of a data area less takes
// entries from it; otherwise it is split.
std::int32_t Reorganiser::choose_for_full() {
  const Page c = level_page(x_.buffer);
  const std::int32_t threshold = c.fill() - (p_ - header) / 4;
  const std::int32_t c_position = b_[descent::position];
  y_position_ = c_position + ep_;
  if (y_position_ != pf_) {
    if (const std::int32_t rc = hold_neighbour(y_, y_position_, child_at(y_position_), x_.id); rc != 0) {
      return rc;
    }
    const Page r = level_page(y_.buffer);
    if (!compressed_) {
      if (r.fill() <= threshold) action_ = Action::shift_right;
    } else if (slot * (r.count() + 2) + r.fill() <= threshold) {
      const std::int32_t n = c.count();
      for (std::int32_t k = 1, j = n; j >= 2; ++k, --j) {
        const std::int32_t bytes = c.fill() - c.slot_start(j) + slot * k;
        if (bytes > r_ + slot) {
          if (slot * (r.count() + 1) + r.fill() + bytes + r_ + slot < p_) action_ = Action::shift_right;
          break;
        }
      }
    }
    if (action_ == Action::none) release(y_.buffer);
  }
  if (action_ == Action::none) {
    if (c_position == header) {
      action_ = Action::split;
    } else {
      y_ = x_;  // C is set aside as the right page; the left neighbour is tried
      y_position_ = c_position;
      x_ = Held{};
      // The entry before C's names the left neighbour.
      const std::int32_t left = parent_page().word(c_position - btree_page::child_bytes);
      if (const std::int32_t rc = hold_neighbour(x_, c_position - ep_, left, y_.id); rc != 0) return rc;
      const Page l = level_page(x_.buffer);
      if (!compressed_) {
        if (l.fill() <= threshold) action_ = Action::shift_left;
      } else if (slot * (l.count() + 2) + l.fill() <= threshold) {
        for (std::int32_t k = 1; k < c.count(); ++k) {
          const std::int32_t bytes = c.slot_start(k) - header + slot * k;
          if (bytes > r_ + slot) {
            if (slot * (l.count() + 1) + l.fill() + bytes + r_ + slot < p_) action_ = Action::shift_left;
            break;
          }
        }
      }
      if (action_ == Action::none) {
        release(x_.buffer);
        x_ = y_;
        y_ = Held{};
        y_position_ = c_position + ep_;
        action_ = Action::split;
      }
    }
  }
  current_ = x_.buffer;
  return act();
}

// A page below the root that a delete found less than half full: merged with a neighbour
// that fits into it, else refilled from one.
std::int32_t Reorganiser::choose_for_underfull() {
  const Page c = level_page(x_.buffer);
  const std::int32_t room = compressed_ ? p_ - c.fill() - slot * c.count() : p_ - c.entry_length() - c.fill();
  const std::int32_t c_position = b_[descent::position];
  y_position_ = c_position + ep_;
  if (y_position_ != pf_) {
    if (const std::int32_t rc = hold_neighbour(y_, y_position_, child_at(y_position_), x_.id); rc != 0) {
      return rc;
    }
    const Page r = level_page(y_.buffer);
    if (compressed_ ? slot * (r.count() + 1) + r.fill() < room : r.fill() <= room) {
      action_ = Action::merge;
    } else if (c_position == header) {
      action_ = Action::shift_left;
    } else {
      release(y_.buffer);
    }
  }
  if (action_ == Action::none) {
    if (c_position == header) {
      // The parent holds C alone: there is no neighbour to merge with or take from. The
      // page stays as it is and the descent goes on into it.
      return 0;
    }
    y_ = x_;
    y_position_ = c_position;
    x_ = Held{};
    // The entry before C's names the left neighbour.
    const std::int32_t left = parent_page().word(c_position - btree_page::child_bytes);
    if (const std::int32_t rc = hold_neighbour(x_, c_position - ep_, left, y_.id); rc != 0) return rc;
    const Page l = level_page(x_.buffer);
    action_ = (compressed_ ? slot * (l.count() + 1) + l.fill() < room : l.fill() < room)
                  ? Action::merge
                  : Action::shift_right;
  }
  current_ = x_.buffer;
  return act();
}

// --- Planning -----------------------------------------------------------------------------------
// The amounts are decided and the parent's new key for X taken before any page changes, so
// that a damaged record found on the way leaves everything as it was. A plan that would move
// nothing (or leave X empty) is given up: the descent goes on without a change.

// The key of fixed entry at `entry_or_slot` (byte offset), or the decompressed key prefix
// of compressed record `entry_or_slot`, becomes X's separator. False for a record that
// does not expand to a whole key.
bool Reorganiser::take_separator(const Page& page, std::int32_t page_id, std::int32_t entry_or_slot) {
  separator_.assign(static_cast<std::size_t>(k_), 0);
  new_separator_ = true;
  if (!compressed_) {
    std::memcpy(separator_.data(), page.at(entry_or_slot), separator_.size());
    return true;
  }
  const std::int32_t start = page.slot_start(entry_or_slot);
  const std::int32_t end = page.record_end(entry_or_slot);
  std::int32_t length = k_;
  lrzun1_c(separator_.data(), 0, &length, page.bytes().data(), start, end - start, b_[descent::compression]);
  if (length == k_) return true;
  damaged_id_ = page_id;
  return false;
}

bool Reorganiser::plan_split() {
  const Page c = level_page(x_.buffer);
  if (!compressed_) {
    const std::int32_t e = c.entry_length();
    const std::int32_t most = c.fill() - header - e;  // X keeps one entry at least
    amount_ = std::min(e * ((p_ - header) / (2 * e)), most / e * e);
    return amount_ > 0 && take_separator(c, x_.id, c.fill() - amount_ - e);
  }
  const std::int32_t n = c.count();
  if (n < 2) return false;
  const std::int32_t half = ((p_ - header) - slot * (n + 2)) / 2;
  std::int32_t k = n;
  for (std::int32_t i = 1; i < n; ++i) {
    if (slot * i + c.slot_start(i) >= half) {
      k = i;
      break;
    }
  }
  if (k >= 2 && c.slot_start(k) - half > half - c.slot_start(k - 1)) --k;
  amount_ = std::max(k, 2);
  return take_separator(c, x_.id, amount_ - 1);
}

bool Reorganiser::plan_shift_left() {
  const Page x = level_page(x_.buffer);
  const Page y = level_page(y_.buffer);
  if (!compressed_) {
    const std::int32_t e = x.entry_length();
    std::int32_t m = e * ((e + y.fill() - x.fill()) / (2 * e));
    m = std::min({m, y.fill() - header, p_ - x.fill()}) / e * e;
    amount_ = m;
    return m > 0 && take_separator(y, y_.id, header + m - e);
  }
  const std::int32_t ny = y.count();
  const std::int32_t nx = x.count();
  if (ny < 2) return false;
  const std::int32_t most = p_ - r_ - x.fill() - slot * (nx + 2);
  const std::int32_t target =
      std::min(std::max(((y.fill() - x.fill()) + r_ + slot * ((ny - nx) - 1)) / 2, r_ + slot), most);
  auto cost = [&](std::int32_t i, std::int32_t slots) { return (y.slot_start(i) - header) + slot * slots; };
  std::int32_t i = 1;
  while (cost(i, i) <= target && i < ny) ++i;
  while (i > 1 && cost(i, i - 1) >= most) {
    --i;
    if (i <= 2) break;
  }
  // Never more than X can take.
  while (i > 1 && x.fill() + cost(i, 0) + slot * (nx + i) > p_) --i;
  amount_ = i;
  return i > 1 && take_separator(y, y_.id, i - 1);
}

bool Reorganiser::plan_shift_right() {
  const Page x = level_page(x_.buffer);
  const Page y = level_page(y_.buffer);
  if (!compressed_) {
    const std::int32_t e = x.entry_length();
    std::int32_t m = e * ((e + x.fill() - y.fill()) / (2 * e));
    m = std::min({m, x.fill() - header - e, p_ - y.fill()});
    m = m / e * e;
    amount_ = m;
    return m > 0 && take_separator(x, x_.id, x.fill() - m - e);
  }
  const std::int32_t nx = x.count();
  const std::int32_t ny = y.count();
  if (nx < 2) return false;
  const std::int32_t most = p_ - r_ - y.fill() - slot * (ny + 2);
  const std::int32_t target =
      std::min(std::max(((x.fill() - y.fill()) + r_ + slot * ((nx - ny) - 1)) / 2, r_ + slot), most);
  auto cost = [&](std::int32_t j) { return (x.fill() - x.slot_start(j)) + slot * (nx - j + 1); };
  std::int32_t j = nx;
  while (j > 2 && cost(j) <= target) --j;
  while (cost(j) >= most && j < nx) ++j;
  // Never more than Y can take.
  while (j <= nx && y.fill() + cost(j) + slot * (ny + 1) > p_) ++j;
  amount_ = j;
  return j <= nx && take_separator(x, x_.id, j - 1);
}

Reorganiser::Plan Reorganiser::plan() {
  bool ready = false;
  switch (action_) {
    case Action::split:
      ready = plan_split();
      break;
    case Action::shift_left:
      ready = plan_shift_left();
      break;
    case Action::shift_right:
      ready = plan_shift_right();
      break;
    case Action::merge: {
      const Page x = level_page(x_.buffer);
      const Page y = level_page(y_.buffer);
      const std::int32_t slots = compressed_ ? slot * (x.count() + y.count() + 1) : 0;
      return x.fill() + y.fill() - header + slots <= p_ ? Plan::ready : Plan::nothing;
    }
    case Action::none:
      return Plan::nothing;
  }
  if (damaged_id_ != 0) return Plan::damaged;
  return ready ? Plan::ready : Plan::nothing;
}

// --- Carrying out the action --------------------------------------------------------------------

std::int32_t Reorganiser::act() {
  if (action_ == Action::split && pf_ + ep_ > b_[descent::index_page_bytes]) return given_up(0);
  switch (plan()) {
    case Plan::nothing:
      return given_up(0);
    case Plan::damaged:
      return damaged(damaged_id_);
    case Plan::ready:
      break;
  }
  if (action_ == Action::split) {
    auto r = request_for(0, p_);
    const std::int32_t y = dkhld0_c(r.data(), allocate_with_buffer);
    if (y < 0) {
      release(x_.buffer);
      return given_up(failed(r));
    }
    y_.buffer = y;
    y_.id = r[request::page_id];
    level_page(y).set_word(btree_page::entry_length, level_page(x_.buffer).entry_length());
  }
  if (careful_) {
    if (const std::int32_t rc = write_merged_children(); rc < 0) return given_up(rc);
    if (const std::int32_t rc = careful_moves(); rc < 0) return given_up(rc);
    registered_ = leaf_;
    register_moves();
  }
  change_pages();
  change_parent();
  std::int32_t rc = 0;
  if (!careful_) {
    rc = finish_work();
  } else {
    rc = registered_ ? finish_registered() : finish_written();
  }
  if (rc < 0) return rc;
  return continue_descent();
}

// A merge hands Y's entries to X, which reaches the disk before the parent stops naming
// Y: the children that wait for Y's write (moved or split under it and not written since)
// are written first, so that X on disk never names a page that is not there. Done before
// anything is moved or changed, so that a failure leaves the pages as they were.
std::int32_t Reorganiser::write_merged_children() {
  if (action_ != Action::merge) return 0;
  if (const std::int32_t rc = write_children(y_); rc < 0) {
    release(x_.buffer);
    release(y_.buffer);
    return rc;
  }
  return 0;
}

// The children that wait for the write of an index page about to move (or, for a merge,
// whose entries move into one that moves) go to the disk first. They need not wait for
// it: the moved page is new on the disk, and nothing there names it until the parent's
// forced write, which syncs what went to the file unforced (these children, then the
// moved pages in finish_written) before it moves a byte. At a leaf level a merged page
// has no children.
std::int32_t Reorganiser::write_children(const Held& page) {
  if (dkgpa0_c(bcb_field_code::dependent_count, page.buffer) == 0) return 0;
  auto r = request_for(0, 0);  // every pool
  return write_dependents_unforced(r.data(), page.buffer) < 0 ? failed(r) : 0;
}

// Moves the held page to a newly allocated page id: the buffer keeps its content.
std::int32_t Reorganiser::move(Held& page) {
  const std::int32_t group = group_of(page.buffer);
  auto r = request_for(page.id, p_);
  if (dkhld0_c(r.data(), page.buffer) < 0) return failed(r);
  page.old_id = page.id;
  page.id = r[request::page_id];
  page.moved = true;
  page.group = group;
  return 0;
}

// An index page about to move may name, in the pool, leaves that its copy on disk does
// not, and keep the ids that copy names on its release list. A move forgets the old copy
// and would free those ids at once, while the parent on disk still reaches them through
// it until the parent is written, and the next allocation may take one of them. The list
// is taken off the page before the move and its ids are freed where the page's old id is:
// once the parent that names the new copy is on disk, so that nothing on disk names them
// any more (finish_written; or, for a right page whose move is completed alone, with the
// parent's deferred release list). Until then they stay allocated.
void Reorganiser::hold_releases(Held& page) {
  page.releases = pool_detail::take_release_list(dkgpa0_c(bcb_field_code::bcb, page.buffer));
}

// A page that did not move gets its list back, freed when the page reaches the disk.
void Reorganiser::restore_releases(Held& page) {
  if (page.releases == 0 || page.moved || page.buffer <= 0) return;
  pool_detail::add_release_list(dkgpa0_c(bcb_field_code::bcb, page.buffer), std::exchange(page.releases, 0));
}

// At a leaf level a page moved earlier and not written since keeps its id; at index
// levels every changed page moves. A failed move leaves the pages as they were, except
// that a shift's right page already moved is completed first.
std::int32_t Reorganiser::careful_moves() {
  const bool shift = action_ == Action::shift_left || action_ == Action::shift_right;
  if (!leaf_) {
    // Written here rather than by the move's discard of the old copy, which waits for them.
    for (Held* page : {&x_, shift ? &y_ : nullptr}) {
      if (page == nullptr) continue;
      if (const std::int32_t rc = write_children(*page); rc < 0) {
        release(x_.buffer);
        release(y_.buffer);
        return rc;
      }
    }
    hold_releases(x_);
    if (shift) hold_releases(y_);
  }
  const bool move_x = !leaf_ || !has_dependency(x_.buffer);
  if (shift) {
    if (!leaf_ || !has_dependency(y_.buffer)) {
      if (const std::int32_t rc = move(y_); rc < 0) {
        restore_releases(x_);
        restore_releases(y_);
        release(x_.buffer);
        release(y_.buffer);
        return rc;
      }
    }
  }
  if (!move_x) return 0;
  const std::int32_t rc = move(x_);
  if (rc >= 0) return 0;
  restore_releases(x_);
  restore_releases(y_);
  // X is let go first: completing Y's move may write the parent, and with it the pages
  // that wait for it, which must not be held here.
  release(x_.buffer);
  std::int32_t completed = 0;
  if (action_ == Action::split) {
    free_page(y_.id, p_, y_.buffer);
  } else if (y_.moved) {
    completed = complete_right_move();
  }
  release(y_.buffer);
  return completed < 0 ? completed : rc;
}

// Y moved and X could not: Y's move is completed alone. Y's buffer holds what changed in
// it since its last write, which its old copy on disk lacks, so the tree must reach Y
// through the new copy from now on, whatever fails later. It is first registered as a
// leaf level registers its moves: the parent names the new copy in the pool, is marked
// changed and waits for it (precede mark), so that it never reaches the disk before the
// page it names, and not at all while the new copy's write fails; it joins the commit
// group Y was in, which the move left with the old id; and it takes on its deferred
// release list Y's old id and the list the move took off Y (hold_releases, the ids Y's old
// copy names that the new one does not), freed once the parent on disk names the new copy.
// The new copy and the parent are then written at once, the new copy first. Left only
// registered, the parent would be written by nothing in particular: the change goes on in
// X as often as in Y, and a change in X, which waits for nothing, does not join the parent
// to its group; once the new copy has been written alone it waits for nothing either, and
// a group's flush of a later change in it would leave out the parent, which the disk
// reaches it through. At an index level the new copy would also free at its later writes
// ids that its old copy, still named on disk, names. The path is met only when the disk
// is full, so its writes cost nothing in an ordinary load.
// A failed write of either is an I/O error of the page that stops the databank, for the
// same reasons: the parent stays in the pool waiting for the copy, and the old id stays
// allocated unless the parent's list took it. 0, or the failure of a write.
std::int32_t Reorganiser::complete_right_move() {
  pool_detail::add_release_list(dkgpa0_c(bcb_field_code::bcb, parent_), std::exchange(y_.releases, 0));
  parent_page().set_word(y_position_ + k_, y_.id);
  dkbsb0_c(pf_, parent_);
  dkmrk0_c(parent_, mark_code::precede, y_.buffer);
  if (y_.group != 0) dkmrk0_c(y_.group, mark_code::join_commit, parent_);
  dkput0_c(put_mode::changed_keep, parent_);
  if (dkrpl0_c(parent_, y_.old_id, p_) == 0) y_.old_id = 0;
  if (write(y_.buffer, y_.id, p_, write_mode::through) < 0) {
    return report(copy_io_undefined(), y_.id);
  }
  const std::int32_t parent_id = b_[descent::parent_page];
  if (write(parent_, parent_id, b_[descent::index_page_bytes], write_mode::keep) < 0) {
    return report(err::index_io_undefined, parent_id);
  }
  if (y_.old_id != 0) {
    std::int32_t none = 0;
    free_page(std::exchange(y_.old_id, 0), p_, none);
  }
  return 0;
}

// Leaf level: old ids go on the parent's deferred release list and the moved and new
// pages must reach the disk before the parent. Without a release record the call falls
// back to writing through; what is registered so far stays so.
void Reorganiser::register_moves() {
  if (!registered_) return;
  for (Held* page : {&x_, &y_}) {
    if (page->old_id == 0) continue;
    if (dkrpl0_c(parent_, page->old_id, p_) < 0) {
      registered_ = false;
      return;
    }
    page->old_id = 0;
  }
  if (action_ == Action::merge && !has_dependency(y_.buffer)) {
    if (dkrpl0_c(parent_, y_.id, p_) < 0) {
      registered_ = false;
      return;
    }
    y_deferred_ = true;
  }
  if (x_.moved) dkmrk0_c(parent_, mark_code::precede, x_.buffer);
  if (y_.moved || action_ == Action::split) dkmrk0_c(parent_, mark_code::precede, y_.buffer);
}

void Reorganiser::change_pages() {
  const Page x = level_page(x_.buffer);
  const Page y = level_page(y_.buffer);
  const std::int32_t fx = x.fill();
  const std::int32_t fy = y.fill();
  switch (action_) {
    case Action::split:
      if (!compressed_) {
        std::memcpy(y.at(header), x.at(fx - amount_), static_cast<std::size_t>(amount_));
        y.set_fill(header + amount_);
        x.set_fill(fx - amount_);
      } else {
        const std::int32_t n = x.count();
        const std::int32_t k = amount_;
        const std::int32_t cut = x.slot_start(k);
        std::memcpy(y.at(header), x.at(cut), static_cast<std::size_t>(fx - cut));
        for (std::int32_t i = 1; i <= n - k + 1; ++i)
          y.set_slot_start(i, x.slot_start(k - 1 + i) - (cut - header));
        y.set_count(n - k + 1);
        y.set_fill(header + fx - cut);
        x.set_fill(cut);
        x.set_count(k - 1);
      }
      break;
    case Action::merge:
      std::memcpy(x.at(fx), y.at(header), static_cast<std::size_t>(fy - header));
      if (compressed_) {
        const std::int32_t nx = x.count();
        const std::int32_t ny = y.count();
        for (std::int32_t i = 1; i <= ny; ++i) x.set_slot_start(nx + i, y.slot_start(i) + (fx - header));
        x.set_count(nx + ny);
      }
      x.set_fill(fx + fy - header);
      break;
    case Action::shift_left: {
      const std::int32_t moved = compressed_ ? amount_ - 1 : 0;
      const std::int32_t bytes = compressed_ ? y.slot_start(amount_) - header : amount_;
      std::memcpy(x.at(fx), y.at(header), static_cast<std::size_t>(bytes));
      std::memmove(y.at(header), y.at(header + bytes), static_cast<std::size_t>(fy - header - bytes));
      if (compressed_) {
        const std::int32_t nx = x.count();
        const std::int32_t ny = y.count();
        for (std::int32_t q = 1; q <= moved; ++q) x.set_slot_start(nx + q, y.slot_start(q) + (fx - header));
        for (std::int32_t q = 1; q <= ny - moved; ++q) y.set_slot_start(q, y.slot_start(q + moved) - bytes);
        x.set_count(nx + moved);
        y.set_count(ny - moved);
      }
      x.set_fill(fx + bytes);
      y.set_fill(fy - bytes);
      break;
    }
    case Action::shift_right: {
      const std::int32_t start = compressed_ ? x.slot_start(amount_) : fx - amount_;
      const std::int32_t bytes = fx - start;
      std::memmove(y.at(header + bytes), y.at(header), static_cast<std::size_t>(fy - header));
      std::memcpy(y.at(header), x.at(start), static_cast<std::size_t>(bytes));
      if (compressed_) {
        const std::int32_t nx = x.count();
        const std::int32_t ny = y.count();
        const std::int32_t moved = nx - amount_ + 1;
        for (std::int32_t q = ny; q >= 1; --q) y.set_slot_start(q + moved, y.slot_start(q) + bytes);
        for (std::int32_t q = 1; q <= moved; ++q)
          y.set_slot_start(q, x.slot_start(amount_ - 1 + q) - (start - header));
        y.set_count(ny + moved);
        x.set_count(amount_ - 1);
      }
      x.set_fill(start);
      y.set_fill(fy + bytes);
      break;
    }
    case Action::none:
      break;
  }
  if (!compressed_) {
    dkbsb0_c(x.fill(), x_.buffer);
    if (action_ != Action::merge) dkbsb0_c(y.fill(), y_.buffer);
  }
}

void Reorganiser::change_parent() {
  const Page parent = parent_page();
  const std::int32_t x_position = y_position_ - ep_;
  switch (action_) {
    case Action::split:
      std::memmove(parent.at(y_position_), parent.at(x_position), static_cast<std::size_t>(pf_ - x_position));
      pf_ += ep_;
      break;
    case Action::merge:
      std::memmove(parent.at(x_position), parent.at(y_position_),
                   static_cast<std::size_t>(pf_ - y_position_));
      pf_ -= ep_;
      break;
    default:
      break;
  }
  parent.set_fill(pf_);
  if (new_separator_) std::memcpy(parent.at(x_position), separator_.data(), separator_.size());
  parent.set_word(x_position + k_, x_.id);
  if (action_ != Action::merge) parent.set_word(y_position_ + k_, y_.id);
  dkbsb0_c(pf_, parent_);
}

// Work databanks: pages are only marked changed; the emptied page is freed at once.
std::int32_t Reorganiser::finish_work() {
  std::int32_t rc = 0;
  if (action_ == Action::merge) {
    rc = free_page(y_.id, p_, y_.buffer);
  } else {
    release(y_.buffer, put_mode::changed);
  }
  dkput0_c(put_mode::changed_keep, parent_);
  release(x_.buffer, put_mode::changed);
  current_ = 0;
  if (rc < 0) release(parent_);
  return rc;
}

// Careful, leaf level: the moved pages wait in the pool, registered before the parent.
std::int32_t Reorganiser::finish_registered() {
  std::int32_t rc = 0;
  if (action_ != Action::merge) {
    release(y_.buffer, put_mode::changed);
  } else if (y_deferred_) {
    auto r = request_for(y_.id, p_);
    if (dkwrp0_c(r.data(), write_mode::discard, y_.buffer) < 0) rc = failed(r);
    y_.buffer = 0;
  } else {
    rc = free_page(y_.id, p_, y_.buffer);
  }
  dkput0_c(put_mode::changed_keep, parent_);
  release(x_.buffer, put_mode::changed);
  current_ = 0;
  if (rc < 0) release(parent_);
  return rc;
}

// Careful, index level (or no release record left): children written before the parent,
// the old ids freed only after the parent is on disk. The children do not wait for the
// disk: the parent's forced write first syncs what went to the file unforced, so the
// parent never reaches the disk before the pages it names, and its completion comes
// before any old id is freed. Should a write fail, the parent on disk still names the
// pages it named, none of them freed, and the parent in the pool keeps naming the new
// copies (defer_to_parent); a child written in place (a leaf kept there by its own write
// dependency on the parent) reaches the disk no earlier than a forced write would have.
// A failed write of a new copy is an I/O error of its page as the parent's is, which
// stops the databank: until the parent is on disk the copies are reachable there through
// nothing, so what a copy written later frees (leaves moved under it) and the commit
// groups flushed under it (which the parent is not in) would count on pages the disk
// cannot reach. Stopped, the databank frees nothing, and a restart brings back what
// changed since the last flush.
std::int32_t Reorganiser::finish_written() {
  defer_to_parent();
  if (auto r = request_for(x_.id, p_); write_keep_unforced(r.data(), x_.buffer) < 0) {
    x_.buffer = 0;  // a failed write drops its hold
    failed(r);
    return written_failed(report(copy_io_undefined(), x_.id));
  }
  if (action_ != Action::merge) {
    auto r = request_for(y_.id, p_);
    const std::int32_t written = write_through_unforced(r.data(), y_.buffer);
    y_.buffer = 0;
    if (written < 0) {
      failed(r);
      return written_failed(report(copy_io_undefined(), y_.id));
    }
  }
  const std::int32_t parent_id = b_[descent::parent_page];
  if (write(parent_, parent_id, b_[descent::index_page_bytes], write_mode::keep) < 0) {
    return written_failed(report(err::index_io_undefined, parent_id));
  }
  // The parent's completion freed what its list took over; what found no release record
  // is freed now.
  std::int32_t rc = 0;
  if (action_ == Action::merge && y_.buffer > 0) rc = free_page(y_.id, p_, y_.buffer);
  std::int32_t none = 0;
  if (rc >= 0 && y_.old_id != 0) rc = free_page(y_.old_id, p_, none);
  if (rc >= 0 && x_.old_id != 0) rc = free_page(x_.old_id, p_, none);
  release(x_.buffer);
  current_ = 0;
  if (rc < 0) {
    release_all();
    return rc;
  }
  return 0;
}

// Before anything is written, the parent, which names the new copies in the pool, is
// marked changed and made to wait for them (precede marks; a copy whose write fails stays
// changed and is written again before it), joins the commit groups the pages were in, and
// takes on its deferred release list what the moves let go: the old ids, the lists taken
// off the moved pages, and a merge's emptied page (released here, nothing naming it in the
// pool any more). Its completion frees them once it is on disk, whether that is the write
// below or, should a write fail, a later one: the parent on disk reaches them until then.
// Without a release record an old id or the emptied page waits for the write below, and
// stays allocated if a write fails.
void Reorganiser::defer_to_parent() {
  const std::int32_t parent = dkgpa0_c(bcb_field_code::bcb, parent_);
  for (Held* page : {&x_, &y_}) {
    pool_detail::add_release_list(parent, std::exchange(page->releases, 0));
    if (page->old_id != 0 && dkrpl0_c(parent_, page->old_id, p_) == 0) page->old_id = 0;
    const std::int32_t group = page->moved ? page->group : group_of(page->buffer);
    if (group != 0) dkmrk0_c(group, mark_code::join_commit, parent_);
  }
  dkmrk0_c(parent_, mark_code::precede, x_.buffer);
  if (action_ != Action::merge) {
    dkmrk0_c(parent_, mark_code::precede, y_.buffer);
  } else {
    // The emptied page is let off a wait of the parent for it (moved or split at a leaf
    // level and not written since): the parent no longer names it, X holds its entries and
    // goes first, and its id is new since its move, so nothing on the disk names it either.
    // Its write would reach nothing; and while it is held here for want of a release record,
    // the parent's write, which takes the hold of each page it waits for, would wait for
    // this very hold.
    dkmrk0_c(parent_, mark_code::drop_dependency, y_.buffer);
    if (dkrpl0_c(parent_, y_.id, p_) == 0) release(y_.buffer);
  }
  dkput0_c(put_mode::changed_keep, parent_);
}

// A write of finish_written failed (`code`): the parent stays in the pool as
// defer_to_parent left it, and so does a new copy not written yet, marked changed (a
// moved page's new BCB holds the page's changes but none of its state). Every page is
// released.
std::int32_t Reorganiser::written_failed(std::int32_t code) {
  if (action_ != Action::merge) release(y_.buffer, put_mode::changed);
  release_all();
  return code;
}

// The action could not be carried out for lack of space (or would move nothing): the
// pages of the action are released unchanged and the descent goes on as if nothing had
// been needed. Any other failure code releases the parent and is returned.
std::int32_t Reorganiser::given_up(std::int32_t code) {
  if (code < 0 && code != err::disk_full_21) {
    release_all();
    return code;
  }
  release(x_.buffer);
  release(y_.buffer);
  current_ = 0;
  return continue_descent();
}

// The key is searched again in the parent; its child there is held as the current page.
std::int32_t Reorganiser::continue_descent() {
  const Page parent = parent_page();
  b_[descent::page_bytes] = b_[descent::index_page_bytes];
  const std::int32_t found = dkfnd0_c(b_, key_, parent.bytes().data(), b_[descent::key_description]);
  b_[descent::page_bytes] = b_[descent::level] == b_[descent::height] ? b_[descent::data_page_bytes]
                                                                      : b_[descent::index_page_bytes];
  const std::int32_t position = b_[descent::position];
  if (found < 0 || position + ep_ > parent.fill()) {
    release(parent_);
    return report(err::corrupt_index_page, b_[descent::parent_page]);
  }
  if (!child_id_ok(child_at(position), b_[descent::parent_page])) return damaged(b_[descent::parent_page]);
  std::int32_t next = 0;
  if (const std::int32_t rc = hold(child_at(position), next); rc < 0) {
    release(parent_);
    return rc;
  }
  current_ = next;
  return 0;
}

std::int32_t reorganise(std::int32_t function, bool careful, bool compressed, std::int32_t* block,
                        const std::uint8_t* key, std::int32_t* parent, std::int32_t* current) {
  return Reorganiser(function, careful, compressed, block, key, parent, current).run();
}

}  // namespace

bool compressed_page_sound(std::span<const std::uint8_t> page) {
  const auto size = static_cast<std::int32_t>(page.size());
  const std::int32_t n = page_field(page, btree_page::record_count_offset(size));
  const std::int32_t f = page_field(page, btree_page::fill);
  if (!compressed_page_ok(size, n, f)) return false;
  if (n == 0) return f == btree_page::empty_fill;
  std::int32_t start = page_field(page, btree_page::slot_offset(size, 1));
  if (start != btree_page::empty_fill) return false;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t end = i < n ? page_field(page, btree_page::slot_offset(size, i + 1)) : f;
    if (start >= end) return false;
    start = end;
  }
  return true;
}

}  // namespace tavik::kernel

using tavik::kernel::reorganise;
namespace fn = tavik::kernel::fn;

TAVIK_API std::int32_t dkreo0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current) {
  return reorganise(fn::dkreo0, true, false, block, key, parent, current);
}

TAVIK_API std::int32_t dkrev0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current) {
  return reorganise(fn::dkrev0, true, true, block, key, parent, current);
}

TAVIK_API std::int32_t dkwre0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current) {
  return reorganise(fn::dkwre0, false, false, block, key, parent, current);
}

TAVIK_API std::int32_t dkwrv0(std::int32_t* block, const std::uint8_t* key, std::int32_t* parent,
                              std::int32_t* current) {
  return reorganise(fn::dkwrv0, false, true, block, key, parent, current);
}

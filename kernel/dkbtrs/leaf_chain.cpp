// Appends to a leaf chain under construction (dklos1, dklos0_c, see index_build.h):
// records already in key order go straight into data pages, which the level build
// (dkbin1) then puts a tree over. While the chain grows, word 1 of its current page
// carries the chain's first page id; the close puts the record length back there.
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/files/compress.h"

namespace tavik::kernel {
namespace {

using table_detail::Page;
using table_detail::te;
using Request = std::array<std::int32_t, request::words>;

void log_error(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, report_caller_only, &value, databank);
}

// A chain longer than this is a loop of damaged links.
constexpr std::int32_t max_chain_pages = 1 << 24;

std::uint8_t* buffer_bytes(std::int32_t buffer) { return reinterpret_cast<std::uint8_t*>(&kw(buffer)); }

class Chain {
 public:
  // Validates the block and takes the table's figures: 0 or an error.
  std::int32_t open(std::int32_t* block, std::int32_t function) {
    block_ = block;
    function_ = function;
    const std::int32_t entry = block[load_block::entry];
    if (!valid_table_handle(entry, block[load_block::check])) {
      log_error(function, err::invalid_table_id, block[load_block::check], 0);
      return err::invalid_table_id;
    }
    databank_ = te(entry, table_entry::databank);
    method_ = te(entry, table_entry::compression);
    length_ = block[load_block::record_length];
    if (length_ < 1 || length_ > max_record_bytes) {
      log_error(function, err::record_length_invalid, length_, databank_);
      return err::record_length_invalid;
    }
    bytes_ = block[load_block::page_bytes];
    if (bytes_ == 0) {
      Page root;
      if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
      bytes_ = table_detail::record_field(root, te(entry, table_entry::directory_word), tdr::data_page_bytes);
      block[load_block::page_bytes] = bytes_;
    }
    if (dkbsv0_c(function, bytes_) != 0) return err::block_size_unsupported;
    if (length_ > bytes_ - btree_page::header_bytes) {
      log_error(function, err::record_length_invalid, length_, databank_);
      return err::record_length_invalid;
    }
    return 0;
  }

  // Holds the chain's current page, or starts the chain: 0 or an error.
  std::int32_t hold() {
    if (block_[load_block::page] != 0) {
      if (const std::int32_t r = page_.get(databank_, block_[load_block::page], bytes_, get_mode::change);
          r != 0)
        return r;
      if (!page_sound()) {
        log_error(function_, err::corrupt_data_page, page_.id(), databank_);
        return err::corrupt_data_page;
      }
      return 0;
    }
    if (const std::int32_t r = start_page(0); r != 0) return r;
    return 0;
  }

  // Appends a record given plain (compressed here when the table is) or already packed
  // with the table's method: 0 or an allocation error.
  std::int32_t append(const std::uint8_t* record, std::int32_t size, bool packed) {
    const std::uint8_t* bytes = record;
    if (method_ != 0 && !packed) {
      packed_.resize(static_cast<std::size_t>(length_ + compress_room));
      size = length_ + compress_room;
      lrzip1_c(packed_.data(), 0, &size, record, 0, length_, method_);
      if (size < 1) return err::record_length_invalid;
      bytes = packed_.data();
    }
    // A record packed for another page size may fit no page of this one.
    if (method_ != 0 && size > bytes_ - btree_page::header_bytes - 2 * btree_page::slot_bytes) {
      return err::record_length_invalid;
    }
    if (!fits(size)) {
      if (const std::int32_t r = continue_chain(); r != 0) return r;
    }
    std::uint8_t* page = buffer_bytes(page_.buffer());
    const std::int32_t fill = page_.field(btree_page::fill);
    std::memcpy(page + fill, bytes, static_cast<std::size_t>(size));
    if (method_ != 0) {
      const std::int32_t n = count() + 1;
      page_.set_field(btree_page::slot_offset(bytes_, n), fill);
      page_.set_field(btree_page::record_count_offset(bytes_), n);
    }
    page_.set_field(btree_page::fill, fill + size);
    return 0;
  }

  // Lets the current page go, changed.
  void release() {
    if (!page_.held()) return;
    if (method_ == 0) dkbsb0_c(page_.field(btree_page::fill), page_.buffer());
    page_.release(put_mode::changed);
  }

  // Ends the chain: its first page goes to block word 0.
  std::int32_t close() {
    const std::int32_t first = page_.field(btree_page::entry_length);
    page_.set_field(btree_page::entry_length, length_);
    release();
    block_[load_block::page] = first;
    return 0;
  }

  // Frees the whole chain from its first page (named by the current one) up to it.
  std::int32_t discard() {
    const std::int32_t current = page_.id();
    std::int32_t id = page_.field(btree_page::entry_length);
    page_.release(put_mode::change_release);
    block_[load_block::page] = 0;
    Page p;
    for (std::int32_t pages = 0; id != 0; ++pages) {
      if (pages > max_chain_pages) return err::corrupt;
      if (const std::int32_t r = p.get(databank_, id, bytes_, get_mode::change); r != 0) return r;
      const std::int32_t link = id == current ? 0 : p.field(btree_page::next_page);
      Request rq{};
      rq[request::databank] = databank_;
      rq[request::page_id] = id;
      rq[request::page_bytes] = bytes_;
      const std::int32_t buffer = p.buffer();
      p.forget();
      if (const std::int32_t r = dkfre0_c(rq.data(), buffer); r != 0) return r;
      id = link;
    }
    return 0;
  }

  std::int32_t method() const { return method_; }
  std::int32_t length() const { return length_; }
  std::int32_t databank() const { return databank_; }

 private:
  std::int32_t count() const { return page_.field(btree_page::record_count_offset(bytes_)); }
  bool page_sound() const {
    const std::int32_t fill = page_.field(btree_page::fill);
    return method_ == 0 ? fixed_page_ok(bytes_, 1, length_, fill) : compressed_page_ok(bytes_, count(), fill);
  }
  bool fits(std::int32_t size) const {
    const std::int32_t fill = page_.field(btree_page::fill);
    if (method_ == 0) return fill + size <= bytes_;
    // The record and its slot, beside the count word and the slots already there.
    return fill + size + btree_page::slot_bytes * (count() + 2) <= bytes_;
  }
  // A new page for the chain whose first page is `first` (0: this one starts it).
  std::int32_t start_page(std::int32_t first) {
    Request rq{};
    rq[request::databank] = databank_;
    rq[request::page_bytes] = bytes_;
    const std::int32_t b = dkhld0_c(rq.data(), allocate_with_buffer);
    if (b < 0) return b;
    dkput0_c(put_mode::changed, b);
    if (const std::int32_t r = page_.get(databank_, rq[request::page_id], bytes_, get_mode::change); r != 0)
      return r;
    page_.set_field(btree_page::entry_length, first == 0 ? page_.id() : first);
    page_.set_field(btree_page::fill, btree_page::empty_fill);
    page_.set_field(btree_page::next_page, 0);
    if (method_ != 0) page_.set_field(btree_page::record_count_offset(bytes_), 0);
    block_[load_block::page] = page_.id();
    return 0;
  }
  // The current page is full: it is closed and linked to a new one.
  std::int32_t continue_chain() {
    Request rq{};
    rq[request::databank] = databank_;
    rq[request::page_bytes] = bytes_;
    const std::int32_t b = dkhld0_c(rq.data(), allocate_with_buffer);
    if (b < 0) return b;
    const std::int32_t first = page_.field(btree_page::entry_length);
    page_.set_field(btree_page::entry_length, length_);
    page_.set_field(btree_page::next_page, rq[request::page_id]);
    release();
    dkput0_c(put_mode::changed, b);
    if (const std::int32_t r = page_.get(databank_, rq[request::page_id], bytes_, get_mode::change); r != 0)
      return r;
    page_.set_field(btree_page::entry_length, first);
    page_.set_field(btree_page::fill, btree_page::empty_fill);
    page_.set_field(btree_page::next_page, 0);
    if (method_ != 0) page_.set_field(btree_page::record_count_offset(bytes_), 0);
    block_[load_block::page] = page_.id();
    return 0;
  }

  std::int32_t* block_ = nullptr;
  std::int32_t function_ = 0;
  std::int32_t databank_ = 0;
  std::int32_t method_ = 0;
  std::int32_t length_ = 0;
  std::int32_t bytes_ = 0;
  Page page_;
  std::vector<std::uint8_t> packed_;
};

// The mode's step, with `append` adding the records: the result of block word 6.
template <typename Append>
std::int32_t step(std::int32_t* block, std::int32_t function, Append append) {
  const std::int32_t mode = block[load_block::mode];
  Chain chain;
  if (const std::int32_t r = chain.open(block, function); r != 0) return r;
  if (mode != leaf_chain_mode::append && block[load_block::page] == 0) return 0;
  if (const std::int32_t r = chain.hold(); r != 0) return r;
  if (mode < 0) return chain.discard();
  if (mode > 0) return chain.close();
  const std::int32_t r = append(chain);
  chain.release();
  return r;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dklos1(std::int32_t* block) {
  block[load_block::mode] = step(block, fn::dklos1, [&](auto& chain) {
    return chain.append(reinterpret_cast<const std::uint8_t*>(&block[load_block::record]), chain.length(),
                        false);
  });
}

TAVIK_API void dklos0_c(std::int32_t* block, std::int32_t source_buffer, std::int32_t source_page_bytes,
                        std::int32_t source_compression) {
  block[load_block::mode] = step(block, fn::dklos0, [&](auto& chain) -> std::int32_t {
    const std::span<const std::uint8_t> page(buffer_bytes(source_buffer),
                                             static_cast<std::size_t>(source_page_bytes));
    const std::int32_t fill = page_field(page, btree_page::fill);
    const std::int32_t length = chain.length();
    const std::int32_t from = block[leaf_chain_block::from];
    if (source_compression == 0) {
      if (!fixed_page_ok(source_page_bytes, 1, length, fill) ||
          page_field(page, btree_page::entry_length) != length)
        return err::corrupt_data_page;
      const std::int32_t first = from > 0 ? from : btree_page::empty_fill;
      if (first < btree_page::empty_fill || (first - btree_page::empty_fill) % length != 0)
        return err::bad_parameter;
      for (std::int32_t at = first; at + length <= fill; at += length) {
        if (const std::int32_t r = chain.append(page.data() + at, length, false); r != 0) return r;
      }
      return 0;
    }
    const std::int32_t n = page_field(page, btree_page::record_count_offset(source_page_bytes));
    if (!compressed_page_ok(source_page_bytes, n, fill)) return err::corrupt_data_page;
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(length));
    for (std::int32_t slot = from > 0 ? from : 1; slot <= n; ++slot) {
      std::int32_t start = 0;
      std::int32_t end = 0;
      if (!compressed_record_bounds(page, n, fill, slot, start, end)) return err::corrupt_data_page;
      if (source_compression == chain.method()) {
        if (const std::int32_t r = chain.append(page.data() + start, end - start, true); r != 0) return r;
        continue;
      }
      std::int32_t produced = length;
      lrzun1_c(plain.data(), 0, &produced, page.data(), start, end - start, source_compression);
      if (produced != length) return err::corrupt_data_page;
      if (const std::int32_t r = chain.append(plain.data(), length, false); r != 0) return r;
    }
    return 0;
  });
}

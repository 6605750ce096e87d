// The transaction context's queues (see the header).
#include "exec/rowlayer/queues.h"

#include <algorithm>
#include <array>

#include "exec/records/engine_services_layout.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::exec::rowlayer {

namespace seq = kernel::seq;

// The seven queue words are the sequential block's words 1..7.
constexpr std::int32_t queue_in_block = seq::block::page_bytes;
// The constructor copies the seven TP words into the block in one run, so each word must stand at
// the same distance in both layouts.
static_assert(queue_in_block + tp::queue_tbl == seq::block::entry &&
              queue_in_block + tp::queue_tname == seq::block::check);
static_assert(queue_in_block + tp::queue_page == seq::block::page &&
              queue_in_block + tp::queue_pos == seq::block::position);

// The table id and the check word of an unnamed table.
constexpr std::int32_t unnamed = -1;
// Close option that drops the table's storage.
constexpr std::int32_t close_and_drop = kernel::table_close_remove;
// dkdrs1's mode that empties the table and keeps it.
constexpr std::int32_t empty_and_keep = 1;

// The block starts zeroed, so words the caller does not set reach the kernel as 0; a negative
// record size counts as no record area.
QueueBlock::QueueBlock(const std::int32_t* tp, std::int32_t queue, std::int32_t record_words)
    : words_(static_cast<std::size_t>(seq::block::data + std::max(record_words, 0)), 0) {
  std::copy_n(tp + queue, tp::queue_words, words_.begin() + queue_in_block);
}

std::int32_t* QueueBlock::record() { return words_.data() + seq::block::data; }

// Only the end page and position go back: the other queue words do not change after creation,
// apart from TBL at the close.
void QueueBlock::store_end(std::int32_t* tp, std::int32_t queue) const {
  tp[queue + tp::queue_page] = words_[seq::block::page];
  tp[queue + tp::queue_pos] = words_[seq::block::position];
}

std::int32_t largest_record_bytes() {
  constexpr std::int32_t largest_record_selector = 1;
  // dkipv1 takes the selector and returns the value in the same word.
  std::int32_t bytes = largest_record_selector;
  dkipv1(&bytes);
  return std::max(bytes, 0);
}

// The division drops up to three bytes, and the two extra words more than cover them: 4099 bytes
// give 1024 + 2 words after the header.
std::int32_t largest_record_words() { return kernel::ws::record::key + largest_record_bytes() / 4 + 2; }

std::int32_t create_queue(std::int32_t* tp, std::int32_t queue, std::int32_t lid, std::int32_t option) {
  namespace cb = kernel::create_block;
  std::array<std::int32_t, cb::words> b{};
  b[cb::databank_id] = lid;
  b[cb::type_status] = queue_type;
  b[cb::table_id] = unnamed;
  b[cb::compression] = option;
  ::dkcrt1(b.data());
  // A failed create leaves the TP's words as they were.
  if (b[cb::mode] != 0) return b[cb::mode];
  std::int32_t* q = tp + queue;
  q[tp::queue_blksiz] = b[cb::data_page_bytes];
  q[tp::queue_lid] = lid;
  q[tp::queue_type] = queue_type;
  q[tp::queue_tbl] = b[cb::entry];
  q[tp::queue_tname] = unnamed;
  q[tp::queue_page] = 0;
  q[tp::queue_pos] = 0;
  return 0;
}

std::int32_t empty_queue(std::int32_t* tp, std::int32_t queue) {
  QueueBlock b(tp, queue, 0);
  // The first block word carries the mode in and the status out, so it is set for each call and
  // the TP's end is taken over only when it comes back 0.
  b[seq::block::mode] = empty_and_keep;
  dkdrs1(b.data());
  if (b[seq::block::mode] != 0) return b[seq::block::mode];
  b.store_end(tp, queue);
  return 0;
}

std::int32_t close_queue(std::int32_t* tp, std::int32_t queue) {
  namespace cl = kernel::close_block;
  std::array<std::int32_t, cl::words> b{};
  b[cl::mode] = close_and_drop;
  b[cl::databank_id] = tp[queue + tp::queue_lid];
  b[cl::entry] = tp[queue + tp::queue_tbl];
  // TNAME holds the -1 given at creation, passed on as the check word of the handle.
  b[cl::check] = tp[queue + tp::queue_tname];
  ::dkclt1(b.data());
  tp[queue + tp::queue_tbl] = 0;
  return b[cl::mode];
}

std::int32_t roll_back_queue(std::int32_t* tp, std::int32_t queue, std::int32_t mark) {
  QueueBlock b(tp, queue, 0);
  // The mark travels in the mode word, which the kernel then overwrites with its status.
  b[seq::block::mode] = mark;
  dkrol1(b.data());
  if (b[seq::block::mode] != 0) return b[seq::block::mode];
  b.store_end(tp, queue);
  return 0;
}

}  // namespace tavik::exec::rowlayer

// The three queues of a transaction context (TP): its read set, write set and check set,
// each an unnamed kernel sequential table described by seven TP words {block size, LID,
// type, TBL, TNAME, end page, end position}. Here they are created, emptied, closed, rolled
// back to a mark and appended to; every operation keeps the TP's words in step with the
// kernel (the end after an append or roll-back, TBL 0 once closed).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::exec::rowlayer {

// The kernel's sequential-table block of the TP queue beginning at TP word `queue`, with
// room for a record of `record_words` words.
class QueueBlock {
 public:
  QueueBlock(const std::int32_t* tp, std::int32_t queue, std::int32_t record_words);
  std::int32_t* data() { return words_.data(); }
  std::int32_t& operator[](std::int32_t k) { return words_[static_cast<std::size_t>(k)]; }
  std::int32_t* record();  // the record words
  // Takes the block's end position back into the TP.
  void store_end(std::int32_t* tp, std::int32_t queue) const;

 private:
  std::vector<std::int32_t> words_;
};

// Unnamed sequential table type of every queue: sequential, dropped at its close.
inline constexpr std::int32_t queue_type = 53;
// Create options: plain, or compressed.
inline constexpr std::int32_t queue_plain = 0;
inline constexpr std::int32_t queue_compressed = 2;

// The kernel's largest record in bytes (its installation value 1).
std::int32_t largest_record_bytes();
// Words of the largest record a queue holds (a write-set record of the kernel's largest
// row with its header), for the record area of a block that reads one back.
std::int32_t largest_record_words();

// Creates the queue in databank `lid`: 0 or the kernel's status (not re-based).
std::int32_t create_queue(std::int32_t* tp, std::int32_t queue, std::int32_t lid, std::int32_t option);
// Empties the queue, keeping the table: 0 or the kernel's status.
std::int32_t empty_queue(std::int32_t* tp, std::int32_t queue);
// Closes the queue and drops its storage; its TBL becomes 0 whatever the result.
std::int32_t close_queue(std::int32_t* tp, std::int32_t queue);
// Cuts the queue back to its newest mark record of `mark`: 0 or the kernel's status.
std::int32_t roll_back_queue(std::int32_t* tp, std::int32_t queue, std::int32_t mark);

}  // namespace tavik::exec::rowlayer

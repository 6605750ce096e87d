// What the statement-object sources share: words of SQL-pool records, the answer of a
// block, the command records of a statement and its section's lists. Hidden.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::services::stmtobj {

// Word 0 of the SQL-pool record at index p.
inline std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

// The words of the record in use at p, 0 when p names none.
inline std::int32_t record_words(std::int32_t p) { return p > 0 ? sql_pool_record_words(dbdyn2, p) : 0; }

inline void free_record(std::int32_t& p) {
  if (p > 0) dgspc2_c(dbdyn2, &p, 0);
  p = 0;
}

// Frees the chain linked through the records' first words.
inline void free_chain(std::int32_t head) {
  while (head > 0) dgspc2_c(dbdyn2, &head, 0);
}

// block[0] := code; an error also goes to the session's RVEC_RCODE.
inline void answer(std::int32_t* block, std::int32_t code) {
  block[0] = code;
  if (code < 0 && block[1] > 0) record(block[1])[exec::usr_block::rvec_rcode] = code;
}

// The command records of a statement, the embedded one first, then its NEXT_COM chain, taken
// as they stand before a walk that may call out while it goes: on the stack for the few a
// statement has, on the heap past them (every execution opens its statement through here).
class Commands {
 public:
  explicit Commands(std::int32_t s) {
    for (std::int32_t c = s + exec::stm::com; c != 0; c = record(c)[exec::com::next_com]) {
      if (count_ < few_.size()) {
        few_[count_] = c;
      } else {
        if (many_.empty()) many_.assign(few_.begin(), few_.end());
        many_.push_back(c);
      }
      ++count_;
    }
  }
  std::span<const std::int32_t> all() const {
    return many_.empty() ? std::span<const std::int32_t>(few_.data(), count_)
                         : std::span<const std::int32_t>(many_);
  }

 private:
  std::array<std::int32_t, 8> few_{};
  std::vector<std::int32_t> many_;
  std::size_t count_ = 0;
};

// The same command records walked along the chain in place, for loops that neither unlink nor
// free a command record: every release walks them several times, and a list on the heap for
// each walk cost more than the walk.
class CommandChain {
 public:
  class Iterator {
   public:
    explicit Iterator(std::int32_t c) : c_(c) {}
    std::int32_t operator*() const { return c_; }
    Iterator& operator++() {
      c_ = record(c_)[exec::com::next_com];
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    std::int32_t c_;
  };
  explicit CommandChain(std::int32_t s) : first_(s + exec::stm::com) {}
  Iterator begin() const { return Iterator(first_); }
  static Iterator end() { return Iterator(0); }

 private:
  std::int32_t first_;
};

// A statement that holds no tables open: loaded, closed, or closed with its release pending.
inline bool idle(std::int32_t state) { return state == 1 || state == 6 || state == 9; }

// The words of a list of a section descriptor, {start, count} at `start_word`, or an empty
// span when the list lies outside the descriptor's record.
std::span<const std::int32_t> section_list(std::int32_t sd_index, std::int32_t start_word, std::int32_t words_each);

// Frees the records that the storage holds at the word offsets of the per-statement list of
// the section (values 0 and -1 name none) and clears their slots.
void free_statement_records(std::int32_t sd_index, std::int32_t stg);

// The Level-2 cursor area of statement s: 0, or -19039 when s is no cursor block.
std::int32_t release_cursor_area(std::int32_t s);

}  // namespace tavik::services::stmtobj

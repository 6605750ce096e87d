// The constraint checks of row changes: the PRIMARY KEY check of a new key, the UNIQUE
// check of a new index key, the parent check of a foreign-key value and the child check of
// a referenced key that goes away. Each looks the key up as the transaction sees it (its
// own changes included) on private access areas, and leaves for commit validation what it
// relied on: a read-set record of the rows or empty key ranges it saw, or, while the
// session defers violations (SET_MARK_FLAG negative), a check-set record of the violation
// to be re-tested when the statement ends.
//
// The checks take the changed table's TDA, the row-layer record (`session`), the ICB of
// the constraint and the SQL-pool index of a touched-table entry whose access area the
// lookups may use; they report in the TDA's status word (19): 0 passed, negative an error
// (-10105, -10106, -10110 the violations).
#pragma once

#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/row_support.h"
#include "runtime/platform/api.h"
#include "runtime/pool/small_buffer.h"

namespace tavik::exec::rowlayer {

// A private access area laid out like a TDA, made from the kernel identification of a TCB
// or ICB (both keep it in words 13..18): its block word, transaction flag, identification
// and a row buffer with room for the record, the key-range word and one word more.
class AccessArea {
 public:
  AccessArea(std::int32_t block, std::int32_t transaction_flag);
  // A copy of `tda` (header and row buffer).
  explicit AccessArea(const std::int32_t* tda);
  AccessArea(AccessArea&& other) noexcept = default;
  std::int32_t* data() { return words_.data(); }
  std::int32_t& operator[](std::int32_t k) { return words_.data()[k]; }
  std::uint8_t* row() { return reinterpret_cast<std::uint8_t*>(words_.data() + tda::key_area); }
  // The word after the key: a key-range length, or a constraint record's ICB.
  std::int32_t& after_key();

 private:
  // Areas of the usual record lengths are kept inside the object: the PRIMARY KEY check of
  // every inserted row makes one, and a heap block taken and given back each time cost more
  // than the check's own copy.
  SmallBuffer<std::int32_t, 192> words_;
};

// TRANSACTION_VIEW of a session that sees every change of its own transaction.
inline constexpr std::int32_t full_view = 2;

// Sets the session's view to every change of the transaction for one lookup.
class FullView {
 public:
  explicit FullView(std::int32_t* session)
      : session_(session), view_(session[usr::transaction_view]), order_(session[usr::cursor_order_number]) {
    session_[usr::transaction_view] = full_view;
    session_[usr::cursor_order_number] = all_changes;
  }
  ~FullView() {
    session_[usr::transaction_view] = view_;
    session_[usr::cursor_order_number] = order_;
  }
  FullView(const FullView&) = delete;
  FullView& operator=(const FullView&) = delete;

 private:
  std::int32_t* session_;
  std::int32_t view_;
  std::int32_t order_;
};

// The key bytes of an index's own columns: its key without the base table's key appended
// (the key range of a UNIQUE constraint or a foreign key's index).
std::int32_t own_key_bytes(const std::int32_t* icb_record);

// Modes of the primary-key check.
inline constexpr std::int32_t check_insert = 1;
// Results of the primary-key check besides 0 and the errors.
inline constexpr std::int32_t key_present = 1;      // duplicate
inline constexpr std::int32_t key_present_gone = 2;  // the insert becomes a no-op
inline constexpr std::int32_t key_same_statement = 3;

// Modes and operations of the child check.
inline constexpr std::int32_t child_check_plain = 0;
inline constexpr std::int32_t child_check_row = 1;
inline constexpr std::int32_t child_check_recorded = 2;
inline constexpr std::int32_t operation_delete = 4;

}  // namespace tavik::exec::rowlayer

// --- The checks ---------------------------------------------------------------------------------
// PRIMARY KEY check of the row's key; *flag becomes 1 when a change of the transaction was
// met. Result in TDA word 19: 0 free, 1 present, 2 present only in an older view (mode 1),
// 3 inserted by this statement, or an error.
TAVIK_API void duchp0_c(std::int32_t mode, std::int32_t* tda, std::int32_t* session, std::int32_t* flag);
TAVIK_API void duchu0_c(std::int32_t* tda, std::int32_t icb, std::int32_t* session, std::int32_t entry);
TAVIK_API void duche0_c(std::int32_t* tda, std::int32_t* session, std::int32_t child_icb, std::int32_t entry);
TAVIK_API void duchn0_c(std::int32_t* tda, std::int32_t* session, std::int32_t child_icb, std::int32_t entry,
                        std::int32_t mode, std::int32_t operation);

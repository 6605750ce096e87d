// Test support of the row instructions: a small row access layer installed in the
// interpreter's seam (row_access_layer.h) for as long as the fixture lives.
//
// Its fetch and change routines work on real tables through the kernel: the TDA's kernel
// block (TDA word 14 on) is the kernel's fetch block, so a scan keeps its position there
// and a fetched record lands in the TDA's key and record area; changes build a change
// block from that area. Kernel statuses are re-based as the row layer re-bases them. A
// scan starts when TDA word 1 is negative, and a keyed read (AGH) when it is 1, with the
// fetch mode the instruction left in the status word (IGN, IGP: 1; GUR, AGH: 2). Through an index TDA, the index record ends with the
// table's key. When a test scripts a status, every routine only records its call and
// answers that status; the routines without kernel work always do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "exec/da2/mae_codes.h"
#include "exec/da2/row_access_layer.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"

namespace tavik::testing {

// One call of a row routine.
struct RowCall {
  std::string_view routine;
  const std::int32_t* tda = nullptr;
  const std::int32_t* index_tda = nullptr;  // the index TDA of GNX, GPX, GUX
  std::int32_t status_seen = 0;             // the TDA's status word when called
  std::int32_t entry = -1;                  // the touched-table entry handed in, -1 none
};

class FixtureRowLayer {
 public:
  // Registrations answer entries from here on, one more for each.
  static constexpr std::int32_t first_entry = 500;
  // What DLA reports as the number of rows it deleted.
  static constexpr std::int32_t rows_deleted = 3;

  FixtureRowLayer() {
    current() = this;
    exec::install_row_access_layer({
        .dustc1_c = register_table,
        .dugnr1_c = [](std::int32_t* t, std::int32_t*,
                       std::int32_t e) { fetch_routine("dugnr1_c", t, e, true); },
        .dugpr1_c = [](std::int32_t* t, std::int32_t*,
                       std::int32_t e) { fetch_routine("dugpr1_c", t, e, false); },
        .dugnx1_c = [](std::int32_t* t, std::int32_t* i, std::int32_t*,
                       std::int32_t e) { index_routine("dugnx1_c", t, i, e, true); },
        .dugpx1_c = [](std::int32_t* t, std::int32_t* i, std::int32_t*,
                       std::int32_t e) { index_routine("dugpx1_c", t, i, e, false); },
        .dugux1_c = [](std::int32_t* t, std::int32_t* i, std::int32_t*,
                       std::int32_t e) { answer("dugux1_c", t, i, e); },
        .dufms1 = [](std::int32_t* t, std::int32_t*) { answer("dufms1", t); },
        .duwrr1_c = [](std::int32_t* t, std::int32_t*, std::int32_t e) { answer("duwrr1_c", t, nullptr, e); },
        .duwfr1 = [](std::int32_t* t, std::int32_t*) { answer("duwfr1", t); },
        .dupfu1 = [](std::int32_t* t, std::int32_t*) { answer("dupfu1", t); },
        .durefresh1_c = [](std::int32_t* t, std::int32_t*) { answer("durefresh1_c", t); },
        .duins1_c = [](std::int32_t* t, std::int32_t*,
                       std::intptr_t) { change_routine("duins1_c", t, dkins1); },
        .duind1_c = [](std::int32_t* t, std::int32_t*, std::intptr_t) { answer("duind1_c", t); },
        .duupd1_c = [](std::int32_t* t, std::int32_t*,
                       std::intptr_t) { change_routine("duupd1_c", t, dkupd1); },
        .dudel1_c = [](std::int32_t* t, std::int32_t*,
                       std::intptr_t) { change_routine("dudel1_c", t, dkdel1); },
        .dudla1_c =
            [](std::int32_t* t, std::int32_t*, std::int32_t* counter, std::intptr_t, std::int32_t e) {
              *counter = rows_deleted;
              answer("dudla1_c", t, nullptr, e);
            },
        .duloa1 = [](std::int32_t* t, std::int32_t*) { answer("duloa1", t); },
        .dudrp1_c = [](std::int32_t* t, std::int32_t*, std::intptr_t,
                       std::int32_t e) { answer("dudrp1_c", t, nullptr, e); },
        .dusrt1 = [](std::int32_t* t) { answer("dusrt1", t); },
        .dumrg1 = [](std::int32_t* t, std::int32_t*) { answer("dumrg1", t); },
        .dugetlobid1 = new_lob_id,
        .duinslobdir1_c = insert_lob_run,
        .lob_databank = [](std::int32_t*, std::int32_t copy) {
          return copy == 0 ? current()->lob_databank_ : current()->lob_copy_databank_;
        },
    });
  }
  ~FixtureRowLayer() {
    exec::remove_row_access_layer();
    current() = nullptr;
  }
  FixtureRowLayer(const FixtureRowLayer&) = delete;
  FixtureRowLayer& operator=(const FixtureRowLayer&) = delete;

  // From now on every routine records its call and answers `status`.
  void script(std::int32_t status) { scripted_ = status; }
  // Registrations fail with `code` (the SQL pool exhausted: -11002).
  void refuse_registration(std::int32_t code) { refusal_ = code; }

  // New LOBs go into `databank`, and a second copy (for a TDA whose word 6 is positive) into
  // `copy` unless it is 0.
  void store_lobs_in(std::int32_t databank, std::int32_t copy = 0) {
    lob_databank_ = databank;
    lob_copy_databank_ = copy;
  }
  // The LOB runs handed to duinslobdir1_c (exec::lob_run_row words), in order.
  const std::vector<std::vector<std::int32_t>>& lob_runs() const { return lob_runs_; }

  const std::vector<RowCall>& calls() const { return calls_; }
  std::int32_t registrations() const { return registrations_; }
  // The entries the registrations were handed, in order (what an earlier one answered, or 0).
  const std::vector<std::int32_t>& registration_hints() const { return hints_; }
  // The keys of the records the fetches returned into the table TDA, in order.
  const std::vector<std::vector<std::uint8_t>>& fetched() const { return fetched_; }

 private:
  static FixtureRowLayer*& current() {
    static FixtureRowLayer* layer = nullptr;
    return layer;
  }
  static std::uint8_t* key_area(std::int32_t* tda) {
    return reinterpret_cast<std::uint8_t*>(tda + exec::tda::key_area);
  }
  static void rebase(std::int32_t* tda) {
    if (tda[exec::tda::status] < 0) tda[exec::tda::status] += exec::err::kernel_band;
  }

  static void register_table(std::int32_t* tda, std::int32_t, std::intptr_t, std::int32_t* entry) {
    FixtureRowLayer& self = *current();
    if (self.refusal_ != 0) {
      tda[exec::tda::status] = self.refusal_;
      *entry = 0;
      return;
    }
    self.hints_.push_back(*entry);
    tda[exec::tda::status] = 0;
    *entry = first_entry + self.registrations_++;
  }

  // LOB ids 0, 0, 1 and on; the scripted status answers instead.
  static void new_lob_id(std::int32_t* status, std::int32_t* lob_id, std::int32_t* tda) {
    FixtureRowLayer& self = *current();
    self.calls_.push_back({"dugetlobid1", tda});
    *status = self.scripted_.value_or(0);
    if (*status != 0) return;
    lob_id[0] = 0;
    lob_id[1] = 0;
    lob_id[2] = ++self.lob_ids_;
  }
  static void insert_lob_run(std::int32_t* status, std::int32_t* tda, std::int32_t*, std::intptr_t,
                             const std::int32_t* row) {
    FixtureRowLayer& self = *current();
    self.calls_.push_back({"duinslobdir1_c", tda});
    *status = self.scripted_.value_or(0);
    if (*status == 0) self.lob_runs_.emplace_back(row, row + exec::lob_run_row::words);
  }

  // Records the call; true when the routine is done: it answered the scripted status, or 0
  // when it has no kernel work, in the status word of the index TDA (when given) or the TDA.
  static bool answered(std::string_view routine, std::int32_t* tda, std::int32_t* index_tda,
                       std::int32_t entry, bool kernel_work) {
    FixtureRowLayer& self = *current();
    std::int32_t* reported = index_tda != nullptr ? index_tda : tda;
    self.calls_.push_back({routine, tda, index_tda, reported[exec::tda::status], entry});
    if (!self.scripted_.has_value() && kernel_work) return false;
    reported[exec::tda::status] = self.scripted_.value_or(0);
    return true;
  }
  static void answer(std::string_view routine, std::int32_t* tda, std::int32_t* index_tda = nullptr,
                     std::int32_t entry = -1) {
    answered(routine, tda, index_tda, entry, false);
  }

  // One fetch in the TDA's kernel block: the scan's first (mode as left in the status word)
  // or the next or previous record.
  static void fetch_in(std::int32_t* tda, bool forward) {
    std::int32_t* block = tda + exec::tda::kernel_block;
    if (tda[exec::tda::scan_start] < 0 || tda[exec::tda::scan_start] == exec::tda::scan_keyed) {
      tda[exec::tda::scan_start] = 0;
    } else {
      block[kernel::fetch_block::mode] =
          forward ? kernel::fetch_mode::next : kernel::fetch_back_mode::previous;
    }
    forward ? dkfet1(block) : dkfep1(block);
    rebase(tda);
  }
  void keep_fetched(std::int32_t* tda) {
    if (tda[exec::tda::status] != 0) return;
    const std::uint8_t* key = key_area(tda);
    fetched_.emplace_back(key, key + tda[exec::tda::key_length]);
  }

  static void fetch_routine(std::string_view routine, std::int32_t* tda, std::int32_t entry, bool forward) {
    if (answered(routine, tda, nullptr, entry, true)) return;
    fetch_in(tda, forward);
    current()->keep_fetched(tda);
  }

  // The next or previous index record, then the table's record with the key it ends with.
  static void index_routine(std::string_view routine, std::int32_t* tda, std::int32_t* index_tda,
                            std::int32_t entry, bool forward) {
    if (answered(routine, tda, index_tda, entry, true)) return;
    fetch_in(index_tda, forward);
    if (index_tda[exec::tda::status] != 0) return;
    const std::int32_t k = tda[exec::tda::key_length];
    std::memcpy(key_area(tda), key_area(index_tda) + index_tda[exec::tda::key_length] - k,
                static_cast<std::size_t>(k));
    tda[exec::tda::status] = kernel::fetch_mode::equal;
    dkfet1(tda + exec::tda::kernel_block);
    rebase(tda);
    index_tda[exec::tda::status] = tda[exec::tda::status];
    current()->keep_fetched(tda);
  }

  // Insert, update or delete of the record in the TDA's key and record area.
  static void change_routine(std::string_view routine, std::int32_t* tda,
                             void (*kernel_change)(std::int32_t*)) {
    if (answered(routine, tda, nullptr, -1, true)) return;
    const std::int32_t n = tda[exec::tda::record_length];
    std::vector<std::int32_t> block(static_cast<std::size_t>(kernel::change_block::record + (n + 3) / 4 + 1));
    block[kernel::change_block::mode] = kernel::change_mode::plain;
    block[kernel::change_block::entry] = tda[exec::tda::handle];
    block[kernel::change_block::check] = tda[exec::tda::handle_second];
    block[kernel::change_block::record_length] = n;
    std::memcpy(&block[kernel::change_block::record], key_area(tda), static_cast<std::size_t>(n));
    kernel_change(block.data());
    tda[exec::tda::status] = block[kernel::change_block::mode];
    rebase(tda);
  }

  std::optional<std::int32_t> scripted_;
  std::int32_t refusal_ = 0;
  std::int32_t registrations_ = 0;
  std::vector<std::int32_t> hints_;
  std::vector<RowCall> calls_;
  std::vector<std::vector<std::uint8_t>> fetched_;
  std::int32_t lob_databank_ = 0;
  std::int32_t lob_copy_databank_ = 0;
  std::int32_t lob_ids_ = 0;
  std::vector<std::vector<std::int32_t>> lob_runs_;
};

}  // namespace tavik::testing

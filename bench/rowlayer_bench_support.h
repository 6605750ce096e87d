// What the row-layer benchmarks share: the row layer started on a kernel area that holds
// one databank (the SQL pool with the system record, the databank's DCB in the pool's hash
// list, the TCB hash table, the thread record THR and one session), a table opened through
// the layer's stepwise open with its definition record, and a transaction of the session.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bench/kernel_bench_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::bench {

class RowLayerStart {
 public:
  // The pool of `pool_words` words; databank `bank` (its kernel entry `databank_entry`) open
  // for the session with the transaction mode.
  RowLayerStart(std::int32_t pool_words, std::int32_t bank, std::int32_t databank_entry,
                std::int32_t transaction_mode)
      : pool_(tavik::reserve_word_array(pool_words)), bank_(bank), transaction_mode_(transaction_mode) {
    namespace exec = tavik::exec;
    dbdyn2 = pool_.get();
    dbdyn2[0] = 0x7FFFFFFF;
    std::int32_t size = pool_words;
    dgspc2_c(dbdyn2, &size, -4);
    const std::int32_t sys = alloc(exec::sys::words);
    tavik::set_sql_pool_system_record(dbdyn2, sys);
    const std::int32_t list = alloc(exec::hash_list::words_one_lock(exec::dcb::list_buckets));
    word(list, exec::hash_list::bucket_count) = exec::dcb::list_buckets;
    word(list, exec::hash_list::head_stride) = 1;
    word(list, exec::hash_list::first_lock) = 1;
    word(sys, exec::sys::dcb_list) = list;
    std::int32_t status = 0;
    dubeg1(&status);
    check(status == 0, "dubeg1", status);
    dcb_ = alloc(exec::dcb::words);
    word(dcb_, exec::dcb::did) = databank_entry;
    word(dcb_, exec::dcb::lid) = bank;
    word(dcb_, exec::dcb::access_mode) = 3;
    word(dcb_, exec::dcb::trans_mode) = transaction_mode;
    word(dcb_, exec::dcb::refcount) = 1;
    word(dcb_, exec::dcb::s) = 1;
    word(list, exec::hash_list::head_of(1, exec::hash_list::bucket_of(bank, exec::dcb::list_buckets))) = dcb_;
    std::array<std::int32_t, 2> thread_status{1, 0};
    mdrthi(thread_status.data());
    const std::int32_t thr = alloc(exec::thr::words);
    mdrths_c(thread_status.data(), thr, 1);
    check(thread_status[0] == 0, "thread variable", thread_status[0]);
    usr_ = alloc(exec::usr_block::words);
    word(usr_, exec::usr_block::usr) = usr_;
    word(usr_, exec::usr_block::cursor_order_number) = 1;
    word(usr_, exec::usr_block::transaction_view) = 2;
  }
  RowLayerStart(const RowLayerStart&) = delete;
  RowLayerStart& operator=(const RowLayerStart&) = delete;

  static std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
  static std::int32_t alloc(std::int32_t words) {
    std::int32_t p = 0;
    dgspc2_c(dbdyn2, &p, 4 * words);
    check(p != 0, "pool record", 0);
    return p;
  }
  std::int32_t dcb() const { return dcb_; }
  std::int32_t usr() const { return usr_; }
  std::int32_t* session() const { return &word(usr_, tavik::exec::usr_block::trv_cond); }

  // Begins a transaction of the session: its write set and read set in the databank.
  void begin_transaction() const {
    namespace exec = tavik::exec;
    namespace ws = tavik::kernel::ws;
    const std::int32_t tp = alloc(exec::tp::words);
    std::array<std::int32_t, ws::begin_block::words> b{};
    dkbtr1(b.data());
    check(b[ws::begin_block::mode] == 0, "begin", b[ws::begin_block::mode]);
    word(tp, exec::tp::transaction_state) = 1;
    word(tp, exec::tp::transaction_number) = b[ws::begin_block::transaction];
    word(tp, exec::tp::tss) = b[ws::begin_block::tss];
    check(exec::rowlayer::create_queue(&word(tp, 0), exec::tp::ws_queue, bank_, exec::rowlayer::queue_plain) == 0,
          "write set", 0);
    check(exec::rowlayer::create_queue(&word(tp, 0), exec::tp::rs_queue, bank_, exec::rowlayer::queue_compressed) ==
              0,
          "read set", 0);
    session()[exec::usr::tp] = tp;
  }

  // Opens table `tname` of the databank through the layer with the definition record at pool
  // index `definition`: its TDA (access mode 3), with a row buffer for the record.
  std::vector<std::int32_t> open(std::int32_t definition, std::int32_t tname, std::int32_t key_bytes,
                                 std::int32_t record_bytes) const {
    namespace exec = tavik::exec;
    std::vector<std::int32_t> t(static_cast<std::size_t>(exec::tda::key_area + record_bytes / 4 + 16), 0);
    t[exec::tda::access_mode] = 3;
    t[exec::tda::lid] = bank_;
    t[exec::tda::table_kind] = 1;
    t[exec::tda::handle_second] = tname;
    t[exec::tda::key_length] = key_bytes;
    t[exec::tda::record_length] = record_bytes;
    std::array<std::int32_t, exec::ocr::words> control{};
    control[exec::ocr::state] = exec::ocr::stepwise;
    duopt1(t.data(), control.data());
    while (t[exec::tda::status] == 1) {
      control[exec::ocr::definition] = definition;
      control[exec::ocr::lid] = bank_;
      control[exec::ocr::type] = 1;
      control[exec::ocr::keylen] = key_bytes;
      control[exec::ocr::reclen] = record_bytes;
      control[exec::ocr::dcb] = dcb_;
      control[exec::ocr::trans_mode] = transaction_mode_;
      duopf1(t.data(), control.data());
    }
    check(t[exec::tda::status] == 0, "open", t[exec::tda::status]);
    t[exec::tda::row_buffer_words] = exec::tda::row_buffer_size(record_bytes);
    return t;
  }

 private:
  tavik::ReservedWordArray pool_;
  std::int32_t bank_;
  std::int32_t transaction_mode_;
  std::int32_t dcb_ = 0;
  std::int32_t usr_ = 0;
};

}  // namespace tavik::bench

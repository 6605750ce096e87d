// Test fixture of the row access layer and the engine services above it, until the engine
// start builds these records itself: the kernel of the transaction tests (TRANSDB with its
// commit set and user databank 5), the system record SYS with its pool hash lists and the
// TCB hash table, a DCB per databank a test opens, sessions (USR with their first LVL), a
// thread record THR as thread variable 1 of every test thread, table definitions with
// their kernel tables, and the caller's side of the stepwise table open and close.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/queues.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/transaction_test_support.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/thread_vars.h"

namespace tavik::testing {

// An index of a table definition: its kind (3, 4, 5, 6, 8), its own TNAME, for a foreign
// key the parent table and the parent's referenced B-tree, and its descriptor items
// {offset in the base record, length, kind}.
struct IndexSpec {
  std::int32_t kind = exec::icb::kind_index;
  std::int32_t tname = 0;
  std::int32_t fk_tname = 0;
  std::int32_t fk_xname = 0;
  std::vector<std::array<std::int32_t, 3>> items;
};
// A referencing constraint of another table (or of this one) on this table's key `key`.
struct ReferencedBy {
  std::int32_t child_index = 0;
  std::int32_t child_table = 0;
  std::int32_t key = 0;
};
struct TableSpec {
  explicit TableSpec(std::int32_t table) : tname(table) {}
  TableSpec& in(std::int32_t bank_lid) { return lid = bank_lid, *this; }
  TableSpec& record(std::int32_t bytes) { return reclen = bytes, *this; }
  TableSpec& index(const IndexSpec& x) { return indexes.push_back(x), *this; }
  TableSpec& referenced(const ReferencedBy& r) { return referenced_by.push_back(r), *this; }
  std::int32_t tname;
  std::int32_t lid = kernel::testing::bank;
  std::int32_t keylen = 4;
  std::int32_t reclen = 8;
  std::int32_t kind = exec::tcb::primary_key;
  std::vector<IndexSpec> indexes;
  std::vector<ReferencedBy> referenced_by;
};

// A TDA of a statement (words 0..28 and a row buffer) and its open control record.
struct TableAccess {
  std::vector<std::int32_t> tda;
  std::array<std::int32_t, exec::ocr::words> control{};
  std::int32_t* t() { return tda.data(); }
  std::int32_t* r() { return control.data(); }
};

class EngineTest : public kernel::testing::TransactionTest {
 protected:
  void SetUp() override {
    kernel::testing::TransactionTest::SetUp();
    if (HasFatalFailure()) return;
    static const bool thread_variables = [] {
      std::int32_t s[2] = {1, 0};
      mdrthi(s);
      return s[0] == 0 || s[0] == -2;
    }();
    ASSERT_TRUE(thread_variables);
    system_ = alloc(exec::sys::words);
    ASSERT_NE(system_, 0);
    set_sql_pool_system_record(dbdyn2, system_);
    for (const std::int32_t lock :
         {exec::sys::s, exec::sys::shplst_reuse_s, exec::sys::shslst_reuse_s, exec::sys::xaent_s,
          exec::sys::pooled_tp_s, exec::sys::logdb_safe_lobid_majorid}) {
      sys(lock) = 1;
    }
    sys(exec::sys::dcb_list) = hash_list(exec::dcb::list_buckets);
    sys(exec::sys::cip_list) = hash_list(40);
    sys(exec::sys::tip_list) = hash_list(37);
    sys(exec::sys::tix_list) = hash_list(37);
    sys(exec::sys::dip_list) = hash_list(11);
    sys(exec::sys::transdb_did) = kernel::kw(kernel::area::transdb_entry);
    sys(exec::sys::logdb_did) = kernel::kw(kernel::area::logdb_entry);
    std::int32_t s = 0;
    dubeg1(&s);
    ASSERT_EQ(s, 0);
    banks_[kernel::databank_id::transdb] = {kernel::kw(kernel::area::transdb_entry), 1};
    banks_[kernel::testing::bank] = {kernel::kw(base_ + kernel::table_entry::databank), 3};
    attach_thread();
  }
  void TearDown() override {
    if (system_ != 0) {
      std::int32_t s = 0;
      duend1(&s);
      detach_thread();
      for (const auto& [lid, bank] : banks_) {
        if (bank.created) close_databank(lid);
      }
      set_sql_pool_system_record(dbdyn2, 0);
    }
    kernel::testing::TransactionTest::TearDown();
  }

  // --- Pool records ------------------------------------------------------------------------------

  static std::int32_t alloc(std::int32_t words) {
    std::int32_t p = 0;
    dgspc2_c(dbdyn2, &p, 4 * words);
    return p;
  }
  static std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
  std::int32_t& sys(std::int32_t k) const { return word(system_, k); }
  // A pool hash list of n buckets under one lock.
  static std::int32_t hash_list(std::int32_t n) {
    const std::int32_t p = alloc(exec::hash_list::words_one_lock(n));
    word(p, exec::hash_list::bucket_count) = n;
    word(p, exec::hash_list::head_stride) = 1;
    word(p, exec::hash_list::first_lock) = 1;
    return p;
  }
  // The shared pool's two lists (SQL entries with a lock per bucket, routines under one
  // lock) and its reuse limit, as the engine start sets them.
  void install_shared_pool_lists() {
    namespace hl = exec::hash_list;
    const std::int32_t sql = alloc(hl::words_locked_buckets(exec::shp::sql_buckets));
    word(sql, hl::bucket_count) = exec::shp::sql_buckets;
    word(sql, hl::head_stride) = exec::shp::sql_stride;
    word(sql, hl::lock_stride) = exec::shp::sql_stride;
    for (std::int32_t k = 0; k < exec::shp::sql_buckets; ++k)
      word(sql, hl::lock_of(exec::shp::sql_stride, k)) = 1;
    sys(exec::sys::shp_sql_list) = sql;
    sys(exec::sys::shp_psm_list) = hash_list(exec::shp::psm_buckets);
    sys(exec::sys::shslst_reuse_limit) = exec::shp::reuse_limit;
    sys(exec::sys::locked_shp_removal_s) = 0;  // a signal: no free unit
  }
  std::int32_t system_ = 0;

  // --- Threads and sessions ----------------------------------------------------------------------

  // Gives the calling thread a THR (its own session and level) as thread variable 1 and,
  // in the multi-user build, its ENQ/DEQ slot. Returns the THR.
  std::int32_t attach_thread() {
    if (build_ == kernel::build_multi_user) {
      kernel::testing::EnqSlots::instance().attach();
      // A thread without a slot would stop at its first wait as a lock misuse; the slots are
      // handed out for good, so a long --gtest_repeat of the thread tests can use them up.
      if (enqdeqix() == 0) {
        std::fputs("The test process's ENQ/DEQ slots are used up: repeat fewer times per process\n", stderr);
        std::abort();
      }
    }
    const std::int32_t thr = alloc(exec::thr::words);
    fill_session(thr + exec::thr::usr_start, thr + exec::thr::lvl_start);
    {
      std::lock_guard guard(mutex_);
      word(thr, exec::thr::next) = sys(exec::sys::thr);
      sys(exec::sys::thr) = thr;
      ++sys(exec::sys::thr_count);
    }
    std::int32_t s[2] = {};
    mdrths_c(s, thr, 1);
    EXPECT_EQ(s[0], 0);
    return thr;
  }
  static void detach_thread() {
    std::int32_t s[2] = {};
    mdrths_c(s, 0, 1);
  }
  // A connected session with its first level: the USR index.
  std::int32_t new_session() {
    const std::int32_t usr = alloc(exec::usr_block::words);
    fill_session(usr, alloc(exec::lvl::words));
    return usr;
  }
  // The session from its TRV_COND word on, as the row layer is handed it.
  static std::int32_t* trv(std::int32_t usr) { return &word(usr, exec::usr_block::trv_cond); }
  // The records of the queue at word `queue` of transaction context `tp`, oldest first.
  static std::vector<std::vector<std::int32_t>> queued_records(const std::int32_t* tp, std::int32_t queue) {
    namespace seq = kernel::seq;
    std::vector<std::vector<std::int32_t>> all;
    exec::rowlayer::QueueBlock b(tp, queue, exec::rowlayer::largest_record_words());
    b[seq::block::page] = 0;
    for (;;) {
      b[seq::block::mode] = 0;
      dkgps1(b.data());
      if (b[seq::block::mode] != 0) break;
      all.emplace_back(b.record(), b.record() + b[seq::block::length]);
    }
    std::reverse(all.begin(), all.end());
    return all;
  }

  // --- Databanks --------------------------------------------------------------------------------

  // Creates a further user databank in the kernel (kept open there); it has no DCB until a
  // table open asks for it.
  void create_bank(std::int32_t lid, std::int32_t trans_mode = 3) {
    auto r = request(-2, "BANK" + std::to_string(lid), lid, 200);
    dkcrd1(r.data());
    ASSERT_EQ(r[kernel::open_request::mode], 0);
    banks_[lid] = {r[kernel::open_request::entry], trans_mode, true};
  }
  // The caller's databank open of a table open: finds or builds the DCB and counts the open.
  std::int32_t open_dcb(std::int32_t lid) {
    std::lock_guard guard(mutex_);
    ++bank_opens_[lid];
    if (const std::int32_t d = exec::rowlayer::find_dcb(lid); d != 0) {
      ++word(d, exec::dcb::refcount);
      return d;
    }
    const auto bank = banks_.find(lid);
    if (bank == banks_.end()) return 0;
    const std::int32_t d = alloc(exec::dcb::words);
    word(d, exec::dcb::did) = bank->second.did;
    word(d, exec::dcb::lid) = lid;
    word(d, exec::dcb::access_mode) = 3;
    word(d, exec::dcb::trans_mode) = bank->second.trans_mode;
    word(d, exec::dcb::refcount) = 1;
    word(d, exec::dcb::s) = 1;
    const std::int32_t list = sys(exec::sys::dcb_list);
    std::int32_t& head =
        word(list, exec::hash_list::head_of(1, exec::hash_list::bucket_of(lid, exec::dcb::list_buckets)));
    word(d, exec::dcb::next) = head;
    head = d;
    return d;
  }
  void close_dcb(std::int32_t lid) {
    std::lock_guard guard(mutex_);
    ++bank_closes_[lid];
    if (const std::int32_t d = exec::rowlayer::find_dcb(lid); d != 0) --word(d, exec::dcb::refcount);
  }
  std::int32_t bank_opens(std::int32_t lid) {
    std::lock_guard guard(mutex_);
    return bank_opens_[lid];
  }
  std::int32_t bank_closes(std::int32_t lid) {
    std::lock_guard guard(mutex_);
    return bank_closes_[lid];
  }

  // --- Tables -----------------------------------------------------------------------------------

  // Key and record length of an index from its items.
  static std::array<std::int32_t, 2> index_lengths(const IndexSpec& x) {
    std::int32_t key = 0;
    std::int32_t record = 0;
    for (const auto& item : x.items) {
      record += item[2] == 5 || item[2] == -5 ? 7 : item[1];
      if (item[2] == exec::xd::kind_base_key) key = record;
    }
    return {key, record};
  }
  // Creates the table's kernel B-trees (closed again) and its definition record.
  std::int32_t define_table(const TableSpec& spec) {
    close_new_table(spec.lid, create_table(spec.lid, 11, spec.tname, spec.keylen, spec.reclen), spec.tname);
    std::vector<std::int32_t> d(exec::tdef::first_entry, 0);
    d[exec::tdef::kind] = spec.kind;
    d[exec::tdef::tname] = spec.tname;
    d[exec::tdef::lid] = spec.lid;
    d[exec::tdef::type] = 1;
    d[exec::tdef::keylen] = spec.keylen;
    d[exec::tdef::reclen] = spec.reclen;
    d[exec::tdef::three] = 3;
    for (const IndexSpec& x : spec.indexes) {
      const auto lengths = index_lengths(x);
      close_new_table(spec.lid, create_table(spec.lid, 21, x.tname, lengths[0], lengths[1]), x.tname);
      d.insert(d.end(), {x.kind, x.tname, spec.lid, exec::icb::index_type, lengths[0], lengths[1], x.fk_tname,
                         x.fk_xname, 0, 0, exec::xd::words(static_cast<std::int32_t>(x.items.size()))});
      for (const auto& item : x.items) d.insert(d.end(), item.begin(), item.end());
      d.push_back(exec::xd::end);
    }
    for (const ReferencedBy& ref : spec.referenced_by) {
      d.insert(d.end(), {exec::tdef::referenced_by, ref.child_index, ref.child_table, ref.key});
    }
    d.push_back(exec::tdef::end);
    const std::int32_t p = alloc(static_cast<std::int32_t>(d.size()));
    std::copy(d.begin(), d.end(), &word(p, 0));
    definitions_[spec.tname] = p;
    definition_words_[p] = static_cast<std::int32_t>(d.size());
    return p;
  }
  // A table of 4-byte key and 8-byte record whose definition has `entries` after its
  // header words, whatever they hold.
  std::int32_t define_raw(std::int32_t tname, const std::vector<std::int32_t>& entries) {
    const std::int32_t p0 = define_table(TableSpec(tname));
    const std::int32_t words = exec::tdef::first_entry + static_cast<std::int32_t>(entries.size());
    const std::int32_t p = alloc(words);
    std::copy(&word(p0, 0), &word(p0, exec::tdef::first_entry), &word(p, 0));
    std::copy(entries.begin(), entries.end(), &word(p, exec::tdef::first_entry));
    definitions_[tname] = p;
    definition_words_[p] = words;
    return p;
  }
  std::int32_t definition(std::int32_t tname) const {
    const auto found = definitions_.find(tname);
    return found == definitions_.end() ? 0 : found->second;
  }

  // An access to the table of a definition with access mode `mode`.
  TableAccess access(std::int32_t tname, std::int32_t mode) const {
    const std::int32_t d = definition(tname);
    TableAccess a;
    a.tda.assign(static_cast<std::size_t>(exec::tda::key_area + word(d, exec::tdef::reclen) / 4 + 16), 0);
    a.tda[exec::tda::access_mode] = mode;
    a.tda[exec::tda::lid] = word(d, exec::tdef::lid);
    a.tda[exec::tda::table_kind] = word(d, exec::tdef::type);
    a.tda[exec::tda::handle_second] = tname;
    a.tda[exec::tda::key_length] = word(d, exec::tdef::keylen);
    a.tda[exec::tda::record_length] = word(d, exec::tdef::reclen);
    return a;
  }

  // The caller's side of an open: the first step, then, while a step asks for it, the
  // table definition and the databank of the table or partner in turn. TDA word 19 at the
  // end: 0, or the error (the control record keeps the state to close with). The record
  // starts cleared but for the caller's flag of TDA word 6.
  std::int32_t open(TableAccess& a) {
    // The open writes into the definition it is handed: each open reads it into a record of
    // its own, as the engine does into the thread's.
    struct OwnCopy {
      std::int32_t record = 0;
      ~OwnCopy() { drop(); }
      void drop() {
        if (record != 0) dgspc2_c(dbdyn2, &record, 0);
        record = 0;
      }
    } own;
    const std::int32_t flag_named = a.control[exec::ocr::flag_named];
    a.control = {};
    a.control[exec::ocr::flag_named] = flag_named;
    a.control[exec::ocr::state] = exec::ocr::stepwise;
    duopt1(a.t(), a.r());
    while (a.tda[exec::tda::status] == 1) {
      std::int32_t* r = a.r();
      if (r[exec::ocr::dcb] == 0) {
        const std::int32_t d = definition(r[exec::ocr::tname]);
        own.drop();
        if (d != 0) {
          const std::int32_t words = definition_words_.at(d);
          own.record = alloc(words);
          std::copy(&word(d, 0), &word(d, 0) + words, &word(own.record, 0));
        }
        r[exec::ocr::definition] = own.record;
        if (d != 0) {
          r[exec::ocr::lid] = word(d, exec::tdef::lid);
          r[exec::ocr::type] = word(d, exec::tdef::type);
          r[exec::ocr::keylen] = word(d, exec::tdef::keylen);
          r[exec::ocr::reclen] = word(d, exec::tdef::reclen);
        }
        r[exec::ocr::dcb] = open_dcb(r[exec::ocr::lid]);
        if (r[exec::ocr::dcb] == 0) return a.tda[exec::tda::status] = -16142;
      }
      r[exec::ocr::trans_mode] = word(r[exec::ocr::dcb], exec::dcb::trans_mode);
      duopf1(a.t(), a.r());
    }
    return a.tda[exec::tda::status];
  }
  // The caller's side of a close: state 5 or 6 after a successful open, or the state a
  // failed open left (`keep_state`); closes the databank of every table removed.
  std::int32_t close(TableAccess& a, std::int32_t state = exec::ocr::close, bool keep_state = false) {
    if (!keep_state) a.control[exec::ocr::state] = state;
    do {
      duclt1(a.t(), a.r());
      if (a.control[exec::ocr::lid] != 0) close_dcb(a.control[exec::ocr::lid]);
    } while (a.tda[exec::tda::status] > 0);
    return a.tda[exec::tda::status];
  }

  // The TCB of a TNAME, 0 when none.
  static std::int32_t tcb_of(std::int32_t tname) {
    exec::rowlayer::Hold hold(exec::rowlayer::bucket_lock_of_tname(tname));
    return exec::rowlayer::find_tcb(tname);
  }
  // The number of TCBs in the hash table.
  static std::int32_t tcb_count() {
    const std::int32_t list = exec::rowlayer::tcb_list();
    std::int32_t n = 0;
    for (std::int32_t b = 0; b < exec::hash_list::tcb_buckets; ++b) {
      for (std::int32_t t = word(list, exec::hash_list::head_of(exec::hash_list::tcb_stride, b)); t != 0;
           t = word(t, exec::tcb::next)) {
        ++n;
      }
    }
    return n;
  }

 private:
  struct Bank {
    std::int32_t did = 0;
    std::int32_t trans_mode = 3;
    bool created = false;
  };

  void fill_session(std::int32_t usr, std::int32_t lvl) {
    using namespace exec;
    word(usr, usr_block::id) = 1;
    word(usr, usr_block::lvl) = lvl;
    word(lvl, lvl::usr) = usr;
    word(usr, usr_block::usr) = usr;
    word(usr, usr_block::cursor_order_number) = 1;
    word(usr, usr_block::transaction_view) = 2;
    word(usr, usr_block::transaction_start) = 1;
    word(usr, usr_block::transaction_autocommit) = 88;
    word(usr, usr_block::transdb_did) = sys(sys::transdb_did);
    word(usr, usr_block::logdb_did) = sys(sys::logdb_did);
    word(usr, usr_block::session_isolation_level) = 8;
    word(usr, usr_block::next_isolation_level) = 8;
    word(usr, usr_block::seed) = 987654321;
    word(usr, usr_block::transaction_ended) = -1;
  }
  static void close_new_table(std::int32_t lid, std::int32_t entry, std::int32_t tname) {
    ASSERT_GT(entry, 0) << "create of table " << tname;
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::databank_id] = lid;
    c[kernel::close_block::entry] = entry;
    c[kernel::close_block::check] = tname;
    dkclt1(c.data());
    ASSERT_EQ(c[kernel::close_block::mode], 0) << "close of table " << tname;
  }

  std::mutex mutex_;
  std::map<std::int32_t, Bank> banks_;
  std::map<std::int32_t, std::int32_t> bank_opens_;
  std::map<std::int32_t, std::int32_t> bank_closes_;
  std::map<std::int32_t, std::int32_t> definitions_;
  std::map<std::int32_t, std::int32_t> definition_words_;  // of each definition record
};

}  // namespace tavik::testing

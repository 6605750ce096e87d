// Test fixtures of the records the execution machine shares with its neighbours: a small
// SQL pool holding a session record, a connection record and the system record, and a
// filler for the words of a TDA that error reports read. For the tests of the modules
// that read these records; the pool is the process's pool (dbdyn2) while the fixture lives.
#pragma once

#include <cstdint>

#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::testing {

class RequestRecords {
 public:
  // with_connection false: the session has no connection record (USR CHA is 0).
  explicit RequestRecords(bool with_connection = true) : saved_(dbdyn2) {
    dbdyn2 = pool_.p();
    session_ = pool_.alloc(4 * exec::usr::words);
    system_ = pool_.alloc(4 * exec::sys::words);
    set_sql_pool_system_record(pool_.p(), system_);
    if (with_connection) {
      connection_ = pool_.alloc(4 * exec::cha::words);
      usr(exec::usr::cha) = connection_;
    }
  }
  ~RequestRecords() { dbdyn2 = saved_; }
  RequestRecords(const RequestRecords&) = delete;
  RequestRecords& operator=(const RequestRecords&) = delete;

  // The session record from its TRV_COND word on, as the interpreter is handed it.
  std::int32_t* session() const { return pool_.p() + (session_ - 1); }
  std::int32_t& usr(std::int32_t field) const { return session()[field]; }
  std::int32_t& cha(std::int32_t field) const { return pool_.p()[connection_ - 1 + field]; }
  std::int32_t& sys(std::int32_t field) const { return pool_.p()[system_ - 1 + field]; }
  bool has_connection() const { return connection_ != 0; }

 private:
  std::int32_t* saved_;
  Pool pool_{16384};
  std::int32_t session_ = 0;
  std::int32_t system_ = 0;
  std::int32_t connection_ = 0;
};

// Fills the words of the TDA at 1-based word index w of a data area that error reports
// take as the table context.
inline void fill_tda(std::int32_t* data_words, std::int32_t w, std::int32_t lid, std::int32_t tname) {
  data_words[exec::tda::word_of(w, exec::tda::lid)] = lid;
  data_words[exec::tda::word_of(w, exec::tda::handle_second)] = tname;
}

}  // namespace tavik::testing

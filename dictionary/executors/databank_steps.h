// The steps that the databank executors share: the session's transaction around a file or
// state operation, the session's use of a databank, the system's exclusive mode, the
// diagnostics of a failure on a databank, the system privileges and a databank as its
// master row describes it.
//
// Internal to the module.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/schemata.h"
#include "services/dbfiles/databank_files_layout.h"

namespace tavik::dictionary::executors::databank_steps {

inline constexpr std::int32_t file_name_bytes = services::dbfiles::file_block::file_name_bytes;
// SYSDB, TRANSDB, LOGDB and SQLDB carry the ids 1 to 4.
inline constexpr std::int32_t last_system_databank = 4;

// A file name held by the executor: up to 256 bytes and its length.
struct FileName {
  std::array<std::uint8_t, file_name_bytes> bytes{};
  std::int32_t length = 0;

  static std::optional<FileName> of(const std::uint8_t* text, const std::int32_t* length) {
    const std::int32_t n = length != nullptr ? *length : -1;
    if (n < 0 || n > file_name_bytes || (n > 0 && text == nullptr)) return std::nullopt;
    FileName name;
    std::copy_n(text, n, name.bytes.begin());
    name.length = n;
    return name;
  }
  bool empty() const { return length == 0; }
};

// A databank as ddgdm1 describes it.
struct Databank {
  std::array<std::int32_t, primitives::records::databank_description::words> description{};
  Name name;
  Name shadow;
  Name owner;
  FileName file;

  std::int32_t id() const { return description[primitives::records::databank_description::id]; }
  std::int32_t sequence() const { return description[primitives::records::databank_description::sequence]; }
  std::int32_t type() const { return description[primitives::records::databank_description::kind]; }
  bool online() const { return description[primitives::records::databank_description::online] != 0; }
  bool system() const { return id() <= last_system_databank; }
};

// The databank file block of the file operations.
class FileRecord {
 public:
  FileRecord(std::int32_t usr, std::int32_t lid, std::int32_t seqno, std::int32_t kind, std::int32_t size,
             const Name& databank, const Name& shadow, const FileName& file);
  // The engine's file operation (dscrd2): its result.
  std::int32_t run(std::int32_t function);
  // The request layer's (dscrd3), whose failures go to the session's diagnostics.
  std::int32_t request(std::int32_t function);
  // The databank the operation opened or made (a new one's id is given back here).
  std::int32_t lid() const;
  std::int32_t* names() { return &block_[services::dbfiles::file_block::dname]; }
  std::int32_t* block() { return block_.data(); }

 private:
  std::array<std::int32_t, services::dbfiles::file_block::words> block_{};
};

// The databank named `name`: 0, 1 when there is none, or an error.
std::int32_t read_databank(std::int32_t usr, const Name& name, Databank& out);

// The session's transaction: the result of the end, or of the begin of a DDL transaction.
std::int32_t commit(std::int32_t usr);
std::int32_t rollback(std::int32_t usr);
std::int32_t begin_ddl(std::int32_t usr);
// The failure `error` returned after a new DDL transaction has begun.
std::int32_t after_begin(std::int32_t usr, std::int32_t error);

// The session's use of a databank (dsodb3 and dscdb3) and the system's exclusive mode
// (dsslm3): their results.
std::int32_t open_for_session(std::int32_t usr, std::int32_t mode, std::int32_t lid,
                              std::int32_t* dcb = nullptr);
std::int32_t close_for_session(std::int32_t usr, std::int32_t code, std::int32_t lid,
                               std::int32_t seqno = -1);
std::int32_t system_mode(std::int32_t usr, std::int32_t mode);

// The session's diagnostics of a failure `code` on copy `seqno` of databank `lid`; `code`.
std::int32_t diagnosed(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno);

// Whether the ident holds usage privilege `kind` (a system privilege): 0 held, `refusal`, or
// an error.
std::int32_t privilege_test(std::int32_t usr, const std::int32_t* area, std::int32_t kind,
                            std::int32_t refusal);

// Begins a transaction for a state change; one already running is taken as it is.
std::int32_t begin_accepting(std::int32_t usr);
// The kernel's status of copy `seqno` of databank `lid`: negative when the copy is unusable.
std::int32_t copy_status(std::int32_t usr, std::int32_t lid, std::int32_t seqno);
// The state of a copy that the catalog has online, asked of the kernel when the databank is
// open: 0, or the error that makes the copy unusable.
std::int32_t online_copy_state(std::int32_t usr, std::int32_t lid, std::int32_t seqno);

// The work area's copy list: a copy added at its end (0, or -11002 when the pool has no
// room), and the list freed.
std::int32_t list_copy(std::int32_t* area, std::int32_t id, std::int32_t seqno, const Name& copy,
                       const Name& databank);
void free_copy_list(std::int32_t* area);

// The 16 digits CCYYMMDDHHMMSSHH of a backup mark: the session's simulated clock when it has
// one, else the system's.
using Stamp = std::array<std::uint8_t, 16>;
Stamp mark_stamp(std::int32_t usr);
// Drops the log records of the databanks `ids` up to the time stamp, in batches of 100: 0 or
// the first error.
std::int32_t drop_log_to(std::int32_t usr, std::span<const std::int32_t> ids, const Stamp& stamp);

// A flag word `k` of the system record (SYSDB_OFFLINE, DATABASE_OFFLINE), read or set under
// the system semaphore.
bool system_flag(std::int32_t k);
void set_system_flag(std::int32_t k, bool on);

// The databank state request `kind` of the running transaction for a copy, dated `stamp`.
std::int32_t state_request(std::int32_t usr, std::int32_t kind, std::int32_t lid, std::int32_t seqno,
                           const Stamp& stamp);

}  // namespace tavik::dictionary::executors::databank_steps

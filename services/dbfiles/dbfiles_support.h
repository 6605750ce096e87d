// What the databank file services share with the restore from the log: the kernel table
// block of one service, the look-up of an open databank, the header operations and the
// session's error words.
#pragma once

#include <cstdint>

#include "services/dbfiles/databank_files_layout.h"

namespace tavik::services::dbfiles {

// The kernel table block of one service: allocated in the SQL pool, freed at the end.
class KernelTableBlock {
 public:
  KernelTableBlock();
  ~KernelTableBlock();
  KernelTableBlock(const KernelTableBlock&) = delete;
  KernelTableBlock& operator=(const KernelTableBlock&) = delete;
  bool ok() const { return index_ != 0; }
  std::int32_t* data();
  std::int32_t& operator[](std::int32_t k) { return data()[k]; }

 private:
  std::int32_t index_ = 0;
};

// The DCB of the open databank `lid` (looked up, not counted), 0 when it is not open.
std::int32_t open_dcb(std::int32_t lid);
// Word k of the SQL-pool record at index p.
std::int32_t& pool_word(std::int32_t p, std::int32_t k);

// A kernel header operation on the databank (DID, LID): the kernel's answer; the request's
// word 9 in *value (in and out) and `sequence` in its word 10.
std::int32_t header_operation(std::int32_t function, std::int32_t did, std::int32_t lid, std::int32_t* value,
                              std::int32_t sequence = -1);
inline constexpr std::int32_t header_read = 1;
inline constexpr std::int32_t header_finish = 3;
inline constexpr std::int32_t header_registry = 4;
inline constexpr std::int32_t header_sequence_check = 9;
inline constexpr std::int32_t header_restore_mark = 12;
inline constexpr std::int32_t header_registry_of = 14;

// The log records that a backup opened as databank `lid` (kernel entry `did`) holds, as its
// header tells: a copy of LOGDB holds the log itself as its table 8, which is read without
// its name; any other backup holds the backed-up databank's log records as its table 9.
struct BackupLog {
  std::int32_t tname = backup_log_tname;
  std::int32_t type = sequential_open_type;  // the kernel type to open the table with
  bool whole_log = false;                    // a copy of LOGDB
  std::int32_t number = 0;                   // the header's backup number
};
// 0 with the backup's log in *out, or the kernel's error.
std::int32_t backup_log(std::int32_t did, std::int32_t lid, BackupLog* out);

// Opens table `tname` of databank `lid` with the kernel type `type` and access `mode` into
// the block (handle in its word 4): the kernel's answer.
std::int32_t open_table(std::int32_t* block, std::int32_t lid, std::int32_t tname, std::int32_t type,
                        std::int32_t mode);
// Closes the block's table with close mode `mode`: the kernel's answer.
std::int32_t close_table(std::int32_t* block, std::int32_t mode);
// Reads the next record of the block's sequential table (`mode` read_at for the first):
// 0, 4 at the end, or a kernel error.
std::int32_t read_next(std::int32_t* block, std::int32_t mode);

// The row-count estimates of dsstt2's answer `out` (8 words) from the kernel's table
// status block `k`.
void estimate(const std::int32_t* k, std::int32_t* out);

// The error words of session `usr` (0: none): RVEC_RCODE, and RVEC_LID and RVEC_SEQNO.
void session_error(std::int32_t usr, std::int32_t code);
void session_error(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno);

}  // namespace tavik::services::dbfiles

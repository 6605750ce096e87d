// Direct databank file I/O: the kernel's only access to databank files in the
// single-user engine and the database generator. Every call makes its system calls at
// once on the calling thread.
//
// Files are named by a slot of the process-wide file table (slots 1 to 1000; slot 0 is
// never used). Every call takes a file request record of five words (below) and reports
// in its first two, as a status record: the kernel's file error codes -1 to -9
// (kernel_errors.h) with the OS error word of the failing call, or a class-14 word with
// one of this layer's reasons. Files are addressed in 2048-byte pages: page p begins at
// byte 2048 p, computed in 64 bits.
//
// Safety of names: a name longer than its 256-byte field or holding a zero byte is
// refused (-1), files are created owner-only (0600), and a create never follows a
// symbolic link. Every transfer passes the I/O fault seam of runtime/files/file_io.h.
//
// Environment (read by each call that uses it): TAVIK_BOOSTIO (any value) opens files
// without synchronous writes (with the two unsynced open modes, the one place the
// durability of databank files is decided: the threaded file layer opens through mdrdso
// too); TAVIK_EXTEND is the number of pages an extension adds at
// least (missing, unreadable or below 1: 128); TAVIK_ALTERSYNC is accepted and changes
// nothing.
//
// The request-record words, open modes and OS error reasons reach dumps, logs and the
// threaded file layer: they are part of the exchanged format and keep their values.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// --- File request record (five words; dumps show them as FCB(1) to FCB(5)) -------------
namespace fcb {
inline constexpr std::int32_t status = 0;     // in: the mode; out: the status
inline constexpr std::int32_t os_error = 1;   // out: OS error word, -1 when none
inline constexpr std::int32_t slot = 2;       // out for open, in for every other call
inline constexpr std::int32_t page = 3;       // page number, or page count (open, extension)
inline constexpr std::int32_t bytes = 4;      // byte count (read, write, extension)
inline constexpr std::int32_t words = 5;
}  // namespace fcb

// --- Open modes (word fcb::status of mdrdso) -------------------------------------------
namespace open_mode {
inline constexpr std::int32_t read_write = 0;
inline constexpr std::int32_t read_only = 1;          // and every mode above it
inline constexpr std::int32_t create = -1;            // the file must not exist
inline constexpr std::int32_t replace = -2;           // remove an existing file, then create
inline constexpr std::int32_t temporary = -3;         // created and unlinked at once
inline constexpr std::int32_t create_unsynced = -6;   // create without synchronous writes
// An existing file, read-write, without synchronous writes: for the work databank, whose
// contents are thrown away at every open, so no write to it needs to reach the disk
// before the call returns.
inline constexpr std::int32_t read_write_unsynced = -7;
// A mode of as_given_base or more is mode - as_given_offset with the name used as given;
// below it the name is resolved through the databank directory list.
inline constexpr std::int32_t as_given_base = 100;
inline constexpr std::int32_t as_given_offset = 103;

// Whether an open in `mode` (an as-given mode already reduced) makes a new file.
constexpr bool creates_file(std::int32_t mode) { return mode < 0 && mode != read_write_unsynced; }
}  // namespace open_mode

// Close mode that also removes the file.
inline constexpr std::int32_t close_and_remove = 1;

// --- Sizes -----------------------------------------------------------------------------
inline constexpr std::int32_t file_page_bytes = 2048;
inline constexpr std::int32_t file_slots = 1000;          // slots 1..1000
inline constexpr std::int32_t file_name_field_bytes = 256;
inline constexpr std::int32_t file_path_bytes = 260;      // path as opened, zero-terminated
inline constexpr std::int32_t default_extend_pages = 128;

// Byte offset of a page in a databank file.
constexpr std::int64_t file_page_offset(std::int32_t page) {
  return static_cast<std::int64_t>(page) * file_page_bytes;
}

// --- Reasons of class-14 OS error words (code field; the operation is the routine) -----
namespace io_reason {
inline constexpr std::int32_t bad_mode = 1;           // open mode not allowed for the file kind
inline constexpr std::int32_t no_free_slot = 3;
inline constexpr std::int32_t bad_slot = 6;           // slot outside 1..1000 or not open
inline constexpr std::int32_t not_removable = 7;      // close mode 1 on a character device
inline constexpr std::int32_t bad_page_count = 8;     // negative page count on create
inline constexpr std::int32_t device_no_temporary = 9;
inline constexpr std::int32_t device_too_small = 10;  // or a block size that does not divide a page
inline constexpr std::int32_t short_read = 12;
inline constexpr std::int32_t short_write = 13;
inline constexpr std::int32_t bad_page = 17;          // negative page or byte count
inline constexpr std::int32_t bad_name = 29;          // name refused or not resolvable
}  // namespace io_reason

// Writes a page as mdrdsw does, complete at return (status 0, as after mdrdsa) without
// waiting for the disk: for a page that nothing needs on the disk after a crash (a page of
// a table that the next open drops), or one that a later forced write to the same file
// makes durable. The data is in the file for every later read, and reaches the disk with
// the next completion that syncs this file; nothing is promised before that. A later
// forced write to the file (and the descriptor of file_slot_use) first syncs it, so that
// no forced write reaches the disk before it; write_unordered alone, for a page that
// names none, may.
void write_unforced(std::int32_t* request, const std::uint8_t* buffer);

// Writes a page as mdrdsw does (on the disk once completed), without first syncing the
// unforced writes made to the file before it: for a page that names no other page, so
// that it may reach the disk before or after them alike (a bitmap page). Its completion
// syncs them with it. A file whose sync has failed refuses it as any forced write.
void write_unordered(std::int32_t* request, const std::uint8_t* buffer);

// Syncs the unforced writes of the file of an open slot now, when it has any: for a
// writer whose unforced write has no forced write to the file after it. 0, or the OS word
// of the failed sync (this one or an earlier one, which stays with the open file); 0 for
// a free or bad slot and a file whose writes need no completion.
std::int32_t sync_unforced_writes(std::int32_t slot);

// Tests only, for a simulated machine stop: puts back, in the file of an open slot, the
// bytes its last sync left under every page an unforced write changed since, as kept while
// keep_synced_images (io_faults.h) is on; the stop then closes the file. With a `keep_seed`
// other than 0 the stop is a disk that wrote some of the file's unsynced pages and not
// others, in whatever order: the seed chooses for each page, of unforced writes and of
// forced writes not completed yet alike, whether it reached the disk or is put back. What
// a close left unsynced is taken up by the next open of the file, as the disk still owes
// it. The count of pages put back.
std::int32_t drop_unsynced_writes(std::int32_t slot, std::uint32_t keep_seed = 0);

// Path of an open slot as it was opened (zero-terminated); empty for a free or bad slot.
std::string file_slot_path(std::int32_t slot);

// Whole pages the file of an open slot holds now (a device: as far as it reads), -1
// when a free or bad slot or the file cannot be asked.
std::int64_t file_page_count(std::int32_t slot);

// --- For the threaded file layer, which opens one slot here and further descriptors of
// --- the same file for its I/O threads ---------------------------------------------------

// Descriptor (-1 for a free or bad slot) and transfer granularity of an open slot. For
// writes through the descriptor (`for_writes`), which sync their own range only, the
// file's unforced writes are synced first; when that sync fails, or one failed before,
// the descriptor is -1 and `failed` the OS word of the failure, which stays with the open
// file.
struct FileSlotUse {
  int fd = -1;
  std::int32_t granularity = 0;
  std::int32_t failed = 0;
};
FileSlotUse file_slot_use(std::int32_t slot, bool for_writes = false);

}  // namespace tavik::kernel

// --- Open and close ----------------------------------------------------------------------

// Opens the file whose name is the field of *length bytes at name + *offset (taken up to
// the first blank; at most 256 bytes; no zero byte). Mode in word 0 (open_mode), page
// count in word 3 for the creating modes; on success status 0 and the slot in word 2.
TAVIK_API void mdrdso(std::int32_t* request, const std::uint8_t* name, const std::int32_t* offset,
                      const std::int32_t* length);
// Closes the slot of word 2; mode 1 in word 0 also removes the file. A file kept gets its
// unforced writes synced first (write_unforced): when that sync fails, or an earlier one
// left them unsynced, the file is closed all the same with -9 and the OS word of the
// failed sync. Status 0, 1 when the removal failed, -9 for a bad slot or a failed close.
TAVIK_API void mdrdsc(std::int32_t* request);

// --- Page transfers ----------------------------------------------------------------------

// Reads or writes word 4 bytes at page word 3 of slot word 2; status 1 when whole.
TAVIK_API void mdrdsr(std::int32_t* request, std::uint8_t* buffer);
TAVIK_API void mdrdsw(std::int32_t* request, const std::uint8_t* buffer);
// Completion of a transfer: a positive status becomes 0 (OS word 1); other values stay.
// Reads, and writes to files without synchronous writes, are complete at return. A write
// to a file opened with synchronous writes is on the disk only once completed: the first
// completion after any number of writes to the file syncs it once. A failed sync stops
// the open file: that completion and every later completion on it, of reads too, fail
// (-9 with the OS word under mdrdsa) until the file is closed.
TAVIK_API void mdrdsa(std::int32_t* request);

// --- Size ------------------------------------------------------------------------------

// Writes zero pages at page word 3 (at most the current end): TAVIK_EXTEND pages, or
// word 4 bytes in pages when more. Status: the pages added, or -6.
TAVIK_API void mdrdsx(std::int32_t* request);
// Cuts the file to word 3 pages. Status 0; 1 for a character device (nothing done).
TAVIK_API void mdrdst(std::int32_t* request);

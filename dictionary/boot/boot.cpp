// Boot of a new system databank (boot.h).
#include "dictionary/boot/boot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/boot/boot_layout.h"
#include "dictionary/boot/boot_seams.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area_layout.h"  // dkmbp0_c
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/platform/random_words.h"
#include "runtime/platform/status.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/engine_seed.h"
#include "system_catalog.h"

namespace tavik::dictionary::boot {
namespace {

// Boots a system databank in two separate entry calls. ugmpo3 must come first: it sets up the SQL
// pool, from which boot then takes its two request blocks, and the kernel area. ugboo3 unpacks its
// pointers for ugboo3_c, which resolves the offsets and runs boot: kernel start, databank create,
// base tables, index tables, final close. Requests and results share words, so a mode word holds
// the request code before a kernel call and the result after it. The sizing, start and table
// create calls go through this replaceable set; the other kernel calls are direct.
KernelRoutines routines = kernel_routines();

// A cleared record of the SQL pool, given back when it goes out of scope.
class PoolBlock {
 public:
  // Without a pool the index stays 0, so the block tests false and the destructor gives nothing
  // back.
  explicit PoolBlock(std::int32_t bytes) {
    if (dbdyn2 != nullptr) dgspc2_c(dbdyn2, &index_, bytes);
  }
  ~PoolBlock() {
    if (index_ != 0) dgspc2_c(dbdyn2, &index_, 0);
  }
  // A copy would hold the same index and give the block back a second time.
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;
  explicit operator bool() const { return index_ != 0; }
  // The index counts words from 1, so index 1 is the first word of the pool. Call it only on a
  // block that tests true.
  std::int32_t* words() const { return dbdyn2 + index_ - 1; }

 private:
  std::int32_t index_ = 0;
};

// Kernel table kind and storage of one catalog table; invalid_length when a length is
// too large for any page.
struct Storage {
  std::int32_t kind = 0;
  std::int32_t key_page = 0;
  std::int32_t leaf_page = 0;
  std::int32_t compression = 0;
  std::int32_t fault = 0;
};

// Record length alone decides kind, leaf page and compression; key length decides only the key
// page. With kind 21, a key of 20 and a record of 300 give kind 121, 16384-byte leaf pages,
// compression 2 and 2048-byte key pages. Length 254 is still small, 255 is large, 4091 is the last
// accepted. On a fault the other fields stay 0.
Storage storage_of(std::int32_t key_length, std::int32_t record_length, std::int32_t kind) {
  Storage s;
  if (record_length > storage::large_limit || key_length > storage::large_limit) {
    s.fault = code::invalid_length;
    return s;
  }
  const bool large = record_length >= storage::small_limit;
  s.kind = large ? kind + table_kind::large : kind;
  s.leaf_page = large ? storage::large_page : storage::small_page;
  s.compression = large ? storage::lzm_compression : storage::no_compression;
  s.key_page = key_length >= storage::small_limit ? storage::large_page : storage::small_page;
  return s;
}

// A kernel code r as the boot's caller sees it.
std::int32_t from_kernel(std::int32_t r) { return r + code::kernel_base; }

// Creates and closes the tables of the ranges with the base kind (11 or 21): 0 or the
// first failure.
std::int32_t create_tables(std::int32_t* request, std::span<const SysidRange> ranges, std::int32_t kind) {
  std::int32_t* const block = request + table_request::kernel_block;
  for (const SysidRange range : ranges) {
    for (std::int32_t sysid = range.first; sysid <= range.last; ++sysid) {
      // The length tables start at sysid 1, so sysid 11 is entry 10.
      const auto entry = static_cast<std::size_t>(sysid - 1);
      const std::int32_t key_length = cat::kBootKeyLengths[entry];
      // A key length of 0 marks a sysid without a table to create.
      if (key_length == 0) continue;
      const std::int32_t record_length = cat::kBootRecordLengths[entry];
      const Storage s = storage_of(key_length, record_length, kind);
      if (s.fault != 0) return s.fault;
      // One request serves every table, so the words left by the previous create and close must be
      // cleared first.
      std::fill_n(request, table_request::words, 0);
      block[kernel::create_block::databank_id] = databank_request::sysdb_id;
      block[kernel::create_block::type_status] = s.kind;
      block[kernel::create_block::table_id] = sysid;
      block[kernel::create_block::key_length] = key_length;
      block[kernel::create_block::record_length] = record_length;
      block[kernel::create_block::index_page_bytes] = s.key_page;
      block[kernel::create_block::data_page_bytes] = s.leaf_page;
      block[kernel::create_block::compression] = s.compression;
      routines.create_table(block);
      if (const std::int32_t r = block[kernel::create_block::mode]; r != 0) {
        // A positive create result has no shifted form and becomes the inconsistency code; only
        // negative ones are shifted.
        return r > 0 ? code::inconsistency : from_kernel(r);
      }
      // The create left the handle where the close looks for it.
      block[kernel::close_block::mode] = 0;
      dkclt1(block);
      if (const std::int32_t r = block[kernel::close_block::mode]; r != 0) return from_kernel(r);
    }
  }
  return 0;
}

// Closes SYSDB in the close mode; the kernel's result.
std::int32_t close_sysdb(std::int32_t* request, std::int32_t mode) {
  request[kernel::close_request::mode] = mode;
  request[kernel::close_request::sequence] = databank_request::all_copies;
  dkcld1(request);
  return request[kernel::close_request::mode];
}

std::int32_t boot(std::int32_t initial_size, std::int32_t identity, const std::uint8_t* file_name,
                  const std::uint8_t* home, std::int32_t home_length) {
  const PoolBlock databank(databank_request::bytes);
  const PoolBlock table(table_request::bytes);
  // Tested before the kernel is started, so an exhausted pool leaves nothing to undo.
  if (!databank || !table) return code::pool_exhausted;

  // The kernel's start record: four words, then the home as the databank directory list.
  const std::string_view home_text = home_length > 0 ? std::string_view(reinterpret_cast<const char*>(home),
                                                                        static_cast<std::size_t>(home_length))
                                                     : std::string_view("./");
  // The text is rounded up to whole words: a home of 5 bytes takes 2, and the zero fill pads the
  // rest.
  std::vector<std::int32_t> start(kernel::start_record::text_byte / 4 + (home_text.size() + 3) / 4, 0);
  start[kernel::start_record::path_list_length] = static_cast<std::int32_t>(home_text.size());
  std::memcpy(reinterpret_cast<char*>(start.data()) + kernel::start_record::text_byte, home_text.data(),
              home_text.size());
  routines.start(start.data());
  // Only a negative result is a failure here, and it is returned without the shift that the later
  // calls get.
  if (const std::int32_t r = start[kernel::start_record::mode]; r < 0) {
    return r == code::kernel_path_rejected ? code::invalid_path : r;
  }

  // Identity 0 asks for a new one. The generator is seeded before the draw, since draw_identity
  // does not seed it.
  if (identity == 0) {
    const std::int32_t from_clock = 0;
    mdrrst(&from_clock);
    identity = draw_identity();
  }
  dkboo1(&identity);

  std::int32_t* const request = databank.words();
  request[kernel::open_request::mode] = databank_request::create;
  // A smaller request, 0 or negative included, is raised to 4.
  request[kernel::open_request::pages] = std::max(initial_size, databank_request::min_size);
  request[kernel::open_request::id] = databank_request::sysdb_id;
  request[kernel::open_request::kind] = databank_request::sysdb_kind;
  // Copies the full fixed width without looking for a terminator, so that many bytes must be
  // readable.
  std::memcpy(&request[kernel::open_request::file_name], file_name, kernel::open_request::file_name_bytes);
  auto* name = reinterpret_cast<char*>(&request[kernel::open_request::databank_name]);
  std::fill_n(name, kernel::open_request::databank_name_bytes, ' ');
  // The name goes over the blanks without its terminating zero, so it stays blank-padded.
  std::memcpy(name, databank_request::sysdb_name, sizeof databank_request::sysdb_name - 1);
  dkcrd1(request);
  if (const std::int32_t r = request[kernel::open_request::mode]; r != 0) return from_kernel(r);

  // From here on the file is this call's own: a failure takes it away again.
  std::int32_t result = create_tables(table.words(), base_ranges, table_kind::base);
  // Index tables are tried only after all base tables succeeded.
  if (result == 0) result = create_tables(table.words(), index_ranges, table_kind::index);
  if (result != 0) {
    // The result of this close is dropped, so the caller gets the failure that caused it.
    close_sysdb(request, databank_request::close_remove);
    return result;
  }
  if (const std::int32_t r = close_sysdb(request, databank_request::close_end); r != 0) return from_kernel(r);
  return 0;
}

}  // namespace

KernelRoutines kernel_routines() { return {dksiz9, dkbeg1, dkcrt1}; }

// Returns the set it replaces so that the caller can put it back. The set is shared by the whole
// process; exchange it only while neither boot nor ugmpo3 is running.
KernelRoutines set_kernel_routines(const KernelRoutines& replacement) {
  const KernelRoutines previous = routines;
  routines = replacement;
  return previous;
}

// A draw of 0.5 gives 1073741824. The draw must be below 1, because 2^31 does not fit the result.
std::int32_t draw_identity() {
  float r = 0;
  mdrran(&r);
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(r) * 2147483648.0));
}

}  // namespace tavik::dictionary::boot

using namespace tavik::dictionary::boot;

// Needs two status words. Each step runs only if the one before it left status word 0 at 0.
TAVIK_API void ugmpo3(std::int32_t* status) {
  namespace em = engine_memory;
  dsmop0_c(status, em::pool_words);
  if (status[0] != 0) return;
  std::array<std::int32_t, 4> figures{};
  figures[tavik::kernel::start_figures::databanks] = em::databanks;
  figures[tavik::kernel::start_figures::tables] = em::tables;
  const std::array<std::int32_t, 3> pages{em::pages_2k, em::pages_16k, em::pages_64k};
  std::array<std::int32_t, 4> threads{};
  threads[tavik::kernel::thread_figures::request] = em::request_threads;
  threads[tavik::kernel::thread_figures::background] = em::background_threads;
  threads[tavik::kernel::thread_figures::io_servers] = em::io_servers;
  threads[tavik::kernel::thread_figures::users] = em::users;
  // Besides its status, the sizing leaves the size of the kernel area in the figures, where the
  // allocation below picks it up.
  routines.size(status, figures.data(), pages.data(), threads.data());
  if (status[0] != 0) {
    status[1] = code::sizing_refused;
    return;
  }
  // Takes the same databank, table and page counts as the sizing, since the size was worked out
  // from them.
  dkmbp0_c(status, figures[tavik::kernel::start_figures::size_out], em::databanks, em::tables, pages.data());
  if (status[0] == 0) tavik::set_status(status, 0, 0);
}

// Offsets are in bytes. With a home length of 0 or below, home is not touched and may be null.
// Only status word 0 is written.
TAVIK_API void ugboo3_c(std::int32_t* status, std::int32_t initial_size, std::int32_t identity,
                        const std::uint8_t* file_name, std::int32_t file_offset, const std::uint8_t* home,
                        std::int32_t home_offset, std::int32_t home_length) {
  status[0] = boot(initial_size, identity, file_name + file_offset,
                   home_length > 0 ? home + home_offset : nullptr, home_length);
}

// Every pointer to a number is read unconditionally, the home offset too when the home length is
// 0, so none of them may be null.
TAVIK_API void ugboo3(std::int32_t* status, const std::int32_t* initial_size, const std::int32_t* identity,
                      const std::uint8_t* file_name, const std::int32_t* file_offset,
                      const std::uint8_t* home, const std::int32_t* home_offset,
                      const std::int32_t* home_length) {
  ugboo3_c(status, *initial_size, *identity, file_name, *file_offset, home, *home_offset, *home_length);
}

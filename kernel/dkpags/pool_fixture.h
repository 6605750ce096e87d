// A kernel area with buffer pools and a databank on a real file, for the pool's tests and
// benchmark: sized, allocated and laid out as the kernel start does, the databank's file
// in a temporary folder and its control entry registered as the databank open will
// register it. ok() tells whether every step succeeded.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dksizs/kernel_sizing.h"

namespace tavik::kernel::fixture {

struct PoolSizes {
  std::int32_t pages_2k = 16;
  std::int32_t pages_16k = 4;
  std::int32_t pages_64k = 0;
  // Concurrently opened databanks and tables.
  std::int32_t databanks = 20;
  std::int32_t tables = 60;
};

// The kernel area, released at the end.
class PoolArea {
 public:
  PoolArea(PoolSizes sizes, std::int32_t build, const char* name) {
    const bool multi = build == build_multi_user;
    std::array<std::int32_t, 4> figures{0, multi ? 10 : 0, sizes.databanks, sizes.tables};
    const std::array<std::int32_t, 3> pages{sizes.pages_2k, sizes.pages_16k, sizes.pages_64k};
    const std::array<std::int32_t, 4> threads{1, multi ? 1 : 0, 0, 1};
    std::array<std::int32_t, 2> status{};
    size_kernel_area(status.data(), figures.data(), pages.data(), threads.data(), build);
    ok_ = status[0] == 0;
    dkmbp0_c(status.data(), figures[start_figures::size_out], figures[start_figures::databanks],
             figures[start_figures::tables], pages.data());
    ok_ = ok_ && status[0] == 0 &&
          lay_out_kernel_area(build, name, figures[start_figures::transactions]) == 0;
  }
  ~PoolArea() { release_kernel_area(); }
  PoolArea(const PoolArea&) = delete;
  PoolArea& operator=(const PoolArea&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A databank file of `pages` zero pages with a control entry of the area naming it;
// the file and its folder are removed at the end.
class PoolDatabank {
 public:
  explicit PoolDatabank(std::int32_t pages, std::int32_t id = databank_id::first_user) {
    char folder[] = "/tmp/tavik-pool-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/BANK";
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::status] = open_mode::create + open_mode::as_given_offset;
    request[fcb::page] = pages;
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(path_.size());
    mdrdso(request.data(), reinterpret_cast<const std::uint8_t*>(path_.data()), &offset, &length);
    if (request[fcb::status] != 0) return;
    slot_ = request[fcb::slot];
    entry_ = dkhma0_c(kw(area::databank_hash));
    if (entry_ <= 0) return;
    kw(entry_ + dbce::id) = id;
    dkhmp0_c(kw(area::databank_hash), entry_);
    kw(entry_ + dbce::file_slot) = slot_;
    if (multi_user()) free_semaphore(entry_ + dbce_layout(true).semaphore);
  }
  ~PoolDatabank() {
    if (slot_ != 0) {
      std::array<std::int32_t, fcb::words> request{};
      request[fcb::status] = close_and_remove;
      request[fcb::slot] = slot_;
      mdrdsc(request.data());
    }
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  PoolDatabank(const PoolDatabank&) = delete;
  PoolDatabank& operator=(const PoolDatabank&) = delete;

  bool ok() const { return entry_ > 0; }
  std::int32_t entry() const { return entry_; }
  std::int32_t slot() const { return slot_; }
  const std::string& path() const { return path_; }

  // A page request block for a page of this databank.
  std::array<std::int32_t, request::words> block(std::int32_t page,
                                                 std::int32_t bytes = databank_page_bytes) const {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = entry_;
    b[request::page_id] = page;
    b[request::page_bytes] = bytes;
    return b;
  }

 private:
  std::string folder_;
  std::string path_;
  std::int32_t slot_ = 0;
  std::int32_t entry_ = 0;
};

}  // namespace tavik::kernel::fixture

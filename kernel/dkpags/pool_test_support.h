// Test support of the buffer pool and page allocation: a kernel area of a chosen build and
// pool sizes, and databanks on real files in a temporary folder, registered in the
// area's databank control area as the databank open will register them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/files/io_faults.h"

namespace tavik::kernel::testing {

struct PoolSizes {
  std::int32_t pages_2k = 16;
  std::int32_t pages_16k = 4;
  std::int32_t pages_64k = 0;
};

// The kernel area of one test: sized, allocated and laid out; released at the end.
class TestArea {
 public:
  explicit TestArea(PoolSizes sizes, std::int32_t build = build_single_user) {
    const bool multi = build == build_multi_user;
    std::array<std::int32_t, 4> figures{0, multi ? 10 : 0, 20, 60};
    const std::array<std::int32_t, 3> pages{sizes.pages_2k, sizes.pages_16k, sizes.pages_64k};
    const std::array<std::int32_t, 4> threads{1, multi ? 1 : 0, 0, 1};
    std::array<std::int32_t, 2> status{};
    size_kernel_area(status.data(), figures.data(), pages.data(), threads.data(), build);
    EXPECT_EQ(status[0], 0);
    dkmbp0_c(status.data(), figures[start_figures::size_out], figures[start_figures::databanks],
             figures[start_figures::tables], pages.data());
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(lay_out_kernel_area(build, "POOLTEST", figures[start_figures::transactions]), 0);
  }
  ~TestArea() { release_kernel_area(); }
  TestArea(const TestArea&) = delete;
  TestArea& operator=(const TestArea&) = delete;

  static std::int32_t pool(std::int32_t bytes) { return pool_of_size(bytes); }
  static std::int32_t& pool_word(std::int32_t bytes, std::int32_t word) { return kw(pool(bytes) + word); }
};

// A databank file of `pages` zero pages in a temporary folder with a control entry of
// the area naming it. Page 0 is a fresh bitmap page (its range ends at the file's last
// page) when `with_bitmap`.
class TestDatabank {
 public:
  explicit TestDatabank(std::int32_t pages, bool with_bitmap = true,
                        std::int32_t id = databank_id::first_user) {
    char folder[] = "/tmp/tavik-pool-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/BANK";
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::status] = open_mode::create + open_mode::as_given_offset;
    request[fcb::page] = pages;
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(path_.size());
    mdrdso(request.data(), reinterpret_cast<const std::uint8_t*>(path_.data()), &offset, &length);
    EXPECT_EQ(request[fcb::status], 0);
    slot_ = request[fcb::slot];
    entry_ = dkhma0_c(kw(area::databank_hash));
    EXPECT_GT(entry_, 0);
    kw(entry_ + dbce::id) = id;
    dkhmp0_c(kw(area::databank_hash), entry_);
    kw(entry_ + dbce::file_slot) = slot_;
    if (multi_user()) free_semaphore(entry_ + dbce_layout(true).semaphore);
    if (with_bitmap) {
      std::vector<std::uint8_t> page(databank_page_bytes);
      format_bitmap_page(page, 0, pages - 1);
      write_page(0, page);
    }
  }
  ~TestDatabank() {
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::status] = close_and_remove;
    request[fcb::slot] = slot_;
    mdrdsc(request.data());
    rmdir(folder_.c_str());
  }
  TestDatabank(const TestDatabank&) = delete;
  TestDatabank& operator=(const TestDatabank&) = delete;

  std::int32_t entry() const { return entry_; }
  std::int32_t counter(std::int32_t which) const {
    return kw(entry_ + dbce_layout(multi_user()).counters + which);
  }

  // The file's bytes of a page, read past the pool.
  std::vector<std::uint8_t> read_page(std::int32_t page, std::int32_t bytes = databank_page_bytes) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = slot_;
    request[fcb::page] = page;
    request[fcb::bytes] = bytes;
    mdrdsr(request.data(), out.data());
    EXPECT_EQ(request[fcb::status], 1);
    return out;
  }
  void write_page(std::int32_t page, std::span<const std::uint8_t> bytes) const {
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = slot_;
    request[fcb::page] = page;
    request[fcb::bytes] = static_cast<std::int32_t>(bytes.size());
    mdrdsw(request.data(), bytes.data());
    EXPECT_EQ(request[fcb::status], 1);
  }
  std::int64_t file_bytes() const {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    return static_cast<std::int64_t>(in.tellg());
  }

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

// The bytes of the page buffer at word `buffer`.
inline std::span<std::uint8_t> buffer_bytes(std::int32_t buffer, std::int32_t bytes = databank_page_bytes) {
  return {reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(bytes)};
}

// The BCB of a held page and a word of it.
inline std::int32_t bcb_of_buffer(std::int32_t buffer) { return kw(buffer); }
inline std::int32_t& bcb_word(std::int32_t buffer, std::int32_t word) { return kw(kw(buffer) + word); }

// Fixture: synchronous writes off (the tests do not test durability), the event log
// captured, faults disarmed after each test.
class PoolTest : public KernelLogTest {
 protected:
  void SetUp() override {
    setenv("TAVIK_BOOSTIO", "1", 1);
    LogCapture::SetUp();
  }
  void TearDown() override {
    disarm_io_faults();
    LogCapture::TearDown();
  }
};

}  // namespace tavik::kernel::testing

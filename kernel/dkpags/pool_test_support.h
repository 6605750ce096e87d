// Test support of the buffer pool and page allocation: the pool fixture (pool_fixture.h)
// checked by the test, databank pages read and written past the pool, and BCB access.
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
#include "kernel/dkpags/pool_fixture.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/files/io_faults.h"

namespace tavik::kernel::testing {

using fixture::PoolSizes;

// The kernel area of one test: sized, allocated and laid out; released at the end.
class TestArea : public fixture::PoolArea {
 public:
  explicit TestArea(PoolSizes sizes, std::int32_t build = build_single_user)
      : PoolArea(sizes, build, "POOLTEST") {
    EXPECT_TRUE(ok());
  }

  static std::int32_t pool(std::int32_t bytes) { return pool_of_size(bytes); }
  static std::int32_t& pool_word(std::int32_t bytes, std::int32_t word) { return kw(pool(bytes) + word); }
};

// A databank file of `pages` zero pages in a temporary folder with a control entry of
// the area naming it. Page 0 is a fresh bitmap page (its range ends at the file's last
// page) when `with_bitmap`.
class TestDatabank : public fixture::PoolDatabank {
 public:
  explicit TestDatabank(std::int32_t pages, bool with_bitmap = true,
                        std::int32_t id = databank_id::first_user)
      : PoolDatabank(pages, id) {
    EXPECT_TRUE(ok());
    if (with_bitmap) {
      std::vector<std::uint8_t> page(databank_page_bytes);
      format_bitmap_page(page, 0, pages - 1);
      write_page(0, page);
    }
  }

  std::int32_t counter(std::int32_t which) const {
    return kw(entry() + dbce_layout(multi_user()).counters + which);
  }

  // The file's bytes of a page, read past the pool.
  std::vector<std::uint8_t> read_page(std::int32_t page, std::int32_t bytes = databank_page_bytes) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = slot();
    request[fcb::page] = page;
    request[fcb::bytes] = bytes;
    mdrdsr(request.data(), out.data());
    EXPECT_EQ(request[fcb::status], 1);
    return out;
  }
  void write_page(std::int32_t page, std::span<const std::uint8_t> bytes) const {
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = slot();
    request[fcb::page] = page;
    request[fcb::bytes] = static_cast<std::int32_t>(bytes.size());
    mdrdsw(request.data(), bytes.data());
    EXPECT_EQ(request[fcb::status], 1);
  }
  std::int64_t file_bytes() const {
    std::ifstream in(path(), std::ios::binary | std::ios::ate);
    return static_cast<std::int64_t>(in.tellg());
  }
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

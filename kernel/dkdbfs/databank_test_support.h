// Test support of databank open, close and services: a kernel area with pools, a temporary
// folder for databank files, requests built by name, and the bytes of a file's pages read
// past the pool.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/files/io_faults.h"

namespace tavik::kernel::testing {

using Request = std::array<std::int32_t, open_request::words>;
using Page = std::vector<std::uint8_t>;

inline constexpr std::int32_t test_stamp = 4711;

// A kernel area with 2K and 16K pools, a folder for the databank files (removed with its
// files at the end) and the system stamp set; at the end I/O faults are disarmed and
// every databank still open is closed.
class DatabankTest : public KernelLogTest {
 protected:
  void SetUp() override {
    setenv("TAVIK_BOOSTIO", "1", 1);
    KernelLogTest::SetUp();
    area_ = std::make_unique<fixture::PoolArea>(fixture::PoolSizes{64, 8, 0}, build_, "DBTEST");
    ASSERT_TRUE(area_->ok());
    kw(area::system_stamp) = test_stamp;
    char folder[] = "/tmp/tavik-dbfs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    disarm_io_faults();
    close_everything();
    area_.reset();
    std::filesystem::remove_all(folder_);
    KernelLogTest::TearDown();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The build of the kernel area; a test of the multi-user copy sets it before SetUp.
  std::int32_t build_ = build_single_user;

  // A request of dkcrd1 or dkopd1.
  Request request(std::int32_t mode, const std::string& file, std::int32_t id, std::int32_t pages = 0,
                  std::int32_t sequence = -1, std::int32_t kind = 0) const {
    Request r{};
    r[open_request::mode] = mode;
    r[open_request::pages] = pages;
    r[open_request::id] = id;
    r[open_request::sequence] = sequence;
    r[open_request::kind] = kind;
    const std::string name = path(file);
    std::memcpy(&r[open_request::file_name], name.data(), name.size());
    std::memcpy(&r[open_request::databank_name], file.data(), file.size());
    return r;
  }

  // Creates a databank file of `pages` pages: the status, the entry in *entry.
  std::int32_t create(const std::string& file, std::int32_t id, std::int32_t pages,
                      std::int32_t* entry = nullptr, std::int32_t sequence = 0, std::int32_t kind = 0) {
    Request r = request(-2, file, id, pages, sequence, kind);
    dkcrd1(r.data());
    if (entry != nullptr) *entry = r[open_request::entry];
    return r[open_request::mode];
  }
  std::int32_t open(const std::string& file, std::int32_t id, std::int32_t mode = 1,
                    std::int32_t* entry = nullptr, std::int32_t sequence = -1, std::int32_t kind = 0) {
    Request r = request(mode, file, id, 0, sequence, kind);
    dkopd1(r.data());
    if (entry != nullptr) *entry = r[open_request::entry];
    return r[open_request::mode];
  }
  static std::int32_t close(std::int32_t id, std::int32_t mode = databank_close::at_system_end,
                            std::int32_t sequence = -1) {
    std::array<std::int32_t, close_request::words> r{mode, 0, id, sequence};
    dkcld1(r.data());
    return r[close_request::mode];
  }
  static void close_everything() {
    if (dkshr1 == nullptr) return;
    for (std::int32_t e = kw(area::first_databank_entry); e <= kw(area::last_databank_entry);
         e += databank_detail::entry_layout().words) {
      if (kw(e + dbce::id) > 0 && databank_detail::head_entry(kw(e + dbce::id)) == e) close(kw(e + dbce::id));
    }
  }

  static std::int32_t& word(std::int32_t entry, std::int32_t w) { return kw(entry + w); }
  static std::int32_t open_state(std::int32_t entry) { return databank_detail::open_state_of(entry); }

  // The bytes of a page of a file, read past the pool.
  Page file_page(const std::string& file, std::int32_t page) const {
    Page out(databank_page_bytes);
    std::ifstream in(path(file), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(page) * databank_page_bytes);
    in.read(reinterpret_cast<char*>(out.data()), databank_page_bytes);
    return out;
  }
  void put_file_field(const std::string& file, std::int32_t page, std::size_t offset,
                      std::int32_t value) const {
    std::fstream io(path(file), std::ios::binary | std::ios::in | std::ios::out);
    std::array<std::uint8_t, 4> bytes{};
    set_page_field(bytes, 0, value);
    io.seekp(static_cast<std::streamoff>(page) * databank_page_bytes + static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(bytes.data()), 4);
  }
  std::int64_t file_pages(const std::string& file) const {
    return static_cast<std::int64_t>(std::filesystem::file_size(path(file))) / databank_page_bytes;
  }

 private:
  std::unique_ptr<fixture::PoolArea> area_;
  std::string folder_;
};

// A fixture whose tests (TEST_P) run in both builds of the kernel area:
// INSTANTIATE_TEST_SUITE_P(Builds, Name, both_builds(), build_name).
template <typename Fixture>
class InBothBuilds : public Fixture, public ::testing::WithParamInterface<std::int32_t> {
 protected:
  void SetUp() override {
    this->build_ = this->GetParam();
    Fixture::SetUp();
  }
};
inline auto both_builds() { return ::testing::Values(build_single_user, build_multi_user); }
inline std::string build_name(const ::testing::TestParamInfo<std::int32_t>& info) {
  return info.param == build_multi_user ? "MultiUser" : "SingleUser";
}

}  // namespace tavik::kernel::testing

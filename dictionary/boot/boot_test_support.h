// Test support: a new SYSDB booted by `ugboo3_c` in a temporary folder of its own.
//
// `BootedSysdb` runs the generator's set-up (`ugmpo3`: the process's SQL pool and the
// kernel area), starts the kernel on a fresh folder as the database home and boots
// "sysdb92.dbf" there with every catalog table; the kernel stays started and SYSDB closed,
// as the engine start expects to find them. Its end closes every databank (`dkend1`),
// gives back the kernel area and the pool and removes the folder. `BootTest` is a
// fixture holding one.
//
// The pool replaces the process's ENQ/DEQ lock area while it lives, and the kernel area is
// the process's one: one BootedSysdb at a time, not mixed with fixtures that lay out a
// kernel area or register a lock area of their own in the same test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "dictionary/boot/boot.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::testing {

inline constexpr std::string_view sysdb_file = "sysdb92.dbf";
inline constexpr std::int32_t sysdb_pages = 200;

// A file name field of the databank requests: 256 bytes, blank-padded.
inline std::array<std::uint8_t, kernel::open_request::file_name_bytes> file_name_field(
    std::string_view name) {
  std::array<std::uint8_t, kernel::open_request::file_name_bytes> field{};
  field.fill(' ');
  std::copy(name.begin(), name.end(), field.begin());
  return field;
}

class BootedSysdb {
 public:
  // Sets up the engine memory and boots; status() tells how the boot ended (0 success),
  // boot_ran() whether it was reached at all.
  explicit BootedSysdb(std::int32_t identity = 4711, std::int32_t pages = sysdb_pages) {
    char folder[] = "/tmp/tavik-boot-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    std::int32_t s[2] = {-1, -1};
    ugmpo3(s);
    if (s[0] != 0) return;
    boot(identity, pages);
  }
  ~BootedSysdb() {
    if (kernel::dkshr1 != nullptr) {
      dkend1();
      kernel::release_kernel_area();
    }
    dictionary::boot::release_sql_pool();
    if (!folder_.empty() && !keep_) std::filesystem::remove_all(folder_);
  }
  BootedSysdb(const BootedSysdb&) = delete;
  BootedSysdb& operator=(const BootedSysdb&) = delete;

  // Boots (again) into the folder: the status word.
  std::int32_t boot(std::int32_t identity, std::int32_t pages, std::string_view file = sysdb_file) {
    const auto name = file_name_field(file);
    std::int32_t s[2] = {-1, -1};
    ugboo3_c(s, pages, identity, name.data(), 0, reinterpret_cast<const std::uint8_t*>(folder_.data()), 0,
             static_cast<std::int32_t>(folder_.size()));
    status_ = s[0];
    booted_ = true;
    return status_;
  }

  // Leaves the folder in place when this object goes: a program that makes a database home
  // for another process keeps it.
  void keep_folder() { keep_ = true; }

  bool booted() const { return booted_ && status_ == 0; }
  std::int32_t status() const { return status_; }
  // The folder (the database home), without a trailing slash.
  const std::string& folder() const { return folder_; }
  std::filesystem::path path(std::string_view file = sysdb_file) const {
    return std::filesystem::path(folder_) / file;
  }

 private:
  std::string folder_;
  std::int32_t status_ = -1;
  bool booted_ = false;
  bool keep_ = false;
};

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysdb_ = std::make_unique<BootedSysdb>();
    ASSERT_TRUE(sysdb_->booted()) << "boot status " << sysdb_->status();
  }
  void TearDown() override { sysdb_.reset(); }
  std::unique_ptr<BootedSysdb> sysdb_;
};

}  // namespace tavik::testing

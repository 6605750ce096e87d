// Device probing on ordinary files, where a read past the end returns nothing just as a
// raw device reports a missing block; sparse files stand in for large devices.
#include "runtime/platform/device_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::TempDir;

// An open file of the given size, closed at the end of the scope.
class SizedFile {
 public:
  SizedFile(const TempDir& tmp, std::int64_t bytes) {
    fd_ = open((tmp / "device").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(ftruncate(fd_, bytes), 0);
  }
  ~SizedFile() { close(fd_); }
  SizedFile(const SizedFile&) = delete;
  SizedFile& operator=(const SizedFile&) = delete;
  std::int32_t fd() const { return fd_; }

 private:
  std::int32_t fd_ = -1;
};

TEST(DeviceProbe, FindsBlockSizeAndTheOffsetOfTheLastBlock) {
  struct Case {
    std::int64_t bytes;
    std::int64_t size;
  } cases[] = {
      {600, 512},                    // block 1 holds 88 bytes: data
      {5000, 9 * 512},               // blocks 0..9 read
      {9'437'184, 18'431LL * 512},   // beyond the first 8 MiB probe: the doubling step
      {1LL << 30, ((1LL << 30) / 512 - 1) * 512},  // several doublings
  };
  for (const auto& c : cases) {
    TempDir tmp;
    SizedFile file(tmp, c.bytes);
    std::int32_t fd = file.fd(), block_size = 0, os_word = -1;
    EXPECT_EQ(mdrgps(&fd, &block_size, &os_word), c.size) << c.bytes;
    EXPECT_EQ(block_size, 512);
    EXPECT_EQ(os_word, 0);
  }
}

TEST(DeviceProbe, NoReadableBlockOneIsAnInvalidBlockSize) {
  TempDir tmp;
  SizedFile file(tmp, 400);
  std::int32_t fd = file.fd(), block_size = 0, os_word = 0;
  EXPECT_EQ(mdrgps(&fd, &block_size, &os_word), -1);
  EXPECT_EQ(static_cast<std::uint32_t>(os_word), 0xE0240002U);

  fd = -1;  // the seek fails: its word is reported
  EXPECT_EQ(mdrgps(&fd, &block_size, &os_word), -1);
  EXPECT_EQ(os_word, 0x500D0000 | EBADF);
}

TEST(TrialRead, ReportsDataNoBlockAndErrors) {
  TempDir tmp;
  SizedFile file(tmp, 2048);
  std::int32_t fd = file.fd(), size = 1024, os_word = -1;
  std::int64_t block = 1;
  EXPECT_EQ(mdrtry(&fd, &block, &size, &os_word), 1);
  EXPECT_EQ(os_word, 0);
  block = 2;
  os_word = 77;
  EXPECT_EQ(mdrtry(&fd, &block, &size, &os_word), 0);
  EXPECT_EQ(os_word, 77);  // nothing read leaves the word alone
  block = -1;
  EXPECT_EQ(mdrtry(&fd, &block, &size, &os_word), -1);
  EXPECT_EQ(os_word, 0x500D0000 | EINVAL);
  block = INT64_MAX / 2;
  EXPECT_EQ(mdrtry(&fd, &block, &size, &os_word), -1);
  EXPECT_EQ(os_word, 0x500D0000 | EOVERFLOW);
  block = 0;
  size = 16385;
  EXPECT_EQ(mdrtry(&fd, &block, &size, &os_word), -1);
  EXPECT_EQ(static_cast<std::uint32_t>(os_word), 0xE0240002U);

  std::int32_t write_only = open((tmp / "device").c_str(), O_WRONLY);
  size = 512;
  EXPECT_EQ(mdrtry(&write_only, &block, &size, &os_word), -1);
  EXPECT_EQ(os_word, 0x500A0000 | EBADF);
  close(write_only);
}

}  // namespace

// Descriptor layer: the open modes, the standard streams that are never opened or closed,
// and the error codes and OS error words of failed opens, transfers, seeks and closes.
#include "runtime/files/seqfile_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/status.h"
#include "runtime/platform/test_support.h"

namespace {

using tavik::os_errno_word;
using tavik::os_op;

// Makes a single read, so the result holds at most `capacity` bytes and is empty at end of file.
// The count starts at -1, so a call that failed to set it could not pass for an empty read.
std::string read_back(std::int32_t fd, std::int32_t capacity = 64) {
  std::string text(static_cast<std::size_t>(capacity), '\0');
  std::int32_t status[2];
  std::int32_t count = -1;
  mdrsari_c(status, fd, &count, reinterpret_cast<std::uint8_t*>(text.data()), capacity);
  EXPECT_EQ(status[0], 0);
  text.resize(static_cast<std::size_t>(count));
  return text;
}

// The 9s in the status record make a call that never reports a result fail the check.
void write_text(std::int32_t fd, const std::string& text) {
  std::int32_t status[2] = {9, 9};
  mdrsawi_c(status, fd, reinterpret_cast<const std::uint8_t*>(text.data()),
            static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(status[0], 0);
}

std::int32_t open_file(const std::string& path, std::int32_t mode) {
  std::int32_t status[2] = {9, 9};
  std::int32_t fd = -1;
  mdrsani_c(status, &fd, path.c_str(), mode);
  EXPECT_EQ(status[0], 0) << path << " mode " << mode;
  return fd;
}

// Word 0 carries the mode in and the result out, so the record is built anew for each close. Modes
// 4 to 6 report 0 without closing anything.
void close_file(std::int32_t fd, std::int32_t mode) {
  std::int32_t request[2] = {mode, 9};
  mdrsaci(request, &fd);
  EXPECT_EQ(request[0], 0);
}

TEST(Descriptors, WriteTruncateAppendReadAndSeek) {
  tavik::testing::TempDir dir;
  std::string path = dir / "f";
  dir.write_file("f", "old contents");
  for (std::int32_t mode : {2, 10, 12}) {  // created or truncated
    std::int32_t fd = open_file(path, mode);
    write_text(fd, "abc");
    close_file(fd, mode);
  }
  // Appending puts "de" behind the "abc" left by the last pass; writing from offset 0 without
  // truncation would give "dec".
  std::int32_t fd = open_file(path, 3);
  write_text(fd, "de");
  close_file(fd, 3);

  fd = open_file(path, 11);
  EXPECT_EQ(read_back(fd), "abcde");
  EXPECT_EQ(read_back(fd), "");  // end of file: count 0, status 0
  std::int32_t status[2];
  // Offset 2 skips "ab", and the capacity of 2 then stops the read before "e".
  mdrsasi_c(status, fd, 2, 0);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(read_back(fd, 2), "cd");
  // The high word becomes 0xFFFFFFFF, so the combined offset is 0xFFFFFFFF00000000, which is
  // -4294967296 as a signed value.
  mdrsasi_c(status, fd, 0, -1);  // a negative 64-bit offset
  EXPECT_EQ(status[0], tavik::file_illegal_argument);
  EXPECT_EQ(status[1], os_errno_word(os_op("lseek"), EINVAL));
  close_file(fd, 1);
}

TEST(Descriptors, StandardStreamsAreNeitherOpenedNorClosed) {
  for (std::int32_t mode : {4, 5, 6}) {
    std::int32_t status[2] = {9, 9};
    std::int32_t fd = -1;
    // A real open of this path would fail, so status 0 shows that the path is ignored for these
    // modes.
    mdrsani_c(status, &fd, "/nonexistent/never/opened", mode);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(fd, mode - 4);
    close_file(fd, mode);
    // F_GETFD gives -1 for a descriptor that is not open, which makes it a test for an unwanted
    // close.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " was closed";
  }
}

TEST(Descriptors, RefusedModes) {
  // These values lie just outside the accepted ranges 1 to 6 and 10 to 12, or in the gap between
  // them.
  for (std::int32_t mode : {0, 7, 8, 9, 13, -1}) {
    std::int32_t status[2] = {9, 9};
    std::int32_t fd = 77;
    mdrsani_c(status, &fd, "/tmp", mode);
    EXPECT_EQ(status[0], tavik::file_illegal_argument) << mode;
    // No system call was made, so the OS error word is -1, and the descriptor keeps its earlier
    // value.
    EXPECT_EQ(status[1], -1);
    EXPECT_EQ(fd, 77);
  }
}

TEST(Descriptors, ErrorsCarryTheCodeAndTheOsWord) {
  tavik::testing::TempDir dir;
  std::int32_t status[2];
  std::int32_t fd = -1;

  mdrsani_c(status, &fd, (dir / "missing").c_str(), 1);
  EXPECT_EQ(status[0], tavik::file_illegal_name);
  EXPECT_EQ(status[1], os_errno_word(os_op("open"), ENOENT));

  mdrsani_c(status, &fd, dir.path().c_str(), 2);  // a directory cannot be opened for writing
  EXPECT_EQ(status[0], tavik::file_illegal_name);
  EXPECT_EQ(status[1], os_errno_word(os_op("open"), EISDIR));

  // Reading a directory: EISDIR in the transfer table.
  fd = open_file(dir.path(), 1);
  std::uint8_t buf[4];
  // Starts nonzero to show that a failed read resets the count.
  std::int32_t count = 5;
  mdrsari_c(status, fd, &count, buf, 4);
  EXPECT_EQ(status[0], tavik::file_protection);
  EXPECT_EQ(status[1], os_errno_word(os_op("read"), EISDIR));
  EXPECT_EQ(count, 0);
  close_file(fd, 1);

  // The closed descriptor: EBADF for a write and for a second close.
  mdrsawi_c(status, fd, buf, 4);
  EXPECT_EQ(status[0], tavik::file_not_open);
  EXPECT_EQ(status[1], os_errno_word(os_op("write"), EBADF));
  // A mode outside 4 to 6 is needed here, or the close would be skipped and report 0.
  std::int32_t request[2] = {1, 9};
  mdrsaci(request, &fd);
  EXPECT_EQ(request[0], tavik::file_not_open);
  EXPECT_EQ(request[1], os_errno_word(os_op("close"), EBADF));

  // A full disk.
  fd = open_file("/dev/full", 2);
  // The device opens normally but refuses each write with ENOSPC, so the error comes from the
  // transfer.
  mdrsawi_c(status, fd, buf, 4);
  EXPECT_EQ(status[0], tavik::file_disk_full);
  EXPECT_EQ(status[1], os_errno_word(os_op("write"), ENOSPC));
  close_file(fd, 2);
}

TEST(Descriptors, Queries) {
  struct Case {
    const char* lang;
    std::int32_t request;
    std::int32_t result;
  };
  const Case cases[] = {
      {"C.UTF-8", 2, 3},
      {"C", 2, 2},
      {"C.UTF-8", 1, 0},
      {"C", 3, tavik::file_illegal_argument},
  };
  for (const Case& c : cases) {
    // LC_ALL and LC_CTYPE take precedence over LANG, so they must not be set if the case's LANG is
    // to decide the encoding.
    tavik::testing::ScopedEnv all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", c.lang);
    std::int32_t request[2] = {c.request, 9};
    mdrsati(request);
    EXPECT_EQ(request[0], c.result) << c.lang << " " << c.request;
  }
  EXPECT_EQ(mdrdsq_c(1), 1000);
  EXPECT_EQ(mdrdsq_c(2), 6);
  EXPECT_EQ(mdrdsq_c(3), -1);
}

}  // namespace

// Tests of the vectored transfers: pieces gathered and scattered in order (more of them
// than one system call takes), short writes continued, and failures reported as the
// page transfers report them.
#include "kernel/dirctio/vectored_io.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

namespace fs = std::filesystem;
using Request = std::array<std::int32_t, fcb::words>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t reason(std::uint32_t operation, std::int32_t code) {
  return os_word(os_class_platform, operation, static_cast<std::uint32_t>(code));
}

Bytes numbered(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed + i / 251);
  return b;
}

// `buffer` cut into pieces of the given lengths, in order.
std::vector<iovec> cut(Bytes& buffer, const std::vector<std::size_t>& lengths) {
  std::vector<iovec> pieces;
  std::size_t at = 0;
  for (const std::size_t n : lengths) {
    pieces.push_back({buffer.data() + at, n});
    at += n;
  }
  return pieces;
}

class VectoredIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vectored.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("TAVIK_BOOSTIO", "1", 1);
    slot_ = create("v.dbs");
    ASSERT_GT(slot_, 0);
  }
  // A new file of four pages: its slot, or 0.
  std::int32_t create(const std::string& file) const {
    const std::string name = (dir_ / file).string();
    Request request{open_mode::create + open_mode::as_given_offset, 0, 0, 4, 0};
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    mdrdso(request.data(), reinterpret_cast<const std::uint8_t*>(name.data()), &offset, &length);
    return request[fcb::status] == 0 ? request[fcb::slot] : 0;
  }
  void TearDown() override {
    disarm_io_faults();
    Request request{0, 0, slot_, 0, 0};
    mdrdsc(request.data());
    fs::remove_all(dir_);
  }

  Request write(std::int32_t page, std::span<const iovec> pieces, std::int32_t bytes) const {
    Request request{0, 0, slot_, page, bytes};
    file_write_vectored(request.data(), pieces);
    return request;
  }
  Request read(std::int32_t page, std::span<const iovec> pieces, std::int32_t bytes) const {
    Request request{0, 0, slot_, page, bytes};
    file_read_vectored(request.data(), pieces);
    return request;
  }
  // The file's bytes from page `page` on, read by the page transfer.
  Bytes file_bytes(std::int32_t page, std::int32_t bytes) const {
    Bytes out(static_cast<std::size_t>(bytes));
    Request request{0, 0, slot_, page, bytes};
    mdrdsr(request.data(), out.data());
    EXPECT_EQ(request[fcb::status], 1);
    return out;
  }

  fs::path dir_;
  std::int32_t slot_ = 0;
};

// Pieces of any length, empty ones included and more than one system call takes, meet
// the file's bytes in order.
TEST_F(VectoredIo, PiecesAreGatheredAndScatteredInOrder) {
  constexpr std::int32_t bytes = 2 * file_page_bytes;
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {"page image in parts", {36, 0, 4056, 4}},
      {"one piece", {bytes}},
      {"more pieces than one call takes", std::vector<std::size_t>(bytes / 2, 2)},
  };
  std::uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = numbered(bytes, seed++);
    const std::vector<iovec> out = cut(data, c.lengths);
    ASSERT_EQ(write(1, out, bytes)[fcb::status], 1);
    EXPECT_EQ(file_bytes(1, bytes), data);

    Bytes back(bytes, 0);
    const std::vector<iovec> in = cut(back, c.lengths);
    ASSERT_EQ(read(1, in, bytes)[fcb::status], 1);
    EXPECT_EQ(back, data);
  }
}

// A write that comes up short, also in the middle of a piece, goes on from where it
// stopped.
TEST_F(VectoredIo, ShortWritesAreContinued) {
  for (const std::size_t short_bytes : {std::size_t{36}, std::size_t{100}, std::size_t{4000}}) {
    SCOPED_TRACE(short_bytes);
    Bytes data = numbered(file_page_bytes * 2, static_cast<std::uint8_t>(short_bytes));
    const std::vector<iovec> pieces = cut(data, {36, 2012, 2048, 0});
    arm_short_write(1, short_bytes);
    arm_short_write(2, 10);
    ASSERT_EQ(write(2, pieces, file_page_bytes * 2)[fcb::status], 1);
    EXPECT_EQ(file_bytes(2, file_page_bytes * 2), data);
    disarm_io_faults();
  }
}

// Failures carry the page transfers' statuses and OS error words.
TEST_F(VectoredIo, FailuresAreReportedAsThePageTransfersReportThem) {
  Bytes data = numbered(file_page_bytes, 9);
  const std::vector<iovec> pieces = cut(data, {100, file_page_bytes - 100});
  const std::uint32_t op_write = os_op("mdrdsw");
  const std::uint32_t op_read = os_op("mdrdsr");

  arm_io_failure(IoKind::write, 1, EIO);
  Request r = write(0, pieces, file_page_bytes);
  EXPECT_EQ(r[fcb::status], err::file_open);
  EXPECT_EQ(r[fcb::os_error], os_errno_word(os_op("write"), EIO));

  arm_short_write(1, 0);  // no progress at all
  r = write(0, pieces, file_page_bytes);
  EXPECT_EQ(r[fcb::status], err::file_open);
  EXPECT_EQ(r[fcb::os_error], reason(op_write, io_reason::short_write));

  arm_io_failure(IoKind::read, 1, EIO);
  r = read(0, pieces, file_page_bytes);
  EXPECT_EQ(r[fcb::status], err::file_open);
  EXPECT_EQ(r[fcb::os_error], os_errno_word(os_op("read"), EIO));

  r = read(4, pieces, file_page_bytes);  // the file has 4 pages
  EXPECT_EQ(r[fcb::status], err::file_open);
  EXPECT_EQ(r[fcb::os_error], reason(op_read, io_reason::short_read));

  const std::int32_t closed = create("closed.dbs");
  Request close{0, 0, closed, 0, 0};
  mdrdsc(close.data());
  ASSERT_EQ(close[fcb::status], 0);
  struct Refused {
    const char* name;
    std::int32_t slot;
    std::int32_t page;
    std::int32_t bytes;
    std::int32_t reason;
  };
  for (const Refused& c : {Refused{"slot outside the table", 0, 0, file_page_bytes, io_reason::bad_slot},
                           Refused{"slot not open", closed, 0, file_page_bytes, io_reason::bad_slot},
                           Refused{"negative page", slot_, -1, file_page_bytes, io_reason::bad_page},
                           Refused{"count not the pieces' length", slot_, 0, 100, io_reason::bad_page}}) {
    SCOPED_TRACE(c.name);
    Request request{0, 0, c.slot, c.page, c.bytes};
    file_write_vectored(request.data(), pieces);
    EXPECT_EQ(request[fcb::status], err::file_open);
    EXPECT_EQ(request[fcb::os_error], reason(op_write, c.reason));
  }
}

// On a file with synchronous writes a vectored write, which syncs only its own range,
// first syncs the unforced page writes before it. When that sync fails the write moves
// nothing and fails with the failure the file keeps; a read needs no sync and goes on.
TEST_F(VectoredIo, AWriteAfterAFailedSyncOfUnforcedWritesMovesNothing) {
  ::unsetenv("TAVIK_BOOSTIO");
  const std::int32_t synced = create("synced.dbs");
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  ASSERT_GT(synced, 0);
  const Bytes unforced = numbered(file_page_bytes, 3);
  Request page{0, 0, synced, 1, file_page_bytes};
  write_unforced(page.data(), unforced.data());
  ASSERT_EQ(page[fcb::status], 0);

  arm_io_failure(IoKind::sync, 1, EIO);
  Bytes data = numbered(file_page_bytes, 5);
  const std::vector<iovec> pieces = cut(data, {100, file_page_bytes - 100});
  Request written{0, 0, synced, 2, file_page_bytes};
  file_write_vectored(written.data(), pieces);
  EXPECT_EQ(written[fcb::status], err::file_open);
  EXPECT_EQ(written[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));

  Bytes back(file_page_bytes, 0);
  const std::vector<iovec> in = cut(back, {file_page_bytes});
  Request read{0, 0, synced, 1, file_page_bytes};
  file_read_vectored(read.data(), in);
  ASSERT_EQ(read[fcb::status], 1);
  EXPECT_EQ(back, unforced);
  read[fcb::page] = 2;
  file_read_vectored(read.data(), in);
  ASSERT_EQ(read[fcb::status], 1);
  EXPECT_NE(back, data);  // the refused write left its page as it was

  file_write_vectored(written.data(), pieces);  // the failure stays with the open file
  EXPECT_EQ(written[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  Request close{0, 0, synced, 0, 0};
  mdrdsc(close.data());
  EXPECT_EQ(close[fcb::status], err::file_open);  // the unforced page may be lost, and the close says so
  EXPECT_EQ(close[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
}

}  // namespace
}  // namespace tavik::kernel

// Tests of the direct databank file I/O: open modes and their failures, the file table's
// limit, the record lock between processes, page transfers at 64-bit offsets, extension,
// truncation, and write failures injected through the I/O fault seam.
#include "kernel/dirctio/dirctio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

namespace fs = std::filesystem;
using Request = std::array<std::int32_t, fcb::words>;
using Page = std::array<std::uint8_t, file_page_bytes>;

constexpr std::int32_t reason(std::uint32_t operation, std::int32_t code) {
  return os_word(os_class_platform, operation, static_cast<std::uint32_t>(code));
}

// Open of a name with a mode (and a page count for the creating modes).
Request open_file(std::int32_t mode, const std::string& name, std::int32_t pages = 0) {
  Request request{mode, 0, 0, pages, 0};
  const std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  mdrdso(request.data(), reinterpret_cast<const std::uint8_t*>(name.data()), &offset, &length);
  return request;
}

std::int32_t close_file(std::int32_t slot, std::int32_t mode = 0) {
  Request request{mode, 0, slot, 0, 0};
  mdrdsc(request.data());
  return request[fcb::status];
}

Request write_page(std::int32_t slot, std::int32_t page, const Page& data) {
  Request request{0, 0, slot, page, file_page_bytes};
  mdrdsw(request.data(), data.data());
  return request;
}

Request read_page(std::int32_t slot, std::int32_t page, Page& data) {
  Request request{0, 0, slot, page, file_page_bytes};
  mdrdsr(request.data(), data.data());
  return request;
}

Page filled(std::uint8_t byte) {
  Page page;
  page.fill(byte);
  return page;
}

class DirectIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dirctio.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("TAVIK_BOOSTIO", "1", 1);
    ::unsetenv("TAVIK_EXTEND");
  }
  void TearDown() override {
    disarm_io_faults();
    fs::remove_all(dir_);
  }
  // A name used as given (modes of 100 and above).
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static constexpr std::int32_t as_given(std::int32_t mode) { return mode + open_mode::as_given_offset; }

  fs::path dir_;
};

TEST_F(DirectIo, CreatedFileIsZeroFilledOwnerOnlyAndTransfersPagesAt64BitOffsets) {
  const mode_t old_mask = ::umask(0);  // so that the mode shows what the create asked for
  const Request made = open_file(as_given(open_mode::create), path("a.dbs"), 3);
  ::umask(old_mask);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  EXPECT_EQ(file_slot_path(slot), path("a.dbs"));
  EXPECT_EQ(fs::file_size(path("a.dbs")), 3u * file_page_bytes);
  EXPECT_EQ(fs::status(path("a.dbs")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  Page back;
  EXPECT_EQ(read_page(slot, 2, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(0));

  // Page 1048577 lies beyond 2^31 bytes: its offset must not be formed in 32 bits.
  for (const std::int32_t page : {1, 1048577}) {
    const Page data = filled(static_cast<std::uint8_t>(page % 251 + 1));
    EXPECT_EQ(write_page(slot, page, data)[fcb::status], 1) << page;
    back.fill(0);
    EXPECT_EQ(read_page(slot, page, back)[fcb::status], 1) << page;
    EXPECT_EQ(back, data) << page;
  }
  EXPECT_EQ(fs::file_size(path("a.dbs")), 1048578ull * file_page_bytes);
  EXPECT_EQ(close_file(slot), 0);
}

TEST_F(DirectIo, OpenModesOnAnExistingAndAMissingFile) {
  const Request made = open_file(as_given(open_mode::create), path("x.dbs"), 2);
  ASSERT_EQ(made[fcb::status], 0);
  ASSERT_EQ(write_page(made[fcb::slot], 0, filled(7))[fcb::status], 1);
  ASSERT_EQ(close_file(made[fcb::slot]), 0);

  struct Case {
    std::int32_t mode;
    const char* name;
    std::int32_t status;
  };
  const Case cases[] = {
      {open_mode::create, "x.dbs", err::file_protection},  // it exists
      {open_mode::create_unsynced, "x.dbs", err::file_protection},
      {open_mode::read_write, "x.dbs", 0},
      {open_mode::read_write_unsynced, "x.dbs", 0},
      {open_mode::read_only, "x.dbs", 0},
      {5, "x.dbs", 0},                // every mode above 0 reads
      {-4, "x.dbs", err::file_open},  // no such mode
      {open_mode::read_write, "missing.dbs", err::file_not_found},
      {open_mode::read_write_unsynced, "missing.dbs", err::file_not_found},  // never creates
      {open_mode::read_only, "missing.dbs", err::file_not_found},
      {open_mode::read_write, "", err::filename_syntax},
      {open_mode::read_write, "dir", err::file_protection},
      {open_mode::read_only, "pipe", err::file_open},  // would block the open for ever
  };
  fs::create_directory(path("dir"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  for (const Case& c : cases) {
    const Request r = open_file(c.mode, c.name[0] == '\0' ? std::string(" ") : path(c.name));
    EXPECT_EQ(r[fcb::status], c.status) << c.mode << " " << c.name;
    if (r[fcb::status] == 0) {
      EXPECT_EQ(close_file(r[fcb::slot]), 0);
    }
  }
  const Request missing = open_file(as_given(open_mode::read_write), path("missing.dbs"));
  EXPECT_EQ(missing[fcb::os_error], os_errno_word(os_op("stat"), ENOENT));
  EXPECT_FALSE(fs::exists(path("missing.dbs")));

  // Mode -2 replaces the file: a new one of the new size, zero-filled.
  const Request replaced = open_file(as_given(open_mode::replace), path("x.dbs"), 1);
  ASSERT_EQ(replaced[fcb::status], 0);
  Page back;
  EXPECT_EQ(read_page(replaced[fcb::slot], 0, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(0));
  EXPECT_EQ(fs::file_size(path("x.dbs")), std::uintmax_t{file_page_bytes});
  EXPECT_EQ(close_file(replaced[fcb::slot]), 0);

  // A negative page count on create is refused before anything happens.
  const Request negative = open_file(as_given(open_mode::create), path("n.dbs"), -1);
  EXPECT_EQ(negative[fcb::status], err::file_open);
  EXPECT_EQ(negative[fcb::os_error], reason(os_op("mdrdso"), io_reason::bad_page_count));
  EXPECT_FALSE(fs::exists(path("n.dbs")));
}

TEST_F(DirectIo, TemporaryFileLeavesTheDirectoryAtOnceButStaysUsable) {
  const Request made = open_file(as_given(open_mode::temporary), path("t.tmp"), 1);
  ASSERT_EQ(made[fcb::status], 0);
  EXPECT_FALSE(fs::exists(path("t.tmp")));
  EXPECT_EQ(write_page(made[fcb::slot], 4, filled(9))[fcb::status], 1);
  Page back;
  EXPECT_EQ(read_page(made[fcb::slot], 4, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(9));
  // Removing it at close finds nothing left to remove.
  EXPECT_EQ(close_file(made[fcb::slot], close_and_remove), 1);
}

TEST_F(DirectIo, NamesAreResolvedThroughTheDatabankListBelowMode100) {
  std::int32_t status[2] = {};
  const std::string list = dir_.string();
  mdrdsd_c(status, list.c_str(), static_cast<std::int32_t>(list.size()));
  const Request made = open_file(open_mode::create, "r.dbs", 1);
  ASSERT_EQ(made[fcb::status], 0);
  EXPECT_EQ(file_slot_path(made[fcb::slot]), path("r.dbs"));
  EXPECT_EQ(close_file(made[fcb::slot]), 0);
  const Request again = open_file(open_mode::read_only, "r.dbs   ");  // a blank-padded field
  EXPECT_EQ(again[fcb::status], 0);
  EXPECT_EQ(close_file(again[fcb::slot], close_and_remove), 0);
  EXPECT_FALSE(fs::exists(path("r.dbs")));
  mdrdsd_c(status, "", 0);
}

// Names that would not be the file the caller meant are refused, and a create never
// follows a symbolic link.
TEST_F(DirectIo, UnsafeNamesAndSymbolicLinksAreRefused) {
  const std::string base = path("s.dbs");
  const std::string cases[] = {
      std::string("s.dbs\0x", 7),          // a zero byte inside the name
      base + " trailing",                  // text after the blank padding
      base + std::string(300, ' '),        // a field longer than 256 bytes
      "/" + std::string(255, 'a') + "/b",  // longer than the field even without padding
  };
  for (const std::string& name : cases) {
    const Request r = open_file(as_given(open_mode::create), name, 1);
    EXPECT_EQ(r[fcb::status], err::filename_syntax) << name.size();
    EXPECT_EQ(r[fcb::os_error], reason(os_op("mdrdso"), io_reason::bad_name));
  }
  EXPECT_FALSE(fs::exists(base));

  // A link to a missing file: the create must not make the target.
  fs::create_symlink(path("target.dbs"), path("link.dbs"));
  for (const std::int32_t mode : {open_mode::create, open_mode::create_unsynced, open_mode::temporary}) {
    const Request r = open_file(mode, path("link.dbs"), 1);  // an absolute name stays as given
    EXPECT_LT(r[fcb::status], 0) << mode;
    EXPECT_FALSE(fs::exists(path("target.dbs"))) << mode;
  }
  // A link to an existing file: the temporary create must not truncate it.
  {
    const Request made = open_file(as_given(open_mode::create), path("target.dbs"), 1);
    ASSERT_EQ(made[fcb::status], 0);
    ASSERT_EQ(write_page(made[fcb::slot], 0, filled(5))[fcb::status], 1);
    ASSERT_EQ(close_file(made[fcb::slot]), 0);
  }
  const Request r = open_file(as_given(open_mode::temporary), path("link.dbs"), 0);
  EXPECT_LT(r[fcb::status], 0);
  EXPECT_EQ(fs::file_size(path("target.dbs")), std::uintmax_t{file_page_bytes});
}

// A temporary create over an existing file takes the name away but leaves the data that
// another hard link still names as it was.
TEST_F(DirectIo, TemporaryCreateOverAnExistingFileKeepsItsOtherLinksIntact) {
  {
    const Request made = open_file(as_given(open_mode::create), path("kept.dbs"), 1);
    ASSERT_EQ(made[fcb::status], 0);
    ASSERT_EQ(write_page(made[fcb::slot], 0, filled(5))[fcb::status], 1);
    ASSERT_EQ(close_file(made[fcb::slot]), 0);
  }
  fs::create_hard_link(path("kept.dbs"), path("other.dbs"));
  const Request made = open_file(as_given(open_mode::temporary), path("kept.dbs"), 2);
  ASSERT_EQ(made[fcb::status], 0);
  EXPECT_FALSE(fs::exists(path("kept.dbs")));
  EXPECT_EQ(write_page(made[fcb::slot], 0, filled(7))[fcb::status], 1);
  EXPECT_EQ(close_file(made[fcb::slot]), 0);

  const Request other = open_file(as_given(open_mode::read_only), path("other.dbs"));
  ASSERT_EQ(other[fcb::status], 0);
  Page back;
  EXPECT_EQ(read_page(other[fcb::slot], 0, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(5));
  EXPECT_EQ(fs::file_size(path("other.dbs")), std::uintmax_t{file_page_bytes});
  EXPECT_EQ(close_file(other[fcb::slot]), 0);
}

TEST_F(DirectIo, TheThousandAndFirstOpenFindsNoSlot) {
  const Request made = open_file(as_given(open_mode::create), path("many.dbs"), 1);
  ASSERT_EQ(made[fcb::status], 0);
  ASSERT_EQ(close_file(made[fcb::slot]), 0);  // its write lock would keep out the readers
  std::vector<std::int32_t> slots;
  while (slots.size() < static_cast<std::size_t>(file_slots)) {
    const Request r = open_file(as_given(open_mode::read_only), path("many.dbs"));
    ASSERT_EQ(r[fcb::status], 0) << slots.size();
    slots.push_back(r[fcb::slot]);
  }
  const Request last = open_file(as_given(open_mode::read_only), path("many.dbs"));
  EXPECT_EQ(last[fcb::status], err::file_open_7);
  EXPECT_EQ(last[fcb::os_error], static_cast<std::int32_t>(0xE0500003u));
  // A create that finds no slot leaves no file behind.
  const Request created = open_file(as_given(open_mode::create), path("late.dbs"), 1);
  EXPECT_EQ(created[fcb::status], err::file_open_7);
  EXPECT_FALSE(fs::exists(path("late.dbs")));

  for (const std::int32_t slot : slots) ASSERT_EQ(close_file(slot), 0);
  const Request again = open_file(as_given(open_mode::read_only), path("many.dbs"));
  EXPECT_EQ(again[fcb::status], 0);
  EXPECT_EQ(close_file(again[fcb::slot]), 0);
}

// The record lock keeps a second process from opening the databank for writing, and a
// writer's lock from readers elsewhere.
TEST_F(DirectIo, ASecondProcessOpeningForWriteFindsTheFileLocked) {
  const Request made = open_file(as_given(open_mode::create), path("l.dbs"), 1);
  ASSERT_EQ(made[fcb::status], 0);
  for (const std::int32_t mode : {open_mode::read_write, open_mode::read_only}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Request r = open_file(as_given(mode), path("l.dbs"));
      const bool locked =
          r[fcb::status] == err::file_locked && (r[fcb::os_error] == os_errno_word(os_op("fcntl"), EAGAIN) ||
                                                 r[fcb::os_error] == os_errno_word(os_op("fcntl"), EACCES));
      ::_exit(locked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode;
  }
  ASSERT_EQ(close_file(made[fcb::slot]), 0);

  // Once closed, another process opens it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Request r = open_file(as_given(open_mode::read_write), path("l.dbs"));
    ::_exit(r[fcb::status] == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DirectIo, ExtensionAddsTheLargerOfTheStepAndTheRequest) {
  struct Case {
    const char* extend;  // TAVIK_EXTEND, null when unset
    std::int32_t bytes;  // word 4
    std::int32_t added;
  };
  const Case cases[] = {
      {nullptr, 0, 128},
      {"0", 0, 128},
      {"-3", 0, 128},
      {"12x", 0, 128},
      {"5", 0, 5},
      {"5", 300 * file_page_bytes, 300},
      {"0", 300 * file_page_bytes, 300},
      {"5", 6 * file_page_bytes + 1, 7},
  };
  for (const Case& c : cases) {
    if (c.extend == nullptr) {
      ::unsetenv("TAVIK_EXTEND");
    } else {
      ::setenv("TAVIK_EXTEND", c.extend, 1);
    }
    const Request made = open_file(as_given(open_mode::replace), path("e.dbs"), 2);
    ASSERT_EQ(made[fcb::status], 0);
    Request x{0, 0, made[fcb::slot], 2, c.bytes};
    mdrdsx(x.data());
    EXPECT_EQ(x[fcb::status], c.added) << (c.extend ? c.extend : "unset") << " " << c.bytes;
    EXPECT_EQ(fs::file_size(path("e.dbs")), static_cast<std::uintmax_t>(2 + c.added) * file_page_bytes);
    ASSERT_EQ(close_file(made[fcb::slot]), 0);
  }
  ::unsetenv("TAVIK_EXTEND");
}

TEST_F(DirectIo, ExtensionTruncationAndTransfersRefuseBadArguments) {
  const Request made = open_file(as_given(open_mode::create), path("b.dbs"), 2);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];

  // An extension beyond the end would leave unwritten pages.
  Request x{0, 0, slot, 3, 0};
  mdrdsx(x.data());
  EXPECT_EQ(x[fcb::status], err::file_open);
  EXPECT_EQ(fs::file_size(path("b.dbs")), 2u * file_page_bytes);

  Page page{};
  struct Case {
    std::int32_t slot;
    std::int32_t page;
    std::int32_t reason;
  };
  const Case cases[] = {
      {slot, -1, io_reason::bad_page},
      {0, 0, io_reason::bad_slot},
      {file_slots + 1, 0, io_reason::bad_slot},
      {slot == 1 ? 2 : 1, 0, io_reason::bad_slot},  // a slot that is not open
      {slot, 5, io_reason::short_read},             // beyond the end of the file
  };
  for (const Case& c : cases) {
    const Request r = read_page(c.slot, c.page, page);
    EXPECT_EQ(r[fcb::status], err::file_open) << c.slot << " " << c.page;
    EXPECT_EQ(r[fcb::os_error], reason(os_op("mdrdsr"), c.reason)) << c.slot << " " << c.page;
  }
  const Request w = write_page(slot, -1, page);
  EXPECT_EQ(w[fcb::status], err::file_open);
  EXPECT_EQ(w[fcb::os_error], reason(os_op("mdrdsw"), io_reason::bad_page));

  // Truncation cuts to whole pages; completion turns a done transfer into 0.
  Request t{0, 0, slot, 1, 0};
  mdrdst(t.data());
  EXPECT_EQ(t[fcb::status], 0);
  EXPECT_EQ(fs::file_size(path("b.dbs")), std::uintmax_t{file_page_bytes});
  Request done = read_page(slot, 0, page);
  mdrdsa(done.data());
  EXPECT_EQ(done[fcb::status], 0);
  EXPECT_EQ(done[fcb::os_error], 1);
  Request failed = read_page(slot, -1, page);
  mdrdsa(failed.data());
  EXPECT_EQ(failed[fcb::status], err::file_open);

  EXPECT_EQ(close_file(slot, close_and_remove), 0);
  EXPECT_FALSE(fs::exists(path("b.dbs")));
  EXPECT_EQ(close_file(slot), err::file_open);  // closed already
}

// Threads sharing one slot: each transfer positions the file's one offset and then
// moves its page, so without the slot's lock pages land at each other's places.
TEST_F(DirectIo, ThreadsTransferPagesOfOneSlotWithoutMixingThemUp) {
  constexpr std::int32_t threads = 8;
  constexpr std::int32_t rounds = 200;
  const Request made = open_file(as_given(open_mode::create), path("m.dbs"), threads * 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (std::int32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Page back;
      for (std::int32_t i = 0; i < rounds; ++i) {
        const std::int32_t page = t + threads * (i % 4);
        const Page data = filled(static_cast<std::uint8_t>(page + 1));
        if (write_page(slot, page, data)[fcb::status] != 1) ++wrong;
        if (read_page(slot, page, back)[fcb::status] != 1 || back != data) ++wrong;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(close_file(slot, close_and_remove), 0);
}

// Failures of the file system, injected through the fault seam, reach the caller as the
// kernel's file errors with the OS error word of the failing call, and a failed create
// leaves neither a file nor a slot behind.
TEST_F(DirectIo, InjectedFailuresReportTheFileErrors) {
  const Request made = open_file(as_given(open_mode::create), path("f.dbs"), 2);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  ASSERT_EQ(write_page(slot, 1, filled(3))[fcb::status], 1);

  arm_io_failure(IoKind::write, 1, EIO);
  const Request failed = write_page(slot, 1, filled(4));
  EXPECT_EQ(failed[fcb::status], err::file_open);
  EXPECT_EQ(failed[fcb::os_error], os_errno_word(os_op("write"), EIO));

  arm_short_write(1, 100);
  const Request short_write = write_page(slot, 1, filled(4));
  EXPECT_EQ(short_write[fcb::status], err::file_open);
  EXPECT_EQ(short_write[fcb::os_error], reason(os_op("mdrdsw"), io_reason::short_write));

  arm_io_failure(IoKind::read, 1, EIO);
  Page back;
  const Request read = read_page(slot, 1, back);
  EXPECT_EQ(read[fcb::status], err::file_open);
  EXPECT_EQ(read[fcb::os_error], os_errno_word(os_op("read"), EIO));

  arm_io_failure(IoKind::extend, 1, ENOSPC);
  Request x{0, 0, slot, 2, 0};
  mdrdsx(x.data());
  EXPECT_EQ(x[fcb::status], err::disk_full_on_create);
  EXPECT_EQ(x[fcb::os_error], os_errno_word(os_op("write"), ENOSPC));
  ASSERT_EQ(close_file(slot), 0);

  arm_io_failure(IoKind::extend, 1, ENOSPC);
  const Request full = open_file(as_given(open_mode::create), path("g.dbs"), 4);
  EXPECT_EQ(full[fcb::status], err::disk_full_on_create);
  EXPECT_EQ(full[fcb::os_error], os_errno_word(os_op("write"), ENOSPC));
  EXPECT_FALSE(fs::exists(path("g.dbs")));
  // The slot came back: the next open gets the lowest one again.
  const Request next = open_file(as_given(open_mode::read_only), path("f.dbs"));
  EXPECT_EQ(next[fcb::slot], slot);
  EXPECT_EQ(close_file(next[fcb::slot]), 0);
}

Request completed(const Request& written) {
  Request request = written;
  mdrdsa(request.data());
  return request;
}

// A file opened with synchronous writes keeps the flag on its slot's descriptor (the
// threaded layer copies it), while its page writes wait for their completion: the first
// completion syncs the file once for every write before it, and a sync that fails fails
// every later completion of the open file, since a later sync could not tell what was lost.
TEST_F(DirectIo, WritesToASynchronousFileReachTheDiskAtTheirCompletionOneSyncForMany) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("s.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  EXPECT_NE(::fcntl(file_slot_use(slot).fd, F_GETFL) & O_DSYNC, 0);

  arm_io_failure(IoKind::sync, 2, EIO);  // the second sync from now fails
  std::vector<Request> written;
  for (std::int32_t page = 0; page < 3; ++page) {
    written.push_back(write_page(slot, page, filled(static_cast<std::uint8_t>(page + 1))));
    EXPECT_EQ(written.back()[fcb::status], 1) << page;
  }
  for (const Request& w : written) {
    const Request done = completed(w);
    EXPECT_EQ(done[fcb::status], 0) << w[fcb::page];
    EXPECT_EQ(done[fcb::os_error], 1) << w[fcb::page];
  }
  Page back;
  ASSERT_EQ(read_page(slot, 2, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(3));
  // The three completions made one sync: the next write's completion makes the second.
  const Request failed = completed(write_page(slot, 3, filled(9)));
  EXPECT_EQ(failed[fcb::status], err::file_open);
  EXPECT_EQ(failed[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  const Request after = completed(write_page(slot, 0, filled(8)));
  EXPECT_EQ(after[fcb::status], err::file_open);
  EXPECT_EQ(after[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  // Reads of the file fail at their completion too, until it is closed.
  const Request read_after = completed(read_page(slot, 2, back));
  EXPECT_EQ(read_after[fcb::status], err::file_open);
  EXPECT_EQ(read_after[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  ASSERT_EQ(close_file(slot), 0);

  // Opened again, the file is written and synced as before.
  const Request again = open_file(as_given(open_mode::read_write), path("s.dbs"));
  ASSERT_EQ(again[fcb::status], 0);
  EXPECT_EQ(completed(write_page(again[fcb::slot], 0, filled(8)))[fcb::status], 0);
  ASSERT_EQ(close_file(again[fcb::slot]), 0);

  // A file without synchronous writes is never synced.
  ::setenv("TAVIK_BOOSTIO", "1", 1);
  const Request unsynced = open_file(as_given(open_mode::create), path("u.dbs"), 1);
  ASSERT_EQ(unsynced[fcb::status], 0);
  arm_io_failure(IoKind::sync, 1, EIO);
  EXPECT_EQ(completed(write_page(unsynced[fcb::slot], 0, filled(5)))[fcb::status], 0);
  ASSERT_EQ(close_file(unsynced[fcb::slot]), 0);
}

// A completion's sync takes the unforced writes with it: the next forced write after it
// has nothing to sync first, and its own completion makes the one sync.
TEST_F(DirectIo, ACompletionsSyncCoversTheUnforcedWritesBeforeIt) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("c.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  Request unforced{0, 0, slot, 1, file_page_bytes};
  write_unforced(unforced.data(), filled(1).data());
  ASSERT_EQ(unforced[fcb::status], 0);
  const Request first = write_page(slot, 2, filled(2));
  ASSERT_EQ(first[fcb::status], 1);  // started, after the unforced page was synced
  EXPECT_EQ(completed(first)[fcb::status], 0);
  arm_io_failure(IoKind::sync, 1, EIO);
  const Request second = write_page(slot, 3, filled(3));
  EXPECT_EQ(second[fcb::status], 1);  // nothing unforced left: no sync before it
  EXPECT_EQ(completed(second)[fcb::status], err::file_open);
  disarm_io_faults();
  ASSERT_EQ(close_file(slot), 0);
}

// A write that need not follow the unforced writes before it (a bitmap page) syncs nothing
// first: its own completion makes the one sync, which takes them with it. A file whose
// sync has failed refuses it as any forced write.
TEST_F(DirectIo, AnUnorderedWriteLeavesTheUnforcedWritesBeforeItToItsOwnCompletion) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("o.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  Request unforced{0, 0, slot, 1, file_page_bytes};
  write_unforced(unforced.data(), filled(1).data());
  ASSERT_EQ(unforced[fcb::status], 0);
  arm_io_failure(IoKind::sync, 1, EIO);
  Request unordered{0, 0, slot, 2, file_page_bytes};
  write_unordered(unordered.data(), filled(2).data());
  EXPECT_EQ(unordered[fcb::status], 1);  // no sync before it
  EXPECT_EQ(completed(unordered)[fcb::status], err::file_open);
  write_unordered(unordered.data(), filled(3).data());
  EXPECT_EQ(unordered[fcb::status], err::file_open);
  EXPECT_EQ(unordered[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  disarm_io_faults();
  EXPECT_EQ(close_file(slot), err::file_open);  // the unforced page may be lost
}

// An unforced write is complete at return and read back at once, and no completion waits
// for it: reads after it sync nothing. The next forced write syncs it before its own
// transfer, so that the forced page cannot reach the disk first: here that sync takes the
// armed failure at the write itself, and the failure then stays with the file.
TEST_F(DirectIo, AnUnforcedWriteIsReadBackAtOnceAndSyncedBeforeTheNextForcedWrite) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("w.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  arm_io_failure(IoKind::sync, 1, EIO);
  Request unforced{0, 0, slot, 1, file_page_bytes};
  const Page data = filled(0x5A);
  write_unforced(unforced.data(), data.data());
  EXPECT_EQ(unforced[fcb::status], 0);
  Page back;
  const Request read = completed(read_page(slot, 1, back));
  EXPECT_EQ(read[fcb::status], 0);
  EXPECT_EQ(back, data);
  const Request forced = write_page(slot, 2, filled(7));
  EXPECT_EQ(forced[fcb::status], err::file_open);
  EXPECT_EQ(forced[fcb::os_error], os_errno_word(os_op("mdrdsa"), EIO));
  EXPECT_EQ(completed(forced)[fcb::status], err::file_open);
  Request after{0, 0, slot, 3, file_page_bytes};
  write_unforced(after.data(), data.data());
  EXPECT_EQ(after[fcb::status], err::file_open);
  Request bad{0, 0, 0, 1, file_page_bytes};
  write_unforced(bad.data(), data.data());
  EXPECT_EQ(bad[fcb::status], err::file_open);
  EXPECT_EQ(close_file(slot), err::file_open);  // the unforced pages may be lost
}

// The simulated machine stop of the crash tests: what went unforced since the last sync is
// put back to the bytes that sync left (an earlier forced page, zeros of the extension),
// however often the page was rewritten since; a page synced since keeps its write, and a
// truncation forgets what it cut off. Without kept images nothing is put back.
TEST_F(DirectIo, AStopDropsTheUnforcedWritesSinceTheLastSync) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("s.dbs"), 6);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  keep_synced_images(true);
  EXPECT_EQ(completed(write_page(slot, 1, filled(1)))[fcb::status], 0);
  const auto unforced = [&](std::int32_t page, std::uint8_t byte) {
    Request r{0, 0, slot, page, file_page_bytes};
    write_unforced(r.data(), filled(byte).data());
    ASSERT_EQ(r[fcb::status], 0);
  };
  unforced(1, 2);
  unforced(1, 3);
  unforced(4, 4);
  unforced(5, 5);
  Request cut{0, 0, slot, 5, 0};
  mdrdst(cut.data());
  ASSERT_EQ(cut[fcb::status], 0);
  EXPECT_EQ(drop_unsynced_writes(slot), 2);
  Page back;
  EXPECT_EQ(completed(read_page(slot, 1, back))[fcb::status], 0);
  EXPECT_EQ(back, filled(1));
  EXPECT_EQ(completed(read_page(slot, 4, back))[fcb::status], 0);
  EXPECT_EQ(back, filled(0));

  unforced(2, 6);
  EXPECT_EQ(completed(write_page(slot, 3, filled(7)))[fcb::status], 0);  // syncs page 2 first
  EXPECT_EQ(drop_unsynced_writes(slot), 0);
  EXPECT_EQ(completed(read_page(slot, 2, back))[fcb::status], 0);
  EXPECT_EQ(back, filled(6));

  keep_synced_images(false);
  unforced(3, 8);
  EXPECT_EQ(drop_unsynced_writes(slot), 0);
  ASSERT_EQ(close_file(slot), 0);
}

// A stop under a seed is a disk that wrote some of the file's unsynced pages and not
// others: each page, of unforced writes and of a forced write not completed yet alike,
// holds either its last write or what the last sync left, the same for the same seed,
// and over a few seeds some pages come through and some do not. Seed 0 keeps the
// forced page and loses every unforced one.
TEST_F(DirectIo, AStopUnderASeedKeepsSomeUnsyncedPagesAndPutsBackTheOthers) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("k.dbs"), 12);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  keep_synced_images(true);
  constexpr std::int32_t first = 1;
  constexpr std::int32_t last = 10;  // the forced page; the unforced ones before it
  // Every page synced with `synced`, then rewritten with `written` and left unsynced.
  const auto lay_down = [&](std::uint8_t synced, std::uint8_t written) {
    for (std::int32_t p = first; p <= last; ++p)
      ASSERT_EQ(write_page(slot, p, filled(synced))[fcb::status], 1);
    ASSERT_EQ(completed(write_page(slot, last, filled(synced)))[fcb::status], 0);
    ASSERT_EQ(write_page(slot, last, filled(written))[fcb::status], 1);  // not completed
    for (std::int32_t p = first; p < last; ++p) {
      Request r{0, 0, slot, p, file_page_bytes};
      write_unforced(r.data(), filled(written).data());
      ASSERT_EQ(r[fcb::status], 0);
    }
  };
  // The pages that came through the stop; every other one holds `synced`.
  const auto survivors = [&](std::uint8_t synced, std::uint8_t written) {
    std::vector<std::int32_t> kept;
    for (std::int32_t p = first; p <= last; ++p) {
      Page back;
      EXPECT_EQ(read_page(slot, p, back)[fcb::status], 1);
      EXPECT_TRUE(back == filled(synced) || back == filled(written)) << "page " << p;
      if (back == filled(written)) kept.push_back(p);
    }
    return kept;
  };
  std::uint8_t byte = 0;
  lay_down(1, 2);
  EXPECT_EQ(drop_unsynced_writes(slot), last - first);
  EXPECT_EQ(survivors(1, 2), std::vector<std::int32_t>{last});
  bool some_kept = false;
  bool some_lost = false;
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::vector<std::int32_t> kept[2];
    for (auto& k : kept) {
      byte = static_cast<std::uint8_t>(byte + 2);
      lay_down(byte, static_cast<std::uint8_t>(byte + 1));
      const std::int32_t restored = drop_unsynced_writes(slot, seed);
      k = survivors(byte, static_cast<std::uint8_t>(byte + 1));
      EXPECT_EQ(restored + static_cast<std::int32_t>(k.size()), last - first + 1);
    }
    EXPECT_EQ(kept[0], kept[1]);
    some_kept = some_kept || !kept[0].empty();
    some_lost = some_lost || kept[0].size() < static_cast<std::size_t>(last - first + 1);
  }
  EXPECT_TRUE(some_kept);
  EXPECT_TRUE(some_lost);
  keep_synced_images(false);
  ASSERT_EQ(close_file(slot), 0);
}

// A clean close syncs the unforced writes it finds: each was reported complete on the
// promise of the file's next sync, and a close may be the last thing done to the file. A
// stop after the close then loses none of them (what a close leaves unsynced, a stop
// after it still loses: the next open takes it up). A close whose sync fails says so; a
// close that removes the file syncs nothing.
TEST_F(DirectIo, ACleanCloseSyncsTheUnforcedWritesItFinds) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("z.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  keep_synced_images(true);
  const auto unforced = [](std::int32_t slot, std::int32_t page, std::uint8_t byte) {
    Request r{0, 0, slot, page, file_page_bytes};
    write_unforced(r.data(), filled(byte).data());
    ASSERT_EQ(r[fcb::status], 0);
  };
  const auto reopened = [&] {
    const Request again = open_file(as_given(open_mode::read_write), path("z.dbs"));
    EXPECT_EQ(again[fcb::status], 0);
    return again[fcb::slot];
  };
  unforced(made[fcb::slot], 1, 1);
  unforced(made[fcb::slot], 2, 2);
  ASSERT_EQ(close_file(made[fcb::slot]), 0);
  std::int32_t slot = reopened();
  EXPECT_EQ(drop_unsynced_writes(slot), 0);
  Page back;
  EXPECT_EQ(read_page(slot, 1, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(1));
  EXPECT_EQ(read_page(slot, 2, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(2));

  unforced(slot, 1, 3);
  arm_io_failure(IoKind::sync, 1, EIO);
  Request close{0, 0, slot, 0, 0};
  mdrdsc(close.data());
  EXPECT_EQ(close[fcb::status], err::file_open);
  EXPECT_EQ(close[fcb::os_error], os_errno_word(os_op("mdrdsc"), EIO));
  slot = reopened();
  EXPECT_EQ(drop_unsynced_writes(slot), 1);
  EXPECT_EQ(read_page(slot, 1, back)[fcb::status], 1);
  EXPECT_EQ(back, filled(1));

  unforced(slot, 2, 4);
  arm_io_failure(IoKind::sync, 1, EIO);
  EXPECT_EQ(close_file(slot, close_and_remove), 0);
  disarm_io_faults();
  keep_synced_images(false);
}

// Once a sync of unforced writes has failed, what it should have made durable may be lost:
// a later forced write is refused before it moves a byte, so that no page that lists a lost
// one reaches the disk without it.
TEST_F(DirectIo, AForcedWriteAfterAFailedSyncMovesNothing) {
  ::unsetenv("TAVIK_BOOSTIO");
  const Request made = open_file(as_given(open_mode::create), path("r.dbs"), 4);
  ASSERT_EQ(made[fcb::status], 0);
  const std::int32_t slot = made[fcb::slot];
  keep_synced_images(true);
  Request unforced{0, 0, slot, 1, file_page_bytes};
  write_unforced(unforced.data(), filled(0x5A).data());
  ASSERT_EQ(unforced[fcb::status], 0);
  arm_io_failure(IoKind::sync, 1, EIO);
  EXPECT_NE(completed(write_page(slot, 2, filled(7)))[fcb::status], 0);  // the sync fails here
  EXPECT_NE(completed(write_page(slot, 3, filled(9)))[fcb::status], 0);
  EXPECT_NE(sync_unforced_writes(slot), 0);
  EXPECT_GT(drop_unsynced_writes(slot), 0);  // page 1 lost
  keep_synced_images(false);
  Page back;
  EXPECT_EQ(read_page(slot, 3, back)[fcb::status], 1);
  EXPECT_NE(back, filled(9)) << "the forced page after the failed sync reached the file";
  ASSERT_EQ(close_file(slot), 0);
}

}  // namespace
}  // namespace tavik::kernel

// I/O fault seam: each kind of fault through the real file routines (the descriptor and
// channel layers and the transfers of file_io.h), the counting of calls, the form of
// the environment variable, and crash points, armed by the API in a death test and by
// the variable in a child process started from this program.
#include "runtime/files/io_faults.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/files/file_io.h"
#include "runtime/files/seqfile_channel.h"
#include "runtime/files/seqfile_descriptor.h"
#include "runtime/files/test_contents.h"
#include "runtime/platform/status.h"
#include "runtime/platform/test_support.h"

extern char** environ;

namespace {

using tavik::IoKind;
using tavik::testing::file_contents;
using tavik::testing::TempDir;

// --- The crash-test child -------------------------------------------------------------------

// The crash test starts this program again with a directory in this variable and faults
// armed by TAVIK_IO_FAULTS. The child's part runs before any test and never returns: it
// writes three records through the descriptor layer (the second is armed to fail) and
// then passes two crash points, of which the second is armed.
constexpr const char* child_variable = "TAVIK_IO_FAULTS_TEST_CHILD";

void child_write(std::int32_t* status, std::int32_t fd, const std::string& text) {
  mdrsawi_c(status, fd, reinterpret_cast<const std::uint8_t*>(text.data()),
            static_cast<std::int32_t>(text.size()));
}

[[noreturn]] void run_crash_child(const std::string& dir) {
  std::int32_t status[2];
  std::int32_t fd = -1;
  const std::string path = dir + "/data";
  mdrsani_c(status, &fd, path.c_str(), tavik::file_mode_write);
  child_write(status, fd, "first");
  child_write(status, fd, "second");
  child_write(status, fd, " status=" + std::to_string(status[0]));
  tavik::fault_point("test.not-armed");
  tavik::fault_point("test.after-write");
  child_write(status, fd, " not reached");
  _exit(0);
}

[[maybe_unused]] const bool crash_child = [] {
  if (const char* dir = std::getenv(child_variable)) run_crash_child(dir);
  return false;
}();

// --- Helpers --------------------------------------------------------------------------------

// Each test starts and ends with nothing armed (and ignores the variable in this process).
class IoFaults : public ::testing::Test {
 protected:
  void SetUp() override { tavik::disarm_io_faults(); }
  void TearDown() override { tavik::disarm_io_faults(); }
};

// A file opened through the descriptor layer.
struct Descriptor {
  Descriptor(const std::string& path, std::int32_t mode) {
    mdrsani_c(status, &fd, path.c_str(), mode);
    EXPECT_EQ(status[0], 0) << path;
  }
  ~Descriptor() {
    std::int32_t request[2] = {tavik::file_mode_read, 0};
    mdrsaci(request, &fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  // Writes through mdrsawi_c; the status record.
  std::vector<std::int32_t> write(const std::string& text) {
    mdrsawi_c(status, fd, reinterpret_cast<const std::uint8_t*>(text.data()),
              static_cast<std::int32_t>(text.size()));
    return {status[0], status[1]};
  }
  // Reads through mdrsari_c; the status record and the bytes read.
  std::vector<std::int32_t> read(std::string& text) {
    std::int32_t count = 0;
    text.assign(64, '\0');
    mdrsari_c(status, fd, &count, reinterpret_cast<std::uint8_t*>(text.data()), 64);
    text.resize(static_cast<std::size_t>(count));
    return {status[0], status[1]};
  }

  std::int32_t status[2] = {0, 0};
  std::int32_t fd = -1;
};

std::vector<std::int32_t> failed(std::int32_t code, std::uint32_t op, int err) {
  return {code, tavik::os_errno_word(op, err)};
}
const std::vector<std::int32_t> ok = {0, -1};

// --- Failures ---------------------------------------------------------------------------------

TEST_F(IoFaults, NthWriteAndReadFailWithTheArmedErrorThroughTheDescriptorLayer) {
  TempDir dir;
  const std::string path = dir / "f";
  {
    Descriptor out(path, tavik::file_mode_write);
    tavik::arm_io_failure(IoKind::write, 3, ENOSPC);
    EXPECT_EQ(out.write("one "), ok);
    EXPECT_EQ(out.write("two "), ok);
    EXPECT_EQ(out.write("three "), failed(tavik::file_disk_full, tavik::os_op("write"), ENOSPC));
    EXPECT_EQ(out.write("four"), ok);  // a fault fires once
  }
  EXPECT_EQ(file_contents(path), "one two four");

  Descriptor in(path, tavik::file_mode_read);
  std::string text;
  tavik::arm_io_failure(IoKind::read, 1, EIO);
  EXPECT_EQ(in.read(text), failed(tavik::file_unspecified, tavik::os_op("read"), EIO));
  EXPECT_EQ(text, "");
  EXPECT_EQ(in.read(text), ok);
  EXPECT_EQ(text, "one two four");
}

TEST_F(IoFaults, ChannelRecordsFailWithTheArmedError) {
  TempDir dir;
  const std::string path = dir.write_file("f", "line\n");
  const std::uint8_t record[] = {'x', 'y'};
  std::uint8_t buffer[80];
  struct Case {
    const char* what;
    IoKind kind;
    int error;
    std::int32_t open_code;
    std::int32_t result;
  };
  const Case cases[] = {
      {"write, disk full", IoKind::write, ENOSPC, 2, -6},
      {"write, other error", IoKind::write, EIO, 2, -9},
      {"read", IoKind::read, EIO, 1, -3},
  };
  for (const Case& c : cases) {
    std::int32_t control[3] = {c.open_code, 0, 80};
    mdrsan(control, path.c_str());
    ASSERT_EQ(control[0], 0) << c.what;
    tavik::arm_io_failure(c.kind, 1, c.error);
    control[0] = 0;
    control[2] = 2;
    if (c.kind == IoKind::read) {
      mdrsar(control, buffer);
    } else {
      mdrsaw(control, record);
    }
    EXPECT_EQ(control[0], c.result) << c.what;
    control[0] = 0;
    mdrsac(control);
  }
}

TEST_F(IoFaults, SyncAndExtensionFailWithTheArmedError) {
  TempDir dir;
  const std::string path = dir / "f";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  struct stat st = {};

  tavik::arm_io_failure(IoKind::sync, 2, EIO);
  EXPECT_EQ(tavik::file_sync(fd), 0);
  errno = 0;
  EXPECT_EQ(tavik::file_sync(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(tavik::file_sync(fd), 0);

  tavik::arm_io_failure(IoKind::extend, 1, ENOSPC);
  errno = 0;
  EXPECT_EQ(tavik::file_extend(fd, 0, 4096), 0);
  EXPECT_EQ(errno, ENOSPC);
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 0);
  // Unarmed, the extension writes zeros past the 64 KiB step.
  EXPECT_EQ(tavik::file_extend(fd, 2048, 70000), 70000);
  EXPECT_EQ(file_contents(path), std::string(72048, '\0'));
  ::close(fd);
}

// --- Short writes -----------------------------------------------------------------------------

TEST_F(IoFaults, ShortWriteWritesOnlyPartOfThePage) {
  TempDir dir;
  std::string page(2048, 'p');
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>('a' + i % 26);

  // One write of a page: only the armed part reaches the file.
  const std::string path = dir / "page";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  tavik::arm_short_write(1, 100);
  EXPECT_EQ(tavik::file_write(fd, {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()}), 100);
  ::close(fd);
  EXPECT_EQ(file_contents(path), page.substr(0, 100));

  // The descriptor layer writes the rest after a short write.
  {
    Descriptor out(dir / "whole", tavik::file_mode_write);
    tavik::arm_short_write(1, 100);
    EXPECT_EQ(out.write(page), ok);
  }
  EXPECT_EQ(file_contents(dir / "whole"), page);

  // A channel record is one write: a short one is reported.
  std::int32_t control[3] = {22, 0, 2048};
  mdrsan(control, (dir / "record").c_str());
  ASSERT_EQ(control[0], 0);
  tavik::arm_short_write(1, 10);
  control[0] = 0;
  mdrsaw(control, reinterpret_cast<const std::uint8_t*>(page.data()));
  EXPECT_EQ(control[0], -9);
  control[0] = 0;
  mdrsac(control);
  EXPECT_EQ(file_contents(dir / "record"), page.substr(0, 10));
}

// --- The variable's form and the fast path ----------------------------------------------------

TEST_F(IoFaults, ItemsOfTheVariableForm) {
  struct Case {
    std::string items;
    bool valid;
  };
  const Case cases[] = {
      {"write:3:ENOSPC,crash:commit.after-log-write", true},
      {"read:1:5", true},
      {"sync:2:EIO,extend:1:EDQUOT,short:4:0", true},
      {"crash:a:b", true},  // a point name may hold a colon
      {"", false},
      {"write:0:EIO", false},
      {"write:1:EWHAT", false},
      {"write:1:-5", false},
      {"write:1", false},
      {"fsync:1:EIO", false},
      {"short:1:-5", false},
      {"crash:", false},
      {"write:1:EIO,", false},
      {"write:1:EIO,bogus", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tavik::arm_io_faults(c.items), c.valid) << c.items;
    tavik::disarm_io_faults();
  }

  // A rejected value arms none of its items, not even the sound ones before the fault.
  TempDir dir;
  EXPECT_FALSE(tavik::arm_io_faults("write:1:EIO,write:2"));
  Descriptor out(dir / "f", tavik::file_mode_write);
  EXPECT_EQ(out.write("a"), ok);
  EXPECT_EQ(out.write("b"), ok);
}

TEST_F(IoFaults, FastPathReturnsOnceTheLastFaultHasFired) {
  using tavik::io_fault_detail::state;
  EXPECT_EQ(state.load(), 0);
  tavik::arm_io_failure(IoKind::sync, 2, EIO);
  EXPECT_NE(state.load(), 0);
  TempDir dir;
  const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CREAT, 0600);
  tavik::file_sync(fd);
  EXPECT_NE(state.load(), 0);
  tavik::file_sync(fd);
  EXPECT_EQ(state.load(), 0);
  ::close(fd);
}

// --- Crash points -----------------------------------------------------------------------------

TEST(IoFaultsDeathTest, ArmedCrashPointEndsTheProcess) {
  tavik::disarm_io_faults();
  auto crash = [] {
    tavik::arm_crash_point("commit.after-log-write");
    tavik::fault_point("commit.before-log-write");
    tavik::fault_point("commit.after-log-write");
    std::_Exit(0);
  };
  EXPECT_EXIT(crash(), ::testing::ExitedWithCode(tavik::crash_exit_status),
              "fault point commit.after-log-write reached");
}

TEST_F(IoFaults, VariableArmsAChildProcess) {
  TempDir dir;
  std::vector<std::string> env_strings = {
      std::string(tavik::io_faults_variable) + "=write:2:ENOSPC,crash:test.after-write",
      std::string(child_variable) + "=" + dir.path(),
  };
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), tavik::crash_exit_status);
  EXPECT_EQ(file_contents(dir / "data"), "first status=" + std::to_string(tavik::file_disk_full));
  EXPECT_THAT(file_contents(dir / "stderr"), ::testing::HasSubstr("fault point test.after-write reached"));
}

}  // namespace

/*
 * Tests the threaded databank file I/O through its public calls and through the words of the
 * shared area. A fixture formats a fresh area per test, and requests go in as five-word records
 * whose first word carries the mode in and the status out. A transfer either completes within the
 * call or comes back with a handle that mdrdma or mdrdmp takes up later. The I/O threads run only
 * after start(), so a test can hold transfers in the queue and look at the area before letting
 * them finish. Several tests set the free-descriptor bits by hand to play a transfer in progress.
 */
#include "kernel/tio/thread_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/rqenqu/enqdeq_test_area.h"
#include "kernel/rqenqu/request_queue.h"
#include "kernel/tio/thread_io_layout.h"
#include "runtime/files/io_faults.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

using Request = std::array<std::int32_t, fcb::words>;
using Page = std::array<std::uint8_t, file_page_bytes>;

// Keeps the low 16 bits of an OS error word, where the reason number sits; the class and operation
// above them are dropped.
constexpr std::int32_t status_of(std::int32_t os) { return os & 0xFFFF; }

// A formatted thread I/O area with `threads` I/O threads (started on demand), an ENQ/DEQ
// area with room for them and `clients` more threads, and a temporary folder.
class ThreadIo {
 public:
  // Thread numbers are shared out by range: I/O threads take 1..threads, clients the next ones,
  // and the test's own thread the last. With 4 threads and 8 clients that is 1-4, 5-12 and 13.
  ThreadIo(std::int32_t files, std::int32_t threads, std::int32_t clients = 0)
      : enq_(threads + clients + 1), threads_(threads) {
    EXPECT_TRUE(enq_.ok());
    EXPECT_EQ(enqdeq_attach(nullptr, threads + clients + 1), 0);  // the test's own thread
    // Elements of max_align_t align the block for both the words and the address table. The
    // division rounds down, so one more element covers the remainder.
    mem_.resize(static_cast<std::size_t>(mio_size(files, threads)) / sizeof(std::max_align_t) + 1);
    std::array<std::int32_t, 2> status{};
    mio_init(status.data(), mem_.data(), 7, files, threads);
    EXPECT_EQ(status[0], 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "tio.XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ThreadIo(const ThreadIo&) = delete;
  ThreadIo& operator=(const ThreadIo&) = delete;
  // The order matters: the threads must be joined before the area is given up, and mio_init with a
  // null area makes the layer forget the block before the vector frees it. After this a dump
  // reports that no area is initiated.
  ~ThreadIo() {
    stop();
    std::array<std::int32_t, 2> status{};
    mio_init(status.data(), nullptr, 0, 0, 0);
    std::filesystem::remove_all(dir_);
  }

  // Starts the I/O threads: each loops over mio_main until it takes a stop value.
  void start() {
    // Thread t attaches under its own number before its first mio_main. A result of 0 means go on,
    // and 1 is the expected end after a stop value.
    for (std::int32_t t = 1; t <= threads_; ++t) {
      io_threads_.emplace_back([t] {
        ASSERT_EQ(enqdeq_attach(nullptr, t), 0);
        std::array<std::int32_t, 2> result{};
        do mio_main(result.data(), t);
        while (result[0] == 0);
        EXPECT_EQ(result[0], 1);
      });
    }
  }
  void stop() {
    // Puts one stop value per running thread, since a thread leaves its loop on the first one it
    // takes. With no thread started nothing is put, so the destructor can call this again after an
    // explicit stop.
    for (std::size_t i = 0; i < io_threads_.size(); ++i) EXPECT_EQ(q_put(queue(), -1), 0);
    for (std::thread& t : io_threads_) t.join();
    io_threads_.clear();
  }

  std::int32_t* words() { return reinterpret_cast<std::int32_t*>(mem_.data()); }
  // The header holds 1-based word indexes, hence the -1. This and the two helpers below trust the
  // header words, so they give wrong places while a test has overwritten those.
  std::int32_t* queue() { return words() + words()[tio::head::queue] - 1; }
  // Slots count from 1 and entries are 94 + N words apart: with 2 threads, slot 2 starts 96 words
  // after slot 1.
  std::int32_t* entry(std::int32_t slot) {
    return words() + words()[tio::head::file_entries] - 1 +
           (slot - 1) * (tio::fentry::fixed_words + threads_);
  }
  std::int32_t* iocb(std::int32_t k) {
    return words() + words()[tio::head::iocb_array] - 1 + k * tio::iocb::words;
  }
  // Adds up the in-use words, which works as a count because a taken IOCB holds 1 and a free one
  // 0.
  std::int32_t iocbs_in_use() {
    std::int32_t n = 0;
    for (std::int32_t k = 0; k < tio::iocb_count; ++k) n += iocb(k)[tio::iocb::in_use];
    return n;
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Opens `name` in the folder with `mode` and `pages`; returns the request.
  Request open(const std::string& name, std::int32_t mode, std::int32_t pages = 0) {
    // The path is passed as a byte address, an offset and a length, so its end comes from the
    // length and not from a terminating zero.
    const std::string p = path(name);
    Request r{mode, 0, 0, pages, 0};
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(p.size());
    mdrdmo(r.data(), reinterpret_cast<const std::uint8_t*>(p.data()), &offset, &length);
    return r;
  }

 private:
  EnqdeqTestArea enq_;
  std::int32_t threads_;
  std::vector<std::max_align_t> mem_;
  std::vector<std::thread> io_threads_;
  std::string dir_;
};

// Fills the whole page with 8-byte pairs of page number and version. A page mixed from two writes,
// or one written to the wrong place, therefore differs from every single image.
Page page_image(std::int32_t page, std::int32_t version) {
  Page p{};
  for (std::size_t i = 0; i < p.size(); i += 8) {
    std::memcpy(p.data() + i, &page, 4);
    std::memcpy(p.data() + i + 4, &version, 4);
  }
  return p;
}

// The words are mode, OS error, slot, page and byte count. On completion the first becomes the
// status and the second -1 on success, while the other three stay as given.
Request transfer_request(std::int32_t mode, std::int32_t slot, std::int32_t page) {
  return {mode, 0, slot, page, file_page_bytes};
}

// The 12836 bytes are the header and the IOCBs: (9 + 128 * 25) words = 3209 words of 4 bytes. The
// word array is rounded up to 8 bytes so that the address table after it is aligned.
TEST(ThreadIo, AreaSizeFollowsTheFormulaWithNativeAddresses) {
  for (const auto& [files, threads] : {std::pair{1, 1}, {3, 4}, {10, 63}}) {
    // Queue, file entries, header and IOCBs, then the buffer address table.
    const std::int32_t words_bytes = q_size(128, threads) + (4 * threads + 376) * files + 12836;
    const std::int32_t table = (words_bytes + 7) / 8 * 8 + 128 * static_cast<std::int32_t>(sizeof(void*));
    EXPECT_EQ(mio_size(files, threads), table) << files << " " << threads;
  }
  // No files, no threads and 64 threads are just outside the accepted ranges; 63 threads, tested
  // above, is the largest count.
  for (const auto& [files, threads] : {std::pair{0, 1}, {1, 0}, {1, 64}})
    EXPECT_EQ(mio_size(files, threads), -1);

  std::vector<std::max_align_t> mem(4096);
  std::array<std::int32_t, 2> status{};
  // A refused mio_init leaves no area behind, so the attach after it fails and the query answers
  // -1.
  mio_init(status.data(), mem.data(), 0, 1, 64);
  EXPECT_EQ(status[0], err::file_open);
  EXPECT_EQ(status_of(status[1]), 4);  // too many I/O threads for the descriptor bitmap
  mio_attach(status.data());
  EXPECT_EQ(status[0], err::file_open);
  EXPECT_EQ(mdrdmq_c(1), -1);
}

TEST(ThreadIo, QueriesAndHeader) {
  ThreadIo t(5, 2);
  std::array<std::int32_t, 2> status{};
  mio_attach(status.data());
  EXPECT_EQ(status, (std::array<std::int32_t, 2>{0, -1}));
  // Query 1 answers the number of files, 2 the number of IOCBs and 4 the alignment for direct
  // transfers. Numbers without a meaning, here 3 and 0, give -1.
  for (const auto& [query, answer] : {std::pair{1, 5}, {2, 128}, {4, 2048}, {3, -1}, {0, -1}}) {
    EXPECT_EQ(mdrdmq_c(query), answer) << query;
  }
  EXPECT_EQ(t.words()[tio::head::entry_bytes], 376 + 4 * 2);
  EXPECT_EQ(t.words()[tio::head::creation_value], 7);
}

TEST(ThreadIo, EveryOpenFileHoldsOneDescriptorPerThreadAndCloseClosesAll) {
  // 40 threads make the free-descriptor bitmap reach into its second word: the low word is then
  // all ones and the high word 0xFF.
  for (const std::int32_t n : {1, 3, 40}) {
    ThreadIo t(2, n);
    std::vector<int> fds;
    for (std::int32_t s = 1; s <= 2; ++s) {
      const Request r = t.open("f" + std::to_string(s), -6, 2);
      ASSERT_EQ(r[fcb::status], 0) << n;
      ASSERT_EQ(r[fcb::slot], s);
      const std::int32_t* e = t.entry(s);
      for (std::int32_t d = 0; d < n; ++d) {
        fds.push_back(e[tio::fentry::descriptors + d]);
        EXPECT_GE(::fcntl(fds.back(), F_GETFD), 0) << n << " " << d;
      }
      // The casts to unsigned come first because a low word with bit 31 set is negative and would
      // otherwise spread ones over the high half.
      const std::uint64_t free = static_cast<std::uint32_t>(e[tio::fentry::free_low]) |
                                 std::uint64_t{static_cast<std::uint32_t>(e[tio::fentry::free_high])} << 32;
      EXPECT_EQ(free, (std::uint64_t{1} << n) - 1);
    }
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(std::adjacent_find(fds.begin(), fds.end()), fds.end());  // all distinct

    // The further descriptors reach the same file: a write through one reads back from another.
    Request w = transfer_request(tio::sync_mode, 1, 1);
    const Page image = page_image(1, 5);
    mdrdmw(w.data(), image.data());
    ASSERT_EQ(w[fcb::status], 0);
    Page back{};
    // Reads through the last descriptor, past the layer, at the byte offset of page 1. With one
    // thread this is the same descriptor as the first.
    ASSERT_EQ(
        ::pread(t.entry(1)[tio::fentry::descriptors + n - 1], back.data(), back.size(), file_page_bytes),
        file_page_bytes);
    EXPECT_EQ(back, image);

    for (std::int32_t s = 1; s <= 2; ++s) {
      Request c{0, 0, s, 0, 0};
      mdrdmc(c.data());
      EXPECT_EQ(c[fcb::status], 0);
    }
    for (const int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << n << " " << fd;
    EXPECT_EQ(t.entry(1)[tio::fentry::in_use], 0);
    Request again{0, 0, 1, 0, 0};
    mdrdmc(again.data());
    EXPECT_EQ(again[fcb::status], err::file_open);  // the slot is free now
  }
}

// Durability is decided in one place, the direct layer's open: every descriptor of a
// threaded open carries the flags mdrdso gives the same mode in the same environment.
TEST(ThreadIo, SynchronousWritesFollowTheDirectOpenOnEveryDescriptor) {
  ThreadIo t(1, 3);
  // The expected flags: without the environment variable, modes -1, -3 and 0 write synchronously
  // while -6, -7 and 1 do not. With it set, none of the tested modes does.
  struct Case {
    std::int32_t mode;
    bool boost;
    bool sync;
  };
  // Creating modes start without the file; 0, -7 and 1 open the one made before.
  for (const Case& c :
       {Case{-1, false, true}, Case{-3, false, true}, Case{-6, false, false}, Case{0, false, true},
        Case{-7, false, false}, Case{1, false, false}, Case{0, true, false}, Case{-1, true, false},
        Case{-3, true, false}}) {
    // Both files are brought to the same state before the opens: both absent for a creating mode,
    // otherwise g is a copy of f. The list must therefore begin with a creating mode.
    if (open_mode::creates_file(c.mode)) {
      std::filesystem::remove(t.path("f"));
      std::filesystem::remove(t.path("g"));
    } else {
      std::filesystem::copy_file(t.path("f"), t.path("g"), std::filesystem::copy_options::overwrite_existing);
    }
    // Stays set until the direct layer has opened its file too, so that both opens see the same
    // environment.
    if (c.boost) ::setenv("TAVIK_BOOSTIO", "1", 1);
    const Request r = t.open("f", c.mode, 1);
    ASSERT_EQ(r[fcb::status], 0) << c.mode;
    for (std::int32_t d = 0; d < 3; ++d) {
      const int flags = ::fcntl(t.entry(1)[tio::fentry::descriptors + d], F_GETFL);
      EXPECT_EQ((flags & O_DSYNC) != 0, c.sync) << c.mode << " " << c.boost << " " << d;
      EXPECT_EQ(flags & O_ACCMODE, c.mode == 1 ? O_RDONLY : O_RDWR) << c.mode << " " << d;
    }
    Request close{0, 0, 1, 0, 0};
    mdrdmc(close.data());
    ASSERT_EQ(close[fcb::status], 0);

    // The direct layer, same mode and environment, on a file of its own.
    const std::string p = t.path("g");
    Request direct{c.mode, 0, 0, 1, 0};
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(p.size());
    mdrdso(direct.data(), reinterpret_cast<const std::uint8_t*>(p.data()), &offset, &length);
    ASSERT_EQ(direct[fcb::status], 0) << c.mode;
    const FileSlotUse use = file_slot_use(direct[fcb::slot]);
    EXPECT_EQ((::fcntl(use.fd, F_GETFL) & O_DSYNC) != 0, c.sync) << c.mode << " " << c.boost;
    Request direct_close{0, 0, direct[fcb::slot], 0, 0};
    mdrdsc(direct_close.data());
    ::unsetenv("TAVIK_BOOSTIO");
  }
}

TEST(ThreadIo, OpenFailuresLeaveNoEntry) {
  ThreadIo t(1, 2);
  Request missing = t.open("missing", 0);
  EXPECT_EQ(missing[fcb::status], err::file_not_found);
  EXPECT_EQ(t.entry(1)[tio::fentry::in_use], 0);
  ASSERT_EQ(t.open("one", -6, 1)[fcb::status], 0);
  // The lack of a free entry is found before the file is created, so the refused open leaves no
  // file behind.
  EXPECT_EQ(t.open("two", -6, 1)[fcb::status], err::file_open_7);  // one file entry only
  EXPECT_FALSE(std::filesystem::exists(t.path("two")));
  Request close{1, 0, 1, 0, 0};  // and remove
  mdrdmc(close.data());
  EXPECT_EQ(close[fcb::status], 0);
  EXPECT_FALSE(std::filesystem::exists(t.path("one")));
}

TEST(ThreadIo, ADescriptorThatCannotBeOpenedUndoesTheOpen) {
  ThreadIo t(1, 40);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor number, so the probe tells where the next opens will
  // land. The same number at the end shows that the undone open gave its descriptors back.
  const int probe = ::dup(0);
  ::close(probe);
  rlimit low = saved;
  // The limit is one above the highest permitted number, which leaves at most ten descriptors from
  // the probe on. The open needs 40 and so fails partway, after the file has been created.
  low.rlim_cur = static_cast<rlim_t>(probe + 10);  // room for the file and a few more only
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const Request r = t.open("f", -6, 1);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(r[fcb::status], err::file_open_7);
  EXPECT_EQ(r[fcb::os_error], os_errno_word(os_op("open"), EMFILE));
  EXPECT_EQ(t.entry(1)[tio::fentry::in_use], 0);
  EXPECT_FALSE(std::filesystem::exists(t.path("f")));  // created by this open, so removed
  EXPECT_EQ(::dup(0), probe);                          // nothing left open
  ::close(probe);
  EXPECT_EQ(t.open("f", -6, 1)[fcb::status], 0);  // the entry and the name are free again
}

TEST(ThreadIo, ModeElevenWithAFreeDescriptorCompletesBeforeTheCallReturns) {
  ThreadIo t(1, 2);  // no I/O thread runs: a queued transfer could not complete
  ASSERT_EQ(t.open("f", -6, 4)[fcb::status], 0);
  const Page image = page_image(3, 1);
  Request w = transfer_request(tio::sync_mode, 1, 3);
  mdrdmw(w.data(), image.data());
  EXPECT_EQ(w, (Request{0, -1, 1, 3, file_page_bytes}));
  EXPECT_EQ(t.iocbs_in_use(), 0);
  Page back{};
  Request r = transfer_request(tio::sync_mode, 1, 3);
  mdrdmr(r.data(), back.data());
  EXPECT_EQ(r[fcb::status], 0);
  EXPECT_EQ(back, image);
  const std::int32_t* e = t.entry(1);
  EXPECT_EQ(e[tio::fentry::sync_attempts], 2);
  EXPECT_EQ(e[tio::fentry::sync_queued], 0);
  EXPECT_EQ(e[tio::fentry::reads], 1);
  EXPECT_EQ(e[tio::fentry::writes], 1);

  // With every descriptor busy the request is queued after all, and completes through a thread.
  t.entry(1)[tio::fentry::free_low] = 0;
  Request q = transfer_request(tio::sync_mode, 1, 2);
  mdrdmw(q.data(), image.data());
  // The handle is 1000 plus the IOCB index. It is 1000 here because the transfers above ran
  // without an IOCB, so the search still starts at 0.
  EXPECT_EQ(q[fcb::status], tio::handle_base + 0);
  EXPECT_EQ(e[tio::fentry::sync_queued], 1);
  std::array<std::int32_t, 2> answer{};
  mdrdmp(q.data(), answer.data());
  EXPECT_EQ(answer[0], 1);  // still in flight
  // The bits must be back before the threads start, as a thread needs a free descriptor to carry
  // out the queued write.
  t.entry(1)[tio::fentry::free_low] = 0b11;
  t.start();
  mdrdma(q.data());
  EXPECT_EQ(q[fcb::status], 0);
  EXPECT_EQ(t.iocbs_in_use(), 0);
}

TEST(ThreadIo, QueuedTransfersCompleteThroughTheThreads) {
  ThreadIo t(1, 2);
  ASSERT_EQ(t.open("f", -6, 4)[fcb::status], 0);
  t.start();
  const Page image = page_image(2, 9);
  Request w = transfer_request(0, 1, 2);
  mdrdmw(w.data(), image.data());
  ASSERT_GE(w[fcb::status], tio::handle_base);
  mdrdma(w.data());
  EXPECT_EQ(w[fcb::status], 0);
  EXPECT_EQ(w[fcb::os_error], -1);

  Page back{};
  Request r = transfer_request(0, 1, 2);
  mdrdmr(r.data(), back.data());
  std::array<std::int32_t, 2> answer{1, 0};
  do mdrdmp(r.data(), answer.data());
  while (answer[0] == 1);
  EXPECT_EQ(answer[0], 0);
  mdrdma(r.data());  // already complete: returns at once with the result
  EXPECT_EQ(r[fcb::status], 0);
  EXPECT_EQ(back, image);
  // A status of 0 is no handle, and waiting on it changes nothing. Callers may thus call mdrdma
  // after every transfer, including a mode-11 one that has already finished.
  mdrdma(r.data());
  EXPECT_EQ(r[fcb::status], 0);

  // Failures: they come back through the IOCB or at once.
  Request past = transfer_request(0, 1, 100);  // beyond the end: the read moves nothing
  mdrdmr(past.data(), back.data());
  mdrdma(past.data());
  EXPECT_EQ(past[fcb::status], err::file_open);
  EXPECT_EQ(past[fcb::os_error], os_word(os_class_platform, os_op("mdrdmr"), 27));
  struct Bad {
    std::int32_t slot, page, reason;
  };
  // These are turned down within mdrdmw, without an IOCB or a wait: slots 0 and 2 lie outside 1..1
  // (reason 6), and a negative page gives reason 17.
  for (const Bad& bad : {Bad{0, 0, 6}, Bad{2, 0, 6}, Bad{1, -1, 17}}) {
    Request b = transfer_request(0, bad.slot, bad.page);
    mdrdmw(b.data(), image.data());
    EXPECT_EQ(b[fcb::status], err::file_open);
    EXPECT_EQ(b[fcb::os_error],
              os_word(os_class_platform, os_op("mdrdmw"), static_cast<std::uint32_t>(bad.reason)));
  }
  // 999 is just below the handle range and 5 far below it. 1127 names the last IOCB, which exists
  // but has no transfer in flight.
  for (const std::int32_t handle : {999, 1127, 5}) {
    Request h{handle, 0, 1, 0, 0};
    mdrdma(h.data());
    EXPECT_EQ(h[fcb::status], err::file_open) << handle;
    EXPECT_EQ(static_cast<std::uint32_t>(h[fcb::os_error]), 0xE0230015u) << handle;
  }
  EXPECT_EQ(t.iocbs_in_use(), 0);
}

TEST(ThreadIo, PartialWritesContinueAndFailedCallsReportTheErrno) {
  ThreadIo t(1, 1);
  ASSERT_EQ(t.open("f", -6, 2)[fcb::status], 0);
  const Page image = page_image(1, 4);
  // The first write moves 100 bytes only, so the page takes two calls and counts as one split
  // transfer.
  arm_short_write(1, 100);
  Request w = transfer_request(tio::sync_mode, 1, 1);
  mdrdmw(w.data(), image.data());
  EXPECT_EQ(w[fcb::status], 0);
  EXPECT_EQ(t.entry(1)[tio::fentry::split], 1);
  Page back{};
  Request r = transfer_request(tio::sync_mode, 1, 1);
  mdrdmr(r.data(), back.data());
  EXPECT_EQ(back, image);  // the rest went on from byte 100

  // Armed in this thread but hit in the I/O thread, so the errno has to travel back through the
  // IOCB to mdrdma.
  arm_io_failure(IoKind::read, 1, EIO);
  Request bad = transfer_request(0, 1, 1);
  t.start();
  mdrdmr(bad.data(), back.data());
  mdrdma(bad.data());
  disarm_io_faults();
  EXPECT_EQ(bad[fcb::status], err::file_open);
  EXPECT_EQ(bad[fcb::os_error], os_errno_word(os_op("read"), EIO));
  EXPECT_EQ(t.entry(1)[tio::fentry::reads], 1);  // only the one that succeeded
}

TEST(ThreadIo, WithAllIocbsInFlightANewTransferWaitsForOne) {
  // One client is planned for: the I/O thread is number 1, the waiting client 2 and this thread 3.
  ThreadIo t(1, 1, 1);
  ASSERT_EQ(t.open("f", -6, 1)[fcb::status], 0);
  const Page image = page_image(0, 1);
  // With no thread running, 128 writes to the same page take every IOCB and fill the queue's 128
  // entries.
  std::vector<Request> requests(tio::iocb_count, transfer_request(0, 1, 0));
  for (Request& r : requests) {
    mdrdmw(r.data(), image.data());
    ASSERT_GE(r[fcb::status], tio::handle_base);
  }
  EXPECT_EQ(t.iocbs_in_use(), tio::iocb_count);
  Request late = transfer_request(0, 1, 0);
  std::thread client([&] {
    ASSERT_EQ(enqdeq_attach(nullptr, 2), 0);
    mdrdmw(late.data(), image.data());
    mdrdma(late.data());
  });
  while (std::atomic_ref(t.words()[tio::head::iocb_waits]).load() == 0) std::this_thread::yield();
  // Started only once the wait counter shows that the client found no free IOCB. Earlier, a
  // finished transfer could have freed one and the wait would not have been tested.
  t.start();
  for (Request& r : requests) {
    mdrdma(r.data());
    EXPECT_EQ(r[fcb::status], 0);
  }
  client.join();
  EXPECT_EQ(late[fcb::status], 0);
  EXPECT_EQ(t.iocbs_in_use(), 0);
}

// The header's place and shape words are there for readers, and only bits of descriptors
// that exist count in the free-descriptor map: stray writes into either must not move where
// transfers, opens and the dump read and write.
TEST(ThreadIo, StrayWritesIntoTheAreaDoNotMoveWhereTheLayerWorks) {
  ThreadIo t(2, 2);
  ASSERT_EQ(t.open("f", -6, 4)[fcb::status], 0);
  t.start();
  std::array<std::int32_t, tio::head::words> saved{};
  std::copy_n(t.words(), saved.size(), saved.begin());
  for (const std::int32_t w : {tio::head::iocb_array, tio::head::file_entries, tio::head::queue,
                               tio::head::files, tio::head::threads}) {
    // The value is far beyond the area, so any use of one of these words as an index or a bound
    // would show. The stores are atomic because the I/O threads are already running.
    std::atomic_ref(t.words()[w]).store(0x3FFF0000);
  }

  const Page image = page_image(1, 3);
  Request w = transfer_request(0, 1, 1);
  mdrdmw(w.data(), image.data());
  mdrdma(w.data());
  EXPECT_EQ(w[fcb::status], 0);
  Request s = transfer_request(tio::sync_mode, 1, 2);
  mdrdmw(s.data(), image.data());
  EXPECT_EQ(s[fcb::status], 0);
  Page back{};
  Request r = transfer_request(0, 1, 1);
  mdrdmr(r.data(), back.data());
  mdrdma(r.data());
  EXPECT_EQ(r[fcb::status], 0);
  EXPECT_EQ(back, image);
  const Request second = t.open("g", -6, 1);
  EXPECT_EQ(second[fcb::status], 0);
  EXPECT_EQ(second[fcb::slot], 2);
  EXPECT_EQ(t.open("h", -6, 1)[fcb::status], err::file_open_7);  // still two entries
  EXPECT_EQ(mdrdmq_c(1), 2);
  std::array<char, 4096> text{};
  std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t state = 0;
  mio_print(text.data(), &length, &state);
  EXPECT_NE(std::string_view(text.data(), static_cast<std::size_t>(length)).find("Max files:  2\n"),
            std::string_view::npos);

  // The header must be right again before entry() is used below, and before the destructor finds
  // the queue through it to stop the threads. No transfer is in flight at this point.
  for (std::size_t i = 0; i < saved.size(); ++i) std::atomic_ref(t.words()[i]).store(saved[i]);

  // A stray free bit beyond the file's two descriptors is never taken as one: with both
  // busy, a mode-11 request is queued, and completes once a real one is free again.
  std::atomic_ref free_low(t.entry(1)[tio::fentry::free_low]);
  // Bit 2 stands for a third descriptor, but with two I/O threads only bits 0 and 1 are real.
  free_low.store(0b100);
  Request q = transfer_request(tio::sync_mode, 1, 3);
  mdrdmw(q.data(), image.data());
  EXPECT_GE(q[fcb::status], tio::handle_base);
  // No wake-up goes with this store, so a thread that found nothing free must look at the word
  // again by itself.
  free_low.store(0b11);
  mdrdma(q.data());
  EXPECT_EQ(q[fcb::status], 0);
}

TEST(ThreadIo, CloseWaitsForATransferThatHoldsADescriptor) {
  ThreadIo t(1, 2);
  ASSERT_EQ(t.open("f", -6, 1)[fcb::status], 0);
  std::atomic_ref free_low(t.entry(1)[tio::fentry::free_low]);
  free_low.store(0b01);  // descriptor 1 is in a transfer
  const int busy = t.entry(1)[tio::fentry::descriptors + 1];
  std::atomic<bool> closed{false};
  Request c{0, 0, 1, 0, 0};
  std::thread closer([&] {
    mdrdmc(c.data());
    closed = true;
  });
  // Gives a close that does not wait the time to finish and be noticed; the close under test must
  // still be pending.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed.load());
  EXPECT_GE(::fcntl(busy, F_GETFD), 0);  // still the file's, not free for another open
  // Sets the bit with an atomic OR because the closing thread may be changing the same word; a
  // plain store could undo its change to bit 0.
  free_low.fetch_or(0b10);               // the transfer ends
  closer.join();
  EXPECT_EQ(c[fcb::status], 0);
  EXPECT_EQ(::fcntl(busy, F_GETFD), -1);
}

TEST(ThreadIo, ExtendAndTruncate) {
  ThreadIo t(1, 3);
  ASSERT_EQ(t.open("f", -6, 2)[fcb::status], 0);
  // Extends from page 2 by 5 pages given in bytes. The status returns the number of pages added,
  // and the file grows to 2 + 5 = 7 pages.
  Request x{0, 0, 1, 2, 5 * file_page_bytes};
  ::setenv("TAVIK_EXTEND", "3", 1);
  mdrdmx(x.data());
  ::unsetenv("TAVIK_EXTEND");
  EXPECT_EQ(x[fcb::status], 5);
  EXPECT_EQ(std::filesystem::file_size(t.path("f")), 7u * file_page_bytes);
  // The page word is the new length in pages, so one page remains.
  Request c{0, 0, 1, 1, 0};
  mdrdmt(c.data());
  EXPECT_EQ(c[fcb::status], 0);
  EXPECT_EQ(std::filesystem::file_size(t.path("f")), 1u * file_page_bytes);
  EXPECT_EQ(t.entry(1)[tio::fentry::free_low], 0b111);  // the descriptor held meanwhile is back
  Request bad{0, 0, 2, 0, 0};
  mdrdmx(bad.data());
  EXPECT_EQ(bad[fcb::status], err::file_open);
}

TEST(ThreadIo, StressEightClientsFourThreadsOneFile) {
  constexpr std::int32_t clients = 8;
  constexpr std::int32_t pages = 64;
  constexpr std::int32_t operations = 2000;
  ThreadIo t(1, 4, clients);
  ASSERT_EQ(t.open("stress", -6, pages)[fcb::status], 0);
  t.start();
  // Client c writes the pages p with p % 8 == c (so "last written" is its own record) and
  // reads any page; a read of its own page must show its last write.
  std::array<std::atomic<std::int32_t>, pages> last{};
  std::atomic<std::int32_t> faults{0};
  std::vector<std::thread> threads;
  for (std::int32_t c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Numbers 5 to 12, after the four I/O threads; the test's own thread is 13.
      ASSERT_EQ(enqdeq_attach(nullptr, 5 + c), 0);
      // Fixed seeds repeat each client's sequence of operations from run to run, though not how
      // the threads interleave.
      std::mt19937 random(static_cast<std::uint32_t>(c + 1));
      for (std::int32_t i = 0; i < operations; ++i) {
        const std::int32_t mode = random() % 3 == 0 ? tio::sync_mode : 0;
        if (random() % 2 == 0) {
          // Picks one of the client's eight own pages: client 3 gets 3, 11, 19 up to 59. As no
          // other client writes them, reading the last version and adding 1 needs no lock.
          const auto page = static_cast<std::int32_t>(random() % (pages / clients) * clients + c);
          const std::int32_t version = last[static_cast<std::size_t>(page)] + 1;
          const Page image = page_image(page, version);
          Request w = transfer_request(mode, 1, page);
          mdrdmw(w.data(), image.data());
          mdrdma(w.data());
          if (w[fcb::status] != 0) ++faults;
          // Recorded after the wait, when the write has ended, so that a later read by this client
          // can be held to this version.
          last[static_cast<std::size_t>(page)] = version;
        } else {
          const auto page = static_cast<std::int32_t>(random() % pages);
          Page back{};
          Request r = transfer_request(mode, 1, page);
          mdrdmr(r.data(), back.data());
          mdrdma(r.data());
          if (r[fcb::status] != 0) ++faults;
          std::int32_t shown = 0;
          std::memcpy(&shown, back.data(), 4);
          // Another client may be writing the page right now, so only its number is checked, which
          // is the same in every version.
          if (shown != page && shown != 0) ++faults;  // 0: never written yet
          // For its own page the client has no write in flight, so the whole page must match its
          // last version. A page it has not written yet is left out.
          if (page % clients == c && back != page_image(page, last[static_cast<std::size_t>(page)]) &&
              last[static_cast<std::size_t>(page)] != 0) {
            ++faults;
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
  for (std::int32_t p = 0; p < pages; ++p) {
    if (last[static_cast<std::size_t>(p)] == 0) continue;
    Page back{};
    Request r = transfer_request(0, 1, p);
    mdrdmr(r.data(), back.data());
    mdrdma(r.data());
    ASSERT_EQ(r[fcb::status], 0);
    EXPECT_EQ(back, page_image(p, last[static_cast<std::size_t>(p)])) << p;
  }
  EXPECT_EQ(t.iocbs_in_use(), 0);
  EXPECT_EQ(t.entry(1)[tio::fentry::free_low], 0b1111);
  // Eight clients make 16000 transfers and the check above adds up to 64 reads. A total below
  // 16000 would mean counts lost between threads.
  EXPECT_GE(t.entry(1)[tio::fentry::reads] + t.entry(1)[tio::fentry::writes], clients * operations);
  EXPECT_GT(t.entry(1)[tio::fentry::sync_attempts], 0);
}

// Collects the dump in portions of at most `room` bytes. The length goes in as the room and comes
// back as the bytes used; the state carries the position from call to call and is 0 again at the
// end.
std::string dump(std::int32_t room) {
  std::string all;
  std::vector<char> buf(static_cast<std::size_t>(room));
  std::int32_t state = 0;
  do {
    std::int32_t length = room;
    mio_print(buf.data(), &length, &state);
    all.append(buf.data(), static_cast<std::size_t>(length));
    if (length == 0) break;
  } while (state != 0);
  return all;
}

TEST(ThreadIo, DumpShowsHeaderFilesAndIocbsInPortions) {
  {
    ThreadIo t(2, 2);
    ASSERT_EQ(t.open("f", -6, 2)[fcb::status], 0);
    const Page image{};
    Request w = transfer_request(0, 1, 1);
    mdrdmw(w.data(), image.data());  // stays queued: no thread runs
    const std::string text = dump(4096);
    const std::string head = "\nDUMP OF THREAD I/O AREA:\n\nMIO size:   " + std::to_string(mio_size(2, 2)) +
                             "\nMax async:  128\nFentry size:384\nMax files:  2\nI/O threads:2\n"
                             "Last free:  0\nIOCB waits: 0\n\nFCB(3) blsize path\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    const std::int32_t* e = t.entry(1);
    // The descriptor number is right-aligned in six columns, so 12 is preceded by four spaces.
    EXPECT_NE(text.find(std::string(6 - std::to_string(e[tio::fentry::descriptors]).size(), ' ') +
                        std::to_string(e[tio::fentry::descriptors]) + "      0 " + t.path("f") + "\n"),
              std::string::npos);
    // The queued write has not taken a descriptor yet: the highest one used is still -1 and the
    // counters are 0.
    EXPECT_NE(text.find("           -1     0          0          0          0          0          0\n"),
              std::string::npos);
    EXPECT_NE(text.find("   0          0          0      1      1   2048      0   W  -\n"),
              std::string::npos);
    EXPECT_NE(text.find("    1  Unused\n"), std::string::npos);
    // Comparing two dumps needs an area that stands still, which is why the threads start only
    // afterwards.
    EXPECT_EQ(dump(80), text);  // one line per call gives the same text
    t.start();
    // The queued write refers to the image's memory, so it must finish before the block ends and
    // the image is gone.
    mdrdma(w.data());
  }
  // The fixture went out of scope with the block above, so no area is left to print.
  EXPECT_EQ(dump(100), "I/O area not initiated\n");
}

}  // namespace
}  // namespace tavik::kernel

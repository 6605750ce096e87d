// LOB speed, single-user build, beside native baselines in the same run:
// - writing a 64 MiB LOB in 1 MiB pieces (page choice and allocation, the writes, and
//   the flush of the databank's changed pages) against pwrite of the same pieces to a
//   file; target: within 1.5x;
// - reading it back in 1 MiB pieces from the file (the pool's copies forgotten first)
//   against pread of the same pieces; target: within 1.5x.
// Both files are written without synchronous writes, so the disk's flush is not what is
// measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/pool/sql_pool.h"

namespace {

using namespace tavik::kernel;

constexpr std::int32_t piece_bytes = 1 << 20;
constexpr std::int32_t pieces = 64;
constexpr std::int64_t lob_bytes = std::int64_t{piece_bytes} * pieces;
constexpr std::int32_t bank_pages = 256;  // the file grows to the LOB's size on the first write
constexpr std::int32_t list_index = 1;

// A single-user kernel area with 2K, 16K and 64K pools and one databank file; the page
// list lives in a plain word array standing in for the SQL pool (the LOB routines only
// index it).
class Bench {
 public:
  Bench() : area_(fixture::PoolSizes{64, 16, 8}, build_single_user, "LOBBENCH"), bank_(bank_pages) {
    if (!area_.ok() || !bank_.ok()) std::abort();
    std::vector<std::uint8_t> page(databank_page_bytes, 0);
    format_bitmap_page(page, 0, bank_pages - 1);
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::slot] = bank_.slot();
    request[fcb::bytes] = databank_page_bytes;
    mdrdsw(request.data(), page.data());
    if (request[fcb::status] != 1) std::abort();
    saved_pool_ = dbdyn2;
    dbdyn2 = words_.data();
  }
  ~Bench() { dbdyn2 = saved_pool_; }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  std::array<std::int32_t, lob_block::words> block() const {
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = databank_id::first_user;
    b[lob_block::page_list] = list_index;
    b[lob_block::lob_id] = 1;
    return b;
  }
  void allocate() {
    auto b = block();
    b[lob_block::length_high] = static_cast<std::int32_t>(lob_bytes >> 32);
    b[lob_block::length_low] = static_cast<std::int32_t>(lob_bytes);
    dkalo1(b.data());
    if (b[lob_block::status] != 0) std::abort();
  }
  void write_all(const std::vector<std::uint8_t>& piece) {
    auto b = block();
    for (std::int32_t i = 0; i < pieces; ++i) {
      b[lob_block::status] = 0;
      b[lob_block::position_high] = 0;
      b[lob_block::position_low] = i * piece_bytes + 1;
      b[lob_block::byte_count] = piece_bytes;
      dkplo1(b.data(), piece.data());
      if (b[lob_block::status] != 0) std::abort();
    }
  }
  void flush(std::int32_t mode) const {
    auto f = bank_.block(0);
    dkpag0_c(f.data(), mode);
  }
  void free_all() {
    auto b = block();
    dkflx1(b.data());
    if (b[lob_block::status] != 0) std::abort();
  }

 private:
  struct BoostIo {
    BoostIo() { setenv("TAVIK_BOOSTIO", "1", 1); }
  } boost_io_;
  fixture::PoolArea area_;
  fixture::PoolDatabank bank_;
  std::vector<std::int32_t> words_ =
      std::vector<std::int32_t>(static_cast<std::size_t>(page_list::words(lob_bytes / lob_page::capacity(65536) + 2)));
  std::int32_t* saved_pool_ = nullptr;
};

const std::vector<std::uint8_t>& piece_data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(piece_bytes);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
    return d;
  }();
  return data;
}

void Write_lob(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    bench.allocate();
    bench.write_all(piece_data());
    bench.flush(flush_mode::databank);
    state.PauseTiming();
    bench.free_all();
    bench.flush(flush_mode::databank);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * lob_bytes);
}

void Read_lob(benchmark::State& state) {
  Bench bench;
  bench.allocate();
  bench.write_all(piece_data());
  bench.flush(flush_mode::databank);
  std::vector<std::uint8_t> buffer(piece_bytes);
  for (auto _ : state) {
    state.PauseTiming();
    bench.flush(flush_mode::forget);
    state.ResumeTiming();
    auto b = bench.block();
    for (std::int32_t i = 0; i < pieces; ++i) {
      b[lob_block::position_high] = 0;
      b[lob_block::position_low] = i * piece_bytes + 1;
      b[lob_block::byte_count] = piece_bytes;
      dkglo1(b.data(), buffer.data());
      if (b[lob_block::status] != 0 || b[lob_block::byte_count] != piece_bytes) std::abort();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * lob_bytes);
}

// A plain file of the LOB's size in a temporary folder.
class NativeFile {
 public:
  NativeFile() {
    char folder[] = "/tmp/tavik-lobbench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ + "/NATIVE";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd_ < 0) std::abort();
  }
  ~NativeFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  int fd() const { return fd_; }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

void Write_pwrite(benchmark::State& state) {
  NativeFile file;
  const auto& piece = piece_data();
  for (auto _ : state) {
    for (std::int32_t i = 0; i < pieces; ++i) {
      if (pwrite(file.fd(), piece.data(), piece.size(), static_cast<off_t>(i) * piece_bytes) != piece_bytes)
        std::abort();
    }
  }
  state.SetBytesProcessed(state.iterations() * lob_bytes);
}

void Read_pread(benchmark::State& state) {
  NativeFile file;
  const auto& piece = piece_data();
  for (std::int32_t i = 0; i < pieces; ++i) {
    if (pwrite(file.fd(), piece.data(), piece.size(), static_cast<off_t>(i) * piece_bytes) != piece_bytes)
      std::abort();
  }
  std::vector<std::uint8_t> buffer(piece_bytes);
  for (auto _ : state) {
    for (std::int32_t i = 0; i < pieces; ++i) {
      if (pread(file.fd(), buffer.data(), buffer.size(), static_cast<off_t>(i) * piece_bytes) != piece_bytes)
        std::abort();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * lob_bytes);
}

BENCHMARK(Write_lob)->Name("Write64MiB/lob")->Unit(benchmark::kMillisecond);
BENCHMARK(Write_pwrite)->Name("Write64MiB/pwrite")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_lob)->Name("Read64MiB/lob")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_pread)->Name("Read64MiB/pread")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("LOB ms", "native ms");
  reporter.add({"write 64 MiB in 1 MiB pieces", "Write64MiB/lob", "Write64MiB/pwrite", 1.5});
  reporter.add({"read 64 MiB in 1 MiB pieces", "Read64MiB/lob", "Read64MiB/pread", 1.5});
  return tavik::bench::run_with_table(argc, argv, reporter);
}

// Buffer-pool speed, single-user build, beside native baselines in the same run:
// - a hit (get and release of a buffered 2K page for reading) against a lookup of the
//   same page ids in a std::unordered_map<int32_t, page*>; target: within 2x;
// - writing 10,000 changed 2K pages and flushing them against pwrite of the same bytes
//   to a file of the same size; target: within 1.3x.
// Both files are written without synchronous writes, so the disk's flush is not what is
// measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_table.h"
#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dksizs/kernel_sizing.h"

namespace {

using namespace tavik::kernel;

constexpr std::int32_t page_bytes = 2048;
constexpr std::int32_t hit_pages = 512;      // page ids the hits cycle through
constexpr std::int32_t flush_pages = 10000;  // pages changed and flushed per iteration
constexpr std::int32_t first_page = 2;

// A single-user kernel area with a 2K pool of `buffers` pages and one databank file of
// `pages` pages in a temporary folder.
class Bench {
 public:
  Bench(std::int32_t buffers, std::int32_t pages) {
    setenv("TAVIK_BOOSTIO", "1", 1);
    std::array<std::int32_t, 4> figures{0, 0, 20, 60};
    const std::array<std::int32_t, 3> pool_pages{buffers, 8, 0};
    const std::array<std::int32_t, 4> threads{1, 0, 0, 1};
    std::array<std::int32_t, 2> status{};
    size_kernel_area(status.data(), figures.data(), pool_pages.data(), threads.data(), build_single_user);
    dkmbp0_c(status.data(), figures[start_figures::size_out], figures[start_figures::databanks],
             figures[start_figures::tables], pool_pages.data());
    lay_out_kernel_area(build_single_user, "POOLBENCH", 0);

    char folder[] = "/tmp/tavik-pool-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ + "/BANK";
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::status] = open_mode::create + open_mode::as_given_offset;
    request[fcb::page] = pages;
    const std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(path_.size());
    mdrdso(request.data(), reinterpret_cast<const std::uint8_t*>(path_.data()), &offset, &length);
    if (request[fcb::status] != 0) std::abort();
    slot_ = request[fcb::slot];
    entry_ = dkhma0_c(kw(area::databank_hash));
    kw(entry_ + dbce::id) = databank_id::first_user;
    dkhmp0_c(kw(area::databank_hash), entry_);
    kw(entry_ + dbce::file_slot) = slot_;
  }
  ~Bench() {
    std::array<std::int32_t, fcb::words> request{};
    request[fcb::status] = close_and_remove;
    request[fcb::slot] = slot_;
    mdrdsc(request.data());
    rmdir(folder_.c_str());
    release_kernel_area();
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  std::array<std::int32_t, request::words> block(std::int32_t page) const {
    std::array<std::int32_t, request::words> b{};
    b[request::databank] = entry_;
    b[request::page_id] = page;
    b[request::page_bytes] = page_bytes;
    return b;
  }

 private:
  std::string folder_;
  std::string path_;
  std::int32_t slot_ = 0;
  std::int32_t entry_ = 0;
};

// Page ids in a scattered but fixed order.
std::vector<std::int32_t> hit_order() {
  std::vector<std::int32_t> ids(hit_pages);
  for (std::int32_t i = 0; i < hit_pages; ++i)
    ids[static_cast<std::size_t>(i)] = first_page + (i * 167) % hit_pages;
  return ids;
}

void Hit_pool(benchmark::State& state) {
  Bench bench(hit_pages + 8, hit_pages + first_page + 8);
  auto block = bench.block(0);
  const auto ids = hit_order();
  for (std::int32_t id : ids) {
    block[request::page_id] = id;
    dkput0_c(put_mode::read_release, dkget0_c(block.data(), get_mode::read));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    block[request::page_id] = ids[i++ % ids.size()];
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::read);
    benchmark::DoNotOptimize(buffer);
    dkput0_c(put_mode::read_release, buffer);
  }
  state.SetItemsProcessed(state.iterations());
}

struct Page {
  std::array<std::uint8_t, page_bytes> bytes;
};

void Hit_map(benchmark::State& state) {
  std::vector<Page> pages(hit_pages + first_page);
  std::unordered_map<std::int32_t, Page*> map;
  for (std::int32_t id = first_page; id < hit_pages + first_page; ++id) {
    map[id] = &pages[static_cast<std::size_t>(id)];
  }
  const auto ids = hit_order();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto found = map.find(ids[i++ % ids.size()]);
    benchmark::DoNotOptimize(found->second);
  }
  state.SetItemsProcessed(state.iterations());
}

void WriteFlush_pool(benchmark::State& state) {
  Bench bench(flush_pages + 64, flush_pages + first_page + 8);
  auto block = bench.block(0);
  std::uint8_t round = 0;
  for (auto _ : state) {
    ++round;
    for (std::int32_t page = first_page; page < flush_pages + first_page; ++page) {
      block[request::page_id] = page;
      const std::int32_t buffer = dkget0_c(block.data(), get_mode::new_page);
      reinterpret_cast<std::uint8_t*>(&kw(buffer))[100] = round;
      dkput0_c(put_mode::changed, buffer);
    }
    auto flush = bench.block(0);
    benchmark::DoNotOptimize(dkpag0_c(flush.data(), flush_mode::databank));
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{flush_pages} * page_bytes);
}

void WriteFlush_pwrite(benchmark::State& state) {
  char folder[] = "/tmp/tavik-pool-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string path = std::string(folder) + "/PLAIN";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  std::vector<Page> pages(flush_pages);
  std::uint8_t round = 0;
  for (auto _ : state) {
    ++round;
    for (std::int32_t i = 0; i < flush_pages; ++i) {
      Page& page = pages[static_cast<std::size_t>(i)];
      page.bytes[100] = round;
      const off_t at = static_cast<off_t>(i + first_page) * page_bytes;
      benchmark::DoNotOptimize(pwrite(fd, page.bytes.data(), page_bytes, at));
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{flush_pages} * page_bytes);
  close(fd);
  unlink(path.c_str());
  rmdir(folder);
}

BENCHMARK(Hit_pool)->Name("Hit/pool");
BENCHMARK(Hit_map)->Name("Hit/unordered_map");
BENCHMARK(WriteFlush_pool)->Name("WriteFlush10000/pool")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteFlush_pwrite)->Name("WriteFlush10000/pwrite")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("pool ns", "native ns");
  reporter.add({"hit (get + release)", "Hit/pool", "Hit/unordered_map", 2.0});
  reporter.add({"write + flush 10000 2K pages", "WriteFlush10000/pool", "WriteFlush10000/pwrite", 1.3});
  return tavik::bench::run_with_table(argc, argv, reporter);
}

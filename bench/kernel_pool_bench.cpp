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
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_fixture.h"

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
  Bench(std::int32_t buffers, std::int32_t pages)
      : area_(fixture::PoolSizes{buffers, 8, 0}, build_single_user, "POOLBENCH"), bank_(pages) {
    if (!area_.ok() || !bank_.ok()) std::abort();
  }

  std::array<std::int32_t, request::words> block(std::int32_t page) const { return bank_.block(page, page_bytes); }

 private:
  // Databank files are opened without synchronous writes: set before the file is opened.
  struct BoostIo {
    BoostIo() { setenv("TAVIK_BOOSTIO", "1", 1); }
  } boost_io_;
  fixture::PoolArea area_;
  fixture::PoolDatabank bank_;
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

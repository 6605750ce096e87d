// A hit of the shared pool of compiled statements beside a hash map, in the same run.
// Set-up per text size (60, 300 and 2,000 bytes): 1,000 published SQL entries, each with an
// 8-byte qualifier, opened in turn in one thread. A hit is dsoss2_c on a published entry
// and dscsl2_c mode 1. A holder session keeps a use of every entry but has given up the
// template (dsusp2_c), as a long-running statement that works in a copy: the entries stay
// off the reuse list and each hit works in the template, so the time is the hit path
// itself (text key, bucket lock, byte comparison, use counts), not eviction.
// Baseline: std::unordered_map<std::string, int>::find on the same qualifier+text keys.
// Target: within 3x of the map at 300 bytes (the key function is fixed: four table lanes
// per byte). A hit finds its key among the keys that opens remember, so the key-only rows
// show what the first open of a text pays on top.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_table.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/shared_pool.h"

namespace {

namespace exec = tavik::exec;

constexpr std::int32_t entries = 1000;
constexpr std::int32_t pool_words = 1 << 23;  // 32 MB: 1,000 texts of 2,000 bytes and their programs
constexpr std::int32_t storage_words = 16;

std::int32_t& word(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
std::int32_t alloc(std::int32_t words) {
  std::int32_t p = 0;
  dgspc2_c(dbdyn2, &p, 4 * words);
  if (p == 0) {
    std::fprintf(stderr, "SQL pool exhausted\n");
    std::exit(1);
  }
  return p;
}

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Qualifier and text of entry k: 8 bytes, then `length` bytes of SQL.
std::string qualifier_of(std::int32_t k) {
  char q[9];
  std::snprintf(q, sizeof q, "Q%07d", k % 7);
  return q;
}
std::string text_of(std::int32_t k, std::int32_t length) {
  std::string t = "SELECT C" + std::to_string(k) + " FROM T WHERE ";
  while (static_cast<std::int32_t>(t.size()) < length) t += "A = B AND ";
  t.resize(static_cast<std::size_t>(length));
  return t;
}

// The SQL pool with a system record, the pool's SQL list and two sessions.
class Pool {
 public:
  Pool() : pool_(tavik::reserve_word_array(pool_words)) {
    dbdyn2 = pool_.get();
    dbdyn2[0] = 0x7FFFFFFF;
    std::int32_t size = pool_words;
    dgspc2_c(dbdyn2, &size, -4);
    const std::int32_t sys = alloc(exec::sys::words);
    tavik::set_sql_pool_system_record(dbdyn2, sys);
    namespace hl = exec::hash_list;
    const std::int32_t list = alloc(hl::words_locked_buckets(exec::shp::sql_buckets));
    word(list, hl::bucket_count) = exec::shp::sql_buckets;
    word(list, hl::head_stride) = exec::shp::sql_stride;
    word(list, hl::lock_stride) = exec::shp::sql_stride;
    for (std::int32_t k = 0; k < exec::shp::sql_buckets; ++k)
      word(list, hl::lock_of(exec::shp::sql_stride, k)) = 1;
    word(sys, exec::sys::shp_sql_list) = list;
    word(sys, exec::sys::shslst_reuse_limit) = exec::shp::reuse_limit;
    word(sys, exec::sys::shslst_reuse_s) = 1;
    word(sys, exec::sys::shplst_reuse_s) = 1;
    holder_ = alloc(exec::usr_block::words);
    user_ = alloc(exec::usr_block::words);
  }
  ~Pool() { dbdyn2 = nullptr; }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Publishes the texts as the holder, which keeps a use without the template.
  void publish(const std::vector<std::string>& qualifiers, const std::vector<std::string>& texts) {
    namespace sd = exec::section_descriptor;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      std::int32_t status[2] = {0, holder_};
      std::int32_t entry = 0;
      std::int32_t area = 0;
      dsoss2_c(status, &entry, &area, 0, bytes(qualifiers[k]), 0,
               static_cast<std::int32_t>(qualifiers[k].size()), bytes(texts[k]), 0,
               static_cast<std::int32_t>(texts[k].size()));
      if (status[0] != 1) std::exit(2);
      const std::int32_t program = alloc(sd::image_words + 1 + storage_words);
      word(program, sd::program_start) = sd::image_words;
      word(program, sd::storage_offset) = sd::image_words + 1;
      word(program, sd::storage_size) = storage_words;
      word(program, sd::call_status) = -1;
      const std::int32_t c = alloc(exec::com::words);
      word(c, exec::com::sd) = program;
      word(c, exec::com::stg) = program + sd::image_words + 1;
      word(c, exec::com::shp) = entry;
      dsbsh2_c(status, c);
      dsusp2_c(status, c);
      if (status[0] != 0) std::exit(3);
    }
  }
  std::int32_t user() const { return user_; }

 private:
  tavik::ReservedWordArray pool_;
  std::int32_t holder_ = 0;
  std::int32_t user_ = 0;
};

struct Keys {
  std::vector<std::string> qualifiers;
  std::vector<std::string> texts;
  std::vector<std::string> joined;  // qualifier + text, the map's keys
};
Keys keys(std::int32_t length) {
  Keys k;
  for (std::int32_t i = 0; i < entries; ++i) {
    k.qualifiers.push_back(qualifier_of(i));
    k.texts.push_back(text_of(i, length));
    k.joined.push_back(k.qualifiers.back() + k.texts.back());
  }
  return k;
}

void HitPool(benchmark::State& state) {
  const Keys k = keys(static_cast<std::int32_t>(state.range(0)));
  Pool pool;
  pool.publish(k.qualifiers, k.texts);
  std::size_t i = 0;
  std::array<std::int32_t, exec::eviction::words> context{};
  for (auto _ : state) {
    std::int32_t status[2] = {0, pool.user()};
    std::int32_t entry = 0;
    std::int32_t area = 0;
    const std::string& q = k.qualifiers[i];
    const std::string& t = k.texts[i];
    dsoss2_c(status, &entry, &area, 0, bytes(q), 0, static_cast<std::int32_t>(q.size()), bytes(t), 0,
             static_cast<std::int32_t>(t.size()));
    if (status[0] != 0) state.SkipWithError("not a hit");
    std::int32_t sd = 0;
    std::int32_t snd = 0;
    std::int32_t dbginf = 0;
    dscsl2_c(status, 1, &entry, &sd, &snd, &area, &dbginf, context.data());
    if (++i == k.texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void HitMap(benchmark::State& state) {
  const Keys k = keys(static_cast<std::int32_t>(state.range(0)));
  std::unordered_map<std::string, int> map;
  for (std::int32_t i = 0; i < entries; ++i) map.emplace(k.joined[static_cast<std::size_t>(i)], i);
  std::size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(k.joined[i]);
    benchmark::DoNotOptimize(found);
    if (++i == k.joined.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The text key alone, the part of a hit that grows with the text.
void Key(benchmark::State& state) {
  const Keys k = keys(static_cast<std::int32_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    std::int32_t key = 0;
    dshsh2_c(&key, bytes(k.qualifiers[i]), 0, static_cast<std::int32_t>(k.qualifiers[i].size()),
             bytes(k.texts[i]), 0, static_cast<std::int32_t>(k.texts[i].size()));
    benchmark::DoNotOptimize(key);
    if (++i == k.texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Key)->Name("Key/pool")->ArgName("bytes")->Arg(60)->Arg(300)->Arg(2000);
BENCHMARK(HitPool)->Name("Hit/pool")->ArgName("bytes")->Arg(60)->Arg(300)->Arg(2000);
BENCHMARK(HitMap)->Name("Hit/map")->ArgName("bytes")->Arg(60)->Arg(300)->Arg(2000);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("pool ns", "map ns");
  for (const char* length : {"60", "300", "2000"}) {
    reporter.add({std::string("Hit/bytes:") + length, std::string("Hit/pool/bytes:") + length,
                  std::string("Hit/map/bytes:") + length, std::string(length) == "300" ? 3.0 : 0.0});
  }
  for (const char* length : {"60", "300", "2000"}) {
    reporter.add({std::string("Key only/bytes:") + length, std::string("Key/pool/bytes:") + length,
                  std::string("Hit/map/bytes:") + length});
  }
  return tavik::bench::run_with_table(argc, argv, reporter);
}

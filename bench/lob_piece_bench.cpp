// LOB pieces through the request road beside SQLite's incremental blob I/O, in the same
// run: 64 MiB written with code 115 and read back with code 116 in 1 MiB pieces (the row
// inserted and committed after the writes), against sqlite3_blob_write and
// sqlite3_blob_read on a zero-blob of the same size in 1 MiB pieces. Target: at most 1.5x
// SQLite's time each way. The table after the console output gives the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/road_bench_support.h"

namespace {

using namespace tavik::bench::road;
namespace road = tavik::testing::road;

// The total has to stay a multiple of the piece size: the loops step by whole pieces and never
// shorten the last one, so 64 MiB in 1 MiB steps makes exactly 64 pieces. It also has to fit an
// int, since the SQLite calls take offsets and sizes as int.
constexpr std::int64_t lob_piece_total = 64ll << 20;
constexpr std::int64_t lob_piece_size = 1ll << 20;

// Filled on the first call and then shared by both sides, so each piece written has the same
// content. The values run 0, 31, 62 and so on modulo 251 (k = 9 gives 279 - 251 = 28) and repeat
// every 251 bytes, which does not line up with power-of-two blocks.
const std::vector<std::uint8_t>& lob_piece_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(lob_piece_size));
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(k * 31 % 251);
    return b;
  }();
  return bytes;
}

// A single instance lives for the whole process, so the write and read benchmarks share the table,
// the prepared statements and the row count.
struct LobPieceEngine {
  static LobPieceEngine& get() {
    static LobPieceEngine side;
    return side;
  }
  // The table must exist before the two statements that name it are prepared.
  LobPieceEngine() {
    RoadSide& s = RoadSide::get();
    s.run("CREATE TABLE LP (K INTEGER PRIMARY KEY, B BLOB(" + std::to_string(lob_piece_total) + "))");
    insert = s.prepare("INSERT INTO LP VALUES (?, ?)");
    select = s.prepare("SELECT B FROM LP WHERE K = ?");
  }
  // Writes one LOB of 64 MiB in pieces and inserts its row: the row's key.
  std::int32_t write() {
    RoadClient& client = RoadSide::get().client();
    // The id starts empty and is filled in from the first piece's reply.
    road::LobValue lob{{}, lob_piece_total};
    for (std::int64_t at = 0; at < lob_piece_total; at += lob_piece_size) {
      // Positions count from 1 here: the first piece goes to 1, the second to 1048577. The 2 is
      // the parameter for column B in the INSERT.
      const road::Piece p = client.put_piece(insert, 2, lob_piece_total, at + 1, lob_piece_bytes(), lob.id);
      if (p.status != 0) road_bench_fail("piece at " + std::to_string(at) + ": " + std::to_string(p.status));
      // Later pieces carry this id, which ties them to the LOB the first one began.
      if (at == 0) lob.id = p.id;
    }
    // Keys run from 1 without gaps, so `rows` is both the row count and the newest key.
    const std::int32_t key = ++rows;
    // The commit is attempted only if the insert succeeded.
    if (client.execute(insert, {std::to_string(key), lob}).status != 0 ||
        client.end_transaction(road::road_commit) != 0) {
      road_bench_fail("the LOB's row");
    }
    last = lob;
    return key;
  }
  // Reads the LOB of row `key` back in pieces: the bytes read.
  std::int64_t read(std::int32_t key) {
    RoadClient& client = RoadSide::get().client();
    const Fetched f = client.fetch_all(select, {std::to_string(key)}, 2);
    if (f.status != 0 || f.rows.size() != 1) road_bench_fail("the LOB's row was not found");
    // The row yields the LOB's id and length; the content follows piece by piece. The reference
    // points into `f`, which must outlive the loop.
    const auto& lob = std::get<road::LobValue>(f.rows[0][0]);
    std::int64_t read = 0;
    for (std::int64_t at = 0; at < lob.length; at += lob_piece_size) {
      const road::Piece p = client.get_piece(select, 1, lob.length, at + 1, lob_piece_size, lob.id);
      if (p.status != 0) road_bench_fail("get at " + std::to_string(at) + ": " + std::to_string(p.status));
      read += static_cast<std::int64_t>(p.bytes.size());
    }
    // The transaction stays open until the last piece has been fetched.
    client.end_transaction(road::road_commit);
    return read;
  }
  Prepared insert;
  Prepared select;
  road::LobValue last;
  std::int32_t rows = 0;
};

struct LobPieceSqlite {
  static LobPieceSqlite& get() {
    static LobPieceSqlite side;
    return side;
  }
  LobPieceSqlite() { file.exec("CREATE TABLE lp (k INTEGER PRIMARY KEY, b BLOB)"); }
  std::int64_t write() {
    const std::int64_t key = ++rows;
    // Incremental blob I/O cannot change a blob's size, so the row is inserted at full length
    // first.
    file.exec("INSERT INTO lp VALUES (" + std::to_string(key) + ", zeroblob(" +
              std::to_string(lob_piece_total) + "))");
    sqlite3_blob* blob = nullptr;
    // The key can serve as the rowid because `k` is an INTEGER PRIMARY KEY. The flag 1 opens the
    // blob for writing; `read` passes 0.
    if (sqlite3_blob_open(file.db(), "main", "lp", "b", key, 1, &blob) != SQLITE_OK)
      road_bench_fail("sqlite3_blob_open");
    // Offsets count from 0 here, unlike the engine's positions.
    for (std::int64_t at = 0; at < lob_piece_total; at += lob_piece_size) {
      if (sqlite3_blob_write(blob, lob_piece_bytes().data(), static_cast<int>(lob_piece_size),
                             static_cast<int>(at)) != SQLITE_OK)
        road_bench_fail("sqlite3_blob_write");
    }
    sqlite3_blob_close(blob);
    return key;
  }
  std::int64_t read(std::int64_t key) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(file.db(), "main", "lp", "b", key, 0, &blob) != SQLITE_OK)
      road_bench_fail("sqlite3_blob_open");
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(lob_piece_size));
    std::int64_t read = 0;
    for (std::int64_t at = 0; at < lob_piece_total; at += lob_piece_size) {
      if (sqlite3_blob_read(blob, piece.data(), static_cast<int>(lob_piece_size), static_cast<int>(at)) !=
          SQLITE_OK)
        road_bench_fail("sqlite3_blob_read");
      // sqlite3_blob_read delivers the full amount or fails, so a success counts as a whole piece.
      read += lob_piece_size;
    }
    sqlite3_blob_close(blob);
    return read;
  }
  SqliteFile file;
  std::int64_t rows = 0;
};

// Setup happens in `get()` before the timed loop. Every iteration adds another 64 MiB row, so the
// table grows as the benchmark runs.
void Write_road(benchmark::State& state) {
  LobPieceEngine& e = LobPieceEngine::get();
  for (auto _ : state) benchmark::DoNotOptimize(e.write());
  state.SetBytesProcessed(state.iterations() * lob_piece_total);
}
void Write_sqlite(benchmark::State& state) {
  LobPieceSqlite& s = LobPieceSqlite::get();
  for (auto _ : state) benchmark::DoNotOptimize(s.write());
  state.SetBytesProcessed(state.iterations() * lob_piece_total);
}
void Read_road(benchmark::State& state) {
  LobPieceEngine& e = LobPieceEngine::get();
  // If a filter leaves out the write benchmark, one row is written here, untimed; otherwise the
  // newest row is read.
  if (e.rows == 0) e.write();
  for (auto _ : state) benchmark::DoNotOptimize(e.read(e.rows));
  state.SetBytesProcessed(state.iterations() * lob_piece_total);
}
void Read_sqlite(benchmark::State& state) {
  LobPieceSqlite& s = LobPieceSqlite::get();
  if (s.rows == 0) s.write();
  for (auto _ : state) benchmark::DoNotOptimize(s.read(s.rows));
  state.SetBytesProcessed(state.iterations() * lob_piece_total);
}

// UseRealTime appends "/real_time" to the reported name, and the table in `main` looks results up
// by that full name, so both must change together.
BENCHMARK(Write_road)->Name("Write64MiB/road")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Write_sqlite)->Name("Write64MiB/sqlite")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Read_road)->Name("Read64MiB/road")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Read_sqlite)->Name("Read64MiB/sqlite")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("road", "sqlite");
  reporter.add(
      {"64 MiB written in 1 MiB pieces", "Write64MiB/road/real_time", "Write64MiB/sqlite/real_time", 1.5});
  reporter.add(
      {"64 MiB read in 1 MiB pieces", "Read64MiB/road/real_time", "Read64MiB/sqlite/real_time", 1.5});
  return road_bench_main(argc, argv, reporter);
}

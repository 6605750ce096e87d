// What the kernel benchmarks share: the stop on a failed step, a temporary folder, the
// big-endian keys of their tables, and the set-up of one databank holding one table.
#pragma once

#include <errno.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::bench {

// A step that cannot fail in a sound run: the run stops with what failed.
inline void check(bool ok, const char* what, std::int32_t code) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s failed: %d\n", program_invocation_short_name, what, code);
  std::abort();
}

// A temporary folder /tmp/tavik-<tag>-XXXXXX, removed with its files at the end.
class Folder {
 public:
  explicit Folder(std::string_view tag) {
    std::string name = "/tmp/tavik-" + std::string(tag) + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path_ = std::move(name);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Databank files are written without synchronous writes: a member placed before the
// folder and the kernel area sets this before any file is opened.
struct BoostIo {
  BoostIo() { setenv("TAVIK_BOOSTIO", "1", 1); }
};

// The bytes from word `word` of a block on.
inline std::uint8_t* bytes(std::int32_t* block, std::int32_t word) {
  return reinterpret_cast<std::uint8_t*>(block + word);
}

// Keys are stored big-endian, so that their bytes order as the integers.
inline void set_key(std::uint8_t* at, std::int32_t key) {
  const auto k = static_cast<std::uint32_t>(key);
  at[0] = static_cast<std::uint8_t>(k >> 24);
  at[1] = static_cast<std::uint8_t>(k >> 16);
  at[2] = static_cast<std::uint8_t>(k >> 8);
  at[3] = static_cast<std::uint8_t>(k);
}

// In a freshly started kernel area: creates databank `bank` (file BANK in `folder`,
// 1000 pages) and in it table `table` with the key and record lengths on pages of
// `page_bytes`. Returns the table's open-table entry.
inline std::int32_t create_bank_with_table(const Folder& folder, std::int32_t bank, std::int32_t table,
                                           std::int32_t key_bytes, std::int32_t record_bytes,
                                           std::int32_t page_bytes) {
  using namespace tavik::kernel;
  kw(area::system_stamp) = 1;
  std::array<std::int32_t, open_request::words> r{};
  r[open_request::mode] = -1;
  r[open_request::pages] = 1000;
  r[open_request::id] = bank;
  r[open_request::sequence] = -1;
  const std::string name = folder.file("BANK");
  std::memcpy(&r[open_request::file_name], name.data(), name.size());
  dkcrd1(r.data());
  check(r[open_request::mode] == 0, "databank create", r[open_request::mode]);
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::databank_id] = bank;
  c[create_block::type_status] = 11;
  c[create_block::table_id] = table;
  c[create_block::key_length] = key_bytes;
  c[create_block::record_length] = record_bytes;
  c[create_block::index_page_bytes] = page_bytes;
  c[create_block::data_page_bytes] = page_bytes;
  dkcrt1(c.data());
  check(c[create_block::mode] == 0, "table create", c[create_block::mode]);
  return c[create_block::entry];
}

}  // namespace tavik::bench

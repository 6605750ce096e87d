// One probe of the damaged-file test, run in a forked child on a damaged copy of a seed:
// the open, the tables' opens, scans both ways, fetches by key, LOB and sequential
// reads, a few changes, the data-page check and the full check, the close. Every step
// reports its first error to the parent; a scan that delivers a key not after (forwards)
// or not before (backwards) the last one, or more records than the table can hold, is
// reported as silently wrong. The child goes on after an error, as a user would, so that
// later steps meet whatever state the error left.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/fuzz/seed_databanks.h"
#include "runtime/platform/fatal.h"

namespace tavik::kernel::fuzz {

// The steps of a probe, in order.
enum class Step : std::int32_t {
  open,
  open_table,
  scan_forward,
  scan_backward,
  fetch,
  lob_read,
  sequential_forward,
  sequential_backward,
  change,
  data_check,
  full_check,
  close,
  count
};
inline constexpr std::array<const char*, static_cast<std::size_t>(Step::count)> step_names{
    "open",      "table open", "scan forwards", "scan backwards", "fetch", "LOB read", "sequential read forwards",
    "sequential read backwards", "change", "data-page check", "full check", "close"};

// Messages of the probe to the parent (crash::Sender's framing; log lines as crash::tag::log_line).
namespace probe_tag {
inline constexpr std::int32_t error = 40;  // step, status: the step's first error
inline constexpr std::int32_t wrong = 41;  // step, what (wrong_order or wrong_endless), table
inline constexpr std::int32_t done = 42;   // every step ran
inline constexpr std::int32_t fatal = 43;  // the fatal stop was reached
inline constexpr std::int32_t short_scan = 44;  // step, table, records: a scan ended early without an error
}  // namespace probe_tag
inline constexpr std::int32_t wrong_order = 1;
inline constexpr std::int32_t wrong_endless = 2;

class Probe {
 public:
  Probe(crash::Kernel& k, const crash::Sender& s, const SeedSpec& seed) : k_(k), s_(s), seed_(seed) {}

  void run() {
    if (!k_.ok()) return error(Step::open, -1);
    const std::int32_t opened = k_.open_databank(seed_.file, bank);
    if (opened < 0) return error(Step::open, opened);
    for (const TableSpec& t : seed_.tables) {
      const std::int32_t e = crash::Kernel::open_table(bank, open_any_type, t.id, t.key_length, t.record_length);
      if (e <= 0) error(Step::open_table, e < 0 ? e : -1);
      entries_.push_back(e);
    }
    for_tables({Use::tree, Use::index, Use::lobs}, [&](const TableSpec& t, std::int32_t e) {
      scan(t, e, true);
      scan(t, e, false);
    });
    for_tables({Use::tree, Use::index}, [&](const TableSpec& t, std::int32_t e) { fetch(t, e); });
    for_tables({Use::lobs}, [&](const TableSpec&, std::int32_t) { read_lobs(); });
    for_tables({Use::sequential}, [&](const TableSpec& t, std::int32_t e) {
      read_sequential(t, e, true);
      read_sequential(t, e, false);
    });
    for_tables({Use::tree, Use::sequential}, [&](const TableSpec& t, std::int32_t e) { change(t, e); });
    error(Step::data_check, k_.verify(bank, true));
    error(Step::full_check, k_.verify(bank, false));
    error(Step::close, crash::Kernel::close_databank(bank));
  }

 private:
  template <typename Body>
  void for_tables(std::initializer_list<Use> uses, Body body) {
    for (std::size_t i = 0; i < seed_.tables.size(); ++i) {
      const TableSpec& t = seed_.tables[i];
      if (entries_[i] > 0 && std::find(uses.begin(), uses.end(), t.use) != uses.end()) body(t, entries_[i]);
    }
  }

  void error(Step step, std::int32_t status) {
    if (status < 0) s_.send(probe_tag::error, {static_cast<std::int32_t>(step), status});
  }
  void wrong(Step step, std::int32_t what, std::int32_t table) {
    s_.send(probe_tag::wrong, {static_cast<std::int32_t>(step), what, table});
  }

  // A fetch block (dkfet1, dkfep1) of the open table at `entry`, the key to be set.
  static std::vector<std::int32_t> fetch_block_for(const TableSpec& t, std::int32_t entry, std::int32_t mode) {
    std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + t.record_length / 4 + 4), 0);
    f[fetch_block::mode] = mode;
    f[fetch_block::entry] = entry;
    f[fetch_block::check] = t.id;
    f[fetch_block::key_length] = t.key_length;
    f[fetch_block::record_bytes] = t.record_length;
    return f;
  }

  // The most records a scan of the table may deliver: its own and the probe's inserts,
  // with room to spare.
  static std::int32_t scan_limit(const TableSpec& t) { return t.records + 64; }

  // Scans the table forwards from the lowest key or backwards from the highest, checking
  // the order of the keys delivered; the records into `records` when given.
  void scan(const TableSpec& t, std::int32_t entry, bool forwards, std::vector<Bytes>* records = nullptr) {
    const Step step = forwards ? Step::scan_forward : Step::scan_backward;
    const auto k = static_cast<std::size_t>(t.key_length);
    auto f = fetch_block_for(t, entry, forwards ? fetch_mode::at_or_after : fetch_back_mode::at_or_before);
    auto* area = reinterpret_cast<std::uint8_t*>(&f[fetch_block::key]);
    std::fill_n(area, k, forwards ? 0x00 : 0xFF);
    Bytes last;
    std::int32_t delivered = 0;
    for (;; ++delivered) {
      forwards ? dkfet1(f.data()) : dkfep1(f.data());
      if (f[fetch_block::mode] != 0) break;
      Bytes key(area, area + k);
      if (!last.empty() && (forwards ? key <= last : key >= last)) return wrong(step, wrong_order, t.id);
      if (delivered >= scan_limit(t)) return wrong(step, wrong_endless, t.id);
      if (records != nullptr) records->emplace_back(area, area + t.record_length);
      last = std::move(key);
      f[fetch_block::mode] = forwards ? fetch_mode::next : fetch_back_mode::previous;
    }
    if (f[fetch_block::mode] != fetch_not_found) return error(step, f[fetch_block::mode]);
    // The scans run before the probe's changes: a table holds the seed's records then.
    if (delivered < t.records) s_.send(probe_tag::short_scan, {static_cast<std::int32_t>(step), t.id, delivered});
  }

  // Fetches a few records by key: found or not found are both answers.
  void fetch(const TableSpec& t, std::int32_t entry) {
    for (const std::int32_t n : {0, 1, t.records / 3, t.records / 2, t.records - 1}) {
      const Bytes r = probe_record(t, key_of(n));
      auto f = fetch_block_for(t, entry, fetch_mode::equal);
      std::memcpy(&f[fetch_block::key], r.data(), r.size());
      dkfet1(f.data());
      if (f[fetch_block::mode] != fetch_not_found) error(Step::fetch, f[fetch_block::mode]);
    }
  }

  // Reads every LOB that the LOB directory lists (a LOB's records share their first 16
  // bytes). A LOB read back differently is no failure: its bytes are no format field.
  void read_lobs() {
    const auto& t = *std::find_if(seed_.tables.begin(), seed_.tables.end(), [](const TableSpec& x) { return x.use == Use::lobs; });
    const std::int32_t entry = entries_[static_cast<std::size_t>(&t - seed_.tables.data())];
    std::vector<Bytes> records;
    scan(t, entry, true, &records);
    std::map<Bytes, std::vector<crash::Kernel::DirectoryRecord>> lobs;
    for (const Bytes& r : records) {
      crash::Kernel::DirectoryRecord d{};
      std::copy(r.begin(), r.end(), d.begin());
      lobs[Bytes(r.begin(), r.begin() + 16)].push_back(d);
    }
    for (const auto& [key, runs] : lobs) error(Step::lob_read, k_.read_lob(runs));
  }

  void read_sequential(const TableSpec& t, std::int32_t entry, bool forwards) {
    const Step step = forwards ? Step::sequential_forward : Step::sequential_backward;
    auto b = sequential_block(entry, seq::read_advance);
    for (std::int32_t delivered = 0;; ++delivered) {
      b[seq::block::mode] = seq::read_advance;
      forwards ? dkgns1(b.data()) : dkgps1(b.data());
      if (b[seq::block::mode] != 0) break;
      if (delivered >= scan_limit(t)) return wrong(step, wrong_endless, t.id);
    }
    if (b[seq::block::mode] != seq::end_of_table) error(step, b[seq::block::mode]);
  }

  // Inserts two records, updates one (fixed records), deletes one; appends two records to
  // a sequential table. A key found taken or missing is an answer, not an error.
  void change(const TableSpec& t, std::int32_t entry) {
    if (t.use == Use::sequential) {
      error(Step::change, append_sequential(entry, t.records));
      error(Step::change, append_sequential(entry, t.records + 1));
      return;
    }
    error(Step::change, change_record(dkins1, entry, t.id, record_image(t, key_of(t.records / 4) + 1)));
    error(Step::change, change_record(dkins1, entry, t.id, record_image(t, key_of(t.records) + 1)));
    if (t.compression == 0) {
      error(Step::change, change_record(dkupd1, entry, t.id, record_image(t, key_of(t.records / 2), 1)));
    }
    error(Step::change, change_record(dkdel1, entry, t.id, record_image(t, key_of(t.records - 1))));
  }

  crash::Kernel& k_;
  const crash::Sender& s_;
  const SeedSpec& seed_;
  std::vector<std::int32_t> entries_;
};

// Runs a probe in this (child) process on the databank in `folder`, reporting through
// the pipe `fd`, and ends the process: a fatal stop says so before the process ends.
[[noreturn]] inline void run_probe(const std::string& folder, const SeedSpec& seed, int fd) {
  static const crash::Sender* reporter = nullptr;
  const crash::Sender sender(fd);
  reporter = &sender;
  mdrtcp_setup([] { reporter->send(probe_tag::fatal, {}); });
  crash::Kernel k(folder, sender);
  Probe(k, sender, seed).run();
  sender.send(probe_tag::done, {});
  ::_exit(0);
}

}  // namespace tavik::kernel::fuzz

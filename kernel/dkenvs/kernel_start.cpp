// Kernel start (dkbeg1) and stop (dkend1), the system databank stamp, the kernel's
// information values and the statistics read-out.
#include "kernel/dkenvs/kernel_start.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

DatabankCloser databank_closer = nullptr;
CommitApplier commit_applier = nullptr;
CommitSetEmptier commit_set_emptier = nullptr;

bool area_built() { return dkshr1 != nullptr && kw(area::size_words) >= min_built_words; }

// The pool descriptor of a page size, 0 when there is none; -1 when the chain leads
// outside the area.
std::int32_t pool_of(std::int32_t bytes) {
  const std::int32_t size = kw(area::size_words);
  std::int32_t p = kw(area::first_pool);
  for (std::int32_t n = 0; p != 0; p = kw(p + pool::next), ++n) {
    if (p < 1 || p > size - pool::words + 1 || n == pool_count_max) return -1;
    if (kw(p + pool::page_bytes) == bytes) return p;
  }
  return 0;
}

struct Answer {
  std::int32_t count;
  std::int32_t value;
};

Answer word_value(std::int32_t n) { return {statistic_given, kw(n)}; }

// Item 4 + k (k = 0 all, 1 2K, 2 16K, 3 64K) of the pool counters at descriptor word `field`.
Answer pool_counter(std::int32_t k, std::int32_t field) {
  if (k == 0) {
    std::int32_t sum = 0;
    for (std::int32_t bytes : pgsize) {
      const std::int32_t p = pool_of(bytes);
      if (p < 0) return {statistic_unavailable, 0};
      if (p > 0) sum += kw(p + field);
    }
    return {statistic_given, sum};
  }
  const std::int32_t p = pool_of(pgsize[static_cast<std::size_t>(k - 1)]);
  if (p < 0) return {statistic_unavailable, 0};
  if (p == 0) return k == pool_count_max ? Answer{statistic_given, 0} : Answer{statistic_unavailable, 0};
  return {statistic_given, kw(p + field)};
}

// Item 24: the multi-user build's 7-word entries whose second word is not 0, 2 or 3.
Answer remote_entries() {
  if (!multi_user()) return {statistic_unavailable, 0};
  const std::int32_t first = kw(area::remote_first);
  const std::int32_t last = kw(area::remote_last);
  if (first == 0) return {statistic_given, 0};  // the server keeps none
  if (first < 1 || last > kw(area::size_words) - remote::words + 1) return {statistic_unavailable, 0};
  std::int32_t n = 0;
  for (std::int32_t e = first; e <= last; e += remote::words) {
    const std::int32_t state = kw(e + remote::state);
    if (state != 0 && state != 2 && state != 3) ++n;
  }
  return {statistic_given, n};
}

Answer statistic(std::int32_t item) {
  if (item == 0 || item == 23 || item < -1 || item > 55) return {statistic_unknown, 0};
  if (!area_built() || pool_of(0) < 0) return {statistic_unavailable, 0};
  switch (item) {
    case 2: return word_value(area::pages_written);
    case 3: return word_value(area::statistic_154);
    case 4: case 5: case 6: case 7: return pool_counter(item - 4, pool::page_requests);
    case 8: case 9: case 10: case 11: return pool_counter(item - 8, pool::page_faults);
    case 12: case 13: case 14: case 15: return pool_counter(item - 12, pool::pages_swapped_out);
    case 16: return word_value(area::commits);
    case 17: return word_value(area::read_commits);
    case 18: return word_value(area::transaction_checks);
    case 19: return word_value(area::transaction_aborts);
    case 20: return word_value(area::statistic_170);
    case 21: return word_value(area::verifications);
    case 22: return word_value(area::verification_failures);
    case 24: return remote_entries();
    case 25: return word_value(area::state);
    case 26: return {statistic_given, dkhmu0_c(kw(area::databank_hash))};
    case 27: return {statistic_given, dkhmu0_c(kw(area::table_hash))};
    case 28: return {statistic_given, dkhmu0_c(kw(area::state_hash))};
    case 29: return word_value(area::statistic_150);
    case 51: return word_value(area::log_statistic);
    case 55: return {statistic_given, kw(area::cache_inserts) - kw(area::cache_deletes)};
    default: return {statistic_given, 0};  // -1, 1, 30-50, 52-54
  }
}

// Closes every open databank, TRANSDB and then the work databank last; after a close the
// scan goes on from the same bucket, since the closed entry has left it. When every other
// databank closed, its pages on the disk, the commit set is emptied before TRANSDB closes
// (the emptier reports its own failure, which leaves the commit set for the next start).
void close_all_databanks() {
  if (databank_closer == nullptr || dkshr1 == nullptr) return;
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = kw(area::databank_hash);
  std::int32_t transdb = 0;
  std::int32_t work_databank = 0;
  bool all_closed = true;
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    const std::int32_t e = s[scan::current];
    const std::int32_t key = kw(e + entry::key);
    if (key == databank_id::sqldb) {
      work_databank = e;
      continue;
    }
    if (key == databank_id::transdb) {
      transdb = e;
      continue;
    }
    const std::int32_t closed = databank_closer(e, close_at_system_end);
    if (closed != 0) all_closed = false;
    // A close whose pages failed to reach the disk still frees the entry: the scan goes
    // on from the bucket then too, never along the freed entry's link into the free list.
    if (closed == 0 || kw(e + entry::key) != key) s[scan::current] = 0;
  }
  if (transdb != 0) {
    if (all_closed && commit_set_emptier != nullptr) commit_set_emptier();
    databank_closer(transdb, close_at_system_end);
  }
  if (work_databank != 0) databank_closer(work_databank, close_at_system_end);
}

}  // namespace

void set_databank_closer(DatabankCloser closer) { databank_closer = closer; }
void set_commit_applier(CommitApplier applier) { commit_applier = applier; }
void set_commit_set_emptier(CommitSetEmptier emptier) { commit_set_emptier = emptier; }

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkbeg1(std::int32_t* start) {
  if (csp_word(csp::sentinel) != csp::sentinel_value) {
    dkerr0_c(fn::dkbeg1, err::constant_block_missing, report_caller_only, nullptr, csp_word(csp::no_databank));
    start[start_record::mode] = err::constant_block_missing;
    return;
  }
  if (multi_user()) {
    start[start_record::mode] = kw(area::state) == state_ready ? shared_area_ready : shared_area_not_ready;
    return;
  }
  const std::int32_t paths = start[start_record::path_list_length];
  const std::int32_t name = start[start_record::name_length];
  if (paths < 0 || name < 0) {
    start[start_record::mode] = err::bad_parameter;
    return;
  }
  const auto* text = reinterpret_cast<const char*>(start) + start_record::text_byte;
  const std::int32_t built =
      lay_out_kernel_area(build_single_user, std::string_view(text + paths, static_cast<std::size_t>(name)), 0);
  if (built != 0) {
    start[start_record::mode] = built;
    return;
  }
  std::int32_t status[2];
  if (paths == 0) {
    mdrdsd_c(status, ".", 1);
  } else {
    mdrdsd_c(status, text, paths);
  }
  start[start_record::mode] = started;
}

TAVIK_API void dkend1() {
  if (multi_user()) return;
  if (commit_applier != nullptr && dkshr1 != nullptr) commit_applier();
  close_all_databanks();
}

TAVIK_API void dkboo1(const std::int32_t* stamp) {
  if (multi_user()) {
    dkerr0_c(fn::dkboo1, err::internal_inconsistency, report_internal, nullptr, csp_word(csp::no_databank));
    return;
  }
  kw(area::system_stamp) = *stamp;
}

TAVIK_API void dkpin1(std::int32_t* status) { tavik::set_status(status, 0); }

TAVIK_API void dkipv1(std::int32_t* item) {
  switch (*item) {
    case 1:
    case 2: *item = kw(area::max_record_length); break;
    case 3: *item = kw(area::largest_page_bytes); break;
    case 4: *item = 0; break;
    default: *item = -1;
  }
}

TAVIK_API void dkgbs0_c(std::int32_t* count, std::int32_t* value, std::int32_t item) {
  const Answer a = statistic(item);
  *count = a.count;
  *value = a.value;
}

TAVIK_API void dkgbs1(std::int32_t* request) {
  constexpr std::int32_t first_item = 3;
  constexpr std::int32_t shortest = 4;
  constexpr std::int32_t longest = 259;
  const std::int32_t length = request[0];
  if (length < shortest || length > longest) {
    request[0] = err::bad_parameter;
    return;
  }
  std::array<std::int32_t, longest> items{};
  const std::int32_t n = length - first_item;
  std::copy_n(request + first_item, n, items.begin());
  std::int32_t at = first_item;
  for (std::int32_t i = 0; i < n; ++i) {
    const Answer a = statistic(items[static_cast<std::size_t>(i)]);
    request[at++] = a.count;
    if (a.count > 0) request[at++] = a.value;
  }
  request[0] = at + 1;
}

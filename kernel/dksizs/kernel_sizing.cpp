// Sizing of the kernel area (dksiz9): the start figures are checked against what the
// build supports, and the area's size follows from the header, the control areas, the
// pool descriptors and frames, and the page buffers. A refused figure writes the startup
// entry operators look for in the event log; its texts are part of the log's format.
#include "kernel/dksizs/kernel_sizing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/platform/status.h"
#include "runtime/text/event_log.h"

namespace tavik::kernel {
namespace {

struct Refusal {
  std::int32_t code = 0;
  std::string_view text;
  std::int32_t value = 0;
};

Refusal check(const std::int32_t* figures, const std::int32_t* pages, const std::int32_t* threads,
              std::int32_t build) {
  using namespace thread_figures;
  const bool multi = build == build_multi_user;
  const std::int32_t databanks = figures[start_figures::databanks];
  const std::int32_t tables = figures[start_figures::tables];
  if (databanks < 4) return {too_few_databanks, "Too few concurrently opened databanks specified = ", databanks};
  if (tables < 4) return {too_few_tables, "Too few concurrently opened tables specified = ", tables};
  if (multi && figures[start_figures::transactions] < min_multi_user_transactions) {
    return {too_few_tables, "Too few concurrent transactions specified = ", figures[start_figures::transactions]};
  }
  if (multi ? threads[request] < 1 : threads[request] != 1) {
    return {bad_thread_figure, "Invalid number of request threads specified = ", threads[request]};
  }
  if (multi ? threads[io_servers] < 0 : threads[io_servers] != 0) {
    return {bad_thread_figure, "Invalid number of I/O servers specified = ", threads[io_servers]};
  }
  if (multi ? threads[users] < 1 : threads[users] != 1) {
    return {bad_thread_figure, "Invalid number of users specified = ", threads[users]};
  }
  if (multi ? threads[background] < 1 : threads[background] != 0) {
    return {bad_background_threads, "Invalid number of background threads specified = ", threads[background]};
  }
  for (std::size_t i = 0; i < pgsize.size(); ++i) {
    if (pages[i] < 0) return {bad_page_count, "Invalid number of pages specified = ", pages[i]};
  }
  return {};
}

void log_refusal(const Refusal& r) {
  std::array<char, 160> text{};
  const int n = std::snprintf(text.data(), text.size(),
                              "Tavik SQL Startup Error%c         Error when initializing bufferpool (DKSTA9)%c"
                              "         %.*s%d",
                              '\0', '\0', static_cast<int>(r.text.size()), r.text.data(), r.value);
  if (n < 0) return;
  std::int32_t status[2];
  mdrwol_c(status, event_fatal_error, text.data(), 3);
}

std::int64_t page_words(const std::int32_t* pages) {
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < pgsize.size(); ++i) bytes += std::int64_t{pgsize[i]} * pages[i];
  return bytes / 4;
}

// Every word the layout places: the header, the control areas, the reserved word, three
// pool descriptors with their partition records, a frame and a hash bucket per page, two
// words per 128 pages, and the margin the layout keeps above the last frame. (Sizing the
// fixed part any smaller leaves the last pool short of its configured frames.)
std::int64_t single_user_size(const std::int32_t* figures, const std::int32_t* pages) {
  const std::int64_t d = figures[start_figures::databanks];
  const std::int64_t t = figures[start_figures::tables];
  constexpr std::int64_t state_area =
      single_user_state_hash_words + std::int64_t{single_user_state_entries} * single_user_state_entry_words;
  constexpr std::int64_t pools = pool_count_max * (pool::words + partition::words);
  constexpr std::int64_t reserved_word = 1;
  constexpr std::int64_t frame_margin = bcb::words;
  const std::int64_t areas = area::single_user_header_words + d * single_user_dbce.words +
                             hash_area_words(figures[start_figures::databanks]) + t * table_entry_words +
                             hash_area_words(figures[start_figures::tables]) + state_area + reserved_word;
  std::int64_t frames = 0;
  std::int64_t partitions = 0;
  for (std::size_t i = 0; i < pgsize.size(); ++i) {
    frames += pages[i];
    partitions += pages[i] / 128;
  }
  return page_words(pages) + areas + pools + (bcb::words + 1) * frames + 2 * partitions + frame_margin;
}

std::int64_t multi_user_size(const std::int32_t* figures, const std::int32_t* pages, const std::int32_t* threads) {
  const std::int64_t d = figures[start_figures::databanks];
  const std::int64_t t = figures[start_figures::tables];
  const std::int64_t x = figures[start_figures::transactions];
  const std::int64_t r = threads[thread_figures::request];
  const std::int64_t b = threads[thread_figures::background];
  const std::int64_t f = std::max<std::int64_t>(5 * (b + r + 5 * std::min<std::int64_t>(r, 4)), 128);
  std::int64_t frames = 0;
  std::int64_t partitions = 3;
  for (std::size_t i = 0; i < pgsize.size(); ++i) {
    frames += pages[i];
    partitions += pages[i] / f;
  }
  // Besides its own terms the formula keeps room for the reserved word and the margin the
  // layout leaves above the last frame, which a single background thread would not cover.
  constexpr std::int64_t reserved_word_and_margin = 1 + bcb_mu::words;
  return page_words(pages) + reserved_word_and_margin + d * multi_user_dbce.words +
         area::multi_user_header_words + 14 * b + hash_area_words(figures[start_figures::databanks]) +
         t * table_entry_words +
         hash_area_words(figures[start_figures::tables]) + 4 * partitions + 66 + 27 * frames +
         x * multi_user_state_entry_words + hash_area_words(figures[start_figures::transactions]);
}

}  // namespace

void size_kernel_area(std::int32_t* status, std::int32_t* figures, const std::int32_t* pages,
                      const std::int32_t* threads, std::int32_t build) {
  if (const Refusal r = check(figures, pages, threads, build); r.code != 0) {
    figures[start_figures::size_out] = 0;
    log_refusal(r);
    return set_status(status, r.code);
  }
  const std::int64_t size = build == build_multi_user ? multi_user_size(figures, pages, threads)
                                                      : single_user_size(figures, pages);
  const std::int64_t rounded = (size + size_granule - 1) / size_granule * size_granule;
  // A size beyond a word still reaches the allocator as one it refuses.
  constexpr std::int64_t largest = std::int64_t{INT32_MAX} / size_granule * size_granule;
  figures[start_figures::size_out] = static_cast<std::int32_t>(std::min(rounded, largest));
  set_status(status, 0);
}

}  // namespace tavik::kernel

TAVIK_API void dksiz9(std::int32_t* status, std::int32_t* figures, const std::int32_t* pages,
                      const std::int32_t* threads) {
  tavik::kernel::size_kernel_area(status, figures, pages, threads, tavik::kernel::build_single_user);
}

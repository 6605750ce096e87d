// Key comparison and the searches within one B-tree page.
//
// Every figure taken from a page (entry length, fill, record count, slot offsets) is
// checked against the page size of the search block before a byte is read by it; a
// page that fails answers err::corrupt and is left to the caller to report with its
// page id.
#include "kernel/dkfnd0s/key_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/files/compress.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_interface.h"

namespace tavik::kernel {
namespace {

// Collation comparison results.
constexpr std::int32_t collation_before = 2;
constexpr std::int32_t collation_equal = 3;
// Method of the piecewise decoder (the others are expanded whole, as far as needed).
constexpr std::int32_t method_lzm = 2;
// lrzub1_c reads this many header bytes at most.
constexpr std::size_t decoder_header_bytes = 6;

constexpr std::int32_t sign(std::int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Stops the process on an internal error of the comparison.
[[noreturn]] void comparison_fault(std::int32_t function, std::int32_t code, std::int32_t value) {
  dkerr0_c(function, code, report_internal, &value, 0);
  std::abort();  // not reached: the report stops the process
}

// One segment of a key description.
struct Segment {
  std::int32_t kind;
  std::int32_t length;
  std::int32_t handle;
};

Segment segment_at(const std::int32_t* d, std::int32_t word) {
  return {d[word + key_desc::kind], d[word + key_desc::length], d[word + key_desc::collation_handle]};
}

const CompiledCollation* collation_of(std::int32_t handle) {
  return handle > 0 && dbdyn2 != nullptr ? reinterpret_cast<const CompiledCollation*>(dbdyn2 + (handle - 1)) : nullptr;
}

// Compares one segment of a and b (each at the segment's first byte): -1, 0, 1 before
// the kind's direction is applied.
std::int32_t compare_segment(const Segment& s, const std::uint8_t* a, const std::uint8_t* b, std::int32_t function) {
  const std::int32_t kind = std::abs(s.kind);
  if (kind == key_desc::kind_bytes) return compare_plain_keys(a, b, s.length);
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  const CompiledCollation* c = collation_of(s.handle);
  // A column without a loaded collation orders by its bytes.
  if (c == nullptr) return compare_plain_keys(a + 1, b + 1, key_desc::segment_width(kind, s.length) - 1);
  const std::int32_t r = kind == key_desc::kind_char ? cspcompwxchar_c(a, 1, s.length, b, 1, s.length, c)
                                                     : cspcompwxnchar_c(a, 1, s.length, b, 1, s.length, c);
  if (r < collation_before) comparison_fault(function, err::bad_parameter, r);
  return r - collation_equal;
}

// Walks the segments over `length` bytes; `ready(end)` is asked to make a's bytes up to
// `end` available before a segment ending there is compared (false: a cannot reach it).
template <typename Ready>
std::int32_t compare_segments(const std::int32_t* d, const std::uint8_t* a, const std::uint8_t* b, std::int32_t length,
                              std::int32_t function, Ready ready) {
  std::int32_t at = 0;
  for (std::int32_t word = key_desc::first_segment; at < length; word += key_desc::segment_words) {
    const Segment s = segment_at(d, word);
    if (s.kind == key_desc::end_mark) break;
    const std::int32_t width = key_desc::segment_width(s.kind, s.length);
    if (width == 0) comparison_fault(function, err::invalid_function_code, s.kind);
    if (!ready(at + width)) return err::corrupt;
    if (const std::int32_t r = compare_segment(s, a + at, b + at, function); r != 0) return s.kind < 0 ? -r : r;
    at += width;
  }
  return 0;
}

// The key length the segments reach when a key of `length` bytes is compared: a key
// length ending inside a segment still compares the whole segment.
std::int32_t segments_reach(const std::int32_t* d, std::int32_t length) {
  std::int32_t at = 0;
  for (std::int32_t word = key_desc::first_segment; at < length; word += key_desc::segment_words) {
    if (d[word + key_desc::kind] == key_desc::end_mark) break;
    at += key_desc::segment_width(d[word + key_desc::kind], d[word + key_desc::length]);
  }
  return at;
}

// A fixed page's entry p (0-based) against the key, compared by `order`.
template <typename Order>
struct FixedPage {
  const std::uint8_t* page;
  std::int32_t entry_length;
  Order order;
  std::int32_t compare(std::int32_t p, const std::uint8_t* key) const {
    return order(page + btree_page::first_entry + static_cast<std::ptrdiff_t>(p) * entry_length, key);
  }
};

// Calls `search` with the comparison of two keys of `key_length` bytes under `description`
// (null: plain bytes). The probes of one page all compare keys of one length, so a plain
// key of the usual lengths (integers of 4 and 8 bytes, decimal numbers of 5 to 7) gets its
// comparison chosen here once rather than through the length tests at every probe; each
// orders exactly as compare_plain_keys does for that length.
template <typename Search>
auto with_key_order(std::int32_t key_length, const std::int32_t* description, Search search) {
  using plain_key::compare_words;
  using Bytes = const std::uint8_t*;
  if (description != nullptr) {
    return search([=](Bytes a, Bytes b) { return compare_keys(a, b, key_length, description); });
  }
  switch (key_length) {
    case 4:
      return search([](Bytes a, Bytes b) { return compare_words<std::uint32_t>(a, b); });
    case 8:
      return search([](Bytes a, Bytes b) { return compare_words<std::uint64_t>(a, b); });
    case 5:
    case 6:
    case 7:
      return search([=](Bytes a, Bytes b) { return plain_key::compare_two_words(a, b, key_length); });
    default:
      return search([=](Bytes a, Bytes b) { return compare_plain_keys(a, b, key_length); });
  }
}

// A compressed page's record of slot p + 1 against the key.
struct CompressedPage {
  std::span<const std::uint8_t> page;
  std::int32_t count;
  std::int32_t fill;
  std::int32_t key_length;
  std::int32_t method;
  const std::int32_t* description;
  std::int32_t compare(std::int32_t p, const std::uint8_t* key) const {
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!compressed_record_bounds(page, count, fill, p + 1, start, end)) return err::corrupt;
    // The record's bytes reach to the page's fill: a record is never read past it.
    return compare_compressed_key(page.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(fill - start)),
                                  key, key_length, method, description);
  }
};

struct SearchResult {
  std::int32_t index;  // 0-based: the equal entry, or the first entry above the key (n: none)
  std::int32_t order;  // 0 found, else not found; err::corrupt for a damaged record
};

// The power-of-two search over entries 0..n-1: every step halves a power of two, so the
// probes are a shift and an add away from each other.
template <typename Page>
SearchResult power_search(const Page& page, std::int32_t n, const std::uint8_t* key) {
  if (n == 0) return {0, 1};
  // The largest power of two not above n.
  std::int32_t m = static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(n)));
  std::int32_t p = m - 1;
  std::int32_t c = page.compare(p, key);
  if (c == err::corrupt) return {p, c};
  if (c < 0) p = n - m;
  for (;;) {
    if (c == 0) return {p, 0};
    if (m == 1) return {c > 0 ? p : p + 1, 1};
    m /= 2;
    p += c < 0 ? m : -m;
    c = page.compare(p, key);
    if (c == err::corrupt) return {p, c};
  }
}

// The search block's outputs.
void set_found(std::int32_t* block, std::int32_t entry_length, std::int32_t position, std::int32_t fill) {
  block[search_block::entry_length] = entry_length;
  block[search_block::position] = position;
  block[search_block::fill] = fill;
}

std::span<const std::uint8_t> page_span(const std::uint8_t* page, const std::int32_t* block) {
  return {page, static_cast<std::size_t>(block[search_block::page_bytes])};
}

// Header checks of a compressed page; 0 or the failure result.
std::int32_t check_compressed(std::span<const std::uint8_t> page, std::int32_t key_length, std::int32_t& e,
                              std::int32_t& n, std::int32_t& f) {
  const auto size = static_cast<std::int32_t>(page.size());
  e = page_field(page, btree_page::entry_length);
  if (e < 1 || e < key_length) return search_bad_page;
  f = page_field(page, btree_page::fill);
  n = page_field(page, btree_page::record_count_offset(size));
  return compressed_page_ok(size, n, f) ? 0 : err::corrupt;
}

// Header checks of a fixed page; 0 or the failure result.
std::int32_t check_fixed(std::span<const std::uint8_t> page, std::int32_t key_length, std::int32_t& e,
                         std::int32_t& f) {
  e = page_field(page, btree_page::entry_length);
  if (e < 1 || e < key_length) return search_bad_page;
  f = page_field(page, btree_page::fill);
  return fixed_page_ok(static_cast<std::int32_t>(page.size()), key_length, e, f) ? 0 : err::corrupt;
}

// Asks for the cache lines of bytes [begin, end) of a checked page at once: the power
// search's probes each land on another line, and a page fresh from the pool is rarely
// cached, so overlapping the misses saves most of their wait.
void prefetch_lines(const std::uint8_t* page, std::size_t begin, std::size_t end) {
  constexpr std::size_t line = 64;
  for (std::size_t at = begin; at < end; at += line) __builtin_prefetch(page + at);
}

// dkfnd0_c; `prefetch` asks for the page's lines first.
std::int32_t find_in_fixed_page(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description, bool prefetch) {
  const auto bytes = page_span(page, block);
  const std::int32_t k = block[search_block::key_length];
  std::int32_t e = 0;
  std::int32_t f = 0;
  if (const std::int32_t bad = check_fixed(bytes, k, e, f); bad != 0) return bad;
  if (prefetch) prefetch_lines(page, btree_page::first_entry, static_cast<std::size_t>(f));
  const std::int32_t n = (f - btree_page::empty_fill) / e;
  const SearchResult r = with_key_order(k, key_description_words(key_description), [&](auto order) {
    return power_search(FixedPage<decltype(order)>{page, e, order}, n, key);
  });
  set_found(block, e, btree_page::empty_fill + r.index * e, f);
  return r.order == 0 ? e : 0;
}

}  // namespace

std::int32_t find_in_cached_fixed_page(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                       std::int32_t key_description) {
  return find_in_fixed_page(block, key, page, key_description, false);
}

const std::int32_t* key_description_words(std::int32_t index) {
  return index > 0 && dbdyn2 != nullptr ? dbdyn2 + (index - 1) : nullptr;
}

std::int32_t key_description_width(const std::int32_t* d) {
  const std::int32_t n = d[key_desc::segment_count];
  if (n < 0 || n > max_record_bytes) return -1;
  std::int32_t width = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t* s = d + key_desc::segment_word(i);
    const std::int32_t length = s[key_desc::length];
    if (length < 1 || length > max_record_bytes) return -1;
    const std::int32_t w = key_desc::segment_width(s[key_desc::kind], length);
    if (w == 0) return -1;
    width += w;
    if (width > max_record_bytes) return -1;
  }
  return d[key_desc::segment_word(n)] == key_desc::end_mark ? width : -1;
}

std::int32_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t length,
                          const std::int32_t* description) {
  if (description == nullptr) return compare_plain_keys(a, b, length);
  return compare_segments(description, a, b, length, fn::dkccr0, [](std::int32_t) { return true; });
}

std::int32_t compare_compressed_key(std::span<const std::uint8_t> record, const std::uint8_t* key,
                                    std::int32_t length, std::int32_t method, const std::int32_t* description) {
  if (description == nullptr) {
    const std::int32_t r =
        compare_compressed(record, {key, static_cast<std::size_t>(std::max(length, 0))}, method);
    return r == compress_corrupt_order ? err::corrupt : sign(r);
  }
  // Decoded into a work area only as far as the compared segments reach.
  std::array<std::uint8_t, max_record_bytes> work;
  const auto record_length = static_cast<std::int32_t>(record.size());
  std::int32_t decoded = 0;
  if (method == method_lzm) {
    std::array<std::int32_t, 5> state{};
    // The decoder reads its header without a length: give it a padded copy when the
    // record is shorter than the longest header.
    std::array<std::uint8_t, decoder_header_bytes> head{};
    const std::uint8_t* source = record.data();
    if (record.size() < head.size()) {
      std::copy(record.begin(), record.end(), head.begin());
      source = head.data();
    }
    lrzub1_c(state.data(), source, 0);
    return compare_segments(description, work.data(), key, length, fn::dkczr0, [&](std::int32_t end) {
      if (end > max_record_bytes) return false;
      if (decoded < end) {
        lrzum1_c(state.data(), work.data(), 0, end, record.data(), 0, record_length);
        decoded = state[0];
      }
      return decoded >= end;
    });
  }
  decoded = std::min(segments_reach(description, length), max_record_bytes);
  lrzun1_c(work.data(), 0, &decoded, record.data(), 0, record_length, method);
  return compare_segments(description, work.data(), key, length, fn::dkczr0,
                          [&](std::int32_t end) { return decoded >= end; });
}

bool leaf_keys_in_range(std::span<const std::uint8_t> page, std::int32_t key_length, std::int32_t method,
                        std::int32_t key_description, const std::uint8_t* lower, const std::uint8_t* upper) {
  const auto size = static_cast<std::int32_t>(page.size());
  const std::int32_t fill = page_field(page, btree_page::fill);
  if (method == 0) {
    const std::int32_t entry_length = page_field(page, btree_page::entry_length);
    if (!fixed_page_ok(size, key_length, entry_length, fill)) return false;
    if (fill == btree_page::empty_fill) return true;
    return fixed_leaf_keys_in_range(page.data() + btree_page::first_entry,
                                    page.data() + (fill - entry_length), key_length, key_description, lower,
                                    upper);
  }
  const std::int32_t count = page_field(page, btree_page::record_count_offset(size));
  if (!compressed_page_ok(size, count, fill)) return false;
  if (count == 0) return true;
  const std::int32_t* description = key_description_words(key_description);
  // The order of record i (1-based) against a key: -1, 0, 1, or err::corrupt.
  const auto order = [&](std::int32_t i, const std::uint8_t* key) {
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!compressed_record_bounds(page, count, fill, i, start, end)) return err::corrupt;
    return compare_compressed_key(
        page.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), key, key_length,
        method, description);
  };
  if (lower != nullptr && order(1, lower) <= 0) return false;  // err::corrupt too
  if (upper != nullptr) {
    const std::int32_t last = order(count, upper);
    if (last > 0 || last == err::corrupt) return false;
  }
  return true;
}

bool described_leaf_keys_in_range(const std::uint8_t* first, const std::uint8_t* last,
                                  std::int32_t key_length, std::int32_t key_description,
                                  const std::uint8_t* lower, const std::uint8_t* upper) {
  const std::int32_t* description = key_description_words(key_description);
  return (lower == nullptr || compare_keys(first, lower, key_length, description) > 0) &&
         (upper == nullptr || compare_keys(last, upper, key_length, description) <= 0);
}

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API std::int32_t dkccr0_c(const std::uint8_t* a, std::int32_t a_offset, const std::uint8_t* b,
                                std::int32_t b_offset, std::int32_t length, std::int32_t key_description) {
  return compare_keys(a + a_offset, b + b_offset, length, key_description_words(key_description));
}

TAVIK_API std::int32_t dkczr0_c(const std::uint8_t* page, std::int32_t record_offset, const std::uint8_t* key,
                                std::int32_t key_offset, std::int32_t length, std::int32_t key_description) {
  // The record's bytes end at the page's fill, and never past the largest page.
  const std::int32_t fill = page_field({page, btree_page::first_entry}, btree_page::fill);
  const std::int32_t end = std::min(fill, pgsize.back());
  if (record_offset < btree_page::empty_fill || record_offset >= end) return err::corrupt;
  const std::span<const std::uint8_t> record{page + record_offset, static_cast<std::size_t>(end - record_offset)};
  const std::int32_t* d = key_description_words(key_description);
  // Without a key description the table's method is not known here: the piecewise
  // decoder's method is the one a key description goes with.
  return compare_compressed_key(record, key + key_offset, length, method_lzm, d);
}

TAVIK_API std::int32_t dkfnd0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description) {
  return find_in_fixed_page(block, key, page, key_description, true);
}

TAVIK_API std::int32_t dkfnv0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description) {
  const auto bytes = page_span(page, block);
  const std::int32_t k = block[search_block::key_length];
  std::int32_t e = 0;
  std::int32_t n = 0;
  std::int32_t f = 0;
  if (const std::int32_t bad = check_compressed(bytes, k, e, n, f); bad != 0) return bad;
  // The slot directory, from the last slot up to the record count.
  prefetch_lines(page, btree_page::slot_offset(static_cast<std::int32_t>(bytes.size()), n), bytes.size());
  const CompressedPage compressed{bytes, n, f, k, block[search_block::compression],
                                  key_description_words(key_description)};
  const SearchResult r = power_search(compressed, n, key);
  if (r.order == err::corrupt) return err::corrupt;
  set_found(block, e, r.index + 1, f);
  return r.order == 0 ? e : 0;
}

TAVIK_API std::int32_t dkffd0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description) {
  const auto bytes = page_span(page, block);
  const std::int32_t k = block[search_block::key_length];
  std::int32_t e = 0;
  std::int32_t f = 0;
  if (check_fixed(bytes, k, e, f) != 0) return err::corrupt;
  std::int32_t c = 1;
  if (f > btree_page::empty_fill) {
    c = compare_keys(page + btree_page::first_entry, key, k, key_description_words(key_description));
    if (c < 0) return -1;
  }
  set_found(block, e, btree_page::empty_fill, f);
  return c == 0 ? e : 0;
}

TAVIK_API std::int32_t dkffv0_c(std::int32_t* block, const std::uint8_t* key, const std::uint8_t* page,
                                std::int32_t key_description) {
  const auto bytes = page_span(page, block);
  const std::int32_t k = block[search_block::key_length];
  std::int32_t e = 0;
  std::int32_t n = 0;
  std::int32_t f = 0;
  if (check_compressed(bytes, k, e, n, f) != 0) return err::corrupt;
  std::int32_t c = 1;
  if (n > 0) {
    c = CompressedPage{bytes, n, f, k, block[search_block::compression], key_description_words(key_description)}
            .compare(0, key);
    if (c == err::corrupt) return err::corrupt;
    if (c < 0) return -1;
  }
  set_found(block, e, 1, f);
  return c == 0 ? e : 0;
}

TAVIK_API std::int32_t dkigr0_c(std::int32_t mode, std::int32_t key_description, std::uint8_t* buffer,
                                std::int32_t offset, std::int32_t from, std::int32_t to) {
  if (mode != key_fill_low && mode != key_fill_high) return err::invalid_function_code;
  std::uint8_t* key = buffer + offset;
  const auto fill = [&](std::int32_t begin, std::int32_t end, bool descending) {
    const bool high = (mode == key_fill_high) != descending;
    if (end > begin) std::memset(key + begin, high ? 0xFF : 0x00, static_cast<std::size_t>(end - begin));
  };
  const std::int32_t* d = key_description_words(key_description);
  if (d == nullptr) {
    fill(from, to, false);
    return 0;
  }
  std::int32_t at = 0;
  for (std::int32_t word = key_desc::first_segment; at < to; word += key_desc::segment_words) {
    const std::int32_t kind = d[word + key_desc::kind];
    if (kind == key_desc::end_mark) break;
    const std::int32_t width = key_desc::segment_width(kind, d[word + key_desc::length]);
    if (width == 0) return err::internal_inconsistency;
    fill(std::max(at, from), std::min(at + width, to), kind < 0);
    at += width;
  }
  return 0;
}

namespace {

std::int32_t key_description_of(std::int32_t entry) { return kw(entry + table_entry::key_description); }

std::uint8_t* block_bytes(std::int32_t* block, std::int32_t word) { return reinterpret_cast<std::uint8_t*>(block + word); }
}  // namespace

TAVIK_API void dkigr1(std::int32_t* block) {
  const std::int32_t entry = block[range_block::entry];
  if (!valid_table_handle(entry, block[range_block::check])) {
    block[range_block::mode] = err::invalid_table_id;
    return;
  }
  block[range_block::mode] = dkigr0_c(block[range_block::mode], key_description_of(entry), block_bytes(block, range_block::key),
                                      0, block[range_block::from], block[range_block::to]);
}

bool tavik::kernel::keys_equal_as_bytes(const std::int32_t* block, std::int32_t length) {
  const std::int32_t entry = block[compare_block::entry];
  if (length < 0 || !valid_table_handle(entry, block[compare_block::check])) return false;
  const std::int32_t* d = key_description_words(key_description_of(entry));
  if (d == nullptr) return true;
  // A segment reaching past the length is still compared whole, one ending before it leaves
  // the bytes behind it uncompared: only segments ending at the length keep equality plain.
  std::int32_t at = 0;
  for (std::int32_t word = key_desc::first_segment; at < length; word += key_desc::segment_words) {
    const Segment s = segment_at(d, word);
    if (s.kind == key_desc::end_mark) return false;
    const std::int32_t width = key_desc::segment_width(s.kind, s.length);
    if (width == 0) return false;
    if (std::abs(s.kind) != key_desc::kind_bytes &&
        (s.handle != 0 || d[word + key_desc::collation_id] >= key_desc::first_collation_id)) {
      return false;
    }
    at += width;
  }
  return at == length;
}

TAVIK_API std::int32_t dkctk1(std::int32_t* block, const std::uint8_t* key) {
  const std::int32_t entry = block[compare_block::entry];
  if (!valid_table_handle(entry, block[compare_block::check])) return err::invalid_table_id;
  const std::int32_t c = compare_keys(block_bytes(block, compare_block::record), key, block[compare_block::key_length],
                                      key_description_words(key_description_of(entry)));
  return collation_equal + c;
}

TAVIK_API void dkgcv1(std::int32_t* block, std::int32_t* value) {
  const std::int32_t entry = block[compare_block::entry];
  if (!valid_table_handle(entry, block[compare_block::check])) {
    block[compare_block::result] = err::invalid_table_id;
    return;
  }
  const std::int32_t* d = key_description_words(key_description_of(entry));
  *value = d == nullptr ? 0 : d[key_desc::collation_value];
  block[compare_block::result] = 0;
}

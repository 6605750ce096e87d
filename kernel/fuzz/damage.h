// Damage of the damaged-file test: what a probe does to its copy of a seed databank,
// drawn from the probe's own random stream, so that a seed and a probe number name the
// same damage on every run and at any degree of parallelism.
//
// Kinds: a flipped bit, a random byte, a 4-byte word set to 0, -1, 0x7fffffff, a small
// page id or a large one, the file cut short, a page zeroed, two pages swapped, a page
// replaced by a page of another seed. Single-byte and word damage falls mostly on the
// fields of a page (its header, the bitmap's words and bits, the directory records of the
// header page, the slot directory at a page's end), since damage to record bytes that no
// format field covers changes a record and nothing else. Before the damage the copy is
// marked, at random, closed properly, not closed (the open's full check runs), or closed
// with its data pages unchecked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "kernel/dkdbfs/databank_layout.h"

namespace tavik::kernel::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A byte range of the file changed by the damage, with the seed's bytes it had (a cut
// file: the range past the new end).
struct Changed {
  std::size_t offset = 0;
  Bytes before;
};

struct Damage {
  std::string text;              // what was done, for the report
  std::vector<Changed> changed;  // the ranges the damage changed (not the check flag)
};

// The random stream of probe `probe` of a run with `seed`.
class ProbeRandom {
 public:
  ProbeRandom(std::uint64_t seed, std::uint64_t probe) {
    std::seed_seq s{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                    static_cast<std::uint32_t>(probe), static_cast<std::uint32_t>(probe >> 32)};
    engine_.seed(s);
  }
  // A number in [0, n), n > 0; the same on every standard library.
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  bool percent(std::uint64_t p) { return below(100) < p; }

 private:
  std::mt19937_64 engine_;
};

inline std::string hex(std::uint64_t v, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(v));
  return text;
}

// Damages `file` (a copy of seed `name`) in place; `others` are the other seeds' files,
// the source of foreign pages.
class Damager {
 public:
  Damager(Bytes& file, ProbeRandom& random, const std::vector<const Bytes*>& others, std::vector<std::string> other_names)
      : file_(file), random_(random), others_(others), other_names_(std::move(other_names)) {
    const std::size_t pages = file_.size() / databank_page_bytes;
    for (std::size_t p = 0; p < pages; ++p) {
      const auto page = std::span(file_).subspan(p * databank_page_bytes, databank_page_bytes);
      if (std::any_of(page.begin(), page.end(), [](std::uint8_t b) { return b != 0; })) used_.push_back(p);
    }
  }

  // The check flag the copy is opened with, then one damage (now and then two).
  Damage run() {
    Damage d;
    const auto flag = random_.below(100);
    const std::int32_t value = flag < 55 ? check_flag::closed : flag < 85 ? check_flag::open : check_flag::check_data;
    set_page_field(std::span(file_).subspan(databank_page_bytes, databank_page_bytes), header::check_flag, value);
    d.text = value == check_flag::closed ? "closed" : value == check_flag::open ? "not closed" : "data unchecked";
    const int count = random_.percent(15) ? 2 : 1;
    for (int i = 0; i < count; ++i) d.text += "; " + one(d);
    return d;
  }

 private:
  // The offset of one byte or word to damage in page p: mostly a field.
  std::size_t field_offset(std::size_t page, std::size_t align) {
    std::size_t at = 0;
    const std::size_t pages = file_.size() / databank_page_bytes;
    if (page == 0 && random_.percent(70)) {
      at = random_.below(bitmap::bits + pages / 8 + 2);  // the words and the bits in use
    } else if (page == header_page_id && random_.percent(70)) {
      // A field of one of the first directory records, or of the header.
      at = random_.percent(25) ? random_.below(header::directory_area)
                               : tdr::first_record - tdr::bytes * random_.below(6) + random_.below(tdr::bytes);
    } else {
      const auto where = random_.below(100);
      at = where < 45   ? random_.below(64)                              // page header, first entries
           : where < 65 ? databank_page_bytes - 1 - random_.below(128)  // slot directory, trailing words
                        : random_.below(databank_page_bytes);
    }
    at -= at % align;
    return page * databank_page_bytes + at;
  }

  // A page in use; the bitmap page and the header page, whose fields steer everything
  // else, more often than their share.
  std::size_t some_page() {
    const auto pick = random_.below(100);
    if (pick < 8) return 0;
    if (pick < 20 && used_.size() > 1) return header_page_id;
    return used_[random_.below(used_.size())];
  }

  void keep(Damage& d, std::size_t offset, std::size_t length) {
    d.changed.push_back({offset, Bytes(file_.begin() + static_cast<std::ptrdiff_t>(offset),
                                       file_.begin() + static_cast<std::ptrdiff_t>(offset + length))});
  }
  static std::string place(std::size_t offset) {
    return "page " + std::to_string(offset / databank_page_bytes) + " byte " + std::to_string(offset % databank_page_bytes);
  }

  std::string set_word(Damage& d, std::int32_t value, const std::string& what) {
    const std::size_t at = field_offset(some_page(), 4);
    keep(d, at, 4);
    const std::int32_t was = page_field(file_, at);
    set_page_field(file_, at, value);
    return "word at " + place(at) + " " + hex(static_cast<std::uint32_t>(was), 8) + " -> " + what;
  }

  std::string one(Damage& d) {
    const std::size_t pages = file_.size() / databank_page_bytes;
    auto kind = random_.below(12);
    if (kind == 9 && pages < 4) kind = 10;  // too short to cut
    switch (kind) {
      case 0:
      case 1: {
        const std::size_t at = field_offset(some_page(), 1);
        keep(d, at, 1);
        const auto was = file_[at];
        file_[at] ^= static_cast<std::uint8_t>(1u << random_.below(8));
        return "bit flip at " + place(at) + " " + hex(was, 2) + " -> " + hex(file_[at], 2);
      }
      case 2:
      case 3: {
        const std::size_t at = field_offset(some_page(), 1);
        keep(d, at, 1);
        const auto was = file_[at];
        file_[at] = static_cast<std::uint8_t>(random_.below(256));
        return "byte at " + place(at) + " " + hex(was, 2) + " -> " + hex(file_[at], 2);
      }
      case 4:
        return set_word(d, 0, "0");
      case 5:
        return set_word(d, -1, "-1");
      case 6:
        return set_word(d, 0x7fffffff, "0x7fffffff");
      case 7: {
        const auto id = static_cast<std::int32_t>(random_.below(pages + 3));
        return set_word(d, id, "page id " + std::to_string(id));
      }
      case 8: {
        const auto id = static_cast<std::int32_t>(pages + 1 + random_.below(random_.percent(50) ? 20000 : 1u << 30));
        return set_word(d, id, "page id " + std::to_string(id));
      }
      case 9: {
        // Cut at a page boundary or inside a page, past the header page.
        std::size_t at = (2 + random_.below(pages - 2)) * databank_page_bytes;
        if (random_.percent(30)) at -= 1 + random_.below(databank_page_bytes - 1);
        keep(d, at, file_.size() - at);
        const std::size_t was = file_.size();
        file_.resize(at);
        used_.erase(std::remove_if(used_.begin(), used_.end(), [&](std::size_t p) { return (p + 1) * databank_page_bytes > at; }),
                    used_.end());
        if (used_.empty()) used_.push_back(0);
        return "file cut to " + std::to_string(at) + " bytes of " + std::to_string(was);
      }
      case 10: {
        const std::size_t p = some_page();
        const std::size_t q = random_.percent(30) ? some_page() : 0;
        keep(d, p * databank_page_bytes, databank_page_bytes);
        if (q == 0 || q == p) {
          std::fill_n(file_.begin() + static_cast<std::ptrdiff_t>(p * databank_page_bytes), databank_page_bytes, 0);
          return "page " + std::to_string(p) + " zeroed";
        }
        keep(d, q * databank_page_bytes, databank_page_bytes);
        std::swap_ranges(file_.begin() + static_cast<std::ptrdiff_t>(p * databank_page_bytes),
                         file_.begin() + static_cast<std::ptrdiff_t>((p + 1) * databank_page_bytes),
                         file_.begin() + static_cast<std::ptrdiff_t>(q * databank_page_bytes));
        return "pages " + std::to_string(p) + " and " + std::to_string(q) + " swapped";
      }
      default: {
        const std::size_t p = some_page();
        const std::size_t o = random_.below(others_.size());
        const Bytes& other = *others_[o];
        const std::size_t q = random_.below(other.size() / databank_page_bytes);
        keep(d, p * databank_page_bytes, databank_page_bytes);
        std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(q * databank_page_bytes), databank_page_bytes,
                    file_.begin() + static_cast<std::ptrdiff_t>(p * databank_page_bytes));
        return "page " + std::to_string(p) + " replaced by page " + std::to_string(q) + " of " + other_names_[o];
      }
    }
  }

  Bytes& file_;
  ProbeRandom& random_;
  std::vector<const Bytes*> others_;
  std::vector<std::string> other_names_;
  std::vector<std::size_t> used_;  // pages of the file that are not all zero
};

}  // namespace tavik::kernel::fuzz

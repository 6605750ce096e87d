// Test support of the conversion: a writer of the table directory of older structure
// levels into a closed databank file, past the pool, and readers of the resulting
// directory.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/dkcnvs/old_directory_layout.h"
#include "kernel/dkdbfs/databank_layout.h"

namespace tavik::kernel::testing {

// A table directory record: words 0 to 9 (compression is not written below level 9).
struct DirectoryRecord {
  std::int32_t table_id = 0;
  std::int32_t type = 1;
  std::int32_t compression = 0;
  std::int32_t key_length = 4;
  std::int32_t record_length = 16;
  std::int32_t root_page = 0;
  std::int32_t height = 0;
  std::int32_t status = tdr::status_normal;
  std::int32_t data_page_bytes = 2048;
  std::int32_t index_page_bytes = 2048;
};

using FilePage = std::vector<std::uint8_t>;

inline FilePage read_file_page(const std::string& file, std::int32_t page) {
  FilePage out(databank_page_bytes);
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(page) * databank_page_bytes);
  in.read(reinterpret_cast<char*>(out.data()), databank_page_bytes);
  return out;
}

inline void write_file_page(const std::string& file, std::int32_t page, const FilePage& bytes) {
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(page) * databank_page_bytes);
  io.write(reinterpret_cast<const char*>(bytes.data()), databank_page_bytes);
}

// True when the page's bit is set in bitmap page 0.
inline bool page_in_use(const std::string& file, std::int32_t page) {
  return (read_file_page(file, 0)[bitmap_byte(page)] & bitmap_mask(page)) != 0;
}

// Writes `r` at byte `at` of a page in the record form of `level` (6 to 10).
inline void put_directory_record(FilePage& page, std::size_t at, std::int32_t level, const DirectoryRecord& r) {
  set_page_field(page, at + tdr::root_page, r.root_page);
  set_page_field(page, at + tdr::height, r.height);
  set_page_field(page, at + tdr::key_length, r.key_length);
  set_page_field(page, at + tdr::record_length, r.record_length);
  set_page_field(page, at + tdr::table_id, r.table_id);
  set_page_field(page, at + tdr::type_digit, r.type);
  set_page_field(page, at + tdr::status_digit, r.status);
  set_page_field(page, at + tdr::data_page_bytes, r.data_page_bytes);
  set_page_field(page, at + tdr::index_page_bytes, r.index_page_bytes);
  if (level > old_directory::last_short_record_level) set_page_field(page, at + tdr::compression, r.compression);
}

// Turns the header page of a closed databank file into the directory of structure level
// `level` (6 to 9) holding `records`, with `flag` as its check flag. Records beyond a
// page's room (or beyond `first_page_room` on the header page) go to continuation pages
// taken from page 2 upwards and marked in use in bitmap page 0. The continuation page ids.
inline std::vector<std::int32_t> write_old_directory(const std::string& file, std::int32_t level,
                                                     const std::vector<DirectoryRecord>& records,
                                                     std::int32_t flag, std::int32_t first_page_room = -1) {
  const bool current = level == structure_level_current;
  const std::int32_t room = current ? tdr::per_page : old_directory::per_page(level);
  auto offset = [&](std::int32_t i) {
    return current ? directory_record_offset(i) : old_directory::record_offset(level, i);
  };
  FilePage header = read_file_page(file, header_page_id);
  std::fill(header.begin() + header::cleared_first, header.end(), std::uint8_t{0});
  set_page_field(header, header::structure_level, level);
  set_page_field(header, header::check_flag, flag);
  set_page_field(header, header::next_directory, 0);
  if (current) {  // keep the key-description table's slot
    FilePage fresh = read_file_page(file, header_page_id);
    const std::size_t at = directory_record_offset(key_table::slot);
    std::copy(fresh.begin() + static_cast<std::ptrdiff_t>(at),
              fresh.begin() + static_cast<std::ptrdiff_t>(at + tdr::bytes),
              header.begin() + static_cast<std::ptrdiff_t>(at));
  }

  FilePage bitmap = read_file_page(file, 0);
  std::vector<FilePage> pages{header};
  std::vector<std::int32_t> ids{header_page_id};
  std::int32_t slot = 0;
  std::int32_t limit = first_page_room >= 0 ? first_page_room : room;
  for (const DirectoryRecord& r : records) {
    if (slot == limit) {
      const std::int32_t id = header_page_id + static_cast<std::int32_t>(ids.size());
      set_page_field(pages.back(), header::next_directory, id);
      FilePage next(databank_page_bytes, 0);
      set_page_field(next, header::mark, databank_mark);
      pages.push_back(next);
      ids.push_back(id);
      bitmap[bitmap_byte(id)] |= bitmap_mask(id);
      set_page_field(bitmap, bitmap::free_count, page_field(bitmap, bitmap::free_count) - 1);
      slot = 0;
      limit = room;
    }
    put_directory_record(pages.back(), offset(slot), level, r);
    ++slot;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) write_file_page(file, ids[i], pages[i]);
  write_file_page(file, 0, bitmap);
  return {ids.begin() + 1, ids.end()};
}

// The records of a current directory in chain order (the key-description table left out),
// and the pages of the chain.
struct CurrentDirectory {
  std::vector<DirectoryRecord> records;
  std::vector<std::int32_t> pages;
  std::vector<std::int32_t> per_page;
};

inline CurrentDirectory read_current_directory(const std::string& file) {
  CurrentDirectory d;
  for (std::int32_t id = header_page_id; id != 0 && d.pages.size() < 16;) {
    const FilePage page = read_file_page(file, id);
    d.pages.push_back(id);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < tdr::per_page; ++i) {
      const std::size_t at = directory_record_offset(i);
      const std::int32_t table = page_field(page, at + tdr::table_id);
      if (table == tdr::free_id || (id == header_page_id && i == key_table::slot)) continue;
      d.records.push_back({table, page_field(page, at + tdr::type_digit), page_field(page, at + tdr::compression),
                           page_field(page, at + tdr::key_length), page_field(page, at + tdr::record_length),
                           page_field(page, at + tdr::root_page), page_field(page, at + tdr::height),
                           page_field(page, at + tdr::status_digit), page_field(page, at + tdr::data_page_bytes),
                           page_field(page, at + tdr::index_page_bytes)});
      ++count;
    }
    d.per_page.push_back(count);
    id = page_field(page, header::next_directory);
  }
  return d;
}

}  // namespace tavik::kernel::testing

// Tests of the databank file format helpers: field byte order, bitmap page coverage and
// formatting, and the places of the table directory records.
#include "kernel/dkdbfs/databank_layout.h"

#include <array>

#include <gtest/gtest.h>

namespace tavik::kernel {
namespace {

using Page = std::array<std::uint8_t, databank_page_bytes>;

TEST(DatabankLayout, FieldsAreLittleEndianAtTheirByteOffsets) {
  Page page{};
  // Four different byte values make a swapped or shifted byte order show up in the checks below.
  set_page_field(page, header::databank_id, 0x01020304);
  set_page_field(page, header::check_flag, check_flag::check_data);
  EXPECT_EQ(page[36], 0x04);
  EXPECT_EQ(page[37], 0x03);
  EXPECT_EQ(page[38], 0x02);
  EXPECT_EQ(page[39], 0x01);
  EXPECT_EQ(page_field(page, header::databank_id), 0x01020304);
  // The flag is -2, stored as FE FF FF FF, so bytes 40 and 43 prove that the sign survives the
  // round trip.
  EXPECT_EQ(page_field(page, header::check_flag), -2);
  EXPECT_EQ(page[40], 0xFE);
  EXPECT_EQ(page[43], 0xFF);
}

TEST(DatabankLayout, BitmapPagesCoverTheirRange) {
  struct Case {
    std::int32_t page;
    bool is_bitmap;
    std::int32_t bitmap;
  };
  // The cases sit on both sides of each range boundary. One bitmap covers (2048 - 16) * 8 = 16256
  // pages, and the largest page id lies 1023 pages into its range, which starts at 2147482624.
  const Case cases[] = {
      {0, true, 0},          {1, false, 0},
      {16255, false, 0},     {16256, true, 16256},
      {16257, false, 16256}, {32511, false, 16256},
      {32512, true, 32512},  {2147483647, false, 2147483647 - 2147483647 % 16256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_bitmap_page(c.page), c.is_bitmap) << c.page;
    EXPECT_EQ(bitmap_page_of(c.page), c.bitmap) << c.page;
  }
  // Bit k is bit 7 - (k mod 8) of byte 16 + k / 8; the last bit ends the page.
  EXPECT_EQ(bitmap_byte(0), 16u);
  EXPECT_EQ(bitmap_mask(0), 0x80);
  EXPECT_EQ(bitmap_byte(9), 17u);
  EXPECT_EQ(bitmap_mask(9), 0x40);
  // Bit 16255 is 8 * 2031 + 7, so it lands in byte 16 + 2031 = 2047 under the lowest mask bit.
  EXPECT_EQ(bitmap_byte(bitmap::pages_covered - 1), std::size_t{databank_page_bytes - 1});
  EXPECT_EQ(bitmap_mask(bitmap::pages_covered - 1), 0x01);
}

TEST(DatabankLayout, NewBitmapPagesMarkThemselvesAndTheFirstTheHeaderPage) {
  Page first;
  // The nonzero fill exposes bytes that the formatter fails to clear.
  first.fill(0xAA);
  format_bitmap_page(first, 0, 99);
  EXPECT_EQ(page_field(first, 0), static_cast<std::int32_t>(0xAAAAAAAAu));  // the pool's word stays
  // 16256 covered pages less the two already taken.
  EXPECT_EQ(page_field(first, bitmap::free_count), 16254);
  EXPECT_EQ(page_field(first, bitmap::search_hint), 0);
  EXPECT_EQ(page_field(first, bitmap::next), 99);
  EXPECT_EQ(first[16], 0xC0);  // pages 0 and 1
  for (std::size_t i = 17; i < first.size(); ++i) ASSERT_EQ(first[i], 0) << i;

  Page later{};
  format_bitmap_page(later, 16256, 40000);
  EXPECT_EQ(page_field(later, bitmap::free_count), 16255);
  // The word is kept as given, even though 40000 is no multiple of 16256: file creation passes the
  // last page id for the final bitmap page.
  EXPECT_EQ(page_field(later, bitmap::next), 40000);
  EXPECT_EQ(later[16], 0x80);  // only itself
}

TEST(DatabankLayout, DirectoryRecordsFillTheHeaderPageFromItsEnd) {
  // Records are 44 bytes long and run downwards: 2048 - 44 = 2004, then 2004 - 44 = 1960.
  EXPECT_EQ(directory_record_offset(0), 2004u);
  EXPECT_EQ(directory_record_offset(1), 1960u);
  EXPECT_EQ(directory_record_offset(tdr::per_page - 1), 68u);
  EXPECT_EQ(directory_record_offset(key_table::slot), header::directory_area);
  EXPECT_EQ(directory_record_offset(0) + tdr::bytes, std::size_t{databank_page_bytes});

  Page page{};
  // Only the table id is set, so that word alone must make a record count as taken.
  set_page_field(page, directory_record_offset(key_table::slot) + tdr::table_id, key_table::table_id);
  EXPECT_TRUE(directory_record_free(page, 0));
  EXPECT_FALSE(directory_record_free(page, key_table::slot));
}

}  // namespace
}  // namespace tavik::kernel

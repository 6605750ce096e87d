// LOB values in statements: ILB stores short values as new LOBs of a real databank through
// the kernel's LOB storage (the fixture row layer hands out LOB ids and keeps the directory
// runs), and MLO assigns LOB column values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "exec/da2/function_test_support.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/row_access_layer.h"
#include "exec/da2/row_layer_test_support.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dklobs/lob_storage.h"
#include "types/decimal/decimal_display.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;
using Bytes = std::vector<std::uint8_t>;

// Drives single ILB and MLO instructions through the interpreter over a data area laid out at
// fixed byte offsets, then judges the return code, the bytes left in the result and the directory
// runs the fixture layer kept. store() builds and runs an ILB program; stored_length() and
// stored_id() read the result it left, and read_back() turns the kept runs into a page list again
// and fetches the data from the kernel. The databank must exist before the layer is pointed at it,
// which SetUp sees to. The MLO test needs no databank and runs on its own.
constexpr std::int32_t t = 100, result_off = 600, source_lf = 640, source_off = 700, source_max = 16000;
// 8192 words are 32768 bytes; the source, the last item in the area, starts at 700 and with its
// indicator and 16000 bytes ends before 16701.
constexpr std::int32_t data_words = 8192;  // room for a value of 15000 bytes and more
constexpr std::int32_t max_low = 1000000, max_high = 0;  // a CLOB(1000000): 7 digits
constexpr std::int32_t lob_id_bytes = 12;

class LobValues : public kernel::testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // A failure in make_table leaves SetUp here, before the layer is given the databank.
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 8, .record_length = 8, .pages = 200}));
    layer_.store_lobs_in(bank_id);
  }

  // ILB of `n` characters of `size` bytes (pattern bytes) into a LOB column of maximum `low`.
  std::int32_t store(std::int32_t n, std::int32_t size = 1, std::int32_t low = max_low) {
    Assembler a;
    // The declared source maximum is 16000 bytes, or 16000 / 3 = 5333 NCHAR characters. Both lie
    // above the 15001 and 5001 used below, so those lengths fit the source and it is ILB's own
    // limit that refuses them.
    a.add("ILB", {t, result_off, low, max_high, source_off, source_max / size, source_lf, size});
    a.add("END", {0});
    run_.load(a);
    // The indicator byte comes first, so the characters start at source_off + 1.
    run_.bytes()[source_off] = indicator_present;
    for (std::int32_t i = 0; i < n * size; ++i) run_.bytes()[source_off + 1 + i] = static_cast<std::uint8_t>('a' + i % 26);
    if (size == 3) {
      // NCHAR characters in the 3-byte storage form: U+0041 'A'.
      for (std::int32_t i = 0; i < n; ++i) {
        // U+0041 is its own NFC form: ILB's normalisation leaves the count at n, and the stored
        // length can be compared with n.
        run_.bytes()[source_off + 1 + 3 * i] = 0;
        run_.bytes()[source_off + 2 + 3 * i] = 0;
        run_.bytes()[source_off + 3 + 3 * i] = 'A';
      }
    }
    const std::int32_t desc[2] = {source_max / size, source_lf};
    // The length is written through the same pair, maximum and offset, that the instruction
    // carries as its sixth and seventh operands. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(dascl1_c(run_.data(), desc, n), 0);
    run_.run();
    return run_.status(rvec::rcode);
  }
  // `low` must be the maximum given to store(), since the number of digits to read is derived from
  // it.
  std::int32_t stored_length(std::int32_t low = max_low) {
    return testing::number_at(run_.data(), result_off + lob_id_bytes, dglpr1_c(max_high, low));
  }
  std::array<std::int32_t, 3> stored_id() {
    std::array<std::int32_t, 3> id{};
    std::memcpy(id.data(), run_.bytes() + result_off, lob_id_bytes);
    return id;
  }
  // The LOB's bytes read back through the pages of its directory runs.
  Bytes read_back(std::int32_t n) {
    // Takes the runs of the whole layer as one LOB, so it gives the right bytes only while a
    // single LOB has been stored.
    std::vector<std::int32_t> pairs;
    for (const auto& run : layer_.lob_runs()) {
      for (std::int32_t k = 0; k < run[lob_run_row::page_count]; ++k) {
        // Page numbers count units of 2048 bytes, whatever the page size: a run of three 4096-byte
        // pages from page 10 is 10, 12, 14.
        pairs.push_back(run[lob_run_row::first_page] + k * run[lob_run_row::page_bytes] / 2048);
        pairs.push_back(run[lob_run_row::page_bytes]);
      }
    }
    // The zero pair ends the list behind the last page.
    pairs.insert(pairs.end(), {0, 0});
    std::int32_t list = 0;
    EXPECT_NE(dgspc2_c(dbdyn2, &list, 4 * static_cast<std::int32_t>(pairs.size())), 0);
    // A pool index counts words from 1, with 0 for no area, hence the - 1.
    std::copy(pairs.begin(), pairs.end(), dbdyn2 + (list - 1));
    std::array<std::int32_t, kernel::lob_block::words> block{};
    block[kernel::lob_block::databank_id] = bank_id;
    block[kernel::lob_block::page_list] = list;
    const std::array<std::int32_t, 3> id = stored_id();
    std::copy(id.begin(), id.end(), block.begin() + kernel::lob_block::lob_id);
    // Byte positions in a LOB start at 1, as in create_lob.
    block[kernel::lob_block::position_low] = 1;
    block[kernel::lob_block::byte_count] = n;
    Bytes out(static_cast<std::size_t>(n));
    dkglo1(block.data(), out.data());
    EXPECT_EQ(block[kernel::lob_block::status], 0);
    // A request for 0 bytes gives the area back to the pool.
    dgspc2_c(dbdyn2, &list, 0);
    return out;
  }

  MaeRun run_{true, data_words};  // made before the kernel fixture sets up: its pool is the process's
  testing::FixtureRowLayer layer_;
};

TEST_F(LobValues, LongestLiteralIsStoredAndReadsBack) {
  ASSERT_EQ(store(15000), 0);
  EXPECT_EQ(stored_length(), 15000);
  EXPECT_EQ(stored_id(), (std::array<std::int32_t, 3>{0, 0, 1}));
  ASSERT_FALSE(layer_.lob_runs().empty());
  // The runs must be numbered 1, 2, 3 and so on in the order they were recorded.
  std::int32_t sequence = 0;
  for (const auto& run : layer_.lob_runs()) {
    EXPECT_EQ(run[lob_run_row::run_sequence], ++sequence);
    EXPECT_EQ(run[lob_run_row::databank_id], bank_id);
    EXPECT_EQ(run[lob_run_row::lob_id + 2], 1);
  }
  const Bytes back = read_back(15000);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 5), Bytes({'a', 'b', 'c', 'd', 'e'}));
  // 14999 % 26 is 23, so the last byte is 'x'; a lost or shifted page would show here.
  EXPECT_EQ(back[14999], static_cast<std::uint8_t>('a' + 14999 % 26));
}

TEST_F(LobValues, LimitsEmptyAndNullValues) {
  struct Case {
    std::string_view name;
    std::int32_t n, size, maximum;
    std::int32_t rcode;
  };
  // The limit is 15000 / size characters: 15001 exceeds 15000 and 5001 exceeds 15000 / 3 = 5000,
  // while 5000 just fits. Eleven characters pass that limit but not the column's maximum of 10.
  const Case cases[] = {
      {"15001 bytes", 15001, 1, max_low, -12121},
      {"5000 NCHAR characters", 5000, 3, max_low, 0},
      {"5001 NCHAR characters", 5001, 3, max_low, -12121},
      {"longer than a CLOB(10)", 11, 1, 10, -10451},
      {"empty: no LOB", 0, 1, max_low, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one layer and its runs add up, so each case is measured against the count
    // before it.
    const std::size_t runs = layer_.lob_runs().size();
    EXPECT_EQ(store(c.n, c.size, c.maximum), c.rcode);
    if (c.rcode != 0) {
      // ILB tests the lengths before it asks for a LOB id or a page, so a refused value leaves no
      // run.
      EXPECT_EQ(layer_.lob_runs().size(), runs);
      continue;
    }
    EXPECT_EQ(stored_length(c.maximum), c.n);
    EXPECT_EQ(layer_.lob_runs().size() > runs, c.n > 0);
    if (c.n == 0) {
      EXPECT_EQ(stored_id(), (std::array<std::int32_t, 3>{0, 0, 0}));
    }
  }

  // A NULL source: 12 id bytes and the length all 255.
  Assembler a;
  a.add("ILB", {t, result_off, max_low, max_high, source_off, source_max, source_lf, 1});
  a.add("END", {0});
  run_.load(a);
  // The source length is not set for this program: ILB looks at the indicator first and returns
  // before reading it.
  run_.bytes()[source_off] = indicator_null;
  run_.run();
  EXPECT_EQ(run_.status(rvec::rcode), 0);
  const std::int32_t n = lob_id_bytes + dglbl1_c(max_high, max_low);
  EXPECT_EQ(Bytes(run_.bytes() + result_off, run_.bytes() + result_off + n), Bytes(static_cast<std::size_t>(n), 0xFF));
}

TEST_F(LobValues, ARowLayerFailureStops) {
  // The request for a LOB id is ILB's first call to the row layer. Its status is passed on as it
  // is, with no band added.
  layer_.script(-16150);
  EXPECT_EQ(store(100), -16150);  // no LOB id
  EXPECT_TRUE(layer_.lob_runs().empty());
}

TEST(LobAssignment, MloMovesTheLengthAndTheId) {
  constexpr std::int32_t from = 500, to = 560;
  Assembler a;
  // The operands are offset, low and high word of the maximum, first for the result and then for
  // the source. The result's maximum of 1000 gives its length 4 digits, the source's 1000000 gives
  // 7.
  a.add("MLO", {to, 1000, 0, from, 1000000, 0});
  a.add("END", {0});
  MaeRun run;
  run.load(a);
  const std::int32_t id[3] = {7, 8, 9};
  std::memcpy(run.bytes() + from, id, lob_id_bytes);
  testing::put_number(run.data(), from + lob_id_bytes, dglpr1_c(0, 1000000), 321);
  run.run();
  ASSERT_EQ(run.status(rvec::rcode), 0);
  EXPECT_EQ(std::memcmp(run.bytes() + to, id, lob_id_bytes), 0);
  EXPECT_EQ(testing::number_at(run.data(), to + lob_id_bytes, dglpr1_c(0, 1000)), 321);

  // A NULL source and a length the result's precision cannot hold.
  for (const bool null_source : {true, false}) {
    if (null_source) {
      // Only the length's first byte marks the source NULL; its id is still 7, 8, 9. The 0xFF
      // expected at the result's first id byte shows that MLO fills the id too instead of copying
      // it.
      run.bytes()[from + lob_id_bytes] = 0xFF;
    } else {
      // 123456 needs 6 digits where the result has 4; the move's status -1 plus the length field
      // band -19060 gives -19061.
      testing::put_number(run.data(), from + lob_id_bytes, dglpr1_c(0, 1000000), 123456);
    }
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), null_source ? 0 : -19061);  // digits the result cannot keep
    if (null_source) {
      EXPECT_EQ(run.bytes()[to], 0xFF);
    }
  }
}

}  // namespace
}  // namespace tavik::exec

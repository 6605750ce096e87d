// The storage image and the descriptor lists: constant storage, TDAs and their registry,
// collation descriptors, the dynamic and input parameter lists and the call status
// descriptors of triggers.
#include "compiler/optgen/codegen/storage.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/node_words.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::testing {
namespace {

namespace sd = exec::section_descriptor;
namespace scow = codegen::sco_word;
namespace callw = codegen::call_word;
namespace tdaw = exec::tda;
using Words = std::vector<std::int32_t>;

// Checks the storage image and the descriptor lists by building small trees by hand, running the
// generator's routines on them and reading back the words they wrote. A test creates its table
// references, key parts, expressions and call records first, then calls open_storage, then the
// routine under test. Results land in two places: table descriptor areas in the storage image,
// read through tda_word or storage_word, and lists in the code block, read through block from a
// start that a section descriptor word gives.
class StorageTest : public CodegenTest {
 protected:
  // Opens the code block and the storage image once the test's nodes are built: the tree's
  // area takes no more nodes after that.
  void open_storage() {
    qbmemi(&c);
    qbopsd(&c);
    qbopst(&c, 2);
  }

  // A table reference of a permanent table with the given words set (the others as the
  // front end leaves them: no index chosen, no conditions).
  std::int32_t table(std::int32_t id, std::int32_t record_length,
                     std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    // The words are cleared first, then the defaults go in, and the caller's words come last so
    // that they can replace a default, as the reference with lid -1 does.
    const std::int32_t node = qqwsal(&c, table_ref::size_words * 4);
    for (std::int32_t i = 0; i < table_ref::size_words; ++i) set_word(c, node, i, 0);
    set_word(c, node, scow::base_index, id);
    set_word(c, node, scow::lid, 1);
    set_word(c, node, scow::key_length, 8);
    set_word(c, node, scow::record_length, record_length);
    set_word(c, node, scow::chosen_index, -1);
    for (const auto& [w, v] : words) set_word(c, node, w, v);
    return node;
  }

  // Cells are linked from the last element back, because new_cell takes the rest of the list as
  // its tail. The head then holds the first element, and an empty list is 0.
  std::int32_t list(std::initializer_list<std::int32_t> elements) {
    std::int32_t head = 0;
    for (auto it = std::rbegin(elements); it != std::rend(elements); ++it) head = new_cell(c, *it, head);
    return head;
  }

  // A key part {package type, length, collation, 0, key-part number}.
  std::int32_t key_part(std::int32_t type, std::int32_t length, std::int32_t number) {
    const std::int32_t node = qqwsal(&c, column_desc::size_words * 4);
    // The loop below runs to column_desc::size_words, so this array needs at least that many
    // entries if the layout grows.
    const std::int32_t words[] = {type, length, 0, 0, number};
    for (std::int32_t i = 0; i < column_desc::size_words; ++i) set_word(c, node, i, words[i]);
    return node;
  }

  Words block(std::int32_t index, std::int32_t n) {
    Words words;
    for (std::int32_t i = 0; i < n; ++i) words.push_back(codegen::block_word(c, index + i));
    return words;
  }

  // Takes the word offset that qbcrtd hands out. A TDA number from qbgttd or qbidtd is one higher
  // and must be reduced by 1 first.
  std::int32_t tda_word(std::int32_t tda, std::int32_t k) { return codegen::storage_word(c, 4 * (tda + k)); }
};

TEST_F(StorageTest, ConstantStorageFollowsTheMachineWordsRoundedToWords) {
  // {constant bytes asked, constant storage size}: the root asks for its constants plus
  // 2 + 2 x the dynamic list's length.
  open_storage();
  // 48 + 0 stays 48, 48 + 2 = 50 becomes 52, 48 + 8 = 56 is already a multiple of 4, and 48 + 13 =
  // 61 becomes 64.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{0, 48}, {2, 52}, {2 + 2 * 3, 56}, {13, 64}};
  for (const auto& [asked, size] : cases) {
    qbopst(&c, asked);
    EXPECT_EQ(w().storage.constant_size, size) << asked;
    EXPECT_EQ(w().storage.next_free, size);
    EXPECT_EQ(qbcsal(&c, 0), 48);
  }
  qbopst(&c, 2);
  // Constant storage now ends at 52, so 3 bytes taken at 48 leave one free at 51. The byte
  // allocation takes 52 to 54, and the aligned one moves up from 55 to byte 56, word 14. Two more
  // constant bytes would need 51 and 52, past the end, and are refused.
  EXPECT_EQ(qbcsal(&c, 3), 48);
  EXPECT_EQ(qbsbal(&c, 3), 52);
  EXPECT_EQ(qbstal(&c, 4), 56 / 4);
  EXPECT_EQ(exit_code([&] { qbcsal(&c, 2); }), codegen::err::constant_overflow);
}

TEST_F(StorageTest, TableDescriptorAreasCarryTheTableAndItsChosenIndex) {
  const std::int32_t unknown = table(70, -1);
  const std::int32_t indexed = table(80, 20, {{scow::chosen_index, 81}, {scow::index_only, 1}, {scow::index_record_length, 12},
                                              {scow::index_key_length, 6}, {scow::index_lid, 9}, {scow::skip_condition, 500}});
  const std::int32_t other = table(90, 4);
  open_storage();
  std::int32_t tda = 0;
  std::int32_t index_tda = -5;
  qbcrtd(&c, unknown, codegen::tda_permanent, &tda, &index_tda);
  EXPECT_EQ(index_tda, 0);
  // A record length of -1 gives a buffer of 16,000 bytes, while the header keeps the -1. The area
  // is the last one allocated, so next_free - 1 is the buffer's last byte.
  EXPECT_EQ(w().storage.next_free, 4 * tda + codegen::tda_header_bytes + codegen::unknown_record_bytes);
  EXPECT_EQ(*qbstad(&c, 4 * tda + codegen::tda_header_bytes), 0xFF);
  EXPECT_EQ(*qbstad(&c, w().storage.next_free - 1), 0xFF);
  EXPECT_EQ(tda_word(tda, tdaw::record_length), -1);
  EXPECT_EQ(tda_word(tda, 17), 3);  // no restriction, read by no index

  qbcrtd(&c, indexed, codegen::tda_permanent, &tda, &index_tda);
  // The two headers mirror each other: the main one has the index id 81 in base_tname and the
  // table id 80 in handle_second, the index one the reverse. Lid, key length and record length are
  // 1, 8 and 20 for the table against 9, 6 and 12 for the index.
  const Words main_header = {tda_word(tda, tdaw::base_tname), tda_word(tda, tdaw::access_mode), tda_word(tda, 17),
                             tda_word(tda, tdaw::lid),        tda_word(tda, tdaw::table_kind),  tda_word(tda, tdaw::handle_second),
                             tda_word(tda, tdaw::key_length), tda_word(tda, tdaw::record_length)};
  EXPECT_EQ(main_header, (Words{81, 4, 0, 1, 1, 80, 8, 20}));
  ASSERT_NE(index_tda, 0);
  const Words index_header = {
      tda_word(index_tda, tdaw::base_tname), tda_word(index_tda, tdaw::access_mode), tda_word(index_tda, 17),
      tda_word(index_tda, tdaw::lid),        tda_word(index_tda, tdaw::table_kind),  tda_word(index_tda, tdaw::handle_second),
      tda_word(index_tda, tdaw::key_length), tda_word(index_tda, tdaw::record_length)};
  EXPECT_EQ(index_header, (Words{80, 4, 0, 9, 2, 81, 6, 12}));
  EXPECT_EQ(w().storage.next_free, 4 * index_tda + codegen::tda_header_bytes + 12);

  EXPECT_EQ(qbgttd(&c, 0), 0);
  EXPECT_EQ(qbgttd(&c, indexed), tda + 1);
  EXPECT_EQ(qbidtd(&c, indexed, 81), index_tda + 1);
  // Two ways to lack a descriptor: unknown has a main area but none for index 81, and other was
  // never given an area. Both end in an error, unlike reference 0, which yields 0.
  EXPECT_EQ(exit_code([&] { qbidtd(&c, unknown, 81); }), codegen::err::no_descriptor);
  EXPECT_EQ(exit_code([&] { qbgttd(&c, other); }), codegen::err::no_descriptor);
}

TEST_F(StorageTest, TheTwoHundredFiftySeventhAreaIsRefused) {
  const std::int32_t t = table(70, 4);
  open_storage();
  std::int32_t tda = 0;
  // The same reference is registered again and again, so a call takes a registry entry of its own
  // even when the reference already has one. The 4-byte record keeps an area at 116 + 4 = 120
  // bytes.
  for (std::int32_t i = 0; i < codegen::registry_limit; ++i) qbcrtd(&c, t, codegen::tda_permanent, &tda, nullptr);
  EXPECT_EQ(exit_code([&] { qbcrtd(&c, t, codegen::tda_permanent, &tda, nullptr); }), codegen::err::descriptor_list);
}

TEST_F(StorageTest, TableListsNameEachAreaAndTheCollationsOfTemporaryTables) {
  const std::int32_t plain = table(70, 8);
  const std::int32_t indexed = table(80, 8, {{scow::chosen_index, 81}, {scow::index_record_length, 4}});
  const std::int32_t no_table = table(0, 8, {{scow::lid, -1}});
  const std::int32_t binary_keys = table(-1, 12, {{scow::key_parts, list({key_part(1, 8, 2), key_part(1, 4, 1)})}});
  const std::int32_t character_key = table(
      -1, 22, {{scow::key_parts, list({key_part(2, 10, 3), key_part(1, 8, 2), key_part(1, 4, 1)})}});
  const std::int32_t permanent_list = list({plain, indexed, no_table});
  const std::int32_t temporary_list = list({binary_keys, character_key});
  open_storage();
  // The workspace where the lists and descriptors go holds what earlier work left there.
  const auto next_word = [&] {
    return (area_word(c, w().block.code_area, ws::header_used) - w().block.descriptor_offset) / 4;
  };
  const std::int32_t first_word = next_word();
  constexpr std::int32_t leftover = static_cast<std::int32_t>(0xA5A5A5A5U);
  // The pattern covers the next 64 words before qbctdl runs, so a word that it reserves but does
  // not write still shows the pattern. The lists must end inside this range for the check to mean
  // anything.
  for (std::int32_t k = 0; k < 64; ++k) codegen::set_block_word(c, first_word + k, leftover);
  qbctdl(&c, permanent_list, temporary_list);
  // Every word written: the unnamed descriptor of the all-binary key, and the words after
  // the end of a descriptor whose binary runs merged.
  const std::int32_t end_word = next_word();
  ASSERT_LT(end_word, first_word + 64);
  for (std::int32_t k = first_word; k < end_word; ++k) EXPECT_NE(codegen::block_word(c, k), leftover) << k;

  const std::int32_t permanent = codegen::descriptor_word(c, sd::permanent_start);
  // The size counts areas, not references: plain gives one, indexed two with the index area behind
  // the main one, and no_table none. Entries are word offsets, the TDA number less 1, and -1
  // closes the list.
  EXPECT_EQ(codegen::descriptor_word(c, sd::permanent_size), 3);
  EXPECT_EQ(block(permanent, 4), (Words{qbgttd(&c, plain) - 1, qbgttd(&c, indexed) - 1, qbidtd(&c, indexed, 81) - 1, -1}));
  EXPECT_EQ(get_word(c, no_table, scow::lid), 4);
  EXPECT_EQ(get_word(c, no_table, scow::base_index), -1);
  EXPECT_EQ(exit_code([&] { qbgttd(&c, no_table); }), codegen::err::no_descriptor);

  const std::int32_t temporary = codegen::descriptor_word(c, sd::temporary_start);
  EXPECT_EQ(codegen::descriptor_word(c, sd::temporary_size), 2);
  EXPECT_EQ(block(temporary, 3), (Words{qbgttd(&c, binary_keys) - 1, qbgttd(&c, character_key) - 1, -1}));
  EXPECT_EQ(codegen::storage_word(c, 4 * (qbgttd(&c, binary_keys) - 1 + tdaw::table_kind)), codegen::tda_temporary);

  // Only the table with a character key part has a descriptor; its binary parts are one run.
  // (Key-part lists hold the last part first.)
  const std::int32_t collations = codegen::descriptor_word(c, sd::collation_list);
  const Words list_words = block(collations, 3);
  EXPECT_EQ(list_words[0], 0);
  EXPECT_EQ(list_words[2], -1);
  // Parts 1 and 2, binary with 4 and 8 bytes, appear as the single run {1, 12, 0, 0}, and
  // character part 3 follows as {2, 10, 0, 0}. The order is that of the part numbers, the reverse
  // of the key-part list.
  EXPECT_EQ(block(list_words[1], 11), (Words{2, 0, 1, 12, 0, 0, 2, 10, 0, 0, -10}));
}

TEST_F(StorageTest, DynamicAndInputParameterListsGiveEachValueItsSlot) {
  const auto expression = [&](std::int32_t type_code, std::int32_t length, std::int32_t scale) {
    const std::int32_t type = qqwsal(&c, data_type::size_words * 4);
    set_word(c, type, data_type::code, type_code);
    set_word(c, type, data_type::length, length);
    set_word(c, type, data_type::scale, scale);
    const std::int32_t node = qqwsal(&c, expr::size_bytes);
    set_word(c, node, expr::data_type, type);
    return node;
  };
  const std::int32_t first = expression(1, 10, 0);
  const std::int32_t second = expression(1, 10, 0);
  const std::int32_t dynamic_list = list({first, second});
  c.third_alias_list = list({table(70, 4)});
  const std::int32_t input_list = list({expression(8, 20, -1)});
  open_storage();
  qbclpl(&c, dynamic_list);
  const std::int32_t dynamic = codegen::descriptor_word(c, sd::dynamic_start);
  EXPECT_EQ(codegen::descriptor_word(c, sd::dynamic_size), 2);
  const Words slots = block(dynamic, 3);
  EXPECT_EQ(slots[2], -1);
  EXPECT_EQ(get_word(c, first, expr::analysis_12), slots[0] + 1);
  EXPECT_EQ(get_word(c, second, expr::analysis_16), slots[1] + 1);

  c.statement_type = 57;
  qbcinp(&c, input_list);
  const std::int32_t input = codegen::descriptor_word(c, sd::input_start);
  // The size counts pairs of place and byte length: 3 pairs are 6 words, and the closing -1 is the
  // seventh. The one expression of input_list comes last, behind two pairs that the routine adds
  // in this setup.
  EXPECT_EQ(codegen::descriptor_word(c, sd::input_size), 3);
  const Words entries = block(input, 7);
  EXPECT_EQ(entries[0], w().gen.row_number_parameter);
  EXPECT_EQ(entries[1], 7);  // a 10-digit decimal
  EXPECT_EQ(entries[2], w().gen.header_templates[0]);
  EXPECT_EQ(entries[3], codegen::tda_header_bytes);
  EXPECT_EQ(entries[5], 24);  // 21 bytes of value and the 3-byte length slot
  EXPECT_EQ(entries[6], -1);
  c.third_alias_list = 0;
}

TEST_F(StorageTest, EmptyListsLeaveTheirDescriptorWordsEmpty) {
  open_storage();
  qbclpl(&c, 0);
  qbcinp(&c, 0);
  qbccsd(&c);
  // An empty dynamic or input list shows as a size of 0, but an empty call status list as a start
  // of -1, so a reader has to test them differently.
  EXPECT_EQ(codegen::descriptor_word(c, sd::dynamic_size), 0);
  EXPECT_EQ(codegen::descriptor_word(c, sd::input_size), 0);
  EXPECT_EQ(codegen::descriptor_word(c, sd::call_status), -1);
}

TEST_F(StorageTest, CallStatusDescriptorsChainTheParametersOfCallsAndTriggers) {
  c.statement_type = 5;
  const std::int32_t changed = table(70, 20);
  const std::int32_t tables = list({changed});
  const auto record = [&](std::initializer_list<std::pair<std::int32_t, std::int32_t>> words) {
    const std::int32_t r = qqwsal(&c, routine_call::size_words * 4);
    for (std::int32_t i = 0; i < routine_call::size_words; ++i) set_word(c, r, i, 0);
    for (const auto& [word, v] : words) set_word(c, r, word, v);
    return r;
  };
  const std::int32_t call = record({{callw::program, 300}, {callw::parameter_count, 2}});
  const std::int32_t trigger = record({{callw::program, 301}, {callw::kind, 1}, {callw::granularity, 1},
                                       {callw::old_row, changed}, {callw::new_row, changed}});
  set_word(c, call, callw::next, trigger);
  c.routine_calls = call;
  open_storage();
  // The table's area has to exist before qbccsd runs, because the trigger's row parameters are
  // byte offsets into its record buffer.
  qbctdl(&c, tables, 0);
  EXPECT_EQ(qbtbrw(&c), 1);  // the trigger reads the old row
  qbccsd(&c);

  const std::int32_t call_csd = get_word(c, call, callw::status_descriptor);
  const std::int32_t trigger_csd = get_word(c, trigger, callw::status_descriptor);
  EXPECT_EQ(codegen::descriptor_word(c, sd::call_status), call_csd);
  EXPECT_EQ(trigger_csd, call_csd + 9);
  EXPECT_EQ(codegen::block_word(c, trigger_csd + 9), -1);
  const Words call_words = block(call_csd, 9);
  EXPECT_EQ(call_words[0], 4);
  EXPECT_EQ(call_words[6], 300);
  // Word 3 differs between the two descriptors: here it leads to a block that starts with -1,
  // while the trigger's holds -1 itself. Building the descriptor also replaces the count of 2 in
  // the call record with -1.
  EXPECT_EQ(block(call_words[3], 1), (Words{-1}));
  EXPECT_EQ(get_word(c, call, callw::parameter_count), -1);
  // Two parameters: a chain of two entries.
  const std::int32_t in_first = call_words[2];
  const std::int32_t in_second = codegen::block_word(c, in_first);
  EXPECT_EQ(codegen::block_word(c, in_second), -1);

  const Words trigger_words = block(trigger_csd, 9);
  EXPECT_EQ(trigger_words[0], 5);
  EXPECT_EQ(trigger_words[3], -1);
  // OLD row first, from the saved second image; NEW row chained to it.
  const std::int32_t row = 4 * (qbgttd(&c, changed) - 1) + codegen::tda_header_bytes;
  const Words old_entry = block(trigger_words[2], 3);
  EXPECT_EQ((Words{old_entry[1], old_entry[2]}), (Words{row + 20, 20}));
  EXPECT_EQ(block(old_entry[0], 3), (Words{-1, row, 20}));
  c.routine_calls = 0;
}

}  // namespace
}  // namespace tavik::compiler::testing

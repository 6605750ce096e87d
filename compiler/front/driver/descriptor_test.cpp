// The result and parameter descriptor on trees built with the node constructors, and the
// caller's host-variable list.
#include "compiler/front/driver/descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_records.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"
#include "runtime/pool/sql_pool.h"
#include "types/cast/type_codes.h"

namespace tavik::compiler {
namespace {

namespace d = descriptor;
namespace di = descriptor::item;

// The builder methods make small statement trees in the context `c`, `build` turns a root into a
// descriptor, and `at`, `item_of` and `text_at` read the block back by byte offsets. The builders
// write into `c` as they go, `query` also setting the statement type, so a test creates its tree
// before it calls `build`.
class DescriptorTest : public testing::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    c.consumed_length = consumed_to_end;
    // With an empty tail name the text area ends after the item names, which the size sums of the
    // tests below count on. The one test that wants a tail sets it itself.
    c.tail_name[0] = '\0';
  }

  // The length is passed explicitly, so the view needs no terminating zero.
  std::int32_t text(std::string_view s) {
    return qqcstr(&c, reinterpret_cast<const std::uint8_t*>(s.data()), 0, static_cast<std::int32_t>(s.size()));
  }
  // Each `qqclst` call puts one element before the list so far, so the elements are taken from
  // last to first to keep the vector's order. An empty vector gives 0, the empty list.
  std::int32_t list(const std::vector<std::int32_t>& elements) {
    std::int32_t head = 0;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) head = qqclst(&c, head, *it);
    return head;
  }
  // A column of table 900 at the ordinal, of type INTEGER, updatable or not.
  std::int32_t column(std::int32_t ordinal, std::int32_t updatable, std::int32_t domain = -1) {
    const std::int32_t node = qqccmx(&c, nullptr, 0);
    set_word(c, node, expr::data_type, qqctyp(&c, ctype::integer, 10, 0, subcode::integer));
    set_word(c, node, expr::column::ordinal, ordinal);
    set_word(c, node, expr::column::table_id, 900);
    set_word(c, node, expr::column::updatable, updatable);
    // The default domain of -1 comes out as 0 in the item, while a value such as 66 is carried
    // over unchanged; the first test checks both.
    set_word(c, node, expr::column::statistics, qqcmsc(&c, domain, subcode::integer, 0, 0.0, 0.0));
    set_word(c, node, expr::non_negative, 0);
    return node;
  }
  std::int32_t item(std::int32_t value, std::string_view alias = {}) {
    return qqcsel(&c, select_item::kind_code::value, 0, value, alias.empty() ? 0 : text(alias), 0, 0);
  }
  std::int32_t host(std::string_view name, std::int32_t number) {
    const std::int32_t node = qqchox(&c, nullptr, text(name), 0, number);
    set_word(c, node, expr::data_type, qqctyp(&c, ctype::decimal, 7, 2, subcode::decimal));
    // Any recognisable value would do: 31 must reappear in word 7 of the parameter's item, the
    // word that holds the domain for a column.
    set_word(c, node, expr::host::analysis_25, 31);
    return node;
  }
  // A query statement over the select items, with the parameters and FOR UPDATE OF list.
  std::int32_t query(const std::vector<std::int32_t>& items, const std::vector<std::int32_t>& parameters,
                     const std::vector<std::int32_t>& for_update = {}) {
    const std::int32_t spec = qqcqus(&c, nullptr, 2, list(items), 0, 0, 0, 0, 0, 0);
    const std::int32_t root = qqcsqs(&c, nullptr, qqcses(&c, nullptr, spec, 0, list(for_update), 0));
    // The parameters hang on the root and not on the select node, so the same step serves
    // statements without a query, as in the INSERT test.
    set_word(c, root, stmt::root::host_variables, list(parameters));
    c.statement_type = 2;
    return root;
  }

  // The place 3 and 40 passed here is what the first test expects in header words 10 and 11.
  std::int32_t build(std::int32_t root) {
    std::int32_t handle = 0;
    qmcpsn(&c, &handle, root, 3, 40);
    return handle;
  }
  // Handles count from 1, hence the -1; 0 stands for no block and must not be passed here.
  const std::uint8_t* bytes_of(std::int32_t handle) const { return reinterpret_cast<const std::uint8_t*>(dbdyn2 + handle - 1); }
  std::int32_t at(std::int32_t handle, std::int32_t byte) const {
    std::int32_t v;
    // Copying the bytes puts no alignment or aliasing demand on the block. `byte` is a byte
    // offset, so word w is read at 4 * w.
    std::memcpy(&v, bytes_of(handle) + byte, sizeof v);
    return v;
  }
  // `n` counts from 0 through results and parameters together: with two columns and one host
  // variable, the parameter is item 2, at byte 68 + 2 * 36 = 140.
  std::array<std::int32_t, di::words> item_of(std::int32_t handle, std::int32_t n) const {
    std::array<std::int32_t, di::words> words;
    for (std::int32_t w = 0; w < di::words; ++w) words[static_cast<std::size_t>(w)] = at(handle, d::header_bytes + n * di::bytes + 4 * w);
    return words;
  }
  std::string text_at(std::int32_t handle, std::int32_t byte, std::int32_t length) const {
    return {reinterpret_cast<const char*>(bytes_of(handle) + byte), static_cast<std::size_t>(length)};
  }
};

// Two columns and one host variable. The block's size word is T / 4 + 1, one word more
// than T bytes when T is a multiple of 4: the reader copies that many words, so the block
// holds them and the bytes after T are zero.
TEST_F(DescriptorTest, QueryWithTwoColumnsAndOneHostVariable) {
  std::strcpy(c.tail_name.data(), "TAIL");
  const std::int32_t root = query({item(column(1, 1, 66), "ABC"), item(column(2, 0))}, {host("X", 1)});
  // Header, three items of 36 bytes, "ABC", "X" and "TAIL"; the column without an alias adds no
  // text. The sum is a multiple of 4 on purpose, so the block takes 184 / 4 + 1 = 47 words and
  // bytes 184 to 187 are the padding under test.
  const std::int32_t t = 68 + 108 + 3 + 1 + 4;  // 184
  const std::int32_t size_words = t / 4 + 1;

  // Let the block come from memory that held something else.
  std::int32_t stale = 0;
  dgspa2_c(dbdyn2, &stale, 4 * size_words);
  // The fill has to come before the block is given back. Without it, the zero check on the padding
  // could pass merely because the memory was still zero.
  std::memset(dbdyn2 + stale - 1, 0xEE, static_cast<std::size_t>(4 * size_words));
  dgspa2_c(dbdyn2, &stale, 0);

  const std::int32_t h = build(root);
  ASSERT_NE(h, 0);
  EXPECT_GE(sql_pool_record_words(dbdyn2, h), size_words);
  const std::array<std::int32_t, 17> header = {size_words, (68 + 3 * 36) / 4, size_words, 1, 9, 8, 9, 0, 0, 2,
                                               3, 40, 2, 1, 4, 4, 0};
  for (std::int32_t w = 0; w < 17; ++w) EXPECT_EQ(at(h, 4 * w), header[static_cast<std::size_t>(w)]) << "word " << w;
  for (std::int32_t b = t; b < 4 * size_words; ++b) EXPECT_EQ(bytes_of(h)[b], 0) << "byte " << b;

  // Columns are nullable here (the constructors start word 9 at 1): negative client codes.
  using Item = std::array<std::int32_t, di::words>;
  EXPECT_EQ(item_of(h, 0), (Item{-host_type::integer, 10, 0, 0, 3, 900, 1, 66, d::item_flag::updatable_column}));
  // An unnamed item still gets the current name offset, 3, with length 0, so the host variable
  // after it starts at 3 too. Name offsets count from the start of the text area, not of the
  // block.
  EXPECT_EQ(item_of(h, 1), (Item{-host_type::integer, 10, 0, 3, 0, 900, 2, 0, 1 + d::item_flag::column}));
  EXPECT_EQ(item_of(h, 2), (Item{-host_type::decimal, 7, 2, 3, 1, 0, 0, 31, 0}));
  EXPECT_EQ(text_at(h, 68 + 108, 8), "ABCXTAIL");
}

TEST_F(DescriptorTest, ForUpdateOfAddsToTheColumnFlags) {
  // This is a node of its own with the same table and ordinal as the first two select items, so
  // matching cannot rest on node identity.
  const std::int32_t listed = column(1, 1);
  const std::int32_t root = query({item(column(1, 1), "C"), item(column(1, 1)), item(column(2, 0)),
                                   item(qqcnux(&c, nullptr), "N")},
                                  {}, {listed});
  const std::int32_t h = build(root);
  EXPECT_EQ(item_of(h, 0)[di::flags], 30);
  // Items 0 and 1 differ only in the alias: a missing one adds 1 to the flags, giving 31 instead
  // of 30.
  EXPECT_EQ(item_of(h, 1)[di::flags], 31);
  EXPECT_EQ(item_of(h, 2)[di::flags], 11);
  EXPECT_EQ(item_of(h, 3)[di::flags], 0);
  EXPECT_EQ(at(h, d::parameter_count), 0);
}

// Only query statements have result items; parameters are listed by their numbers.
TEST_F(DescriptorTest, InsertHasOnlyParameters) {
  const std::int32_t insert = qqcins(&c, nullptr, 0, 0, 0, 0);
  const std::int32_t root = qqcsqs(&c, nullptr, insert);
  set_word(c, root, stmt::root::host_variables, list({host("A", 1), host("?", 2)}));
  c.statement_type = 3;
  const std::int32_t h = build(root);
  EXPECT_EQ(at(h, d::result_count), 0);
  EXPECT_EQ(at(h, d::parameter_count), 2);
  // A marker's "?" takes a byte of the text area like any host name, so it follows "A" at offset
  // 1.
  EXPECT_EQ(item_of(h, 1)[di::name_offset], 1);
  EXPECT_EQ(text_at(h, 68 + 72, 2), "A?");
  EXPECT_EQ(at(h, d::size_words), (68 + 72 + 2) / 4 + 1);
}

TEST_F(DescriptorTest, MalformedTreesAreInternalErrors) {
  const std::int32_t star = qqcsel(&c, select_item::kind_code::all_columns, 0, 0, 0, 0, 0);
  struct Case {
    std::int32_t root;
    std::int32_t code;
  };
  // In order: a select item still standing for all columns, a parameter entry that is no host
  // variable, and parameters numbered 1 and 3, which leave number 2 without an entry.
  const Case cases[] = {
      {query({star}, {}), -19253},
      {query({}, {qqcnux(&c, nullptr)}), -19249},
      {query({}, {host("A", 1), host("B", 3)}), -19213},
  };
  for (const Case& k : cases) {
    std::int32_t handle = 0;
    EXPECT_EQ(exit_code([&] { qmcpsn(&c, &handle, k.root, 0, 1); }), k.code);
    // A failed build leaves the caller's handle untouched.
    EXPECT_EQ(handle, 0);
  }
}

// ENTER: host variables are parameters typed CHAR(128) and CHAR(18); a literal is a result
// item whose text is its value, and results come first.
TEST_F(DescriptorTest, EnterDescribesItsTwoOperands) {
  const auto enter = [&](std::int32_t ident, std::int32_t password) {
    c.statement_type = 42;
    const std::int32_t root = qqcsqs(&c, nullptr, qqcetr(&c, nullptr, ident, password));
    std::int32_t handle = 0;
    qmcpse(&c, &handle, root, 0, 20);
    return handle;
  };
  std::int32_t h = enter(host("ID", 1), host("PW", 2));
  // Here the size is rounded up without a spare word: 144 bytes give 143 / 4 + 1 = 36 words, where
  // `qmcpsn` would record 37.
  EXPECT_EQ(at(h, d::size_words), (140 + 4 - 1) / 4 + 1);
  EXPECT_EQ(at(h, d::fixed_words), 35);
  EXPECT_EQ(at(h, d::result_count), 0);
  EXPECT_EQ(at(h, d::parameter_count), 2);
  EXPECT_EQ(item_of(h, 0)[di::client_type], -host_type::character);
  // `host` typed both nodes DECIMAL(7, 2), so the lengths 128 and 18 come from the operand's
  // position and not from its node.
  EXPECT_EQ(item_of(h, 0)[di::length], 128);
  EXPECT_EQ(item_of(h, 1)[di::length], 18);
  EXPECT_EQ(item_of(h, 1)[di::name_offset], 2);
  EXPECT_EQ(text_at(h, 140, 4), "IDPW");

  // A character value is stored as a 4-byte length followed by its characters.
  std::array<std::uint8_t, 4 + 5> value{};
  const std::int32_t length = 5;
  std::memcpy(value.data(), &length, 4);
  std::memcpy(value.data() + 4, "ALICE", 5);
  const std::int32_t literal = qqcvax(&c, nullptr, ctype::character, qqcdat(&c, value.data()), 0);
  h = enter(host("PW", 1), literal);
  EXPECT_EQ(at(h, d::result_count), 1);
  EXPECT_EQ(at(h, d::parameter_count), 1);
  // Items and texts are ordered differently: the literal's item comes first as a result, but its
  // text follows "PW" in operand order, hence offset 2.
  EXPECT_EQ(item_of(h, 0)[di::name_offset], 2);  // the literal's item first
  EXPECT_EQ(item_of(h, 0)[di::name_length], 5);
  EXPECT_EQ(item_of(h, 1)[di::length], 128);
  EXPECT_EQ(text_at(h, 140, 7), "PWALICE");
}

TEST_F(DescriptorTest, HostVariableTypes) {
  const std::array<std::int32_t, 10> hosts = {1, 10, 0, 2, 7, 2, 41, 100, 0, 0};
  // The context is given only a pointer, so the array has to outlive the calls that read it.
  c.host_variables = hosts.data();
  c.key_length = 0;
  c.key_item_count = 0;
  c.key_overflow = 0;
  qqshva(&c);
  const std::string key(reinterpret_cast<const char*>(c.key.data()), static_cast<std::size_t>(c.key_length));
  // Host types 1, 2 and 41 become compiler types 4, 3 and 33. The literal is split after each zero
  // so that a following digit is not read as part of the octal escape, and the length 22 is given
  // because the text contains zero bytes.
  EXPECT_EQ(key, std::string("4\0" "10\0" "0\0" "3\0" "7\0" "2\0" "33\0" "100\0" "0\0", 22));
  EXPECT_EQ(c.key_item_count, 9);

  std::array<std::int32_t, 4> type{};
  EXPECT_EQ(qqrhva(&c, type.data(), 2), 1);
  EXPECT_EQ(type, (std::array<std::int32_t, 4>{ctype::decimal, 7, 2, 0}));
  // The list has three entries, so the fourth meets the end mark.
  EXPECT_EQ(qqrhva(&c, type.data(), 4), 0);

  const std::array<std::int32_t, 7> bad = {3, 10, 0, 5, 10, 0, 0};
  c.host_variables = bad.data();
  EXPECT_EQ(exit_code([&] { qqrhva(&c, type.data(), 2); }), -19256);
  EXPECT_EQ(exit_code([&] { qqshva(&c); }), -19256);
}

}  // namespace
}  // namespace tavik::compiler

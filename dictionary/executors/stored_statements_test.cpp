/*
 * Tests the calls that enter, store, read back and remove stored statements, using catalog rows
 * and programs built by hand in the pool. The fixture builds a program block, opens a statement
 * object over it, enters a name to get an id and stores program, source and descriptor under that
 * id. Results are checked from two sides: through the reader calls and by looking at the catalog
 * rows themselves. Entering, storing and looking at rows need an open dictionary work, so a test
 * that has committed opens another with `work_as` before it goes on with them.
 */
#include "dictionary/executors/stored_statements.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "exec/dt2/dump_layout.h"
#include "services/sequences/sequences.h"

namespace tavik::testing::stored_statements_test {
namespace {

namespace st = dictionary::statements;
namespace sd = exec::section_descriptor;
namespace csd = exec::csd;

using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// A call of a hand-made program: the CSDSTG's storage word, the statement it calls, or a
// recursive call of routine `pgmid`.
struct CallOf {
  // Counted from the start of the caller's storage, not of its program block. Two calls in one
  // program need places that do not overlap, such as words 0 and 8 in the end-to-end test.
  std::int32_t storage_word;
  // Pool address of the called statement object. 0 makes the call recursive, and `pgmid` then says
  // which routine is meant.
  std::int32_t called = 0;
  std::int32_t pgmid = 0;
};

// Written into the program's header by `program` and expected back from `info`.
constexpr std::int32_t statement_type = 7;
// Included in a program's length: a block asked for with 250 words has 218 in front of its storage
// and 32 in it.
constexpr std::int32_t storage_words = 32;

// The store runs in the dictionary work of the thread's session as ident ADAM, who owns
// schema S; EVE owns schema E.
class StoredStatements : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("EXEC_STATEMENTS"),   sysid_of("STATEMENT_DESCRIPTORS"), sysid_of("STATEMENT_ROUTINE_USE"),
            sysid_of("SOURCE_DEFINITION"), sysid_of("OBJECT_OBJECT_USE"),     sysid_of("OBJECT_COLUMN_USE"),
            sysid_of("SCHEMATA")};
  }
  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    // An ASSERT that fails in the base's SetUp returns from that function alone, so the failure
    // has to be asked for before the session is used here.
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    schema_row(900, "ADAM", "S");
    schema_row(901, "EVE", "E");
    // A schema named like its owner: the one meant when ADAM enters or looks up a statement
    // without a schema.
    schema_row(902, "ADAM", "ADAM");
    end();
    work_as("ADAM");
  }

  // The ident changes before the work begins, so that the work runs under the new name. The
  // callers here commit or end an open work first.
  void work_as(std::string_view ident) {
    as_ident(ident);
    begin();
  }
  // A failing ASSERT in a void helper leaves the helper but not the test, which goes on after a
  // failed commit.
  void commit() {
    std::array<std::int32_t, 2> s{0, usr_};
    ddetr3(s.data());
    ASSERT_EQ(s[0], 0);
  }
  // Puts the schema straight into OBJECTS. OBJECT_SCHEMA carries the owner, OBJECT_NAME the
  // schema's own name.
  void schema_row(std::int32_t id, std::string_view owner, std::string_view name) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", std::string(owner)},
                    {"OBJECT_NAME", std::string(name)}});
  }

  // A program block of `words` words in the pool (section `section`), its storage at its
  // end, calling `calls`; its other words numbered.
  static std::int32_t program(std::int32_t words, std::int32_t section, const std::vector<CallOf>& calls = {}) {
    // The call list starts right behind the zeroed header, and `code` is both the length in front
    // of the storage and the storage's offset. `words` is therefore a minimum: a call list that
    // does not fit pushes the storage back. With 250 words and no calls the storage starts at word
    // 218.
    const std::int32_t list = sd::image_words;
    const std::int32_t code = std::max(words - storage_words, list + csd::words * static_cast<std::int32_t>(calls.size()) + 1);
    const std::int32_t p = pool_allocate(code + storage_words);
    // Differing values let a piece that was stored in the wrong place or order show up when the
    // program is read back; zeroes would hide it.
    for (std::int32_t k = 0; k < code + storage_words; ++k) pw(p, k) = 70000 + k;
    // No tables, parameters or compounds.
    for (std::int32_t k = 0; k < sd::image_words; ++k) pw(p, k) = 0;
    pw(p, sd::section_id) = section;
    pw(p, sd::program_type) = statement_type;
    pw(p, sd::program_start) = list;
    pw(p, sd::storage_offset) = code;
    pw(p, sd::storage_size) = storage_words;
    // -1 stands for a program without calls, otherwise this is the word offset of its first call
    // entry.
    pw(p, sd::call_status) = calls.empty() ? -1 : list;
    std::int32_t at = list;
    for (const CallOf& c : calls) {
      for (std::int32_t k = 0; k < csd::words; ++k) pw(p, at + k) = 0;
      pw(p, at + csd::type) = 3;
      pw(p, at + csd::csdstg) = c.storage_word;
      pw(p, at + csd::called_program) = c.pgmid;
      // A recursive call finds its routine by the id in the CSD, another one by the statement
      // address put into the caller's storage below.
      pw(p, at + csd::recursive) = c.called == 0 ? 1 : 0;
      pw(p, code + c.storage_word + csd::csdstg_stm) = 0;
      pw(p, code + c.storage_word + csd::csdstg_original_stm) = c.called;
      pw(p, code + c.storage_word + csd::csdstg_recursive) = c.called == 0 ? 1 : 0;
      at += csd::words;
    }
    // Closes the list behind its last call. Without calls the mark stands right at `list`.
    pw(p, at + csd::type) = csd::end;
    return p;
  }
  // A statement object of the session over program p, opened.
  std::int32_t statement(std::int32_t p) {
    const std::int32_t s = pool_allocate(stm::words);
    for (std::int32_t k = 0; k < stm::words; ++k) pw(s, k) = 0;
    pw(s, stm::status) = stm::status_loaded;
    pw(s, stm::lvl) = pw(usr_, usr_block::lvl);
    pw(s, stm::active_com) = s + stm::com;
    pw(s, stm::sd) = p;
    // Pool addresses worked out from offsets in the program's header, so `program` must have
    // filled that in before.
    pw(s, stm::pgm) = p + pw(p, sd::program_start);
    pw(s, stm::stg) = p + pw(p, sd::storage_offset);
    // The first word carries the mode in and the result out, which is why the same word is
    // compared with 0 after the call.
    std::int32_t block[3] = {no_bookkeeping, usr_, s};
    dsost3(block);
    EXPECT_EQ(block[0], 0);
    return s;
  }
  // A copy, which still shows the words of this moment after a later store has changed the
  // program.
  static std::vector<std::int32_t> words_of(std::int32_t p, std::int32_t n) {
    return {&pw(p, 0), &pw(p, 0) + n};
  }
  // The storage is the last part of a program, so the end of one is the end of the other.
  static std::int32_t length_in_words(std::int32_t p) { return pw(p, sd::storage_offset) + pw(p, sd::storage_size); }

  // --- The routines ---
  std::pair<std::int32_t, std::int32_t> enter(std::string_view schema, std::string_view name) {
    // The schema is passed in a buffer of its own, because the call writes the default schema back
    // when none is given.
    std::array<std::uint8_t, 128> buffer{};
    std::ranges::copy(schema, buffer.begin());
    std::int32_t length = length_of(schema);
    std::int32_t id = 0;
    auto s = status();
    ddccrstm3_c(s.data(), buffer.data(), &length, bytes_of(name), length_of(name), &id);
    return {s[0], id};
  }
  std::int32_t store(std::int32_t stm_object, std::int32_t id, std::string_view source,
                     const std::vector<std::int32_t>& descriptor, std::int32_t mode = 1, std::int32_t entry = 0) {
    // The text goes in its national form, but its length is counted in characters of `source`, not
    // in bytes.
    const std::string text = national(source);
    // `entry` is the call's mode word on entry: 0 stores a program mode for the first time, 1
    // replaces the program of a mode that is already there.
    std::array<std::int32_t, 3> s{entry, usr_, stm_object};
    ddcinstm3_c(s.data(), id, mode, bytes_of(text), length_of(source), descriptor.data());
    return s[0];
  }
  // Enters and stores statement `name` of `schema` over program p; `stored` the program's
  // words as they are stored (the routine walk then links the called statements in it).
  std::int32_t create(std::string_view name, std::int32_t p, std::string_view source = "SELECT 1",
                      std::vector<std::int32_t>* stored = nullptr, std::string_view schema = "S") {
    const auto [r, id] = enter(schema, name);
    EXPECT_EQ(r, 0) << name;
    const std::int32_t object = statement(p);
    if (stored != nullptr) *stored = words_of(p, length_in_words(p));
    // The tests that read statements back expect this same descriptor: three words, the first of
    // them their count.
    EXPECT_EQ(store(object, id, source, {3, 11, 12}), 0) << name;
    return id;
  }
  // Called in two ways: with an id and no schema for one statement, or with id 0 and a schema for
  // the statements in it. A null `restrict_flag` drops without RESTRICT. Result 1 means that
  // nothing was left to remove.
  std::int32_t remove(std::int32_t id, std::string_view schema = "", const std::int32_t* restrict_flag = nullptr) {
    auto s = status();
    ddremstm1_c(s.data(), id, bytes_of(schema), length_of(schema), restrict_flag);
    return s[0];
  }
  // Both lengths are in bytes, so a program of 250 words shows as 1,000. `info` clears the fields
  // first, and those that the call does not fill stay 0.
  struct Info {
    std::int32_t result, id, type, program_length, descriptor_length;
  };
  Info info(std::string_view schema, std::string_view name, std::int32_t mode = 1) {
    Info i{};
    auto s = status();
    ddgetstminfo3_c(s.data(), bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), mode, &i.id,
                    &i.type, &i.program_length, &i.descriptor_length);
    i.result = s[0];
    return i;
  }

  // Gives length and version of one stored piece, or nothing when the row is missing, which the
  // tests use to count pieces. The length in piece 1 is that of the whole program; piece 2 has
  // NULL there.
  std::optional<std::vector<Value>> program_row(std::int32_t id, std::int32_t type, std::int32_t seqno,
                                                std::int32_t mode = 1) {
    return seen("STATEMENT_DESCRIPTORS",
                {{"STATEMENT_SYSID", id}, {"DESC_TYPE", type}, {"DESC_MODE", mode}, {"DESC_SEQNO", seqno}},
                {{"DESC_CODE_LENGTH", 0}, {"DESC_VERSION", 0}});
  }
  std::optional<std::vector<Value>> source_row(std::int32_t id, std::int32_t seqno) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "STATEMENT"}, {"SEQUENCE_NO", seqno}},
                {{"SOURCE_DEFINITION", ""}});
  }
  std::optional<std::vector<Value>> use_row(std::int32_t id, std::int32_t seqno) {
    return seen("STATEMENT_ROUTINE_USE", {{"STATEMENT_SYSID", id}, {"USE_SEQNO", seqno}},
                {{"USE_LEVEL", 0}, {"ROUTINE_SYSID", 0}});
  }
  std::optional<std::vector<Value>> exec_row(std::int32_t id) {
    return seen("EXEC_STATEMENTS", {{"STATEMENT_SYSID", id}},
                {{"STATEMENT_TYPE", 0}, {"STATEMENT_SOU_LENGTH", 0}, {"STATEMENT_SOURCE", ""}});
  }
};

// --- Entering and storing ----------------------------------------------------------------------

TEST_F(StoredStatements, EnterAndStoreRefusals) {
  // Stored in mode 1, so that the first case below, a plain store of the same id and mode, has
  // something to collide with.
  const std::int32_t id = create("Q", program(60, 0));
  EXPECT_EQ(enter("S", "Q").first, st::code::name_taken);
  EXPECT_EQ(enter("E", "Q2").first, st::code::not_owner);
  // SYSTEM belongs to the system: outside the generator's start another ident may not use it.
  EXPECT_EQ(enter("SYSTEM", "Q3").first, st::code::not_owner);
  // No schema: the default schema, handed back.
  std::array<std::uint8_t, 128> schema{};
  // 0 asks for the default schema, and the same variable brings back the length of the name found,
  // 4 for ADAM.
  std::int32_t schema_length = 0;
  std::int32_t other = 0;
  auto s = status();
  ddccrstm3_c(s.data(), schema.data(), &schema_length, bytes_of("Q4"), 2, &other);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(std::string(schema.begin(), schema.begin() + schema_length), "ADAM");
  struct Case {
    std::int32_t id, mode;
  };
  // Mode 1 of `id` is already taken. Modes 3 and 0 are tried on a statement that has no program
  // yet, so that a collision cannot be the reason for the refusal.
  for (const Case c : {Case{id, 1}, Case{other, 3}, Case{other, 0}}) {
    EXPECT_EQ(store(statement(program(60, 0)), c.id, "X", {1}, c.mode), -19089) << c.id << " " << c.mode;
  }
  // A statement object that is not the session's.
  EXPECT_EQ(store(0, other, "X", {1}), -19039);
  // While the generator runs, the system's own schema is open to it.
  std::int32_t& mode = pw(en::system_record(), sys::mode);
  // The mode stands in the system record, outside this test's own data, and is put back at the
  // end. The checks in between are EXPECT and not ASSERT, so a failure does not skip that.
  const std::int32_t kept = mode;
  mode = en::start_mode::generator;
  EXPECT_EQ(enter("SYSTEM", "Q5").first, 0);
  // Generator mode opens the system's schema alone; EVE's stays closed to ADAM.
  EXPECT_EQ(enter("E", "Q6").first, st::code::not_owner);
  mode = kept;
}

TEST_F(StoredStatements, RestoreReplacesTheProgramOfOneMode) {
  // Both modes start from this 60-word program, so the 240 bytes still found for mode 1 further
  // down show that replacing mode 2 left it alone.
  const std::int32_t p = program(60, 0);
  const std::int32_t id = create("M", p, "SELECT 3");
  // The second mode of a new statement comes without a source.
  EXPECT_EQ(store(statement(p), id, "", {2, 9}, 2), 0);
  const auto modes = [&] {
    std::array<std::int32_t, 4> r{};
    auto s = status();
    ddgetstmlen2_c(s.data(), bytes_of("S"), 1, bytes_of("M"), 1, &r[1], &r[2], &r[3]);
    r[0] = s[0];
    return r;
  };
  // The last value is 3 when modes 1 and 2 are both stored.
  EXPECT_EQ(modes(), (std::array<std::int32_t, 4>{0, id, 8, 3}));
  // Recompiled in mode 2: a longer program replaces that mode's rows only.
  EXPECT_EQ(store(statement(program(300, 0)), id, "", {7}, 2, 1), 0);
  // 300 words are 1,200 bytes: a piece of 1,000 and one of 200, with the whole length in the first
  // row.
  EXPECT_EQ(program_row(id, st::program_kind, 1, 2), (std::vector<Value>{1200, 1}));
  EXPECT_TRUE(program_row(id, st::program_kind, 2, 2));
  EXPECT_EQ(program_row(id, st::program_kind, 1, 1), (std::vector<Value>{240, 1}));
  // Still the 8 bytes of {2, 9}: the {7} passed along with the replacing program does not take the
  // descriptor's place.
  EXPECT_EQ(program_row(id, st::descriptor_kind, 1, 2), (std::vector<Value>{8, 1}));
  // Only an owner of the statement's schema may alter it.
  commit();
  work_as("EVE");
  EXPECT_EQ(modes()[0], st::code::not_found);
}

TEST_F(StoredStatements, SourcesInlineAndInPieces) {
  struct Case {
    std::int32_t characters;
    bool inline_source;
    std::int32_t rows;
  };
  // At 400 characters the source also stands in EXEC_STATEMENTS itself, at 401 the column there is
  // NULL. SOURCE_DEFINITION has its rows in both cases, three of them for 1,700 characters.
  for (const Case c : {Case{400, true, 1}, Case{401, false, 1}, Case{1700, false, 3}}) {
    std::string source;
    // Changing letters instead of one repeated, so that misplaced pieces can show in the
    // comparison.
    for (std::int32_t k = 0; k < c.characters; ++k) source += static_cast<char>('A' + k % 26);
    const std::string name = "SRC" + std::to_string(c.characters);
    const std::int32_t id = create(name, program(60, 0), source);
    const auto row = exec_row(id);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ((*row)[1], Value{c.characters});
    EXPECT_EQ((*row)[2], c.inline_source ? Value{national(source)} : Value{Null{}}) << name;
    // The number after the last expected row is tried too, to see that nothing more was written.
    for (std::int32_t n = 1; n <= c.rows + 1; ++n) EXPECT_EQ(source_row(id, n).has_value(), n <= c.rows) << name << n;
    // National text takes three bytes for a character here: 400 characters come back as 1,200
    // bytes.
    std::vector<std::uint8_t> text(static_cast<std::size_t>(c.characters) * 3);
    auto s = status();
    ddgetstmsou2_c(s.data(), id, text.data(), c.characters);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(std::string(text.begin(), text.end()), national(source)) << name;
  }
}

TEST_F(StoredStatements, ProgramsCutIntoPiecesOfAThousandBytes) {
  // Programs are whole words: 1,000 bytes and the next length a program can have.
  struct Case {
    std::int32_t words, rows;
  };
  // 250 words fill one piece exactly, which must not lead to an empty second one. 251 words are
  // 1,004 bytes and leave 4 for piece 2.
  for (const Case c : {Case{250, 1}, Case{251, 2}}) {
    const std::int32_t p = program(c.words, 0);
    const std::string name = "P" + std::to_string(c.words);
    const std::int32_t id = create(name, p);
    EXPECT_EQ(program_row(id, st::program_kind, 1), (std::vector<Value>{c.words * 4, 1})) << name;
    for (std::int32_t n = 2; n <= 3; ++n) {
      EXPECT_EQ(program_row(id, st::program_kind, n).has_value(), n <= c.rows) << name << n;
    }
    if (c.rows == 2) {
      EXPECT_EQ(program_row(id, st::program_kind, 2), (std::vector<Value>{Null{}, 1}));
    }
    commit();
    const Info i = info("S", name);
    ASSERT_EQ(i.result, 0) << name;
    EXPECT_EQ(i.program_length, c.words * 4);
    EXPECT_EQ(i.type, statement_type);
    // Filled with -1 and not 0, so that a word the call leaves unwritten is not mistaken for one
    // of the header's zeroes.
    std::vector<std::int32_t> back(static_cast<std::size_t>(c.words), -1);
    std::vector<std::int32_t> descriptor(3, -1);
    auto s = status();
    ddgetstm3_c(s.data(), id, 1, i.program_length, i.descriptor_length, back.data(), descriptor.data());
    EXPECT_EQ(s[0], 0);
    // The program in the pool can still serve as the model after the store, since it calls nothing
    // and nothing was linked into it.
    EXPECT_EQ(back, words_of(p, c.words)) << name;
    EXPECT_EQ(descriptor, (std::vector<std::int32_t>{3, 11, 12}));
    // The commit above ended the work, and the next turn of the loop creates another statement.
    work_as("ADAM");
  }
}

TEST_F(StoredStatements, ReadersRefuseAnotherVersionAnotherModeAndNoRight) {
  const std::int32_t id = create("V", program(60, 0));
  const std::int32_t mine = create("MINE", program(60, 0));
  create("OWN", program(60, 0), "SELECT 2", nullptr, "ADAM");
  commit();
  // Without a schema: the statement of the schema named like the ident.
  EXPECT_EQ(info("", "OWN").result, 0);
  EXPECT_EQ(info("", "MINE").result, st::code::not_found);
  // Another ident's schema needs a STATEMENT usage row for the ident or PUBLIC.
  as_ident("EVE");
  EXPECT_EQ(info("S", "MINE").result, st::code::not_found);
  EXPECT_EQ(info("", "OWN").result, st::code::not_found);
  work_as("EVE");
  // The right is put in as a catalog row. It names PUBLIC and not EVE, so her next lookup shows
  // that a right for everyone reaches her.
  put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", mine},
                           {"OBJECT_PRIVILEGE", "STATEMENT"},
                           {"GRANTEE", "PUBLIC"},
                           {"GRANTOR", "ADAM"},
                           {"IS_GRANTABLE", "NO"}});
  commit();
  EXPECT_EQ(info("S", "MINE").result, 0);
  as_ident("ADAM");
  // MINE has a program in mode 1 alone. It is found but has nothing for mode 2, which gets another
  // code than an unknown name.
  EXPECT_EQ(info("S", "MINE", 2).result, st::code::info_not_in_mode);
  EXPECT_EQ(info("S", "NONE").result, st::code::not_found);
  // A program row of version 2.
  work_as("ADAM");
  std::string code(1000, 'x');
  // The descriptor row that follows has version 1, so the refusal can be put down to the program
  // row's version.
  put("STATEMENT_DESCRIPTORS", {{"STATEMENT_SYSID", id},
                                {"DESC_TYPE", st::program_kind},
                                {"DESC_MODE", 2},
                                {"DESC_SEQNO", 1},
                                {"DESC_VERSION", 2},
                                {"DESC_CODE_LENGTH", 1000},
                                {"DESC_CODE", code}});
  put("STATEMENT_DESCRIPTORS", {{"STATEMENT_SYSID", id},
                                {"DESC_TYPE", st::descriptor_kind},
                                {"DESC_MODE", 2},
                                {"DESC_SEQNO", 1},
                                {"DESC_VERSION", 1},
                                {"DESC_CODE_LENGTH", 12},
                                {"DESC_CODE", code}});
  commit();
  EXPECT_EQ(info("S", "V", 2).result, st::code::info_other_version);
}

TEST_F(StoredStatements, DropSchemaWithRestrictDeletesNothing) {
  const std::int32_t id = create("R", program(60, 0));
  const std::int32_t restrict_flag = 1;
  EXPECT_EQ(remove(0, "S", &restrict_flag), st::code::schema_not_empty);
  EXPECT_TRUE(exec_row(id));
  EXPECT_TRUE(program_row(id, st::program_kind, 1));
  // Without it the scan removes the schema's statements and ends with 1, as for a schema
  // without any.
  EXPECT_EQ(remove(0, "S"), 1);
  EXPECT_FALSE(exec_row(id));
  // With nothing left there is nothing for RESTRICT to refuse, and the call ends with 1 like the
  // scan before it.
  EXPECT_EQ(remove(0, "S", &restrict_flag), 1);
  EXPECT_EQ(remove(id), 1);
}

// --- End to end ----------------------------------------------------------------------------------

TEST_F(StoredStatements, StoreReadBackAndRemoveWithRoutineUses) {
  // R1 (section 1: given a new id) and R2 (section 5002, which calls itself recursively).
  const std::int32_t r1p = program(40, 1);
  const std::int32_t r2p = program(300, 5002, {CallOf{0, 0, 5002}});
  const std::int32_t r1 = statement(r1p);
  const std::int32_t r2 = statement(r2p);
  // R1 and R2 must be statement objects by now, because their addresses go into this program's
  // storage.
  const std::int32_t top = program(80, 0, {CallOf{0, r1}, CallOf{8, r2}});
  std::vector<std::int32_t> stored;
  const std::int32_t id = create("E2E", top, "SELECT * FROM T", &stored);
  commit();

  // Read back: program, descriptor, source and the routine uses with their programs.
  const Info i = info("S", "E2E");
  ASSERT_EQ(i.result, 0);
  EXPECT_EQ(i.id, id);
  std::vector<std::int32_t> back(static_cast<std::size_t>(length_in_words(top)));
  std::vector<std::int32_t> descriptor(3);
  auto s = status();
  ddgetstm3_c(s.data(), id, 1, i.program_length, i.descriptor_length, back.data(), descriptor.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(back, stored);
  EXPECT_EQ(descriptor, (std::vector<std::int32_t>{3, 11, 12}));
  std::string source(15 * 3, ' ');
  s = status();
  work_as("ADAM");
  ddgetstmsou2_c(s.data(), id, reinterpret_cast<std::uint8_t*>(source.data()), 15);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(source, national("SELECT * FROM T"));
  commit();
  struct Use {
    std::int32_t level;
    std::int32_t program;
  };
  std::int32_t r1_id = 0;
  // In the order of the use numbers: the two direct calls at level 1, then R2's call of itself at
  // level 2.
  const std::array<Use, 3> uses = {Use{1, r1p}, Use{1, r2p}, Use{2, r2p}};
  for (std::int32_t n = 1; n <= 3; ++n) {
    const Use& u = uses[static_cast<std::size_t>(n - 1)];
    std::int32_t level = 0;
    std::int32_t routine = 0;
    std::int32_t length = 0;
    s = status();
    ddgetsdrefinfo3_c(s.data(), id, 1, n, &level, &routine, &length);
    ASSERT_EQ(s[0], 0) << n;
    EXPECT_EQ(level, u.level) << n;
    // The store gives R1 its id, so it is taken from the first use and kept for the check that the
    // program is gone after the removal.
    if (n == 1) r1_id = routine;
    EXPECT_EQ(routine, n == 1 ? r1_id : 5002) << n;
    EXPECT_GT(routine, 1);
    // The length comes in bytes and the buffer is in words: 1,200 gives 300.
    std::vector<std::int32_t> code(static_cast<std::size_t>(length / 4));
    s = status();
    ddgetsdref3_c(s.data(), routine, 1, length, code.data());
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(code, words_of(u.program, length_in_words(u.program))) << n;
  }
  s = status();
  std::int32_t level = 0, routine = 0, length = 0;
  // Asking past the last use is answered with 1, an end and not an error.
  ddgetsdrefinfo3_c(s.data(), id, 1, 4, &level, &routine, &length);
  EXPECT_EQ(s[0], 1);
  // The recursive call stored R2's program once: 1,200 bytes in two rows.
  work_as("ADAM");
  EXPECT_EQ(program_row(5002, st::program_kind, 1), (std::vector<Value>{1200, 1}));
  EXPECT_TRUE(program_row(5002, st::program_kind, 2));
  EXPECT_FALSE(program_row(5002, st::program_kind, 3));

  // A second statement calls R2 too.
  const std::int32_t r2_again = statement(r2p);
  const std::int32_t other = create("OTHER", program(80, 0, {CallOf{0, r2_again}}));
  EXPECT_EQ(use_row(other, 1), (std::vector<Value>{1, 5002}));

  EXPECT_EQ(remove(id), 0);
  commit();
  work_as("ADAM");
  EXPECT_FALSE(seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}));
  EXPECT_FALSE(exec_row(id));
  EXPECT_FALSE(source_row(id, 1));
  EXPECT_FALSE(seen("USAGE_PRIVILEGES",
                    {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "STATEMENT"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}},
                    {{"IS_GRANTABLE", ""}}));
  EXPECT_FALSE(program_row(id, st::program_kind, 1));
  EXPECT_FALSE(program_row(id, st::descriptor_kind, 1));
  for (std::int32_t n = 1; n <= 3; ++n) EXPECT_FALSE(use_row(id, n)) << n;
  EXPECT_FALSE(program_row(r1_id, st::program_kind, 1));
  // The routine the other statement still calls keeps its program.
  EXPECT_TRUE(program_row(5002, st::program_kind, 1));
  EXPECT_TRUE(program_row(5002, st::program_kind, 2));
  EXPECT_EQ(remove(other), 0);
  // Its last caller is gone, and the program goes with it: how long a routine's program is kept
  // depends on who still calls it, not on who stored it first.
  EXPECT_FALSE(program_row(5002, st::program_kind, 1));
}

}  // namespace
}  // namespace tavik::testing::stored_statements_test

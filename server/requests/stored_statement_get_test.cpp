/*
 * Stores hand-built programs in a test catalog, runs EXECUTE STATEMENT on them through `dqgst2_c`
 * and checks what ends up in the pool. `program_words` and `descriptor_words` make the stored
 * images, the fixture's set-up files them under schema S, and `execute` plays the compile driver
 * for one request. A first execution reads the catalog and publishes; later ones share that
 * program but get statement objects of their own. Tests compare the part of a program before its
 * data area, since the data area differs from statement to statement, and release the statements
 * they took.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/stored_statements.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/primitives/routines.h"
#include "exec/da2/mae_program.h"
#include "exec/dt2/dump_layout.h"
#include "psm/spcom3.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_unit.h"
#include "server/requests/diagnostics.h"
#include "server/requests/routine_program.h"
#include "services/sequences/sequences.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::testing::stored_statement_get_test {
namespace {

namespace cu = server::requests::compile_unit;
namespace cw = server::requests::compile_work;
namespace crec = server::requests::compile_record;
namespace sd = exec::section_descriptor;
namespace csd = exec::csd;

// The catalog gets a program for this routine but no text, so `dqpsm2_c` answers `no_text` and
// `attach_routine` reads the stored program back.
constexpr std::int32_t routine_id = 5077;
// A procedure of schema S whose text the catalog holds.
constexpr std::int32_t defined_routine = 5078;
constexpr std::string_view defined_text =
    "CREATE PROCEDURE R(IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END";
// Not one of the classes 77, 84 and 85 that `kept_private` holds back, so the statement is
// published and a second execution can find it in the pool.
constexpr std::int32_t statement_class = 2;
constexpr std::int32_t storage_words = 16;
// Word offset of the call slot inside the data area. Every entry `program_words` writes names this
// same slot, so `attach_routines` would skip a second entry as already seen; the programs built
// here call one routine at most.
constexpr std::int32_t call_slot = 4;
constexpr std::int32_t unknown_statement = -12640;

// A program as the catalog stores it: the header, its call list, code words, then the data
// area; a call's slot holds a statement, as the store found it.
std::vector<std::int32_t> program_words(std::int32_t section, std::vector<std::int32_t> called_routines) {
  const std::int32_t list = sd::image_words;
  // Offset of the data area: the call list, one word for the end mark and three zero words come
  // before it. The record is 16 words longer than this offset, so storage ends exactly at the
  // record's end, the limit `program_fits` accepts.
  const std::int32_t code = list + csd::words * static_cast<std::int32_t>(called_routines.size()) + 1 + 3;
  std::vector<std::int32_t> p(static_cast<std::size_t>(code + storage_words), 0);
  p[sd::section_id] = section;
  p[sd::program_type] = 7;
  p[sd::program_start] = list;
  p[sd::storage_offset] = code;
  p[sd::storage_size] = storage_words;
  // `list_start` takes an offset below the header size as no list, so -1 makes the walk leave this
  // program at once.
  p[sd::call_status] = called_routines.empty() ? -1 : list;
  std::int32_t at = list;
  for (const std::int32_t r : called_routines) {
    p[static_cast<std::size_t>(at + csd::type)] = 3;
    p[static_cast<std::size_t>(at + csd::csdstg)] = call_slot;
    p[static_cast<std::size_t>(at + csd::called_program)] = r;
    // The value must be positive, because `attach_routines` passes over a slot that holds 0 or
    // less. It stands for a statement of the storing session and has to be replaced when the
    // program is loaded.
    p[static_cast<std::size_t>(code + call_slot + csd::csdstg_original_stm)] = 12345;
    p[static_cast<std::size_t>(code + call_slot + csd::csdstg_stm)] = 12345;
    at += csd::words;
  }
  // The walk through the call list stops at this mark; it is written even when the list is empty.
  p[static_cast<std::size_t>(at + csd::type)] = csd::end;
  return p;
}

// A 17-word descriptor of one section without entries.
std::vector<std::int32_t> descriptor_words() {
  // The first test finds the length 17 and the class from word 9 again in the reply, which shows
  // that the descriptor reached the client's record.
  std::vector<std::int32_t> d(17, 0);
  d[0] = d[1] = d[2] = 17;
  d[3] = 1;
  d[4] = 9;
  d[5] = 8;
  d[6] = 9;
  d[9] = statement_class;
  return d;
}

std::vector<std::uint8_t> national(std::string_view sql) {
  std::vector<std::uint8_t> t;
  // Three bytes a character, high bytes first: 'S' becomes 0, 0, 83. Offsets and lengths handed to
  // the requests count characters, and `dqgst2_c` multiplies them by three.
  for (const char ch : sql) t.insert(t.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  return t;
}

// Statement S.RUNS, stored in the plain form only, calls routine 5077 through one slot.
class StoredStatementGet : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("EXEC_STATEMENTS"),   sysid_of("STATEMENT_DESCRIPTORS"), sysid_of("STATEMENT_ROUTINE_USE"),
            sysid_of("SOURCE_DEFINITION"), sysid_of("OBJECT_OBJECT_USE"),     sysid_of("OBJECT_COLUMN_USE"),
            sysid_of("SCHEMATA")};
  }
  // The order matters: the schema row comes before the statement created in it, and `ddccrstm3_c`
  // supplies the id under which the program and its routine use are then stored.
  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    put("OBJECTS", {{"OBJECT_SYSID", 900},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", "S"}});
    end();
    as_ident("ADAM");
    begin();
    std::array<std::uint8_t, 128> schema{'S'};
    std::int32_t schema_length = 1;
    auto s = status();
    ddccrstm3_c(s.data(), schema.data(), &schema_length, reinterpret_cast<const std::uint8_t*>("RUNS"), 4, &id_);
    ASSERT_EQ(s[0], 0);
    top_ = program_words(0, {routine_id});
    routine_ = program_words(routine_id, {});
    const std::vector<std::int32_t> descriptor = descriptor_words();
    const std::vector<std::uint8_t> source = national("SELECT 1");
    s = status();
    // The last argument is the source length in characters, 8 for "SELECT 1", not its 24 bytes.
    ddstostm1_c(s.data(), id_, 1, top_.data(), descriptor.data(), source.data(), 8);
    ASSERT_EQ(s[0], 0);
    s = status();
    // Filed as the first use, at depth 1. `attach_routines` expects that depth for a call made by
    // the statement's own program and otherwise answers with an unexpected catalog error.
    ddstosd1_c(s.data(), id_, 1, 1, 1, routine_id, routine_.data());
    ASSERT_EQ(s[0], 0);
    end();
  }

  // Procedure S.R with its text, and statement S.CALLS calling it, stored with a stand-in
  // program for it that the catalog's text must win over.
  void define_routine_and_caller() {
    begin();
    put("OBJECTS", {{"OBJECT_SYSID", defined_routine},
                    {"OBJECT_TYPE", "PROCEDURE"},
                    {"OBJECT_SCHEMA", "S"},
                    {"OBJECT_NAME", "R"}});
    const std::vector<std::uint8_t> text = national(defined_text);
    next_statement();
    auto s = status();
    ddiso1_c(s.data(), defined_routine, dictionary::primitives::source_type::routine, text.data(), 0,
             static_cast<std::int32_t>(defined_text.size()), nullptr, 0);
    ASSERT_EQ(s[0], 0);
    std::array<std::uint8_t, 128> schema{'S'};
    std::int32_t schema_length = 1;
    s = status();
    ddccrstm3_c(s.data(), schema.data(), &schema_length, reinterpret_cast<const std::uint8_t*>("CALLS"), 5,
                &calls_id_);
    ASSERT_EQ(s[0], 0);
    const std::vector<std::int32_t> top = program_words(0, {defined_routine});
    const std::vector<std::int32_t> stand_in = program_words(defined_routine, {});
    const std::vector<std::int32_t> descriptor = descriptor_words();
    const std::vector<std::uint8_t> source = national("CALL R(1, ?)");
    s = status();
    ddstostm1_c(s.data(), calls_id_, 1, top.data(), descriptor.data(), source.data(), 12);
    ASSERT_EQ(s[0], 0);
    s = status();
    // The use has to be on record even though its program is not run: `attach_routines` matches
    // each call with a stored use before `attach_routine` turns to the routine's text.
    ddstosd1_c(s.data(), calls_id_, 1, 1, 1, defined_routine, stand_in.data());
    ASSERT_EQ(s[0], 0);
    end();
  }
  // The program of statement `s` from its first word to its data area passes the machine's
  // load check.
  static bool loads(std::int32_t s) {
    const std::int32_t p = pw(s, exec::stm::sd);
    const std::int32_t start = pw(p, sd::program_start);
    const std::int32_t end = pw(p, sd::storage_offset);
    // Without this check a negative difference would turn into a huge unsigned span length below.
    if (end <= start) return false;
    const std::span<const std::int32_t> code(&pw(p, start), static_cast<std::size_t>(end - start));
    // `storage_size` counts words and the loader is given bytes, so 16 words are passed as 64.
    return exec::load_program(code, {4 * pw(p, sd::storage_size), 0}).check.code == 0;
  }

  struct Taken {
    std::int32_t status = 0;
    std::int32_t statement = 0;
    std::vector<std::int32_t> subs;  // the sub-units' statements
    std::array<std::int32_t, 40> reply{};
  };
  // EXECUTE STATEMENT of `text` (schema S and the name at character 20 on), the units then
  // ended as the compile driver ends them.
  Taken execute(std::string_view name, std::int32_t scroll = 0) {
    // The fixed part is 20 characters long, with S at character 18, the dot at 19 and the name
    // from 20 on. The offsets passed to `dqgst2_c` below depend on this exact wording.
    const std::string sql = "EXECUTE STATEMENT S." + std::string(name);
    const std::vector<std::uint8_t> text = national(sql);
    std::array<std::int32_t, crec::header_words> record{};
    record[crec::scroll] = scroll;
    Taken t;
    t.reply[crec::length] = 0;
    t.reply[2] = static_cast<std::int32_t>(t.reply.size());
    std::int32_t unit = pool_allocate(cu::words);
    std::fill_n(&pw(unit, 0), cu::words, 0);
    pw(unit, cu::statement) = -1;
    // The statement's own unit heads the chain, so the units of called routines are found from its
    // `next` field on.
    std::int32_t chain = unit;
    std::array<std::int32_t, cw::words> work{};
    // The third word is read back as the new statement. It starts at 0, so a refused request shows
    // as statement 0.
    std::int32_t st[3] = {0, usr_, 0};
    dqgst2_c(st, work.data(), record.data(), t.reply.data(), &unit, &chain, text.data(), 18, 1, 20,
             static_cast<std::int32_t>(name.size()));
    t.status = st[0];
    t.statement = st[2];
    // The sub-units' statements are noted before `dqend2` takes over the chain.
    for (std::int32_t u = pw(chain, cu::next); u != 0; u = pw(u, cu::next)) t.subs.push_back(pw(u, cu::statement));
    dqend2(st, work.data(), &chain);
    return t;
  }
  // Copies the shared part of a loaded program, from its header up to the data area, which is
  // where a statement's own values are kept.
  static std::vector<std::int32_t> program_of(std::int32_t s) {
    const std::int32_t p = pw(s, exec::stm::sd);
    return {&pw(p, 0), &pw(p, 0) + pw(p, sd::storage_offset)};
  }
  // Brings a program to a form that can be compared. Loading writes the routine's pool entry into
  // the call entry, which the stored image lacks, so that word is zeroed on both sides; clearing
  // the first entry is enough for programs with one call.
  static std::vector<std::int32_t> code_of(const std::vector<std::int32_t>& p) {
    std::vector<std::int32_t> c(p.begin(), p.begin() + p[sd::storage_offset]);
    if (p[sd::call_status] > 0) c[static_cast<std::size_t>(p[sd::call_status] + csd::shp)] = 0;
    return c;
  }
  // Releases one statement and returns the request's status, which shares the block's first word.
  std::int32_t release(std::int32_t s) {
    std::int32_t block[3] = {0, usr_, s};
    dsrst3(block);
    return block[0];
  }

  std::int32_t id_ = 0;
  std::int32_t calls_id_ = 0;
  // The images as they were stored, kept so that programs loaded later can be compared with them.
  std::vector<std::int32_t> top_;
  std::vector<std::int32_t> routine_;
};

TEST_F(StoredStatementGet, ReadFromTheCatalogWithItsRoutineThenSharedThroughThePool) {
  const Taken first = execute("RUNS");
  ASSERT_EQ(first.status, 0);
  ASSERT_GT(first.statement, 0);
  std::vector<std::int32_t> read = program_of(first.statement);
  const std::int32_t entry = read[static_cast<std::size_t>(read[sd::call_status] + csd::shp)];
  EXPECT_NE(entry, 0) << "the call names the routine's pool entry";
  EXPECT_EQ(code_of(read), code_of(top_));
  EXPECT_EQ(first.reply[crec::length], 17);
  EXPECT_EQ(first.reply[9], statement_class);

  ASSERT_EQ(first.subs.size(), 1U);
  const std::int32_t called = first.subs[0];
  ASSERT_GT(called, 0);
  EXPECT_EQ(program_of(called), code_of(routine_));
  // The caller's call entry and the routine's own frame must name the same pool entry.
  EXPECT_EQ(pw(called + exec::stm::com, exec::com::shp), entry);
  const std::int32_t area = pw(first.statement, exec::stm::stg);
  // The stored 12345 has given way to the statement object made for the routine in this execution.
  EXPECT_EQ(pw(area, call_slot + csd::csdstg_original_stm), called);
  EXPECT_EQ(pw(area, call_slot + csd::csdstg_stm), 0) << "the stored run-time slot is cleared";

  // Executed again, the statement runs from the pool, with its routine.
  const Taken again = execute("RUNS");
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.statement, first.statement);
  EXPECT_EQ(pw(again.statement, exec::stm::sd), pw(first.statement, exec::stm::sd)) << "one shared program";
  ASSERT_EQ(again.subs.size(), 1U);
  // The program is shared, but each execution's data area points to its own routine statement.
  EXPECT_EQ(pw(pw(again.statement, exec::stm::stg), call_slot + csd::csdstg_original_stm), again.subs[0]);

  // Removed from the catalog, it is no longer run, though its program is still in use.
  begin();
  auto s = status();
  ddremstm1_c(s.data(), id_, nullptr, 0, nullptr);
  ASSERT_EQ(s[0], 0);
  end();
  const Taken removed = execute("RUNS");
  EXPECT_EQ(removed.status, unknown_statement);
  EXPECT_EQ(removed.statement, 0);
  for (const std::int32_t s1 : {again.subs[0], again.statement, first.subs[0], first.statement}) {
    EXPECT_EQ(release(s1), 0);
  }
}

TEST_F(StoredStatementGet, RefusalsNameTheStatement) {
  const struct {
    std::string_view name;
    // The second case asks for the scroll form of a statement stored in the plain form. The
    // catalog answers that the form is missing, and `lookup_error` turns this into -12646 for a
    // scroll request.
    std::int32_t scroll;
    std::int32_t expected;
  } cases[] = {{"NOPE", 0, unknown_statement}, {"RUNS", 1, -12646}};
  pw(usr_, usr_block::tran_diag_size) = 10;  // a connected session's diagnostics area
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so that condition 1 is the one this request reports.
    pw(usr_, usr_block::total_error_count) = 0;
    const Taken t = execute(c.name, c.scroll);
    EXPECT_EQ(t.status, c.expected);
    EXPECT_EQ(t.statement, 0);
    EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), c.expected);
    const std::int32_t first = server::requests::diagnostics::condition_numbered(usr_, 1);
    ASSERT_NE(first, 0);
    EXPECT_EQ(pw(first, exec::dia::native_error), c.expected);
    // `dqrep1_c` joins schema, dot and name, so the first case reads "S.NOPE".
    const auto* text = reinterpret_cast<const char*>(&pw(first, exec::dia::substitution));
    EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(pw(first, exec::dia::substitution_length))),
              "S." + std::string(c.name));
  }
  // Nothing of the refused look-ups stays held in the pool: the statement is read normally.
  EXPECT_EQ(execute("RUNS").status, 0);
}

// A routine the catalog holds a text for is compiled again from it when the pool has no
// program of it, published, and taken from the pool by the next caller.
TEST_F(StoredStatementGet, ACalledRoutineIsCompiledFromItsTextThenShared) {
  // A fatal assertion inside the helper returns from the helper alone; this wrapper ends the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(define_routine_and_caller());
  const Taken first = execute("CALLS");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.subs.size(), 1U);
  const std::int32_t called = first.subs[0];
  ASSERT_GT(called, 0);
  EXPECT_NE(program_of(called), code_of(program_words(defined_routine, {}))) << "not the stored stand-in";
  EXPECT_TRUE(loads(called));
  const std::int32_t area = pw(first.statement, exec::stm::stg);
  EXPECT_EQ(pw(area, call_slot + csd::csdstg_original_stm), called);

  const Taken again = execute("CALLS");
  ASSERT_EQ(again.status, 0);
  ASSERT_EQ(again.subs.size(), 1U);
  EXPECT_EQ(pw(again.subs[0], exec::stm::sd), pw(called, exec::stm::sd)) << "one shared routine program";
  for (const std::int32_t s1 : {again.subs[0], again.statement, first.subs[0], first.statement}) {
    EXPECT_EQ(release(s1), 0);
  }
  // A run from the pool, once released, leaves the SQL pool as it found it.
  constexpr std::int32_t bytes_in_use = 31;
  // Measured after the earlier statements are released, with the published programs already in the
  // pool. The third run should add no more than its own statements, and releasing them must bring
  // the figure back.
  const std::int64_t before = dgsta2_c(dbdyn2, bytes_in_use);
  const Taken third = execute("CALLS");
  ASSERT_EQ(third.status, 0);
  ASSERT_EQ(third.subs.size(), 1U);
  for (const std::int32_t s1 : {third.subs[0], third.statement}) EXPECT_EQ(release(s1), 0);
  EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), before);
}

// dqpsm2_c on its own: the request words it borrows come back, and an id without a text
// compiles nothing.
TEST_F(StoredStatementGet, RoutineCompileRestoresTheRequestAndTellsAMissingText) {
  ASSERT_NO_FATAL_FAILURE(define_routine_and_caller());
  namespace rq = psm::request;
  namespace rs = psm::result;
  std::array<std::int32_t, rq::words> request{};
  // Kind, scroll and debugging get nonzero values here, so a call that changed them without
  // putting them back would be noticed.
  request[rq::kind] = rq::kind_execute;
  request[rq::session] = usr_;
  request[rq::scroll] = 1;
  request[rq::debugging] = 1;
  std::array<std::int32_t, rs::words> result{};
  std::int32_t st[2] = {0, usr_};
  dqpsm2_c(st, result.data(), request.data(), defined_routine);
  ASSERT_EQ(st[0], 0);
  EXPECT_EQ(result[rs::status], 0);
  ASSERT_NE(result[rs::program], 0);
  // The data area lies inside the program's record, so the single `pool_free` below gives back
  // both.
  EXPECT_EQ(result[rs::data_area], result[rs::program] + pw(result[rs::program], sd::storage_offset));
  EXPECT_EQ(result[rs::debugger_positions], 0) << "another schema's routine is compiled without debugging";
  EXPECT_EQ(request[rq::kind], rq::kind_execute);
  EXPECT_EQ(request[rq::scroll], 1);
  EXPECT_EQ(request[rq::debugging], 1);
  // Unlike the words above, the routine identifier keeps the value set for the call.
  EXPECT_EQ(request[rq::routine_identifier], defined_routine);
  pool_free(result[rs::program]);
  services::stmtpool::free_chain(result[rs::called_objects]);

  st[0] = 0;
  dqpsm2_c(st, result.data(), request.data(), routine_id);
  EXPECT_EQ(st[0], server::requests::routine_program::no_text);
  // `result` still held the first call's program, so 0 shows that the word is cleared when there
  // is no text. `attach_routine` relies on `no_text` to choose the stored program instead.
  EXPECT_EQ(result[rs::program], 0);
}

}  // namespace
}  // namespace tavik::testing::stored_statement_get_test

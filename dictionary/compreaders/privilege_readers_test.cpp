// The compilers' privilege, routine, sequence, index, collation and stored path readers over
// the real reader images, on catalog rows written into a booted SYSDB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/readers/readers.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/stmtpool/pool_seams.h"

namespace tavik::testing::compreaders {
namespace {

namespace cr = dictionary::compreaders;
namespace pc = cr::privilege_code;

Record table_privilege(std::int32_t table, std::string_view type, std::string_view grantee,
                       std::string_view grantor, std::string_view all_columns = "YES") {
  Record r(table_privileges);
  r.number("TABLE_SYSID", table).text("PRIVILEGE_TYPE", type).text("GRANTEE", grantee).text("GRANTOR", grantor);
  r.text("ALL_COLUMNS", all_columns).text("IS_GRANTABLE", "NO");
  return r;
}
Record column_privilege(std::int32_t table, std::string_view column_name, std::string_view type,
                        std::string_view grantee) {
  Record r(column_privileges);
  r.number("TABLE_SYSID", table).text("COLUMN_NAME", column_name).text("PRIVILEGE_TYPE", type);
  r.text("GRANTEE", grantee).text("GRANTOR", "OWNER");
  return r;
}
Record usage(std::int32_t object, std::string_view type, std::string_view grantee) {
  Record r(usage_privileges);
  r.number("OBJECT_SYSID", object).text("OBJECT_PRIVILEGE", type).text("GRANTEE", grantee);
  r.text("GRANTOR", "OWNER");
  return r;
}

class PrivilegeReaders : public CompilerReaders {
 protected:
  void SetUp() override {
    CompilerReaders::SetUp();
    if (HasFatalFailure()) return;
    std::vector<Record> rows = base_table("S1", 1000, "ORDERS", 2);
    rows.push_back(databank_row());
    // S1 belongs to OWNER, who created ORDERS; a grant of the ident SYSTEM is stored with the
    // grantor _SYSTEM.
    rows.push_back(schema_object(6100, "S1", "OWNER"));
    rows.push_back(table_privilege(1000, "SELECT", "AAA", "_SYSTEM"));
    rows.push_back(table_privilege(1000, "SELECT", "PUBLIC", "OWNER", "NO"));
    rows.push_back(table_privilege(1000, "INSERT", "CLERK", "OWNER"));
    rows.push_back(column_privilege(1000, "A", "UPDATE", "CLERK"));
    ASSERT_NO_FATAL_FAILURE(insert(rows));
  }

  struct Table {
    std::int32_t status = 0, result = -1;
    std::array<std::int32_t, 2> held{};
  };
  static Table table_check(std::int32_t first, std::int32_t second) {
    Table t;
    auto s = status();
    ddltp2_c(s.data(), first, second, 1000, &t.result, t.held.data());
    t.status = s[0];
    return t;
  }
  static std::int32_t column_check(std::string column_name, std::int32_t privilege) {
    auto s = status();
    ddlcp2_c(s.data(), 1000, reinterpret_cast<const std::uint8_t*>(column_name.data()),
             static_cast<std::int32_t>(column_name.size()), privilege);
    return s[0];
  }
};

// The creator passes every check without the catalog; the others as their grants and the
// grants to PUBLIC say; unknown codes are refused before the catalog is asked.
TEST_F(PrivilegeReaders, TableAndColumnPrivileges) {
  set_ident("OWNER");
  EXPECT_EQ(table_check(pc::delete_, pc::load).status, 0);
  EXPECT_EQ(table_check(7, 0).status, 0) << "the creator is never asked";
  EXPECT_EQ(column_check("B", pc::delete_), 0);

  set_ident("CLERK");
  const Table both = table_check(pc::select, pc::insert);
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.result, 1) << "the PUBLIC select covers some columns only";
  const Table one = table_check(pc::insert, pc::update);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.held, (std::array<std::int32_t, 2>{1, 0}));
  EXPECT_EQ(table_check(7, 0).status, 2);
  EXPECT_EQ(column_check("A", pc::update), 0);
  EXPECT_EQ(column_check("B", pc::update), 1);
  EXPECT_EQ(column_check("A", pc::delete_), 2);

  set_ident("STRANGER");
  EXPECT_EQ(table_check(pc::select, pc::none).status, 0) << "through PUBLIC";
  EXPECT_EQ(table_check(pc::insert, pc::none).status, 1);
}

// A grant of the ident SYSTEM to an ident whose name sorts before the owner's makes it no
// creator: it holds what it was granted, and the owner still holds everything unasked.
TEST_F(PrivilegeReaders, SystemGrantMakesNoCreator) {
  set_ident("AAA");
  EXPECT_EQ(table_check(pc::insert, pc::none).status, 1);
  EXPECT_EQ(table_check(pc::select, pc::none).status, 0);
  EXPECT_EQ(column_check("A", pc::insert), 1);
  set_ident("OWNER");
  EXPECT_EQ(table_check(7, 0).status, 0) << "the creator is never asked";
}

// A routine's text read from character 700 for 200 characters takes the last 100 of piece 1
// and the first 100 of piece 2; without a stored path the routine's schema is its path.
TEST_F(PrivilegeReaders, RoutineTextAcrossTwoPieces) {
  constexpr std::int32_t routine = 6000;
  Record row(routines);
  row.number("ROUTINE_SYSID", routine).number("MODULE_SYSID", 0).text("ROUTINE_TYPE", "FUNCTION");
  ASSERT_NO_FATAL_FAILURE(insert({
      object(routine, "FUNCTION", "F", "S1"),
      row,
      source(routine, "", "ROUTINE", 1, 1000, 800, 'a'),
      source(routine, "", "ROUTINE", 2, 1000, 200, 'b'),
  }));
  std::vector<std::uint8_t> text(3 * 300);
  std::array<std::uint8_t, 387> path{};
  std::array<std::uint8_t, 128> schema{};
  std::int32_t text_length = 0;
  std::int32_t path_length = 0;
  std::int32_t schema_length = 0;
  auto s = status();
  ddlps2_c(s.data(), routine, 700, 200, text.data(), &text_length, path.data(), &path_length, schema.data(),
           &schema_length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(text_length, 200);
  EXPECT_EQ(text[3 * 99], 'a');
  EXPECT_EQ(text[3 * 100], 'b');
  EXPECT_EQ(text[3 * 199 + 2], 'b');
  EXPECT_EQ(std::string(schema.begin(), schema.begin() + schema_length), "S1");
  EXPECT_EQ(path_length, 387);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(std::string(path.begin() + 1, path.begin() + 3), "S1");
  EXPECT_EQ(path[129], 255);

  // From the end of the text, or from past it inside its last piece: nothing.
  for (const std::int32_t first : {1000, 1100}) {
    s = status();
    ddlps2_c(s.data(), routine, first, 10, text.data(), &text_length, path.data(), &path_length, schema.data(),
             &schema_length);
    EXPECT_EQ(s[0], 1) << first;
    EXPECT_EQ(text_length, 0) << first;
  }
}

// A function along the path, by name with and without the privilege test and by id, with
// its parameter and result; a sequence the same way. The first schema of the path holds a
// procedure and a view of the function's name, which a function lookup passes over, and a
// synonym of the sequence's name, which a sequence lookup passes over. A function of a
// schema off the path is not found, though a schema holds its name.
TEST_F(PrivilegeReaders, RoutinesAndSequences) {
  constexpr std::int32_t function = 6000, sequence = 6200;
  Record row(routines);
  row.number("ROUTINE_SYSID", function).number("MODULE_SYSID", 0).text("ROUTINE_TYPE", "FUNCTION");
  row.number("TOTAL_PARAMS", 1).text("SQL_DATA_ACCESS", "READS SQL DATA").text("IS_DETERMINISTIC", "YES");
  Record parameter(parameters);
  parameter.number("ROUTINE_SYSID", function).number("ORDINAL_POSITION", 1).text("IS_RESULT", "NO");
  parameter.text("PARAMETER_MODE", "INOUT").text("PARAMETER_NAME", "P").text("DATA_TYPE", "INTEGER");
  parameter.number("NUMERIC_PRECISION", 10);
  Record result(parameters);
  result.number("ROUTINE_SYSID", function).number("ORDINAL_POSITION", 0).text("IS_RESULT", "YES");
  result.text("DATA_TYPE", "CHARACTER").number("CHAR_MAX_LENGTH", 12);
  Record seq(sequences);
  seq.number("SEQUENCE_SYSID", sequence).text("IS_UNIQUE", "YES").number("START_VALUE", 5);
  seq.number("MAX_VALUE", 99).number("INCREMENT_VALUE", 2).text("IS_EXHAUSTED", "NO ");
  ASSERT_NO_FATAL_FAILURE(insert({object(function, "FUNCTION", "F", "S2"), row, parameter, result,
                                  usage(function, "FUNCTION", "CLERK"), object(6300, "PROCEDURE", "F", "S1"),
                                  object(6301, "VIEW", "F", "S1"), object(sequence, "SEQUENCE", "Q", "S2"),
                                  seq, usage(sequence, "SEQUENCE", "PUBLIC"),
                                  object(6302, "SYNONYM", "Q", "S1"), object(6303, "FUNCTION", "G", "S3")}));
  set_path({"S1", "S2"});
  set_ident("CLERK");
  const auto routine = [](std::int32_t mode, std::string name, std::int32_t id = 0) {
    std::array<std::uint8_t, 128> schema{};
    std::array<std::uint8_t, 128> n{};
    std::copy(name.begin(), name.end(), n.begin());
    std::int32_t schema_length = 0;
    auto name_length = static_cast<std::int32_t>(name.size());
    std::array<std::int32_t, cr::routine_description::words> d{};
    d[0] = id;
    auto s = status(mode);
    ddlfu2(s.data(), schema.data(), &schema_length, n.data(), &name_length, d.data());
    if (s[0] == 0) {
      EXPECT_EQ(std::string(schema.begin(), schema.begin() + schema_length), "S2");
      EXPECT_EQ(std::string(n.begin(), n.begin() + name_length), "F");
      EXPECT_EQ(d[0], 6000);
      EXPECT_EQ(d[cr::routine_description::data_access], 3);
      EXPECT_EQ(d[cr::routine_description::deterministic], 1);
      EXPECT_EQ(d[cr::routine_description::input_params], 1);
    }
    return s[0];
  };
  EXPECT_EQ(routine(1, "F"), 0);
  EXPECT_EQ(routine(2, "", 6000), 0);
  set_ident("STRANGER");
  EXPECT_EQ(routine(1, "F"), 1);
  EXPECT_EQ(routine(0, "F"), 0);
  EXPECT_EQ(routine(3, "F"), 0);  // any mode but 1 and 2 by name without the test
  EXPECT_EQ(routine(0, "G"), 1);
  EXPECT_EQ(routine(3, "G"), 1);

  std::array<std::int32_t, cr::parameter_description::words> p{};
  std::array<std::uint8_t, 128> name{};
  std::int32_t name_length = 0;
  auto s = status();
  ddlpp2_c(s.data(), function, 1, p.data(), name.data(), &name_length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(p[cr::parameter_description::mode], 2);
  EXPECT_EQ(p[cr::parameter_description::type], 7);  // INTEGER
  EXPECT_EQ(name_length, 1);
  std::array<std::int32_t, 3> type{};
  s = status();
  ddlpc2_c(s.data(), function, 0, type.data(), name.data(), &name_length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(type[0], 1);  // CHARACTER
  EXPECT_EQ(type[1], 12);

  std::array<std::uint8_t, 128> schema{};
  std::int32_t schema_length = 0;
  name = {};
  name[0] = 'Q';
  name_length = 1;
  std::array<std::int32_t, cr::sequence_description::words> q{};
  s = status(0);
  ddlse2(s.data(), schema.data(), &schema_length, name.data(), &name_length, q.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(q[cr::sequence_description::id], sequence);
  EXPECT_EQ(q[cr::sequence_description::unique], 1);
  EXPECT_EQ(q[cr::sequence_description::has_current], 0);
  EXPECT_EQ(q[cr::sequence_description::increment], 2);
}

// A function that no schema of the path holds is remembered as absent, as a server runs,
// for each mode and rights name apart, until a commit is counted; the generator remembers
// nothing.
TEST_F(PrivilegeReaders, AnAbsentFunctionIsAskedAgainOnceACommitIsCounted) {
  constexpr std::int32_t serving = 0;
  constexpr std::int32_t generator = -242;
  constexpr std::int32_t unchecked = 0;
  constexpr std::int32_t checked = 1;
  constexpr std::int32_t none = 1;
  set_path({"S1", "S2"});
  set_ident("CLERK");
  const auto function = [](std::int32_t mode, std::string name) {
    std::array<std::uint8_t, 128> schema{};
    std::array<std::uint8_t, 128> n{};
    std::copy(name.begin(), name.end(), n.begin());
    std::int32_t schema_length = 0;
    auto name_length = static_cast<std::int32_t>(name.size());
    std::array<std::int32_t, cr::routine_description::words> d{};
    auto s = status(mode);
    ddlfu2(s.data(), schema.data(), &schema_length, n.data(), &name_length, d.data());
    return s[0] == 0 ? d[0] : -s[0];
  };
  struct Case {
    std::int32_t mode;
    const char* name;
    std::int32_t id;
    std::int32_t before_the_commit;  // the unchecked lookup's answer once the rows are in
  };
  for (const Case& c : {Case{serving, "LATE", 6400, -none}, Case{generator, "SOON", 6401, 6401}}) {
    const SystemModeForReaders mode(c.mode);
    EXPECT_EQ(function(unchecked, c.name), -none) << c.name;
    EXPECT_EQ(function(checked, c.name), -none) << c.name;
    Record row(routines);
    row.number("ROUTINE_SYSID", c.id).number("MODULE_SYSID", 0).text("ROUTINE_TYPE", "FUNCTION");
    row.text("SQL_DATA_ACCESS", "NO SQL").text("IS_DETERMINISTIC", "YES");
    ASSERT_NO_FATAL_FAILURE(
        insert({object(c.id, "FUNCTION", c.name, "S2"), row, usage(c.id, "FUNCTION", "CLERK")}));
    EXPECT_EQ(function(unchecked, c.name), c.before_the_commit) << c.name;
    set_ident("OTHER");
    EXPECT_EQ(function(checked, c.name), -none) << c.name;  // asked: another rights name
    set_ident("CLERK");
    count_a_commit();
    EXPECT_EQ(function(unchecked, c.name), c.id) << c.name;
    EXPECT_EQ(function(checked, c.name), c.id) << c.name;
  }
}

// An unqualified collation in none of the path's schemas is found in INFORMATION_SCHEMA, past
// a constraint of its name in the path's schema; by id its names come back.
TEST_F(PrivilegeReaders, CollationInInformationSchema) {
  ASSERT_NO_FATAL_FAILURE(insert({object(140, "COLLATION", "UCS_BASIC", "INFORMATION_SCHEMA"),
                                  object(141, "CONSTRAINT", "UCS_BASIC", "S1")}));
  set_path({"S1"});
  std::array<std::uint8_t, 128> schema{};
  std::array<std::uint8_t, 128> name{};
  const std::string collation = "UCS_BASIC";
  std::copy(collation.begin(), collation.end(), name.begin());
  std::int32_t schema_length = 0;
  auto name_length = static_cast<std::int32_t>(collation.size());
  std::int32_t id = 0;
  auto s = status();
  ddlcs2(s.data(), schema.data(), &schema_length, name.data(), &name_length, &id);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(id, 140);

  name = {};
  name_length = 0;
  s = status();
  ddlcs2(s.data(), schema.data(), &schema_length, name.data(), &name_length, &id);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(std::string(schema.begin(), schema.begin() + schema_length), "INFORMATION_SCHEMA");
  EXPECT_EQ(std::string(name.begin(), name.begin() + name_length), "UCS_BASIC");

  id = 0;
  const std::string other = "S1";
  std::copy(other.begin(), other.end(), schema.begin());
  schema_length = 2;
  s = status();
  ddlcs2(s.data(), schema.data(), &schema_length, name.data(), &name_length, &id);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(id, 0);
}

// A collation's schema and name are matched in the entries of the index on type, schema and
// name, as a routine's and a sequence's are. Decoys: the name in a schema that begins with the
// wanted one (S10), longer and shorter names, another kind of object of the name, a schema and
// a name stored with other bytes behind their lengths, an index entry whose OBJECTS row is gone.
TEST_F(PrivilegeReaders, CollationNamesAreMatchedInTheIndexEntries) {
  Record odd_schema = object(7003, "COLLATION", "LATE", "S1Q");
  odd_schema.length("OBJECT_SCHEMA", 2);
  Record odd_name = object(7005, "COLLATION", "ODDITY", "S2");
  odd_name.length("OBJECT_NAME", 3);
  ASSERT_NO_FATAL_FAILURE(
      insert({object(7000, "COLLATION", "C1", "S10"), object(7001, "COLLATION", "C1X", "S1"),
              object(7002, "COLLATION", "C", "S1"), odd_schema, object(7004, "COLLATION", "LATE", "S"),
              odd_name, object(7007, "CONSTRAINT", "C9", "S1"), object(7008, "COLLATION", "C1", "S1")}));
  ASSERT_NO_FATAL_FAILURE(insert_index_entries(object(7006, "COLLATION", "GHOST", "S1")));
  constexpr std::int32_t none = 1;
  struct Case {
    const char* schema;
    const char* name;
    std::int32_t status, id;
  };
  for (const Case& c : {Case{"S1", "C1", 0, 7008}, Case{"S10", "C1", 0, 7000}, Case{"S1", "C1X", 0, 7001},
                        Case{"S1", "C", 0, 7002}, Case{"S1", "LATE", 0, 7003}, Case{"S", "LATE", 0, 7004},
                        Case{"S2", "ODD", 0, 7005}, Case{"S2", "ODDITY", none, 0},
                        Case{"S1", "GHOST", none, 0}, Case{"S1", "C9", none, 0}, Case{"S3", "C1", none, 0}}) {
    std::array<std::uint8_t, 128> schema{};
    std::array<std::uint8_t, 128> name{};
    const std::string wanted_schema = c.schema, wanted_name = c.name;
    std::copy(wanted_schema.begin(), wanted_schema.end(), schema.begin());
    std::copy(wanted_name.begin(), wanted_name.end(), name.begin());
    auto schema_length = static_cast<std::int32_t>(wanted_schema.size());
    auto name_length = static_cast<std::int32_t>(wanted_name.size());
    std::int32_t id = 0;
    auto s = status();
    ddlcs2(s.data(), schema.data(), &schema_length, name.data(), &name_length, &id);
    EXPECT_EQ(s[0], c.status) << wanted_schema << "." << wanted_name;
    EXPECT_EQ(id, c.id) << wanted_schema << "." << wanted_name;
  }
}

// An index or key constraint name: of this table, of another table, a check constraint.
TEST_F(PrivilegeReaders, IndexAndConstraintNames) {
  ASSERT_NO_FATAL_FAILURE(insert({
      object(1001, "CONSTRAINT", "ORDERS_KEY", "S1"),
      object(2002, "INDEX", "OTHER_INDEX", "S1"),
      constraint(2000, "INDEX", 2002, 1, 7),
      object(2003, "CONSTRAINT", "POSITIVE", "S1"),
      constraint(1000, "CHECK", 2003),
  }));
  const auto index = [](std::string name) {
    std::int32_t id = -1;
    auto s = status();
    ddlin2_c(s.data(), reinterpret_cast<const std::uint8_t*>("S1"), 2,
             reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()), 1000, &id);
    return std::pair{s[0], id};
  };
  EXPECT_EQ(index("ORDERS_KEY"), (std::pair<std::int32_t, std::int32_t>{0, 1001}));
  EXPECT_EQ(index("OTHER_INDEX"), (std::pair<std::int32_t, std::int32_t>{2, 0}));
  EXPECT_EQ(index("POSITIVE"), (std::pair<std::int32_t, std::int32_t>{1, 0}));
  EXPECT_EQ(index("NONE"), (std::pair<std::int32_t, std::int32_t>{1, 0}));
}

// A view stored without a path answers the path of its own schema; the columns that use a
// domain come one a call.
TEST_F(PrivilegeReaders, StoredPathAndDomainUsers) {
  Record use(column_object_use);
  use.text("OBJECT_TYPE", "DOMAIN").number("OBJECT_SYSID", 4000).number("TABLE_SYSID", 1000);
  use.text("COLUMN_NAME", "B");
  ASSERT_NO_FATAL_FAILURE(insert({object(1030, "VIEW", "V", "S1"), use}));
  std::array<std::uint8_t, 140> schema{};
  std::array<std::uint8_t, 387> path{};
  std::int32_t path_length = 0;
  auto s = status();
  ddlvc2_c(s.data(), 1030, schema.data(), 4, path.data(), &path_length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(std::string(schema.begin() + 4, schema.begin() + 7), "S1 ");
  EXPECT_EQ(path_length, 387);
  EXPECT_EQ(path[129], 255);

  std::int32_t table = 0;
  std::array<std::uint8_t, 128> table_schema{}, table_name{}, column_name{};
  std::int32_t lengths[3] = {};
  s = status(1);
  ddldd2_c(s.data(), 4000, &table, table_schema.data(), &lengths[0], table_name.data(), &lengths[1],
           column_name.data(), &lengths[2]);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(table, 1000);
  EXPECT_EQ(std::string(table_name.begin(), table_name.begin() + lengths[1]), "ORDERS");
  EXPECT_EQ(std::string(column_name.begin(), column_name.begin() + lengths[2]), "B");
  s = status(0);
  ddldd2_c(s.data(), 4000, &table, table_schema.data(), &lengths[0], table_name.data(), &lengths[1],
           column_name.data(), &lengths[2]);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(table, 0);
}

// The path parameter: during CREATE SCHEMA the schema being created stands in the session's
// path only for the move, which leaves the path as it was.
TEST_F(PrivilegeReaders, PathParameterDuringCreateSchema) {
  namespace wa = dictionary::ddwork::work_area;
  namespace rs = dictionary::reader_statement;
  constexpr std::int32_t routine_statement = rs::routine;
  const auto image = services::stmtpool::seams::find_internal_image(rs::internal_id(routine_statement));
  std::array<std::int32_t, 3> record{0, session(), 0};
  ddlld1_c(record.data(), routine_statement, image.code.data(), static_cast<std::int32_t>(image.code.size()),
           image.storage, image.storage_words);
  ASSERT_EQ(record[0], 0);
  set_path({"S1", "S2"});
  std::array<std::uint8_t, cr::sql_path::bytes> before{};
  std::int32_t st[2] = {0, session()};
  dsgph2(st, before.data());

  std::int32_t area = 0;
  ASSERT_NE(dgspc2_c(dbdyn2, &area, wa::bytes), 0);
  pool_word(area, wa::schema_definition) = 1;
  std::copy_n("NEW", 3, reinterpret_cast<std::uint8_t*>(&pool_word(area, wa::default_schema)));
  pool_word(area, wa::default_schema_length) = 3;
  // The statement's parameter 1: its storage bytes, by the descriptor's input list.
  const std::int32_t com = pool_word(record[2], exec::stm::active_com);
  const std::int32_t descriptor = pool_word(com, exec::com::sd);
  const std::int32_t offset = pool_word(descriptor, pool_word(descriptor, exec::section_descriptor::input_start));
  const std::uint8_t* parameter =
      reinterpret_cast<const std::uint8_t*>(&pool_word(pool_word(com, exec::com::stg), 0)) + offset;
  for (const auto& [work_area, first] : {std::pair{area, std::string("NEW")}, std::pair{0, std::string("S1 ")}}) {
    pool_word(session(), exec::usr_block::dducom) = work_area;
    std::int32_t moved = -1;
    const auto s = status();
    ddlph2_c(&moved, record[2], 1, s.data());
    EXPECT_EQ(moved, 0) << first;
    EXPECT_EQ(std::string(parameter + 1, parameter + 4), first);
    EXPECT_EQ(parameter[cr::sql_path::entry_bytes], work_area != 0 ? cr::sql_path::end : cr::sql_path::present);
    std::array<std::uint8_t, cr::sql_path::bytes> after{};
    dsgph2(st, after.data());
    EXPECT_EQ(after, before) << first;
  }
  dgspc2_c(dbdyn2, &area, 0);
}

}  // namespace
}  // namespace tavik::testing::compreaders

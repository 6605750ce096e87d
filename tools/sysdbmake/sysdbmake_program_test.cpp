// The sysdbmake program as a user runs it: its command line, its questions on a terminal
// and the reports of a creation that cannot go on. Every run has a database home and a
// location file of its own.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/boot/boot.h"
#include "exec/records/request_layout.h"
#include "runtime/term/term_test_support.h"
#include "server/comm/comm_kernel.h"
#include "server/requests/diagnostics.h"
#include "server/requests/message_texts.h"
#include "server/session/system.h"
#include "tools/sysdbmake/catalog_scripts.h"
#include "tools/sysdbmake/command_line.h"
#include "tools/sysdbmake/connection.h"
#include "tools/sysdbmake/create_driver.h"
#include "tools/sysdbmake/create_request.h"
#include "tools/sysdbmake/script_blobs.h"
#include "tools/common/password_builder.h"

namespace {

namespace fs = std::filesystem;
using tavik::testing::ChildRun;
using tavik::testing::Exchange;
using tavik::testing::run_on_pipes;
using tavik::testing::run_on_pty;

// A whole creation runs the engine through every catalog script: on a loaded machine under
// the sanitizers it takes far longer than a question and answer.
constexpr auto kCreationLimit = std::chrono::seconds(180);

// The names of the views that the built catalog scripts create, as their statements write
// them.
std::vector<std::string> ScriptViews() {
  std::vector<std::string> views;
  for (const tavik::sysdbmake::BuiltScript* script :
       {&tavik::sysdbmake::kinfschScript, &tavik::sysdbmake::kodbschScript, &tavik::sysdbmake::ktavschScript,
        &tavik::sysdbmake::kinsschScript, &tavik::sysdbmake::kfipschScript}) {
    const auto table = script->words.subspan(static_cast<std::size_t>(script->first_entry) - 1);
    const auto* bytes = reinterpret_cast<const char*>(script->words.data());
    for (std::size_t k = 0; k + 1 < table.size() && table[k] != table[k + 1]; ++k) {
      const std::string_view text(bytes + 4 * static_cast<std::size_t>(table[k] - 1),
                                  4 * static_cast<std::size_t>(table[k + 1] - table[k]));
      constexpr std::string_view kCreate = "CREATE VIEW ";
      if (!text.starts_with(kCreate)) continue;
      const std::string_view rest = text.substr(kCreate.size());
      views.emplace_back(rest.substr(0, rest.find_first_of(" (\n")));
    }
  }
  return views;
}

// A statement for SYSADM through the generator's compile-and-run call, and the status it
// must answer; the statements of one engine run.
struct EngineStep {
  std::string_view sql;
  std::int32_t status;
};
using EngineRun = std::vector<EngineStep>;

class SysdbmakeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("sysdbmake_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(home());
    std::ofstream(locations()) << "DEMO " << home().string() << "\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home"; }
  fs::path locations() const { return root_ / "sqlhosts"; }

  // The body of a child that becomes the program, in `directory`, with the test's location
  // file and without a database from the environment.
  tavik::testing::Body Program(std::vector<std::string> args, fs::path directory = {}) const {
    return [this, args, directory] {
      tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
      if (!directory.empty()) fs::current_path(directory);
      std::vector<char*> argv{const_cast<char*>(SYSDBMAKE)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(SYSDBMAKE, argv.data());
      return std::string("exec failed");
    };
  }
  ChildRun Run(std::vector<std::string> args) const {
    return run_on_pipes(Program(std::move(args)), "", kCreationLimit);
  }

  std::vector<std::string> HomeFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // One child: every engine run in it starts the engine on DEMO, runs the statements of the
  // ident (SYSADM unless named) and stops the engine; the answer lists the statements whose
  // status differs, and stops that fail.
  ChildRun RunEngines(std::vector<EngineRun> engine_runs, std::string ident = "SYSADM",
                      std::string password = "Secret1") const {
    return run_on_pipes(
        [this, engine_runs, ident, password] {
          tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
          fs::current_path(root_);
          std::int32_t pool[2] = {};
          ugmpo3(pool);
          if (pool[0] != 0) return "pool " + std::to_string(pool[0]);
          std::string wrong;
          for (const EngineRun& steps : engine_runs) {
            const std::int32_t start = tavik::sysdbmake::StartEngine(1, home().string(), "DEMO");
            if (start != 0) return wrong + "start " + std::to_string(start);
            std::array<char, 128> name{};
            tavik::sysdbmake::PasswordField secret{};
            tavik::sysdbmake::FillField(name, ident);
            tavik::sysdbmake::FillField(secret, password);
            std::int32_t sysadm[kConnectionRecordWords] = {};
            ugcon2(sysadm, name.data(), secret.data());
            if (sysadm[0] != 0) return wrong + ident + " " + std::to_string(sysadm[0]);
            for (const EngineStep& step : steps) {
              ugsql2_c(sysadm, step.sql.data(), static_cast<std::int32_t>(step.sql.size()));
              if (sysadm[0] != step.status) wrong += std::string(step.sql) + ": " + std::to_string(sysadm[0]) + "\n";
            }
            ugdco2(sysadm);
            std::int32_t end = 0;
            dsess3(&end);
            if (end != 0) wrong += "stop " + std::to_string(end) + "\n";
          }
          return wrong;
        },
        "", kCreationLimit);
  }

  fs::path root_;
};

constexpr std::string_view kUsageStart = "Usage:\n sysdbmake [-p passw] [dbase] [syssz]";
constexpr std::string_view kUsageEnd = "or for upgrade from older TAVIK versions:\n sysdbmake -u [dbase]\n\n";

TEST_F(SysdbmakeProgram, CommandLineComplaints) {
  const struct {
    std::vector<std::string> args;
    std::string first_line;  // empty: the usage text alone
    int exit_code;
  } cases[] = {
      {{"-h"}, "", 0},
      {{"-e", "-?"}, "", 0},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, "Too many arguments given", 1},
      {{"-p", "Secret1", "DEMO", "1", "t", "2", "l", "3", "s", "4", "x"}, "Too many arguments given", 1},
      {{"-p", "Secret1", "NOWHERE"}, "Unknown database name", 1},
      {{"-p"}, "Password for SYSADM required", 1},
      {{"-p", "", "DEMO"}, "Password for SYSADM required", 1},
      {{"-pSecret1", "-u"}, "Invalid switch combination", 1},
      {{"-p", "a", "-p", "b"}, "Invalid switch combination", 1},
      {{"-x"}, "Unrecognized switch", 1},
      {{"-p", "Secret1", "DEMO", "0"}, "Invalid size of SYSDB", 1},
      {{"-p", "Secret1", "DEMO", "", "t.dbf", "-3"}, "Invalid size of TRANSDB", 1},
      {{"-p", "Secret1", "DEMO", "", "", "", "", "abc"}, "Invalid size of LOGDB", 1},
      {{"-p", "Secret1", "DEMO", "", "", "", "", "", "", "0"}, "Invalid size of SQLDB", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.front() + " ... (" + std::to_string(c.args.size()) + ")");
    const ChildRun run = Run(c.args);
    const std::string expected_start = c.first_line.empty() ? "" : c.first_line + "\n";
    EXPECT_EQ(run.output.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(run.output.substr(expected_start.size(), kUsageStart.size()), kUsageStart);
    EXPECT_TRUE(run.output.ends_with(kUsageEnd)) << run.output;
    EXPECT_EQ(run.exit_code, c.exit_code);
  }
  EXPECT_TRUE(HomeFiles().empty());
}

TEST_F(SysdbmakeProgram, UpgradeIsNotInThisBuild) {
  const ChildRun run = Run({"-u", "DEMO"});
  EXPECT_EQ(run.output, "Upgrade (-u) is not available in this build\n");
  EXPECT_EQ(run.exit_code, 1);
}

// A databank file that is there already is never overwritten: the creation reports it and
// stops with a failure status.
TEST_F(SysdbmakeProgram, ExistingDatabankFileStopsTheCreation) {
  for (const std::string databank : {"SYSDB", "TRANSDB"}) {
    SCOPED_TRACE(databank);
    for (const auto& name : HomeFiles()) fs::remove(home() / name);
    const std::string file = databank == "SYSDB" ? "sysdb92.dbf" : "transdb.dbf";
    std::ofstream(home() / file) << "mine";
    const ChildRun run = Run({"-p", "Secret1", "DEMO"});
    EXPECT_NE(run.output.find("\n* TAVIK error  -16143 when creating " + databank +
                              ",\n* filename " + file +
                              "\n* File protection violation\n* A file with this filename probably exists\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.exit_code, 2);
    std::ifstream kept(home() / file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  }
}

// A creation that runs to its end takes exactly the steps it counts on (no report from the
// progress check) and leaves the four databank files in the home; a new engine started on
// them from another working directory takes SYSADM's password and the dictionary ident's
// built one, refuses the removed ident SYSTEM and runs statements against the catalog the
// scripts made: its views are compiled afresh from their stored definitions, with the
// rights of their schemas.
TEST_F(SysdbmakeProgram, CreatedDatabaseTakesALoginAndStatements) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  EXPECT_NE(created.output.find("Creating SYSTEM tables\n"), std::string::npos) << created.output;
  EXPECT_NE(created.output.find("Creating FIPS_DOCUMENTATION schema\n"), std::string::npos) << created.output;
  EXPECT_NE(created.output.find("System databanks successfully created \n"), std::string::npos) << created.output;
  EXPECT_EQ(created.output.find("* TAVIK error"), std::string::npos) << created.output;
  EXPECT_EQ(created.output.find("Progress bar out of synch"), std::string::npos) << created.output;
  ASSERT_EQ(created.exit_code, 0) << created.output;
  EXPECT_EQ(HomeFiles(), (std::vector<std::string>{"logdb.dbf", "sqldb.dbf", "sysdb92.dbf", "transdb.dbf"}));

  // In a child of its own, from another working directory: the engine's memory and threads
  // belong to one process.
  const std::vector<std::string> views = ScriptViews();
  EXPECT_EQ(views.size(), 62u + 20u + 46u + 13u + 2u);
  const auto opened = run_on_pipes(
      [this, &views] {
        tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
        fs::current_path(root_);
        std::int32_t pool[2] = {};
        ugmpo3(pool);
        if (pool[0] != 0) return "pool " + std::to_string(pool[0]);
        const std::int32_t start = tavik::sysdbmake::StartEngine(1, home().string(), "DEMO");
        if (start != 0) return "start " + std::to_string(start);
        const auto connect = [](std::string_view ident, std::string_view password, std::int32_t* connection) {
          std::array<char, 128> name{};
          tavik::sysdbmake::PasswordField secret{};
          tavik::sysdbmake::FillField(name, ident);
          tavik::sysdbmake::FillField(secret, password);
          ugcon2(connection, name.data(), secret.data());
          return connection[0];
        };
        std::string result;
        std::int32_t system[kConnectionRecordWords] = {};
        result += "SYSTEM " + std::to_string(connect("SYSTEM", "QUARTZ_LN", system)) + "\n";
        std::array<char, tavik::tools::kPasswordLength> built{};
        tavik::tools::BuildPassword(tavik::tools::kDictionaryPasswordStart, built);
        std::int32_t dictionary[kConnectionRecordWords] = {};
        result += "TAVIK_DD " + std::to_string(connect("TAVIK_DD", std::string_view(built.data(), built.size()), dictionary)) + "\n";
        ugdco2(dictionary);
        std::int32_t sysadm[kConnectionRecordWords] = {};
        result += "SYSADM " + std::to_string(connect("SYSADM", "Secret1", sysadm)) + "\n";
        // The generator's idents start their transactions explicitly.
        for (const std::string_view sql :
             {"CREATE TABLE T1 (A INTEGER PRIMARY KEY, B CHAR(10))", "START TRANSACTION",
              "INSERT INTO T1 VALUES (1, 'one')", "UPDATE T1 SET B = 'uno' WHERE A = 1",
              "SELECT table_name FROM information_schema.tables",
              "SELECT * FROM information_schema.columns WHERE table_name = 'T1'",
              "SELECT * FROM fips_documentation.sql_features", "SELECT * FROM tavik.odbc_tables", "COMMIT"}) {
          ugsql2_c(sysadm, sql.data(), static_cast<std::int32_t>(sql.size()));
          result += std::string(sql.substr(0, 6)) + " " + std::to_string(sysadm[0] < 0 ? sysadm[0] : 0) + "\n";
        }
        // Every catalog view compiles from its stored definition for an ident of the public.
        for (const std::string& view : views) {
          const std::string sql = "SELECT * FROM " + view;
          ugsql2_c(sysadm, sql.data(), static_cast<std::int32_t>(sql.size()));
          if (sysadm[0] < 0) result += view + " " + std::to_string(sysadm[0]) + "\n";
        }
        ugdco2(sysadm);
        std::int32_t end = 0;
        dsess3(&end);
        return result;
      },
      "", kCreationLimit);
  EXPECT_EQ(opened.result,
            "SYSTEM 90\nTAVIK_DD 0\nSYSADM 0\nCREATE 0\nSTART  0\nINSERT 0\nUPDATE 0\nSELECT 0\nSELECT 0\nSELECT 0\nSELECT 0\n"
            "COMMIT 0\n")
      << opened.output;
}

// The reduced catalog leaves out the TAVIK compatibility schema, info_schem and
// fips_documentation: its run counts the databank, loader and statement steps of the four
// scripts it keeps, and the progress check has nothing to report.
TEST_F(SysdbmakeProgram, ReducedCatalogRunsTheScriptsItKeeps) {
  const ChildRun created = Run({"-e", "-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  for (const std::string_view heading :
       {"Creating INFORMATION_SCHEMA schema\n", "Creating ODBC/JDBC system views\n", "Creating COLLATIONS\n",
        "System databanks successfully created \n"}) {
    EXPECT_NE(created.output.find(heading), std::string::npos) << heading;
  }
  for (const std::string_view left_out : {"Creating TAVIK system views", "Creating INFO_SCHEM schema",
                                          "Creating FIPS_DOCUMENTATION schema", "Progress bar out of synch"}) {
    EXPECT_EQ(created.output.find(left_out), std::string::npos) << left_out;
  }
  namespace sm = tavik::sysdbmake;
  EXPECT_EQ(sm::kinfschScript.statements + sm::kodbschScript.statements + sm::kinfcolScript.statements +
                sm::kxstatmScript.statements,
            362);
  const EngineRun kReduced = {{"SELECT * FROM information_schema.tables", 0},
                              {"SELECT * FROM tavik.odbc_tables", 0},
                              {"SELECT * FROM tavik.tables", -12200},
                              {"SELECT * FROM fips_documentation.sql_features", -12200}};
  const ChildRun reduced = RunEngines({kReduced});
  EXPECT_EQ(reduced.result, "") << reduced.output;
}

// The predefined collations compare as their rules say: a language's letter sorts apart
// from the base letter only under that language, and a collation of the first level alone
// ignores case. A comparison that holds lets the INSERT write its row; "no data" when not.
TEST_F(SysdbmakeProgram, PredefinedCollationsCompareAsTheirRulesSay) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  constexpr std::int32_t kHolds = 0;
  constexpr std::int32_t kFails = 100;
  const struct {
    std::string_view condition;
    std::int32_t status;
  } cases[] = {
      // The statement text is 8-bit (one byte a character): "\xF1" is n with tilde, "\xE4" a
      // with diaeresis. Under Spanish n with tilde is a letter of its own between n and o.
      {"N'\xF1' COLLATE information_schema.Spanish_3 > N'n'", kHolds},
      {"N'\xF1' COLLATE information_schema.Spanish_3 < N'o'", kHolds},
      {"N'\xF1" "o' COLLATE information_schema.Spanish_3 > N'nz'", kHolds},
      // The base collation takes it for an accented n.
      {"N'\xF1" "o' COLLATE information_schema.EOR < N'nz'", kHolds},
      // Swedish sorts a with diaeresis after z, German beside a.
      {"N'\xE4' COLLATE information_schema.Swedish_3 > N'z'", kHolds},
      {"N'\xE4' COLLATE information_schema.German_3 < N'b'", kHolds},
      // English is English_3 at the first level only: case no longer counts.
      {"'abc' COLLATE information_schema.English = 'ABC'", kHolds},
      {"'abc' COLLATE information_schema.English_3 = 'ABC'", kFails},
      {"'abc' COLLATE information_schema.English_1 = 'ABC'", kHolds},
  };
  std::vector<std::string> statements;
  for (const auto& c : cases) {
    statements.push_back("INSERT INTO SEEN SELECT m FROM SYSTEM.ONEROW WHERE " + std::string(c.condition));
  }
  EngineRun run = {{"CREATE TABLE SEEN (N CHARACTER(1))", 0}, {"START TRANSACTION", 0}};
  for (std::size_t k = 0; k < statements.size(); ++k) run.push_back({statements[k], cases[k].status});
  run.push_back({"ROLLBACK", 0});
  const ChildRun compared = RunEngines({run});
  EXPECT_EQ(compared.result, "") << compared.output;
}

// The catalog views show a user's own tables as he made them, and nothing of another
// user's tables he holds no privilege on. A row found is told by the INSERT of the view's
// rows into a table: "no data" when the view shows none.
TEST_F(SysdbmakeProgram, CatalogViewsShowTheTablesOfTheirUser) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  constexpr std::int32_t kFound = 0;
  constexpr std::int32_t kNone = 100;
  const EngineRun kOwner = {
      {"CREATE TABLE T1 (A INTEGER PRIMARY KEY, B CHARACTER(10))", 0},
      {"CREATE TABLE SEEN (N VARCHAR(128))", 0},
      {"CREATE IDENT EVE AS USER USING 'Secret2'", 0},
      {"GRANT INSERT ON SEEN TO EVE", 0},
      {"GRANT TABLE ON DATABANK SYSDB TO EVE", 0},
      {"CREATE TABLE TYPED (T TIMESTAMP(2), I INTERVAL DAY TO SECOND, N NATIONAL CHARACTER VARYING(20))", 0},
      {"SELECT * FROM information_schema.tables", 0},
      {"SELECT * FROM information_schema.columns", 0},
      {"SELECT * FROM tavik.odbc3_columns", 0},
      {"START TRANSACTION", 0},
      {"INSERT INTO SEEN SELECT table_name FROM information_schema.tables "
       "WHERE table_schema = 'SYSADM' AND table_name = 'T1' AND table_type = 'BASE TABLE'",
       kFound},
      {"INSERT INTO SEEN SELECT column_name FROM information_schema.columns "
       "WHERE table_name = 'T1' AND column_name = 'B' AND ordinal_position = 2 AND character_maximum_length = 10",
       kFound},
      // The ODBC view carries the column's nullability as a number.
      {"INSERT INTO SEEN SELECT column_name FROM tavik.odbc3_columns "
       "WHERE table_name = 'T1' AND column_name = 'A' AND nullable = 0 AND internal_version = 1",
       kFound},
      // The ODBC type numbers come from the catalog's type information: by the type's name,
      // and for an interval by its qualifier too.
      {"INSERT INTO SEEN SELECT column_name FROM tavik.odbc3_columns WHERE table_name = 'T1' "
       "AND column_name = 'B' AND data_type = 1 AND sql_data_type = 1 AND sql_datetime_sub IS NULL",
       kFound},
      {"INSERT INTO SEEN SELECT column_name FROM tavik.odbc3_columns WHERE table_name = 'TYPED' "
       "AND column_name = 'T' AND data_type = 93 AND sql_data_type = 9 AND sql_datetime_sub = 3",
       kFound},
      {"INSERT INTO SEEN SELECT column_name FROM tavik.odbc3_columns WHERE table_name = 'TYPED' "
       "AND column_name = 'I' AND data_type = 110 AND sql_data_type = 10 AND sql_datetime_sub = 10",
       kFound},
      {"INSERT INTO SEEN SELECT column_name FROM tavik.odbc3_columns WHERE table_name = 'TYPED' "
       "AND column_name = 'N' AND data_type = -9 AND column_size = 20",
       kFound},
      {"INSERT INTO SEEN SELECT type_name FROM tavik.odbc3_gettypeinfo WHERE data_type = 3 "
       "AND type_name = 'DECIMAL' AND create_params = 'precision,scale' AND num_prec_radix = 10",
       kFound},
      {"COMMIT", 0},
  };
  // The first use of a view in an engine compiles it from its stored definition, in a
  // transaction of its own: the session's open transaction goes on after it, and its
  // rollback takes back what was done before the view was read.
  const EngineRun kFirstUse = {
      {"START TRANSACTION", 0},
      {"INSERT INTO SEEN VALUES ('gone')", 0},
      {"SELECT * FROM information_schema.ext_onerow", 0},
      {"INSERT INTO SEEN VALUES ('also gone')", 0},
      {"ROLLBACK", 0},
      {"START TRANSACTION", 0},
      {"SELECT * FROM information_schema.tables", 0},
      {"INSERT INTO SEEN VALUES ('kept')", 0},
      {"COMMIT", 0},
      {"START TRANSACTION", 0},
      {"INSERT INTO SEEN SELECT N FROM SEEN WHERE N = 'gone' OR N = 'also gone'", kNone},
      {"INSERT INTO SEEN SELECT N FROM SEEN WHERE N = 'kept'", kFound},
      {"ROLLBACK", 0},
  };
  const ChildRun owner = RunEngines({kOwner, kFirstUse});
  EXPECT_EQ(owner.result, "") << owner.output;
  // EVE may only insert into SEEN and make tables in SYSDB: she sees SEEN and her own
  // table, not T1.
  const EngineRun kOther = {
      {"CREATE TABLE MINE (A INTEGER PRIMARY KEY, B VARCHAR(5))", 0},
      {"SELECT * FROM information_schema.tables", 0},
      {"SELECT * FROM information_schema.columns", 0},
      {"SELECT * FROM tavik.odbc_tables", 0},
      {"START TRANSACTION", 0},
      {"INSERT INTO SYSADM.SEEN SELECT table_name FROM information_schema.tables WHERE table_name = 'SEEN'", kFound},
      {"INSERT INTO SYSADM.SEEN SELECT table_name FROM information_schema.tables WHERE table_name = 'T1'", kNone},
      {"INSERT INTO SYSADM.SEEN SELECT column_name FROM information_schema.columns WHERE table_name = 'T1'", kNone},
      {"INSERT INTO SYSADM.SEEN SELECT table_name FROM tavik.odbc_tables WHERE table_name = 'T1'", kNone},
      {"INSERT INTO SYSADM.SEEN SELECT table_name FROM information_schema.tables "
       "WHERE table_schema = 'EVE' AND table_name = 'MINE' AND table_type = 'BASE TABLE'",
       kFound},
      {"INSERT INTO SYSADM.SEEN SELECT column_name FROM information_schema.columns "
       "WHERE table_schema = 'EVE' AND table_name = 'MINE' AND column_name = 'B' AND ordinal_position = 2",
       kFound},
      {"INSERT INTO SYSADM.SEEN SELECT table_name FROM tavik.odbc_tables WHERE table_name = 'MINE'", kFound},
      {"COMMIT", 0},
  };
  const ChildRun other = RunEngines({kOther}, "EVE", "Secret2");
  EXPECT_EQ(other.result, "") << other.output;
}

// A table SYSADM creates and commits outlives the engine: an engine stopped and started
// again in the same process, and one started in a fresh process, both open it, and the
// empty tables beside it, to read and change them. (Their storage once went to the work
// databank, whose directory every open empties: the statements then failed with -16190.)
TEST_F(SysdbmakeProgram, CommittedTablesOutliveAnEngineRestart) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  const auto run_engines = [this](std::vector<EngineRun> engine_runs) { return RunEngines(std::move(engine_runs)); };
  // The generator's idents connect in the transaction mode that wants every transaction
  // started explicitly.
  const EngineRun kCreate = {{"CREATE TABLE T1 (A INTEGER PRIMARY KEY, B CHAR(10))", 0},
                             {"CREATE TABLE T2 (A INTEGER PRIMARY KEY, B CHAR(10))", 0},
                             {"START TRANSACTION", 0},
                             {"INSERT INTO T1 VALUES (1, 'one')", 0},
                             {"COMMIT", 0}};
  const EngineRun kAfterRestart = {{"SELECT * FROM T1", 0},
                                   {"SELECT * FROM T2", 0},
                                   {"START TRANSACTION", 0},
                                   {"UPDATE T1 SET B = 'uno' WHERE A = 1", 0},
                                   {"INSERT INTO T1 VALUES (3, 'three')", 0},
                                   {"INSERT INTO T2 VALUES (2, 'two')", 0},
                                   {"COMMIT", 0},
                                   {"CREATE TABLE T3 (A INTEGER PRIMARY KEY)", 0},
                                   {"COMMIT", 0}};
  const EngineRun kFreshProcess = {{"SELECT * FROM T1", 0},
                                   {"SELECT * FROM T2", 0},
                                   {"START TRANSACTION", 0},
                                   {"UPDATE T1 SET B = 'one' WHERE A = 1", 0},
                                   {"UPDATE T1 SET B = 'tres' WHERE A = 3", 0},
                                   {"DELETE FROM T2 WHERE A = 2", 0},
                                   {"INSERT INTO T2 VALUES (4, 'four')", 0},
                                   {"SELECT * FROM T3", 0},
                                   {"INSERT INTO T3 VALUES (5)", 0},
                                   {"COMMIT", 0}};
  const ChildRun same_process = run_engines({kCreate, kAfterRestart});
  EXPECT_EQ(same_process.result, "") << same_process.output;
  ASSERT_EQ(same_process.exit_code, 0) << same_process.output;
  const ChildRun fresh = run_engines({kFreshProcess});
  EXPECT_EQ(fresh.result, "") << fresh.output;
  EXPECT_EQ(fresh.exit_code, 0) << fresh.output;
}

// Through the generator's compile-and-run call a statement is carried out, and what it did
// comes back: a duplicate key is refused with its code and the COMMIT after it keeps only
// the first row, a change that finds no row answers "no data" (a warning, so a script goes
// on), and a statement that does not compile reports its own code, not a bare failure. The
// rows are there after a restart: the same key is refused again.
TEST_F(SysdbmakeProgram, CompileAndRunAnswersWhatEachStatementDid) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  constexpr std::int32_t kDuplicateKey = -10101;
  constexpr std::int32_t kNoData = 100;
  constexpr std::int32_t kTransactionRequired = -14012;
  const EngineRun kFirst = {{"CREATE TABLE T1 (A INTEGER PRIMARY KEY, B CHAR(10))", 0},
                            // The generator's idents start their transactions explicitly.
                            {"INSERT INTO T1 VALUES (1, 'one')", kTransactionRequired},
                            {"START TRANSACTION", 0},
                            {"INSERT INTO T1 VALUES (1, 'one')", 0},
                            {"INSERT INTO T1 VALUES (1, 'again')", kDuplicateKey},
                            {"COMMIT", 0},
                            {"START TRANSACTION", 0},
                            {"DELETE FROM T1 WHERE A = 9", kNoData},
                            {"UPDATE T1 SET B = 'nine' WHERE A = 9", kNoData},
                            {"SELEC A FROM T1", -12103},
                            {"INSERT INTO T1 VALUES (2, 'two')", 0},
                            {"ROLLBACK", 0}};
  const EngineRun kAfterRestart = {{"START TRANSACTION", 0},
                                   {"INSERT INTO T1 VALUES (1, 'once more')", kDuplicateKey},
                                   {"DELETE FROM T1 WHERE A = 2", kNoData},
                                   {"DELETE FROM T1 WHERE A = 1", 0},
                                   {"COMMIT", 0}};
  const ChildRun runs = RunEngines({kFirst, kAfterRestart});
  EXPECT_EQ(runs.result, "") << runs.output;
  EXPECT_EQ(runs.exit_code, 0) << runs.output;
  // The failed statement's report names the compiler's code.
  EXPECT_NE(runs.output.find("Error code:      -12103"), std::string::npos) << runs.output;

  // A blob of statements through the general script loop on the engine: the statement that
  // fails is shown in lines of 255 characters with its code, and the loop stops there.
  std::string long_select = "SELECT A";
  while (long_select.size() < 300) long_select += ", A";
  long_select += " FROM NOSUCH";
  const ChildRun scripted = run_on_pipes(
      [this, &long_select] {
        tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
        fs::current_path(root_);
        std::int32_t pool[2] = {};
        ugmpo3(pool);
        if (pool[0] != 0) return "pool " + std::to_string(pool[0]);
        const std::int32_t start = tavik::sysdbmake::StartEngine(1, home().string(), "DEMO");
        if (start != 0) return "start " + std::to_string(start);
        std::array<char, 128> name{};
        tavik::sysdbmake::PasswordField secret{};
        tavik::sysdbmake::FillField(name, "SYSADM");
        tavik::sysdbmake::FillField(secret, "Secret1");
        std::int32_t sysadm[kConnectionRecordWords] = {};
        ugcon2(sysadm, name.data(), secret.data());
        if (sysadm[0] != 0) return "SYSADM " + std::to_string(sysadm[0]);
        const std::vector<std::string_view> statements = {"CREATE TABLE BEFORE_IT (A INTEGER PRIMARY KEY)",
                                                          long_select, "CREATE TABLE AFTER_IT (A INTEGER PRIMARY KEY)"};
        const tavik::sysdbmake::ScriptBlob blob = tavik::sysdbmake::BuildScriptBlob(statements);
        ugstl3_c(sysadm, blob.words.data(), blob.first_entry);
        std::string result = std::to_string(sysadm[0]);
        for (const std::string_view table : {"BEFORE_IT", "AFTER_IT"}) {
          const std::string sql = "SELECT * FROM " + std::string(table);
          ugsql2_c(sysadm, sql.data(), static_cast<std::int32_t>(sql.size()));
          result += " " + std::to_string(sysadm[0]);
        }
        ugdco2(sysadm);
        std::int32_t end = 0;
        dsess3(&end);
        return result;
      },
      "", kCreationLimit);
  EXPECT_EQ(scripted.result, "-12200 0 -12200") << scripted.output;
  // The blob pads the text with blanks to whole words.
  std::string padded = long_select;
  padded.resize((padded.size() + 3) / 4 * 4, ' ');
  EXPECT_NE(scripted.output.find("Unexpected error when executing the following statement:\n" + padded.substr(0, 255) +
                                 "\n" + padded.substr(255) + "\nError code:      -12200\n"),
            std::string::npos)
      << scripted.output;
}

// A user who meets an error in a new database reads its text: the message request answers
// the header with the engine's tag and severity and the text lines from the catalog's
// message table, a two-line message on two lines with its value filled in; the diagnostics
// request gives the same text as one line for the MESSAGE_TEXT item, each line followed by
// a blank.
TEST_F(SysdbmakeProgram, ErrorsOfACreatedDatabaseComeWithTheirTexts) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  const ChildRun asked = run_on_pipes(
      [this] {
        namespace mp = tavik::server::requests::message_texts::message_payload;
        tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
        fs::current_path(root_);
        std::int32_t pool[2] = {};
        ugmpo3(pool);
        if (pool[0] != 0) return "pool " + std::to_string(pool[0]);
        const std::int32_t start = tavik::sysdbmake::StartEngine(1, home().string(), "DEMO");
        if (start != 0) return "start " + std::to_string(start);
        std::array<char, 128> name{};
        tavik::sysdbmake::PasswordField secret{};
        tavik::sysdbmake::FillField(name, "SYSADM");
        tavik::sysdbmake::FillField(secret, "Secret1");
        std::int32_t sysadm[kConnectionRecordWords] = {};
        ugcon2(sysadm, name.data(), secret.data());
        if (sysadm[0] != 0) return "SYSADM " + std::to_string(sysadm[0]);
        // The session's channel is a word of the engine library's pool, not of this
        // program's copy of the pool's anchor.
        void* engine = ::dlopen(tavik::server::comm::engine_library, RTLD_NOW);
        auto* const* engine_pool = engine == nullptr ? nullptr : static_cast<std::int32_t**>(::dlsym(engine, "dbdyn2"));
        if (engine_pool == nullptr) return std::string("no engine pool");
        std::string said;
        for (const std::string_view sql : {"CREATE TABLE T1 (A INTEGER PRIMARY KEY)", "START TRANSACTION",
                                           "INSERT INTO T1 VALUES (1)", "INSERT INTO T1 VALUES (1)",
                                           "SELECT * FROM NOSUCH"}) {
          ugsql2_c(sysadm, sql.data(), static_cast<std::int32_t>(sql.size()));
          if (sysadm[0] >= 0) continue;
          // Request 46 as the dispatcher passes it: the session's channel and the session.
          std::vector<std::int32_t> payload(400, 0);
          payload[mp::capacity] = 396;
          const std::int32_t channel = (*engine_pool)[sysadm[1] - 1 + tavik::exec::usr_block::cha];
          std::array<std::int32_t, 3> request{channel, sysadm[1], 0};
          dserm3(request.data(), payload.data());
          const std::int32_t end = payload[mp::first_entry + mp::entry_end];
          const auto* text = reinterpret_cast<const char*>(&payload[static_cast<std::size_t>(payload[mp::text_start])]);
          said += std::to_string(request[0]) + " " + std::to_string(payload[mp::first_entry + mp::entry_severity]) +
                  " " + std::string(text, static_cast<std::size_t>(std::max(end, 0))) + "\n";
          // Request 100 for the MESSAGE_TEXT item of the first condition: its lines joined.
          constexpr std::int32_t kMessageTextItem = 36;
          std::vector<std::int32_t> diagnostics(400, 0);
          diagnostics[1] = sysadm[1];
          diagnostics[4] = 390;
          diagnostics[5] = 1;
          diagnostics[6] = kMessageTextItem;
          dsddi3(diagnostics.data());
          const auto* area = reinterpret_cast<const char*>(&diagnostics[static_cast<std::size_t>(2 + diagnostics[3])]);
          said += std::to_string(diagnostics[0]) + " " + std::string(area, ::strnlen(area, 300)) + "\n";
        }
        ugdco2(sysadm);
        std::int32_t end = 0;
        dsess3(&end);
        return said;
      },
      "", kCreationLimit);
  const std::string next_line = "\xFF         ";
  EXPECT_EQ(asked.result, "0 3 TAVIK/DB error -10101" + next_line +
                              "PRIMARY KEY constraint violation, attempt to insert duplicate value\n"
                              "0 PRIMARY KEY constraint violation, attempt to insert duplicate value \n"
                              "0 3 TAVIK/DB error -12200" + next_line + "Table NOSUCH not found," +
                              next_line + "table does not exist or no access privilege\n"
                              "0 Table NOSUCH not found, table does not exist or no access privilege \n")
      << asked.output;
}

// The system tables load and SYSTEM gets its built-in password; a step that fails after
// that (here a statement of the catalog scripts) must not leave a database whose SYSTEM
// takes the built-in password: the files this run made go, a file that was there before
// stays.
std::int32_t FailTheFipsViews(std::int32_t* connection, const char* text, std::int32_t length) {
  const std::string_view statement(text, static_cast<std::size_t>(length));
  if (statement.find("fips_documentation.sql_sizing") == std::string_view::npos) {
    ugsql2_c(connection, text, length);
    return connection[0];
  }
  tavik::sysdbmake::ReportFailedStatement(statement, -10402);
  return -10402;
}

TEST_F(SysdbmakeProgram, FailureAfterTheSystemPasswordRemovesTheFilesOfTheRun) {
  std::ofstream(home() / "notes.txt") << "mine";
  const ChildRun run = run_on_pipes(
      [this] {
        tavik::testing::set_env({{"TAVIK_SQLHOSTS", locations().c_str()}, {"TAVIK_DATABASE", nullptr}});
        tavik::sysdbmake::UseStatementRunner(FailTheFipsViews);
        std::vector<std::string> args = {"sysdbmake", "-p", "Secret1", "DEMO", "", "", "", "elsewhere.dbf"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        return std::to_string(tavik::sysdbmake::FinishCommand(parse_and_exec(static_cast<std::int32_t>(args.size()), argv.data())));
      },
      "", kCreationLimit);
  EXPECT_NE(run.output.find("Creating SYSTEM tables\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("loading"), std::string::npos) << run.output;
  // SYSTEM connects with its built-in password before the scripts.
  EXPECT_EQ(run.output.find("connecting to database"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Unexpected error when executing the following statement:\n"
                            "CREATE VIEW fips_documentation.sql_sizing"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\n* TAVIK error when creating system views: "), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{"notes.txt"});
}

TEST_F(SysdbmakeProgram, QuestionsCheckEveryAnswer) {
  // An illegal size keeps the value in brackets; a password with a blank is refused.
  const std::vector<Exchange> script = {
      {"Initial size for SYSDB [4000]:", "none\n"},
      {"Illegal size given, please reenter", ""},
      {"Initial size for SYSDB [4000]:", "\n"},
      {"Filename for TRANSDB [transdb.dbf]:", "\n"},
      {"Initial size for TRANSDB [1000]:", "1200\n"},
      {"Filename for LOGDB [logdb.dbf]:", "mylog.dbf\n"},
      {"Initial size for LOGDB [1000]:", "\n"},
      {"Filename for SQLDB [sqldb.dbf]:", "\n"},
      {"Initial size for SQLDB [1000]:", "\n"},
      {"Password for SYSADM: ", "Sec ret\n"},
      {"Verification: ", "Sec ret\n"},
      {"Illegal password given, please reenter", ""},
      {"Password for SYSADM: ", "Secret1\n"},
      {"Verification: ", "Secret2\n"},
      {"Verification failure", ""},
      {"Password for SYSADM: ", "Secret1\n"},
      {"Verification: ", "Secret1\n"},
  };
  // The LOGDB file named in the answers is there already, so the creation reports it by the
  // name it was given.
  std::ofstream(home() / "mylog.dbf") << "mine";
  const ChildRun run = run_on_pty(Program({}, home()), script);
  EXPECT_NE(run.output.find("Tavik SQL System Databank Generation"), std::string::npos);
  EXPECT_NE(run.output.find("Filename for System Databank is sysdb92.dbf"), std::string::npos);
  // The passwords are not shown.
  EXPECT_EQ(run.output.find("Secret1"), std::string::npos) << run.output;
  const std::size_t report = run.output.find("* TAVIK error  -16143 when creating LOGDB,");
  ASSERT_NE(report, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("* filename mylog.dbf", report), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_code, 2);
}

TEST_F(SysdbmakeProgram, EndOfInputCancelsWithoutFiles) {
  const ChildRun on_terminal =
      run_on_pty(Program({}, home()), {{"Initial size for SYSDB [4000]:", "\x04"}});
  EXPECT_NE(on_terminal.output.find("Operation cancelled"), std::string::npos) << on_terminal.output;
  EXPECT_EQ(on_terminal.exit_code, 1);
  // Without a terminal the answers came from a script, which must see the failure.
  const ChildRun in_batch = run_on_pipes(Program({}, home()), "");
  EXPECT_NE(in_batch.output.find("Operation cancelled"), std::string::npos) << in_batch.output;
  EXPECT_EQ(in_batch.exit_code, 2);
  EXPECT_TRUE(HomeFiles().empty());
}

// The administration statements on a created database, from their SQL text. The system
// databank's own catalog row is found by its name: SET DATABANK SYSDB goes offline once and
// online again. A logged databank with two shadows holds a table with an index and one with
// a foreign key. After each loss (the engine stopped, the databank's file put back from a
// full backup and a shadow lost) the file cannot be read until it is restored: from an
// incremental backup and then the log, or from the log alone, which also makes both
// shadows whole copies of the master again; every row reads back as it was. A time-bounded
// restore leaves the index and the foreign key not consistent until UPDATE STATISTICS
// checks them and writes the figures. A row found is told by the INSERT of what a query
// gives into SEEN: "no data" when it gives none.
TEST_F(SysdbmakeProgram, DatabankAdministrationFromItsStatements) {
  const ChildRun created = Run({"-p", "Secret1", "DEMO"});
  ASSERT_EQ(created.exit_code, 0) << created.output;
  constexpr std::int32_t kFound = 0;
  constexpr std::int32_t kNone = 100;
  constexpr std::int32_t kAlreadyOffline = -12606;
  constexpr std::int32_t kAlreadyOnline = -12607;
  constexpr std::int32_t kNoPrivilege = -12506;
  constexpr std::int32_t kOldVersion = -16159;
  const auto file = [this](std::string_view name) { return (home() / name).string(); };
  struct Step {
    std::string sql;
    std::int32_t status = 0;
  };
  using Steps = std::vector<Step>;
  const auto engine_run = [](const Steps& steps) {
    EngineRun run;
    for (const Step& step : steps) run.push_back({step.sql, step.status});
    return run;
  };
  const auto seen = [](std::string_view query, std::int32_t status) {
    return Step{"INSERT INTO SEEN " + std::string(query), status};
  };
  const auto found = [&](std::string_view query) { return seen(query, kFound); };
  const auto with = [](Steps steps, const Steps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // The loss: the databank's file is a full backup again, and a shadow is gone; the file
  // cannot be read until it is restored.
  const auto lose = [this](std::string_view backup) {
    fs::copy_file(home() / backup, home() / "d.dbf", fs::copy_options::overwrite_existing);
    fs::resize_file(home() / "s1.shd", 0);
  };
  const Steps unreadable = {{"START TRANSACTION"}, seen("SELECT A FROM P WHERE A = 1", kOldVersion), {"ROLLBACK"}};
  const auto rows_are = [&](const Steps& checks) { return with(with({{"START TRANSACTION"}}, checks), {{"ROLLBACK"}}); };

  const Steps administered = {
      {"SET DATABANK SYSDB OFFLINE"},
      {"SET DATABANK SYSDB OFFLINE", kAlreadyOffline},
      {"SET DATABANK SYSDB ONLINE PRESERVE LOG"},
      {"SET DATABANK SYSDB ONLINE PRESERVE LOG", kAlreadyOnline},
      {"SET DATABANK LOGDB OFFLINE", kNoPrivilege},
      {"CREATE DATABANK D OF 100 PAGES IN '" + file("d.dbf") + "' WITH LOG OPTION"},
      {"CREATE SHADOW S1 FOR D IN '" + file("s1.shd") + "'"},
      {"CREATE SHADOW S2 FOR D IN '" + file("s2.shd") + "'"},
      {"CREATE TABLE P (A INTEGER PRIMARY KEY, B CHAR(10)) IN D"},
      {"CREATE INDEX PB ON P (B)"},
      {"CREATE TABLE C (K INTEGER PRIMARY KEY, A INTEGER REFERENCES P) IN D"},
      {"CREATE TABLE SEEN (N INTEGER)"},
      {"START TRANSACTION"},
      {"INSERT INTO P VALUES (1, 'one')"},
      {"INSERT INTO P VALUES (2, 'two')"},
      {"INSERT INTO C VALUES (10, 1)"},
      {"COMMIT"},
      {"CREATE EXCLUSIVE BACKUP IN '" + file("full.bak") + "' FOR DATABANK D"},
      {"START TRANSACTION"},
      {"INSERT INTO P VALUES (3, 'three')"},
      {"INSERT INTO C VALUES (30, 3)"},
      {"COMMIT"},
      {"SET SHADOW S1 OFFLINE"},
      {"SET SHADOW S1 ONLINE PRESERVE LOG"},
      {"CREATE INCREMENTAL BACKUP IN '" + file("i.inc") + "' FOR DATABANK D"},
  };
  const ChildRun first = RunEngines({engine_run(administered)});
  EXPECT_EQ(first.result, "") << first.output;
  ASSERT_EQ(first.exit_code, 0) << first.output;

  lose("full.bak");
  // The incremental file brings the databank to its backup mark; the log may hold later
  // changes, so the databank is read only after the log has been applied to it as well.
  const Steps from_increment = with(with(with(unreadable, {{"ALTER DATABANK D RESTORE USING '" + file("i.inc") + "'"}}),
                                         with(unreadable, {{"ALTER DATABANK D RESTORE USING LOG"}})),
                                    rows_are({found("SELECT A FROM P WHERE A = 1 AND B = 'one'"),
                                              found("SELECT A FROM P WHERE A = 2 AND B = 'two'"),
                                              found("SELECT A FROM P WHERE A = 3 AND B = 'three'"),
                                              seen("SELECT A FROM P WHERE A > 3 OR A < 1", kNone),
                                              found("SELECT K FROM C WHERE K = 10 AND A = 1"),
                                              found("SELECT K FROM C WHERE K = 30 AND A = 3")}));
  // A new full backup, and the changes after it, which only the log holds.
  const Steps changed = {
      {"CREATE EXCLUSIVE BACKUP IN '" + file("full2.bak") + "' FOR DATABANK D"},
      {"START TRANSACTION"},
      {"INSERT INTO P VALUES (4, 'four')"},
      {"UPDATE P SET B = 'uno' WHERE A = 1"},
      {"DELETE FROM C WHERE K = 10"},
      {"COMMIT"},
  };
  const ChildRun second = RunEngines({engine_run(with(from_increment, changed))});
  EXPECT_EQ(second.result, "") << second.output;
  ASSERT_EQ(second.exit_code, 0) << second.output;

  lose("full2.bak");
  const Steps after_the_log = {found("SELECT A FROM P WHERE A = 1 AND B = 'uno'"),
                               found("SELECT A FROM P WHERE A = 2 AND B = 'two'"),
                               found("SELECT A FROM P WHERE A = 3 AND B = 'three'"),
                               found("SELECT A FROM P WHERE A = 4 AND B = 'four'"),
                               seen("SELECT A FROM P WHERE A > 4 OR A < 1", kNone),
                               seen("SELECT K FROM C WHERE K = 10", kNone),
                               found("SELECT K FROM C WHERE K = 30 AND A = 3")};
  const ChildRun third =
      RunEngines({engine_run(with(with(unreadable, {{"ALTER DATABANK D RESTORE USING LOG"}}), rows_are(after_the_log)))});
  EXPECT_EQ(third.result, "") << third.output;
  ASSERT_GT(fs::file_size(home() / "d.dbf"), 0u);
  EXPECT_EQ(fs::file_size(home() / "s1.shd"), fs::file_size(home() / "d.dbf"));
  EXPECT_EQ(fs::file_size(home() / "s2.shd"), fs::file_size(home() / "d.dbf"));

  lose("full2.bak");
  const auto index_consistent = [&](bool consistent) {
    return seen(
        "SELECT 1 FROM SYSTEM.TABLE_CONSTRAINTS k, SYSTEM.OBJECTS o WHERE o.OBJECT_SYSID = k.CONSTRAINT_SYSID "
        "AND o.OBJECT_NAME = 'PB' AND k.IS_CONSISTENT = 'YES'",
        consistent ? kFound : kNone);
  };
  const Step foreign_key_not_consistent =
      found("SELECT 1 FROM SYSTEM.TABLE_CONSTRAINTS k, SYSTEM.OBJECTS o WHERE o.OBJECT_SYSID = k.TABLE_SYSID "
            "AND o.OBJECT_NAME = 'C' AND k.CONSTRAINT_TYPE = 'FOREIGN KEY' AND k.IS_CONSISTENT = 'NO '");
  Step foreign_key_consistent = foreign_key_not_consistent;
  foreign_key_consistent.status = kNone;
  const Steps bounded = with(
      with({{"ALTER DATABANK D RESTORE BETWEEN TIMESTAMP '2000-01-01 00:00:00' AND TIMESTAMP '2999-12-31 23:59:59' "
             "USING LOG"}},
           rows_are(with(after_the_log, {index_consistent(false), foreign_key_not_consistent}))),
      {{"UPDATE STATISTICS FOR TABLE P, C"},
       {"START TRANSACTION"},
       index_consistent(true),
       foreign_key_consistent,
       found("SELECT t.TABLE_CARD FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o WHERE o.OBJECT_SYSID = t.TABLE_SYSID "
            "AND o.OBJECT_NAME = 'P' AND t.TABLE_CARD = 4"),
       found("SELECT c.COLUMN_CARD FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o WHERE o.OBJECT_SYSID = c.TABLE_SYSID "
            "AND o.OBJECT_NAME = 'P' AND c.COLUMN_NAME = 'B' AND c.COLUMN_CARD = 4 AND c.COLUMN_CARD_NONULL = 4"),
       {"ROLLBACK"}});
  const ChildRun fourth = RunEngines({engine_run(bounded)});
  EXPECT_EQ(fourth.result, "") << fourth.output;
}

}  // namespace

// Allocation trace: off without SQLPOOL_TRACE, a heading and one line per call with it,
// and another try after a file that cannot be opened.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/files/seqfile_channel.h"
#include "runtime/platform/test_support.h"
#include "runtime/pool/sql_pool.h"

namespace {

using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;

// A file that does not exist reads as an empty string, so the check on late.trc below holds when
// that file was never created.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void trace(std::int32_t* control, const std::string& routine, const std::string& index_name, std::int32_t record,
           std::int32_t bytes) {
  // The names go over as pointer and length, so dgstr2_c has to cut or pad by the lengths.
  dgstr2_c(control, routine.data(), static_cast<std::int32_t>(routine.size()), index_name.data(),
           static_cast<std::int32_t>(index_name.size()), record, bytes);
}

TEST(SqlPoolTrace, OffWithoutTheVariable) {
  TempDir dir;
  std::int32_t control[4] = {};
  {
    ScopedEnv unset("SQLPOOL_TRACE", nullptr);
    trace(control, "R", "I", 1, 2);
  }
  EXPECT_EQ(control[3], 987321);
  // The variable names a file now, but the off state left in word 3 makes dgstr2_c return before
  // it looks at the environment.
  ScopedEnv set("SQLPOOL_TRACE", (dir / "late.trc").c_str());
  trace(control, "R", "I", 1, 2);  // stays off
  EXPECT_EQ(control[3], 987321);
  EXPECT_EQ(contents(dir / "late.trc"), "");
}

TEST(SqlPoolTrace, WritesAHeadingAndOneLinePerCall) {
  TempDir dir;
  std::int32_t control[4] = {};
  {
    // The directories on this path do not exist, so the open fails and word 3 keeps its 0.
    ScopedEnv missing("SQLPOOL_TRACE", (dir / "no/such/dir.trc").c_str());
    trace(control, "DGSPC2", "sys_record", 4711, 100);
    EXPECT_EQ(control[3], 0);  // not opened: tried again next time
  }
  ScopedEnv set("SQLPOOL_TRACE", (dir / "pool.trc").c_str());
  // This one call opens the file and writes both the heading and its own line.
  trace(control, "DGSPC2", "sys_record", 4711, 100);
  EXPECT_EQ(control[3], 123789);
  // The routine name of 24 characters is cut to its column of 15, and the empty index name becomes
  // 13 blanks, so -5 still starts under Index.
  trace(control, "A_VERY_LONG_ROUTINE_NAME", "", -5, 0);
  control[0] = 0;
  mdrsac(control);
  EXPECT_EQ(contents(dir / "pool.trc"),
            "From routine   Index name   Index       Bytes\n"
            "DGSPC2         sys_record   4711        100\n"
            "A_VERY_LONG_ROU             -5          0\n");
}

}  // namespace

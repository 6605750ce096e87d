/*
 * Tests the SQLHOSTS functions on a real edit buffer and a real file. Before each test the fixture
 * points TAVIK_SQLHOSTS at a path in a temporary folder, so a null file name leads there, and
 * afterwards it restores the variable. The tests check the template and its round trip through the
 * file, the rules by which lines are read, and the queries, additions, deletions and listings.
 * Many expectations are line numbers in the template, so a change to its lines has to be followed
 * here.
 */
#include "server/comm/sqlhosts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/files/edit_buffer.h"
#include "runtime/platform/test_support.h"

namespace tavik::server::comm {
namespace {

namespace sk = sqlhosts_kind;

// Read in binary, so that comparisons are byte for byte. A missing file gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An edit buffer, and TAVIK_SQLHOSTS naming a file in a folder of the test's own.
class SqlhostsTest : public ::testing::Test {
 protected:
  // Space for about 200 lines; the tests need at most 57, the template and two added entries.
  static constexpr std::int32_t area_bytes = 200 * static_cast<std::int32_t>(sizeof(EbLine));

  void SetUp() override {
    const char* saved = std::getenv("TAVIK_SQLHOSTS");
    // Unset and empty are kept apart, so that TearDown can restore either state.
    saved_ = saved == nullptr ? std::nullopt : std::optional<std::string>(saved);
    // Only the path is set; no file exists until a test writes one.
    file_ = dir_ / "sqlhosts";
    setenv("TAVIK_SQLHOSTS", file_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("TAVIK_SQLHOSTS", saved_->c_str(), 1);
    } else {
      unsetenv("TAVIK_SQLHOSTS");
    }
  }
  void* buffer() { return area_.data(); }
  EbHeader& header() { return eb_header(buffer()); }
  std::int32_t count() { return header().count; }
  // The lines are fetched at each call, so the index is right after insertions and deletions as
  // well.
  EbLine& line(std::int32_t n) { return eb_lines(header())[static_cast<std::size_t>(n)]; }
  std::string text(std::int32_t n) {
    const EbLine& l = line(n);
    std::string t(reinterpret_cast<const char*>(l.text), eb_line_width);
    // On an all-blank line the search gives npos, and npos + 1 is 0, which yields an empty string.
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
  std::string field(std::int32_t n, std::int32_t k) {
    eb_getarg(buffer(), n, k);
    // Copied out, since the argument area is reused by the next call.
    return header().argument;
  }
  void open(const std::string& contents) {
    // The unnamed stream is closed at the end of this statement, so the contents are in the file
    // before sqlh_open reads it.
    std::ofstream(file_) << contents;
    ASSERT_EQ(sqlh_open(buffer(), area_bytes, nullptr, 1), 0);
  }

  testing::TempDir dir_;
  std::string file_;
  std::optional<std::string> saved_;
  std::vector<std::uint8_t> area_ = std::vector<std::uint8_t>(area_bytes);
};

TEST_F(SqlhostsTest, TemplateIsWrittenAndReadBackUnchanged) {
  ASSERT_EQ(sqlh_open(buffer(), area_bytes, nullptr, 0), 0);  // no file: the template
  ASSERT_EQ(count(), sqlhosts_template_lines);
  EXPECT_EQ(header().changed, 1);
  const std::string dashes(77, '-');
  const std::string equals(77, '=');
  struct Expected {
    std::int32_t n, kind;
    std::string text;
  };
  const Expected lines[] = {
      {0, sk::comment, "-- " + dashes},
      {1, sk::comment, "--"},
      {2, sk::comment, "--  S Q L H O S T S"},
      {32, sk::comment, "--              Default is 1360, i.e. the port number reserved for TAVIK."},
      {36, sk::comment, "-- " + equals},
      {37, sk::label, "DEFAULT:"},
      {39, sk::comment, "-- Database"},
      {41, sk::default_entry, "   example_localdb"},
      {43, sk::label, "LOCAL:"},
      {46, sk::comment, "-- ------------------ " + std::string(58, '-')},
      {47, sk::local_entry, "   example_localdb    /directory"},
      {49, sk::label, "REMOTE:"},
      {51, sk::comment, "-- Database           Node               Protocol Interface Service"},
      {53, sk::remote_entry, "   example_remotedb   server_nodename    ''       ''        1360"},
      {54, sk::comment, "-- " + equals},
  };
  for (const Expected& e : lines) {
    SCOPED_TRACE(e.n);
    EXPECT_EQ(line(e.n).state, e.kind);
    EXPECT_EQ(text(e.n), e.text);
  }

  // Written to the file TAVIK_SQLHOSTS names, mode 0644, and read back line for line.
  ASSERT_EQ(sqlh_write(buffer(), nullptr), 0);
  EXPECT_EQ(header().changed, 0);
  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  const std::string written = read_file(file_);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), sqlhosts_template_lines);
  EXPECT_EQ(written.find(" \n"), std::string::npos);  // no trailing blanks

  // Opened with the complaint set, so a missing file would give an empty buffer and not pass as a
  // fresh template.
  ASSERT_EQ(sqlh_open(buffer(), area_bytes, nullptr, 1), 0);
  EXPECT_EQ(count(), sqlhosts_template_lines);
  EXPECT_EQ(header().changed, 0);
  for (const Expected& e : lines) EXPECT_EQ(line(e.n).state, e.kind) << e.n;
  // Set by hand, because sqlh_write skips an unchanged buffer and the second file would not
  // appear.
  header().changed = 1;
  const std::string again = dir_ / "again";
  ASSERT_EQ(sqlh_write(buffer(), again.c_str()), 0);
  // Equal bytes show that reading and laying out the lines again alters nothing in a file already
  // in this layout.
  EXPECT_EQ(read_file(again), written);
}

TEST_F(SqlhostsTest, MissingFileWithComplaint) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sqlh_open(buffer(), area_bytes, nullptr, 1), 0);
  // The message ends without a line break.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), file_ + " does not exist!");
  EXPECT_EQ(count(), 0);
  // An unchanged buffer writes nothing.
  EXPECT_EQ(sqlh_write(buffer(), nullptr), 0);
  EXPECT_FALSE(std::ifstream(file_).good());
}

TEST_F(SqlhostsTest, ReadingRules) {
  struct Case {
    const char* what;
    std::string file;
    std::int32_t n, kind;
    std::vector<std::string> fields;
    std::string text;  // empty: not checked
  };
  // Each row gives a file, the line to look at, its expected kind and its fields. In the row with
  // seven words the last one, z, is dropped.
  const Case cases[] = {
      {"two words before any label", "mydb /data/home\n", 0, sk::local_entry, {"mydb", "/data/home"}, ""},
      {"trailing comment", "LOCAL:\nmydb /data # my database\n", 1, sk::local_entry, {"mydb", "/data"},
       "   mydb               /data"},
      {"lower-case label", "local:\n", 0, sk::default_entry, {"local:"}, "   local:"},
      {"label", "  REMOTE:  ! remote ones\n", 0, sk::label, {"REMOTE:"}, "REMOTE:"},
      {"remote entry gets its absent fields", "REMOTE:\nfar node1\n", 1, sk::remote_entry,
       {"far", "node1", "''", "''", "''", ""}, ""},
      {"remote entry keeps six words", "REMOTE:\nfar n tcp x 99 y z\n", 1, sk::remote_entry,
       {"far", "n", "tcp", "x", "99", "y"}, ""},
      {"comment keeps its text", "  # only a comment\n", 0, sk::comment, {}, "  # only a comment"},
      {"dashes end the content", "one--two three\n", 0, sk::default_entry, {"one"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    open(k.file);
    ASSERT_GT(count(), k.n);
    EXPECT_EQ(line(k.n).state, k.kind);
    for (std::size_t f = 0; f < k.fields.size(); ++f) EXPECT_EQ(field(k.n, static_cast<std::int32_t>(f)), k.fields[f]) << f;
    if (!k.text.empty()) {
      EXPECT_EQ(text(k.n), k.text);
    }
    // Laying lines out again on reading does not count as a change.
    EXPECT_EQ(header().changed, 0);
  }
}

// The steps build on each other: every line number and count below depends on the additions and
// deletions before it.
TEST_F(SqlhostsTest, QueriesOnTheTemplate) {
  sqlh_empty(buffer(), area_bytes);
  EXPECT_STREQ(sqlh_defget(buffer()), "example_localdb");
  char name[100] = {};
  EXPECT_EQ(sqlh_retloc(buffer(), name, 1), 0);
  EXPECT_STREQ(name, "example_localdb");
  EXPECT_EQ(sqlh_retloc(buffer(), name, 2), -1);

  // The entry is found in spite of the different case. It comes from strndup, so it is released
  // with free.
  std::unique_ptr<char, decltype(&std::free)> entry(sqlh_getdb(buffer(), "EXAMPLE_LOCALDB"), &std::free);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry.get(), "   example_localdb");
  EXPECT_EQ(sqlh_getdb(buffer(), "example_remotedb"), nullptr);  // no default entry for it

  // Local entries: found, kept, or added after the last one of the section.
  const char* db = "example_localdb";
  // Compares the pointers: the caller's own name comes back, whereas a held path is returned as a
  // text in the buffer.
  EXPECT_EQ(sqlh_locstr(buffer(), db, nullptr), db);
  EXPECT_STREQ(sqlh_locstr(buffer(), db, "/other"), "/directory");
  EXPECT_EQ(sqlh_locstr(buffer(), "nosuch", nullptr), nullptr);
  header().changed = 0;
  EXPECT_EQ(sqlh_locstr(buffer(), "newdb", "/new"), nullptr);
  EXPECT_EQ(header().changed, 1);
  // The last local entry was at 47, so the new one is at 48 and the remote section moves down by
  // one line.
  EXPECT_EQ(count(), 56);
  EXPECT_EQ(text(48), "   newdb              /new");
  EXPECT_EQ(sqlh_retloc(buffer(), name, 2), 0);
  EXPECT_STREQ(name, "newdb");

  // Remote entries: an added one gets '' for each empty field.
  EXPECT_EQ(sqlh_remstr(buffer(), "far", "host", "", "", "", ""), nullptr);
  EXPECT_EQ(count(), 57);
  // The template's remote entry has moved from 53 to 54, and the new one follows it.
  EXPECT_EQ(line(55).state, sk::remote_entry);
  EXPECT_EQ(text(55), "   far                host               ''       ''        ''");
  EXPECT_STREQ(sqlh_remstr(buffer(), "far", "elsewhere", "", "", "", ""), "host");

  // Deletions only inside their section.
  EXPECT_NE(sqlh_delloc(buffer(), "far"), 0);
  EXPECT_NE(sqlh_delrem(buffer(), "newdb"), 0);
  EXPECT_EQ(sqlh_delloc(buffer(), "newdb"), 0);
  EXPECT_EQ(sqlh_delrem(buffer(), "far"), 0);
  EXPECT_EQ(count(), sqlhosts_template_lines);

  // The default: refused for a name without an entry, replaced in place otherwise.
  header().changed = 0;
  // Held in a variable so that the same pointer is passed and compared; two equal literals need
  // not share an address.
  const char* unknown = "nosuch";
  EXPECT_EQ(sqlh_defstr(buffer(), unknown), unknown);
  EXPECT_EQ(header().changed, 0);
  EXPECT_EQ(sqlh_defstr(buffer(), "example_remotedb"), nullptr);
  EXPECT_EQ(header().changed, 1);
  // One default entry went and one came, so the count stays the same and the new entry is at 41
  // again.
  EXPECT_EQ(count(), sqlhosts_template_lines);
  EXPECT_EQ(text(41), "   example_remotedb");
  EXPECT_STREQ(sqlh_defget(buffer()), "example_remotedb");
}

TEST_F(SqlhostsTest, LabelsFoundWhateverTheirCaseAndListing) {
  // Lower-case labels are stored as default entries, as the next check shows, but the searches for
  // a label still find them.
  open("default:\nmain\nlocal:\nmain /m\nother /o\nREMOTE:\nfar host\n");
  EXPECT_EQ(line(0).state, sk::default_entry);
  EXPECT_STREQ(sqlh_defget(buffer()), "main");
  char name[100] = {};
  EXPECT_EQ(sqlh_retloc(buffer(), name, 2), 0);
  EXPECT_STREQ(name, "other");
  ::testing::internal::CaptureStdout();
  sqlh_listloc(buffer());
  sqlh_listrem(buffer());
  // The listing shows the lines as laid out on reading, so the remote entry has '' in the fields
  // its file line lacked.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "   main               /m\n   other              /o\n   far                host               ''       ''        ''\n");
}

}  // namespace
}  // namespace tavik::server::comm

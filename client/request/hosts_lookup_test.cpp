/*
 * Checks the location file reader from outside: each test writes a small file, points
 * TAVIK_SQLHOSTS at it and calls search_hosts. The helper refuses each entry it is offered, so one
 * search shows every matching line in file order, flattened to text that a table can compare. One
 * test covers how lines split and match under the two rule sets, the other the status that comes
 * back and when the search stops.
 */
#include "client/request/hosts_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/test_support.h"

namespace tavik::client {
namespace {

using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;

// Every line the reader offers for `name`, as "L|name|target|location|protocol|interface|service".
std::vector<std::string> offered(const std::string& hosts, HostsRules rules, std::string_view name,
                                 std::int32_t* status = nullptr) {
  TempDir dir;
  ScopedEnv file("TAVIK_SQLHOSTS", dir.write_file("sqlhosts", hosts).c_str());
  // Each entry holds only string views, so the callback copies them into strings that do not
  // depend on the reader's storage.
  std::vector<std::string> lines;
  const std::int32_t result = search_hosts(rules, name, [&](const HostsEntry& e) {
    lines.push_back(std::string(e.local ? "L|" : "R|") + std::string(e.name) + "|" + std::string(e.target) + "|" +
                    std::string(e.location) + "|" + std::string(e.protocol) + "|" + std::string(e.interface) + "|" +
                    std::string(e.service));
    return -1;  // refused: the reader goes on
  });
  // With this callback the status is -1 as soon as one line was offered; another value means that
  // none was, or that reading failed after the last offer.
  if (status != nullptr) *status = result;
  return lines;
}

TEST(HostsLookup, LinesOfTheDatabase) {
  constexpr auto pw = HostsRules::process_wide;
  constexpr auto pc = HostsRules::per_connection;
  struct Case {
    const char* what;
    std::string hosts;
    HostsRules rules;
    std::string name;
    std::vector<std::string> lines;
  };
  // Expected lines carry the name as the file spells it, so asking for "Sales" yields "sales" and
  // "SALES". The length cases sit on the limits: "/" plus 503 letters is 504 bytes and is passed
  // over, "/" plus 502 is 503 and is kept, and a node of 68 is one over its 67. In the DEFAULT
  // case "/early" comes before the name is known, and the second DEFAULT changes nothing, so only
  // "/late" is offered.
  const Case cases[] = {
      {"local lines before any label, names without case", "sales /db/sales\nSALES /db/two extra\n", pw, "Sales",
       {"L|sales|sales|/db/sales|||", "L|SALES|SALES|/db/two|||"}},
      {"quoted home with a doubled quote", "sales '/db/o''brien' -- note\n", pw, "sales",
       {"L|sales|sales|/db/o'brien|||"}},
      {"unclosed quote runs to the end of the line", "sales '/db/a b\n", pc, "sales", {"L|sales|sales|/db/a b|||"}},
      {"a comment inside quotes on the process-wide path", "sales '/db/a--b'\n", pw, "sales",
       {"L|sales|sales|/db/a|||"}},
      {"a quoted -- is data on the per-connection path", "sales '/db/a--b'\n", pc, "sales",
       {"L|sales|sales|/db/a--b|||"}},
      {"remote line with all six fields", "REMOTE:\nsales node1 TCP eth0 2000 central\n", pw, "sales",
       {"R|sales|central|node1|TCP|eth0|2000"}},
      {"remote line with an empty sixth field", "REMOTE:\nsales node1 '' '' '' ''\n", pw, "sales",
       {"R|sales|sales|node1|||"}},
      {"commas separate fields on the per-connection path", "REMOTE:\nsales, node1 ,TCP\n", pc, "sales",
       {"R|sales|sales|node1|TCP||"}},
      {"a comma stays in the field on the process-wide path", "REMOTE:\nsales, node1 ,TCP\n", pw, "sales", {}},
      {"a semicolon ends the line on the per-connection path", "REMOTE:\nsales node1;TCP eth0\n", pc, "sales",
       {"R|sales|sales|node1|||"}},
      {"bracketed labels", "[REMOTE]\nsales n1\n[LOCAL]\nsales /h\n", pc, "sales",
       {"R|sales|sales|n1|||", "L|sales|sales|/h|||"}},
      {"labels compare with case", "remote:\nsales /h\n", pw, "sales", {"L|sales|sales|/h|||"}},
      {"default names the lines after it only", "sales /early\nDEFAULT:\nsales\nDEFAULT:\nother\nLOCAL:\nsales /late\n",
       pw, "", {"L|sales|sales|/late|||"}},
      {"default does not replace a given name", "DEFAULT:\nsales\nLOCAL:\nsales /h\nother /o\n", pw, "other",
       {"L|other|other|/o|||"}},
      {"a field longer than kept passes the line over",
       "sales /" + std::string(503, 'h') + "\nsales /" + std::string(502, 'h') + "\n", pw, "sales",
       {"L|sales|sales|/" + std::string(502, 'h') + "|||"}},
      {"an over-long node passes the line over", "REMOTE:\nsales " + std::string(68, 'n') + "\n", pw, "sales", {}},
  };
  for (const Case& k : cases) {
    // All rows share one expectation, so the trace is what names the failing row.
    SCOPED_TRACE(k.what);
    EXPECT_EQ(offered(k.hosts, k.rules, k.name), k.lines);
  }
}

TEST(HostsLookup, StatusOfTheSearch) {
  std::int32_t status = 0;
  offered("other /h\n", HostsRules::process_wide, "sales", &status);
  EXPECT_EQ(status, hosts_code::not_found);
  offered("sales /h\n", HostsRules::process_wide, "sales", &status);
  EXPECT_EQ(status, -1);  // the last attempt's
  // Unlike an over-long field, an over-long line ends the search: the matching line after it is
  // not offered, or the status would be -1.
  offered(std::string(1001, 'x') + "\nsales /h\n", HostsRules::process_wide, "sales", &status);
  EXPECT_EQ(status, hosts_code::bad_contents);

  ScopedEnv missing("TAVIK_SQLHOSTS", "/nonexistent/tavik/sqlhosts");
  // The code is open_failed minus the file error, here -18520 - 2. The callback would return 0, so
  // an offered line could not pass for this failure.
  EXPECT_EQ(search_hosts(HostsRules::process_wide, "sales", [](const HostsEntry&) { return 0; }), -18522);

  // The first line that connects ends the search.
  TempDir dir;
  ScopedEnv file("TAVIK_SQLHOSTS", dir.write_file("sqlhosts", "sales /a\nsales /b\nsales /c\n").c_str());
  std::vector<std::string> tried;
  EXPECT_EQ(search_hosts(HostsRules::process_wide, "sales",
                         [&](const HostsEntry& e) {
                           tried.emplace_back(e.location);
                           // "/a" fails with a nonzero status and the search moves on; the 0 for
                           // "/b" then replaces that failure as the result.
                           return e.location == "/b" ? 0 : -21012;
                         }),
            0);
  // The absence of "/c" shows that nothing is attempted after a success.
  EXPECT_EQ(tried, (std::vector<std::string>{"/a", "/b"}));
}

}  // namespace
}  // namespace tavik::client

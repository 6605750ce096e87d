/*
 * Checks how names are compared, collected and spelled out when symbols refer to one another. A
 * symbol's qualifier is the target of the reference in its attribute list, so C in T is a symbol C
 * whose first attribute points to T. The helpers build such chains, and the tests then run the
 * comparisons, the duplicate-free append and the qualified-name diagnostic over them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psm/diagnostics_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

// named() makes a symbol without entering it in a table, so several symbols may share a name; that
// is how the tests tell comparison by name from comparison by index. point() replaces the symbol's
// whole attribute list.
class Names : public testing::CompilePoolTest {
 protected:
  std::int32_t named(const std::string& name, std::int32_t type = 3) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    spcsy2_c(&status, &pool_, &s, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
             static_cast<std::int32_t>(name.size()), 1, 1, type, 1);
    return s;
  }
  std::int32_t ref(std::int32_t target, std::int32_t role = 1, std::int32_t source = 0) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, source, attribute::reference, &a, target);
    set(a, attribute::role, role);
    return a;
  }
  // s's first attribute refers to `to`.
  void point(std::int32_t s, std::int32_t to, std::int32_t role = 1, std::int32_t source = 0) {
    set(s, symbol::attributes, ref(to, role, source));
  }
};

TEST_F(Names, CompareByLengthBytesAndWhatTheyReferTo) {
  const std::int32_t t1 = named("T1");
  const std::int32_t t2 = named("T2");
  struct Case {
    std::int32_t a, b, clb2, clb3;
  };
  const std::int32_t c_in_t1 = named("C");
  point(c_in_t1, t1);
  const std::int32_t c_in_t2 = named("C");
  point(c_in_t2, t2);
  const std::int32_t c_bare = named("C");
  // spclb2_c looks at the name alone, so both C symbols give 0; spclb3_c goes on to T1 and T2 and
  // gives -1. A C with a reference ranks above a bare one. Length decides before bytes, and the
  // shorter T ranks above T1.
  const std::vector<Case> cases = {
      {t1, t1, 0, 0},           {t1, t2, -1, -1},          {t2, t1, 1, 1},
      {named("T"), t1, 1, 1},   {c_in_t1, c_in_t2, 0, -1}, {c_in_t1, c_bare, 0, 1},
      {c_bare, named("C"), 0, 0},
  };
  for (const auto& c : cases) {
    // No case expects 9, so a result left unwritten fails the test.
    std::int32_t r = 9;
    spclb2_c(&pool_, c.a, c.b, &r);
    EXPECT_EQ(r, c.clb2);
    spclb3_c(&pool_, c.a, c.b, &r);
    EXPECT_EQ(r, c.clb3);
  }
}

TEST_F(Names, ReferencesAgreeOnlyWithTheSameRoleNameAndQualifier) {
  const std::int32_t t = named("T");
  const std::int32_t column = named("C");
  point(column, t);
  const std::int32_t same = named("C");
  point(same, named("T"));
  const std::int32_t alias = named("X", 36);
  point(alias, same);
  struct Case {
    const char* name;
    std::int32_t a, b, expected;
  };
  // Both C symbols refer to different symbols named T and still give 1. Reaching the second C
  // through X gives 0 instead, and the alias Y, which refers to nothing, gives 1.
  const std::vector<Case> cases = {
      {"different roles", ref(column, 1), ref(column, 2), -1},
      {"same names", ref(column), ref(same), 1},
      {"through an alias", ref(column), ref(alias), 0},
      {"other name", ref(column), ref(named("D")), -1},
      {"alias without target", ref(column), ref(named("Y", 36)), 1},
  };
  for (const auto& c : cases) {
    std::int32_t r = 9;
    spclc3_c(&pool_, c.a, c.b, &r);
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

TEST_F(Names, ReferencesAreAddedOncePerSymbolAndRole) {
  const std::int32_t h = ccb_ + ccb::object_attributes;
  const std::int32_t procedure = named("P", 24);
  const std::int32_t domain = named("D", 32);
  set(ccb_, ccb::name_start, 17);
  std::int32_t status = -1;
  // The procedure is passed twice. The repeat must add neither a third element nor a second use.
  for (std::int32_t s : {procedure, domain, procedure}) spalc3_c(&status, &pool_, ccb_, h, s);
  ASSERT_EQ(status, 0);
  const std::int32_t first = get(h, 0);
  const std::int32_t second = get(first, 0);
  EXPECT_EQ(get(first, attribute::role), 8);
  EXPECT_EQ(get(first, attribute::source), 17);
  EXPECT_EQ(get(second, attribute::role), 7);
  EXPECT_EQ(get(second, 0), 0);
  EXPECT_EQ(get(procedure, symbol::uses), 1);
  // The lookup needs symbol and role to match: the domain was added with role 7, so asking for
  // role 8 finds nothing.
  EXPECT_EQ(spcol3_c(&pool_, domain, first, 7), second);
  EXPECT_EQ(spcol3_c(&pool_, domain, first, 8), 0);
}

TEST_F(Names, QualifiedNamesAreBuiltOutwardAndStampTheOutermostPosition) {
  const std::int32_t schema = named("S");
  const std::int32_t table = named("TAB");
  point(table, schema, 14, 4);
  const std::int32_t column = named("COL");
  point(column, table, 14, 0);
  set(ccb_, ccb::error_position, 50);
  // The name is built from COL outward through TAB to S. The stamped position comes from the
  // reference TAB holds to S, 4 + 1 = 5, not from the 9 of the starting reference or the 50 in the
  // CCB, which must be left unchanged.
  spbqd3_c(&pool_, ccb_, -12785, ref(column, 1, 9));
  const std::int32_t list = get(ccb_, ccb::diagnostics);
  const std::int32_t entry = diagnostic_list::first_entry;
  EXPECT_EQ(get(list, entry + diagnostic_list::position), 5);
  const auto* area = reinterpret_cast<const char*>(address(&pool_, list, get(list, diagnostic_list::text_word)));
  EXPECT_EQ(std::string(area, static_cast<std::size_t>(get(list, entry + diagnostic_list::text_length))), "S.TAB.COL");
  EXPECT_EQ(get(ccb_, ccb::error_position), 50);
}

}  // namespace
}  // namespace tavik::psm

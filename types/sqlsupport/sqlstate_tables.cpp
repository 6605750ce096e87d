// Contents of the static SQLSTATE tables, described state by state and built into the
// table format at compile time. Part of the exchanged format: states, codes and origins
// reach clients and their programs.
//
// A group lists the native codes that translate to one state, with the origin they carry
// (an index into the table's origins, from 1). Codes are separated by blanks; "a..b" is
// every code from a to b, and "c/q" a record of code c with the qualifier q instead of
// the ordinary one (records load in the order given, the last one of a code winning).
#include "types/sqlsupport/sqlstate_tables.h"

#include <array>
#include <string_view>

#include "types/sqlsupport/sqlstate_table_format.h"

namespace {

using namespace tavik::sqlstate_table;

// Turns readable lists of states and native codes into four constant word arrays. Each table's
// contents go through emit twice: build first counts the words with a writer that has no storage,
// then fills an array of exactly that size. Within a pass the origins come first, then default and
// range records, then the code records in group order, and last the states that no record uses.
// The public spans at the end only refer to the finished arrays, so a change to a list changes the
// exchanged format directly.
struct Group {
  std::string_view state;
  // 0 gives records without an origin; other values must not exceed the number of origins in the
  // table.
  int origin;
  std::string_view codes;
};

struct TableContents {
  // At most four, the size of the offset array in emit. The position here is what the groups'
  // origin numbers refer to.
  std::span<const std::string_view> origins;
  std::string_view negative_default;     // "" when none
  std::string_view nonnegative_default;  // "" when none
  std::string_view range_state;          // "" when no range
  int range_origin;
  // Both bounds are inclusive. They are written only when range_state is not empty, so tables
  // without a range fill them with zeros.
  std::int32_t range_lowest, range_highest;
  std::span<const Group> groups;
  std::string_view unreferenced_states;  // further states of the text area, blank-separated
};

// ---- Parsing the code lists at compile time ----

constexpr std::int32_t parse_int(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  // Accumulates in 64 bits because the magnitude of the lowest 32-bit value, 2147483648, fits 32
  // signed bits only after the sign is applied.
  std::int64_t v = 0;
  for (std::size_t i = negative ? 1 : 0; i < s.size(); ++i) {
    // A stray character in a code list stops the build here, since a throw can't be part of a
    // constant expression. An empty text or a lone minus sign passes the loop and gives 0.
    require(s[i] >= '0' && s[i] <= '9');
    v = v * 10 + (s[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

// Calls f(token) for every blank-separated token.
template <typename F>
constexpr void for_each_token(std::string_view list, F f) {
  while (!list.empty()) {
    const std::size_t start = list.find_first_not_of(' ');
    // Reached when only blanks are left; an empty list never enters the loop.
    if (start == std::string_view::npos) return;
    list.remove_prefix(start);
    // The last token has no blank after it, so find returns npos and the minimum cuts it at the
    // end of the list.
    const std::size_t end = std::min(list.find(' '), list.size());
    f(list.substr(0, end));
    list.remove_prefix(end);
  }
}

// Both passes of build run this same function, so the count and the filled table can't drift
// apart. Returns the total number of words, header and text area included.
constexpr std::int32_t emit(const TableContents& contents, TableWriter& w) {
  std::array<std::int32_t, 4> origin_offsets{};
  require(contents.origins.size() <= origin_offsets.size());
  // Must run before any state is added: the writer starts its search for existing states behind
  // the last origin. For the SQL standard's table the text begins "!ISO 9075|!TAVIK|", which gives
  // the offsets 1 and 11 and puts the first state at 17.
  for (std::size_t i = 0; i < contents.origins.size(); ++i) origin_offsets[i] = w.origin(contents.origins[i]);
  // Group origins count from 1, so index 2 reads element 1. Offset 0 is free to mean no origin,
  // because the first name starts at offset 1, after its '!'.
  auto origin_of = [&](int index) { return index == 0 ? 0 : origin_offsets[static_cast<std::size_t>(index - 1)]; };

  // The defaults and the range are written before the code records, and their states therefore
  // open the state list. In the SQL standard's table S1000 gets offset 17 and 42000 offset 22, and
  // the later group for 42000 reuses 22.
  if (!contents.negative_default.empty()) w.default_state(negative_default_kind, w.state(contents.negative_default));
  if (!contents.nonnegative_default.empty()) w.default_state(nonnegative_default_kind, w.state(contents.nonnegative_default));
  if (!contents.range_state.empty()) {
    w.range(contents.range_lowest, contents.range_highest, origin_of(contents.range_origin), w.state(contents.range_state));
  }
  for (const Group& g : contents.groups) {
    // Looked up once per group. Two groups may name the same state with different origins; they
    // then share one offset in the text area.
    const std::int32_t state = w.state(g.state);
    const std::int32_t origin = origin_of(g.origin);
    for_each_token(g.codes, [&](std::string_view token) {
      std::int32_t qualifier = ordinary_qualifier;
      // The qualifier is cut off before the interval is looked for, so "-12517/35" leaves "-12517"
      // with qualifier 35, and a qualifier behind an interval would apply to each of its codes.
      if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
        qualifier = parse_int(token.substr(slash + 1));
        token = token.substr(0, slash);
      }
      if (const std::size_t dots = token.find(".."); dots != std::string_view::npos) {
        const std::int32_t last = parse_int(token.substr(dots + 2));
        // Writes one record per code, both ends included: "-180..-169" becomes 12 records, from
        // -180 up to -169. An interval written with the higher code first produces none.
        for (std::int32_t c = parse_int(token.substr(0, dots)); c <= last; ++c) w.code(c, qualifier, origin, state);
      } else {
        w.code(parse_int(token), qualifier, origin, state);
      }
    });
  }
  // These states take up text but get no record. One that already occurs is found again by the
  // writer and not stored twice.
  for_each_token(contents.unreferenced_states, [&](std::string_view s) { w.state(s); });
  return w.finish();
}

// The contents are a template argument, not a function parameter, because the array size computed
// from them has to be a constant expression. This requires contents objects with static storage.
template <const TableContents& contents>
constexpr auto build() {
  // The counting writer still collects the text, so repeated states and padding count as in the
  // real pass. For the CLI table, 3 header words, one default record of 4 and 53 code records of 4
  // put the text at word 219; 44 states and the origin take 230 bytes, padded to 232 or 58 words,
  // for a total of 277.
  constexpr std::int32_t words = [] {
    TableWriter counter;
    return emit(contents, counter);
  }();
  std::array<std::int32_t, words> table{};
  TableWriter w(table);
  // The array has no spare words, so this pass must write exactly what the first one counted.
  emit(contents, w);
  return table;
}

// ---- The SQL standard's states ----

constexpr std::string_view std_origins[] = {"ISO 9075", "TAVIK"};
// Shared by three tables, so "ISO 9075" has to stay the first origin in each of them.
constexpr int iso = 1;
constexpr int tavik_origin = 2;

// Some codes here also lie inside the table's range, such as -12121 under 22001. Their own records
// follow the range record in the table.
constexpr Group std_groups[] = {
    {"00000", iso, "91"},
    {"01004", iso, "54 -10316"},
    {"01005", iso, "55"},
    {"01006", iso, "56"},
    {"01007", iso, "57"},
    {"01008", iso, "58"},
    {"02000", iso, "100"},
    {"07001", iso, "-14331 -14611"},
    {"07002", iso, "-14612"},
    {"07003", iso, "-14039 -14040"},
    {"07004", iso, "-14332"},
    {"07005", iso, "-14045 -19068"},
    {"07006", iso, "-10208 -19071"},
    {"07007", iso, "-14333"},
    {"07008", iso, "-14643"},
    {"07009", iso, "-14642"},
    {"0700F", iso, "-10602"},
    {"08001", iso, "-18500 -18501"},
    {"08002", iso, "-18508"},
    {"08003", iso, "-14002 -14501"},
    {"08004", iso, "90 -14006 -18105 -18106 -18901 -18902 -18903"},
    {"08006", iso, "-18507"},
    {"09000", iso, "-14703"},
    {"0A000", iso, "-10250 -18018 -18512 -18513 -18514"},
    {"0B000", iso, "-14015"},
    {"0K000", iso, "-14046"},
    {"0W000", iso, "-14024"},
    {"21000", iso, "-10107 -10108"},
    {"22001", iso, "-10311 -12121 -14312"},
    {"22002", iso, "-10221 -10222"},
    {"22003", iso, "-10109 -10200 -10203 -10204 -10205 -10212 -10301 -10302 -10303 -10312"},
    {"22005", iso, "-10201 -10207 -10210 -10211 -10601 -14301 -14302 -14303 -14311 -14315 -14321 -14322 -14324"},
    {"22006", iso, "-10337 -10339"},
    {"22007", iso, "-10327 -10329"},
    {"22008", iso, "-10321 -10322 -10323"},
    {"22011", iso, "-10313"},
    {"22012", iso, "-10202 -10304"},
    {"22015", iso, "-10331 -10332 -10333"},
    {"22018", iso, "-10310 -10317 -10351"},
    {"22019", iso, "-10315"},
    {"22023", iso, "-10306"},
    {"22024", iso, "-14316"},
    {"22025", iso, "-10314"},
    {"22026", iso, "-10307"},
    {"22027", iso, "-12219"},
    {"22029", iso, "-10352 -10403"},
    {"23000", iso, "-10100 -10101 -10102 -10103 -10105 -10106 -10110 -12231 -12591"},
    {"24000", iso, "-14033 -14035 -14036 -14037 -14041 -14042 -14202 -14601"},
    {"25000", iso, "-12504 -14005 -14011 -14012 -14013 -14014 -14021"},
    {"26000", iso, "-14031 -14032 -14034 -14101 -14624 -14631"},
    {"27000", iso, "-14702"},
    {"28000", iso, "-14314"},
    {"2E000", iso, "-18510"},
    {"2F003", iso, "-14701"},
    {"2F005", iso, "-14700"},
    {"33000", iso, "-14641"},
    {"34000", iso, "-14621 -14623"},
    {"35000", iso, "-14651"},
    {"3C000", iso, "-14622"},
    {"40001", iso, "-10001"},
    {"42000", iso,
     "-12200 -12202 -12203 -12216 -12273 -12281 -12501 -12511 -12540 -12559 -12560 -12593 -14401 -14402 -14404 "
     "-14405 -14406"},
    {"44000", iso, "-10104"},
    {"45000", iso, "-14044"},
    {"S1001", tavik_origin, "-11001 -11002 -18505"},
};

// Has a default for negative codes only. The range -12999 to -12000 carries 42000 with the first
// origin.
constexpr TableContents std_contents{std_origins, "S1000", "", "42000", iso, -12999, -12000, std_groups, ""};

// ---- The CLI standard's states ----

constexpr std::string_view cli_origins[] = {"ISO 9075"};

constexpr Group cli_groups[] = {
    {"HY000", iso, "-198 -205 -214"},
    {"HY001", iso, "-101 -108"},
    {"HY003", iso, "-109"},
    {"HY004", iso, "-154"},
    {"HY007", iso, "-202"},
    {"HY008", iso, "-113 -16229"},
    {"HY009", iso, "-218"},
    {"HY010", iso, "-100 -112 -116 -118"},
    {"HY011", iso, "-197"},
    {"HY012", iso, "-107"},
    {"HY016", iso, "-217"},
    {"HY017", iso, "-199"},
    {"HY019", iso, "-149"},
    {"HY021", iso, "-216"},
    {"HY024", iso, "-106"},
    {"HY090", iso, "-121 -153"},
    {"HY091", iso, "-200"},
    {"HY092", iso, "-102 -141 -196"},
    {"HY093", iso, "-133"},
    {"HY095", iso, "-136"},
    {"HY097", iso, "-159"},
    {"HY098", iso, "-160"},
    {"HY099", iso, "-161"},
    {"HY100", iso, "-157"},
    {"HY101", iso, "-158"},
    {"HY102", iso, "-152"},
    {"HY105", iso, "-182 -183"},
    {"HY106", iso, "-146"},
    {"HY107", iso, "-144 -148"},
    {"HY108", iso, "-145"},
    {"HY109", iso, "-190"},
    {"HYC00", iso, "-110 -134 -142 -143 -150 -151 -181 -18512"},
    {"HYT00", iso, "-18594 -18617"},
};

// HY000 is both the negative default and the first group's state, so it is stored once, at offset
// 10. The empty range state makes the three zeros after it irrelevant.
constexpr TableContents cli_contents{cli_origins, "HY000", "", "", 0, 0, 0, cli_groups,
                             "HY013 HY014 HY015 HY018 HY020 HY096 HY103 HY104 HY110 HY111 HYT01"};

// ---- ODBC 2's states ----

constexpr std::string_view od2_origins[] = {"ODBC 2.5"};
constexpr int odbc2 = 1;

// Group order matters where a code occurs more than once: -12517 appears with qualifiers 35, 44
// and 47, and the S0012 group stands before S0002 so that its record comes first.
constexpr Group od2_groups[] = {
    {"01002", odbc2, "-195"},
    {"01004", odbc2, "-122 -123 -130 -166 -168 -211 -223 -225 -226 -10311"},
    {"01006", odbc2, "56 -12522"},
    {"01007", odbc2, "57"},
    {"01S00", odbc2, "-131"},
    {"01S01", odbc2, "-187"},
    {"01S02", odbc2, "-184 -185 -186"},
    {"01S05", odbc2, "-188"},
    {"01S06", odbc2, "-189"},
    {"07001", odbc2, "-114"},
    {"07006", odbc2, "-165"},
    {"08001", odbc2, "-18500"},
    {"08002", odbc2, "-105"},
    {"08003", odbc2, "-104"},
    {"08004", odbc2, "90 -18901"},
    {"21S01", odbc2, "-12233"},
    {"21S02", odbc2, "-12253"},
    {"22001", odbc2, "-224 -229"},
    {"22002", odbc2, "-10221"},
    {"22003", odbc2, "-124 -149 -212 -213 -221"},
    {"22005", odbc2, "-125 -163 -12216 -12273"},
    {"22006", odbc2, "-10339 -12281"},
    {"22007", odbc2, "-10329"},
    {"22008", odbc2, "-164 -10322 -10323 -10327"},
    {"22012", odbc2, "-10202 -10304"},
    {"22015", odbc2, "-10332 -10333 -10337"},
    {"22023", odbc2, "-10306"},
    {"22029", odbc2, "-10352 -10403"},
    {"23000", odbc2, "-10101 -10102 -10103 -10104 -10105 -10106 -10109 -10110 -12231"},
    {"24000", odbc2, "-132 -19068"},
    {"25000", odbc2, "-117 -14011 -14014"},
    {"34000", odbc2, "-137"},
    {"37000", odbc2, "-155 -180..-169 -191 -192 -10313 -12101 -12102 -12103 -12282 -12283"},
    {"3C000", odbc2, "-138"},
    {"40001", odbc2, "-10001"},
    {"42000", odbc2, "-12270 -12502 -12503 -12506 -12509 -12510 -12519 -12520 -12543 -12548"},
    {"IM001", odbc2, "-103"},
    {"IM008", odbc2, "-129"},
    {"S0001", odbc2, "-12560"},
    {"S0012", odbc2, "-12517/35"},
    {"S0002", odbc2, "-12200 -12203 -12517/44 -12517/47"},
    {"S0011", odbc2, "-12559"},
    {"S0021", odbc2, "-12511"},
    {"S0022", odbc2, "-12202 -12540"},
    {"S1000", odbc2, "-214 -12001 -12123"},
    {"S1001", odbc2, "-101 -108"},
    {"S1002", odbc2, "-127"},
    {"S1003", odbc2, "-109"},
    {"S1004", odbc2, "-154"},
    {"S1008", odbc2, "-113 -16229"},
    {"S1009", odbc2, "-106"},
    {"S1010", odbc2, "-100 -112 -116 -118"},
    {"S1012", odbc2, "-107"},
    {"S1090", odbc2, "-121 -153"},
    {"S1092", odbc2, "-141"},
    {"S1093", odbc2, "-133"},
    {"S1095", odbc2, "-136"},
    {"S1097", odbc2, "-159"},
    {"S1098", odbc2, "-160"},
    {"S1099", odbc2, "-161"},
    {"S1100", odbc2, "-157"},
    {"S1101", odbc2, "-158"},
    {"S1102", odbc2, "-152"},
    {"S1105", odbc2, "-182 -183"},
    {"S1106", odbc2, "-146"},
    {"S1107", odbc2, "-144 -148"},
    {"S1108", odbc2, "-145"},
    {"S1109", odbc2, "-190"},
    {"S1C00", odbc2, "-102 -110 -134 -142 -143 -150 -151 -181 -18512"},
    {"S1T00", odbc2, "-18594 -18617"},
};

// The only table with a default for codes of 0 or more. Its text holds S1000 at offset 10 and
// 01000 at 15, and the range reuses offset 10.
constexpr TableContents od2_contents{od2_origins, "S1000", "01000", "S1000", odbc2, -12999, -12000, od2_groups,
                             "28000 S1091 S1096"};

// ---- ODBC 3's states ----

constexpr std::string_view od3_origins[] = {"ISO 9075", "ODBC 3.0"};
constexpr int odbc3 = 2;

// 01S07, 07006, 22003 and 22018 each appear in two groups to carry both origins. The records of
// both 01S07 groups point to state offset 65, but to origin offset 1 or 11.
constexpr Group od3_groups[] = {
    {"01002", iso, "-195"},
    {"01004", iso, "-122 -130 -168 -211 -225 -226"},
    {"01006", iso, "56"},
    {"01007", iso, "57"},
    {"01S00", iso, "-131"},
    {"01S01", iso, "-187"},
    {"01S02", iso, "-184 -185 -186"},
    {"01S05", iso, "-188"},
    {"01S06", iso, "-189"},
    {"01S07", iso, "-123 -166"},
    {"01S07", odbc3, "-203 -210"},
    {"07002", iso, "-114"},
    {"07006", iso, "-165"},
    {"07006", odbc3, "-207"},
    {"07009", iso, "-127"},
    {"08002", iso, "-105"},
    {"08003", iso, "-104"},
    {"08004", iso, "-18901"},
    {"21S01", iso, "-12233"},
    {"21S02", iso, "-12253"},
    {"22001", iso, "-223 -224 -229"},
    {"22003", iso, "-124 -212 -213 -221"},
    {"22003", odbc3, "-204"},
    {"22007", iso, "-164"},
    {"22015", odbc3, "-206 -209 -222"},
    {"22018", iso, "-125 -163 -219"},
    {"22018", odbc3, "-208"},
    {"22029", odbc3, "-10352 -10403"},
    {"24000", iso, "-132"},
    {"25000", iso, "-117 -14011"},
    {"25S03", iso, "-10001"},
    {"34000", iso, "-137"},
    {"3C000", iso, "-138"},
    {"42000", iso, "-155 -180..-169 -191 -192 -215 -232"},
    {"42S01", iso, "-12560"},
    {"42S02", iso, "-12200 -12203 -12501"},
    {"42S11", iso, "-12559"},
    {"42S21", iso, "-12511"},
    {"42S22", iso, "-12202 -12540 -12593"},
    {"IM001", odbc3, "-103"},
    {"IM008", odbc3, "-129"},
};

// Without defaults and range, the first record is already a code record, the one for -195.
constexpr TableContents od3_contents{od3_origins, "", "", "", 0, 0, 0, od3_groups, "22002 22006 22012 22023 23000 28000 40001"};

// The arrays need static storage, because the spans below point into them and own nothing.
constexpr auto std_table = build<std_contents>();
constexpr auto cli_table = build<cli_contents>();
constexpr auto od2_table = build<od2_contents>();
constexpr auto od3_table = build<od3_contents>();

}  // namespace

namespace tavik {

// The header's extern declaration gives these constants external linkage; without it constexpr
// would keep them local to this file and other modules could not link to them.
constexpr std::span<const std::int32_t> lrerrstd{std_table};
constexpr std::span<const std::int32_t> lrerrcli{cli_table};
constexpr std::span<const std::int32_t> lrerrod2{od2_table};
constexpr std::span<const std::int32_t> lrerrod3{od3_table};

}  // namespace tavik

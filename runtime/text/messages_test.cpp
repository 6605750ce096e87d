// Message table lookups: placeholders filled in order from the masked arguments, the
// removal of empty ones, arguments holding '%', and the room of the caller's buffer.
#include "runtime/text/messages.h"

#include <array>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// What one dgetr1 call returned: the raw length, which can be -1, and copies of the bytes it
// stored.
struct Filled {
  std::int32_t length;
  std::string text;
  std::string sqlstate;
};

// dgetr1 with null arguments where none is given; guard bytes follow the room.
Filled fill(std::int32_t code, std::array<const char*, 4> args,
            std::int32_t room = tavik::message_filled_max) {
  // Eight guard bytes beyond the room also cover a negative one: for -5 the unsigned sum wraps to
  // 3, which still makes a valid string.
  std::string buffer(static_cast<std::size_t>(room) + 8, '#');
  // The question marks show whether a state was stored. The terminator behind them survives, as
  // dgetr1 writes five bytes, so the array can be read as a string.
  char sqlstate[6] = "?????";
  std::array<std::int32_t, 4> lengths{};
  for (int k = 0; k < 4; ++k) lengths[k] = args[k] ? static_cast<std::int32_t>(std::string(args[k]).size()) : 0;
  std::int32_t length = room, offset = 3;
  // Three more guard bytes in front match the offset of 3 and reveal a write before it.
  buffer.insert(0, 3, '#');
  dgetr1(buffer.data(), &offset, &length, &code, sqlstate, args[0], &lengths[0], args[1], &lengths[1], args[2],
         &lengths[2], args[3], &lengths[3]);
  // Lengths 0 and -1 both count as nothing stored, so the checks below then require the entire
  // buffer to be untouched.
  std::size_t used = length > 0 ? static_cast<std::size_t>(length) : 0;
  EXPECT_EQ(buffer.find_first_not_of('#', 3 + used), std::string::npos) << "written beyond the text";
  EXPECT_EQ(buffer.substr(0, 3), "###");
  return {length, buffer.substr(3, used), sqlstate};
}

TEST(MessageText, FillsPlaceholdersFromTheMaskedArguments) {
  struct Case {
    std::int32_t code;
    std::array<const char*, 4> args;
    std::string text;
  } cases[] = {
      {-21008, {"DB1", "node1", "tcp", "1360"}, "Error when connecting to database DB1 on node1 using tcp to service 1360"},
      {-21001, {"x", "y", "z", "1360"}, "Already listening on service 1360"},
      {-21018, {"DB1  ", "unused", nullptr, "/var/run/db"}, "Error when doing local listen for database DB1 on path /var/run/db"},
      {-21055, {"unused", "node1", nullptr, "1360"},
       "The TAVIK network service on node1 for 1360 does not currently accept new connections. Try again later"},
      {-21026, {"", nullptr, nullptr, nullptr}, "Database server for database not running"},
      {-21026, {"    ", nullptr, nullptr, nullptr}, "Database server for database not running"},
      {-21001, {nullptr, nullptr, nullptr, ""}, "Already listening on service"},
      {-21002, {"x", "y", "z", "w"}, "Error trying to ASSIGN channel for TCP/IP communication"},
      // A user's name holding '%' is text, not a placeholder for the next argument.
      {-21008, {"a%b%", "n", "t", "s"}, "Error when connecting to database a%b% on n using t to service s"},
      {-21043, {"%", "", "%%", "s"}, "Server rejected connection to database % on using %% to service s"},
  };
  // The length is compared as well as the text, because fill() cuts the text by that same length.
  for (const auto& c : cases) {
    Filled got = fill(c.code, c.args);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.length, static_cast<std::int32_t>(c.text.size()));
  }
  // Arguments left out of the braces are null pointers, which fill() passes with length 0.
  EXPECT_EQ(fill(-21026, {"DB"}).sqlstate, "08004");
  EXPECT_EQ(fill(-21499, {}).sqlstate, "S1000");
}

TEST(MessageText, CodesOutsideTheRangeOrTheTable) {
  EXPECT_EQ(fill(-20000, {}).length, 0);
  EXPECT_EQ(fill(-22000, {}).length, 0);
  // Lies within the accepted range but has no row, so the result is -1 and the state keeps its
  // question marks.
  Filled missing = fill(-21500, {"x"});
  EXPECT_EQ(missing.length, -1);
  EXPECT_EQ(missing.sqlstate, "?????");
  EXPECT_EQ(fill(-21000, {}).length, -1);
}

TEST(MessageText, ArgumentsAreCutToOneHundredSixtyBytes) {
  std::string long_name(200, 'n');
  EXPECT_EQ(fill(-21026, {long_name.c_str()}).text,
            "Database server for database " + std::string(160, 'n') + " not running");
  // The cut at 160 falls within the 20 blanks, so "tail" is lost and the ten blanks before the cut
  // are trimmed.
  std::string blanks_at_the_cut = std::string(150, 'n') + std::string(20, ' ') + "tail";
  EXPECT_EQ(fill(-21026, {blanks_at_the_cut.c_str()}).text,
            "Database server for database " + std::string(150, 'n') + " not running");
}

TEST(MessageText, NeverWritesBeyondTheRoom) {
  std::string arg(160, 'a');
  const char* a = arg.c_str();
  // This row has the longest text and uses all four arguments, so full-length ones reach the
  // maximum exactly: 102 + 4 * 159 = 738.
  Filled widest = fill(-21053, {a, a, a, a});
  EXPECT_EQ(widest.length, tavik::message_filled_max);
  Filled cut = fill(-21053, {a, a, a, a}, 40);
  EXPECT_EQ(cut.text, widest.text.substr(0, 40));
  EXPECT_EQ(fill(-21026, {"DB"}, 0).length, 0);
  // A negative room must act like none; fill() also checks that no guard byte changed.
  EXPECT_EQ(fill(-21026, {"DB"}, -5).length, 0);
}

TEST(MessageTable, RawTextsKeepTheirPlaceholders) {
  // Two bytes more than the longest text, for the offset of 2 used below.
  std::array<char, tavik::message_text_max + 2> buffer;
  // Has no place for a terminator, so it is read with an explicit length of 5.
  char sqlstate[5];
  std::int32_t length = 0, mask = 0;
  dgmsg1_c(buffer.data(), 2, &length, sqlstate, &mask, -21008);
  EXPECT_EQ(std::string(buffer.data() + 2, static_cast<std::size_t>(length)),
            "Error when connecting to database % on % using % to service %");
  EXPECT_EQ(mask, 15);
  EXPECT_EQ(std::string(sqlstate, 5), "08001");
  // Far outside the range for which dgetr1 would give 0; the raw lookup answers -1 here too.
  std::int32_t code = -1, offset = 0;
  dgmsg1(buffer.data(), &offset, &length, sqlstate, &mask, &code);
  EXPECT_EQ(length, -1);
}

TEST(MessageTable, IteratesOverEveryEntryInOrder) {
  std::int32_t position = 0, code = 0, offset = 1, count = 0;
  // With offset 1 the state fills bytes 1 to 5, leaving bytes 0 and 6 as guards.
  char sqlstate[8] = "#######";
  std::set<std::int32_t> codes;
  std::int32_t previous = 0;
  while (dgmsgnext1(&code, sqlstate, &offset, &position) == 0) {
    ++count;
    EXPECT_EQ(position, count);
    // Codes must fall strictly from row to row, which also rules out duplicates; the starting
    // value 0 lets the first negative code pass.
    EXPECT_LT(code, previous);
    previous = code;
    codes.insert(code);
    // The iterator and the raw lookup agree on each entry.
    std::array<char, tavik::message_text_max> text;
    char state[5];
    std::int32_t length = 0, mask = 0;
    dgmsg1_c(text.data(), 0, &length, state, &mask, code);
    EXPECT_GT(length, 0);
    EXPECT_EQ(std::string(state, 5), std::string(sqlstate + 1, 5));
    EXPECT_EQ(sqlstate[0], '#');
    EXPECT_EQ(sqlstate[6], '#');
  }
  EXPECT_EQ(count, 124);
  EXPECT_EQ(codes.size(), 124U);
  // The set sorts upwards, so its last element is the code nearest zero, the table's first row.
  EXPECT_EQ(*codes.rbegin(), -21001);
  EXPECT_EQ(*codes.begin(), -21499);
  // The loop left the position at 124, one past the last row, and asking again must still report
  // the end.
  EXPECT_EQ(dgmsgnext1_c(&code, sqlstate, 0, &position), 1);
  position = -1;
  EXPECT_EQ(dgmsgnext1_c(&code, sqlstate, 0, &position), 1);
}

}  // namespace

// Channel layer: the channel table's limits, record reads of each format (long lines,
// last lines without line feed, binary records), carriage-control writes, the close codes
// and the open results, and opens and closes from many threads at once.
#include "runtime/files/seqfile_channel.h"

#include <array>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/test_support.h"

namespace {

using tavik::testing::TempDir;

// Copies of this record name the same channel, because the channel is known only by the number in
// word 1.
struct Control {
  std::int32_t w[3] = {0, 0, 0};
  std::int32_t& result() { return w[0]; }
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens with the open code; returns the control record (result in word 0).
Control open_channel(const std::string& path, std::int32_t code, std::int32_t record_length = 80) {
  Control c;
  c.w[0] = code;
  c.w[2] = record_length;
  mdrsan(c.w, path.c_str());
  return c;
}

// Takes the record by copy, so the caller's record keeps its channel number and earlier result.
// Tests use this to address a channel again after it has been freed.
std::int32_t close_channel(Control c, std::int32_t code = 0) {
  c.w[0] = code;
  mdrsac(c.w);
  return c.w[0];
}

struct Record {
  std::int32_t result;
  std::string bytes;
  bool operator==(const Record&) const = default;
};
// Lets a failed comparison print the result code and the bytes of each record.
std::ostream& operator<<(std::ostream& os, const Record& r) { return os << r.result << ":" << r.bytes; }

// Reads until end of file (or 10 records).
std::vector<Record> read_all(Control c, std::size_t record_length) {
  std::vector<Record> records;
  for (int i = 0; i < 10; ++i) {
    // Eight guard bytes follow the room for the record; a read that stores past the record length
    // would change them.
    std::string buf(record_length + 8, '#');
    mdrsar(c.w, reinterpret_cast<std::uint8_t*>(buf.data()));
    EXPECT_EQ(buf.substr(record_length), std::string(8, '#')) << "written past the record length";
    // Word 2 holds the number of bytes stored by this read, so the guard bytes and the unused room
    // stay out of the comparison.
    records.push_back({c.w[0], buf.substr(0, static_cast<std::size_t>(c.w[2]))});
    // A cut line (-1) does not stop the loop, since its excess has been skipped up to the line
    // feed and the next read starts on a fresh line. End of file and a failed read do.
    if (c.w[0] != 0 && c.w[0] != -1) break;
  }
  return records;
}

// Both words must be set before each write: the result of the previous call has replaced the code
// in word 0. The length in word 2 counts for the text formats only.
std::int32_t write_record(Control& c, std::int32_t cc, const std::string& rec) {
  c.w[0] = cc;
  c.w[2] = static_cast<std::int32_t>(rec.size());
  mdrsaw(c.w, reinterpret_cast<const std::uint8_t*>(rec.data()));
  return c.w[0];
}

TEST(Channels, ReadRecordsOfEachFormat) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string file;
    std::int32_t code;
    std::int32_t record_length;
    std::vector<Record> records;
  };
  // In the cut case with record length 2, `a` and `b` are stored, `c` and `d` turn the result into
  // -1, and the line feed ends the record. The binary case splits 7 bytes into 3, 3 and 1, with
  // line feeds as data; the short last piece comes with 100.
  const Case cases[] = {
      {"last line without line feed", "abc\nxy", 1, 80, {{0, "abc"}, {100, "xy"}}},
      {"long line cut", "abcd\nef\n", 1, 2, {{-1, "ab"}, {0, "ef"}, {100, ""}}},
      {"carriage return is data", "a\r\n\n", 11, 80, {{0, "a\r"}, {0, ""}, {100, ""}}},
      {"binary records", "ab\ncd\ne", 21, 3, {{0, "ab\n"}, {0, "cd\n"}, {100, "e"}}},
      {"empty file", "", 31, 80, {{100, ""}}},
  };
  for (const Case& c : cases) {
    std::string path = dir.write_file("in", c.file);
    Control ch = open_channel(path, c.code, c.record_length);
    ASSERT_EQ(ch.result(), 0) << c.what;
    EXPECT_EQ(read_all(ch, static_cast<std::size_t>(c.record_length)), c.records) << c.what;
    EXPECT_EQ(close_channel(ch), 0);
  }
  // A line longer than the 1024-byte read buffer.
  std::string line(3000, 'z');
  // The 3000 bytes need at least three fills of the read buffer, so the record is put together
  // across refills.
  std::string path = dir.write_file("long", line + "\nq\n");
  Control ch = open_channel(path, 1, 4000);
  EXPECT_EQ(read_all(ch, 4000), (std::vector<Record>{{0, line}, {0, "q"}, {100, ""}}));
  close_channel(ch);
}

TEST(Channels, CarriageControlWrites) {
  TempDir dir;
  std::string path = dir / "out";
  Control ch = open_channel(path, 12);
  ASSERT_EQ(ch.result(), 0);
  EXPECT_EQ(write_record(ch, 0, "rec1"), 0);
  EXPECT_EQ(write_record(ch, 2, "rec2"), 0);
  EXPECT_EQ(write_record(ch, 1, "rec3"), 0);
  EXPECT_EQ(write_record(ch, 7, "bad"), -9);  // unknown code when a separator is due
  EXPECT_EQ(write_record(ch, 3, "bold"), 0);  // carriage return, then the record overstruck
  EXPECT_EQ(close_channel(ch), 0);
  // The separator goes before a record: code 2 puts two line feeds ahead of rec2, code 1 a line
  // feed and form feed ahead of rec3. The refused code 7 fails before any byte is written. Code 3
  // writes a carriage return and the record twice, and the close adds the last line feed.
  EXPECT_EQ(contents(path), "rec1\n\nrec2\n\frec3\rbold\rbold\n");

  // The first record gets no separator, so any code passes there.
  ch = open_channel(path, 32);
  EXPECT_EQ(write_record(ch, 7, "x"), 0);
  close_channel(ch);
  EXPECT_EQ(contents(path), "x\n");

  // An unwritten carriage-control file gets no final line feed.
  ch = open_channel(path, 32);
  close_channel(ch);
  EXPECT_EQ(contents(path), "");
}

TEST(Channels, TextAndBinaryWrites) {
  TempDir dir;
  std::string path = dir / "out";
  Control ch = open_channel(path, 2);
  write_record(ch, 0, "a");
  write_record(ch, 0, "");
  close_channel(ch);
  EXPECT_EQ(contents(path), "a\n\n");

  // The write takes its length from the open, so 3 of the 5 bytes go out, and a binary record gets
  // no line feed.
  ch = open_channel(path, 22, 3);  // every record has the record length
  write_record(ch, 0, "xyzzy");
  close_channel(ch);
  EXPECT_EQ(contents(path), "xyz");

  // The file ends in `xyz` without a line feed, so the appended text continues the same line.
  ch = open_channel(path, 3);  // append to an existing file
  EXPECT_EQ(ch.result(), 0);
  write_record(ch, 0, "more");
  close_channel(ch);
  EXPECT_EQ(contents(path), "xyzmore\n");

  ch = open_channel(dir / "new", 3);  // append creates a missing file
  EXPECT_EQ(ch.result(), 2);
  close_channel(ch);

  // On Linux this device opens normally but fails every write with ENOSPC, which becomes -6.
  ch = open_channel("/dev/full", 2);
  EXPECT_EQ(write_record(ch, 0, "x"), -6);
  close_channel(ch);
}

TEST(Channels, TwentySixthOpenFindsNoChannel) {
  TempDir dir;
  std::string path = dir.write_file("f", "");
  std::vector<Control> open;
  for (int i = 0; i < 25; ++i) {
    open.push_back(open_channel(path, 1));
    ASSERT_EQ(open.back().result(), 0);
    // A claim takes the lowest free channel, so the numbers rise from 1 provided that no earlier
    // test has left a channel open.
    EXPECT_EQ(open.back().w[1], i + 1);
  }
  EXPECT_EQ(open_channel(path, 1).result(), -5);
  // Element 6 holds channel 7, which becomes the only gap in the table and so must be the next one
  // claimed.
  EXPECT_EQ(close_channel(open[6]), 0);
  Control again = open_channel(path, 1);
  EXPECT_EQ(again.result(), 0);
  EXPECT_EQ(again.w[1], 7);
  open[6] = again;
  for (Control& c : open) close_channel(c);
}

TEST(Channels, CloseCodes) {
  TempDir dir;
  struct Case {
    std::int32_t code;
    std::int32_t result;
    bool remains;
  };
  // A last digit 1 is taken off before the rest is judged: 101 leaves 100 and gives 0, while 11
  // leaves 10 and gives 2, though the file is deleted in both cases.
  const Case cases[] = {{0, 0, true},  {100, 0, true},  {5, 2, true},
                        {1, 0, false}, {101, 0, false}, {11, 2, false}};
  for (const Case& c : cases) {
    std::string path = dir.write_file("f", "x");
    Control ch = open_channel(path, 1);
    EXPECT_EQ(close_channel(ch, c.code), c.result) << c.code;
    EXPECT_EQ(std::ifstream(path).good(), c.remains) << c.code;
  }
  // A failed delete.
  std::string path = dir.write_file("f", "x");
  Control ch = open_channel(path, 1);
  // The name goes away while the descriptor is still open, so the close itself succeeds and only
  // its unlink fails.
  std::remove(path.c_str());
  EXPECT_EQ(close_channel(ch, 1), 1);
  // The channel is free now.
  EXPECT_EQ(close_channel(ch), -9);
}

TEST(Channels, OpenResults) {
  TempDir dir;
  std::string file = dir.write_file("f", "x");
  struct Case {
    const char* what;
    std::string name;
    std::int32_t code;
    std::int32_t result;
  };
  // Bad codes are refused before the name is looked at. The long name has 256 characters, which
  // leaves no room for the closing NUL. Code 112 reads as access 2, format 1 and hundreds digit 1,
  // hence 4; format 0 has no such special result.
  const Case cases[] = {
      {"missing", dir / "missing", 1, -2},
      {"directory for writing", dir.path(), 2, -3},
      {"not a directory", file + "/x", 1, -1},
      {"bad access digit", file, 4, -9},
      {"access digit 0", file, 10, -9},
      {"unknown format", file, 41, -9},
      {"negative code", file, -1, -9},
      {"name too long", "/" + std::string(255, 'n'), 1, -1},
      {"format 1, hundreds 1", dir / "g", 112, 4},
      {"format 3, hundreds 1", dir / "g", 132, 3},
      {"format 0, hundreds 1", dir / "g", 102, 0},
      {"name ends at a blank", file + " trailing", 1, 0},
  };
  for (const Case& c : cases) {
    Control ch = open_channel(c.name, c.code);
    EXPECT_EQ(ch.result(), c.result) << c.what;
    // Results 2, 3 and 4 also mean an open channel, while a negative one leaves nothing to close.
    if (ch.result() >= 0) close_channel(ch);
  }
}

TEST(Channels, NamesAndBadChannels) {
  TempDir dir;
  std::string file = dir.write_file("f", "x");
  std::string padded = file + std::string(40, ' ');
  Control ch;
  ch.w[0] = 1;
  mdrsao(ch.w, padded.c_str());
  ASSERT_EQ(ch.result(), 0);
  char name[256] = {};
  mdrsai(ch.w, name);
  EXPECT_EQ(ch.result(), 0);
  EXPECT_EQ(std::string(name), file);

  // A blank-padded name of 256 bytes without a blank is too long.
  std::string full(300, 'n');
  // The copy stops after 256 bytes and stays without a blank or NUL in that range, which is how
  // the open sees that the name is too long.
  Control too_long;
  too_long.w[0] = 1;
  mdrsao(too_long.w, full.c_str());
  EXPECT_EQ(too_long.result(), -1);

  close_channel(ch);
  std::uint8_t buf[4];
  for (std::int32_t number : {0, 26, -1}) {
    Control bad;
    bad.w[1] = number;
    mdrsar(bad.w, buf);
    EXPECT_EQ(bad.result(), -5);
    mdrsai(bad.w, name);
    EXPECT_EQ(bad.result(), -5);
  }
  // The number in this record is still within 1..25, but its channel has been closed, so the
  // result is -9 and not -5.
  mdrsar(ch.w, buf);
  EXPECT_EQ(ch.result(), -9);
  mdrsai(ch.w, name);
  EXPECT_EQ(ch.result(), -9);
  EXPECT_EQ(write_record(ch, 0, "x"), -9);
}

TEST(Channels, ThreadsOpeningAtOnceGetChannelsOfTheirOwn) {
  // Eight threads each hold three channels at a time (24 of the 25), opened in the same
  // instant, in many rounds: no channel may be handed to two opens, and each record must
  // reach the file its thread opened.
  constexpr int threads = 8;
  constexpr int per_thread = 3;
  constexpr int rounds = 40;
  TempDir dir;
  // Indexed by channel number, so element 0 stays unused. Zero means that nobody holds the
  // channel, which is why threads are entered as t + 1.
  std::array<std::atomic<int>, tavik::seq_channels + 1> holder{};  // thread + 1 holding the channel
  std::atomic<int> shared_channels{0};
  std::atomic<int> failed_opens{0};
  std::barrier start(threads);
  auto work = [&](int t) {
    for (int round = 0; round < rounds; ++round) {
      std::vector<Control> open;
      start.arrive_and_wait();
      for (int k = 0; k < per_thread; ++k) {
        std::string path = dir / ("t" + std::to_string(t) + "-" + std::to_string(k));
        Control c = open_channel(path, 2);
        if (c.result() != 0) {
          failed_opens.fetch_add(1);
          // A failed open skips only this file; leaving the round would keep the other threads
          // waiting at the barrier.
          continue;
        }
        int expected = 0;
        // The exchange fails when the channel is still marked by another open, that is, when one
        // number was handed out twice.
        if (!holder[static_cast<std::size_t>(c.w[1])].compare_exchange_strong(expected, t + 1)) {
          shared_channels.fetch_add(1);
        }
        write_record(c, 0, path + " round " + std::to_string(round));
        open.push_back(c);
      }
      // No channel is closed until every thread has finished its opens, so up to 24 are held
      // together and a number given out twice cannot pass as a reuse.
      start.arrive_and_wait();  // everyone holds their channels now
      for (Control& c : open) {
        // The mark is cleared before the close, because after it the number may be claimed again.
        holder[static_cast<std::size_t>(c.w[1])].store(0);
        close_channel(c);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(shared_channels.load(), 0);
  EXPECT_EQ(failed_opens.load(), 0);
  for (int t = 0; t < threads; ++t) {
    for (int k = 0; k < per_thread; ++k) {
      std::string path = dir / ("t" + std::to_string(t) + "-" + std::to_string(k));
      // Each write open truncates the file, so just the line of the last round, number 39,
      // remains.
      EXPECT_EQ(contents(path), path + " round " + std::to_string(rounds - 1) + "\n");
    }
  }
  // Every channel is free again.
  std::string path = dir.write_file("f", "");
  std::vector<Control> all;
  for (int i = 0; i < tavik::seq_channels; ++i) all.push_back(open_channel(path, 1));
  // The last of the 25 opens can succeed only if no round has leaked a channel.
  EXPECT_EQ(all.back().result(), 0);
  for (Control& c : all) close_channel(c);
}

}  // namespace

// Tests of the compressed records: exact stream bytes of both methods, every token and
// item form on expansion, piecewise expansion, comparison without expansion, corrupt
// and mutated records (which must be reported, never read or written out of bounds;
// buffers are sized exactly so the sanitizer sees any overrun, and records given with
// their end sit before an unreadable page), and random round trips.
#include "runtime/files/compress.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "runtime/files/codec_io.h"
#include "runtime/files/lzm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int32_t rle = 1;
constexpr std::int32_t lzm = 2;
constexpr std::int32_t kernel_room_extra = 128;  // the storage kernel's room: length + 128

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes repeated(std::uint8_t byte, std::size_t n) { return Bytes(n, byte); }

// An LZM stream's first run of "abc", for hand-built streams to continue.
const Bytes abc_run = {0x03, 'a', 'b', 'c'};

// Appends a match as the format defines it: n bytes, each the byte d back.
Bytes& copy_back(Bytes& out, std::size_t d, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(out[out.size() - d]);
  return out;
}

std::int32_t size32(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

// Compresses with the room the storage kernel gives; the stream, exactly sized.
Bytes zip(std::int32_t method, const Bytes& plain) {
  Bytes out(plain.size() + kernel_room_extra);
  std::int32_t length = size32(out);
  lrzip1_c(out.data(), 0, &length, plain.data(), 0, size32(plain), method);
  EXPECT_GE(length, 0);
  out.resize(static_cast<std::size_t>(std::max(length, 0)));
  return out;
}

// Expands into an output of exactly `expected` bytes; returns the length word.
std::int32_t unzip(std::int32_t method, const Bytes& stream, std::size_t expected, Bytes& out) {
  out.assign(expected, 0xEE);
  std::int32_t length = static_cast<std::int32_t>(expected);
  lrzun1_c(out.data(), 0, &length, stream.data(), 0, size32(stream), method);
  return length;
}

// Comparisons read the stream without knowing its length: give them the reach they may
// use (twice the compared length and 16), exactly, with the stream at its start.
Bytes padded(const Bytes& stream, std::size_t n, std::uint8_t fill = 0) {
  Bytes out = stream;
  out.resize(std::max(stream.size(), 2 * n + 16), fill);
  return out;
}

std::int32_t compare_plain(std::int32_t method, const Bytes& stream, const Bytes& plain) {
  const Bytes record = padded(stream, plain.size());
  return lrzct1_c(record.data(), 0, plain.data(), 0, size32(plain), method);
}

std::int32_t compare_records(std::int32_t method, const Bytes& a, const Bytes& b, std::size_t n) {
  const Bytes ra = padded(a, n);
  const Bytes rb = padded(b, n);
  return lrzcz1_c(ra.data(), 0, rb.data(), 0, static_cast<std::int32_t>(n), method);
}

// A record copied to the very end of readable memory, with an unreadable page after it,
// as the last record of a page can lie: a read past its end faults even without the
// sanitizer.
class GuardedRecord {
 public:
  explicit GuardedRecord(const Bytes& record) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (record.size() + page - 1) / page * page + page;
    size_ = readable_ + page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap");
    base_ = static_cast<std::uint8_t*>(base);
    mprotect(base_ + readable_, page, PROT_NONE);
    data_ = base_ + readable_ - record.size();
    if (!record.empty()) std::memcpy(data_, record.data(), record.size());
    record_ = {data_, record.size()};
  }
  ~GuardedRecord() { munmap(base_, size_); }
  GuardedRecord(const GuardedRecord&) = delete;
  GuardedRecord& operator=(const GuardedRecord&) = delete;

  std::span<const std::uint8_t> bytes() const { return record_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t readable_ = 0;
  std::size_t size_ = 0;
  std::span<const std::uint8_t> record_;
};

int sign(int v) { return (v > 0) - (v < 0); }

std::uint32_t draw(std::mt19937& rng, std::uint32_t bound) { return rng() % bound; }

// Record-like data: blank-padded texts, small integers, decimal bytes, runs, copies of
// earlier stretches (near, mid and far, so every match form occurs) and noise.
Bytes make_record(std::mt19937& rng, std::size_t n) {
  Bytes out;
  out.reserve(n);
  while (out.size() < n) {
    switch (draw(rng, 6)) {
      case 0: {
        const std::size_t width = 4 + draw(rng, 40);
        const std::size_t used = draw(rng, static_cast<std::uint32_t>(width));
        for (std::size_t i = 0; i < width; ++i) {
          out.push_back(i < used ? static_cast<std::uint8_t>('a' + draw(rng, 26)) : ' ');
        }
        break;
      }
      case 1: {
        const std::uint32_t v = draw(rng, 1000);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        break;
      }
      case 2:
        out.push_back(0xC3);
        for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(draw(rng, 100)));
        break;
      case 3:
        out.insert(out.end(), 1 + draw(rng, 300), static_cast<std::uint8_t>(draw(rng, 4) * 64));
        break;
      case 4:
        if (!out.empty()) {
          const std::size_t d =
              1 + draw(rng, static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), 20000)));
          copy_back(out, d, 3 + draw(rng, 60));
        }
        break;
      default:
        for (std::uint32_t i = draw(rng, 12); i > 0; --i) {
          out.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
  }
  out.resize(n);
  return out;
}

struct Encoding {
  std::int32_t method;
  Bytes plain;
  Bytes stream;
};

TEST(Compress, EncodesRecordsByteExactly) {
  const Encoding cases[] = {
      {rle, repeated('A', 10) + text("B"), {0x00, 0x41, 0x80, 0x06, 0x00, 0x42}},
      // A repeat needs at least 4 further equal bytes.
      {rle, text("AAAA"), {0x03, 0x41, 0x41, 0x41, 0x41}},
      {rle, text("AAAAA"), {0x00, 0x41, 0x80, 0x01}},
      {rle, {}, {}},
      // The longest repeat the encoder writes, then a second run of the same byte.
      {rle, repeated('z', 20000), {0x00, 0x7A, 0xBF, 0xFD, 0x00, 0x7A, 0x8E, 0x1B}},
      {lzm, text("abc"), {0x03, 0x61, 0x62, 0x63}},
      {lzm, text("abcabcabcabc"), {0x03, 0x61, 0x62, 0x63, 0x24, 0x0C}},
      {lzm, repeated('a', 10000), {0x01, 0x61, 0x20, 0x86, 0xA7, 0x00}},
      // Two literals after a match ride in its t field.
      {lzm, text("abcabcabcXY"), {0x03, 0x61, 0x62, 0x63, 0x25, 0x06, 0x58, 0x59}},
      {lzm, {}, {}},
      // Each four bytes are looked up by their hash's slot, which keeps only the newest
      // position: "ef_`" shares the slot of "abcd", so the second "abcd" finds no match,
      // while one byte between the two leaves the match.
      {lzm, text("abcdef_`abcd"), Bytes{0x0C} + text("abcdef_`abcd")},
      {lzm, text("abcd-abcd"), {0x05, 0x61, 0x62, 0x63, 0x64, 0x2D, 0x29, 0x00}},
      // A read record's compressed words: small numbers, zero bytes, a key.
      {lzm,
       {0x89, 0, 0, 0, 0x3C, 0x5A, 0, 0, 0x04, 0, 0, 0, 0x0C, 0,    0,    0,
        0,    0, 0, 0, 0x01, 0,    0, 0, 0,    0, 0, 0, 0x01, 0x02, 0x03, 0x04},
       {0x0E, 0x89, 0x00, 0x00, 0x00, 0x3C, 0x5A, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
        0x0C, 0x00, 0x21, 0x05, 0x01, 0x2D, 0x04, 0x02, 0x00, 0x01, 0x02, 0x03, 0x04}},
  };
  for (const Encoding& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", " << c.plain.size() << " bytes");
    EXPECT_EQ(zip(c.method, c.plain), c.stream);
    Bytes out;
    EXPECT_EQ(unzip(c.method, c.stream, c.plain.size(), out), size32(c.plain));
    EXPECT_EQ(out, c.plain);
  }

  // A literal run longer than 64 bytes takes the two-byte control.
  Bytes distinct;
  for (int i = 0; i < 70; ++i) distinct.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(zip(rle, distinct), (Bytes{0x40, 0x05} + distinct));
}

// A short copy moves its pieces of fixed width over each other: every count across the
// widths' borders moves exactly its bytes, leaving the bytes on either side alone.
TEST(Compress, ShortCopiesMoveExactlyTheirBytes) {
  Bytes source(48);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t n = 0; n <= 40; ++n) {
    Bytes target(n + 2, 0xEE);
    tavik::copy_bytes(target.data() + 1, source.data() + 3, n);
    Bytes expected =
        Bytes{0xEE} + Bytes(source.begin() + 3, source.begin() + 3 + static_cast<std::ptrdiff_t>(n));
    expected.push_back(0xEE);
    EXPECT_EQ(target, expected) << n;
  }
}

// The encoder's table keeps positions of earlier records; none of them may change how a
// record is encoded, so each one comes out the same whatever was encoded before it.
TEST(Compress, ARecordIsEncodedTheSameWhateverCameBefore) {
  std::mt19937 random(75);
  std::vector<Bytes> records;
  for (int i = 0; i < 40; ++i) {
    Bytes r(50 + random() % 250);
    for (std::uint8_t& b : r) b = static_cast<std::uint8_t>('a' + random() % 2);  // many repeats
    records.push_back(r);
  }
  std::vector<Bytes> forwards;
  for (const Bytes& r : records) forwards.push_back(zip(lzm, r));
  for (std::size_t i = records.size(); i-- > 0;) EXPECT_EQ(zip(lzm, records[i]), forwards[i]) << i;
}

// A short record that begins as the one before takes up that one's encoding where they part:
// series of records, each the last with its tail changed, its length changed or the record
// replaced, with some encoded afresh on the way (which forgets the last) and some given too
// little room, all encode byte for byte as when each is encoded on its own.
TEST(Compress, ARecordTakenUpFromTheLastIsEncodedAsAfresh) {
  std::mt19937 rng(52);
  struct Step {
    Bytes plain;
    std::size_t room;
    bool afresh;
  };
  std::vector<Step> steps;
  Bytes record;
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t kind = draw(rng, 20);
    if (record.empty() || kind == 0) {
      // Few distinct bytes, so that matches and slots shared by unequal windows are common;
      // now and then longer than the records remembered.
      record = make_record(rng, 1 + draw(rng, kind == 0 && draw(rng, 4) == 0 ? 300 : 130));
      if (draw(rng, 2) == 0) {
        for (std::uint8_t& b : record) b = static_cast<std::uint8_t>(draw(rng, 3));
      }
    } else if (kind == 1) {
      const std::size_t shorter = std::min<std::size_t>(4, record.size() - 1);
      record.resize(record.size() - shorter + draw(rng, 9), 0);
    } else {
      // The tail from a random byte on changed, or one key-like byte near the end.
      const std::size_t from =
          kind < 10 ? draw(rng, size32(record)) : record.size() - 1 - draw(rng, 4) % record.size();
      for (std::size_t j = from; j < record.size(); ++j) {
        if (j == from || draw(rng, 3) == 0) record[j] = static_cast<std::uint8_t>(draw(rng, 4));
      }
    }
    const std::size_t room =
        draw(rng, 10) == 0 ? draw(rng, size32(record) + 8) : record.size() + kernel_room_extra;
    steps.push_back({record, room, draw(rng, 50) == 0});
  }
  // What each encodes to on its own (every encoding afresh forgets the last record).
  auto encode = [](const Step& step, bool afresh) -> std::optional<Bytes> {
    Bytes out(step.room);
    const auto length = afresh ? tavik::lzm_zip_afresh(step.plain, out) : tavik::lzm_zip(step.plain, out);
    if (!length) return std::nullopt;
    out.resize(*length);
    return out;
  };
  std::vector<std::optional<Bytes>> alone;
  for (const Step& step : steps) alone.push_back(encode(step, true));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_EQ(encode(steps[i], steps[i].afresh), alone[i])
        << "step " << i << ", " << steps[i].plain.size() << " bytes, room " << steps[i].room;
  }
}

// The room decides between a record's tokens, its bytes as one literal run and failure, and
// a match token asks for more room than it may take: in a tight room a record taken up from
// the last one must fail where it fails on its own and succeed with the same bytes where it
// succeeds. Series of a scan's read records (fixed words, then a key counting up) and of
// record-like data with changed tails; each record is encoded after the two before it in its
// series and afresh, in every room from 8 bytes below its encoded size to 8 above, and every
// stream expands back to the record.
TEST(Compress, ATightRoomDecidesAlikeForARecordTakenUpFromTheLast) {
  std::mt19937 rng(1217);
  std::vector<std::vector<Bytes>> series;
  for (int s = 0; s < 120; ++s) {
    std::vector<Bytes> records;
    if (s % 2 == 0) {
      // Words of small numbers, a blank-padded text now and then, the key last.
      Bytes fixed;
      for (std::uint32_t words = 1 + draw(rng, 20); words > 0; --words) {
        const std::uint32_t v = draw(rng, 4) == 0 ? static_cast<std::uint32_t>(rng()) : draw(rng, 300);
        for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      }
      if (draw(rng, 3) == 0) fixed = fixed + make_record(rng, 1 + draw(rng, 30));
      const std::size_t key_bytes = 2 + draw(rng, 7);
      std::uint64_t key = draw(rng, 5000);
      for (int i = 0; i < 12; ++i) {
        if (draw(rng, 8) == 0) fixed[draw(rng, size32(fixed))] = static_cast<std::uint8_t>(draw(rng, 4));
        Bytes record = fixed;
        for (std::size_t b = key_bytes; b-- > 0;) record.push_back(static_cast<std::uint8_t>(key >> (8 * b)));
        records.push_back(record);
        key += 1 + draw(rng, 3);
      }
    } else {
      Bytes record = make_record(rng, 4 + draw(rng, 125));
      if (draw(rng, 2) == 0) {
        for (std::uint8_t& b : record) b = static_cast<std::uint8_t>(draw(rng, 3));
      }
      for (int i = 0; i < 12; ++i) {
        const std::size_t from = record.size() - 1 - draw(rng, size32(record) / 2 + 1) % record.size();
        for (std::size_t j = from; j < record.size(); ++j) {
          if (j == from || draw(rng, 3) == 0) record[j] = static_cast<std::uint8_t>(draw(rng, 4));
        }
        if (draw(rng, 6) == 0) record.resize(std::max<std::size_t>(4, record.size() + draw(rng, 9)) - 4, 1);
        records.push_back(record);
      }
    }
    series.push_back(std::move(records));
  }

  auto encode = [](const Bytes& plain, std::size_t room, bool afresh) -> std::optional<Bytes> {
    Bytes out(room);
    const auto length = afresh ? tavik::lzm_zip_afresh(plain, out) : tavik::lzm_zip(plain, out);
    if (!length) return std::nullopt;
    out.resize(*length);
    return out;
  };
  std::size_t failures = 0;
  std::size_t successes = 0;
  for (std::size_t s = 0; s < series.size(); ++s) {
    const std::vector<Bytes>& records = series[s];
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Bytes& record = records[i];
      const std::optional<Bytes> ample = encode(record, record.size() + kernel_room_extra, true);
      ASSERT_TRUE(ample);
      const std::size_t size = ample->size();
      for (std::size_t room = size > 8 ? size - 8 : 0; room <= size + 8; ++room) {
        SCOPED_TRACE(testing::Message() << "series " << s << ", record " << i << ", " << record.size()
                                        << " bytes, encoded " << size << ", room " << room);
        const std::optional<Bytes> alone = encode(record, room, true);
        for (std::size_t before = i > 2 ? i - 2 : 0; before < i; ++before) {
          ASSERT_TRUE(encode(records[before], records[before].size() + kernel_room_extra, false));
        }
        ASSERT_EQ(encode(record, room, false), alone);
        if (!alone) {
          ++failures;
          continue;
        }
        ++successes;
        Bytes out;
        ASSERT_EQ(unzip(lzm, *alone, record.size(), out), size32(record));
        ASSERT_EQ(out, record);
      }
    }
  }
  // Both outcomes occur often, so the rooms around the size are those that decide.
  EXPECT_GT(failures, series.size());
  EXPECT_GT(successes, series.size());
}

TEST(Compress, ExpandsEveryItemAndTokenForm) {
  const Bytes digits = text("0123456789");
  Bytes first_run;  // 2400 bytes: F = 0 and a two-byte varint
  for (int i = 0; i < 2400; ++i) first_run.push_back(static_cast<std::uint8_t>(i * 7 % 251));
  Bytes widest;
  for (int i = 0; i < 16448; ++i) widest.push_back(static_cast<std::uint8_t>(i));
  Bytes x;  // scratch for building expected expansions

  const Encoding cases[] = {
      {rle, repeated('A', 260), {0x00, 0x41, 0x81, 0x00}},
      {rle, widest, Bytes{0x7F, 0xFF} + widest},
      // Mid distance, short form: length 4 at distance 10.
      {lzm, (x = digits, copy_back(x, 10, 4)), Bytes{0x0A} + digits + Bytes{0x61, 0x00}},
      // Mid distance, long form without and with an extension byte.
      {lzm, (x = digits, copy_back(x, 10, 20)), Bytes{0x0A} + digits + Bytes{0x32, 0x61, 0x00}},
      {lzm, (x = digits, copy_back(x, 10, 49)), Bytes{0x0A} + digits + Bytes{0x32, 0x81, 0x01, 0x00}},
      // Near distance with one trailing literal; then literal-run tokens of 4 and 35.
      {lzm, text("abcabcabX"), abc_run + Bytes{0x24, 0x05, 'X'}},
      {lzm, text("abcabcwxyz") + repeated('q', 35),
       abc_run + Bytes{0x24, 0x00, 0x01} + text("wxyz") + Bytes{0x00, 0x00} + repeated('q', 35)},
      // Far distance: length 4 in the token, then length 20 by varint with E above 255
      // and one trailing literal.
      {lzm, (x = first_run, copy_back(x, 2062, 4), copy_back(x, 2316, 20), x.push_back('Z'), x),
       Bytes{0x00, 0xE0, 0x10} + first_run + Bytes{0x39, 0x05, 0x00, 0x38, 0x09, 0x03, 0x05, 'Z'}},
  };
  for (const Encoding& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", " << c.plain.size() << " bytes");
    Bytes out;
    EXPECT_EQ(unzip(c.method, c.stream, c.plain.size(), out), size32(c.plain));
    EXPECT_EQ(out, c.plain);
    EXPECT_EQ(compare_plain(c.method, c.stream, c.plain), 0);
  }
}

TEST(Compress, ExpansionStopsAtTheExpectedLength) {
  std::mt19937 rng(7);
  const Bytes plain = make_record(rng, 3000);
  for (const std::int32_t method : {rle, lzm}) {
    const Bytes stream = zip(method, plain);
    for (const std::size_t k : {1, 2, 17, 100, 2999}) {
      Bytes out;
      ASSERT_EQ(unzip(method, stream, k, out), static_cast<std::int32_t>(k));
      EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << method << " " << k;
    }
    // Room beyond the record: the record ends and says how much it produced.
    Bytes out;
    EXPECT_EQ(unzip(method, stream, plain.size() + 50, out), size32(plain));
  }
}

TEST(Compress, PiecewiseExpansionResumesInsideRunsAndMatches) {
  std::int32_t state[5] = {9, 9, 9, 9, 9};
  const Bytes header = {0x00, 0x82, 0x01, 0, 0, 0};
  lrzub1_c(state, header.data(), 0);
  EXPECT_EQ((std::vector<std::int32_t>(state, state + 5)), (std::vector<std::int32_t>{0, 3, 386, 0, 0}));

  std::mt19937 rng(11);
  const Bytes plain = make_record(rng, 20000) + repeated('a', 3000);
  const Bytes stream = zip(lzm, plain);
  const Bytes record = padded(stream, 3);  // the header read may look at six bytes
  for (const std::int32_t step : {1, 7, 100, 4096}) {
    SCOPED_TRACE(step);
    Bytes out(plain.size());
    lrzub1_c(state, record.data(), 0);
    std::int32_t limit = 0;
    while (state[0] < size32(plain)) {
      limit = std::min(limit + step, size32(plain));
      lrzum1_c(state, out.data(), 0, limit, stream.data(), 0, size32(stream));
      ASSERT_EQ(state[0], limit);
    }
    EXPECT_EQ(out, plain);
    lrzum1_c(state, out.data(), 0, limit, stream.data(), 0, size32(stream));
    EXPECT_EQ(state[0], size32(plain));
  }

  // The state comes back from the caller: one that does not fit the record is refused.
  const std::int32_t forged[][5] = {
      {10, 0, 0, 10, 5},                  // a match starting at the produced count
      {10, 0, 0, -1, 5},                  // a match before the output
      {10, size32(stream) + 1, 0, 0, 0},  // input beyond the record
      {10, size32(stream) - 2, 3, 0, 0},  // literals beyond the record
      {-5, 0, 0, 0, 0},
  };
  for (const auto& words : forged) {
    std::copy(std::begin(words), std::end(words), state);
    Bytes out(100);
    lrzum1_c(state, out.data(), 0, size32(out), stream.data(), 0, size32(stream));
    EXPECT_EQ(state[0], tavik::compress_corrupt_length) << words[0] << " " << words[1];
  }
}

TEST(Compress, ComparesWithoutExpanding) {
  std::mt19937 rng(5);
  const Bytes plain = make_record(rng, 4000);
  for (const std::int32_t method : {rle, lzm}) {
    SCOPED_TRACE(method);
    const Bytes stream = zip(method, plain);
    EXPECT_EQ(compare_plain(method, stream, plain), 0);
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{777}, plain.size() - 1}) {
      for (const int delta : {-1, 1}) {
        Bytes other = plain;
        other[at] = static_cast<std::uint8_t>(other[at] + delta);
        const int expected = sign(int{plain[at]} - int{other[at]});
        EXPECT_EQ(sign(compare_plain(method, stream, other)), expected) << at;
        EXPECT_EQ(sign(compare_records(method, stream, zip(method, other), plain.size())), expected) << at;
        // Over a length that ends before the difference, the records are equal.
        const Bytes prefix(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(compare_plain(method, stream, prefix), 0);
      }
    }
  }
  // Inside a repeat the result is the difference of the bytes; in literals it is 1 or -1.
  const Bytes runs = zip(rle, repeated('A', 10));
  EXPECT_EQ(compare_plain(rle, runs, text("AAAAAC")), 'A' - 'C');
  EXPECT_EQ(compare_plain(rle, runs, text("B")), -1);
  EXPECT_EQ(compare_records(rle, runs, zip(rle, text("AAAAAC")), 6), 'A' - 'C');
  EXPECT_EQ(compare_records(rle, zip(rle, text("AAAAAC")), runs, 6), 'C' - 'A');
  // Method 2 expands the second record into a 16384-byte work area and goes no further.
  const Bytes big = zip(lzm, repeated('a', 20000));
  EXPECT_EQ(compare_records(lzm, big, big, 16384), 0);
  EXPECT_EQ(compare_records(lzm, big, big, 16385), tavik::compress_corrupt_order);
}

TEST(Compress, RoomForTheRecordIsHonoured) {
  // Far matches of four bytes between literal runs of 35 bytes cost more than the bytes
  // they cover; the record then goes out as one literal run within the kernel's room.
  std::mt19937 rng(3);
  Bytes plain;
  for (std::size_t i = 0; i < 2300; ++i) plain.push_back(static_cast<std::uint8_t>(rng()));
  while (plain.size() < 16000) {
    for (int i = 0; i < 35; ++i) plain.push_back(static_cast<std::uint8_t>(rng()));
    const std::size_t from = plain.size() - 2057 - draw(rng, 200);
    for (int i = 0; i < 4; ++i) plain.push_back(plain[from + static_cast<std::size_t>(i)]);
  }
  Bytes unbounded(2 * plain.size());
  std::int32_t length = size32(unbounded);
  lrzip1_c(unbounded.data(), 0, &length, plain.data(), 0, size32(plain), lzm);
  ASSERT_GT(length, size32(plain) + kernel_room_extra) << "the input no longer overruns";

  const Bytes stream = zip(lzm, plain);
  EXPECT_EQ(stream.size(), plain.size() + 3);  // F = 0 and a two-byte varint
  Bytes out;
  EXPECT_EQ(unzip(lzm, stream, plain.size(), out), size32(plain));
  EXPECT_EQ(out, plain);

  // A room too small even for that is reported, and nothing is written beyond it.
  for (const std::int32_t method : {rle, lzm}) {
    Bytes small(10);
    length = size32(small);
    lrzip1_c(small.data(), 0, &length, plain.data(), 0, size32(plain), method);
    EXPECT_EQ(length, tavik::compress_corrupt_length);
  }
}

struct Corrupt {
  const char* what;
  std::int32_t method;
  Bytes stream;
  std::size_t expected;
  // The bytes the record holds before the fault; only faults that show without the
  // stream's length can be seen by the exported comparisons, which are not given it.
  Bytes before_fault;
  bool comparisons_see_it;
};

// Corrupt records of every kind the walkers detect.
const Corrupt corrupt_records[] = {
    {"repeat before any byte", rle, {0x80, 0x01}, 8, {}, true},
    {"control 11xxxxxx", rle, {0x00, 0x41, 0xC0, 0x00}, 8, text("A"), true},
    {"literal run cut off", rle, {0x05, 0x41, 0x42}, 8, text("AB"), false},
    {"long literal control cut off", rle, {0x00, 0x41, 0x40}, 8, text("A"), false},
    {"repeat count cut off", rle, {0x00, 0x41, 0x80}, 8, text("A"), false},
    {"near match before the start", lzm, abc_run + Bytes{0x2A, 0x00}, 8, text("abc"), true},
    {"mid match before the start", lzm, abc_run + Bytes{0x41, 0xFC}, 8, text("abc"), true},
    {"far match before the start", lzm, abc_run + Bytes{0x39, 0x00, 0x00}, 8, text("abc"), true},
    {"first run cut off", lzm, {0x05, 'a', 'b'}, 8, text("ab"), false},
    {"first-run header cut off", lzm, {0x00, 0x82}, 300, {}, false},
    {"token cut off", lzm, abc_run + Bytes{0x41}, 8, text("abc"), false},
    {"literal token cut off", lzm, abc_run + Bytes{0x24, 0x00, 0x05, 'a', 'b'}, 12, text("abcabc"), false},
    {"five continuation bytes", lzm, abc_run + Bytes{0x20, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 8,
     text("abc"), true},
    {"five extension bytes", lzm, abc_run + Bytes{0x30, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, 8,
     text("abc"), true},
    {"match longer than any record",
     lzm,
     {0x01, 0x61, 0x20, 0xFE, 0xFF, 0xFF, 0xFF, 0x1C},
     8,
     text("a"),
     true},
    {"first run longer than any record", lzm, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 8, {}, true},
};

TEST(Compress, CorruptRecordsAreReportedNotOverrun) {
  for (const Corrupt& c : corrupt_records) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(unzip(c.method, c.stream, c.expected, out), tavik::compress_corrupt_length);

    if (c.method == lzm) {
      std::int32_t state[5];
      const Bytes record = padded(c.stream, 3);
      lrzub1_c(state, record.data(), 0);
      out.assign(c.expected, 0);
      lrzum1_c(state, out.data(), 0, 1, c.stream.data(), 0, size32(c.stream));
      lrzum1_c(state, out.data(), 0, size32(out), c.stream.data(), 0, size32(c.stream));
      EXPECT_EQ(state[0], tavik::compress_corrupt_length);
      // The state stays failed: a later call does nothing.
      out.assign(c.expected, 0x55);
      lrzum1_c(state, out.data(), 0, size32(out), c.stream.data(), 0, size32(c.stream));
      EXPECT_EQ(state[0], tavik::compress_corrupt_length);
      EXPECT_EQ(out, Bytes(c.expected, 0x55));
      lrzum1_c(state, out.data(), 0, size32(out), c.stream.data(), 0, 0);  // nor against an empty one
      EXPECT_EQ(state[0], tavik::compress_corrupt_length);
    }

    if (c.comparisons_see_it) {
      Bytes plain = c.before_fault;
      plain.resize(c.expected, 'a');
      EXPECT_EQ(compare_plain(c.method, c.stream, plain), tavik::compress_corrupt_order);
      const Bytes good = zip(c.method, plain);
      EXPECT_EQ(compare_records(c.method, c.stream, good, plain.size()), tavik::compress_corrupt_order);
      EXPECT_EQ(compare_records(c.method, good, c.stream, plain.size()), tavik::compress_corrupt_order);
    }
  }
}

TEST(Compress, ComparisonsGivenTheRecordsEndReadNoFurther) {
  // Every corrupt record of the table, cut off or not, at the end of readable memory: the
  // comparisons that know the record's end report it and never fault.
  for (const Corrupt& c : corrupt_records) {
    SCOPED_TRACE(c.what);
    const GuardedRecord record(c.stream);
    Bytes plain = c.before_fault;
    plain.resize(c.expected, 'a');
    const Bytes good = zip(c.method, plain);
    using tavik::compare_compressed;
    EXPECT_EQ(compare_compressed(record.bytes(), plain, c.method), tavik::compress_corrupt_order);
    EXPECT_EQ(compare_compressed(record.bytes(), good, plain.size(), c.method),
              tavik::compress_corrupt_order);
    EXPECT_EQ(compare_compressed(good, record.bytes(), plain.size(), c.method),
              tavik::compress_corrupt_order);
  }

  // Sound records ending there compare as the exported routines do; a record shorter than
  // the compared length is corrupt.
  std::mt19937 rng(17);
  const Bytes plain = make_record(rng, 3000);
  for (const std::int32_t method : {rle, lzm}) {
    SCOPED_TRACE(method);
    const Bytes stream = zip(method, plain);
    const GuardedRecord record(stream);
    Bytes other = plain;
    other[1234] = static_cast<std::uint8_t>(other[1234] + 1);
    const GuardedRecord other_record(zip(method, other));
    EXPECT_EQ(tavik::compare_compressed(record.bytes(), plain, method), 0);
    EXPECT_EQ(tavik::compare_compressed(record.bytes(), other, method), compare_plain(method, stream, other));
    EXPECT_EQ(sign(tavik::compare_compressed(record.bytes(), other_record.bytes(), plain.size(), method)),
              -1);
    EXPECT_EQ(tavik::compare_compressed(record.bytes(), record.bytes(), plain.size(), method), 0);
    const Bytes longer = plain + text("x");
    EXPECT_EQ(tavik::compare_compressed(record.bytes(), longer, method), tavik::compress_corrupt_order);
    EXPECT_EQ(tavik::compare_compressed(record.bytes(), record.bytes(), plain.size() + 1, method),
              tavik::compress_corrupt_order);
  }

  // Mutated and truncated records: any result but a fault.
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const std::int32_t method = iteration % 2 == 0 ? rle : lzm;
    const Bytes original = make_record(rng, 1 + draw(rng, 600));
    Bytes stream = zip(method, original);
    for (std::uint32_t k = 1 + draw(rng, 3); k > 0; --k) {
      stream[draw(rng, size32(stream))] = static_cast<std::uint8_t>(rng());
    }
    if (draw(rng, 3) == 0) stream.resize(draw(rng, size32(stream)));
    const GuardedRecord record(stream);
    const GuardedRecord good(zip(method, original));
    tavik::compare_compressed(record.bytes(), original, method);
    tavik::compare_compressed(record.bytes(), good.bytes(), original.size(), method);
    tavik::compare_compressed(good.bytes(), record.bytes(), original.size(), method);
  }
}

TEST(CompressDeathTest, UnknownMethodIsAFatalStop) {
  Bytes buffer(64, 'a');
  std::int32_t length = 32;
  EXPECT_EXIT(lrzip1_c(buffer.data(), 0, &length, buffer.data(), 32, 8, 3), testing::KilledBySignal(SIGABRT),
              "");
  EXPECT_EXIT(lrzun1_c(buffer.data(), 0, &length, buffer.data(), 32, 8, 0), testing::KilledBySignal(SIGABRT),
              "");
  EXPECT_EXIT(lrzct1_c(buffer.data(), 0, buffer.data(), 0, 4, -1), testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(lrzcz1_c(buffer.data(), 0, buffer.data(), 0, 4, 99), testing::KilledBySignal(SIGABRT), "");
}

TEST(Compress, RandomRecordsRoundTripAndSortLikeTheirBytes) {
  std::mt19937 rng(2024);
  for (int iteration = 0; iteration < 300; ++iteration) {
    const std::size_t n = 1 + draw(rng, iteration % 10 == 0 ? 20000 : 2500);
    const Bytes plain = make_record(rng, n);
    Bytes other = plain;
    other[draw(rng, static_cast<std::uint32_t>(n))] = static_cast<std::uint8_t>(rng());
    const int order = sign(std::memcmp(plain.data(), other.data(), n));
    for (const std::int32_t method : {rle, lzm}) {
      SCOPED_TRACE(testing::Message() << "iteration " << iteration << ", method " << method);
      const Bytes stream = zip(method, plain);
      ASSERT_LE(stream.size(), n + kernel_room_extra);
      Bytes out;
      ASSERT_EQ(unzip(method, stream, n, out), static_cast<std::int32_t>(n));
      ASSERT_EQ(out, plain);
      EXPECT_EQ(sign(compare_plain(method, stream, other)), order);
      if (n <= 16384 || method == rle) {
        EXPECT_EQ(sign(compare_records(method, stream, zip(method, other), n)), order);
      }
    }
  }
}

TEST(Compress, MutatedRecordsStayInBounds) {
  // Every outcome is allowed but an overrun (the sanitizer's part) or a wrong length.
  std::mt19937 rng(99);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const std::int32_t method = iteration % 2 == 0 ? rle : lzm;
    const std::size_t n = 1 + draw(rng, 600);
    const Bytes plain = make_record(rng, n);
    Bytes stream = zip(method, plain);
    for (std::uint32_t k = 1 + draw(rng, 3); k > 0; --k) {
      stream[draw(rng, size32(stream))] = static_cast<std::uint8_t>(rng());
    }
    if (draw(rng, 4) == 0) stream.resize(draw(rng, size32(stream)));

    Bytes out;
    const std::int32_t produced = unzip(method, stream, n, out);
    ASSERT_TRUE(produced == tavik::compress_corrupt_length ||
                (produced >= 0 && produced <= static_cast<std::int32_t>(n)));
    const Bytes record = padded(stream, n, static_cast<std::uint8_t>(rng()));
    const std::int32_t as_plain = lrzct1_c(record.data(), 0, plain.data(), 0, size32(plain), method);
    if (produced == static_cast<std::int32_t>(n)) {
      EXPECT_EQ(sign(as_plain), sign(std::memcmp(out.data(), plain.data(), n)));
    }
    const Bytes good = padded(zip(method, plain), n);
    lrzcz1_c(record.data(), 0, good.data(), 0, size32(plain), method);
    lrzcz1_c(good.data(), 0, record.data(), 0, size32(plain), method);

    if (method == lzm) {
      std::int32_t state[5];
      lrzub1_c(state, record.data(), 0);
      Bytes piecewise(n);
      for (std::int32_t limit = 0; limit < size32(piecewise) && state[0] >= 0;) {
        limit += 1 + static_cast<std::int32_t>(draw(rng, 64));
        limit = std::min(limit, size32(piecewise));
        const std::int32_t before = state[0];
        lrzum1_c(state, piecewise.data(), 0, limit, stream.data(), 0, size32(stream));
        if (state[0] == before) break;  // the record ended
      }
      // Piecewise or in one step, the record expands alike.
      EXPECT_EQ(state[0], produced);
      if (produced > 0) {
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + produced, piecewise.begin()));
      }
    }
  }
}

}  // namespace

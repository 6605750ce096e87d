// The lister, the tracer and the descriptor printer fed with random words: whatever the
// program, data area or descriptor holds, nothing is read past them and nothing is written
// past the output record. Programs and data areas are exactly sized vectors, so the
// sanitizers see a read past them; the descriptor lies in the SQL pool, so its print is
// compared with a print made after the words behind the record changed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/dt2/descriptor_printer.h"
#include "exec/dt2/dt2_test_support.h"
#include "exec/dt2/lister.h"
#include "exec/dt2/tracer.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log_test_support.h"

namespace {

using namespace tavik::exec;
using namespace tavik::exec::testing;

// Instructions that print the compiled LIKE pattern their operand 2 names (IMC, RMC, IMV, IMX).
inline constexpr std::int32_t pattern_opcodes[] = {26, 27, 128, 208};
inline constexpr std::uint32_t seeds[] = {1, 7, 42, 1234, 99991, 271828, 3141592, 0xC0FFEE};

// Words as damaged programs and areas hold them: mostly small numbers and opcodes, some
// end markers, now and then anything at all.
class Words {
 public:
  explicit Words(std::uint32_t seed) : random_(seed) {}
  std::int32_t next(std::int32_t small) {
    switch (pick(8)) {
      case 0: return -1;
      case 1: return static_cast<std::int32_t>(random_());
      case 2: return pick(2 * small + 1) - small;
      default: return pick(small);
    }
  }
  std::vector<std::int32_t> fill(std::size_t n, std::int32_t small) {
    std::vector<std::int32_t> v(n);
    for (auto& w : v) w = next(small);
    return v;
  }
  std::int32_t pick(std::int32_t n) {
    return static_cast<std::int32_t>(random_() % static_cast<std::uint32_t>(n));
  }

 private:
  std::mt19937 random_;
};

class DamagedInput : public tavik::testing::LogCapture {};

TEST_F(DamagedInput, ListerAndTracerStayInsideProgramDataAndOutput) {
  // Pool records of random words that data words may name as compiled LIKE patterns.
  tavik::testing::Pool pool{8192};
  const struct Installed {
    explicit Installed(std::int32_t* p) : saved(dbdyn2) { dbdyn2 = p; }
    ~Installed() { dbdyn2 = saved; }
    std::int32_t* saved;
  } installed(pool.p());
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    Words words(seed);
    std::vector<std::int32_t> patterns;
    for (int k = 0; k < 4; ++k) {
      const std::int32_t r = pool.alloc(4 * (8 + words.pick(8)));
      ASSERT_GT(r, 0);
      // Length word, two header words, RETRY, then a literal instruction and random words.
      const std::int32_t size = pool.words_of(r);
      std::vector<std::int32_t> content = words.fill(static_cast<std::size_t>(size), 12);
      content[0] = words.pick(2) == 0 ? size + 1 : words.next(4 * size);
      content[3] = 1;
      content[4] = 5 + words.pick(3);
      content[5] = words.next(600);
      content[6] = words.pick(40);
      std::copy(content.begin(), content.end(), pool.p() + (r - 1));
      patterns.push_back(r);
    }
    for (int round = 0; round < 40; ++round) {
      std::vector<std::int32_t> program = words.fill(static_cast<std::size_t>(1 + words.pick(60)), 225);
      for (auto& w : program) {
        if (words.pick(8) == 0) w = pattern_opcodes[static_cast<std::size_t>(words.pick(4))];
      }
      std::vector<std::int32_t> data = words.fill(static_cast<std::size_t>(words.pick(120)), 140);
      for (auto& w : data) {
        if (words.pick(4) == 0) w = patterns[static_cast<std::size_t>(words.pick(4))];
      }
      const auto program_words = static_cast<std::int32_t>(program.size());
      const auto data_words = static_cast<std::int32_t>(data.size());
      for (const std::int32_t capacity : {0, 12, 300}) {
        OutputRecord out(capacity);
        dtdmp2_c(program.data(), program_words, data.data(), data_words, words.pick(3), words.pick(2),
                 out.data());
        std::int32_t end = 0;
        dteop2(&end, program.data(), &program_words, data.data(), &data_words, out.data());
        EXPECT_TRUE(out.guards_intact());
      }
      std::array<std::int32_t, trace::words> block{};
      for (std::int32_t k = trace::record_pending; k <= trace::last_tda; ++k) block[k] = words.pick(2);
      block[trace::last_tda] = words.next(140);
      OutputRecord out(words.pick(2) == 0 ? 0 : 40);  // the event log prints the patterns
      for (std::int32_t pc = 1; pc <= program_words + 1; ++pc) {
        dttrc2_c(program.data() + (pc - 1), program_words - pc + 1, data.data(), data_words, pc, block.data(),
                 out.data());
      }
      dtrec2_c(data.data(), data_words, words.next(140));
      EXPECT_TRUE(out.guards_intact());
    }
    for (const std::int32_t r : patterns) pool.free(r);
  }
  lines().clear();
}

TEST_F(DamagedInput, LineWritersStayInsideTheLineAndTheDataArea) {
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    Words words(seed);
    for (int round = 0; round < 200; ++round) {
      std::vector<char> line(160, 'z');
      std::int32_t length = words.next(170);
      const std::vector<std::int32_t> data = words.fill(static_cast<std::size_t>(words.pick(40)), 40);
      const auto n = static_cast<std::int32_t>(data.size());
      dtcci2_c(line.data(), &length, words.next(1000), words.next(170), words.next(30));
      dtapi2_c(line.data(), &length, words.next(1000));
      dtiid2_c(line.data(), &length, data.data(), n, words.next(40), words.next(40));
      dttdc2_c(line.data(), &length, data.data(), n, words.next(40), 0);
      dttid2_c(line.data(), &length, data.data(), n, words.next(40));
      dtcop2_c(line.data(), &length, words.next(10));
      EXPECT_GE(length, 0);
      EXPECT_LE(length, 160);
    }
  }
}

TEST_F(DamagedInput, DescriptorPrinterReadsNothingBehindTheDescriptor) {
  tavik::testing::Pool pool{16384};
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    Words words(seed);
    for (int round = 0; round < 40; ++round) {
      const std::int32_t size = 22 + words.pick(80);
      // The pool hands out blocks downwards: the record taken first lies behind the descriptor.
      const std::int32_t behind = pool.alloc(4 * size);
      const std::int32_t descriptor = pool.alloc(4 * size);
      const std::int32_t storage = pool.alloc(4 * (1 + words.pick(30)));
      ASSERT_GT(descriptor, 0);
      ASSERT_GT(behind, 0);
      ASSERT_GT(storage, 0);
      ASSERT_GT(behind, descriptor);
      // Sizes and offsets mostly point into the descriptor, so the lists are walked.
      const std::vector<std::int32_t> content = words.fill(static_cast<std::size_t>(size), size + 4);
      std::copy(content.begin(), content.end(), pool.p() + (descriptor - 1));
      const std::vector<std::int32_t> storage_words =
          words.fill(static_cast<std::size_t>(pool.words_of(storage)), 3);
      std::copy(storage_words.begin(), storage_words.end(), pool.p() + (storage - 1));
      const std::int32_t with_storage = words.pick(2) == 0 ? 0 : storage;
      const auto print = [&](std::int32_t fill) {
        std::fill_n(pool.p() + (behind - 1), pool.words_of(behind), fill);
        OutputRecord out(3000);
        dtdsd2_c(pool.p(), descriptor, out.data(), with_storage);
        EXPECT_TRUE(out.guards_intact());
        return out.lines();
      };
      const Lines first = print(-1);
      EXPECT_EQ(print(7), first);
      OutputRecord log(0);
      dtdsd2_c(pool.p(), descriptor, log.data(), storage);
      pool.free(storage);
      pool.free(behind);
      pool.free(descriptor);
    }
  }
  lines().clear();
}

}  // namespace

// Internal decimal numbers beside native baselines: add, multiply, divide, compare, parse
// and format of DECIMAL(15,2) and DECIMAL(38,10) values. Each decimal benchmark has a
// native twin over the same values (__int128 arithmetic on the scaled integers, memcmp of
// the encoded bytes, strtod / snprintf); the table at the end gives decimal time / native
// time. Targets: add and compare within 3x, multiply within 5x.
//
// Both sides do the same work per iteration: load the operands of the next pair from
// memory, compute, and leave the result in memory. The arithmetic writes its result over
// the first operand, so the decimal side first copies that operand into a work field; the
// copy has a fixed size (the largest stored value) so that it is a few moves, not a call,
// and the native side keeps its result in a work slot in memory the same way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_text.h"

namespace {

using i128 = __int128;
constexpr std::size_t count = 1024;  // values per data set, visited in turn
constexpr std::size_t stride = 24;   // bytes per stored value in the data sets: the largest stored size

// One data set: values of one precision and scale as stored bytes, texts and scaled
// integers.
struct DataSet {
  std::int32_t precision;
  std::int32_t scale;
  std::size_t length;  // stored bytes
  std::int32_t desc[3];
  std::vector<std::uint8_t> a;  // value i at i * stride
  std::vector<std::uint8_t> b;
  std::vector<std::string> text;
  std::vector<i128> ia;
  std::vector<i128> ib;
  std::vector<double> da;
};

std::string int_text(i128 v, int scale) {
  const bool neg = v < 0;
  auto m = static_cast<unsigned __int128>(neg ? -v : v);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - scale, '.');
  return neg ? "-" + digits : digits;
}

DataSet make(std::int32_t p, std::int32_t s) {
  DataSet d{p, s, static_cast<std::size_t>((p + 4) / 2), {0, p, s}, {}, {}, {}, {}, {}, {}};
  std::mt19937_64 rng(static_cast<std::uint64_t>(p));
  auto random_value = [&] {
    // magnitudes up to 10^(p-1), so sums keep their digits
    const int digits = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(p - 1));
    i128 v = 1 + static_cast<i128>(rng() % 9);
    for (int i = 1; i < digits; ++i) v = v * 10 + static_cast<i128>(rng() % 10);
    return rng() % 2 == 0 ? -v : v;
  };
  for (std::size_t i = 0; i < count; ++i) {
    for (int k = 0; k < 2; ++k) {
      const i128 v = random_value();
      const std::string t = int_text(v, s);
      std::vector<std::uint8_t>& bytes = k == 0 ? d.a : d.b;
      bytes.resize((i + 1) * stride);
      std::int32_t status = 0;
      mdrcxc_c(&status, bytes.data() + i * stride, d.desc, reinterpret_cast<const std::uint8_t*>(t.data()), 0,
               static_cast<std::int32_t>(t.size()));
      if (status != 0) std::abort();
      (k == 0 ? d.ia : d.ib).push_back(v);
      if (k == 0) {
        d.text.push_back(t);
        d.da.push_back(std::strtod(t.c_str(), nullptr));
      }
    }
  }
  return d;
}

const DataSet& data(std::int32_t p) {
  static const DataSet d15 = make(15, 2);
  static const DataSet d38 = make(38, 10);
  return p == 15 ? d15 : d38;
}

i128 pow10(int n) {
  i128 v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Runs `body` once per iteration on the values in turn.
template <typename Body>
void each_value(benchmark::State& state, Body body) {
  std::size_t i = 0;
  for (auto _ : state) {
    body(i);
    i = (i + 1) % count;
  }
}

// ---- Decimal routines ----

void decimal_op(benchmark::State& state, std::int32_t p, std::int32_t op) {
  const DataSet& d = data(p);
  std::uint8_t work[stride];
  std::int32_t status = 0;
  each_value(state, [&](std::size_t i) {
    std::memcpy(work, d.a.data() + i * stride, stride);
    mdrari_c(&status, work, d.desc, d.b.data() + i * stride, d.desc, op, 1);
    benchmark::DoNotOptimize(work);
    benchmark::DoNotOptimize(status);
  });
}

void decimal_compare(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  each_value(state, [&](std::size_t i) {
    std::int32_t c = mdrcmx(d.a.data() + i * stride, d.desc, d.b.data() + i * stride, d.desc);
    benchmark::DoNotOptimize(c);
  });
}

void decimal_parse(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  std::uint8_t work[24];
  std::int32_t status = 0;
  each_value(state, [&](std::size_t i) {
    const std::string& t = d.text[i];
    mdrcxc_c(&status, work, d.desc, reinterpret_cast<const std::uint8_t*>(t.data()), 0,
             static_cast<std::int32_t>(t.size()));
    benchmark::DoNotOptimize(work);
  });
}

void decimal_format(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  std::uint8_t field[64];
  std::int32_t status = 0;
  each_value(state, [&](std::size_t i) {
    mdrccx_c(&status, field, 0, d.precision + 2, d.scale, d.a.data() + i * stride, d.desc);
    benchmark::DoNotOptimize(field);
  });
}

// ---- Native baselines ----

// Runs `op` on the native values of the next pair, the result left in a work slot in memory.
template <typename Op>
void native_op(benchmark::State& state, std::int32_t p, Op op) {
  const DataSet& d = data(p);
  i128 work = 0;
  i128* slot = &work;
  benchmark::DoNotOptimize(slot);  // the slot escapes: every store to it must happen
  each_value(state, [&](std::size_t i) {
    *slot = op(d.ia[i], d.ib[i]);
    benchmark::ClobberMemory();
  });
}

void native_add(benchmark::State& state, std::int32_t p) {
  native_op(state, p, [](i128 x, i128 y) { return x + y; });
}

void native_multiply(benchmark::State& state, std::int32_t p) {
  // wraps for DECIMAL(38,10) products: only the cost of the multiplication counts
  native_op(state, p, [](i128 x, i128 y) {
    return static_cast<i128>(static_cast<unsigned __int128>(x) * static_cast<unsigned __int128>(y));
  });
}

void native_divide(benchmark::State& state, std::int32_t p) {
  const i128 scale = pow10(data(p).scale);
  native_op(state, p, [scale](i128 x, i128 y) { return x * scale / y; });
}

void native_compare(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  each_value(state, [&](std::size_t i) {
    int c = std::memcmp(d.a.data() + i * stride, d.b.data() + i * stride, d.length);
    benchmark::DoNotOptimize(c);
  });
}

void native_parse(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  each_value(state, [&](std::size_t i) {
    double v = std::strtod(d.text[i].c_str(), nullptr);
    benchmark::DoNotOptimize(v);
  });
}

void native_format(benchmark::State& state, std::int32_t p) {
  const DataSet& d = data(p);
  char field[64];
  each_value(state, [&](std::size_t i) {
    std::snprintf(field, sizeof field, "%*.*f", d.precision + 2, d.scale, d.da[i]);
    benchmark::DoNotOptimize(field);
  });
}

tavik::bench::RatioReporter reporter("decimal ns", "native ns");

void register_pair(const std::string& what, std::int32_t p, double target,
                   const std::function<void(benchmark::State&)>& decimal,
                   const std::function<void(benchmark::State&)>& native) {
  const std::string label = what + (p == 15 ? "/DECIMAL(15,2)" : "/DECIMAL(38,10)");
  const std::string dn = "decimal_" + label;
  const std::string nn = "native_" + label;
  benchmark::RegisterBenchmark(dn.c_str(), decimal);
  benchmark::RegisterBenchmark(nn.c_str(), native);
  reporter.add({label, dn, nn, target});
}

}  // namespace

int main(int argc, char** argv) {
  for (std::int32_t p : {15, 38}) {
    register_pair(
        "add", p, 3.0, [p](benchmark::State& s) { decimal_op(s, p, dec_add); },
        [p](benchmark::State& s) { native_add(s, p); });
    register_pair(
        "compare", p, 3.0, [p](benchmark::State& s) { decimal_compare(s, p); },
        [p](benchmark::State& s) { native_compare(s, p); });
    register_pair(
        "multiply", p, 5.0, [p](benchmark::State& s) { decimal_op(s, p, dec_multiply); },
        [p](benchmark::State& s) { native_multiply(s, p); });
    register_pair(
        "divide", p, 0, [p](benchmark::State& s) { decimal_op(s, p, dec_divide); },
        [p](benchmark::State& s) { native_divide(s, p); });
    register_pair(
        "parse", p, 0, [p](benchmark::State& s) { decimal_parse(s, p); },
        [p](benchmark::State& s) { native_parse(s, p); });
    register_pair(
        "format", p, 0, [p](benchmark::State& s) { decimal_format(s, p); },
        [p](benchmark::State& s) { native_format(s, p); });
  }
  return tavik::bench::run_with_table(argc, argv, reporter);
}

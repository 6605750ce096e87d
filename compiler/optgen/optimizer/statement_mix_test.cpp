// The front end's statement mix through the whole compilation, the optimizer included:
// every statement compiled with dqsqm2 in mode 0 against the front end's test dictionary
// and against the catalog's own readers over a booted SYSDB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/sql_front_mix.h"

namespace tavik::compiler::optimizer {
namespace {

namespace mix = tavik::bench::front_mix;
namespace ct = tavik::compiler::testing;
namespace d = descriptor;

std::int32_t descriptor_word(std::int32_t handle, std::int32_t byte) {
  std::int32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(dbdyn2 + handle - 1) + byte, sizeof v);
  return v;
}

// The host-variable list names a type by the code of its family: every integer by the
// code of an integer of a precision, every float by a float of a precision, NUMERIC by
// DECIMAL, the national and pattern texts by the character ones.
std::int32_t host_list_code(std::int32_t client) {
  namespace h = host_type;
  switch (client) {
    case h::integer: case h::smallint: case h::integer_p_2: case h::integer_2: case h::smallint_2:
    case h::bigint: case h::bigint_2:
      return h::integer_p;
    case h::float_: case h::real: case h::double_precision: return h::float_p;
    case h::numeric: return h::decimal;
    case h::nchar: return h::character;
    case h::nvarchar: case h::like_pattern: return h::varchar;
    default: return client;
  }
}

// Mode 0 takes the types of a statement's `?` markers from its caller's host-variable
// list: the list a client gives after its prepare (mode 7) described the markers, as
// {type, length, scale} triples ended by a type of 0.
std::vector<std::int32_t> marker_types(const mix::Text& text) {
  const auto r = mix::compile(text, mode_host_rule_only);
  std::vector<std::int32_t> list;
  if (const std::int32_t h = r[result::descriptor]; h != 0) {
    const std::int32_t results = descriptor_word(h, d::result_count);
    const std::int32_t parameters = descriptor_word(h, d::parameter_count);
    for (std::int32_t k = results; k < results + parameters; ++k) {
      const auto word = [&](std::int32_t w) { return descriptor_word(h, d::header_bytes + k * d::item::bytes + 4 * w); };
      list.insert(list.end(), {host_list_code(std::abs(word(d::item::client_type))), word(d::item::length),
                               word(d::item::scale)});
    }
  }
  mix::release(r);
  list.insert(list.end(), {0, 0, 0});
  return list;
}

// Compiles the whole mix in mode 0 for the reporting session: each statement is done, and
// nothing reported is an internal error or an exceeded limit.
void mix_compiles() {
  for (const mix::Text& text : mix::texts()) {
    const std::string sql(reinterpret_cast<const char*>(text.text8.data()));
    const std::vector<std::int32_t> markers = marker_types(text);
    ct::clear_reported();
    std::array<std::int32_t, result::words> r{};
    std::array<std::int32_t, option::words> options{};
    options[option::mode] = mode_normal;
    options[option::session] = ct::reporting_session;
    std::int32_t offset = 0;
    dqsqm2(r.data(), text.text3.data(), &offset, &text.length, markers.data(), options.data(), nullptr, nullptr);
    EXPECT_EQ(r[result::code], result_done) << sql << mix::conditions();
    for (const ct::Condition& k : ct::reported()) EXPECT_LT(k.severity, severity_fatal) << sql << " " << k.code;
    mix::release(r);
  }
}

TEST(StatementMix, EveryStatementPassesTheOptimizerOnTheTestDictionary) {
  const mix::FrontEnd front;
  mix_compiles();
}

TEST(StatementMix, EveryStatementPassesTheOptimizerOnTheRealCatalog) {
  const fake::Catalog k = mix::catalog_with_trees();
  const mix::RealCatalog real(k);
  mix_compiles();
}

}  // namespace
}  // namespace tavik::compiler::optimizer

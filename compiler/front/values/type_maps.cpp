// The maps between the three sets of type codes: the catalog's (dictionary) codes, the
// compiler's own codes and the client (host) codes of statement descriptors.
#include <array>

#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "types/cast/type_codes.h"

namespace {

using namespace tavik;
using namespace tavik::compiler;

// A client code, and the one given to a value known never to be negative.
struct ClientCode {
  std::int32_t plain;
  std::int32_t non_negative;
};

constexpr ClientCode same(std::int32_t code) { return {code, code}; }

// By compiler type 0-35.
constexpr std::array<ClientCode, ctype::last + 1> client_by_type = [] {
  std::array<ClientCode, ctype::last + 1> t{};
  t[ctype::integer] = {host_type::integer_p, host_type::integer_p_2};
  t[ctype::approximate] = same(host_type::float_p);
  t[ctype::decimal] = same(host_type::decimal);
  t[ctype::character] = same(host_type::character);
  t[ctype::numeric] = same(host_type::numeric);
  t[ctype::varchar] = same(host_type::varchar);
  t[ctype::like_pattern] = same(host_type::like_pattern);
  for (std::int32_t c = ctype::first_datetime; c <= ctype::last_datetime; ++c) {
    t[c] = same(c + (host_type::date - ctype::date));
  }
  t[ctype::bigint] = {host_type::integer_p, host_type::integer_p_2};
  t[ctype::binary] = same(host_type::binary);
  t[ctype::varbinary] = same(host_type::varbinary);
  t[ctype::blob] = same(host_type::blob);
  t[ctype::clob] = same(host_type::clob);
  t[ctype::nclob] = same(host_type::nclob);
  t[ctype::nchar] = same(host_type::nchar);
  t[ctype::nvarchar] = same(host_type::nvarchar);
  return t;
}();

// By declared-type subcode 200-208.
constexpr std::array<ClientCode, subcode::last - subcode::first + 1> client_by_subcode = {{
    {host_type::integer, host_type::integer_2},    // 200
    {host_type::integer, host_type::integer_2},    // 201 INTEGER
    {host_type::smallint, host_type::smallint_2},  // 202 SMALLINT
    same(host_type::float_),                       // 203 FLOAT
    same(host_type::real),                         // 204 REAL
    same(host_type::double_precision),             // 205 DOUBLE PRECISION
    same(host_type::decimal),                      // 206 DECIMAL
    same(host_type::numeric),                      // 207 NUMERIC
    {host_type::bigint, host_type::bigint_2},      // 208 BIGINT
}};

// Compiler type by dictionary type 0-35.
constexpr std::array<std::int32_t, dict_type::last + 1> compiler_by_dictionary = [] {
  std::array<std::int32_t, dict_type::last + 1> t{};
  t[dict_type::character] = ctype::character;
  t[dict_type::decimal] = ctype::decimal;
  t[dict_type::integer_p] = ctype::integer;
  t[dict_type::float_p] = ctype::approximate;
  t[dict_type::varchar] = ctype::varchar;
  t[dict_type::smallint] = ctype::integer;
  t[dict_type::integer] = ctype::integer;
  t[dict_type::real] = ctype::approximate;
  t[dict_type::float_] = ctype::approximate;
  t[dict_type::double_precision] = ctype::approximate;
  t[dict_type::numeric] = ctype::decimal;
  for (std::int32_t c = dict_type::date; c <= dict_type::interval_minute_to_second; ++c) {
    t[c] = c - (dict_type::date - ctype::date);
  }
  t[dict_type::bigint] = ctype::integer;
  for (std::int32_t c = dict_type::binary; c <= dict_type::nvarchar; ++c) t[c] = c;
  return t;
}();

// The compiler types that a caller's host-variable list may name, by the client code that
// qqtycv gives them: the host list and the descriptors speak the same codes.
constexpr std::array<std::int32_t, 8> host_list_types = {ctype::character, ctype::decimal, ctype::integer,
                                                         ctype::approximate, ctype::varchar, ctype::blob,
                                                         ctype::clob, ctype::nclob};

}  // namespace

namespace tavik::compiler {

std::int32_t compiler_type_of_host(std::int32_t host) {
  for (const std::int32_t type : host_list_types) {
    if (client_by_type[static_cast<std::size_t>(type)].plain == host) return type;
  }
  return ctype::none;
}

}  // namespace tavik::compiler

std::int32_t qqtycv(const std::int32_t* type, std::int32_t nullable, std::int32_t non_negative) {
  const std::int32_t code = type[data_type::code];
  const std::int32_t sub = type[data_type::subcode];
  ClientCode client{};
  if (sub >= 1) {
    if (sub >= subcode::first && sub <= subcode::last) client = client_by_subcode[sub - subcode::first];
  } else if (code >= 0 && code <= ctype::last) {
    client = client_by_type[code];
  }
  const std::int32_t result = non_negative != 0 ? client.non_negative : client.plain;
  return nullable != 0 ? -result : result;
}

std::int32_t qqcdop(std::int32_t type) {
  return type >= ctype::first_datetime && type <= ctype::last_datetime ? type - (ctype::date - 1) : 0;
}

std::int32_t qqctct(std::int32_t dictionary_type) {
  if (dictionary_type < 0 || dictionary_type > dict_type::last) dictionary_type = 0;
  return compiler_by_dictionary[dictionary_type];
}

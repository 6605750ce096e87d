// Level-2 restriction rows and routine parameter rows (level2_rows.h).
#include "dictionary/executors/level2_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/views.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::dictionary::executors::level2_rows {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tc = typecodes;
namespace rt = restriction_term;

// The usage kinds of EXECUTE on a procedure and on a function.
constexpr std::int32_t execute_procedure = 7;
constexpr std::int32_t execute_function = 8;
// ddivd1_c's Level-2 flag of a used object that is not approved.
constexpr std::int32_t not_approved = 0;

// A restriction term checked and put into the stored form: the codes, the value blank-padded
// to its field, the stored length.
struct Term {
  // Both views point into the constexpr restriction_codes arrays, so they stay valid after
  // make_term returns.
  std::string_view logical;
  std::string_view relational;
  // All 64 bytes are handed to the insert, so make_term blanks the field before copying: "ABC" is
  // followed by 61 blanks.
  std::array<std::uint8_t, rt::value_bytes> value{};
  // The byte count of the value, 0 for NULL, or -2 kept as given for the user's name.
  std::int32_t length = 0;
};

// Kept apart from the refusal numbers because domains and views number them differently: too_long
// becomes 5 for a domain and 4 for a view.
enum class TermFault { none, out_of_range, too_long, bad_length };

// Tests the codes before the length, so a term wrong in both reports out_of_range. `term` is
// written only after every test has passed, and `value` is read only when the length is positive.
TermFault make_term(std::int32_t logical_kind, std::int32_t relational_operator, std::int32_t value_length,
                    const std::uint8_t* value, Term& term) {
  namespace codes = restriction_codes;
  // Operators 11 and 12 are refused here although they have stored codes; they arise only from a
  // NULL value below.
  if (logical_kind < rt::and_kind || logical_kind > rt::or_kind || relational_operator < rt::equal ||
      relational_operator > rt::last_given) {
    return TermFault::out_of_range;
  }
  if (value_length > rt::value_bytes) return TermFault::too_long;
  if (value_length < rt::user_length) return TermFault::bad_length;
  std::int32_t op = relational_operator;
  term.value.fill(' ');
  term.length = value_length;
  // The operator was checked as 1 to 10 and is now replaced: "=" (1) becomes 11, stored as "NU",
  // while "<" (3) becomes 12, stored as "NN".
  if (value_length == rt::null_length) {
    op = relational_operator == rt::equal ? rt::is_null : rt::is_not_null;
    term.length = 0;
  } else if (value_length > 0) {
    std::memcpy(term.value.data(), value, static_cast<std::size_t>(value_length));
  }
  // Kinds and operators count from 1 and the arrays from 0: kind 2 takes entry 1, "OR ", and
  // operator 8 takes entry 7, "N4".
  term.logical = codes::logical[static_cast<std::size_t>(logical_kind - 1)];
  term.relational = codes::relational[static_cast<std::size_t>(op - 1)];
  return TermFault::none;
}

// The id must be positive as well as equal, so that an id of 0 cannot match a work area word that
// holds 0.
bool continues(const std::int32_t* area, std::int32_t at, std::int32_t id) { return id > 0 && area[at] == id; }

// Stores one term of the domain in the work area. The tests run before the counter moves, so a
// refused term leaves no gap in the numbering.
std::int32_t domain_term(std::int32_t usr, std::int32_t* area, std::int32_t domain, std::int32_t logical_kind,
                         std::int32_t relational_operator, std::int32_t value_length, const std::uint8_t* value) {
  namespace dr = domain_restriction;
  if (!continues(area, wa::domain_id, domain)) return code::invalid_parameter;
  if (area[wa::domain_level2_approved] == 0) return dr::not_restrictable;
  Term term;
  switch (make_term(logical_kind, relational_operator, value_length, value, term)) {
    case TermFault::out_of_range: return dr::out_of_range;
    case TermFault::too_long: return dr::too_long;
    case TermFault::bad_length: return code::invalid_parameter;
    case TermFault::none: break;
  }
  Status s(usr);
  // The increment comes before the insert, so the first term after a cleared counter gets number
  // 1. The counter stays advanced even if the insert then fails.
  ddirs1_c(s.data(), domain, ++area[wa::domain_restrictions], bytes_of(term.logical), bytes_of(term.relational),
           term.length, term.value.data());
  return s.result() == duplicate ? dr::duplicate : s.result();
}

std::int32_t view_term(std::int32_t usr, std::int32_t* area, std::int32_t view, std::int32_t logical_kind,
                       std::int32_t base_table, std::int32_t base_column, std::int32_t relational_operator,
                       std::int32_t value_length, const std::uint8_t* value) {
  namespace vr = view_restriction;
  if (!continues(area, wa::view_id, view)) return code::invalid_parameter;
  // Tested before the term itself, so for an unapproved view even a malformed term gives 0. A
  // domain in the same state is refused with not_restrictable instead.
  if (area[wa::view_level2_approved] == 0) return 0;
  Term term;
  switch (make_term(logical_kind, relational_operator, value_length, value, term)) {
    case TermFault::out_of_range: return vr::out_of_range;
    case TermFault::too_long: return vr::too_long;
    case TermFault::bad_length: return code::invalid_parameter;
    case TermFault::none: break;
  }
  Status s(usr);
  ddivr1_c(s.data(), view, ++area[wa::view_restrictions], bytes_of(term.logical), base_table, base_column,
           bytes_of(term.relational), term.length, term.value.data());
  // A duplicate counts as success here, whereas domain_term reports it to the caller.
  return s.result() == duplicate ? 0 : s.result();
}

// Records that the view reads `used` and lowers the view's approval if needed. view_term consults
// that word on each call, so a use affects the terms that come after it.
std::int32_t view_use(std::int32_t usr, std::int32_t* area, std::int32_t view, std::int32_t used) {
  if (!continues(area, wa::view_id, view)) return code::invalid_parameter;
  std::int32_t kind = 0;
  std::int32_t level2 = 0;
  Status s(usr);
  ddivd1_c(s.data(), view, used, &kind, &level2);
  // The object's first recording has already applied its Level-2 flag, so a repeated use can leave
  // here without looking at `level2`.
  if (s.result() == duplicate) return 0;
  if (s.result() != 0) return s.result();
  // The word is only ever lowered here: one unapproved object among several is enough, and a later
  // approved one does not restore it.
  if (level2 == not_approved) area[wa::view_level2_approved] = 0;
  return 0;
}

// A PARAMETERS row of the routine under registration: a parameter or, with `result`, the
// function's result.
std::int32_t parameter_row(std::int32_t usr, const std::int32_t* area, std::int32_t routine, const std::uint8_t* name,
                           const std::int32_t* words, bool result) {
  namespace rp = routine_parameter;
  namespace pf = parameter_refusal;
  // From here the order of tests decides the refusal: a description with both a bad type and a bad
  // mode reports bad_type.
  if (!continues(area, wa::registered_routine, routine)) return pf::other_routine;
  const std::span<const std::int32_t, rp::words> given(words, rp::words);
  const std::array<std::int32_t, tc::type_spec::words> spec{given[rp::type], given[rp::length], given[rp::scale]};
  std::array<std::int32_t, tc::desc::words> type{};
  {
    std::int32_t level2 = 0;
    Status s(usr);
    ddtps2(s.data(), spec.data(), type.data(), &level2);
    // ddtps2 signals success with its own code, so the result is compared with tc::accepted. The
    // descriptor it fills in, not the caller's specification, supplies the stored type.
    if (s.result() != tc::accepted) return pf::bad_type;
  }
  // A result's given mode is not tested, because the row is written as OUT below in any case.
  if (!result && (given[rp::mode] < rp::in || given[rp::mode] > rp::out)) return pf::bad_mode;
  // The name comes blank-padded and is stored by its trimmed length: "P1" gives 2, and an
  // all-blank name gives 0.
  std::int32_t length = name_bytes;
  while (length > 0 && name[length - 1] == ' ') --length;
  namespace pd = pr::parameter_description;
  std::array<std::int32_t, pd::words> description{};
  description[pd::position] = given[rp::ordinal];
  description[pd::result] = result ? 1 : 0;
  description[pd::mode] = result ? rp::out : given[rp::mode];
  // The stored description's size and decimals are the two values of the engine's triple,
  // which holds an interval's leading precision in place of its size.
  namespace tt = pr::type_triple;
  std::array<std::int32_t, tt::words> triple{};
  triple[tt::code] = type[tc::desc::code];
  triple[tt::value1] =
      tc::interval_leading_precision(type[tc::desc::code], type[tc::desc::size], type[tc::desc::decimals]);
  triple[tt::value2] = type[tc::desc::decimals];
  Status s(usr);
  ddipa1_c(s.data(), routine, name, length, description.data(), triple.data());
  return s.result() == duplicate ? pf::duplicate : unexpected(s.result());
}

std::int32_t end_routine(std::int32_t usr, const std::int32_t* area, std::int32_t routine, std::int32_t kind) {
  if (!continues(area, wa::registered_routine, routine)) return routine_end::other_routine;
  const bool grantable = area[wa::grantable_uses] == 1;
  // A trigger leaves before the insert, so it never gets an EXECUTE row; the grantable word only
  // decides between success and refusal.
  if (kind == routine_kind::trigger) return grantable ? 0 : routine_end::trigger_not_grantable;
  const Name ident = ident_name(area);
  Status s(usr);
  // Triggers have already returned, so any kind other than function is recorded as EXECUTE on a
  // procedure.
  ddipr1_c(s.data(), kind == routine_kind::function ? execute_function : execute_procedure, routine,
           ident.bytes.data(), ident.length, bytes_of(system_grantor), length_of(system_grantor), grantable ? 1 : 0);
  // 2: the creator holds the privilege already.
  return s.result() == duplicate ? 0 : unexpected(s.result());
}

}  // namespace tavik::dictionary::executors::level2_rows

namespace ex = tavik::dictionary::executors;
namespace l2 = tavik::dictionary::executors::level2_rows;

TAVIK_API void ddrst3(std::int32_t* status, const std::int32_t* domain_id, const std::int32_t* logical_kind,
                      const std::int32_t* relational_operator, const std::int32_t* value_length,
                      const std::uint8_t* value) {
  // The arguments are dereferenced inside the lambda, so they are read only when execute runs it
  // with the work area.
  ex::execute(status, true, [&](std::int32_t* area) {
    return l2::domain_term(status[1], area, *domain_id, *logical_kind, *relational_operator, *value_length, value);
  });
}

TAVIK_API void ddvwr3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* logical_kind,
                      const std::int32_t* base_table, const std::int32_t* base_column,
                      const std::int32_t* relational_operator, const std::int32_t* value_length,
                      const std::uint8_t* value) {
  ex::execute(status, true, [&](std::int32_t* area) {
    return l2::view_term(status[1], area, *view_id, *logical_kind, *base_table, *base_column, *relational_operator,
                         *value_length, value);
  });
}

TAVIK_API void ddcvu3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* used_id) {
  ex::execute(status, true, [&](std::int32_t* area) { return l2::view_use(status[1], area, *view_id, *used_id); });
}

TAVIK_API void v82_ddctc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* column, const std::uint8_t* default_text,
                          const std::int32_t* default_length, const std::uint8_t* domain_schema,
                          const std::int32_t* domain_schema_length, const std::uint8_t* domain_name,
                          const std::int32_t* domain_name_length) {
  const std::int32_t none = 0;
  // The two added null pointers, each with length 0, stand for the absent collation. ddctc3 does
  // all the checking and sets the status.
  ddctc3(status, table_id, name, name_length, column, default_text, default_length, domain_schema,
         domain_schema_length, domain_name, domain_name_length, nullptr, &none, nullptr, &none);
}

TAVIK_API void ddcpa3_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        const std::int32_t* description) {
  ex::execute(status, true, [&](std::int32_t* area) {
    return l2::parameter_row(status[1], area, routine_id, name, description, false);
  });
}

TAVIK_API void ddcrc3_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        const std::int32_t* description) {
  ex::execute(status, true, [&](std::int32_t* area) {
    // `true` marks the row as the function's result; ddcpa3_c passes the same description with
    // `false`.
    return l2::parameter_row(status[1], area, routine_id, name, description, true);
  });
}

TAVIK_API void dderd3(std::int32_t* status, const std::int32_t* routine_id, const std::int32_t* kind) {
  ex::execute(status, true,
              [&](std::int32_t* area) { return l2::end_routine(status[1], area, *routine_id, *kind); });
}

TAVIK_API void ddx3l3(std::int32_t* status, const std::int32_t* id, std::int32_t* sum) {
  *sum = 0;
  // The sum is already 0 at this point, so a refused id leaves no old value with the caller.
  if (*id <= 0) {
    status[0] = ex::level2_sum::no_object;
    return;
  }
  ddx3r1_c(status, *id, sum);
  // A positive result with no length summed is reported as no_object. Negative errors, and
  // positive results that come with a sum, pass through unchanged.
  if (status[0] > 0 && *sum == 0) status[0] = ex::level2_sum::no_object;
}

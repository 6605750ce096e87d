// CAST analysis: the explicit casts of a statement (CAST (operand AS type [COLLATE name])
// and CAST (operand AS domain)) and the implicit casts between character and national
// character that other analysers insert (qmicst). qmacst resolves a domain, attaches the
// domain's constraints and the range check of the target's numeric type as violation
// predicates over a VALUE holder of its own, completes a target length written as "()",
// applies a COLLATE clause and checks the pair of types against the cast matrix (qmcctp).
#include "compiler/front/semantic/casts.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/semantic/analyser_support.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"

namespace {

using namespace tavik::compiler;
using namespace tavik::compiler::analysis;
namespace k = expr::kind_code;
namespace cst = expr::cast;

constexpr std::int32_t invalid_cast = -12277;             // "Invalid CAST data type specification"
constexpr std::int32_t domain_not_found = -12561;         // "Domain <%> not found," ...
constexpr std::int32_t unknown_collation = -12632;        // "Collation <%> does not exist"
constexpr std::int32_t collation_not_character = -12636;  // "A collation can only be specified for" ...

// ISO8BIT, SQL_TEXT and UCS_BASIC (ids of the seed catalog) order as no collation at all.
constexpr std::array<std::int32_t, 3> plain_collations = {136, 138, 140};

constexpr std::int32_t effective_collation(std::int32_t id) {
  return std::find(plain_collations.begin(), plain_collations.end(), id) != plain_collations.end() ? 0 : id;
}

// The length a "()" target takes from a source of unknown (negative) length.
constexpr std::int32_t unknown_string_length = 254;

constexpr bool is_string_code(std::int32_t code) {
  return code == ctype::character || code == ctype::varchar || code == ctype::nchar ||
         code == ctype::nvarchar;
}
constexpr bool is_binary_code(std::int32_t code) { return code == ctype::binary || code == ctype::varbinary; }
constexpr bool is_datetime_or_interval(std::int32_t code) {
  return code >= ctype::first_datetime && code <= ctype::last_datetime;
}

// --- Cast matrix ----------------------------------------------------------------------------

using CodeSet = std::uint64_t;  // bit n: type code n

constexpr CodeSet codes(std::initializer_list<std::int32_t> list) {
  CodeSet set = 0;
  for (std::int32_t code : list) set |= CodeSet{1} << code;
  return set;
}
constexpr CodeSet code_range(std::int32_t first, std::int32_t last) {
  CodeSet set = 0;
  for (std::int32_t code = first; code <= last; ++code) set |= CodeSet{1} << code;
  return set;
}

constexpr bool contains(CodeSet set, std::int32_t code) {
  return code >= 0 && code < 64 && ((set >> code) & 1) != 0;
}

constexpr CodeSet every_code = code_range(1, ctype::last);
constexpr CodeSet large_objects = codes({ctype::blob, ctype::clob, ctype::nclob});
constexpr CodeSet strings = codes({ctype::character, ctype::varchar, ctype::nchar, ctype::nvarchar});
constexpr CodeSet binary_length_sources =
    codes({ctype::character, ctype::varchar, ctype::binary, ctype::varbinary}) | large_objects;
constexpr CodeSet single_day_time = code_range(ctype::interval_day, ctype::interval_second);
constexpr CodeSet day_time = single_day_time | code_range(ctype::interval_day_to_hour, ctype::last_datetime);

// The source codes a target code accepts.
constexpr CodeSet allowed_sources(std::int32_t target) {
  using namespace ctype;
  switch (target) {
    case integer:
    case decimal:
      return codes({integer, approximate, decimal}) | strings | code_range(interval_year, interval_second);
    case approximate:
      return codes({integer, approximate, decimal}) | strings;
    case character:
    case varchar:
      return every_code & ~large_objects;
    case date:
      return strings | codes({date, timestamp});
    case time:
      return strings | codes({time, timestamp});
    case timestamp:
      return strings | codes({date, time, timestamp});
    case interval_year:
    case interval_month:
      return strings | codes({integer, decimal, interval_year, interval_month, interval_year_to_month});
    case interval_day:
    case interval_hour:
    case interval_minute:
    case interval_second:
      return strings | codes({integer, decimal}) | day_time;
    case interval_year_to_month:
      return strings | codes({interval_year, interval_month, interval_year_to_month});
    case interval_day_to_hour:
    case interval_day_to_minute:
    case interval_day_to_second:
    case interval_hour_to_minute:
    case interval_hour_to_second:
    case interval_minute_to_second:
      return strings | day_time;
    case binary:
    case varbinary:
      return codes({character, varchar, binary, varbinary});
    case nchar:
    case nvarchar:
      return every_code & ~large_objects & ~codes({binary, varbinary});
    default:
      return 0;
  }
}

// The codes that data types have (the others only stand for classes elsewhere).
constexpr CodeSet type_codes =
    codes({ctype::integer, ctype::approximate, ctype::decimal, ctype::character, ctype::varchar}) |
    code_range(ctype::first_datetime, ctype::last_datetime) | code_range(ctype::binary, ctype::last);

// Between the codes of data types a cast is allowed one way exactly when it is allowed the
// other way; the table above is checked for it here.
constexpr bool matrix_symmetric() {
  for (std::int32_t a = 1; a <= ctype::last; ++a) {
    if (((type_codes >> a) & 1) == 0) continue;
    for (std::int32_t b = 1; b <= ctype::last; ++b) {
      if (((type_codes >> b) & 1) == 0) continue;
      if (((allowed_sources(a) >> b) & 1) != ((allowed_sources(b) >> a) & 1)) return false;
    }
  }
  return true;
}

// --- The steps of qmacst -----------------------------------------------------------------------

std::array<std::int32_t, 2> position_at(CompileContext& c, std::int32_t node, std::int32_t w) {
  return {get_word(c, node, w), get_word(c, node, w + 1)};
}

// The VALUE holder over which the cast's constraints are written (word 23): it stands for
// the cast's value and has the type t.
std::int32_t new_value_holder(CompileContext& c, std::int32_t node, const Type& t) {
  const auto at = position_at(c, node, expr::position);
  const std::int32_t holder = qqclvx(&c, at.data(), 0);
  give_new_type(c, holder, t);
  set_word(c, node, cst::analysed, holder);
  return holder;
}

// The domain named in word 25, or the predefined type that the name turned out to be.
// Returns the data type node that the cast goes on with; 0 when the domain is unknown
// (reported), and the cast then has no type.
std::int32_t resolve_domain(CompileContext& c, std::int32_t node) {
  const std::int32_t name = word_of(c, node, cst::domain);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(&c, names.data(), name);
  std::int32_t status = 0;
  std::int32_t id = 0;
  std::int32_t interval_flag = 0;
  std::int32_t collation = 0;
  std::array<std::int32_t, data_type::size_words> domain_type{};
  qqdgdo(&c, &status, &id, domain_type.data(), names.data(), &interval_flag, &collation);
  if (status < 0) qqlabt(&c, status);
  collation = effective_collation(collation);
  if (word_of(c, node, expr::coercibility) == coercibility::none && collation != 0) {
    set_word(c, node, expr::coercibility, coercibility::implicit);
    set_word(c, node, expr::collation, collation);
  }

  const std::int32_t target = word_of(c, node, cst::target_type);
  if (status >= 1 && target != 0 && get_word(c, name, qualified_name::qualifier) == 0) {
    // A predefined type name: the type the parser gave, and the range of its subcode.
    set_word(c, node, cst::domain, 0);
    set_word(c, node, expr::non_negative, 0);
    const Type t = read_type(c, target);
    const std::int32_t holder = new_value_holder(c, node, t);
    if (stored::range_checks_wanted(c))
      set_word(c, node, cst::check_expression, qmrdch(&c, 0, t.subcode, holder));
    return target;
  }

  if (status == 0 || (status == 1 && c.compile_mode == mode_no_privileges)) {
    set_word(c, node, expr::non_negative, 0);
    const Type t{domain_type[data_type::code], domain_type[data_type::length], domain_type[data_type::scale],
                 domain_type[data_type::subcode]};
    const std::int32_t holder = new_value_holder(c, node, t);
    // Each constraint is prepended: the list ends in the reverse order of the catalog's.
    // A missing domain tolerated without privilege checks (id 0) has no constraints.
    std::int32_t checks = 0;
    if (id != 0) {
      std::int32_t constraint = 0;
      std::int32_t more = 0;
      for (qqddcc(&c, 0, id, &constraint, &more); more == 0; qqddcc(&c, 0, id, &constraint, &more)) {
        checks = qqclst(&c, checks, qmrdch(&c, id, constraint, holder));
      }
      if (more < 0) qqlabt(&c, more);
    }
    set_word(c, node, cst::checks, checks);
    set_word(c, node, cst::analysis_26, id);
    const std::int32_t holder_class = class_of(c, holder);
    if (word_of(c, holder, expr::coercibility) < coercibility::implicit &&
        (holder_class == tclass::character || holder_class == tclass::national)) {
      set_word(c, holder, expr::coercibility, coercibility::implicit);
      set_word(c, holder, expr::collation, collation);
    }
    if (t.subcode != 0 && stored::range_checks_wanted(c))
      set_word(c, node, cst::check_expression, qmrdch(&c, 0, t.subcode, holder));
    return new_type(c, t);
  }

  std::array<char, name_text_bytes> text{};
  qmrnms(&c, name_mode::qualified_name, name, text.data(), name_text_bytes);
  ParameterList items;
  items.add('G', text.data());
  report_at(c, node, expr::position, domain_not_found, severity_error, items.view());
  return 0;
}

// The length (and for TIME and TIMESTAMP the scale) of a target written with "()", taken
// from the source type; false when the source cannot give one.
bool complete_length(Type& target, const Type& source) {
  const std::int32_t ls = source.length;
  const bool fraction = source.scale > 0;
  std::int32_t length = ls;
  std::int32_t scale = target.scale;
  if (is_string_code(target.code)) {
    switch (source.code) {
      case ctype::integer:
        length = ls + 1;
        break;
      case ctype::approximate:
        length = ls + 7;
        break;
      case ctype::decimal:
        length = ls + 2;
        break;
      case ctype::character:
      case ctype::varchar:
      case ctype::binary:
      case ctype::varbinary:
      case ctype::nchar:
      case ctype::nvarchar:
      case ctype::interval_hour_to_minute:
        break;
      case ctype::date:
        length = 10;
        break;
      case ctype::time:
        length = fraction ? source.scale + 9 : 8;
        break;
      case ctype::timestamp:
        length = fraction ? source.scale + 20 : 19;
        break;
      case ctype::interval_year:
      case ctype::interval_minute:
      case ctype::interval_day_to_hour:
        length = ls - 1;
        break;
      case ctype::interval_month:
        length = ls + 1;
        break;
      case ctype::interval_day:
        length = ls - 4;
        break;
      case ctype::interval_hour:
        length = ls - 3;
        break;
      case ctype::interval_second:
        length = ls + (fraction ? 2 : 1);
        break;
      case ctype::interval_year_to_month:
      case ctype::interval_day_to_minute:
        length = ls + 2;
        break;
      case ctype::interval_day_to_second:
        length = ls + (fraction ? 6 : 5);
        break;
      case ctype::interval_hour_to_second:
        length = ls + (fraction ? 4 : 3);
        break;
      case ctype::interval_minute_to_second:
        length = ls + (fraction ? 3 : 2);
        break;
      default:
        return false;
    }
    if (ls < 0) length = unknown_string_length;
  } else if (is_binary_code(target.code)) {
    // Bytes come only from character strings, binary strings and large objects; a national
    // string has no byte length to give.
    if (!contains(binary_length_sources, source.code)) return false;
    if (ls < 0) length = unknown_string_length;
  } else if (target.code == ctype::time) {
    if (source.code == ctype::timestamp) {
      length = ls - 8;
    } else if (source.code != ctype::time) {
      return false;
    }
    scale = source.scale;
    if (ls < 0) {
      length = 6;
      scale = 0;
    }
  } else if (target.code == ctype::timestamp) {
    if (source.code == ctype::date) {
      length = 20;
      scale = 6;
    } else if (source.code == ctype::time) {
      length = ls + 8;
      scale = source.scale;
    } else if (source.code == ctype::timestamp) {
      scale = source.scale;
    } else {
      return false;
    }
    if (ls < 0) {
      length = 20;
      scale = 6;
    }
  } else {
    return true;  // any other target keeps its type as written
  }
  target.length = length;
  target.scale = scale;
  if (is_datetime_or_interval(source.code)) target.subcode = -1;
  return true;
}

void write_type(CompileContext& c, std::int32_t type_node, const Type& t) {
  set_word(c, type_node, data_type::code, t.code);
  set_word(c, type_node, data_type::length, t.length);
  set_word(c, type_node, data_type::scale, t.scale);
  set_word(c, type_node, data_type::subcode, t.subcode);
}

// -12277 on the node: the target loses its type code, so that nothing above reports again.
void refuse(CompileContext& c, std::int32_t node, std::int32_t type_node) {
  report_on(c, node, invalid_cast);
  set_word(c, type_node, data_type::code, ctype::none);
  set_class(c, node, tclass::none);
}

// The COLLATE clause of word 29.
void apply_collate(CompileContext& c, std::int32_t node, std::int32_t target_code) {
  const std::int32_t name = word_of(c, node, cst::collation_name);
  if (name == 0) return;
  const auto at = position_at(c, name, qualified_name::position);
  if (target_code != ctype::none && !is_string_code(target_code)) {
    report(c, at.data(), "QRT", collation_not_character, severity_error);
  }
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  qqrrnm(&c, names.data(), name);
  std::array<std::int32_t, reader::collation_record::words> record{};
  qqddcl(&c, names.data(), record.data());
  const std::int32_t id = record[reader::collation_record::id];
  if (id == 0) {
    std::array<char, name_text_bytes> text{};
    qmrnms(&c, name_mode::qualified_name, name, text.data(), name_text_bytes);
    ParameterList items;
    items.add('O', text.data());
    report(c, at.data(), "QME", unknown_collation, severity_error, items.view());
  }
  if (word_of(c, node, expr::coercibility) < coercibility::explicit_) {
    set_word(c, node, expr::coercibility, coercibility::implicit);
    set_word(c, node, expr::collation, effective_collation(id));
  }
}

}  // namespace

static_assert(matrix_symmetric());

std::int32_t qmcctp(std::int32_t target, std::int32_t source) {
  if (target == ctype::none || source == ctype::none) return 1;
  if (target < 1 || target > ctype::last) return 0;
  if (source < 1 || source > ctype::last) {
    // Only the character and national rows are written as "every code except ...".
    return is_string_code(target) ? 1 : 0;
  }
  return static_cast<std::int32_t>((allowed_sources(target) >> source) & 1);
}

void qmacst(CompileContext* ctx, std::int32_t node) {
  CompileContext& c = *ctx;
  const std::int32_t operand = word_of(c, node, cst::operand);
  std::int32_t type = word_of(c, node, cst::target_type);
  if (word_of(c, node, cst::domain) != 0) type = resolve_domain(c, node);
  set_word(c, node, expr::eval_class, eval_of(c, operand));
  set_word(c, node, expr::nullable, word_of(c, operand, expr::nullable));
  if (type == 0) {
    give_type(c, node, 0, tclass::none);
    return;
  }
  give_type(c, node, type, type_class_of(get_word(c, type, data_type::code)));

  if (class_of(c, operand) == tclass::unknown) qmdunk(ctx, k::cast, operand, node, unknown_mode::error);
  const bool null_operand = kind_of(c, operand) == k::null_value;
  if (null_operand) note_typed_null(c, get_word(c, type, data_type::length));

  Type target = read_type(c, type);
  const Type source = type_of(c, operand);
  if (target.length == -1) {
    if (complete_length(target, source)) {
      write_type(c, type, target);
    } else {
      refuse(c, node, type);
      target.code = ctype::none;
    }
  }
  apply_collate(c, node, target.code);
  if (null_operand) return;
  if (target.code != ctype::none && source.code != ctype::none && qmcctp(target.code, source.code) == 0) {
    refuse(c, node, type);
    return;
  }
  // The date part of a TIMESTAMP made from a TIME is the current date when it runs.
  if (source.code == ctype::time && target.code == ctype::timestamp)
    summary_word(c, summary::date_needed) = 1;
}

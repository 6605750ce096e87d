// Stored check trees, stored view definitions and the range predicates of the predefined
// numeric types.
//
// A stored tree is read into a top area of its stored length and copied into the area
// that was current. The image is checked before the copy (its length, its used word, its
// root, a view's version text) and by the copy (every reference it follows); an image that
// fails is treated like a missing one: the compilation is handed back with the id whose
// stored text rebuilds the tree.
#include "compiler/front/semantic/stored_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::stored {
namespace {

// The stored tree is not usable: the caller rebuilds it from the text stored under `id`.
[[noreturn]] void hand_back(CompileContext& c, std::int32_t id) {
  c.statement_value = id;
  qqretm(&c, 1, -1);
}

struct Fetch {
  std::int32_t owner;
  std::int32_t object;
  std::int32_t cache_kind;  // reader::tree_table or reader::tree_domain
  std::int32_t root_class;
  std::int32_t substitute;
  std::int32_t hand_back_id;
};

// The header of a read image, and whether it passes the checks made before the copy.
bool image_usable(CompileContext& c, std::int32_t area, std::int32_t length, std::int32_t root_class,
                  std::int32_t used, std::int32_t root) {
  if (used != length - image_slack_bytes) return false;
  if (root < ws::header_bytes || root >= used || root % ws::word_granule != 0) return false;
  if (root_class != class_statement) return true;
  // A view's root is a statement root carrying the version text of the tree layouts.
  if (stmt::size_bytes > used - root) return false;
  const std::uint8_t* node = c.workspace_base + area - 1 + root;
  std::int32_t kind;
  std::memcpy(&kind, node + 4 * stmt::kind, sizeof kind);
  return kind == stmt::kind_code::root &&
         std::memcmp(node + stmt::root::version_byte, stmt::root::version_text, stmt::root::version_bytes) ==
             0;
}

// Reads the stored tree into a new top area, copies it into the area that was current and
// closes the top area again; returns the copy's root.
std::int32_t fetch_and_copy(CompileContext& c, const Fetch& f) {
  std::int32_t length = 0;
  std::int32_t status = 0;
  qqddla(&c, f.owner, f.object, f.cache_kind, tree_version, &length, &status);
  if (status < 0) qqlabt(&c, status);
  if (status > 0 || length < minimum_image_bytes) hand_back(c, f.hand_back_id);

  const std::int32_t previous = qqwsrb(&c);
  const std::int32_t area = qqwsoc(&c, length);
  std::array<std::int32_t, 2> own{area_word(c, area, ws::header_next), area_word(c, area, ws::header_used)};
  // Cleared first, so that a short read cannot leave bytes of an earlier area in the image.
  std::uint8_t* image = c.workspace_base + area - 1;
  std::memset(image, 0, static_cast<std::size_t>(length));
  qqddra(&c, f.owner, f.object, f.cache_kind, tree_version, length, image, &status);
  if (status < 0) qqlabt(&c, status);
  const std::int32_t used = area_word(c, area, ws::header_used);
  const std::int32_t root = area_word(c, area, ws::header_user);
  set_area_word(c, area, ws::header_next, own[0]);
  set_area_word(c, area, ws::header_used, own[1]);

  std::int32_t copy = 0;
  const bool usable = status == 0 && image_usable(c, area, length, f.root_class, used, root) &&
                      copy_image(c, previous, area, f.root_class, root, f.substitute, used, copy);
  qqwswb(&c, previous);
  qqwscc(&c, area);
  if (!usable) hand_back(c, f.hand_back_id);
  return copy;
}

// --- Range predicates --------------------------------------------------------------------

namespace subcode {
constexpr std::int32_t integer = 201;
constexpr std::int32_t smallint = 202;
constexpr std::int32_t float_ = 203;
constexpr std::int32_t real = 204;
constexpr std::int32_t double_precision = 205;
constexpr std::int32_t bigint = 208;
constexpr std::int32_t first = integer;
constexpr std::int32_t last = bigint;
}  // namespace subcode

// Bytes of the longest bound text.
constexpr std::size_t longest_bound = 24;

// Literal type codes of the bounds.
constexpr std::int32_t exact_literal = 1;
constexpr std::int32_t approximate_literal = 2;

// The bounds of one range: below `low` or above `high` for the exact types, as the texts of
// the predicate's literals and as their values; for the approximate types the magnitudes
// outside [tiny, huge] apart from 0.
struct Range {
  std::string_view low, high;                           // exact types
  std::string_view minus_huge, minus_tiny, tiny, huge;  // approximate types
  std::int64_t low_value = 0, high_value = 0;           // exact types
};

// The range of an exact type whose values `Integer` holds, with its bounds' texts.
template <class Integer>
constexpr Range exact_type_range(std::string_view low, std::string_view high) {
  return {
      low, high, {}, {}, {}, {}, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()};
}

constexpr Range integer_range = exact_type_range<std::int32_t>("-2147483648", "2147483647");
constexpr Range smallint_range = exact_type_range<std::int16_t>("-32768", "32767");
constexpr Range bigint_range = exact_type_range<std::int64_t>("-9223372036854775808", "9223372036854775807");
constexpr Range double_range{{}, {}, "-1E+308", "-1E-308", "1E-308", "1E+308"};
constexpr Range real_range{{}, {}, "-1E+38", "-1E-38", "1E-38", "1E+38"};

// The range of an exact type's subcode, none for the others.
constexpr const Range* exact_range(std::int32_t declared) {
  switch (declared) {
    case subcode::integer:
      return &integer_range;
    case subcode::smallint:
      return &smallint_range;
    case subcode::bigint:
      return &bigint_range;
    default:
      return nullptr;
  }
}

// The value of an integer literal (a sign and digits, no point or exponent) that 64 bits
// hold; none for any other node.
std::optional<std::int64_t> integer_literal_value(CompileContext& c, std::int32_t node) {
  if (node == 0 || get_word(c, node, expr::kind) != expr::kind_code::literal) return std::nullopt;
  const std::int32_t type = get_word(c, node, expr::data_type);
  if (type == 0 || get_word(c, type, data_type::code) != ctype::integer) return std::nullopt;
  const std::int32_t data = get_word(c, node, expr::literal::value);
  if (data == 0) return std::nullopt;
  const std::int32_t length = get_word(c, data, data_value::length);
  if (length < 1) return std::nullopt;
  const auto* first = reinterpret_cast<const char*>(qqwsad(&c, data + data_value::first_byte));
  const char* last = first + length;
  if (*first == '+') ++first;  // from_chars takes a minus sign only
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

// Builds the predicate's nodes at the value node's position.
class RangeBuilder {
 public:
  RangeBuilder(CompileContext& c, std::int32_t value)
      : c_(c),
        value_(value),
        position_{get_word(c, value, expr::position), get_word(c, value, expr::position + 1)} {}

  std::int32_t literal(std::string_view text, std::int32_t type) {
    std::array<std::uint8_t, data_value::first_byte + longest_bound> block{};
    const auto n = static_cast<std::int32_t>(text.size());
    std::memcpy(block.data() + data_value::length, &n, sizeof n);
    std::copy(text.begin(), text.end(), block.begin() + data_value::first_byte);
    return qqcvax(&c_, position_.data(), type, qqcdat(&c_, block.data()), 0);
  }
  std::int32_t compare(std::int32_t op, std::string_view bound, std::int32_t type) {
    return binary(op, value_, literal(bound, type));
  }
  std::int32_t binary(std::int32_t op, std::int32_t left, std::int32_t right) {
    return qqcbix(&c_, position_.data(), op, left, right, 0, 0);
  }

  // v < low OR v > high.
  std::int32_t exact(const Range& r) {
    namespace k = expr::kind_code;
    const std::int32_t below = compare(k::lt, r.low, exact_literal);
    const std::int32_t above = compare(k::gt, r.high, exact_literal);
    return binary(k::or_, below, above);
  }
  // ((v <> 0) AND ((v < -huge) OR (v > -tiny))) AND ((v < tiny) OR (v > huge)).
  std::int32_t approximate(const Range& r) {
    namespace k = expr::kind_code;
    const std::int32_t non_zero = compare(k::ne, "0", exact_literal);
    const std::int32_t negative = binary(k::or_, compare(k::lt, r.minus_huge, approximate_literal),
                                         compare(k::gt, r.minus_tiny, approximate_literal));
    const std::int32_t positive = binary(k::or_, compare(k::lt, r.tiny, approximate_literal),
                                         compare(k::gt, r.huge, approximate_literal));
    return binary(k::and_, binary(k::and_, non_zero, negative), positive);
  }

 private:
  CompileContext& c_;
  std::int32_t value_;
  std::array<std::int32_t, 2> position_;
};

std::int32_t range_predicate(CompileContext& c, std::int32_t declared, std::int32_t value) {
  RangeBuilder b(c, value);
  if (const Range* exact = exact_range(declared)) return b.exact(*exact);
  switch (declared) {
    case subcode::float_:
    case subcode::double_precision:
      return b.approximate(double_range);
    case subcode::real:
      return b.approximate(real_range);
    default:
      return 0;  // DECIMAL and NUMERIC: the precision bounds the value
  }
}

}  // namespace

bool assigned_within_range(CompileContext& c, std::int32_t declared, std::int32_t value) {
  const Range* range = exact_range(declared);
  if (range == nullptr) return false;
  const std::optional<std::int64_t> v = integer_literal_value(c, value);
  return v && *v >= range->low_value && *v <= range->high_value;
}

bool range_checks_wanted(const CompileContext& c) {
  return c.compile_mode != mode_describe_only || qqddls(c.statement_type) != 0;
}

}  // namespace tavik::compiler::stored

using tavik::compiler::CompileContext;
namespace stored = tavik::compiler::stored;
namespace reader = tavik::compiler::reader;

std::int32_t qmrtch(CompileContext* context, std::int32_t table_id, std::int32_t constraint_id) {
  return stored::fetch_and_copy(
      *context, {table_id, constraint_id, reader::tree_table, stored::class_expression, 0, constraint_id});
}

std::int32_t qmrdch(CompileContext* context, std::int32_t owner, std::int32_t constraint,
                    std::int32_t value) {
  if (constraint < 1) return 0;
  if (constraint >= stored::subcode::first && constraint <= stored::subcode::last) {
    return stored::range_predicate(*context, constraint, value);
  }
  return stored::fetch_and_copy(
      *context, {owner, constraint, reader::tree_domain, stored::class_expression, value, owner});
}

std::int32_t qmrvie(CompileContext* context, std::int32_t view_id) {
  return stored::fetch_and_copy(*context,
                                {view_id, view_id, reader::tree_table, stored::class_statement, 0, view_id});
}

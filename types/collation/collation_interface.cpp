// The collation interface for SQL values: the comparison, search, match and skip entry
// points by collation id or compiled collation, and loading and dropping collations.
#include "types/collation/collation_interface.h"

#include <csetjmp>

#include "types/collation/collation_internal.h"
#include "types/collation/collation_pool.h"

using tavik::CompiledCollation;

namespace {

constexpr std::int32_t kCompareOffset = 3;  // -1, 0, 1 -> 2, 3, 4
constexpr std::int32_t kCompiled = 0, kRuleError = 1, kExhausted = -1;
constexpr std::int32_t kNcharUnit = 3;

// A string form: its comparison and match entries and its character size.
struct Form {
  // Lets the functions below serve both string forms. Lengths passed to compare and match count
  // characters; unit turns a character index into a byte distance.
  std::int32_t (*compare)(const CompiledCollation*, const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t);
  std::int32_t (*match)(const CompiledCollation*, const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t);
  std::int32_t unit;
};
constexpr Form kChar = {collatorCompareCHAR, collatorMatchCHAR, 1};
constexpr Form kNchar = {collatorCompareNCHAR, collatorMatchNCHAR, kNcharUnit};

// The collation of the id, or null with *status set to the lookup status.
const CompiledCollation* lookup(std::int32_t id, std::int32_t* status) {
  std::int32_t record[2] = {0, 0};
  CompiledCollation* c = nullptr;
  csplookup1_c(record, &c, id);
  *status = record[0];
  // The collation belongs to the pool; callers use it but must not drop it.
  return record[0] == 0 ? c : nullptr;
}

std::int32_t compare_values(const Form& f, const std::uint8_t* b1, std::int32_t o1, std::int32_t n1,
                            const std::uint8_t* b2, std::int32_t o2, std::int32_t n2, const CompiledCollation* c) {
  // The offset makes every comparison result positive, so compare_by_id can return negative lookup
  // statuses through the same value.
  return f.compare(c, b1 + o1, n1, b2 + o2, n2) + kCompareOffset;
}

std::int32_t compare_by_id(const Form& f, const std::uint8_t* b1, std::int32_t o1, std::int32_t n1,
                           const std::uint8_t* b2, std::int32_t o2, std::int32_t n2, std::int32_t id) {
  std::int32_t status = 0;
  const CompiledCollation* c = lookup(id, &status);
  return c == nullptr ? status : compare_values(f, b1, o1, n1, b2, o2, n2, c);
}

std::int32_t search(const Form& f, const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                    std::int32_t po, std::int32_t pn, std::int32_t* matched, std::int32_t id) {
  std::int32_t status = 0;
  const CompiledCollation* c = lookup(id, &status);
  if (c == nullptr) return status;
  // Checked after the lookup, so an unknown id is reported even for empty operands.
  if (sn < 1 || pn < 1) return 0;
  for (std::int32_t start = 0; start < sn;) {
    // match takes the pattern first and the subject second. The subject pointer advances in bytes,
    // the remaining length in characters.
    const std::int32_t r = f.match(c, pb + po, pn, sb + so + f.unit * start, sn - start);
    if (r >= 0) {
      *matched = r;
      return start + 1;
    }
    // A negative result is the number of characters to skip, so the loop always moves forward.
    // With -2 at start 0 the next try is at start 2, and a match there returns 3. *matched is
    // written on a match only.
    start -= r;
  }
  return 0;
}

std::int32_t prefix_match(const Form& f, const std::uint8_t* sb, std::int32_t so, std::int32_t sn,
                          const std::uint8_t* pb, std::int32_t po, std::int32_t pn, std::int32_t id) {
  std::int32_t status = 0;
  const CompiledCollation* c = lookup(id, &status);
  if (c == nullptr) return status;
  if (sn < 1 || pn < 1) return 0;
  // One attempt at the subject's beginning; the skip distance in a negative result is of no use
  // here and simply means no match.
  return f.match(c, pb + po, pn, sb + so, sn) >= 0 ? 1 : 0;
}

// Compares one character at a time under the collation, so characters that differ in code but
// compare equal are skipped too.
std::int32_t skip(const Form& f, const std::uint8_t* b, std::int32_t o, std::int32_t n, const std::uint8_t* character,
                  std::int32_t id) {
  std::int32_t status = 0;
  const CompiledCollation* c = lookup(id, &status);
  if (c == nullptr) return status;
  const bool backward = n < 0;
  const std::int32_t count = backward ? -n : n;
  for (std::int32_t k = 0; k < count; ++k) {
    // Backward runs visit count - 1 down to 0, yet the result still counts from the front. For
    // "ab" and three blanks, n = -5 and a blank as the character, the first difference is at i = 1
    // and the result is 2, the length without trailing blanks.
    const std::int32_t i = backward ? count - 1 - k : k;
    if (f.compare(c, b + o + f.unit * i, 1, character, 1) != 0) return i + 1;
  }
  return 0;
}

}  // namespace

// The entry points from here to cspsknchar_c only choose the string form; the shared helpers above
// do the work.
std::int32_t cspcompchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                           std::int32_t o2, std::int32_t n2, std::int32_t id) {
  return compare_by_id(kChar, b1, o1, n1, b2, o2, n2, id);
}
std::int32_t cspcompnchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                            std::int32_t o2, std::int32_t n2, std::int32_t id) {
  return compare_by_id(kNchar, b1, o1, n1, b2, o2, n2, id);
}
// Takes the compiled collation directly, so there is no lookup and the result is always a
// comparison result, never a status.
std::int32_t cspcompwxchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                             std::int32_t o2, std::int32_t n2, const CompiledCollation* c) {
  return compare_values(kChar, b1, o1, n1, b2, o2, n2, c);
}
std::int32_t cspcompwxnchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                              std::int32_t o2, std::int32_t n2, const CompiledCollation* c) {
  return compare_values(kNchar, b1, o1, n1, b2, o2, n2, c);
}
std::int32_t cspsmchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                         std::int32_t po, std::int32_t pn, std::int32_t* matched, std::int32_t id) {
  return search(kChar, sb, so, sn, pb, po, pn, matched, id);
}
std::int32_t cspsmnchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                          std::int32_t po, std::int32_t pn, std::int32_t* matched, std::int32_t id) {
  return search(kNchar, sb, so, sn, pb, po, pn, matched, id);
}
std::int32_t cspmchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                        std::int32_t po, std::int32_t pn, std::int32_t id) {
  return prefix_match(kChar, sb, so, sn, pb, po, pn, id);
}
std::int32_t cspmnchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                         std::int32_t po, std::int32_t pn, std::int32_t id) {
  return prefix_match(kNchar, sb, so, sn, pb, po, pn, id);
}
std::int32_t cspskchar_c(const std::uint8_t* b, std::int32_t o, std::int32_t n, const std::uint8_t* character,
                         std::int32_t id) {
  return skip(kChar, b, o, n, character, id);
}
std::int32_t cspsknchar_c(const std::uint8_t* b, std::int32_t o, std::int32_t n, const std::uint8_t* character,
                          std::int32_t id) {
  return skip(kNchar, b, o, n, character, id);
}

// *character is written only when the lookup succeeds; otherwise it keeps its old value.
std::int32_t csphighchar_c(std::uint8_t* character, std::int32_t id) {
  std::int32_t status = 0;
  const CompiledCollation* c = lookup(id, &status);
  if (c != nullptr) *character = static_cast<std::uint8_t>(collatorHighCHAR(c));
  return status;
}

std::int32_t csploadcollation_c(CompiledCollation** collation, const std::uint8_t* rules, std::int32_t length) {
  // The recovery point of the compilation's memory handle: exhaustion returns here, and
  // what was taken is not given back. The handle is used for nothing after this returns
  // (freeing does not need it).
  std::jmp_buf recovery;
  // The direct call returns 0 and compilation goes on. A jump through recovery arrives here again
  // with a non-zero value, and *collation is then left as the caller had it.
  if (setjmp(recovery) != 0) return kExhausted;
  CompiledCollation* c = collatorNew(&recovery);
  // Here 0 means failure, unlike in this function's own result. With length < 1 the rules are not
  // looked at and the new collation is kept as it is.
  if (length >= 1 && collatorDeltaNCHAR(c, rules, length) == 0) {
    collatorDelete(c);
    *collation = nullptr;
    return kRuleError;
  }
  *collation = c;
  return kCompiled;
}

// Takes the address of the caller's pointer so that it can be cleared along with the deletion.
void cspdropcollation(CompiledCollation** collation) {
  collatorDelete(*collation);
  *collation = nullptr;
}

// Unicode 4.0 character database: the property-word readers behind unicode_db.h.
#include "types/unicode/unicode_db.h"

#include "types/unicode/properties.h"

namespace {

namespace ud = tavik::unidata;

// The bits may join several flags, and one of them set is enough for 1. Comparing with zero keeps
// the flag's position in the word out of the result.
std::int32_t has(std::uint32_t cp, std::uint32_t bits) { return (ud::property_word(cp) & bits) != 0 ? 1 : 0; }

std::int32_t category_is(std::uint32_t cp, std::uint32_t category) {
  return tavik::unicode::category_of(ud::property_word(cp)) == category ? 1 : 0;
}

}  // namespace

std::int32_t unichrIsDefined(std::uint32_t cp) {
  // Clearing the three flags matters for unassigned code points that still carry one: U+FFF0 is
  // ignorable yet must give 0. What remains keeps the category in its low bits, which the tests
  // read back.
  return static_cast<std::int32_t>(ud::property_word(cp) & ~(ud::kDefaultIgnorable | ud::kControl | ud::kNonCharacter));
}

std::int32_t unichrIsUpperCase(std::uint32_t cp) { return category_is(cp, ud::category::upper); }
std::int32_t unichrIsLowerCase(std::uint32_t cp) { return category_is(cp, ud::category::lower); }
std::int32_t unichrIsTitleCase(std::uint32_t cp) { return category_is(cp, ud::category::title); }
std::int32_t unichrIsIdentifierStart(std::uint32_t cp) { return has(cp, ud::kIdentifierStart); }
std::int32_t unichrIsIdentifierPart(std::uint32_t cp) { return has(cp, ud::kIdentifierPart); }
std::int32_t unichrIsWhiteSpace(std::uint32_t cp) { return has(cp, ud::kWhiteSpace); }
std::int32_t unichrIsIgnorable(std::uint32_t cp) {
  return has(cp, ud::kDefaultIgnorable | ud::kControl | ud::kNonCharacter);
}
std::int32_t unichrIsNonCharacter(std::uint32_t cp) { return has(cp, ud::kNonCharacter); }

std::int32_t unichrDecimalDigit(std::uint32_t cp) {
  const auto word = ud::property_word(cp);
  // The value field means other things in other categories, such as the combining class of a mark,
  // so the category is checked before it is used. Adding '0' tells a digit zero from no digit:
  // U+0660 gives 48, not 0.
  return tavik::unicode::category_of(word) == ud::category::decimal ? '0' + ud::word_value(word) : 0;
}

std::int32_t unichrHexValue(std::uint32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<std::int32_t>(cp - '0');
  if (cp >= 'A' && cp <= 'F') return static_cast<std::int32_t>(cp - 'A' + 10);
  if (cp >= 'a' && cp <= 'f') return static_cast<std::int32_t>(cp - 'a' + 10);
  return -1;
}

std::uint32_t unichrToUpperCase(std::uint32_t cp) { return tavik::unicode::to_upper(cp); }
std::uint32_t unichrToLowerCase(std::uint32_t cp) { return tavik::unicode::to_lower(cp); }

// Only the twelve letters of the DŽ, LJ, NJ and DZ families have a titlecase apart from
// their uppercase; they sit in triples uppercase, titlecase, lowercase.
std::uint32_t unichrToTitleCase(std::uint32_t cp) {
  const auto word = ud::property_word(cp);
  if ((word & ud::kTitleDiffers) == 0) return tavik::unicode::to_upper(cp);
  // An uppercase member has no uppercase mapping and its titlecase follows it: U+01C4 gives
  // U+01C5. The lowercase member steps back, U+01C6 to U+01C5; the titlecase member has both
  // mappings and stays.
  if ((word & ud::kHasUpper) == 0) return cp + 1;
  if ((word & ud::kHasLower) == 0) return cp - 1;
  return cp;
}

std::int32_t unichrCombiningClass(std::uint32_t cp) {
  return static_cast<std::int32_t>(tavik::unicode::combining_class(cp));
}

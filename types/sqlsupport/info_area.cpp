// The implementation information area (see info_area.h): the area in its word space, the
// four item tables applied by level, the string items with their keyword lists, and the
// value types of the get-info numbers. Tables and texts are reported to clients and are
// part of the exchanged format.
#include "types/sqlsupport/info_area.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "runtime/platform/fatal.h"
#include "runtime/platform/status.h"
#include "runtime/platform/version_text.h"
#include "runtime/platform/word_space.h"

namespace tavik::siia {
namespace {

constexpr std::int32_t no_space = -1;
constexpr std::int32_t too_small = -2;
constexpr std::int32_t pool_full = -3;
constexpr std::int32_t bad_item = -4;
// Stored as the offset of a string item; being negative, it makes text_of return an empty text.
constexpr std::int32_t never_set = -1;
// Item 3 holds the size of the whole area in words, header and pool included.
constexpr std::int32_t header_size_item = 3;
constexpr std::int32_t fatal_code = 4;

// A string item takes two item words, its pool offset in the item and its length in the next one.
// Item 86 therefore also uses 87, and no two numbers in this list may be adjacent.
constexpr std::array<std::int32_t, 16> string_items = {86,  88,  90,  94,  98,  110, 112, 114,
                                                       116, 118, 149, 153, 157, 159, 161, 163};
// The string items left out here keep the zeros of a new area, which also read as an empty text
// until they are set.
constexpr std::array<std::int32_t, 10> defaulted_items = {86, 88, 90, 94, 98, 112, 157, 159, 161, 163};

// The item tables: (item, value) pairs ended by item 0, applied in this order by level.
constexpr std::int32_t info72[] = {
    4,   63,    6,   32,    10,  0,       12,  0,     13,  2,     17,  3,     19,  1025,  21,  3,
    23,  4,     24,  3,     28,  7,       30,  7,     32,  7,     33,  1,     34,  3,     35,  147520,
    36,  5,     37,  0,     38,  0,       39,  15000, 40,  18,    46,  18,    47,  18,    52,  18,
    54,  18,    56,  18,    42,  32,      45,  252,   48,  16000, 51,  16000, 50,  0,     57,  1,
    58,  0,     59,  69633, 61,  3,       66,  7152,  67,  6,     68,  7687,  70,  30704, 71,  3,
    72,  238,   73,  15,    74,  3677791, 75,  31,    76,  7,     77,  1,     78,  4,     79,  3,
    80,  0,     82,  0,     84,  0,       92,  1,     96,  0,     100, 1,     102, 0,     104, 1,
    106, 1,     108, 0,     120, 17,      121, 0,     129, 25087, 138, 25087, 139, 25087, 140, 25087,
    141, 25087, 142, 25087, 143, 25087,   144, 25087, 145, 25087, 122, 0,     123, 0,     125, 0,
    124, 0,     126, 0,     127, 0,       128, 0,     130, 1,     131, 0,     132, 0,     133, 0,
    134, 0,     135, 0,     136, 0,       137, 0,     146, 16895, 147, 16895, 148, 0,     152, 1,
    155, 1,     156, 1,     165, 0,       166, 0,     167, 0,     0};
// Applied over info72 for levels above 2. An item listed again replaces the earlier value: item 6
// goes from 32 to 3936.
constexpr std::int32_t info73[] = {6,   3936,     7,   2,      8,   3,      22,  65535,   59,  16646143,
                                   60,  123,      63,  7,      67,  46,     69,  464,     72,  239,
                                   74,  12419071, 131, 511,    132, 511,    133, 524545,  134, 1048833,
                                   135, 164097,   136, 196865, 137, 229633, 146, 1827327, 147, 1827327,
                                   148, 131071,   0};
// Applied for levels above 3. Item 67, for example, is 6 from the first table, 46 from the second
// and 62 from this one.
constexpr std::int32_t info81[] = {50, 18, 62, 1, 67, 62, 78, 31, 80, 1, 108, 1, 120, 19, 0};
// Applied last, for levels above 4, so its values win over those of all three earlier tables: item
// 50 goes from 0 through 18 to 128.
constexpr std::int32_t info82[] = {
    6,   65384,    17,  23,       18,  3,        19,  13825,    29,  7,        35,  8388607,  37,  15000,
    40,  128,      46,  128,      47,  128,      52,  128,      54,  128,      56,  128,      50,  128,
    62,  3,        64,  15,       65,  2,        68,  16007,    70,  30192,    74,  16777215, 77,  2,
    102, 1,        120, 31,       121, 14709247, 129, 14709247, 138, 14709247, 139, 14709247, 140, 14709247,
    141, 14709247, 142, 14709247, 143, 14709247, 144, 14709247, 145, 14709247, 124, 16511487, 126, 16511487,
    127, 3329,     128, 3329,     133, 15204609, 134, 15728897, 146, 16514559, 147, 16514559, 0};

// Keyword lists A (item 98), B (item 157) and C (item 161) by level: 3, 4, 5 and above.
constexpr std::string_view keywords_a[] = {
    "LEAVE,START",
    "CALL,DO,ELSEIF,IF,INOUT,LEAVE,LOOP,OUT,REPEAT,RESIGNAL,RETURN,SIGNAL,SQLEXCEPTION,START,UNTIL,WHILE",
    "CALL,CURRENT_PATH,DETERMINISTIC,DO,EACH,ELSEIF,FUNCTION,HOLD,IF,INOUT,LARGE,LEAVE,LOCALTIME,"
    "LOCALTIMESTAMP,LOOP,NEW,OLD,OUT,REFERENCING,RELEASE,REPEAT,RESIGNAL,RETURN,SIGNAL,SPECIFIC,"
    "SQLEXCEPTION,START,TRIGGER,UNTIL,WHILE,WITHOUT",
};
constexpr std::string_view keywords_b[] = {
    "LEAVE,NATURAL,START",
    "BOTH,CALL,DO,ELSEIF,IF,INOUT,LEADING,LEAVE,LOOP,NATURAL,OUT,REPEAT,RESIGNAL,RETURN,SIGNAL,"
    "SQLEXCEPTION,START,TRAILING,UNTIL,WHILE",
    "BOTH,CALL,CURRENT_PATH,DETERMINISTIC,DO,EACH,ELSEIF,FUNCTION,HOLD,IF,INOUT,LARGE,LEADING,LEAVE,"
    "LOCALTIME,LOCALTIMESTAMP,LOOP,NATURAL,NEW,OLD,OUT,REFERENCING,RELEASE,REPEAT,RESIGNAL,RETURN,"
    "SIGNAL,SPECIFIC,SQLEXCEPTION,START,TRIGGER,UNTIL,WHILE,WITHOUT",
};
// At level 3 this list is empty, so item 161 is then set to a text of length 0.
constexpr std::string_view keywords_c[] = {
    "",
    "START",
    "EACH,HOLD,LARGE,LOCALTIME,LOCALTIMESTAMP,NEW,OLD,REFERENCING,RELEASE,ROW,START,TRIGGER,WITHOUT",
};

// Level 3 selects index 0, level 4 index 1, and level 5 or anything higher index 2. Levels up to 2
// return early because their index would be negative.
std::string_view by_level(const std::string_view (&lists)[3], std::int32_t level) {
  if (level <= 2) return {};
  return lists[std::min(level, 5) - 3];
}

// Levels above this one have catalogs.
constexpr std::int32_t catalog_level = 9998;

// Item k of the area h: word h + k - 2, element h + k - 3 of the space.
std::int32_t& item_word(std::int32_t* space, std::int32_t h, std::int32_t k) {
  // The handle is widened before the addition so that the index is not computed in 32 bits.
  return space[static_cast<std::ptrdiff_t>(h) + k - 3];
}

// Items count from 1, so the first pool word is the one after item pool_start, and the pool holds
// the area size minus pool_start words.
std::uint8_t* pool_bytes(std::int32_t* space, std::int32_t h) {
  return reinterpret_cast<std::uint8_t*>(&item_word(space, h, pool_start + 1));
}

bool valid_item(std::int32_t item) { return item >= first_item && item <= last_item; }

bool is_string_item(std::int32_t item) {
  return std::find(string_items.begin(), string_items.end(), item) != string_items.end();
}

// Appends the text to the pool and points the item at it; pool_full when it does not fit.
std::int32_t set_text(std::int32_t* space, std::int32_t h, std::int32_t item, const std::uint8_t* data,
                      std::int32_t length) {
  // A null pointer or negative length stores an empty text instead of failing.
  if (data == nullptr || length < 0) length = 0;
  // A reference into the area: advancing it below updates the header itself.
  std::int32_t& first_free = item_word(space, h, 1);
  // One word more than the full words of the text, so even an empty text takes a word: length 0
  // needs 1, 4 needs 2 and 9 needs 3.
  std::int32_t words = length / 4 + 1;
  // The check comes before any write, so on pool_full the item keeps its previous text.
  if (words > item_word(space, h, header_size_item) - first_free) return pool_full;
  // Items 1 and 2 are the next free word and the start of the pool, so their difference is the
  // number of words in use; times 4 it is the byte offset of the new text.
  std::int32_t offset = (first_free - item_word(space, h, 2)) * 4;
  if (length > 0) std::memcpy(pool_bytes(space, h) + offset, data, static_cast<std::size_t>(length));
  // The pool only grows. Setting an item again takes new words and does not reclaim those of its
  // old text, so repeated changes can fill the pool.
  first_free += words;
  item_word(space, h, item) = offset;
  item_word(space, h, item + 1) = length;
  return 0;
}

std::int32_t set_text(std::int32_t* space, std::int32_t h, std::int32_t item, std::string_view text) {
  return set_text(space, h, item, reinterpret_cast<const std::uint8_t*>(text.data()),
                  static_cast<std::int32_t>(text.size()));
}

// The text of a string item; empty when it was never set or does not lie in the pool.
std::string_view text_of(std::int32_t* space, std::int32_t h, std::int32_t item) {
  std::int32_t offset = item_word(space, h, item);
  std::int32_t length = item_word(space, h, item + 1);
  // Computed in 64 bits, like the sum below, so that large stored values cannot overflow and pass
  // the bounds check.
  std::int64_t pool = (static_cast<std::int64_t>(item_word(space, h, header_size_item)) - pool_start) * 4;
  // Item words can also be set raw through lrsiiaseti1_c or lrsiiagen2_c, so offset and length are
  // checked here on every read.
  if (offset < 0 || length < 0 || static_cast<std::int64_t>(offset) + length > pool) return {};
  return {reinterpret_cast<const char*>(pool_bytes(space, h)) + offset, static_cast<std::size_t>(length)};
}

// Special characters of identifiers, in their fixed order.
constexpr std::string_view special_characters = "!\"%&'()*+,-./:;<=>?@[\\]^{|}~";

}  // namespace
}  // namespace tavik::siia

TAVIK_API void lrsiiainit2_c(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                             std::int32_t words) {
  using namespace tavik::siia;
  *handle = 0;
  if (words == 0) words = default_words;
  // At least one pool word is required. Negative sizes end here too.
  if (words < pool_start + 1) {
    tavik::set_status(status, too_small);
    return;
  }
  std::int32_t record = 0;
  // The size test comes first so that words * 4 cannot overflow an int32.
  if (words > INT32_MAX / 4 || lrspc9_c(space, &record, words * 4) == 0) {
    tavik::set_status(status, no_space);
    return;
  }
  // The handle is one above the record index, and lrsiiakill2 takes the 1 off again before it
  // releases the record.
  std::int32_t h = record + 1;
  // The fill covers the header as well, so it has to come before the three header items are set.
  std::fill_n(&item_word(space, h, 1), words, 0);
  // The next free word equals the pool start, which means that no pool word is in use yet.
  item_word(space, h, 1) = pool_start;
  item_word(space, h, 2) = pool_start;
  item_word(space, h, header_size_item) = words;
  *handle = h;
  tavik::set_status(status, 0);
}

TAVIK_API void lrsiiainit2(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                           const std::int32_t* words) {
  lrsiiainit2_c(status, handle, space, *words);
}

// Only the offset word is changed; the length word stays, and text_of returns empty because of the
// negative offset. Called on a filled area, it drops these texts without freeing their pool words.
TAVIK_API void lrsiiadefault2_c(std::int32_t* space, std::int32_t handle) {
  using namespace tavik::siia;
  for (std::int32_t item : defaulted_items) item_word(space, handle, item) = never_set;
}

TAVIK_API void lrsiiadefault2(std::int32_t* space, const std::int32_t* handle) {
  lrsiiadefault2_c(space, *handle);
}

// An invalid item is ignored without a report. A string item is not treated specially: the value
// replaces its pool offset.
TAVIK_API void lrsiiaseti1_c(std::int32_t* space, std::int32_t handle, std::int32_t item,
                             std::int32_t value) {
  using namespace tavik::siia;
  if (valid_item(item)) item_word(space, handle, item) = value;
}

TAVIK_API void lrsiiagen2_c(std::int32_t* space, std::int32_t handle, const std::int32_t* list) {
  using namespace tavik::siia;
  // The list is pairs of item and value and must end with item 0, as nothing else stops the loop.
  // If an item occurs twice, the later value stays.
  for (; list[0] != 0; list += 2) {
    if (!valid_item(list[0])) lrtcp1_c(fatal_code);
    item_word(space, handle, list[0]) = list[1];
  }
}

TAVIK_API void lrsiiaset2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle, std::int32_t item,
                            const std::uint8_t* data, std::int32_t length) {
  using namespace tavik::siia;
  if (!valid_item(item)) {
    tavik::set_status(status, bad_item);
    return;
  }
  // The status is that of set_text, either 0 or pool_full.
  if (is_string_item(item)) {
    tavik::set_status(status, set_text(space, handle, item, data, length));
    return;
  }
  std::int32_t value = 0;
  // Copied bytewise because data need not be aligned. Four bytes are read whatever length says, so
  // the caller must supply that many; a null pointer stores 0.
  if (data != nullptr) std::memcpy(&value, data, sizeof value);
  item_word(space, handle, item) = value;
  tavik::set_status(status, 0);
}

TAVIK_API void lrsiiaset2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle,
                          const std::int32_t* item, const std::uint8_t* data, const std::int32_t* length) {
  lrsiiaset2_c(status, space, *handle, *item, data, *length);
}

// Builds a complete area in a fixed order: allocate, mark the defaulted items, apply the value
// tables, then store the texts. The marking must precede the texts, since it would otherwise
// overwrite their offsets.
TAVIK_API void lrsiiainit3_c(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                             std::int32_t level) {
  using namespace tavik::siia;
  lrsiiainit2_c(status, handle, space, default_words);
  // The status and the zero handle of lrsiiainit2_c are passed on unchanged.
  if (status[0] != 0) return;
  std::int32_t h = *handle;
  lrsiiadefault2_c(space, h);
  lrsiiagen2_c(space, h, info72);
  // The tables add up: level 3 applies two of them, level 4 three, and level 5 or above all four.
  if (level > 2) lrsiiagen2_c(space, h, info73);
  if (level > 3) lrsiiagen2_c(space, h, info81);
  if (level > 4) lrsiiagen2_c(space, h, info82);

  std::array<char, 40> product{};
  // Passed in as the capacity of the array and used afterwards as the length of the text.
  std::int32_t product_length = static_cast<std::int32_t>(product.size());
  mdrprv_c(4, product.data(), &product_length);
  // Without catalogs, items 86 and 88 are still set, but to empty texts.
  const bool catalogs = level > catalog_level;
  const struct {
    std::int32_t item;
    std::string_view text;
  } texts[] = {
      {110, "!"},
      {86, catalogs ? "." : ""},
      {88, catalogs ? "catalog" : ""},
      {90, "ISO 8859-1"},
      {112, special_characters},
      {159, "#$"},
      {94, {product.data(), static_cast<std::size_t>(product_length)}},
      {98, by_level(keywords_a, level)},
      {157, by_level(keywords_b, level)},
      {161, by_level(keywords_c, level)},
      {163, ""},
      {114, "schema"},
      {116, level >= 4 ? "procedure" : ""},
      {118, "table"},
      {149, "\""},
      {153, "Tavik SQL Engine"},
  };
  std::int32_t result = 0;
  // A text that does not fit does not stop the loop, so shorter ones after it may still be stored.
  // On pool_full the handle stays valid, and the caller still has to release the area.
  for (const auto& t : texts) {
    if (set_text(space, h, t.item, t.text) != 0) result = pool_full;
  }
  tavik::set_status(status, result);
}

TAVIK_API void lrsiiainit3(std::int32_t* status, std::int32_t* handle, std::int32_t* space,
                           const std::int32_t* level) {
  lrsiiainit3_c(status, handle, space, *level);
}

// For string items *used and *total are running sums: the text is appended at *used and both are
// increased, so the caller must initialise them and can collect several items in one buffer.
TAVIK_API void lrsiiaquery2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* used,
                              std::int32_t size, std::int32_t* total, std::int32_t* space,
                              std::int32_t handle, std::int32_t item) {
  using namespace tavik::siia;
  if (!valid_item(item)) {
    tavik::set_status(status, bad_item);
    return;
  }
  tavik::set_status(status, 0);
  if (!is_string_item(item)) {
    // A word item goes to the start of the buffer, not to *used, and takes four bytes without a
    // check against size; *used and *total do not change.
    if (buffer != nullptr) std::memcpy(buffer, &item_word(space, handle, item), sizeof(std::int32_t));
    return;
  }
  std::string_view text = text_of(space, handle, item);
  std::int32_t length = static_cast<std::int32_t>(text.size());
  // One byte of the buffer is kept free, though no terminator is written. With size 10 and *used
  // 0, the 16 bytes of "Tavik SQL Engine" are cut to 9 while *total grows by 16.
  std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size) - *used - 1, length);
  // With a null buffer or no room left, only *total grows, so a caller can ask for the length
  // needed.
  if (buffer != nullptr && n >= 1) {
    std::memcpy(buffer + *used, text.data(), static_cast<std::size_t>(n));
    *used += static_cast<std::int32_t>(n);
  }
  *total += length;
}

TAVIK_API void lrsiiaquery2(std::int32_t* status, std::uint8_t* buffer, std::int32_t* used,
                            const std::int32_t* size, std::int32_t* total, std::int32_t* space,
                            const std::int32_t* handle, const std::int32_t* item) {
  lrsiiaquery2_c(status, buffer, used, *size, total, space, *handle, *item);
}

TAVIK_API void lrsiiakill2(std::int32_t* status, std::int32_t* space, std::int32_t* handle) {
  // A handle of 0 is accepted and reported as success, so a second call on the same variable does
  // nothing.
  if (*handle != 0) {
    std::int32_t record = *handle - 1;
    lrspc9_c(space, &record, 0);
    *handle = 0;
  }
  tavik::set_status(status, 0);
}

// The second word of a string item, such as 87, is not itself a string item and gives 0.
TAVIK_API std::int32_t lrsiiaisstringitem1_c(std::int32_t item) {
  return tavik::siia::is_string_item(item) ? 1 : 0;
}

TAVIK_API void lrogetinfotype1_c(std::int32_t* type, std::int32_t number) {
  using namespace tavik::siia;
  // Ranges of get-info numbers with their value type; every other number is a word.
  struct Range {
    // Both bounds are inclusive.
    std::int32_t from, to, type;
  };
  // The ranges ascend without overlapping, so at most one matches and their order does not affect
  // the result. Numbers in the gaps, such as 3 to 5, 8 or 26, keep type_word, which is set before
  // the search.
  static constexpr Range ranges[] = {
      {INT32_MIN, -1, type_unknown},
      {0, 1, type_short},
      {2, 2, type_string},
      {6, 7, type_string},
      {9, 9, type_short},
      {10, 11, type_string},
      {12, 12, type_short},
      {13, 14, type_string},
      {15, 15, type_short},
      {16, 21, type_string},
      {22, 24, type_short},
      {25, 25, type_string},
      {27, 27, type_string},
      {28, 28, type_short},
      {29, 29, type_string},
      {30, 35, type_short},
      {36, 42, type_string},
      {45, 45, type_string},
      {46, 46, type_short},
      {47, 47, type_string},
      {73, 73, type_string},
      {74, 75, type_short},
      {77, 77, type_string},
      {84, 85, type_short},
      {87, 87, type_string},
      {88, 88, type_short},
      {89, 90, type_string},
      {93, 93, type_short},
      {94, 94, type_string},
      {97, 101, type_short},
      {103, 103, type_string},
      {106, 107, type_short},
      {111, 111, type_string},
      {113, 113, type_string},
      {114, 114, type_short},
      {116, 116, type_short},
      {122, 126, type_unknown},
      {146, 147, type_unknown},
      {171, 171, type_string},
      {173, 1027, type_unknown},
      {1028, 1028, type_short},
      {1029, 9999, type_unknown},
      {10000, 10000, type_string},
      {10002, 10004, type_string},
      {10006, 10020, type_unknown},
      {10023, 65002, type_unknown},
      {65004, INT32_MAX, type_unknown},
  };
  *type = type_word;
  for (const Range& r : ranges) {
    if (number >= r.from && number <= r.to) {
      *type = r.type;
      return;
    }
  }
}

TAVIK_API void lrogetinfotype1(std::int32_t* type, const std::int32_t* number) {
  lrogetinfotype1_c(type, *number);
}

// Statement descriptors: the accessors over sections, entries, labels and the row of
// output values, the host-type storage sizes, and the conversion of name descriptors.
//
// Every count and offset read from a descriptor is checked against the descriptor's size
// word before it is followed (the descriptor arrives from the other side of a connection);
// word arithmetic is done in 64 bits so that no wild count can overflow.
#include "types/cast/statement_descriptor.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "types/cast/lob_value.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_display.h"

namespace {

namespace sd = tavik::statement_descriptor;
namespace ht = tavik::host_type;

// Turns a 1-based word index into a pointer: index 1 is space itself, index 118 is space + 117.
// Index 0 means "none" throughout and would point before the space, so callers that accept it must
// test for it first.
const std::int32_t* word_at(const std::int32_t* space, std::int64_t index) {
  return space + static_cast<std::ptrdiff_t>(index - 1);
}

// A descriptor whose size word covers at least its header.
struct Descriptor {
  const std::int32_t* w = nullptr;
  // The 1-based index of word 0, kept so that offsets found in the descriptor can be handed back
  // as indexes of the word space.
  std::int64_t index = 0;
  std::int64_t size = 0;  // words

  explicit operator bool() const { return w != nullptr; }
  // Whether the words [offset, offset + count) lie within the descriptor.
  bool holds(std::int64_t offset, std::int64_t count) const {
    // An offset inside the 9 header words is refused, so no section or entry can overlap the
    // header. The end may touch the size: with 26 words, (17, 9) lies within and (18, 9) does not.
    // A count of 0 is allowed at the very end, which an empty name area needs.
    return offset >= sd::header_words && count >= 0 && offset + count <= size;
  }
};

// Gives an empty descriptor for index 0 or for a size word below 9, negative ones included. Once
// it succeeds, the header words can be read without another check.
Descriptor open_descriptor(const std::int32_t* space, std::int32_t index) {
  if (index == 0) return {};
  const std::int32_t* w = word_at(space, index);
  if (w[sd::at_size] < sd::header_words) return {};
  return {w, index, w[sd::at_size]};
}

// A section whose header and entries lie within the descriptor; offset -1 for none.
struct Section {
  std::int64_t offset = -1;  // words from the descriptor's word 0
  std::int32_t outputs = 0;
  std::int32_t inputs = 0;

  bool valid() const { return offset >= 0; }
  // For a section at word 9 with two outputs, the entries start at words 17 and 26, and the first
  // input (k = 2) at word 35.
  std::int64_t entry_offset(std::int64_t k) const {  // k-th entry, 0-based, outputs first
    return offset + sd::section_header_words + sd::entry_words * k;
  }
  // One past the last entry, which is also where the next section starts. The outputs are widened
  // before the addition because the sum of two 32-bit counts could overflow.
  std::int64_t end() const { return entry_offset(std::int64_t{outputs} + inputs); }
};

// Checks in the order the words become readable: the header must lie within the descriptor before
// its counts are read, and the counts must be non-negative before the end is computed from them.
// Testing each count by itself matters, as a negative one could otherwise be offset by the other.
// A section without entries is valid and takes 8 words.
Section section_at(const Descriptor& d, std::int64_t offset) {
  if (!d.holds(offset, sd::section_header_words)) return {};
  const std::int32_t* s = d.w + offset;
  const Section r{offset, s[sd::at_outputs], s[sd::at_inputs]};
  if (r.outputs < 0 || r.inputs < 0 || r.end() > d.size) return {};
  return r;
}

// Walks the sections in order until stop(k, section) holds for the k-th (1-based); that
// section, or none when the walk ends or meets a malformed section.
template <class Stop>
Section walk_sections(const Descriptor& d, Stop stop) {
  // The section count needs no check of its own. Each section moves the offset on by at least 8
  // words, so too large a count soon leaves the descriptor and ends the walk; zero or a negative
  // count visits nothing.
  const std::int32_t count = d.w[sd::at_sections];
  std::int64_t offset = d.w[sd::at_first_section];
  for (std::int32_t k = 1; k <= count; ++k) {
    const Section s = section_at(d, offset);
    if (!s.valid()) return {};
    // The predicate is called once per section, in order, after that section has passed its
    // checks. It may therefore keep state from one call to the next, as the search for a following
    // section does.
    if (stop(k, s)) return s;
    offset = s.end();
  }
  return {};
}

// The section a caller names by its word index, when it is one of the descriptor's.
Section named_section(const std::int32_t* space, std::int32_t descriptor, std::int32_t section,
                      Descriptor* d_out = nullptr) {
  // The descriptor is handed out even when the section is not found; callers rely on the returned
  // section's validity and not on the descriptor.
  const Descriptor d = open_descriptor(space, descriptor);
  if (d_out != nullptr) *d_out = d;
  if (!d || section == 0) return {};
  // With the descriptor at index 101, section index 110 means offset 9. The walk accepts an offset
  // only where a section really starts, so an index into the middle of a section or of another
  // descriptor finds nothing.
  const std::int64_t offset = section - d.index;
  return walk_sections(d, [offset](std::int32_t, const Section& s) { return s.offset == offset; });
}

// The way back from offset to index: a descriptor at index 101 and offset 17 give 118.
std::int32_t index_of(const Descriptor& d, std::int64_t offset) {
  return static_cast<std::int32_t>(d.index + offset);
}

// Index of the n-th (1-based) of the `count` entries of a section that start with its
// entry `first` (0-based, outputs first); 0 when there is none.
std::int32_t entry_index(const Descriptor& d, const Section& s, std::int64_t first, std::int32_t count,
                         std::int32_t n) {
  // The range test on n comes before the address is computed, so a position past the outputs
  // cannot slip into the inputs. For two outputs and first = 2, n = 1 gives the third entry, the
  // first input.
  return s.valid() && n >= 1 && n <= count ? index_of(d, s.entry_offset(first + n - 1)) : 0;
}

std::int32_t flag_digit(const std::int32_t* space, std::int32_t entry, std::uint32_t unit) {
  const std::int32_t flags = word_at(space, entry)[sd::at_flags];
  // The sign is dropped in unsigned arithmetic because the smallest 32-bit value has no positive
  // counterpart; its magnitude 2147483648 fits only the unsigned type.
  const std::uint32_t magnitude =
      flags < 0 ? 0u - static_cast<std::uint32_t>(flags) : static_cast<std::uint32_t>(flags);
  // For flags 3211, unit 100 gives 2, unit 10 gives 1 and unit 1 gives 1. The remainder by 10
  // keeps an ordinal in the thousands out of the mode digit.
  return static_cast<std::int32_t>(magnitude / unit % 10);
}

// The digit is returned as found; 4 to 9 are possible in the data and match none of the named
// modes.
std::int32_t parameter_mode(const std::int32_t* space, std::int32_t entry) {
  return flag_digit(space, entry, sd::flag_mode_unit);
}

// Length and scale are passed on raw. For a LOB they are the low and high words of its maximum
// length, which the size routine sorts out by the type code.
std::int32_t entry_storage_size(const std::int32_t* entry_words) {
  return lrsndtypestoragesize1_c(entry_words[sd::at_type], entry_words[sd::at_length],
                                 entry_words[sd::at_scale]);
}

// The row of output values: the offset of the n-th output (1-based) and the sum of all
// sizes, both -1 when an output has no storage size.
struct RowLayout {
  std::int64_t offset = -1;
  std::int64_t total = -1;
};

// One pass adds the sizes of the outputs before the n-th into offset and the sizes of all outputs
// into total. Sizes 5, 11 and 3 with n = 3 give offset 16 and total 19. With n = 0 the offset
// stays 0 and just the total is of use. Inputs take no part in the row.
RowLayout row_layout(const Descriptor& d, const Section& s, std::int64_t n) {
  if (!s.valid()) return {};
  RowLayout r{0, 0};
  for (std::int64_t k = 0; k < s.outputs; ++k) {
    const std::int32_t size = entry_storage_size(d.w + s.entry_offset(k));
    // One output without a size voids the whole layout, even when it comes after the n-th, so an
    // offset is reported only for a row that can be laid out completely.
    if (size <= 0) return {};
    if (k < n - 1) r.offset += size;
    r.total += size;
  }
  return r;
}

// Brings a 64-bit result back to the 32 bits of the interface; a negative or too large value
// becomes the caller's failure value, 0 for sizes and -1 for row positions.
std::int32_t fits_or(std::int64_t v, std::int32_t otherwise) {
  return v >= 0 && v <= INT32_MAX ? static_cast<std::int32_t>(v) : otherwise;
}

// Word offset of the name area in a converted descriptor of one section.
constexpr std::int64_t converted_names_at(std::int64_t entries) {
  // The 9 header words, the 8 section words and 9 words per entry: two entries put the name area
  // at word 35.
  return sd::header_words + sd::section_header_words + sd::entry_words * entries;
}

// A name descriptor whose entries lie before its name area and whose name area lies
// within its size; converted_size 0 when malformed.
struct NameDescriptor {
  const std::int32_t* w = nullptr;
  std::int64_t entries = 0;
  std::int64_t names = 0;  // word offset of the name area
  std::int64_t size = 0;
  // Doubles as the validity mark, since a well-formed descriptor needs at least 17 words.
  std::int32_t converted_size = 0;
};

NameDescriptor open_name_descriptor(const std::int32_t* space, std::int32_t index) {
  if (index == 0) return {};
  const std::int32_t* w = word_at(space, index);
  NameDescriptor r{w, std::int64_t{w[sd::nmd_at_outputs]} + w[sd::nmd_at_inputs], w[sd::nmd_at_names],
                   w[sd::nmd_at_size], 0};
  // Two entries need 7 + 5 x 2 = 17 words, so the name area may start at word 17 but not earlier.
  // Because that start is at least 7, comparing the size with it also refuses a negative size. An
  // empty name area is allowed.
  if (w[sd::nmd_at_outputs] < 0 || w[sd::nmd_at_inputs] < 0 ||
      r.names < sd::nmd_at_entries + sd::nmd_entry_words * r.entries || r.size < r.names) {
    return {};
  }
  // Entries grow from 5 to 9 words while the name area keeps its length: two entries, names at
  // word 17 and size 20 give 35 + 3 = 38. A result beyond 32 bits becomes 0 and is treated as
  // malformed.
  r.converted_size = fits_or(converted_names_at(r.entries) + (r.size - r.names), 0);
  return r.converted_size != 0 ? r : NameDescriptor{};
}

}  // namespace

// --- Conversion of a name descriptor ---------------------------------------------------------

TAVIK_API std::int32_t lrnmdtosndsize2_c(const std::int32_t* space, std::int32_t name_descriptor) {
  return open_name_descriptor(space, name_descriptor).converted_size;
}

// The caller first asks lrnmdtosndsize2_c for the number of words and provides them at target.
// Both routines open the name descriptor the same way, so they agree on size and validity. The
// target must not overlap the name descriptor, because the header is cleared and filled before the
// source has been read completely.
TAVIK_API void lrnmdtosnd2_c(std::int32_t* space, std::int32_t name_descriptor, std::int32_t target,
                             std::int32_t type_code, std::int32_t second_value) {
  const NameDescriptor nmd = open_name_descriptor(space, name_descriptor);
  if (nmd.converted_size == 0 || target == 0) return;
  // The new start of the name area. With two entries it moves from, say, word 17 to word 35, so a
  // name offset counted from word 0 grows by 4 x 18 = 72 bytes.
  const std::int64_t names_at = converted_names_at(nmd.entries);

  std::int32_t* t = space + (std::ptrdiff_t{target} - 1);
  // Clearing first leaves the header words not set below at 0 instead of whatever the allocation
  // held.
  std::fill_n(t, sd::header_words, 0);
  t[sd::at_size] = nmd.converted_size;
  t[sd::at_names] = static_cast<std::int32_t>(names_at);
  t[sd::at_size_again] = nmd.converted_size;
  t[sd::at_sections] = 1;
  t[sd::at_first_section] = sd::header_words;
  t[sd::at_section_header_words] = sd::section_header_words;
  t[sd::at_entry_words] = sd::entry_words;

  std::int32_t* s = t + sd::header_words;
  // The section's words 1 and 7 have no source in a name descriptor and keep this 0.
  std::fill_n(s, sd::section_header_words, 0);
  s[sd::at_type_code] = type_code;
  s[sd::at_second_value] = second_value;
  s[sd::at_outputs] = nmd.w[sd::nmd_at_outputs];
  s[sd::at_inputs] = nmd.w[sd::nmd_at_inputs];
  // The name text stays where it is within the name area, which moves by this many bytes.
  s[sd::at_name_offset] =
      static_cast<std::int32_t>(nmd.w[sd::nmd_at_name_offset] + 4 * (names_at - nmd.names));
  s[sd::at_name_length] = nmd.w[sd::nmd_at_name_length];

  for (std::int64_t k = 0; k < nmd.entries; ++k) {
    std::int32_t* e = s + sd::section_header_words + sd::entry_words * k;
    // The name descriptor supplies entry words 0 to 4; the others stay 0. Zero flags mean mode
    // none, so lrsndparmmode2_c answers 1 to any question about a converted entry. The label
    // offsets are copied unchanged because they count from the start of the name area, not from
    // word 0.
    std::fill_n(e, sd::entry_words, 0);
    std::copy_n(nmd.w + sd::nmd_at_entries + sd::nmd_entry_words * k, sd::nmd_entry_words, e);
  }
  // Copies the name area as a block, which ends exactly at converted_size.
  std::copy(nmd.w + nmd.names, nmd.w + nmd.size, t + names_at);
}

// --- Sections and entries ----------------------------------------------------------------------

TAVIK_API void lrsndsndstmnth2_c(std::int32_t* section, const std::int32_t* space, std::int32_t descriptor,
                                 std::int32_t n) {
  *section = 0;
  const Descriptor d = open_descriptor(space, descriptor);
  if (!d) return;
  // The walk counts from 1, so n of 0 or less matches no section and the result stays 0. A
  // malformed section before the n-th also ends the search.
  const Section s = walk_sections(d, [n](std::int32_t k, const Section&) { return k == n; });
  if (s.valid()) *section = index_of(d, s.offset);
}

TAVIK_API void lrsndsndstmnext2_c(std::int32_t* section, const std::int32_t* space, std::int32_t descriptor) {
  // The argument is both input and output, so the given index is saved before the result is preset
  // to 0.
  const std::int32_t given = *section;
  *section = 0;
  const Descriptor d = open_descriptor(space, descriptor);
  if (!d || given == 0) return;
  const std::int64_t given_offset = given - d.index;
  // Set when the walk meets the given section, so that the next one stops it. If the given section
  // is the last, or is not a section of this descriptor, nothing stops the walk and the result is
  // 0. A caller can thus step through the sections until it receives 0.
  bool passed = false;
  const Section s = walk_sections(d, [&](std::int32_t, const Section& at) {
    if (passed) return true;
    passed = at.offset == given_offset;
    return false;
  });
  if (s.valid()) *section = index_of(d, s.offset);
}

TAVIK_API void lrsndsndentnth2_c(std::int32_t* entry, const std::int32_t* space, std::int32_t descriptor,
                                 std::int32_t section, std::int32_t n) {
  Descriptor d;
  const Section s = named_section(space, descriptor, section, &d);
  *entry = entry_index(d, s, 0, s.outputs, n);
}

TAVIK_API void lrsndsndentinth2_c(std::int32_t* entry, const std::int32_t* space, std::int32_t descriptor,
                                  std::int32_t section, std::int32_t n) {
  Descriptor d;
  // Inputs are stored after the outputs, so the output count serves as the position of the first
  // input.
  const Section s = named_section(space, descriptor, section, &d);
  *entry = entry_index(d, s, s.outputs, s.inputs, n);
}

// --- Parameter modes and flags -----------------------------------------------------------------

TAVIK_API std::int32_t lrsndcountparm2_c(const std::int32_t* space, std::int32_t descriptor,
                                         std::int32_t section, std::int32_t mode) {
  Descriptor d;
  const Section s = named_section(space, descriptor, section, &d);
  // Distinguishes a section that was not found, -1, from one without matching parameters, 0.
  if (!s.valid()) return -1;
  std::int32_t count = 0;
  for (std::int64_t k = s.outputs; k < std::int64_t{s.outputs} + s.inputs; ++k) {
    const std::int32_t m = parameter_mode(space, index_of(d, s.entry_offset(k)));
    // In-out entries count whatever mode is asked for; the second test adds exact matches for in
    // and out alone. Modes 1, 2, 3, 1 give 3 for mode 1, 2 for mode 2 and 1 for mode 3 or an
    // unknown mode. Entries of mode none are left out.
    if (m == sd::mode_inout || (m == mode && (m == sd::mode_in || m == sd::mode_out))) ++count;
  }
  return count;
}

TAVIK_API std::int32_t lrsndgetparmm2_c(const std::int32_t* space, std::int32_t entry) {
  // The digit goes back to its place in the flags: flags 3211 give 200.
  return parameter_mode(space, entry) * 100;
}

TAVIK_API std::int32_t lrsndparmmode2_c(const std::int32_t* space, std::int32_t entry,
                                        std::int32_t question) {
  const std::int32_t m = parameter_mode(space, entry);
  bool answer = false;
  switch (question) {
    case 1:
      answer = m == sd::mode_in || m == sd::mode_inout;
      break;
    case 2:
      answer = m == sd::mode_out || m == sd::mode_inout;
      break;
    case 3:
      answer = m == sd::mode_in;
      break;
    case 4:
      answer = m == sd::mode_out;
      break;
    case 5:
      answer = m == sd::mode_inout;
      break;
    default:
      break;
  }
  // An entry of mode none gets 1 even for a question outside 1 to 5, while a parameter gets 0 for
  // such a question.
  return m == sd::mode_none || answer ? 1 : 0;
}

TAVIK_API void lrsndentupdatable2_c(std::int32_t* result, const std::int32_t* space, std::int32_t entry) {
  *result = flag_digit(space, entry, sd::flag_updatable);
}

TAVIK_API void lrsndentunnamed2_c(std::int32_t* result, const std::int32_t* space, std::int32_t entry) {
  *result = flag_digit(space, entry, sd::flag_unnamed);
}

// --- Labels ----------------------------------------------------------------------------------------

TAVIK_API void lrsndentlabel2_c(std::int32_t target_offset, std::uint8_t* target, std::int32_t room,
                                std::int32_t* length, const std::int32_t* space, std::int32_t entry,
                                std::int32_t descriptor) {
  *length = -1;
  const Descriptor d = open_descriptor(space, descriptor);
  // The entry must lie within the descriptor before its label words are read. The test covers its
  // nine words, not whether they begin an entry of some section.
  if (!d || entry == 0 || !d.holds(entry - d.index, sd::entry_words)) return;
  const std::int64_t names = d.w[sd::at_names];
  // The count of 0 lets the name area start right at the descriptor's end, as it does when there
  // are no labels.
  if (!d.holds(names, 0)) return;
  const std::int32_t* e = word_at(space, entry);
  const std::int64_t offset = e[sd::at_label_offset];
  const std::int64_t label_length = e[sd::at_label_length];
  // Word 0 is the base here: a name area at word 35 and a label offset of 10 give byte 150.
  const std::int64_t begin = 4 * names + offset;
  // Negative values are refused before the end test, since a negative length could make a bad
  // start look as if it fitted. A label may end on the descriptor's last byte.
  if (offset < 0 || label_length < 0 || begin + label_length > 4 * d.size) return;

  *length = static_cast<std::int32_t>(label_length);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(d.w);
  // A room of 0 or less copies nothing while the full length is still reported, so a caller can
  // ask for the length first. The clamp needs an upper bound of at least 0, which the check on the
  // label length ensures.
  std::copy_n(bytes + begin, std::clamp<std::int64_t>(room, 0, label_length), target + target_offset);
}

// --- Storage sizes and the row of output values ------------------------------------------------

TAVIK_API std::int32_t lrsndvarcharstoragesize1_c(std::int32_t length) { return dgvbl1_c(length); }

TAVIK_API std::int32_t lrsndtypestoragesize1_c(std::int32_t code, std::int32_t length, std::int32_t scale) {
  // Widened before negation, because the smallest 32-bit code cannot be negated in 32 bits.
  const std::int64_t c = code < 0 ? -std::int64_t{code} : code;
  // LOBs must be settled before the test for a negative length: their length argument is the low
  // word of an unsigned 64-bit maximum and may look negative. High word 0 and low word -1 are a
  // valid maximum of 10 digits and give 19 bytes.
  if (c == ht::blob || c == ht::clob || c == ht::nclob) return lrlobcolumnsize1_c(scale, length);
  if (length < 0) return 0;
  // In 64 bits the formulas below cannot overflow: a length of 1000000000 makes 3 x n + 1 =
  // 3000000001, which the final range check turns into 0.
  const std::int64_t n = length;
  std::int64_t size = 0;
  switch (c) {
    case ht::character:
    case ht::binary:
      size = n + 1;  // the NULL indicator byte, then the bytes
      break;
    case ht::like_pattern:
      size = n + 3;  // the 3-byte length prefix, then the characters
      break;
    case ht::varchar:
    case ht::varbinary:
      size = n + 1 + lrsndvarcharstoragesize1_c(length);
      break;
    case ht::nchar:
      size = 3 * n + 1;
      break;
    case ht::nvarchar:
      // The text part takes three bytes per unit of length, but the length number is sized from
      // the length itself, not from its triple.
      size = 3 * n + 1 + lrsndvarcharstoragesize1_c(length);
      break;
    default:
      // Numbers, dates, times and intervals: an internal decimal number of precision n.
      if ((c >= ht::decimal && c <= ht::float_p) || (c >= ht::integer && c <= ht::double_precision) ||
          (c >= ht::date && c <= ht::bigint_2)) {
        // Precision 1 gives 2 bytes, 5 gives 4 and 10 gives 7; integer division rounds the half
        // down.
        size = n / 2 + 2;
      }
      break;
  }
  // A code that matched no case still has size 0 here, so unknown types and oversized values share
  // one failure result.
  return fits_or(size, 0);
}

TAVIK_API void lrsndentstoragesize2_c(std::int32_t* size, const std::int32_t* space, std::int32_t entry) {
  *size = entry_storage_size(word_at(space, entry));
}

// The total is rounded up to a multiple of 4, so 19 bytes become 20; the values themselves are not
// aligned. A section without outputs has a row of 0 bytes, which differs from the -1 of a failed
// layout.
TAVIK_API void lrsndentrowsize2_c(std::int32_t* size, const std::int32_t* space, std::int32_t descriptor,
                                  std::int32_t section) {
  Descriptor d;
  const Section s = named_section(space, descriptor, section, &d);
  const RowLayout row = row_layout(d, s, 0);
  *size = row.total < 0 ? -1 : fits_or((row.total + 3) / 4 * 4, -1);
}

TAVIK_API void lrsndentoutputoffset2_c(std::int32_t* offset, const std::int32_t* space,
                                       std::int32_t descriptor, std::int32_t section, std::int32_t n) {
  Descriptor d;
  const Section s = named_section(space, descriptor, section, &d);
  // The range is tested here because row_layout does not do it: n = 0 would give offset 0, and one
  // past the last output would give the row's total as if it were an offset.
  if (!s.valid() || n < 1 || n > s.outputs) {
    *offset = -1;
    return;
  }
  *offset = fits_or(row_layout(d, s, n).offset, -1);
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API std::int32_t lrnmdtosndsize2(const std::int32_t* space, const std::int32_t* name_descriptor) {
  // As in the twins below, the scalar arguments are read through their pointers without a test, so
  // none of them may be null.
  return lrnmdtosndsize2_c(space, *name_descriptor);
}

TAVIK_API void lrnmdtosnd2(std::int32_t* space, const std::int32_t* name_descriptor,
                           const std::int32_t* target, const std::int32_t* type_code,
                           const std::int32_t* second_value) {
  lrnmdtosnd2_c(space, *name_descriptor, *target, *type_code, *second_value);
}

TAVIK_API void lrsndsndstmnth2(std::int32_t* section, const std::int32_t* space,
                               const std::int32_t* descriptor, const std::int32_t* n) {
  lrsndsndstmnth2_c(section, space, *descriptor, *n);
}

TAVIK_API void lrsndsndstmnext2(std::int32_t* section, const std::int32_t* space,
                                const std::int32_t* descriptor) {
  // The section pointer is passed on as it is, because the routine reads the starting section from
  // it and writes the next one back.
  lrsndsndstmnext2_c(section, space, *descriptor);
}

TAVIK_API void lrsndsndentnth2(std::int32_t* entry, const std::int32_t* space, const std::int32_t* descriptor,
                               const std::int32_t* section, const std::int32_t* n) {
  lrsndsndentnth2_c(entry, space, *descriptor, *section, *n);
}

TAVIK_API void lrsndsndentinth2(std::int32_t* entry, const std::int32_t* space,
                                const std::int32_t* descriptor, const std::int32_t* section,
                                const std::int32_t* n) {
  lrsndsndentinth2_c(entry, space, *descriptor, *section, *n);
}

TAVIK_API std::int32_t lrsndcountparm2(const std::int32_t* space, const std::int32_t* descriptor,
                                       const std::int32_t* section, const std::int32_t* mode) {
  return lrsndcountparm2_c(space, *descriptor, *section, *mode);
}

TAVIK_API std::int32_t lrsndgetparmm2(const std::int32_t* space, const std::int32_t* entry) {
  return lrsndgetparmm2_c(space, *entry);
}

TAVIK_API std::int32_t lrsndparmmode2(const std::int32_t* space, const std::int32_t* entry,
                                      const std::int32_t* question) {
  return lrsndparmmode2_c(space, *entry, *question);
}

TAVIK_API void lrsndentupdatable2(std::int32_t* result, const std::int32_t* space,
                                  const std::int32_t* entry) {
  lrsndentupdatable2_c(result, space, *entry);
}

TAVIK_API void lrsndentunnamed2(std::int32_t* result, const std::int32_t* space, const std::int32_t* entry) {
  lrsndentunnamed2_c(result, space, *entry);
}

TAVIK_API void lrsndentlabel2(const std::int32_t* target_offset, std::uint8_t* target,
                              const std::int32_t* room, std::int32_t* length, const std::int32_t* space,
                              const std::int32_t* entry, const std::int32_t* descriptor) {
  lrsndentlabel2_c(*target_offset, target, *room, length, space, *entry, *descriptor);
}

TAVIK_API std::int32_t lrsndtypestoragesize1(const std::int32_t* code, const std::int32_t* length,
                                             const std::int32_t* scale) {
  // For a LOB code the references carry the maximum's low word as length and its high word as
  // scale.
  return lrsndtypestoragesize1_c(*code, *length, *scale);
}

TAVIK_API std::int32_t lrsndvarcharstoragesize1(const std::int32_t* length) {
  return lrsndvarcharstoragesize1_c(*length);
}

TAVIK_API void lrsndentstoragesize2(std::int32_t* size, const std::int32_t* space,
                                    const std::int32_t* entry) {
  lrsndentstoragesize2_c(size, space, *entry);
}

TAVIK_API void lrsndentrowsize2(std::int32_t* size, const std::int32_t* space, const std::int32_t* descriptor,
                                const std::int32_t* section) {
  lrsndentrowsize2_c(size, space, *descriptor, *section);
}

TAVIK_API void lrsndentoutputoffset2(std::int32_t* offset, const std::int32_t* space,
                                     const std::int32_t* descriptor, const std::int32_t* section,
                                     const std::int32_t* n) {
  lrsndentoutputoffset2_c(offset, space, *descriptor, *section, *n);
}

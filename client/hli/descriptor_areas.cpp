/*
 * Keeps the SQL descriptor areas of the interface and runs ALLOCATE, DEALLOCATE, GET and SET
 * DESCRIPTOR on them. An area has two halves that must be made and released together: an ItemArea
 * in a table indexed by handle, and a record in a hash chain that leads from the name to the
 * handle. GET and SET find the area by name, pick an item by number, and move DATA through
 * decvp3_c with the item's bytes as the value area. Values other than LOBs share one word array,
 * so resizing an item shifts those behind it; LOBs have their own buffers.
 */
#include "client/hli/descriptor_areas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "client/hli/client_types.h"
#include "client/hli/connections.h"
#include "client/hli/host_conversion.h"
#include "client/hli/lookups.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "types/datetime/datetime_form.h"

namespace tavik::hli {
namespace {

// The owned item areas; a handle is an index + 1.
std::vector<std::unique_ptr<ItemArea>>& area_table() {
  // The table holds pointers so that an ItemArea keeps its place when the table grows. A pointer
  // from item_area stays good until drop_area is called for its handle.
  static std::vector<std::unique_ptr<ItemArea>> table;
  return table;
}

std::int32_t new_area() {
  auto& table = area_table();
  // A dropped area leaves a null slot, and the first such slot is used again. A handle kept past
  // its release can therefore come to name a different area.
  auto slot = std::ranges::find_if(table, [](const std::unique_ptr<ItemArea>& a) { return a == nullptr; });
  if (slot == table.end()) {
    table.push_back(std::make_unique<ItemArea>());
    return static_cast<std::int32_t>(table.size());
  }
  *slot = std::make_unique<ItemArea>();
  return static_cast<std::int32_t>(slot - table.begin()) + 1;
}

void drop_area(std::int32_t handle) {
  auto& table = area_table();
  // Empties the slot without shrinking the table, because erasing it would renumber the handles
  // behind it. A handle out of range is ignored.
  if (handle >= 1 && handle <= static_cast<std::int32_t>(table.size())) {
    table[static_cast<std::size_t>(handle - 1)].reset();
  }
}

// Parameter kinds of the descriptor statements.
namespace dkind {
// These numbers arrive in the kind word of a parameter list entry, so they are fixed by the
// callers that build the lists.
inline constexpr std::int32_t name = 1;
inline constexpr std::int32_t value = 2;
inline constexpr std::int32_t count = 3;
inline constexpr std::int32_t data = 9;
inline constexpr std::int32_t type = 10;
inline constexpr std::int32_t length = 11;
inline constexpr std::int32_t precision = 12;
inline constexpr std::int32_t scale = 13;
inline constexpr std::int32_t nullable = 14;
inline constexpr std::int32_t indicator = 15;
inline constexpr std::int32_t item_name = 16;
inline constexpr std::int32_t unnamed = 17;
inline constexpr std::int32_t returned_length = 18;
inline constexpr std::int32_t datetime_code = 46;
inline constexpr std::int32_t datetime_precision = 47;
inline constexpr std::int32_t parameter_mode = 48;
inline constexpr std::int32_t parameter_ordinal = 49;
inline constexpr std::int32_t octet_length = 51;
inline constexpr std::int32_t returned_octets = 52;
// Kinds 92 to 94 carry integers that replace the host type, length and fourth word written in the
// DATA operand itself.
inline constexpr std::int32_t host_type_given = 92;
inline constexpr std::int32_t host_length_given = 93;
inline constexpr std::int32_t host_scale_given = 94;
inline constexpr std::int32_t unknown = -911;
}  // namespace dkind

// Applies when ALLOCATE gives no maximum; a given one must lie between 1 and largest_max.
constexpr std::int32_t default_max = 100;
constexpr std::int32_t largest_max = 1000;
// Sizes a new area, 100 items giving 1000 words, and is also the slack that resize_item adds
// whenever it has to grow the array.
constexpr std::int32_t words_per_item = 10;
// Bounds the LENGTH of items that are not LOBs, whose values have to fit into the shared data
// area.
constexpr std::int32_t most_length = 15000;
constexpr std::int32_t truncation_warning_bit = 1;

// One operand of a parameter list with its address index (0 for a literal).
struct DescOperand {
  std::int32_t position = 0;
  std::int32_t kind = 0;
  std::int32_t type = 0;
  std::int32_t length = 0;
  std::int32_t fourth = 0;
  // Counts from 1, so the storage is addresses[address - 1]. Check for 0 before using it that way.
  std::int32_t address = 0;
};

// Splits the parameter list into operands and works out which address belongs to which. The
// address list has no gaps for literals: with a variable, a literal and a variable, the indexes
// are 1, 0 and 2.
std::vector<DescOperand> operands_of(const std::int32_t* params) {
  std::vector<DescOperand> out;
  std::int32_t address = 0;
  for (std::int32_t p = 1; p <= params[0]; ++p) {
    const std::int32_t* e = param_entry(params, p);
    DescOperand o{p, e[param::kind], e[param::type], e[param::length], e[param::fourth], 0};
    // The index must advance on operands the caller does not care about too, or the later ones
    // would read a neighbour's storage.
    if (o.type != host_type::none) o.address = ++address;
    out.push_back(o);
  }
  return out;
}

std::int32_t read_int(std::int32_t& status, const std::int32_t* params, void* const* addresses, const DescOperand& o) {
  return degiv2_c(&status, params, addresses, o.position, o.address);
}

// Without a connection the channel is 0, the value release_channel_descriptors takes as a request
// to release areas of whatever channel.
std::int32_t channel_now() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr ? 0 : c[conn::channel];
}

void note_warning(std::int32_t bit) {
  std::int32_t* r = interface_record();
  // The warnings are a bit set over 32-bit words. Bit 1 lands in the first word with mask 2; bit
  // 33 would have the same mask in the second word.
  r[iface::warning_bits + bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
}

// The descriptor area the statement names by kind 1 for the calling module.
ItemArea* find_area(std::int32_t& status, const std::int32_t* params, void* const* addresses, std::int32_t module,
                    std::int32_t mode = 0, std::int32_t* handle_out = nullptr) {
  // A null return comes with a nonzero status, so callers test just the pointer and leave the
  // status as their result.
  std::int32_t handle = 0;
  desda2_c(&status, params, addresses, module, &handle, mode);
  if (status != 0) return nullptr;
  ItemArea* a = item_area(handle);
  if (a == nullptr) status = descriptor_code::not_found;
  if (handle_out != nullptr) *handle_out = handle;
  return a;
}

// Lays out the data offsets of items from `from` on after an item changed its size by
// `delta` words, growing the data area when the free words do not cover the change.
bool resize_item(ItemArea& a, std::int32_t n, std::int32_t delta) {
  if (delta == 0) return true;
  // The array grows by the change plus ten spare words. With 40 words, 5 of them free, and a delta
  // of 12, it becomes 62 words with 27 free, and 15 remain free at the end. The resize may move
  // the storage, so spans taken earlier from item_value are no longer usable.
  if (delta > a.free_words) {
    const std::size_t grown = a.data.size() + static_cast<std::size_t>(delta + words_per_item);
    a.data.resize(grown, 0);
    a.free_words += delta + words_per_item;
  }
  if (n < a.max) {
    // Item numbers start at 1, so index n is the item after the changed one, and its offset is
    // where the words to be moved begin. For the last item there is nothing behind it and the
    // block is skipped.
    const std::int32_t start = a.items[static_cast<std::size_t>(n)].data_offset;
    // Counts the occupied words from start on. With 40 words, 30 free and a start of 4, six words
    // are in use; a delta of 3 moves them to 7 and clears words 4 to 6.
    const std::int32_t used = static_cast<std::int32_t>(a.data.size()) - a.free_words - start;
    if (used > 0) {
      // Source and target overlap whenever the shift is smaller than the block, which is why
      // memmove is needed here.
      std::memmove(a.data.data() + start + delta, a.data.data() + start, 4 * static_cast<std::size_t>(used));
      if (delta > 0) std::fill_n(a.data.begin() + start, delta, 0);
    }
    for (std::int32_t k = n; k < a.max; ++k) a.items[static_cast<std::size_t>(k)].data_offset += delta;
  }
  // A negative delta gives words back, so a later growth can use them without enlarging the array.
  a.free_words -= delta;
  return true;
}

// The conversion codes that GET and SET DATA hand back as they are.
bool kept_code(std::int32_t code, bool setting) {
  constexpr std::array<std::int32_t, 10> kept{-14324, -14322, -14321, -14315, -14311, -10601,
                                              -10211, -10207, -10201, -10221};
  if (code >= -14303 && code <= -14301) return true;
  if (setting && code == -14312) return true;
  if (setting && code == -10221) return false;
  return std::ranges::find(kept, code) != kept.end();
}

// GET DESCRIPTOR DATA into the host variable of `data`.
std::int32_t get_data(ItemArea& a, DescriptorItem& item, void* const* addresses,
                      const DescOperand& data, std::int32_t host_type, std::int32_t host_length, std::int32_t width,
                      bool& truncated) {
  ItemForm form;
  // item_form is what turns the item's type into the server type the conversion needs, so an item
  // whose type it does not know cannot be fetched.
  if (item.type == item_type::character_data || !item_form(item, form)) return descriptor_code::no_conversion;
  std::int32_t code = 0;
  // This host type bypasses declienttype2_c and gets a fixed length, whatever length the operand
  // carried.
  if (host_type == -10) {
    code = host_var::wide_string;
    host_length = 60000;
  } else {
    declienttype2_c(&code, host_type, host_length, width);
  }
  if (code == 0) return descriptor_code::no_conversion;
  // Packed decimals take precision and scale in one word: 9 and 2 become 9 + 512 = 521. It is done
  // after declienttype2_c, which is given the two values apart.
  if (host_type == 2 || host_type == 3) host_length = (host_length & 0xFF) | ((width & 0xFF) << 8);
  const bool kept_length = item.type == item_type::varchar || item.type == item_type::varbinary ||
                           item.type == item_type::nvarchar;
  std::array<std::int32_t, value_desc::words> desc{};
  // Varying items hand over the length of the value last put into them, so their text does not
  // come back padded to LENGTH. The remaining types use the length from item_form.
  desc[value_desc::length] = lob_item(item.type) ? item.lob_length : kept_length ? item.returned_length : form.length;
  desc[value_desc::scale] = form.scale;
  desc[value_desc::server_type] = form.server_type;
  desc[value_desc::char_width] = width;
  std::array<std::uint8_t, 1> empty_lob{0};
  std::span<std::uint8_t> bytes = item_value(a, item);
  // An empty LOB has no bytes to point at, so the conversion is given one zero byte as its value
  // area.
  if (lob_item(item.type) && bytes.empty()) bytes = empty_lob;
  std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
  // No indicator goes into the conversion: degsd3 has dealt with null items before it calls this.
  void* const no_indicator = nullptr;
  {
    const ValueAreaScope scope(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    decvp3_c(status.data(), desc.data(), &addresses[data.address - 1], code, host_length, &no_indicator, 4, 0);
  }
  if (status[conv_status::code] != 0) {
    return kept_code(status[conv_status::code], false) ? status[conv_status::code] : descriptor_code::conversion_failed;
  }
  // A shortened value is still delivered. The flag lets the caller turn it into a warning, where
  // set_data treats the same status as an error.
  if (status[conv_status::truncated] != 0) truncated = true;
  return 0;
}

// The defaults a new TYPE gives its item.
std::int32_t type_defaults(DescriptorItem& t, std::int32_t type) {
  t.type = type;
  // Attributes of the former type must not survive, for example a datetime code on an item that
  // becomes a number. The fields are cleared before the switch sets those the new type has.
  t.length = t.precision = t.scale = t.datetime_code = t.datetime_precision = 0;
  switch (type) {
    case 1: case 12: case -13: case -9: case -8: case -3: case -2: case 30: case 40: case -40: t.length = 1; break;
    case 2: case 3: case 4: case -11: t.precision = 10; break;
    case 5: t.precision = 5; break;
    case 6: case 8: case -12: t.precision = 16, t.scale = -1; break;
    case 7: t.precision = 7, t.scale = -1; break;
    case 9: t.datetime_code = 3; break;
    case 10: t.datetime_code = 1, t.datetime_precision = 2; break;
    case -5: t.precision = 19; break;
    // The type has already been stored at this point, so the caller passes a copy and throws it
    // away on failure.
    default: return descriptor_code::bad_attribute;
  }
  return 0;
}

bool one_of(std::int32_t v, std::initializer_list<std::int32_t> set) { return std::ranges::find(set, v) != set.end(); }

// The terminator of a string host variable within `limit` characters of `width` bytes.
std::int32_t terminated_length(const std::uint8_t* at, std::int32_t width, std::int32_t limit) {
  // The limit is in characters, not bytes. Callers pass the host length plus one, so a terminator
  // right behind a full string is still found; -1 means there was none.
  for (std::int32_t k = 0; k < limit; ++k) {
    // Starts at zero because the copy fills just width bytes, and the rest of the word takes part
    // in the comparison.
    std::uint32_t c = 0;
    std::memcpy(&c, at + static_cast<std::ptrdiff_t>(k) * width, static_cast<std::size_t>(width));
    if (c == 0) return k;
  }
  return -1;
}

bool blanks_beyond(const std::uint8_t* at, std::int32_t width, std::int32_t from, std::int32_t to) {
  // An empty range, with from at or above to, counts as blank.
  for (std::int32_t k = from; k < to; ++k) {
    std::uint32_t c = 0;
    std::memcpy(&c, at + static_cast<std::ptrdiff_t>(k) * width, static_cast<std::size_t>(width));
    if (c != ' ') return false;
  }
  return true;
}

// SET DESCRIPTOR DATA from the host variable of `data`.
std::int32_t set_data(ItemArea& a, DescriptorItem& item, void* const* addresses, const DescOperand& data,
                      std::int32_t host_type, std::int32_t host_length, std::int32_t scale_given) {
  // The item is null until the value is completely in place. The returns on the way rely on this,
  // and the indicator becomes 0 in the last step.
  item.indicator = -1;
  ItemForm form;
  if (!item_form(item, form)) return descriptor_code::no_conversion;
  std::int32_t width = host_type == -13 ? 1 : data.fourth;
  std::int32_t length = item.length;
  std::int32_t code = 0;
  std::int32_t conv_length = host_length;
  std::int32_t terminated = -1;  // the characters of a terminated string host variable
  const void* host = addresses[data.address - 1];
  const auto* bytes = static_cast<const std::uint8_t*>(host);
  // For these types the text beyond LENGTH has to be blank; for the other sized types it is cut.
  const bool char_item = one_of(item.type, {1, 12, -8, -9, 40, -40});
  // Only the character, binary and LOB items have a LENGTH that bounds a string's text; a
  // number or datetime item takes the whole string.
  const bool sized_item = char_item || one_of(item.type, {-13, -2, -3, 30});
  switch (host_type) {
    case 1:
      code = host_var::chars_any;
      // A longer host variable is accepted if the excess is blank: with LENGTH 5, eight characters
      // holding "abcde" and three blanks pass and five are converted, while "abcdef" gives
      // too_long.
      if ((item.type == 1 || item.type == 12) && length < host_length && bytes != nullptr) {
        if (!blanks_beyond(bytes, 1, length, host_length)) return conv_code::too_long;
        conv_length = length;
      }
      break;
    case 2: case 3: code = host_var::packed; conv_length = (host_length & 0xFF) | ((scale_given & 0xFF) << 8); break;
    // The host length selects the integer code: up to 2 bytes, up to 4, and above that the second
    // 32-bit code.
    case 4: code = host_length <= 2 ? host_var::int16 : host_length <= 4 ? host_var::int32 : host_var::int32_second; break;
    case -5: code = host_var::int32_second; break;
    case 5: code = host_var::int16; break;
    case 6: case 7: case 8: code = host_var::floating; break;
    case 25: code = host_var::int64; break;
    case 30: case 40: case -40:
      if (host_type == -40 && width != 2 && width != 4) return descriptor_code::no_conversion;
      code = host_type == 30 ? host_var::binary : host_type == 40 ? host_var::clob_narrow : host_var::clob_wide;
      // A LOB's size follows the host variable and not the item's LENGTH, so the bound used
      // further down is replaced here.
      length = host_length;
      break;
    case -13: code = host_var::chars_trimmed; length = host_length; break;
    case -8:
      if (width != 2 && width != 4) return descriptor_code::no_conversion;
      code = host_var::wide_padded;
      break;
    case -10: code = host_var::wide_string; conv_length = 64000; break;
    case -9: case -3: {
      if (width != 1 && width != 2 && width != 4) return descriptor_code::no_conversion;
      if (bytes == nullptr) return conv_code::null_address;
      const std::int32_t found = terminated_length(bytes, width, host_length + 1);
      if (found < 0) return conv_code::unterminated;
      // The blank check runs up to the terminator, not to the end of the host variable, as the
      // bytes behind the terminator are not part of the string.
      if (char_item && found > length && !blanks_beyond(bytes, width, length, found)) return conv_code::too_long;
      terminated = sized_item ? std::min(found, length) : found;
      // Host type -9 passes its length in characters, -3 in bytes: three characters of width 4
      // give 3 for the one and 12 for the other.
      conv_length = host_type == -9 ? terminated : terminated * width;
      code = host_type == -9 ? host_var::wide_padded : host_var::chars_any;
      break;
    }
    case -1: {
      // The string ends at its terminator whatever LENGTH is: a varying item keeps the
      // string's own length, not the host variable's.
      if (bytes == nullptr) return conv_code::null_address;
      const std::int32_t found = terminated_length(bytes, 1, host_length + 1);
      if (found < 0) return conv_code::unterminated;
      if ((item.type == 1 || item.type == 12) && found > length && !blanks_beyond(bytes, 1, length, found)) {
        return conv_code::too_long;
      }
      code = host_var::chars_any;
      conv_length = sized_item ? std::min(found, length) : found;
      terminated = conv_length;
      break;
    }
    default: return descriptor_code::no_conversion;
  }
  std::array<std::int32_t, value_desc::words> desc{};
  desc[value_desc::length] = form.length;
  desc[value_desc::scale] = form.scale;
  desc[value_desc::server_type] = form.server_type;
  desc[value_desc::char_width] = width;
  std::span<std::uint8_t> target;
  if (lob_item(item.type)) {
    // The former LOB is dropped before the new buffer is sized, so a failed conversion does not
    // leave the old value behind.
    item.lob.clear();
    item.lob_length = 0;
    const std::int32_t held = item.type == item_type::blob ? std::min(length, host_length + 1)
                                                             : std::min(length, host_length);
    const std::int32_t unit = item.type == item_type::nclob ? 3 : 1;
    // NCLOB reserves three bytes a character, and both kinds get room for one more unit at the
    // end: four NCLOB characters take 15 bytes, four of another LOB take 5.
    item.lob.assign(static_cast<std::size_t>(unit * held + (item.type == item_type::nclob ? 3 : 1)), 0);
    item.lob_length = held;
    desc[value_desc::length] = held;
    target = item.lob;
  } else {
    target = item_value(a, item);
  }
  // The second word gives the direction, here from the host variable into the value area. get_data
  // sets it to conv_status::to_host.
  std::array<std::int32_t, conv_status::words> status{0, 1, 0, 0};
  void* const no_indicator = nullptr;
  {
    const ValueAreaScope scope(target.data(), static_cast<std::int32_t>(target.size()));
    decvp3_c(status.data(), desc.data(), &addresses[data.address - 1], code, conv_length, &no_indicator, 4, 0);
  }
  if (status[conv_status::code] != 0) {
    item.indicator = -1;
    return kept_code(status[conv_status::code], true) ? status[conv_status::code] : descriptor_code::conversion_failed;
  }
  // The conversion fills the server's number form, which can hold values the item's type cannot.
  // The range is therefore checked on the converted bytes, and a failure leaves the item null.
  if (one_of(item.type, {4, 5, 6, 7, 8, -5})) {
    std::int32_t range = 0;
    decof2_c(&range, target.data(), 0, form.length, item.type);
    if (range != 0) {
      item.indicator = -1;
      return descriptor_code::out_of_range;
    }
  }
  // The varying items keep the length of a string put into them; NCHAR VARYING as the
  // others, or a national string would come back padded to LENGTH.
  const bool string_host = one_of(host_type, {1, -9, -8, -3, -1});
  // A terminated string has a known end, so its own length is kept. With LENGTH 20 and "abc" the
  // returned length is 3.
  if (terminated >= 0 && one_of(item.type, {12, -13, -3, -9})) {
    item.returned_length = terminated;
  } else if (string_host && one_of(item.type, {12, -13, -3, -9})) {
    // For the wide host types the length is divided by the character width: a host length of 16
    // with width 4 and LENGTH 10 gives 4.
    item.returned_length = (host_type == -9 || host_type == -8) && width > 0 ? std::min(length, host_length / width)
                                                                               : std::min(length, host_length);
  } else {
    item.returned_length = length;
  }
  // By now a shortened value lies in the item, but the return comes before the indicator is set,
  // so the item stays null.
  if (status[conv_status::truncated] != 0) return conv_code::too_long;
  item.indicator = 0;
  return 0;
}

// The item words GET reads as integers, by kind.
bool integer_item(const DescriptorItem& t, std::int32_t kind, std::int32_t& value) {
  switch (kind) {
    case dkind::type: value = t.type; return true;
    case dkind::length: case dkind::octet_length: value = t.length; return true;
    case dkind::precision: value = t.precision; return true;
    case dkind::scale: value = t.scale; return true;
    case dkind::nullable: value = t.nullable; return true;
    case dkind::indicator: value = t.indicator; return true;
    case dkind::unnamed: value = t.unnamed; return true;
    case dkind::returned_length: case dkind::returned_octets: value = t.returned_length; return true;
    case dkind::datetime_code: value = t.datetime_code; return true;
    case dkind::datetime_precision: value = t.datetime_precision; return true;
    case dkind::parameter_mode: value = t.parameter_mode; return true;
    case dkind::parameter_ordinal: value = t.parameter_ordinal; return true;
    default: return false;
  }
}

// GET answers these kinds with an empty string, since an item has no field for them.
bool unkept_name_item(std::int32_t kind) { return kind == 50 || (kind >= 60 && kind <= 67); }

void release_area_record(std::int32_t entry) {
  std::int32_t* r = record(entry);
  // The handle, name and link are read from the record, so the record itself is released last.
  const std::int32_t handle = r[descriptor_entry::descriptor];
  if (ItemArea* a = item_area(handle); a != nullptr) {
    // LOB buffers are freed while the handle still leads to the area; after drop_area these calls
    // would find nothing.
    for (std::int32_t n = 1; n <= a->max; ++n) descrfreelobiflob_c(handle, n);
  }
  drop_area(handle);
  std::int32_t h = 0;
  // The hash covers the whole name_bytes field, as in deasd3. Hashing a shorter part would look in
  // another bucket and leave the record in its chain.
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(r + descriptor_entry::name), 0, name_bytes);
  // Walks a pointer to the link word, so removing the first record of a chain needs no case of its
  // own.
  std::int32_t* link = &record(decom3().descriptor_names)[name_bucket(h)];
  while (*link != 0 && *link != entry) link = &record(*link)[descriptor_entry::link];
  if (*link == entry) *link = r[descriptor_entry::link];
  std::int32_t slot = entry;
  release(slot);
}

}  // namespace

ItemArea* item_area(std::int32_t handle) {
  auto& table = area_table();
  // Null covers both a handle out of range and a slot whose area has been dropped.
  if (handle < 1 || handle > static_cast<std::int32_t>(table.size())) return nullptr;
  return table[static_cast<std::size_t>(handle - 1)].get();
}

bool item_form(const DescriptorItem& t, ItemForm& f) {
  // Cleared first, so that a false return does not leave an earlier item's form in the caller's
  // variable.
  f = ItemForm{};
  switch (t.type) {
    case 1: case 12: case -13: f = {1, t.length, 0}; return true;
    case 2: case 3: f = {2, t.precision, t.scale}; return true;
    case 4: f = {6, t.precision, 0}; return true;
    case 5: f = {7, t.precision, 0}; return true;
    case 6: f = {8, t.precision, -1}; return true;
    case 7: f = {9, t.precision, -1}; return true;
    case 8: f = {10, t.precision, -1}; return true;
    case -5: f = {32, t.precision, 0}; return true;
    case -11: f = {3, t.precision, 0}; return true;
    case -12: f = {4, t.precision, -1}; return true;
    // The LOB types take the length of the value they hold; the types around them take the
    // declared LENGTH.
    case 30: f = {34, t.lob_length, 0}; return true;
    case 40: f = {1, t.lob_length, 0}; return true;
    case -40: f = {39, t.lob_length, 0}; return true;
    case -2: case -3: f = {34, t.length, 0}; return true;
    case -8: case -9: f = {39, t.length, 0}; return true;
    case 9: case 10: {
      const bool date = t.type == 9;
      // Dates and times have codes 1 to 3, intervals 1 to 13. Other codes would run into a
      // neighbouring server type below.
      if (date ? (t.datetime_code < 1 || t.datetime_code > 3) : (t.datetime_code < 1 || t.datetime_code > 13)) {
        return false;
      }
      std::int32_t status = 0;
      std::int32_t fraction = t.precision;
      std::int32_t leading = t.datetime_precision;
      std::int32_t p = -1;
      std::int32_t s = -1;
      // Both groups share one numbering here, with interval codes behind the three date codes:
      // interval code 1 is passed as 4. The call returns the length and scale of the server form.
      mdrdtx_c(&status, date ? t.datetime_code : t.datetime_code + 3, &fraction, &leading, &p, &s);
      if (status != 0 || p <= 0) return false;
      // Date codes map to server types 12 to 14 and interval codes to 15 to 27.
      f = {(date ? 11 : 14) + t.datetime_code, p, s};
      return true;
    }
    default: return false;
  }
}

std::int32_t item_words(const DescriptorItem& t) {
  return desiz2_c(t.type, t.length, t.precision, t.datetime_code, t.datetime_precision);
}

// The span points into the area's storage, so it must be taken after a resize_item and not held
// across one. An item whose words do not lie inside the array gives an empty span.
std::span<std::uint8_t> item_value(ItemArea& a, DescriptorItem& t) {
  if (lob_item(t.type)) return t.lob;
  const std::int32_t words = item_words(t);
  if (t.data_offset < 0 || t.data_offset + words > static_cast<std::int32_t>(a.data.size())) return {};
  return {reinterpret_cast<std::uint8_t*>(a.data.data() + t.data_offset), 4 * static_cast<std::size_t>(words)};
}

void reset_data_area(ItemArea& a, std::int32_t words, std::int32_t free_words) {
  // Assigning drops the former contents, so offsets still stored in the items have to be set up
  // again by whoever needs them.
  a.data.assign(static_cast<std::size_t>(std::max(words, 0)), 0);
  a.free_words = free_words;
}

void release_channel_descriptors(std::int32_t channel) {
  const Decom3& d = decom3();
  // The name table does not exist until something has created it, and then there is nothing to
  // release.
  if (d.descriptor_names == 0) return;
  for (std::int32_t bucket = 0; bucket < sub_area::name_table_heads; ++bucket) {
    std::int32_t e = record(d.descriptor_names)[bucket];
    while (e != 0) {
      // The link is read before the release, because the record is gone afterwards.
      const std::int32_t next = record(e)[descriptor_entry::link];
      if (channel == 0 || record(e)[descriptor_entry::channel] == channel) release_area_record(e);
      e = next;
    }
  }
}

// ALLOCATE and DEALLOCATE DESCRIPTOR: an interface and a connection, then the area's name
// from the operands; false with the result set when any of them is missing.
bool connected_area_name(std::int32_t& result, const std::int32_t* params, void* const* addresses,
                         std::array<char, name_bytes>& name, std::int32_t& length) {
  result = 0;
  if (interface_record() == nullptr) {
    result = hli_code::bad_interface_record;
    return false;
  }
  if (current_connection_record() == nullptr) {
    result = hli_code::not_connected;
    return false;
  }
  degdn2_c(&result, params, addresses, dkind::name, name.data(), &length);
  return result == 0;
}

}  // namespace tavik::hli

using namespace tavik::hli;

// Checks the name and the maximum before it creates anything, then makes the area and links its
// record into the name table.
void deasd3(std::int32_t* control, const std::int32_t* params, void* const* addresses) {
  std::int32_t& result = control[1];
  std::array<char, name_bytes> name{};
  std::int32_t length = name_bytes;
  if (!connected_area_name(result, params, addresses, name, length)) return;
  if (length == 0 || name[0] == ' ') {
    result = descriptor_code::not_found;
    return;
  }
  std::int32_t existing = 0;
  desdn2_c(&result, name.data(), 0, &existing);
  if (result != 0) return;
  if (existing != 0) {
    result = descriptor_code::not_found;
    return;
  }
  std::int32_t max = default_max;
  std::int32_t index = 0;
  // The maximum is optional. A position of 0 means the statement gave none, and the default stays.
  if (const std::int32_t position = deppi2_c(params, addresses, dkind::count, 1, &index); position > 0) {
    max = degiv2_c(&result, params, addresses, position, index);
    if (result != 0) return;
  }
  if (max < 1 || max > largest_max) {
    result = descriptor_code::bad_number;
    return;
  }
  // The record is allocated before the area, as this is the step that can report exhaustion; at
  // that point there is no area to undo.
  const std::int32_t entry = allocate(descriptor_entry::bytes);
  if (entry == 0) {
    result = hli_code::area_exhausted;
    return;
  }
  const std::int32_t handle = new_area();
  ItemArea& a = *item_area(handle);
  a.max = max;
  a.items.resize(static_cast<std::size_t>(max));
  a.cleared_from = max;  // new items are not in the cleared state
  // The whole array starts out free. Items get their words when a SET gives them a type.
  reset_data_area(a, max * words_per_item, max * words_per_item);
  std::int32_t* r = record(entry);
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(name.data()), 0, name_bytes);
  std::int32_t& head = record(decom3().descriptor_names)[name_bucket(h)];
  // The new record goes to the front of its chain: it takes over the old head, and then the head
  // is replaced. The other way round the chain would be lost.
  r[descriptor_entry::link] = head;
  head = entry;
  r[descriptor_entry::module] = control[3];
  r[descriptor_entry::channel] = channel_now();
  r[descriptor_entry::descriptor] = handle;
  std::memcpy(r + descriptor_entry::name, name.data(), name_bytes);
}

void dedsd3(std::int32_t* control, const std::int32_t* params, void* const* addresses) {
  std::int32_t& result = control[1];
  std::array<char, name_bytes> name{};
  std::int32_t length = name_bytes;
  if (!connected_area_name(result, params, addresses, name, length)) return;
  std::int32_t entry = 0;
  // An empty name skips the lookup, leaves entry at 0 and is answered as not found.
  if (length > 0) desdn2_c(&result, name.data(), control[3], &entry);
  if (result != 0) return;
  if (entry == 0) {
    result = descriptor_code::not_found;
    return;
  }
  release_area_record(entry);
}

void degsd3(std::int32_t* control, const std::int32_t* params, void* const* addresses) {
  std::int32_t& result = control[1];
  result = 0;
  if (interface_record() == nullptr) {
    result = hli_code::bad_interface_record;
    return;
  }
  ItemArea* a = find_area(result, params, addresses, control[3]);
  if (a == nullptr) return;
  const std::vector<DescOperand> ops = operands_of(params);
  const auto value_at = std::ranges::find(ops, dkind::value, &DescOperand::kind);
  // Without an item number the statement asks for COUNT. The count operand must have storage to
  // write to, so a literal is refused.
  if (value_at == ops.end()) {
    const auto count_at = std::ranges::find(ops, dkind::count, &DescOperand::kind);
    if (count_at == ops.end() || count_at->address == 0) {
      result = descriptor_code::bad_operands;
      return;
    }
    desiv2_c(&result, params, addresses, count_at->position, count_at->address, a->count);
    return;
  }
  const std::int32_t n = read_int(result, params, addresses, *value_at);
  if (result != 0) return;
  if (n < 1 || n > a->max) {
    result = descriptor_code::bad_number;
    return;
  }
  DescriptorItem& item = changed_item(*a, n);
  bool truncated = false;
  bool indicator_asked = false;
  const DescOperand* data = nullptr;
  const DescOperand* type_given = nullptr;
  const DescOperand* length_given = nullptr;
  const DescOperand* scale_given = nullptr;
  // Integers and names are written as they come, but DATA is just noted. INDICATOR and the kinds
  // that replace its host type or length may follow it in the list.
  for (const DescOperand& o : ops) {
    std::int32_t value = 0;
    if (o.kind == dkind::name || o.kind == dkind::value) continue;
    if (o.kind == dkind::data) {
      data = &o;
    } else if (o.kind == dkind::host_type_given) {
      type_given = &o;
    } else if (o.kind == dkind::host_length_given) {
      length_given = &o;
    } else if (o.kind == dkind::host_scale_given) {
      scale_given = &o;
    } else if (o.kind == dkind::unknown) {
      result = descriptor_code::unhandled_item;
    } else if (integer_item(item, o.kind, value)) {
      if (o.kind == dkind::indicator) indicator_asked = true;
      desiv2_c(&result, params, addresses, o.position, o.address, value);
    } else if (o.kind == dkind::item_name || unkept_name_item(o.kind)) {
      const std::int32_t shown = o.kind == dkind::item_name ? std::clamp(item.name_length, 0, name_bytes) : 0;
      dewst2_c(&result, params, addresses, o.position, o.address, item.name.data(), 0, shown);
      // A result of 1 means the text was cut. It is turned into the warning flag so that the
      // remaining operands are still served.
      if (result == 1) {
        truncated = true;
        result = 0;
      }
    } else {
      result = descriptor_code::bad_operands;
    }
    if (result != 0) return;
  }
  if (data != nullptr) {
    // A null value cannot be shown without an indicator. If INDICATOR was asked for, it has been
    // written already and the DATA variable is left untouched.
    if (!indicator_asked && item.indicator < 0) {
      result = descriptor_code::null_without_indicator;
      return;
    }
    if (item.indicator >= 0) {
      if (data->address == 0) {
        result = conv_code::null_address;
        return;
      }
      std::int32_t host_type = data->type;
      std::int32_t host_length = data->length;
      std::int32_t width = data->fourth;
      if (type_given != nullptr) host_type = read_int(result, params, addresses, *type_given);
      // The result test keeps a later read from replacing the error of an earlier one.
      if (result == 0 && length_given != nullptr) host_length = read_int(result, params, addresses, *length_given);
      if (result == 0 && scale_given != nullptr) width = read_int(result, params, addresses, *scale_given);
      if (result != 0) return;
      result = get_data(*a, item, addresses, *data, host_type, host_length, width, truncated);
      if (result != 0) return;
    }
  }
  // An item above COUNT but within the maximum is still delivered, and then the program is told
  // there is no data. This outranks the truncation warning.
  if (n > a->count) {
    result = descriptor_code::no_data;
  } else if (truncated) {
    note_warning(truncation_warning_bit);
  }
}

void dessd3(std::int32_t* control, const std::int32_t* params, void* const* addresses) {
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t handle = 0;
  ItemArea* a = find_area(result, params, addresses, control[3], 0, &handle);
  if (a == nullptr) return;
  const std::vector<DescOperand> ops = operands_of(params);
  const auto value_at = std::ranges::find(ops, dkind::value, &DescOperand::kind);
  if (value_at == ops.end()) {
    const auto count_at = std::ranges::find(ops, dkind::count, &DescOperand::kind);
    // Setting COUNT allows exactly two operands, the area's name and the count.
    if (ops.size() != 2 || count_at == ops.end()) {
      result = descriptor_code::bad_operands;
      return;
    }
    const std::int32_t count = read_int(result, params, addresses, *count_at);
    if (result == 0) a->count = count;
    return;
  }
  const std::int32_t n = read_int(result, params, addresses, *value_at);
  if (result != 0) return;
  if (n < 1 || n > a->max) {
    result = descriptor_code::bad_number;
    return;
  }
  // Starts with the name and the item number. The steps below add the operands they take, and the
  // total is compared with the list at the end.
  std::size_t handled = 2;
  DescriptorItem& item = changed_item(*a, n);
  // Taken before anything changes, as the growth of the item is measured against it.
  const std::int32_t old_words = item_words(item);
  // The attributes are tried on a copy, so a refused one leaves the stored type items as they
  // were. The LOB bytes are not needed for that.
  DescriptorItem next = item;
  next.lob.clear();
  const auto first_of = [&ops](std::int32_t kind) -> const DescOperand* {
    const auto at = std::ranges::find(ops, kind, &DescOperand::kind);
    return at == ops.end() ? nullptr : &*at;
  };
  // The order matters: TYPE resets the other attributes, a datetime code sets a default precision,
  // and SCALE is checked against the precision. Taken in the program's order, a later TYPE would
  // wipe out a LENGTH already given.
  bool type_changed = false;
  // The type items in their fixed order.
  for (const std::int32_t kind : {dkind::type, dkind::datetime_code, dkind::datetime_precision, dkind::precision,
                                  dkind::scale, dkind::length}) {
    const DescOperand* o = first_of(kind);
    if (o == nullptr) continue;
    ++handled;
    type_changed = true;
    const std::int32_t v = read_int(result, params, addresses, *o);
    if (result != 0) return;
    // Read afresh for each kind, so the checks see the type that this same statement has just set.
    const std::int32_t t = next.type;
    switch (kind) {
      case dkind::type:
        descrfreelobiflob_c(handle, n);
        result = type_defaults(next, v);
        break;
      case dkind::datetime_code:
        if (t != 9 && t != 10) {
          result = descriptor_code::not_datetime;
        } else if (t == 9 && v >= 1 && v <= 3) {
          next.datetime_code = v;
          // Code 3 gets six fractional digits by default; a PRECISION in the same statement is
          // handled later and replaces it.
          next.precision = v == 3 ? 6 : 0;
        } else if (t == 10 && v >= 1 && v <= 13) {
          next.datetime_code = v;
          next.datetime_precision = 2;
          next.precision = one_of(v, {6, 10, 12, 13}) ? 6 : 0;
        } else {
          result = descriptor_code::bad_attribute;
        }
        break;
      case dkind::datetime_precision:
        if (t != 10 || v < 1 || v > 12) result = descriptor_code::bad_attribute;
        else next.datetime_precision = v;
        break;
      case dkind::precision: {
        const bool timed = t == 9 || t == 10;
        // Datetime types accept 0 to 9 digits, numbers 1 to 45.
        if (!one_of(t, {2, 3, -11, 6, -12, 9, 10}) || v < (timed ? 0 : 1) || v > (timed ? 9 : 45)) {
          result = descriptor_code::bad_attribute;
        } else {
          next.precision = v;
        }
        break;
      }
      case dkind::scale:
        if ((t != 2 && t != 3) || v < 0 || v > next.precision) result = descriptor_code::bad_attribute;
        else next.scale = v;
        break;
      default:
        if (!one_of(t, {1, 12, -13, -2, -3, 30, 40, -40, -8, -9}) || v < 1 || (!lob_item(t) && v > most_length)) {
          result = descriptor_code::bad_attribute;
        } else {
          next.length = v;
        }
        break;
    }
    if (result != 0) return;
  }
  if (type_changed) {
    // An item that went from 2 to 5 words gives a delta of 3 and moves the items behind it by
    // three words.
    const std::int32_t delta = item_words(next) - old_words;
    if (!resize_item(*a, n, delta)) {
      result = hli_code::area_exhausted;
      return;
    }
    // Must come before the type is stored: the call looks at the item's type to decide whether
    // there is a LOB to free.
    descrfreelobiflob_c(handle, n);
    item.type = next.type;
    item.length = next.length;
    item.precision = next.precision;
    item.scale = next.scale;
    item.datetime_code = next.datetime_code;
    item.datetime_precision = next.datetime_precision;
    // The old bytes mean nothing under the new type, so the item is null until DATA is set.
    item.returned_length = 0;
    item.indicator = -1;
  }
  bool null_given = false;
  if (const DescOperand* o = first_of(dkind::indicator); o != nullptr) {
    ++handled;
    const std::int32_t v = read_int(result, params, addresses, *o);
    if (result != 0) return;
    if (v != 0 && v != -1) {
      result = descriptor_code::bad_attribute;
      return;
    }
    // Nullability is an attribute of the item, and -1 is accepted only where it is 1.
    if (v == -1 && item.nullable != 1) {
      result = descriptor_code::not_nullable;
      return;
    }
    item.indicator = v;
    null_given = v < 0;
  }
  for (const DescOperand& o : ops) {
    // GET answers kinds 62 to 64 with an empty string, but SET refuses them.
    if (o.kind == 62 || o.kind == 63 || o.kind == 64 || o.kind == dkind::unknown) {
      result = descriptor_code::unhandled_item;
      return;
    }
  }
  if (const DescOperand* o = first_of(dkind::data); o != nullptr) {
    // With an indicator of -1 the host variable is not read, so its address does not matter.
    if (!null_given) {
      if (o->address == 0) {
        result = conv_code::null_address;
        return;
      }
      std::int32_t host_type = o->type;
      std::int32_t host_length = o->length;
      std::int32_t scale = o->fourth;
      if (const DescOperand* g = first_of(dkind::host_type_given); g != nullptr) {
        host_type = read_int(result, params, addresses, *g);
      }
      if (const DescOperand* g = first_of(dkind::host_length_given); result == 0 && g != nullptr) {
        host_length = read_int(result, params, addresses, *g);
      }
      if (const DescOperand* g = first_of(dkind::host_scale_given); result == 0 && g != nullptr) {
        scale = read_int(result, params, addresses, *g);
      }
      if (result != 0) return;
      result = set_data(*a, item, addresses, *o, host_type, host_length, scale);
      if (result != 0) return;
    }
    ++handled;
    for (const std::int32_t kind : {dkind::host_type_given, dkind::host_length_given, dkind::host_scale_given}) {
      if (first_of(kind) != nullptr) ++handled;
    }
  }
  // Catches operands that no step took, and repeated ones, since first_of finds just the first.
  // Name, item number, TYPE, LENGTH and DATA make 5 on both sides; a second LENGTH would make the
  // list 6 and the statement fails.
  if (handled != ops.size()) result = descriptor_code::bad_operands;
}

void descrfreelob_c(std::int32_t area, std::int32_t n) {
  ItemArea* a = item_area(area);
  if (a == nullptr || n < 1 || n > a->max) return;
  DescriptorItem& t = a->items[static_cast<std::size_t>(n - 1)];
  // Clearing alone would keep the memory; the shrink asks for it to be given back.
  t.lob.clear();
  t.lob.shrink_to_fit();
}

void descrsetlob_c(std::int32_t area, std::int32_t n, const std::uint8_t* buffer, std::int32_t length) {
  ItemArea* a = item_area(area);
  if (a == nullptr || n < 1 || n > a->max) return;
  DescriptorItem& t = changed_item(*a, n);
  const std::int32_t unit = t.type == item_type::nclob ? 3 : 1;
  // The length counts characters, and NCLOB takes three bytes for each, plus one byte at the end:
  // length 4 copies 13 bytes, so the buffer must hold that many.
  const std::int32_t bytes = buffer == nullptr ? 0 : 1 + unit * std::max(length, 0);
  t.lob.assign(buffer, buffer + bytes);
  t.lob_length = std::max(length, 0);
}

void descrfreelobiflob_c(std::int32_t area, std::int32_t n) {
  ItemArea* a = item_area(area);
  if (a == nullptr || n < 1 || n > a->max) return;
  // Other types keep their value in the shared data area, where there is no buffer to free.
  if (lob_item(a->items[static_cast<std::size_t>(n - 1)].type)) descrfreelob_c(area, n);
}

// Statements against descriptor areas: the check of an area against a statement's output
// values, DESCRIBE into an area, and the moves of values between the items and the value area
// of a request or reply. A value moves between an item's held server form and the statement's
// value in two conversions through a host form (the item's own characters or bytes when they
// are already in one), so every single conversion is the one decvp3_c makes.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "client/hli/conversion_internal.h"
#include "client/hli/cursors.h"
#include "client/hli/describe.h"
#include "client/hli/descriptor_areas.h"
#include "client/hli/host_conversion.h"
#include "client/hli/lob_host.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/lookups.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "runtime/text/encodings.h"
#include "types/cast/lob_value.h"
#include "types/cast/statement_descriptor.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/decimal/decimal_text.h"

namespace tavik::hli {
namespace {

namespace sdv = statement_descriptor;

constexpr std::int32_t dv_truncation_bit = 1;
constexpr std::int32_t dv_insufficient_items_bit = 4;
// Text of a number, datetime or interval between the two conversions.
constexpr std::int32_t dv_text_room = 100;

// The bit number picks the word and the place in it: bits 1 and 4 both fall into the first word,
// as masks 2 and 16. The interface record must exist, which the callers check first.
void dv_warning(std::int32_t bit) {
  std::int32_t* r = interface_record();
  r[iface::warning_bits + bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
}

// These statement codes name a cursor, so the statement is looked up with deluc2_c; for other
// codes it is looked up as a prepared statement.
bool dv_dynamic_fetch(std::int32_t code) { return code == 22 || code == 88 || code == 100; }
bool dv_dynamic_open(std::int32_t code) {
  return (code >= 13 && code <= 15) || (code >= 18 && code <= 20) || code == 87 || (code >= 91 && code <= 94);
}

// The output or input entries of a statement's first section.
struct DvEntries {
  // Zero in descriptor or section means there is nothing to walk, and both counts are then 0 as
  // well. For a CALL the parameters of every mode lie among the inputs, so its OUT parameters are
  // not in outputs.
  std::int32_t descriptor = 0;
  std::int32_t section = 0;
  std::int32_t outputs = 0;
  std::int32_t inputs = 0;
  bool call = false;
};

// The early returns leave the counts at 0, so a statement without a descriptor looks like one
// without values. The CALL flag is set before them and holds in either case.
DvEntries dv_entries(std::int32_t statement) {
  DvEntries e;
  const std::int32_t* s = record(statement);
  e.descriptor = s[stmt::descriptor];
  e.call = call_with_parameters(s[stmt::type]);
  if (e.descriptor == 0) return e;
  lrsndsndstmnth2_c(&e.section, dynde3(), e.descriptor, 1);
  if (e.section == 0) return e;
  e.outputs = record(e.section)[sdv::at_outputs];
  e.inputs = record(e.section)[sdv::at_inputs];
  return e;
}

// n counts from 1. The result stays 0 when no such entry is found, and the walking loops stop on
// that.
std::int32_t dv_input_entry(const DvEntries& e, std::int32_t n) {
  std::int32_t entry = 0;
  lrsndsndentinth2_c(&entry, dynde3(), e.descriptor, e.section, n);
  return entry;
}
std::int32_t dv_output_entry(const DvEntries& e, std::int32_t n) {
  std::int32_t entry = 0;
  lrsndsndentnth2_c(&entry, dynde3(), e.descriptor, e.section, n);
  return entry;
}
// 1 in, 2 out, 3 in-out, 0 no parameter.
std::int32_t dv_mode(std::int32_t entry) { return lrsndgetparmm2_c(dynde3(), entry) / 100; }

// Words not set here stay 0. A width of 1 means 8-bit characters; callers pass 4 when the host
// side holds wide characters.
std::array<std::int32_t, value_desc::words> dv_value_desc(std::int32_t server_type, std::int32_t length,
                                                          std::int32_t scale, std::int32_t width = 1) {
  std::array<std::int32_t, value_desc::words> d{};
  d[value_desc::server_type] = server_type;
  d[value_desc::length] = length;
  d[value_desc::scale] = scale;
  d[value_desc::char_width] = width;
  return d;
}

// A statement value's place: the identifier of its statement (the connection word of the
// LOB transfer) and the value's place among the statement's inputs or outputs, from 1.
struct DvPlace {
  std::int32_t connection = 0;
  std::int32_t place = 0;
};

// The value descriptor of a statement's entry at its place.
std::array<std::int32_t, value_desc::words> dv_entry_desc(std::int32_t entry, const DvPlace& at) {
  const std::int32_t* e = record(entry);
  // The sign of the entry's type only says whether the value may be NULL, so the conversion gets
  // the absolute code.
  auto d = dv_value_desc(std::abs(e[sdv::at_type]), e[sdv::at_length], e[sdv::at_scale]);
  // Places count from 1 and LOB numbers from 0, so the value at place 1 has LOB number 0.
  d[value_desc::lob_number] = at.place - 1;
  return d;
}

// One conversion of decvp3_c; the code, and the truncation flag into `truncated`.
std::int32_t dv_convert(std::array<std::int32_t, value_desc::words>& desc, bool to_host, void* host,
                        std::int32_t host_type, std::int32_t host_length, bool* truncated = nullptr,
                        std::int32_t connection = 0) {
  std::array<std::int32_t, conv_status::words> st{0, to_host ? conv_status::to_host : 1, 0, 0};
  void* const address = host;
  void* const no_indicator = nullptr;
  decvp3_c(st.data(), desc.data(), &address, host_type, host_length, &no_indicator, 4, connection);
  // The flag is only ever raised here, never lowered. One variable can therefore collect
  // truncation over many values, and the caller has to start it at false.
  if (truncated != nullptr && st[conv_status::truncated] != 0) *truncated = true;
  return st[conv_status::code];
}

// Passes over (or writes as NULL) one value of the value area at the running offset.
std::int32_t dv_null_value(std::array<std::int32_t, value_desc::words>& desc, bool to_host) {
  // On the way to the server the -1 makes the value NULL. On the way to the host the same variable
  // receives the indicator, and the small dummy buffer stands in for data nobody wants.
  std::int32_t indicator = -1;
  void* const at = &indicator;
  std::array<std::int32_t, conv_status::words> st{0, to_host ? conv_status::to_host : 1, 0, 0};
  std::array<char, 4> dummy{};
  void* const host = dummy.data();
  decvp3_c(st.data(), desc.data(), &host, host_var::chars_any + host_var::with_indicator, 1, &at, 4, 0);
  return st[conv_status::code];
}

bool dv_text_item(std::int32_t t) { return t == 1 || t == 12 || t == -13; }
bool dv_national_item(std::int32_t t) { return t == -8 || t == -9 || t == -40; }
bool dv_binary_item(std::int32_t t) { return t == -2 || t == -3 || t == 30; }

// A LOB holder of `units` bytes or characters of `width` bytes, its length word set.
std::vector<std::uint8_t> dv_lob_holder(std::int32_t units, std::int32_t width = 1) {
  // The length word counts units, not bytes: 5 characters of width 4 take 20 bytes after the
  // header but store 5.
  std::vector<std::uint8_t> h(static_cast<std::size_t>(holder_header_bytes + width * units), 0);
  debinsetlength1_c(h.data(), 0, 0, units);
  return h;
}

// Whether a LOB item and a statement value of server class `cls` exchange their values
// through the LOB transfer: a BLOB item with a BLOB, a CLOB or NCLOB item with a CLOB or an
// NCLOB.
bool dv_lob_pair(std::int32_t item_type, std::int32_t cls) {
  if (item_type == item_type::blob) return cls == server_class::blob;
  return (item_type == item_type::clob || item_type == item_type::nclob) &&
         (cls == server_class::clob || cls == server_class::nclob);
}

// An NCLOB item holds its characters in the national form of 3 bytes each; they meet the LOB
// transfer as host characters of 4 bytes, the holder of the host type of national LOBs.
constexpr std::int32_t dv_wide_width = 4;
// Ten national characters take 30 bytes in the item and 40 in the holder, so the two widths must
// not be mixed when sizes are computed.
constexpr std::int32_t dv_national_bytes = 3;

// The host type and character width of a LOB item's holder.
std::int32_t dv_lob_host(std::int32_t item_type) {
  return item_type == item_type::blob ? host_var::binary
         : item_type == item_type::nclob ? host_var::clob_wide
                                         : host_var::clob_narrow;
}
std::int32_t dv_lob_width(std::int32_t item_type) { return item_type == item_type::nclob ? dv_wide_width : 1; }

// One item into the value of `entry` at the running offset of the value area.
std::int32_t dv_item_to_value(ItemArea& a, DescriptorItem& item, std::int32_t entry, const DvPlace& at) {
  auto desc = dv_entry_desc(entry, at);
  // The indicator is tested before the form is looked up, so a NULL item passes even when its type
  // has no held form.
  if (item.indicator < 0) return dv_null_value(desc, false);
  ItemForm form;
  if (!item_form(item, form)) return descriptor_code::unknown_type;
  std::span<std::uint8_t> held = item_value(a, item);
  // An item with no LOB buffer is treated as an empty value. One NULL byte stands in for it, so
  // that the data address one past that byte stays valid for a copy of length 0.
  std::array<std::uint8_t, 1> empty_lob{0};
  if (lob_item(item.type) && held.empty()) held = empty_lob;
  const bool varying = item.type == 12 || item.type == -3 || item.type == -9;
  // A varying item sends only what it holds: with LENGTH 5 and RETURNED_LENGTH 2 two characters go
  // out. A LOB item goes by its full stored length, and fixed types by their form's length.
  const std::int32_t length = lob_item(item.type) ? item.lob_length : varying ? item.returned_length : form.length;
  // A BLOB item gives its bytes to a BLOB only.
  if (item.type == item_type::blob && server_type_class(desc[value_desc::server_type]) != server_class::blob) {
    return descriptor_code::unknown_type;
  }
  if (dv_lob_pair(item.type, server_type_class(desc[value_desc::server_type]))) {
    // The item's bytes or characters go to the engine in the LOB's pieces.
    const std::int32_t width = dv_lob_width(item.type);
    // Byte 0 of an item's held form is its NULL byte, so the copies into the holder start at
    // held.data() + 1.
    std::vector<std::uint8_t> h = dv_lob_holder(length, width);
    if (item.type != item_type::nclob) {
      std::memcpy(h.data() + holder_header_bytes, held.data() + 1, static_cast<std::size_t>(length));
    } else if (length > 0) {
      std::int32_t written = 0;
      if (mdrmtnnopad_c(&written, h.data() + holder_header_bytes, 0, width * length, width, held.data() + 1, 0,
                        dv_national_bytes * length) < 0) {
        return conv_code::unrepresentable;
      }
    }
    // The descriptor must state the holder's width, or the transfer would take an NCLOB's 4-byte
    // characters for single bytes.
    desc[value_desc::char_width] = width;
    return dv_convert(desc, false, h.data(), dv_lob_host(item.type), length, nullptr, at.connection);
  }
  if (server_type_class(desc[value_desc::server_type]) == server_class::blob) {
    // Bytes, or characters as 8-bit bytes, go into a BLOB through a binary holder.
    if (lob_item(item.type) ||
        (!dv_text_item(item.type) && !dv_binary_item(item.type) && !dv_national_item(item.type))) {
      // Numbers, datetimes, intervals and the LOB items still left at this point have no
      // conversion into a BLOB.
      return conv_code::restricted;
    }
    // The holder has one byte per character, so national characters are narrowed from 3 bytes to
    // 1, and one that has no 8-bit form fails the move.
    std::vector<std::uint8_t> h = dv_lob_holder(length);
    if (!dv_national_item(item.type)) {
      std::memcpy(h.data() + holder_header_bytes, held.data() + 1, static_cast<std::size_t>(length));
    } else if (length > 0 && mdrmtn_c(h.data() + holder_header_bytes, 0, length, 1, held.data() + 1, 0,
                                      dv_national_bytes * length) < 0) {
      return conv_code::unrepresentable;
    }
    return dv_convert(desc, false, h.data(), host_var::binary, length, nullptr, at.connection);
  }
  if (dv_text_item(item.type) || item.type == 40) {
    return dv_convert(desc, false, held.data() + 1, host_var::chars_any, length, nullptr, at.connection);
  }
  if (dv_binary_item(item.type)) {
    return dv_convert(desc, false, held.data() + 1, host_var::chars, length, nullptr, at.connection);
  }
  // Through text: UCS-4 for national items, 8-bit for numbers, datetimes and intervals.
  const bool national = dv_national_item(item.type);
  // Five national characters give a room of 6 and a buffer of 4 * 7 = 28 bytes. The other types
  // use 8-bit text with a room of 100.
  const std::int32_t room = national ? length + 1 : dv_text_room;
  std::vector<std::uint8_t> text(static_cast<std::size_t>(national ? 4 * (room + 1) : room + 1), 0);
  // This describes the item's own held form, while desc describes the statement's value. The first
  // conversion reads with one and the second writes with the other.
  auto held_desc = dv_value_desc(form.server_type, length, form.scale, national ? 4 : 1);
  {
    // decvp3_c works on the current value area, so the item's bytes are made that area for the
    // first conversion. The block ends before the second one, which must write into the request's
    // own value area.
    const ValueAreaScope scope(held.data(), static_cast<std::int32_t>(held.size()));
    const std::int32_t st = dv_convert(held_desc, true, text.data(), national ? host_var::wide_string : host_var::c_string,
                                       room);
    if (st != 0) return st;
  }
  desc[value_desc::char_width] = national ? 4 : 1;
  return dv_convert(desc, false, text.data(), national ? host_var::wide_string : host_var::c_string, room, nullptr,
                    at.connection);
}

// Characters of a text into a character item of length L, blank padded; the count kept.
std::int32_t dv_put_chars(std::span<std::uint8_t> held, std::int32_t length, const std::uint8_t* text,
                          std::int32_t count, bool& truncated) {
  // Byte 0 marks the item as not NULL. The span must hold length + 1 bytes.
  held[0] = 0;
  const std::int32_t kept = std::min(count, length);
  std::memcpy(held.data() + 1, text, static_cast<std::size_t>(kept));
  std::memset(held.data() + 1 + kept, ' ', static_cast<std::size_t>(length - kept));
  // Losing blanks is not truncation. With length 5, ab and eight blanks pass silently, while
  // abcdefg raises the flag at f.
  for (std::int32_t k = kept; k < count; ++k) {
    if (text[k] != ' ') truncated = true;
  }
  return kept;
}

// A LOB value at the running offset into a LOB item: the whole value, read through the LOB
// transfer into a new LOB buffer; an item whose LENGTH is below the value's length warns of
// the truncation and shows LENGTH as its RETURNED_LENGTH.
std::int32_t dv_lob_to_item(DescriptorItem& item, std::array<std::int32_t, value_desc::words>& desc,
                            const std::uint8_t* value, const DvPlace& at, bool& truncated) {
  std::uint64_t whole = 0;
  std::int32_t st = 0;
  // The value's total length is asked for first, so that the holder can take all of it and nothing
  // depends on the item's LENGTH.
  lrlobgetlength2_c(&st, &whole, value, 0, std::max(desc[value_desc::scale], 0), desc[value_desc::length]);
  if (st != 0) return lob_host_code::column_value;
  const bool national = item.type == item_type::nclob;
  const std::int32_t width = dv_lob_width(item.type);
  // The buffer holds NULL byte and value in one block of the process's memory.
  if (whole > static_cast<std::uint64_t>((INT32_MAX - 4) / std::max(width, dv_national_bytes))) {
    return lob_host_code::no_room;
  }
  const auto units = static_cast<std::int32_t>(whole);
  std::vector<std::uint8_t> h = dv_lob_holder(units, width);
  desc[value_desc::char_width] = width;
  bool cut = false;
  if (const std::int32_t code = dv_convert(desc, true, h.data(), dv_lob_host(item.type), units, &cut, at.connection);
      code != 0) {
    return code;
  }
  // The holder was sized to the whole value, so a cut here is an internal error and not the
  // program's truncation warning.
  if (cut) return conv_code::internal_truncation;
  const std::uint8_t* data = h.data() + holder_header_bytes;
  if (national) {
    // National data starts at offset 1, after the NULL byte. Ten characters need 31 bytes of the
    // 33 allocated.
    item.lob.assign(static_cast<std::size_t>(dv_national_bytes * units + dv_national_bytes), 0);
    if (units > 0) {
      if (const std::int32_t r = mdrmnt_c(item.lob.data(), 1, dv_national_bytes * units, data, 0, width * units, width);
          r < 0) {
        // A failed conversion drops the new buffer, so no half-converted text stays in the item.
        // The negative r is added to the base code, which keeps the cause visible.
        item.lob.clear();
        return lob_host_code::wide_conversion + r;
      }
    }
  } else {
    item.lob.assign(static_cast<std::size_t>(units) + 1, 0);
    std::memcpy(item.lob.data() + 1, data, static_cast<std::size_t>(units));
  }
  item.lob_length = units;
  // The item keeps the whole LOB while RETURNED_LENGTH stops at LENGTH: 250 units into an item of
  // LENGTH 100 store lob_length 250, show 100 and raise the truncation flag.
  item.returned_length = std::min(units, std::max(item.length, 0));
  if (units > item.length) truncated = true;
  item.indicator = 0;
  return 0;
}

// The value of `entry` at the running offset into one item.
std::int32_t dv_value_to_item(ItemArea& a, DescriptorItem& item, std::int32_t entry, const DvPlace& at,
                              bool& truncated) {
  const std::int32_t* e = record(entry);
  const std::int32_t type = std::abs(e[sdv::at_type]);
  auto desc = dv_entry_desc(entry, at);
  // The running offset of the input side also serves as the read position in a reply. The address
  // is taken now because the conversions below move the offset on.
  const std::int32_t offset = decom3().assembled_input_length;
  const auto* value = reinterpret_cast<const std::uint8_t*>(record(decom3().parameter_data)) + offset;
  const std::int32_t cls = server_type_class(type);
  // A LOB column value's NULL byte follows the LOB's id.
  const bool lob_value = cls == server_class::blob || cls == server_class::clob || cls == server_class::nclob;
  if (value[lob_value ? tavik::lob_id_bytes : 0] == 0xFF) {
    // The NULL value still takes up space in the reply, so it has to be passed over for the next
    // value to be found.
    const std::int32_t st = dv_null_value(desc, true);
    if (st != 0) return st;
    item.indicator = -1;
    // The indicator is already -1 when this is returned, so the item reads as NULL even where
    // not_nullable is reported.
    return item.nullable == 1 ? 0 : descriptor_code::not_nullable;
  }
  ItemForm form;
  if (!item_form(item, form)) return descriptor_code::unknown_type;
  if (lob_item(item.type)) {
    // A LOB item takes a LOB value of its own kind only.
    if (dv_lob_pair(item.type, cls)) return dv_lob_to_item(item, desc, value, at, truncated);
    return type >= 37 && type <= 41 ? conv_code::restricted : descriptor_code::no_cast;
  }
  // Set ahead of the conversion, so an item whose conversion fails afterwards is still marked as
  // not NULL.
  item.indicator = 0;
  if (item.type == 12 || item.type == -3) item.returned_length = 0;
  std::span<std::uint8_t> held = item_value(a, item);
  if (cls == server_class::blob &&
      (dv_binary_item(item.type) || dv_text_item(item.type) || dv_national_item(item.type))) {
    // A BLOB's bytes, as many as LENGTH holds, blank padded; into a national item each byte
    // is an 8-bit character.
    std::vector<std::uint8_t> h = dv_lob_holder(item.length);
    if (const std::int32_t code = dv_convert(desc, true, h.data(), host_var::binary, item.length, &truncated,
                                             at.connection);
        code != 0) {
      return code;
    }
    std::int32_t st = 0;
    std::int32_t full = 0;
    debingetlength1_c(&st, &full, h.data(), 0);
    // The holder's length word is clamped to what the holder can contain before it is used as a
    // copy length.
    const std::int32_t kept = std::clamp(full, 0, item.length);
    held[0] = 0;
    if (dv_national_item(item.type)) {
      // The source width is 1 here, so each byte of the BLOB becomes one national character of 3
      // bytes.
      if (const std::int32_t r = mdrmnt_c(held.data(), 1, dv_national_bytes * item.length,
                                          h.data() + holder_header_bytes, 0, kept, 1);
          r < 0) {
        return lob_host_code::wide_conversion + r;
      }
    } else {
      std::memset(held.data() + 1, ' ', static_cast<std::size_t>(item.length));
      std::memcpy(held.data() + 1, h.data() + holder_header_bytes, static_cast<std::size_t>(kept));
    }
    if (item.type == 12 || item.type == -3 || item.type == -9) item.returned_length = kept;
    return 0;
  }
  if (dv_binary_item(item.type) && (cls == server_class::binary || cls == server_class::varbinary)) {
    // At least one byte, so that a value of declared length 0 still has a buffer to convert into.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(e[sdv::at_length], 1)), 0);
    std::int32_t full = 0;
    conv::Value v{type, cls, e[sdv::at_length], 0, 1, const_cast<std::uint8_t*>(value)};
    std::int32_t vst = 0;
    // A varying value carries its own length, and a fixed one is as long as declared. The
    // conversion below gets no truncation flag, since its buffer takes the declared length;
    // truncation is judged afterwards from this number.
    full = conv::varying_class(cls) ? conv::varying_length(v, vst) : e[sdv::at_length];
    if (vst != 0) return conv::number_code(vst, false);
    const std::int32_t st = dv_convert(desc, true, bytes.data(), host_var::chars, static_cast<std::int32_t>(bytes.size()));
    if (st != 0) return st;
    held[0] = 0;
    const std::int32_t kept = std::min(full, item.length);
    // Binary items are padded with zero bytes, not blanks. Eight bytes into LENGTH 5 keep the
    // first five and raise the flag.
    std::memset(held.data() + 1, 0, static_cast<std::size_t>(item.length));
    std::memcpy(held.data() + 1, bytes.data(), static_cast<std::size_t>(kept));
    if (full > item.length) truncated = true;
    if (item.type == -3) item.returned_length = kept;
    return 0;
  }
  if (dv_text_item(item.type) && (cls == server_class::binary || cls == server_class::varbinary)) {
    // Bytes into characters as hexadecimal digits.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(e[sdv::at_length], 1)), 0);
    conv::Value v{type, cls, e[sdv::at_length], 0, 1, const_cast<std::uint8_t*>(value)};
    std::int32_t vst = 0;
    const std::int32_t full = conv::varying_class(cls) ? conv::varying_length(v, vst) : e[sdv::at_length];
    if (vst != 0) return conv::number_code(vst, false);
    const std::int32_t st = dv_convert(desc, true, bytes.data(), host_var::chars, static_cast<std::int32_t>(bytes.size()));
    if (st != 0) return st;
    held[0] = 0;
    std::int32_t overflow = 0;
    // Each byte gives two digits: 3 bytes make 6 digits, so an item of LENGTH 5 overflows and
    // shows RETURNED_LENGTH 5.
    debth1_c(&overflow, reinterpret_cast<char*>(held.data()), 1, item.length, bytes.data(), 0, full);
    if (overflow != 0) truncated = true;
    if (item.type == 12) item.returned_length = std::min(2 * full, item.length);
    return 0;
  }
  if (cls == server_class::number && (item.type == 1 || item.type == 12 || item.type == -8 || item.type == -9)) {
    // A number as text straight from its internal form.
    std::int32_t st = 0;
    std::int32_t shown = 0;
    descrcompletenumeric2_c(&st, &shown, held.data(), item.length, item.type, e[sdv::at_scale], value,
                            e[sdv::at_length], e[sdv::at_scale], type);
    // The text was made without decvp3_c, so the offset has to be moved here: precision 10 takes
    // 10 / 2 + 2 = 7 bytes. It moves before the status is tested, so a failed conversion passes
    // over the value too.
    decom3().assembled_input_length += e[sdv::at_length] / 2 + 2;
    if (st != 0) return conv::number_code(st, false);
    // Truncation is judged by the width the type can need and not by the digits at hand. A decimal
    // of precision 10 needs 12, so an item of LENGTH 11 raises the flag even for the number 42.
    const std::int32_t needed = e[sdv::at_length] + (conv::float_type(type) ? 7 : conv::integer_type(type) ? 1 : 2);
    if (item.length < needed) truncated = true;
    if (item.type == 12 || item.type == -9) item.returned_length = shown;
    return 0;
  }
  const bool national = dv_national_item(item.type);
  // The text must fit the longest of three cases. A value of length 200 needs 402, which leaves
  // room for two characters per byte.
  const std::int32_t room = std::max({dv_text_room, 2 * e[sdv::at_length] + 2, item.length + 1});
  std::vector<std::uint8_t> text(static_cast<std::size_t>(national ? 4 * (room + 1) : room + 1), 0);
  desc[value_desc::char_width] = national ? 4 : 1;
  if (const std::int32_t st =
          dv_convert(desc, true, text.data(), national ? host_var::wide_string : host_var::c_string, room, &truncated,
                     at.connection);
      st != 0) {
    return st;
  }
  if (dv_text_item(item.type)) {
    const auto count = static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(text.data()), text.size()));
    const std::int32_t kept = dv_put_chars(held, item.length, text.data(), count, truncated);
    if (item.type == 12) item.returned_length = kept;
    return 0;
  }
  std::int32_t count = 0;
  if (national) {
    count = 0;
    while (count < room) {
      std::uint32_t c = 0;
      // The buffer is an array of bytes, so each wide character is copied out rather than read
      // through a cast pointer.
      std::memcpy(&c, text.data() + 4 * static_cast<std::size_t>(count), 4);
      if (c == 0) break;
      ++count;
    }
    // Any character past LENGTH counts as truncation here, a blank included, unlike in
    // dv_put_chars.
    if (count > item.length) {
      truncated = true;
      // A new terminator at LENGTH makes the second conversion stop there.
      std::memset(text.data() + 4 * static_cast<std::size_t>(item.length), 0, 4);
      count = item.length;
    }
    if (item.type == -9) item.returned_length = count;
  }
  auto held_desc = dv_value_desc(form.server_type, form.length, form.scale, national ? 4 : 1);
  // Only now do the item's bytes become the value area. The first conversion had to read from the
  // reply, and the scope then lasts until the function returns.
  const ValueAreaScope scope(held.data(), static_cast<std::int32_t>(held.size()));
  const std::int32_t st =
      dv_convert(held_desc, false, text.data(), national ? host_var::wide_string : host_var::c_string, room);
  if (st != 0) return st;
  // The held decimal form can take numbers that the integer type cannot, so the range is checked
  // once the value is stored: 70000 fits the digits of a SMALLINT item but not its range.
  if (!national && ((item.type >= 4 && item.type <= 8) || item.type == -5)) {
    std::int32_t range = 0;
    decof2_c(&range, held.data(), 0, form.length, item.type);
    if (range != 0) return descriptor_code::out_of_range;
  }
  if (item.type == 9 || item.type == 10) {
    // The display width of the held type with the item's precisions.
    std::int32_t wst = 0;
    // Datetime server types start at 12, so subtracting 11 gives the codes mdrdtw_c takes, from 1
    // up. A failed lookup shows a RETURNED_LENGTH of 0.
    const std::int32_t width = mdrdtw_c(&wst, form.server_type - 11, item.datetime_precision, item.precision);
    item.returned_length = wst == 0 ? width : 0;
  }
  return 0;
}

// The statement of an input action: the cursor of a DYNAMIC OPEN, else the prepared statement.
std::int32_t dv_input_statement(std::int32_t& status, const std::int32_t* control, std::int32_t* area,
                                const std::int32_t* params, void* const* addresses) {
  std::int32_t statement = 0;
  std::int32_t identifier = area[0];
  if (dv_dynamic_open(control[0])) {
    deluc2_c(&status, &statement, &identifier, params, addresses, control[3]);
  } else {
    std::array<char, name_bytes> name{};
    std::int32_t length = 0;
    delus2_c(&status, &statement, &identifier, name.data(), &length, params, addresses, control[3],
             stmt_code::unknown_statement);
  }
  // A positive status is not an error for this lookup and is dropped, but a statement number of 0
  // still fails on the next line.
  if (status > 0) status = 0;
  if (status == 0 && statement == 0) status = stmt_code::unknown_statement;
  // The resolved identifier goes back to the caller only on success, so a failed lookup leaves the
  // area word as it was.
  if (status == 0) area[0] = identifier;
  return statement;
}

// Clears an item record as DESCRIBE does, keeping its LOB buffer out.
void dv_clear_item(DescriptorItem& t) {
  // The whole record is replaced, so the caller frees the item's LOB buffer first.
  t = DescriptorItem{};
  t.nullable = 0;
  t.indicator = 0;
  t.unnamed = 0;
}

// Fills one item from an entry of `descriptor`, whose names hold the entry's label; false for
// a type the areas cannot describe.
bool dv_fill_item(DescriptorItem& t, std::int32_t entry, std::int32_t descriptor) {
  const std::int32_t* e = record(entry);
  const std::int32_t code = std::abs(e[sdv::at_type]);
  const std::int32_t n = e[sdv::at_length];
  const std::int32_t scale = e[sdv::at_scale];
  // The entry's length word means precision for numbers and LENGTH for character and binary types,
  // hence two helpers.
  const auto number = [&](std::int32_t type) {
    t.type = type;
    t.precision = n;
    t.scale = scale;
  };
  const auto chars = [&](std::int32_t type) {
    t.type = type;
    t.length = n;
  };
  switch (code) {
    case 1: chars(1); break;
    case 2: number(3); break;
    case 31: number(2); break;
    case 3: case 28: number(-11); break;
    case 4: case 8: number(6); break;
    case 5: case 11: chars(12); break;
    case 6: case 29: number(4); break;
    case 7: case 30: number(5); break;
    case 9: number(7); break;
    case 10: number(8); break;
    case 32: case 33: number(-5); break;
    case 34: chars(-2); break;
    case 35: chars(-3); break;
    case 37: chars(30); break;
    case 38: chars(40); break;
    case 39: chars(-8); break;
    case 40: chars(-9); break;
    case 41: chars(-40); break;
    default:
      // Codes 12 to 14 become type 9 with datetime codes 1 to 3, and codes 15 to 27 become type 10
      // with codes 1 to 13.
      if (code >= 12 && code <= 27) {
        const bool date = code <= 14;
        t.type = date ? 9 : 10;
        t.datetime_code = date ? code - 11 : code - 14;
        std::int32_t status = 0;
        std::int32_t fraction = -1;
        std::int32_t leading = -1;
        // Copies, because mdrdtx_c takes their addresses. Its two results start at -1, and one
        // left negative is shown as precision 0.
        std::int32_t p = n;
        std::int32_t s = scale;
        mdrdtx_c(&status, code - 11, &fraction, &leading, &p, &s);
        t.precision = std::max(fraction, 0);
        t.datetime_precision = std::max(leading, 0);
        std::int32_t st = 0;
        const std::int32_t width = mdrdtw_c(&st, code - 11, t.datetime_precision, t.precision);
        t.length = st == 0 ? width : 0;
        break;
      }
      return false;
  }
  t.nullable = e[sdv::at_type] < 0 ? 1 : 0;
  // DESCRIBE supplies no data, so a filled item counts as NULL until a value is set.
  t.indicator = -1;
  const std::int32_t mode = dv_mode(entry);
  // The modes are numbered differently on the two sides: in 1 stays 1, out 2 becomes 4 and in-out
  // 3 becomes 2. The ordinal is the thousands of the flags, 2200 / 1000 = 2, and 0 for a result
  // column.
  t.parameter_mode = mode == 1 ? 1 : mode == 2 ? 4 : mode == 3 ? 2 : 0;
  t.parameter_ordinal = t.parameter_mode >= 1 ? e[sdv::at_flags] / 1000 : 0;
  std::int32_t label = 0;
  t.name.fill(' ');
  lrsndentlabel2_c(0, reinterpret_cast<std::uint8_t*>(t.name.data()), name_bytes, &label, dynde3(), entry, descriptor);
  // The label's reported length is limited to the field, which was filled with blanks beforehand,
  // so name_length never points past the name.
  t.name_length = std::clamp(label, 0, name_bytes);
  std::int32_t unnamed = 0;
  lrsndentunnamed2_c(&unnamed, dynde3(), entry);
  t.unnamed = unnamed;
  return true;
}

// DESCRIBE into an area: the input (true) or output entries.
void dv_describe(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                 bool input) {
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t handle = 0;
  desda2_c(&result, params, addresses, control[3], &handle, 0);
  if (result != 0) return;
  ItemArea* a = item_area(handle);
  if (a == nullptr) {
    result = descriptor_code::not_found;
    return;
  }
  // COUNT is cleared before the statement is looked up. A failure, or a statement with nothing to
  // describe, therefore leaves 0 and not the count of an earlier describe.
  a->count = 0;
  std::int32_t statement = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&result, &statement, &identifier, name.data(), &length, params, addresses, control[3], -14031);
  if (result > 0) result = 0;
  if (result != 0) return;
  if (statement == 0) {
    result = -14031;
    return;
  }
  area[0] = identifier;
  if (!compiled_for_use(control, statement, describe_code::not_prepared)) return;
  const std::int32_t type = record(statement)[stmt::type];
  const DvEntries e = dv_entries(statement);
  std::int32_t count = 0;
  std::int32_t first = 0;
  if (input) {
    if (!describes_inputs(type)) return;
    count = e.inputs;
    first = count > 0 ? dv_input_entry(e, 1) : 0;
  } else {
    if (!describes_outputs(type)) return;
    count = e.outputs;
    first = count > 0 ? dv_output_entry(e, 1) : 0;
  }
  // The entries lie one after another; the descriptor came from the engine, so the last of
  // them must be inside it before the fill walks there.
  if (count > 0 && (input ? dv_input_entry(e, count) : dv_output_entry(e, count)) == 0) {
    result = descriptor_code::unknown_type;
    return;
  }
  // COUNT takes the full number even when the area is smaller, so the program can see how many
  // items it needs. Three parameters in an area of MAX 2 leave COUNT 3, which the value moves then
  // refuse.
  a->count = count;
  deedi3_c(&result, count, e.descriptor, first, handle, 1);
  // COUNT can exceed MAX at this point, so the loop is bounded by both.
  if (input && result >= 0) {
    for (std::int32_t k = 0; k < std::min(a->count, a->max); ++k) a->items[static_cast<std::size_t>(k)].unnamed = 1;
  }
}

}  // namespace
}  // namespace tavik::hli

using namespace tavik::hli;

// Compares the area's COUNT with the number of values the statement returns, without moving any.
// On success the result is that number, so callers must not take a positive value for an error.
void dechc2_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t mode) {
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t handle = 0;
  desda2_c(&result, params, addresses, control[3], &handle, mode == 0 ? 0 : 2);
  if (result != 0) return;
  const ItemArea* a = item_area(handle);
  if (a == nullptr) {
    result = descriptor_code::not_found;
    return;
  }
  std::int32_t statement = 0;
  std::int32_t identifier = area[0];
  if (dv_dynamic_fetch(control[0])) {
    deluc2_c(&result, &statement, &identifier, params, addresses, control[3]);
  } else {
    std::array<char, name_bytes> name{};
    std::int32_t length = 0;
    delus2_c(&result, &statement, &identifier, name.data(), &length, params, addresses, control[3],
             stmt_code::unknown_statement - 69);
  }
  if (result > 0) result = 0;
  if (result != 0) return;
  if (statement == 0) {
    result = -14101;
    return;
  }
  if (a->count > a->max) {
    result = descriptor_code::count_above_max;
    return;
  }
  const DvEntries e = dv_entries(statement);
  // A CALL has its outputs among the parameters, so they are counted by mode: IN, OUT and INOUT
  // give 2. A negative count from the lookup is taken as 0.
  const std::int32_t wanted =
      e.call ? std::max(lrsndcountparm2_c(dynde3(), e.descriptor, e.section, 2), 0) : e.outputs;
  result = a->count == wanted ? a->count : descriptor_code::output_mismatch;
}

// Fills the area's items from count consecutive entries starting at first, then brings the
// remaining items and the data offsets in line. Filter 1 takes every entry, filter 2 leaves out
// the OUT parameters, and other filters leave out the IN parameters.
void deedi3_c(std::int32_t* status, std::int32_t count, std::int32_t descriptor, std::int32_t first,
              std::int32_t area, std::int32_t filter) {
  *status = 0;
  ItemArea* a = item_area(area);
  if (a == nullptr) {
    *status = descriptor_code::not_found;
    return;
  }
  std::int32_t described = count;
  if (count > a->max) {
    if (interface_record() == nullptr) {
      *status = hli_code::bad_interface_record;
      return;
    }
    // The area is still filled as far as it goes. The caller gets too_many_items together with a
    // warning bit, not an untouched area.
    described = a->max;
    dv_warning(dv_insufficient_items_bit);
    *status = descriptor_code::too_many_items;
  }
  const std::int32_t entry_words = tavik::statement_descriptor::entry_words;
  std::int32_t total = 0;
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < described; ++i) {
    const std::int32_t entry = first + i * entry_words;
    DescriptorItem& t = a->items[static_cast<std::size_t>(k)];
    // This has to come before the record is cleared, since clearing replaces the item together
    // with its buffer.
    descrfreelobiflob_c(area, k + 1);
    const std::int32_t mode = dv_mode(entry);
    const bool passes = filter == 1 || mode == 0 || mode == 3 || (filter == 2 ? mode == 1 : mode == 2);
    // An entry passed over does not advance k, so the filled items stay without gaps and k can end
    // below described.
    if (!passes) continue;
    // The mark is raised before the fill, so if an unknown type ends the loop here, the next
    // describe still knows this item was touched.
    a->cleared_from = std::max(a->cleared_from, k + 1);
    dv_clear_item(t);
    if (!dv_fill_item(t, entry, descriptor)) {
      *status = descriptor_code::unknown_type;
      return;
    }
    t.header_word = descriptor == 0 ? 0 : record(descriptor)[sdv::at_sections];
    // Offsets are running sums of item sizes in words, so each item's data starts where the one
    // before it ends.
    t.data_offset = total;
    total += item_words(t);
    ++k;
  }
  const std::int32_t filled = k;
  // Items past the filled ones are cleared only up to the mark, since those beyond it are still
  // clear. With mark 4 and one item filled, items 2 to 4 are cleared. Every remaining item still
  // gets its offset moved to the new end.
  for (; k < a->max; ++k) {
    DescriptorItem& t = a->items[static_cast<std::size_t>(k)];
    if (k < a->cleared_from) {
      descrfreelobiflob_c(area, k + 1);
      dv_clear_item(t);
    }
    t.data_offset = total;
  }
  a->cleared_from = filled;
  // The data area is rebuilt last, because its size depends on the total of all the filled items.
  reset_data_area(*a, total + a->max, a->max);
}

void dedip3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  dv_describe(control, area, params, addresses, true);
}

void dedop3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  dv_describe(control, area, params, addresses, false);
}

// Writes the items as input values at the running offset, which the caller has set to its start.
// Errors go into the code word. The note word tells a COUNT mismatch (2) from a statement that
// takes no input (1), and the caller treats only the first as a failure.
void decsd3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params, void* const* addresses,
              std::int32_t module, std::int32_t flag) {
  status[conv_status::code] = 0;
  status[conv_status::note] = 0;
  std::int32_t handle = 0;
  desda2_c(&status[conv_status::code], params, addresses, module, &handle, 0);
  if (status[conv_status::code] != 0) return;
  ItemArea* a = item_area(handle);
  if (a == nullptr) {
    status[conv_status::code] = descriptor_code::not_found;
    return;
  }
  if (a->count > a->max) {
    status[conv_status::code] = descriptor_code::count_above_max;
    return;
  }
  const DvEntries e = dv_entries(statement);
  const std::int32_t n = e.call ? std::max(lrsndcountparm2_c(dynde3(), e.descriptor, e.section, 1), 0) : e.inputs;
  // For IN a, OUT b and INOUT c, n is 2. Flag 0 expects 3 items because b has one that is not
  // sent, and flag 1 expects 2.
  const std::int32_t expected = e.call && flag == 0 ? e.inputs : n;
  if (a->count != expected) {
    status[conv_status::note] = 2;
    return;
  }
  if (n == 0) {
    status[conv_status::note] = 1;
    return;
  }
  std::int32_t item = 0;
  // The values are laid down one after another in entry order, so this order is also the layout of
  // the request.
  for (std::int32_t k = 1; k <= e.inputs; ++k) {
    const std::int32_t entry = dv_input_entry(e, k);
    if (entry == 0) break;
    const bool out_only = e.call && dv_mode(entry) == 2;
    if (out_only) {
      if (flag == 0) ++item;
      continue;
    }
    ++item;
    if (item > a->count) {
      status[conv_status::note] = 2;
      return;
    }
    // The item number and the place can differ: with flag 1, c is item 2 but place 3, and the LOB
    // number follows the place.
    const std::int32_t st =
        dv_item_to_value(*a, changed_item(*a, item), entry, DvPlace{record(statement)[stmt::identifier], k});
    if (st != 0) {
      status[conv_status::code] = st;
      return;
    }
  }
}

// Reads the values of a reply into the items, in the order the reply holds them, starting at the
// running offset. With flag 1 the area is the one the INTO operand names.
void decds3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params, void* const* addresses,
              std::int32_t module, std::int32_t flag) {
  status[conv_status::code] = 0;
  status[conv_status::note] = 0;
  status[conv_status::truncated] = 0;
  if (interface_record() == nullptr) {
    status[conv_status::code] = hli_code::bad_interface_record;
    return;
  }
  std::int32_t handle = 0;
  desda2_c(&status[conv_status::code], params, addresses, module, &handle, flag == 1 ? 2 : 0);
  if (status[conv_status::code] != 0) return;
  ItemArea* a = item_area(handle);
  if (a == nullptr) {
    status[conv_status::code] = descriptor_code::not_found;
    return;
  }
  const DvEntries e = dv_entries(statement);
  const std::int32_t n = e.call ? std::max(lrsndcountparm2_c(dynde3(), e.descriptor, e.section, 2), 0) : e.outputs;
  // A statement without outputs is fine with flag 0 whatever COUNT says, while with flag 1 an area
  // that expects items is a mismatch.
  if (n == 0) {
    if (flag == 1 && a->count > 0) status[conv_status::code] = descriptor_code::output_mismatch;
    return;
  }
  bool truncated = false;
  std::int32_t item = 0;
  const std::int32_t entries = e.call ? e.inputs : e.outputs;
  for (std::int32_t k = 1; k <= entries; ++k) {
    const std::int32_t entry = e.call ? dv_input_entry(e, k) : dv_output_entry(e, k);
    if (entry == 0) break;
    // The reply holds no value for an IN parameter, so the offset stays put. With flag 0 its item
    // is stepped over and keeps what it had.
    if (e.call && dv_mode(entry) == 1) {
      if (flag == 0) ++item;
      continue;
    }
    ++item;
    // COUNT may stand above MAX after a DESCRIBE, so both limits are needed before the item is
    // touched.
    if (item > a->count || item > a->max) {
      status[conv_status::code] = descriptor_code::output_mismatch;
      return;
    }
    const std::int32_t st = dv_value_to_item(*a, changed_item(*a, item), entry,
                                             DvPlace{record(statement)[stmt::identifier], k}, truncated);
    // Recorded before the error test, so a value that was cut and then failed reports both.
    if (truncated) status[conv_status::truncated] = -1;
    if (st != 0) {
      status[conv_status::code] = st;
      return;
    }
  }
}

// Assembles the input of an execute or open but does not send it: on success the statement is left
// pending, and the assembled values wait in the shared value area.
void dewpv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t flag) {
  std::int32_t& result = control[1];
  result = 0;
  Decom3& d = decom3();
  std::int32_t statement = dv_input_statement(result, control, area, params, addresses);
  if (result != 0 || statement == 0) return;
  // The value area may still hold the input of an earlier pending statement, so that one is dealt
  // with before the offset is reset. If that fails, nothing new is assembled.
  if (d.pending_statement != 0) {
    delop3_c(&result, d.pending_statement);
    if (result != 0) return;
  }
  if (!compiled_for_use(
          control, statement,
          dv_dynamic_open(control[0]) ? stmt_code::unknown_open : stmt_code::unknown_statement)) {
    return;
  }
  std::array<std::int32_t, conv_status::words> st{0, 1, 0, 0};
  d.assembled_input_length = 0;
  decsd3_c(st.data(), statement, params, addresses, control[3], flag);
  if (st[conv_status::code] < 0) {
    result = st[conv_status::code];
  } else if (st[conv_status::note] >= 2) {
    result = descriptor_code::input_count;
  } else {
    // The early return keeps assembled_input_length at the length just built, which belongs to the
    // pending statement.
    d.pending_statement = statement;
    d.pending_kind = pending_execute;
    return;
  }
  // Reached on failure only. It throws away the values written before the error, so a partly built
  // input does not count as assembled.
  d.assembled_input_length = 0;
}

void derpv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t flag) {
  std::int32_t& result = control[1];
  result = 0;
  if (interface_record() == nullptr) {
    result = hli_code::bad_interface_record;
    return;
  }
  std::int32_t statement = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&result, &statement, &identifier, name.data(), &length, params, addresses, control[3], -14101);
  if (result > 0) result = 0;
  if (result != 0) return;
  if (statement == 0) {
    result = -14101;
    return;
  }
  // A status kept from the server is passed on as the result, and no item is changed.
  if (const std::int32_t request = record(statement)[stmt::server_status]; request != 0) {
    result = request;
    return;
  }
  Decom3& d = decom3();
  std::array<std::int32_t, conv_status::words> st{0, conv_status::to_host, 0, 0};
  d.assembled_input_length = 0;
  decds3_c(st.data(), statement, params, addresses, control[3], flag);
  // The offset served as the read position and is put back to 0, so that it is not taken for the
  // length of an assembled input.
  d.assembled_input_length = 0;
  result = st[conv_status::code];
  // With an error the error code stands alone. The truncation warning is set only where the values
  // were delivered.
  if (st[conv_status::truncated] != 0 && result >= 0) dv_warning(dv_truncation_bit);
}

// Writes a number's text into a character or national item. It reads the number where it stands
// and does not move the running offset, which is left to the caller.
void descrcompletenumeric2_c(std::int32_t* status, std::int32_t* returned_length, std::uint8_t* target,
                             std::int32_t length, std::int32_t item_type, std::int32_t /*scale_marker*/,
                             const std::uint8_t* number, std::int32_t precision, std::int32_t scale,
                             std::int32_t server_type) {
  // The scale marker follows from the server type: the number's text takes the form of its type.
  *status = 0;
  *returned_length = 0;
  target[0] = 0;
  conv::Value v;
  v.type = std::abs(server_type);
  v.cls = server_type_class(v.type);
  v.length = precision;
  v.scale = scale;
  v.at = const_cast<std::uint8_t*>(number);
  constexpr std::int32_t widest = 60;
  std::array<std::uint8_t, widest> work{};
  // The text in the width its type needs, then as much of it as the item holds.
  std::int32_t needed = precision + (conv::float_type(v.type) ? 7 : conv::integer_type(v.type) ? 1 : 2);
  // Decimal precision 10 asks for 10 + 2 = 12 characters, and the clamp keeps the width inside the
  // 60-byte work buffer.
  const std::int32_t room = std::clamp(needed, 1, widest);
  *status = conv::number_text(v, work.data(), room, needed);
  if (*status != 0) return;
  std::int32_t from = 0;
  while (from < room && work[static_cast<std::size_t>(from)] == ' ') ++from;
  const std::int32_t count = room - from;
  if (item_type == 1) {
    // Right-aligned as the number's text is written.
    std::memset(target + 1, ' ', static_cast<std::size_t>(length));
    // In a fixed character item of LENGTH 5 the number 42 becomes three blanks and 42. When the
    // text is too long its first characters are kept and the end is lost.
    const std::int32_t kept = std::min(count, length);
    std::memcpy(target + 1 + (length - kept), work.data() + from, static_cast<std::size_t>(kept));
    *returned_length = length;
    return;
  }
  if (item_type == -8 || item_type == -9) {
    std::vector<std::uint8_t> wide(4 * static_cast<std::size_t>(length), 0);
    for (std::int32_t k = 0; k < length; ++k) {
      // Each character goes into the first byte of a zeroed 4-byte unit, and blanks fill up to
      // LENGTH before the whole is stored in the national form.
      wide[4 * static_cast<std::size_t>(k)] = k < count ? work[static_cast<std::size_t>(from + k)] : ' ';
    }
    conv::Value item{39, server_class::nchar, length, 0, 4, target};
    conv::put_text(item, wide.data(), length, 4);
  } else {
    std::memset(target + 1, ' ', static_cast<std::size_t>(length));
    // Left-aligned here: 42 in LENGTH 5 is stored with three blanks behind it, and the returned
    // length is 2.
    std::memcpy(target + 1, work.data() + from, static_cast<std::size_t>(std::min(count, length)));
  }
  *returned_length = std::min(count, length);
}

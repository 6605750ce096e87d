/*
 * Translates between statement descriptors, the SQLDA of a program and the input type list of a
 * statement record. In one direction a DESCRIBE finds the compiled statement, picks its outputs or
 * inputs, reports their number and, if the SQLDA has room, writes one entry for each. In the other
 * direction the types of host variables, given as parameters or in an SQLDA, become a list of
 * server type triples kept with the statement, which is then marked to be compiled again. Both
 * ways of giving the types share one routine that owns the record and list handling and calls back
 * to build the list. Errors are returned in control word 1.
 */
#include "client/hli/describe.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/params.h"
#include "client/hli/sqlda.h"
#include "client/hli/sqlda_access.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "types/cast/statement_descriptor.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"

namespace tavik::hli {
namespace {

namespace sdesc = tavik::statement_descriptor;

constexpr std::int32_t describe_sqlda_kind = 19;
constexpr std::int32_t describe_input_kind = 7;
constexpr std::int32_t describe_call_kind = 77;
constexpr std::int32_t describe_invalid_sqlda = -14301;
// The level from which national and varying texts have their own server type in the list.
constexpr std::int32_t describe_varying_level = 16;

// Level 0, the result without a connection, counts as an old level and selects the plain character
// type in text_type_at_level.
std::int32_t describe_level() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr ? 0 : c[conn::level];
}

// SQL type, length and the marker DESCRIBE leaves in sqldata of one descriptor entry.
struct SqlShape {
  std::int32_t sqltype = 0;
  std::int32_t sqllen = 0;
  enum class Data : std::uint8_t { character, number } data = Data::character;
};

// The display width of a datetime value of server type `type` stored with precision and scale.
std::int32_t datetime_display_width(std::int32_t type, std::int32_t precision, std::int32_t scale) {
  const std::int32_t code = type - 11;
  std::int32_t status = 0;
  std::int32_t fraction = -1;
  std::int32_t leading = -1;
  std::int32_t p = precision;
  std::int32_t s = scale;
  mdrdtx_c(&status, code, &fraction, &leading, &p, &s);
  if (status != 0) return -1;
  const std::int32_t width = mdrdtw_c(&status, code, leading, fraction);
  return status == 0 ? width : -1;
}

// The SQLDA shape of a server type; sqltype 0 when the SQLDA cannot describe it.
SqlShape sqlda_shape_of(std::int32_t type, std::int32_t n, std::int32_t scale) {
  using D = SqlShape::Data;
  switch (type) {
    case 1: case 34: return {452, n, D::character};
    case 5: return {448, n, D::character};
    case 11: case 35: return {456, n, D::character};
    // Precision 10 and scale 2 give 10 | (2 << 8) = 522. Above 18 digits the type is 1484 with the
    // same packing.
    case 2: case 31: return {n <= 18 ? 484 : 1484, n | ((scale & 0xFF) << 8), D::number};
    case 3: case 28:
      // Integers are sized by their decimal digits: up to 5 fit two bytes, up to 10 are given
      // four, and longer ones become type 1496, whose length is the number of digits.
      if (n <= 5) return {500, 2, D::number};
      if (n <= 10) return {496, 4, D::number};
      return {1496, n, D::number};
    case 4:
      if (n <= 7) return {480, 4, D::number};
      if (n <= 16) return {480, 8, D::number};
      return {1480, n, D::number};
    case 6: case 29: return {496, 4, D::number};
    case 7: case 30: return {500, 2, D::number};
    case 8: case 10: return {480, 8, D::number};
    case 9: return {480, 4, D::number};
    case 32: case 33: return n <= 10 ? SqlShape{492, 4, D::number} : SqlShape{1496, n, D::number};
    default:
      // The datetime types are shown as their text, so the program reads them as characters.
      if (type >= 12 && type <= 27) return {452, datetime_display_width(type, n, scale), D::character};
      return {};
  }
}

// Modes 1 and 2 ask whether a parameter takes part in input or output. Any other filter lets the
// entry pass, which is what statements other than calls use.
bool passes_filter(const std::int32_t* space, std::int32_t entry, std::int32_t filter) {
  if (filter == describe_filter::input) return lrsndparmmode2_c(space, entry, 1) != 0;
  if (filter == describe_filter::output) return lrsndparmmode2_c(space, entry, 2) != 0;
  return true;
}

// Finds the statement a DESCRIBE names; 0 with the status in the control record when none.
std::int32_t described_statement(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                                 void* const* addresses) {
  std::int32_t h = 0;
  // The lookup works on a copy of the identifier, so area word 0 keeps the caller's value when no
  // statement is found.
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&control[1], &h, &identifier, name.data(), &length, params, addresses, control[3],
           describe_code::not_prepared);
  if (h == 0) return 0;
  area[0] = identifier;
  return h;
}

void describe_into(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                   void* s, bool output) {
  control[1] = 0;
  std::int32_t h = described_statement(control, area, params, addresses);
  if (h == 0 || !compiled_for_use(control, h, describe_code::not_prepared)) return;
  std::memcpy(static_cast<char*>(s) + TAVIK_SQLDA_SQLDAID, "SQLDA   ", 8);
  interface_record()[iface::last_call_statement] = record(h)[stmt::identifier];
  // The count is set to 0 before the type is examined. A statement without outputs or inputs, or
  // without a section, thus ends as a successful DESCRIBE with no entries, and a count from
  // earlier use of the SQLDA does not survive.
  sqlda::put<std::int16_t>(s, TAVIK_SQLDA_SQLD, 0);
  const std::int32_t type = record(h)[stmt::type];
  if (!(output ? describes_outputs(type) : describes_inputs(type))) return;
  const std::int32_t allocated = std::max(sqlda::allocated(s), 0);
  // The byte size follows from the entries the program allocated, not from the number described.
  sqlda::put<std::int32_t>(s, TAVIK_SQLDA_SQLDABC, TAVIK_SQLDA_ENTRY_BYTES * allocated + TAVIK_SQLDA_HEADER_BYTES);
  const std::int32_t desc = record(h)[stmt::descriptor];
  const std::int32_t* space = dynde3();
  std::int32_t section = 0;
  if (desc != 0) lrsndsndstmnth2_c(&section, space, desc, 1);
  if (section == 0) return;
  const std::int32_t* sec = record(section);
  std::int32_t needed = 0;
  std::int32_t first = 0;
  std::int32_t walked = 0;
  std::int32_t filter = describe_filter::all;
  // A call keeps its input and output parameters in one list. All of them are walked and the
  // filter skips the others: with three parameters of which one is an output, needed is 1 and
  // walked is 3, so an SQLDA with one entry is enough.
  if (sec[sdesc::at_type_code] == describe_call_kind) {
    needed = std::max(lrsndcountparm2_c(space, desc, section, output ? 2 : 1), 0);
    walked = sec[sdesc::at_inputs];
    lrsndsndentinth2_c(&first, space, desc, section, 1);
    filter = output ? describe_filter::output : describe_filter::input;
  } else {
    needed = output ? sec[sdesc::at_outputs] : sec[sdesc::at_inputs];
    walked = needed;
    if (output) {
      lrsndsndentnth2_c(&first, space, desc, section, 1);
    } else {
      lrsndsndentinth2_c(&first, space, desc, section, 1);
    }
  }
  // The number needed is stored even if the SQLDA is too small, so that the program can compare it
  // with its allocation, provide more entries and describe again. The comparison below uses the
  // uncut number, not the one limited to the 16-bit field.
  sqlda::put<std::int16_t>(s, TAVIK_SQLDA_SQLD, static_cast<std::int16_t>(std::min(needed, 32767)));
  // Too few entries is not an error here: the status stays as it is and no entry is written. This
  // test also protects dedes3_c, which does not check the room in the SQLDA itself.
  if (allocated < needed || needed == 0 || first == 0) return;
  dedes3_c(&control[1], walked, desc, first, s, filter);
}

// A server type triple of the input type list.
struct InputTypeTriple {
  std::int32_t type = 0;  // 0: no server type
  std::int32_t length = 0;
  // The floating types carry -1 here instead of a scale.
  std::int32_t scale = 0;
};

std::int32_t text_type_at_level(std::int32_t level, std::int32_t below, std::int32_t from) {
  return level < describe_varying_level ? below : from;
}

// The fourth word of the parameter entry serves as the scale of the decimal types 2 and 3 and is
// ignored for the others. Types 6 and 7 are told apart by their length alone: 8 bytes give 16
// digits, 4 bytes give 7, and any other length has no server type.
InputTypeTriple input_type_of_host(std::int32_t host, std::int32_t length, std::int32_t fourth, std::int32_t level) {
  switch (host) {
    case 1: case -1: case -8: return {1, length, 0};
    case 2: case 3: return {2, length, fourth};
    case 4: case -5: return {3, 10, 0};
    case 5: return {3, 5, 0};
    case 6: case 7:
      if (length == 8) return {4, 16, -1};
      if (length == 4) return {4, 7, -1};
      return {};
    case 25: return {3, 19, 0};
    case 30: return {37, length, 0};
    case 40: return {38, length, 0};
    case -40: return {41, length, 0};
    case -9: return {text_type_at_level(level, 1, 11), length, 0};
    case -3: case -2: return {text_type_at_level(level, 1, 11), length, 0};
    default: return {};
  }
}

InputTypeTriple input_type_of_sqlvar(std::int32_t sqltype, std::int32_t sqllen, std::int32_t level) {
  // The length was read as a signed 16-bit number. Masking it keeps a set top bit from spreading
  // into the scale taken from the high byte below.
  const std::int32_t bytes = sqllen & 0xFFFF;
  // Clearing the two low bits folds the nullable form into its base type, so 497 is handled as
  // 496. The case labels work because they are multiples of four.
  switch (sqltype & ~3) {
    case 448: case 452: case 460: return {1, sqllen, 0};
    case 456: return {11, sqllen, 0};
    case 464: return {text_type_at_level(level, 1, 11), sqllen, 0};
    case 480:
      if (sqllen == 8) return {4, 16, -1};
      if (sqllen == 4) return {4, 7, -1};
      return {};
    // This undoes the packing of sqlda_shape_of: 522 is 0x20A, giving precision 10 and scale 2.
    case 484: return {2, bytes & 0xFF, bytes >> 8};
    case 492: case 496: return {3, 10, 0};
    case 500: return {3, 5, 0};
    default: return {};
  }
}

// The input type list as it is built: the count word and the triples, or the code that
// refuses it.
struct InputTypeList {
  // The count may exceed the number of triples, since a parameter list also counts operands that
  // are not input variables. A nonzero refused code discards the list, whatever triples were
  // collected before it.
  std::int32_t count = 0;
  std::vector<InputTypeTriple> triples;
  std::int32_t refused = 0;
};

// Gives the statement record `h` (0: a new record for the identifier in area word 0) the input
// type list that `build` makes, as the list of the current ident context. A record that context
// owns already keeps the list it has: the list is built once for a statement and context.
template <class Build>
void store_input_types(std::int32_t* control, std::int32_t* area, std::int32_t h, Build build) {
  const std::int32_t* c = current_connection_record();
  if (c == nullptr) {
    control[1] = hli_code::not_connected;
    return;
  }
  const std::int32_t owner = c[conn::current_context];
  if (h == 0) {
    deustmallocate2_c(&h, area[0], owner, interface_record()[iface::current_connection], control);
    if (h == 0) {
      control[1] = hli_code::area_exhausted;
      return;
    }
  } else {
    if (record(h)[stmt::name_kind] == 1) {
      control[1] = describe_code::statement_in_use;
      return;
    }
    // This returns before build is called, so operands that would be refused are not even looked
    // at when the context already owns the record.
    if (record(h)[stmt::owner] == owner) return;
    // The new context is passed while the record still names the old owner; the owner word is
    // replaced just after.
    derus3_c(h, owner);
  }
  record(h)[stmt::owner] = owner;
  if (record(h)[stmt::input_types] != 0) release(record(h)[stmt::input_types]);
  // The word is cleared as soon as the old list is released. A refused build or a failed
  // allocation then leaves no reference to released storage.
  record(h)[stmt::input_types] = 0;
  const InputTypeList made = build();
  const auto triples = static_cast<std::int32_t>(made.triples.size());
  // The size is one count word, three words for each possible triple and one end word, in bytes. A
  // count of 3 with 2 triples reserves 4 * (9 + 2) = 44 bytes, of which words 0 to 7 are filled.
  const std::int32_t list = made.refused != 0 ? 0 : allocate(4 * (3 * std::max(made.count, triples) + 2));
  if (list == 0) {
    std::int32_t ignored = 0;
    derca3(&ignored, &h);
    area[0] = 0;
    control[1] = made.refused != 0 ? made.refused : hli_code::area_exhausted;
    return;
  }
  std::int32_t* w = record(list);
  w[0] = made.count;
  for (std::int32_t k = 0; k < triples; ++k) {
    const InputTypeTriple& t = made.triples[static_cast<std::size_t>(k)];
    w[1 + 3 * k] = t.type;
    w[2 + 3 * k] = t.length;
    w[3 + 3 * k] = t.scale;
  }
  // The end mark stands where the type of a next triple would be. It is needed because the count
  // word may be larger than the number of triples.
  w[1 + 3 * triples] = -1;
  record(h)[stmt::input_types] = list;
  // The state is changed last, when the list is in place, so that the statement is compiled again
  // with the new types.
  record(h)[stmt::state] = stmt_state::compile_again;
}

}  // namespace

StatementShape statement_shape(std::int32_t identifier) {
  const std::int32_t statement = find_statement(identifier);
  if (statement == 0) return {};
  const std::int32_t type = record(statement)[stmt::type];
  // A call with parameters counts as having inputs without its input count being asked; for other
  // types that take inputs the count decides. An unknown identifier gives the default shape.
  return {type, describes_inputs(type) && (call_with_parameters(type) || input_count(statement) > 0)};
}

}  // namespace tavik::hli

using namespace tavik::hli;

// Describes the outputs; deduv3 below takes the same path for the inputs.
void dedsl3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
            void* sqlda) {
  describe_into(control, area, params, addresses, sqlda, true);
}

void deduv3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
            void* sqlda) {
  describe_into(control, area, params, addresses, sqlda, false);
}

// Entries written before a failure stay in the SQLDA, so its contents count only when the status
// is 0. The caller must provide room for every entry that passes the filter.
void dedes3_c(std::int32_t* status, std::int32_t count, std::int32_t descriptor, std::int32_t first_entry,
              void* s, std::int32_t filter) {
  *status = 0;
  const std::int32_t* space = dynde3();
  const std::int32_t* desc = record(descriptor);
  const std::int32_t step = desc[sdesc::at_entry_words];
  // Positions are computed in 64 bits, so a large step or count cannot wrap around and slip past
  // the end test. A step smaller than an entry is refused too, as the fields read below would
  // reach into the next one.
  const std::int64_t end = std::int64_t{descriptor} + desc[sdesc::at_size];
  std::int32_t target = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int64_t at = first_entry + std::int64_t{step} * k;
    if (step < sdesc::entry_words || at + step > end) {
      *status = describe_code::type_unsupported;
      return;
    }
    const auto entry = static_cast<std::int32_t>(at);
    // A skipped entry does not advance target, so the described ones stand side by side in the
    // SQLDA.
    if (!passes_filter(space, entry, filter)) continue;
    const std::int32_t* e = record(entry);
    // The sign of the stored type marks a nullable column. Type -3 with length 10 is shaped as
    // type 3, giving 496, and is then stored as 497.
    const std::int32_t type = std::abs(e[sdesc::at_type]);
    const SqlShape shape = sqlda_shape_of(type, e[sdesc::at_length], e[sdesc::at_scale]);
    if (shape.sqltype == 0) {
      *status = describe_code::type_unsupported;
      return;
    }
    // Lengths and precision bytes that do not fit their 16-bit field are not stored cut.
    const bool packed = shape.sqltype == 484 || shape.sqltype == 1484;
    // A packed length may use all 16 bits, because the scale fills the upper byte; a plain one has
    // to stay a positive signed number. A datetime width of -1 ends here as well.
    if ((!packed && (shape.sqllen < 0 || shape.sqllen > 32767)) || (packed && shape.sqllen > 0xFFFF)) {
      *status = describe_code::store_failed;
      return;
    }
    std::uint8_t* v = sqlda::entry(s, TAVIK_SQLDA_ENTRY_BYTES, target++);
    sqlda::put<std::int16_t>(v, TAVIK_SQLVAR_SQLTYPE, static_cast<std::int16_t>(shape.sqltype + (e[sdesc::at_type] < 0 ? 1 : 0)));
    sqlda::put<std::uint16_t>(v, TAVIK_SQLVAR_SQLLEN, static_cast<std::uint16_t>(shape.sqllen));
    sqlda::put<std::int32_t>(v, TAVIK_SQLVAR_SQLLEN + 2, 0);
    if (shape.data == SqlShape::Data::character) {
      sqlda::put<std::uint64_t>(v, TAVIK_SQLVAR_SQLDATA, TAVIK_SQLVAR_CHARACTER_MARK);
    } else {
      sqlda::put<std::uint64_t>(v, TAVIK_SQLVAR_SQLDATA, 0);
      sqlda::put<std::uint64_t>(v, TAVIK_SQLVAR_SQLIND, 0);
      // For numbers the indicator field carries precision and scale in its first two bytes. It is
      // cleared first so that the remaining bytes are zero. Character entries leave this field
      // alone.
      v[TAVIK_SQLVAR_SQLIND] = static_cast<std::uint8_t>(e[sdesc::at_length]);
      v[TAVIK_SQLVAR_SQLIND + 1] = static_cast<std::uint8_t>(e[sdesc::at_scale]);
    }
    std::array<std::uint8_t, TAVIK_SQLVAR_NAME_BYTES> name{};
    name.fill(' ');
    std::int32_t length = 0;
    lrsndentlabel2_c(0, name.data(), TAVIK_SQLVAR_NAME_BYTES, &length, space, entry, descriptor);
    if (length < 0) {
      name.fill(' ');
      length = 0;
    }
    // The length is limited because the name field holds no more than TAVIK_SQLVAR_NAME_BYTES. The
    // whole field is copied below, with blanks behind a shorter name.
    sqlda::put<std::int16_t>(v, TAVIK_SQLVAR_SQLNAMEL, static_cast<std::int16_t>(std::min<std::int32_t>(length, TAVIK_SQLVAR_NAME_BYTES)));
    std::memcpy(v + TAVIK_SQLVAR_SQLNAME, name.data(), name.size());
  }
}

// Takes the types from an SQLDA when one is among the parameters and passes the work to dewdi3;
// otherwise the parameters themselves are described. The position found counts from 1, hence the
// index less one for its address.
void dewdh3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  control[1] = 0;
  std::int32_t index = 0;
  if (deppi2_c(params, addresses, describe_sqlda_kind, 1, &index) > 0) {
    const void* s = index > 0 ? addresses[index - 1] : nullptr;
    if (s == nullptr) {
      control[1] = param_code::null_address;
      return;
    }
    dewdi3(control, area, s);
    return;
  }
  std::int32_t h = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t name_length = 0;
  std::int32_t looked = 0;
  // The status goes to a local word because a statement that is not prepared is no error here: it
  // gets a new identifier and a record holding just the types. Any other failure is handed to the
  // caller.
  delus2_c(&looked, &h, &identifier, name.data(), &name_length, params, addresses, control[3],
           describe_code::not_prepared);
  if (h == 0 && looked != describe_code::not_prepared) {
    control[1] = looked;
    return;
  }
  if (h == 0) {
    area[0] = decom3().next_statement_identifier++;
    interface_record()[iface::last_call_statement] = area[0];
  } else {
    area[0] = identifier;
  }
  store_input_types(control, area, h, [params] {
    // The count word counts every operand; only the input host variables are described.
    InputTypeList l;
    l.count = std::max(params[0], 0);
    const std::int32_t level = describe_level();
    for (std::int32_t p = 1; p <= l.count; ++p) {
      const std::int32_t* e = param_entry(params, p);
      if (e[param::kind] != describe_input_kind) continue;
      const InputTypeTriple t = input_type_of_host(e[param::type], e[param::length], e[param::fourth], level);
      if (t.type == 0) {
        l.refused = describe_code::no_server_type;
        return l;
      }
      l.triples.push_back(t);
    }
    return l;
  });
}

// An identifier of 0 or less is replaced by a new one. A positive one that is not found keeps its
// number, and store_input_types creates the record under it.
void dewdi3(std::int32_t* control, std::int32_t* area, const void* s) {
  control[1] = 0;
  std::int32_t h = 0;
  if (area[0] <= 0) {
    area[0] = decom3().next_statement_identifier++;
    interface_record()[iface::last_call_statement] = area[0];
  } else {
    h = find_statement(area[0]);
  }
  store_input_types(control, area, h, [s] {
    // Only the entries the SQLDA holds are read, and the count word counts what is read.
    InputTypeList l;
    const std::int32_t allocated = std::max(sqlda::allocated(s), 0);
    // The used count is the program's own, so it is held between 0 and the allocation. A count of
    // 0 is accepted and gives a list of just the count word and the end mark.
    l.count = allocated == 0 ? 0 : std::clamp(sqlda::used(s), 0, allocated);
    const std::int32_t stride = sqlda::entry_stride(s);
    // Without a stride the entries cannot be located. With nothing to read it does not matter, so
    // an empty SQLDA passes.
    if (l.count > 0 && stride == 0) {
      l.refused = describe_invalid_sqlda;
      return l;
    }
    const std::int32_t level = describe_level();
    for (std::int32_t k = 0; k < l.count; ++k) {
      const std::uint8_t* v = sqlda::entry(s, stride, k);
      const std::int32_t sqltype = sqlda::get<std::int16_t>(v, TAVIK_SQLVAR_SQLTYPE);
      const std::int32_t sqllen = sqlda::get<std::int16_t>(v, TAVIK_SQLVAR_SQLLEN);
      // The range ends at 503 because the two low bits are cleared later, which makes 500 to 503
      // one type. The types 1480, 1484 and 1496 that DESCRIBE can return lie outside it and are
      // refused as input.
      const InputTypeTriple t =
          sqltype < 448 || sqltype > 503 ? InputTypeTriple{} : input_type_of_sqlvar(sqltype, sqllen, level);
      if (t.type == 0) {
        l.refused = describe_code::no_server_type;
        return l;
      }
      l.triples.push_back(t);
    }
    return l;
  });
}

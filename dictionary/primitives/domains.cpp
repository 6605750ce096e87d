// The catalog row primitives of collations, sequences and domains (domains.h): each checks
// and translates its arguments, moves them into its statement's parameters and runs it in
// its own slot.
//
// Choices:
// - A name longer than 128 bytes or of negative length, and a collation piece longer than
//   800 characters, is refused with -19089 rather than cut.
// - A collation piece's type, a number, is stored as its decimal digits in COLLATION_TYPE.
// - ddgcd1_c past the last piece answers 0 with empty outputs, never the last piece again.
// - dddse1 and ddddo1_c drop by schema when a schema is given, by id otherwise: the caller's
//   id holds the last one dropped between the calls of a schema's cursor.
// - ddgetcheck1_c reads a long clause's pieces by further runs of its statement within the
//   one call, until it holds the length the first piece gives.
// - A domain's collation and character set are stored as its description gives them.
#include "dictionary/primitives/domains.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>

#include "dictionary/primitives/frame.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/typecodes/type_codes.h"
#include "rows_images.h"

// The members' own names live in a namespace of their own, apart from the other primitives'
// sources that a unity build compiles with this one.
namespace tavik::dictionary::primitives::domain_rows {
namespace {

namespace rec = records;
namespace rows = img::rows;
using primitives::Bytes;

constexpr std::int32_t store_piece_slot = 126;
constexpr std::int32_t pieces_slot = 130;
constexpr std::int32_t find_collation_slot = 131;
constexpr std::int32_t drop_collation_slot = 127;

constexpr std::int32_t insert_sequence_slot = 86;
constexpr std::int32_t get_sequence_slot = 85;
constexpr std::int32_t drop_sequence_slot = 88;

constexpr std::int32_t insert_domain_slot = 5;
constexpr std::int32_t get_domain_slot = 21;
constexpr std::int32_t list_domains_slot = 120;
constexpr std::int32_t drop_default_slot = 117;
constexpr std::int32_t insert_check_slot = 104;
constexpr std::int32_t get_check_slot = 119;
constexpr std::int32_t drop_check_slot = 121;
constexpr std::int32_t drop_domain_slot = 30;

constexpr Image store_piece_image{rows::icssct, rows::ics_n, rows::icsstg, rows::ics_m};
constexpr Image pieces_image{rows::gcdsct, rows::gcd_n, rows::gcdstg, rows::gcd_m};
constexpr Image find_collation_image{rows::gcisct, rows::gci_n, rows::gcistg, rows::gci_m};
constexpr Image drop_collation_image{rows::dcssct, rows::dcs_n, rows::dcsstg, rows::dcs_m};
constexpr Image insert_sequence_image{rows::isesct, rows::ise_n, rows::isestg, rows::ise_m};
constexpr Image get_sequence_image{rows::gsesct, rows::gse_n, rows::gsestg, rows::gse_m};
constexpr Image drop_sequence_image{rows::dsesct, rows::dse_n, rows::dsestg, rows::dse_m};
constexpr Image insert_domain_image{rows::idosct, rows::ido_n, rows::idostg, rows::ido_m};
constexpr Image get_domain_image{rows::gdosct, rows::gdo_n, rows::gdostg, rows::gdo_m};
constexpr Image list_domains_image{rows::getdomainsct, rows::getdomain_n, rows::getdomainstg, rows::getdomain_m};
constexpr Image drop_default_image{rows::dropdomaindefaultsct, rows::dropdomaindefault_n,
                                   rows::dropdomaindefaultstg, rows::dropdomaindefault_m};
constexpr Image insert_check_image{rows::idhsct, rows::idh_n, rows::idhstg, rows::idh_m};
constexpr Image get_check_image{rows::getchecksct, rows::getcheck_n, rows::getcheckstg, rows::getcheck_m};
constexpr Image drop_check_image{rows::dchsct, rows::dch_n, rows::dchstg, rows::dch_m};
constexpr Image drop_domain_image{rows::ddosct, rows::ddo_n, rows::ddostg, rows::ddo_m};

// Parameters 1, 3 and 5 of the name lookups take the path (Call::path), 7 the name.
constexpr std::int32_t path_parameter = 1;
constexpr std::int32_t path_name_parameter = 7;

constexpr std::size_t national_bytes = dictionary::national_bytes;

using primitives::name_of;
using primitives::text_of;

// An in-row text (a default, a check clause) of `length` characters in its stored form:
// nullopt for none; when it is too long for its column (its rows are elsewhere) one blank
// for a default, nullopt for a clause.
enum class LongText { blank, null };
constexpr std::int32_t in_row_characters = 400;
constexpr std::array<std::uint8_t, national_bytes> national_blank{0, 0, ' '};
std::optional<Bytes> in_row_text(const std::uint8_t* text, std::int32_t length, LongText long_text) {
  if (length < 1 || text == nullptr) return std::nullopt;
  if (length > in_row_characters) {
    if (long_text == LongText::null) return std::nullopt;
    return Bytes(national_blank);
  }
  return Bytes(text, static_cast<std::size_t>(length) * national_bytes);
}

// Whether output k holds a value (its indicator byte is not NULL's).
bool present(const Call& call, std::int32_t k) {
  constexpr std::uint8_t null_indicator = 0xFF;
  const std::span<const std::uint8_t> stored = call.raw(k);
  return !stored.empty() && stored.front() != null_indicator;
}

// Copies national text output k (its length output k + 1, at most `limit` characters) in
// its stored form into a caller's buffer; its length in characters, 0 for NULL.
std::int32_t take_national(const Call& call, std::int32_t k, std::int32_t limit, std::uint8_t* buffer) {
  if (!present(call, k)) return 0;
  const std::span<const std::uint8_t> stored = call.raw(k);
  const std::int32_t characters = std::clamp(call.integer(k + 1).value_or(0), 0, limit);
  std::copy_n(stored.begin() + 1, static_cast<std::size_t>(characters) * national_bytes, buffer);
  return characters;
}

// A type name or interval qualifier output as the blank-padded field the type codes read.
using TypeField = std::array<std::uint8_t, typecodes::name_field_bytes>;
TypeField type_field(const Call& call, std::int32_t k) {
  TypeField field{};
  field.fill(' ');
  if (const auto text = call.fixed(k)) std::copy_n(text->begin(), std::min(text->size(), field.size()), field.begin());
  return field;
}

// 1 when a yes/no output says "YES".
std::int32_t flag_of(const Call& call, std::int32_t k) {
  const auto text = call.fixed(k);
  return text && !text->empty() && text->front() == 'Y' ? 1 : 0;
}

using primitives::accept;

// The drops of one object a call by id, or of every object of a schema as a cursor: with a
// schema the status word tells a first call from the next (*id then holds the object
// dropped before); a drop by id is one call. *id the object dropped.
void drop_by_id_or_schema(std::int32_t* status, std::int32_t slot, const Image& image, std::int32_t* id,
                          const std::uint8_t* schema, std::int32_t schema_length) {
  const bool by_schema = schema_length != 0;
  if (!by_schema) status[0] = 1;
  Call call(status, slot, image, Start::cursor);
  const auto s = name_of(schema, schema_length);
  if (!accept(call, s && (by_schema || *id != 0))) return;
  call.integer(1, by_schema ? 0 : *id).varying(2, *s);
  if (call.run() == 0) *id = call.integer(1).value_or(0);
}

}  // namespace
}  // namespace tavik::dictionary::primitives::domain_rows

namespace pr = tavik::dictionary::primitives;
namespace drw = tavik::dictionary::primitives::domain_rows;

// --- Collations ------------------------------------------------------------------------------------

TAVIK_API void ddics1_c(std::int32_t* status, const std::int32_t* piece_record, const std::uint8_t* text,
                        std::int32_t text_length) {
  namespace cp = drw::rec::collation_piece;
  pr::Call call(status, drw::store_piece_slot, drw::store_piece_image);
  const auto piece = drw::text_of(text, text_length, cp::piece_characters, drw::national_bytes);
  if (!drw::accept(call, piece.has_value())) return;
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.begin(), digits.end(), piece_record[cp::type]).ptr;
  const auto type = pr::as_bytes({digits.data(), static_cast<std::size_t>(end - digits.begin())});
  call.integer(1, piece_record[cp::collation]).integer(2, piece_record[cp::sequence]).fixed(3, type);
  call.integer(4, piece_record[cp::from_collation]).integer(5, piece_record[cp::characters]);
  call.integer(6, piece_record[cp::offset]).national(7, *piece).run();
}

TAVIK_API void ddgcd1_c(std::int32_t* status, std::int32_t collation, std::uint8_t* text, std::int32_t* text_length,
                        std::int32_t* total_length) {
  pr::Call call(status, drw::pieces_slot, drw::pieces_image, pr::Start::cursor);
  call.integer(1, collation);
  if (call.run() != 0) return;
  // Past the last piece both outputs are NULL.
  *total_length = call.integer(1).value_or(0);
  *text_length = drw::take_national(call, 2, drw::rec::collation_piece::piece_characters, text);
}

TAVIK_API void ddgci1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t flag, std::int32_t* id) {
  pr::Call call(status, drw::find_collation_slot, drw::find_collation_image);
  const auto s = drw::name_of(schema, schema_length);
  const auto n = drw::name_of(name, flag != 0 ? name_length : 0);
  if (!drw::accept(call, s && n)) return;
  call.varying(1, *s).varying(3, *n);
  if (flag != 0) call.integer(5, flag);
  else call.null(5);
  if (call.run() == 0) *id = call.integer(1).value_or(0);
}

TAVIK_API void dddcs1_c(std::int32_t* status, std::int32_t collation) {
  pr::Call call(status, drw::drop_collation_slot, drw::drop_collation_image);
  call.integer(1, collation).run();
}

// --- Sequences -------------------------------------------------------------------------------------

TAVIK_API void ddise1_c(std::int32_t* status, std::int32_t mode, std::int32_t sequence,
                        const std::int32_t* definition, std::int32_t current) {
  namespace sd = drw::rec::sequence_definition;
  pr::Call call(status, drw::insert_sequence_slot, drw::insert_sequence_image);
  const bool known = mode == sd::new_sequence || mode == sd::new_current_value;
  if (!drw::accept(call, known && (mode != sd::new_sequence || definition != nullptr))) return;
  call.integer(1, mode).integer(2, sequence);
  if (mode == sd::new_sequence) {
    call.integer(3, definition[sd::start]).integer(4, definition[sd::maximum]).integer(5, definition[sd::increment]);
    call.fixed(6, pr::as_bytes(definition[sd::unique] != 0 ? pr::yes : pr::no)).integer(7, definition[sd::cycles]);
  } else {
    call.null(3).null(4).null(5).null(6).null(7);
  }
  call.integer(8, current).run();
}

TAVIK_API void ddgse1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* id) {
  pr::Call call(status, drw::get_sequence_slot, drw::get_sequence_image, pr::Start::open_code);
  const auto s = drw::name_of(schema, schema_length);
  const auto n = drw::name_of(name, name_length);
  if (drw::accept(call, s && n && !n->empty())) {
    call.path(drw::path_parameter, status[1], *s);
    if (call.varying(drw::path_name_parameter, *n).run() == 0) *id = call.integer(1).value_or(0);
  }
}

TAVIK_API void dddse1(std::int32_t* status, std::int32_t* sequence, const std::uint8_t* schema,
                      const std::int32_t* schema_length) {
  drw::drop_by_id_or_schema(status, drw::drop_sequence_slot, drw::drop_sequence_image, sequence, schema,
                             *schema_length);
}

// --- Domains ---------------------------------------------------------------------------------------

TAVIK_API void ddido1_c(std::int32_t* status, const std::int32_t* domain_record, const std::uint8_t* default_text,
                        std::int32_t default_length) {
  namespace nd = drw::rec::new_domain;
  namespace tc = tavik::dictionary::typecodes;
  pr::Call call(status, drw::insert_domain_slot, drw::insert_domain_image);
  std::int32_t code = domain_record[nd::type];
  std::array<std::uint8_t, tc::name_field_bytes> type_name{};
  std::array<std::uint8_t, tc::name_field_bytes> qualifier{};
  const bool known = code >= tc::first_code && code <= tc::last_code;
  if (!drw::accept(call, known)) return;
  ddndt2_c(tc::code_to_name, &code, type_name.data(), qualifier.data());
  const bool interval = code >= tc::interval_year && code <= tc::interval_minute_to_second;
  const bool datetime = code >= tc::date && code <= tc::interval_minute_to_second;
  const bool large_object = code >= tc::binary_large_object && code <= tc::national_char_large_object;
  const bool text = code == tc::character || code == tc::character_varying ||
                    (code >= tc::binary && code <= tc::national_character_varying);
  const std::int32_t length = domain_record[nd::length];
  call.integer(1, domain_record[nd::id]).integer(2, domain_record[nd::collation]);
  call.integer(3, domain_record[nd::charset]).fixed(4, type_name);
  if (interval) call.fixed(5, qualifier);
  else call.null(5);
  if (large_object) {
    const std::int64_t large = pr::from_words(domain_record[nd::length_high], length);
    call.bigint(6, large).bigint(7, large);
  } else if (text) {
    constexpr std::int32_t octets_a_national_character = 4;
    const bool national = code == tc::national_character || code == tc::national_character_varying;
    call.bigint(6, length).bigint(7, national ? std::int64_t{octets_a_national_character} * length : length);
  } else {
    call.null(6).null(7);
  }
  if (!text && !datetime) {
    constexpr std::int32_t radix = 10;
    call.integer(8, domain_record[nd::precision]).integer(9, domain_record[nd::scale]).integer(10, radix);
  } else {
    call.null(8).null(9).null(10);
  }
  if (datetime) call.integer(11, domain_record[nd::datetime_precision]);
  else call.null(11);
  if (interval) call.integer(12, domain_record[nd::interval_precision]);
  else call.null(12);
  call.integer(13, domain_record[nd::internal_length]);
  if (const auto in_row = drw::in_row_text(default_text, default_length, drw::LongText::blank)) call.national(14, *in_row);
  else call.null(14);
  call.fixed(16, pr::as_bytes(domain_record[nd::any_constraint] != 0 ? pr::yes : pr::no));
  call.fixed(17, pr::as_bytes(domain_record[nd::level2_approved] != 0 ? pr::yes : pr::no)).run();
}

TAVIK_API void ddgdo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* domain_record,
                        std::uint8_t* default_text) {
  namespace df = drw::rec::domain_found;
  const std::int32_t open_code = status[0];
  pr::Call call(status, drw::get_domain_slot, drw::get_domain_image, pr::Start::open_code);
  const auto s = drw::name_of(schema, schema_length);
  const auto n = drw::name_of(name, name_length);
  if (drw::accept(call, s && n && !n->empty())) {
    call.path(drw::path_parameter, status[1], *s);
    if (call.varying(drw::path_name_parameter, *n).run() == 0) {
      const auto type_name = drw::type_field(call, 3);
      const auto qualifier = drw::type_field(call, 4);
      const auto length = pr::to_words(call.bigint(5).value_or(0));
      const std::array<std::int32_t, 6> values = {length[0],
                                                  length[1],
                                                  call.integer(6).value_or(0),
                                                  call.integer(7).value_or(0),
                                                  call.integer(8).value_or(0),
                                                  call.integer(9).value_or(0)};
      std::array<std::int32_t, 3> triple{};
      ddeps1(type_name.data(), qualifier.data(), values.data(), triple.data());
      domain_record[df::id] = call.integer(1).value_or(0);
      domain_record[df::collation] = call.integer(2).value_or(0);
      domain_record[df::type] = triple[0];
      domain_record[df::size] = triple[1];
      domain_record[df::decimals] = triple[2];
      domain_record[df::internal_length] = call.integer(10).value_or(0);
      domain_record[df::default_length] =
          drw::take_national(call, 11, drw::in_row_characters, default_text);
      domain_record[df::any_constraint] = drw::flag_of(call, 13);
      domain_record[df::level2_approved] = drw::flag_of(call, 14);
    }
  }
  call.keep_open_code(open_code);
}

TAVIK_API void ddgetdomain1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                              std::int32_t* domain) {
  pr::Call call(status, drw::list_domains_slot, drw::list_domains_image, pr::Start::cursor);
  if (!call.ok()) return;
  if (!call.continuing()) {
    const auto s = drw::name_of(schema, schema_length);
    if (!drw::accept(call, s.has_value())) return;
    call.varying(1, *s);
  }
  if (call.run() == 0) *domain = call.integer(1).value_or(0);
}

TAVIK_API void dddropdomaindefault1_c(std::int32_t* status, std::int32_t domain) {
  pr::Call call(status, drw::drop_default_slot, drw::drop_default_image);
  call.integer(1, domain).run();
}

TAVIK_API void ddidh1_c(std::int32_t* status, const std::int32_t* check_record, const std::uint8_t* clause,
                        std::int32_t clause_length) {
  namespace dc = drw::rec::domain_check;
  pr::Call call(status, drw::insert_check_slot, drw::insert_check_image);
  const auto yes_no = [](std::int32_t flag) { return pr::as_bytes(flag != 0 ? pr::yes : pr::no); };
  call.integer(1, check_record[dc::domain]).integer(2, check_record[dc::constraint]);
  call.fixed(3, yes_no(check_record[dc::deferrable])).fixed(4, yes_no(check_record[dc::initially_deferred]));
  if (const auto in_row = drw::in_row_text(clause, clause_length, drw::LongText::null)) call.national(5, *in_row);
  else call.null(5);
  call.run();
}

TAVIK_API void ddgetcheck1_c(std::int32_t* status, std::int32_t domain, std::int32_t* constraint, std::uint8_t* text,
                             std::int32_t* text_length) {
  namespace cc = drw::rec::check_clause;
  constexpr std::int32_t id_out = 1;
  constexpr std::int32_t in_row_out = 2;
  constexpr std::int32_t piece_out = 4;
  constexpr std::int32_t whole_length_out = 6;
  const std::int32_t mode = status[0];
  if (mode != cc::length_only && mode != cc::text) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  // The statement runs as a cursor: a long clause comes one source piece a run.
  status[0] = 1;
  pr::Call call(status, drw::get_check_slot, drw::get_check_image, pr::Start::cursor);
  if (call.integer(1, mode).integer(2, domain).integer(3, *constraint).run() != 0) return;
  const std::int32_t id = call.integer(id_out).value_or(0);
  std::int32_t length = 0;
  if (drw::present(call, in_row_out)) {
    length = mode == cc::text ? drw::take_national(call, in_row_out, drw::in_row_characters, text)
                              : call.integer(in_row_out + 1).value_or(0);
  } else if (drw::present(call, piece_out)) {
    length = std::max(call.integer(whole_length_out).value_or(0), 0);
    if (mode == cc::text) {
      const auto at = [&](std::int32_t characters) { return text + static_cast<std::size_t>(characters) * drw::national_bytes; };
      std::int32_t held = drw::take_national(call, piece_out, length, at(0));
      while (held < length) {
        status[0] = 0;
        pr::Call next(status, drw::get_check_slot, drw::get_check_image, pr::Start::cursor);
        if (next.run() != 0) return;
        const std::int32_t piece = drw::take_national(next, piece_out, length - held, at(held));
        // A piece without text would never reach the length.
        if (piece == 0) return next.finish(pr::code::inconsistent);
        held += piece;
      }
    }
  }
  *constraint = id;
  *text_length = length;
}

TAVIK_API void dddch1_c(std::int32_t* status, std::int32_t constraint) {
  pr::Call call(status, drw::drop_check_slot, drw::drop_check_image);
  call.integer(1, constraint).run();
}

TAVIK_API void ddddo1_c(std::int32_t* status, std::int32_t* domain, const std::uint8_t* schema,
                        std::int32_t schema_length) {
  drw::drop_by_id_or_schema(status, drw::drop_domain_slot, drw::drop_domain_image, domain, schema, schema_length);
}

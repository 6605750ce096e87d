// The catalog row primitives of stored routines, long texts and stored syntax trees
// (routines.h).
//
// Choices:
// - A long text is stored one piece a run of its statement, so that a duplicate piece stops
//   the storing with the pieces before it kept.
// - ddicd1_c replaces a tree or text stored before: it deletes the old rows first, since
//   keeping old pieces beside new ones would mix two trees. A piece that still finds its key
//   is passed over, and the call answers 0 as long as no error occurs.
// - A path value (source type 5) is moved as national characters of three bytes each; bytes
//   beyond the last whole character are zero-filled.
#include "dictionary/primitives/routines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "dictionary/compreaders/reader_support.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/typecodes/type_codes.h"
#include "rows_images.h"
#include "runtime/platform/identity.h"

// The file's own names lie in a namespace of their own, apart from the other primitives'
// files that share a unity batch.
namespace tavik::dictionary::primitives::routine_rows {
namespace {

namespace rows = img::rows;
namespace lt = long_text;

// The pair a pr::Call is built from. The calls below set their parameters by bare number, so those
// numbers and the image named here have to change together.
struct Primitive {
  std::int32_t slot;
  Image image;
};
constexpr Primitive syntax_tree{1, {rows::icdsct, rows::icd_n, rows::icdstg, rows::icd_m}};
constexpr Primitive long_source{71, {rows::isosct, rows::iso_n, rows::isostg, rows::iso_m}};
constexpr Primitive source_piece{108, {rows::usosct, rows::uso_n, rows::usostg, rows::uso_m}};
constexpr Primitive column_default{47, {rows::gdfsct, rows::gdf_n, rows::gdfstg, rows::gdf_m}};
constexpr Primitive object_use{73, {rows::iorsct, rows::ior_n, rows::iorstg, rows::ior_m}};
constexpr Primitive statement_use{129, {rows::pcrsct, rows::pcr_n, rows::pcrstg, rows::pcr_m}};
constexpr Primitive find_module{66, {rows::gmosct, rows::gmo_n, rows::gmostg, rows::gmo_m}};
constexpr Primitive module_row{68, {rows::imosct, rows::imo_n, rows::imostg, rows::imo_m}};
constexpr Primitive drop_module{69, {rows::dmosct, rows::dmo_n, rows::dmostg, rows::dmo_m}};
constexpr Primitive module_routines{76, {rows::gmrsct, rows::gmr_n, rows::gmrstg, rows::gmr_m}};
constexpr Primitive module_piece{78, {rows::gmdsct, rows::gmd_n, rows::gmdstg, rows::gmd_m}};
constexpr Primitive module_piece_text{79, {rows::umdsct, rows::umd_n, rows::umdstg, rows::umd_m}};
constexpr Primitive module_shrunk{80, {rows::ufosct, rows::ufo_n, rows::ufostg, rows::ufo_m}};
constexpr Primitive routine_row{70, {rows::irosct, rows::iro_n, rows::irostg, rows::iro_m}};
// Functions run the same statement image as procedures but under a slot of their own. A change to
// the parameters of routine_row therefore reaches functions too.
constexpr Primitive function_row{83, routine_row.image};
constexpr Primitive specific_name{107, {rows::isnsct, rows::isn_n, rows::isnstg, rows::isn_m}};
constexpr Primitive parameter_row{72, {rows::ipasct, rows::ipa_n, rows::ipastg, rows::ipa_m}};
constexpr Primitive drop_procedure{74, {rows::drosct, rows::dro_n, rows::drostg, rows::dro_m}};
// Shares the image of drop_procedure under its own slot; the kind text in parameter 6 is what
// tells the two apart.
constexpr Primitive drop_function{84, drop_procedure.image};
constexpr Primitive qualified_object{67, {rows::gqosct, rows::gqo_n, rows::gqostg, rows::gqo_m}};

// This kind and the next go through object_kind, whose answer is dereferenced without a test, so
// both must stay kinds that object_kind has a text for.
constexpr std::int32_t procedure_kind = 11;
constexpr std::int32_t function_kind = 12;
// Access code k stands at k - 1, so the order of the texts is part of what callers pass: code 3
// stores READS SQL DATA.
constexpr std::array<std::string_view, 4> data_access_kinds = {"NO SQL", "CONTAINS SQL", "READS SQL DATA",
                                                               "MODIFIES SQL DATA"};
// Object kinds ddgqo1_c refuses: columns, shadows and generated objects have no name of their
// own to look for.
constexpr std::array<std::int32_t, 3> unnamed_kinds = {8, 9, 20};
constexpr Primitive trigger_row{81, {rows::itrsct, rows::itr_n, rows::itrstg, rows::itr_m}};
constexpr Primitive drop_trigger{82, {rows::dtrsct, rows::dtr_n, rows::dtrstg, rows::dtr_m}};
constexpr Primitive trigger_column{134, {rows::itrcsct, rows::itrc_n, rows::itrcstg, rows::itrc_m}};
constexpr Primitive trigger_table{122, {rows::gttsct, rows::gtt_n, rows::gttstg, rows::gtt_m}};

// The texts of a trigger's codes, code k at k - 1.
constexpr std::array<std::string_view, 3> trigger_events = {"INSERT", "UPDATE", "DELETE"};
// Read in both directions: dditr1_c turns a code into its text and dddtr1_c turns the stored text
// back into a code. Reordering the entries would change the meaning of both; INSTEAD OF is code 2
// either way.
constexpr std::array<std::string_view, 3> trigger_timings = {"BEFORE", "INSTEAD OF", "AFTER"};
constexpr std::array<std::string_view, 2> trigger_orientations = {"STATEMENT", "ROW"};
// The code of UPDATE in trigger_events (index 1, plus 1). It has to follow when that array is
// reordered, since dditr1_c compares the raw event code with it.
constexpr std::int32_t update_event = 2;
constexpr std::int32_t name_buffer_bytes = 128;

// The longest text a MODULES, ROUTINES or TRIGGERS row holds itself, in characters.
constexpr std::int32_t row_text_characters = 400;

// The object kinds ddior1_c takes for the user and for the used object.
constexpr std::array<std::int32_t, 11> user_kinds = {2, 4, 6, 7, 10, 11, 12, 13, 16, 18, 22};
// The two lists differ: 4, 16 and 22 are allowed as users alone, 14 as a used object alone. Each
// entry must have a text in object_kind, because ddior1_c dereferences that answer once the lists
// have let a kind pass.
constexpr std::array<std::int32_t, 9> used_kinds = {2, 6, 7, 10, 11, 12, 13, 14, 18};

// Source type k stands at k - 1, so type 5 is PATH. The primitives that handle routine texts alone
// name entry 0 directly, which ties ROUTINE to the first place.
constexpr std::array<std::string_view, 6> source_types = {"ROUTINE", "VIEW", "CHECK", "DEFAULT", "PATH", "STATEMENT"};
// Stands in for the column name of a text that belongs to no column. Storing and reading both pass
// this one blank, so a row is found again under the same key.
constexpr std::string_view blank = " ";

// ddicd1_c's statement modes and the open code after which its statement is released.
constexpr std::int32_t clear_stored = 1;
// Passed as parameter 1 of the same statement that clear_stored starts: one clearing run, then one
// run in this mode for each piece.
constexpr std::int32_t store_piece = 2;
constexpr std::int32_t release_code = -2;

// The text of `code` in `texts`, or nullopt outside it.
std::optional<std::string_view> text_of(std::span<const std::string_view> texts, std::int32_t code) {
  // Tested before the cast, so zero and negative codes do not turn into huge indexes. With three
  // texts, codes 1 to 3 pass, while 0 and 4 give nullopt.
  if (code < 1 || code > static_cast<std::int32_t>(texts.size())) return std::nullopt;
  return texts[static_cast<std::size_t>(code - 1)];
}
// The code of a blank-padded `text` in `texts`, 0 when it is none of them.
std::int32_t code_of(std::span<const std::string_view> texts, std::span<const std::uint8_t> text) {
  // The view keeps the length of the column, padding included; the next line cuts the blanks at
  // the end. "AFTER" followed by five blanks becomes "AFTER" and gives 3. For an all-blank or
  // empty text find_last_not_of gives npos, which plus 1 wraps to 0, so the text becomes empty,
  // matches no entry and gives 0.
  std::string_view t(reinterpret_cast<const char*>(text.data()), text.size());
  t = t.substr(0, t.find_last_not_of(' ') + 1);
  const auto at = std::ranges::find(texts, t);
  return at == texts.end() ? 0 : static_cast<std::int32_t>(at - texts.begin()) + 1;
}

bool listed(std::span<const std::int32_t> kinds, std::int32_t kind) {
  return std::ranges::find(kinds, kind) != kinds.end();
}

// A zero or negative length gives an empty span, so a negative length does not become a huge
// size_t and the bytes are not read.
std::span<const std::uint8_t> bytes_of(const std::uint8_t* bytes, std::int32_t length) {
  return {bytes, static_cast<std::size_t>(length > 0 ? length : 0)};
}

// The pieces of a text of `length` units (characters or bytes), `piece` units each: the
// offset and length of each. An empty text has one empty piece when `empty_piece`.
struct Piece {
  // Counted in the caller's unit, not necessarily bytes; whoever uses a piece multiplies by the
  // size of the unit.
  std::int32_t offset;
  std::int32_t length;
};
// Cuts from the front, and the last piece takes the rest: length 10 with pieces of 4 gives {0,4},
// {4,4}, {8,2}. The piece size must be above zero, or the loop would not advance.
std::vector<Piece> pieces(std::int32_t length, std::int32_t piece, bool empty_piece) {
  std::vector<Piece> out;
  for (std::int32_t at = 0; at < length; at += piece) out.push_back({at, std::min(piece, length - at)});
  if (out.empty() && empty_piece) out.push_back({0, 0});
  return out;
}

}  // namespace
}  // namespace tavik::dictionary::primitives::routine_rows

namespace pr = tavik::dictionary::primitives;
namespace rr = tavik::dictionary::primitives::routine_rows;

// Stores one text as rows numbered from 1, each through a Call of its own, and returns at the
// first code other than 0. The offset counts characters, except for a path, where both offset and
// length count bytes.
TAVIK_API void ddiso1_c(std::int32_t* status, std::int32_t source_id, std::int32_t type, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, const std::uint8_t* column,
                        std::int32_t column_length) {
  namespace lt = pr::long_text;
  // The type has to be checked before it indexes source_types below; a refused call returns before
  // a statement is run.
  if (type < 1 || type > static_cast<std::int32_t>(rr::source_types.size()) || offset < 0 || length < 0) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  const std::string_view type_text = rr::source_types[static_cast<std::size_t>(type - 1)];
  const std::span<const std::uint8_t> column_name =
      column_length < 1 ? pr::as_bytes(rr::blank) : rr::bytes_of(column, column_length);
  std::vector<rr::Piece> parts;
  std::vector<std::uint8_t> path;
  if (type == pr::source_type::path) {
    // One row of the bytes as given, padded to whole characters.
    path.assign(text + offset, text + offset + length);
    // Rounds up to whole characters: with three bytes each, 4 bytes become (4 + 2) / 3 * 3 = 6,
    // the last two being zero. Without this the division on the next line would drop the bytes of
    // a partial character.
    path.resize((path.size() + lt::character_bytes - 1) / lt::character_bytes * lt::character_bytes, 0);
    // A path stays one row however long it is, and the part's length is in characters, as for the
    // other types. An empty path still gives a row, of length 0.
    parts.push_back({0, static_cast<std::int32_t>(path.size()) / lt::character_bytes});
  } else {
    // The true keeps an empty text from vanishing: it gets one row with an empty piece and the
    // length 0.
    parts = rr::pieces(length, lt::piece_characters, true);
  }
  // For a path the offset was already used up by the copy, so the base is the copy itself. For the
  // other types the offset is turned from characters into bytes here.
  const std::uint8_t* base = type == pr::source_type::path ? path.data() : text + offset * lt::character_bytes;
  std::int32_t sequence = 1;
  for (const rr::Piece& part : parts) {
    pr::Call call(status, rr::long_source.slot, rr::long_source.image);
    call.integer(1, source_id).varying(2, column_name).fixed(4, pr::as_bytes(type_text)).integer(5, sequence);
    // Offset and length of the part are both in characters, hence the two multiplications; the
    // span itself is in bytes.
    const auto piece = rr::bytes_of(base + part.offset * lt::character_bytes, part.length * lt::character_bytes);
    if (type == pr::source_type::path) {
      // The path's bytes are no characters (blanks and 255 fill it): they are kept as they
      // are, which a move of national characters would refuse.
      call.binary(7, piece).integer(8, part.length);
    } else {
      // Parameter 8 is not set beside a national value; the binary branch above has to give the
      // length in characters itself.
      call.national(7, piece);
    }
    // The length of the whole text stands in the first row alone, and the later rows carry NULL.
    // It is the length as the caller gave it: a path of 4 bytes has 4 here, though its padded
    // piece counts 2 characters.
    if (sequence == 1) {
      call.integer(6, length);
    } else {
      call.null(6);
    }
    if (call.run() != 0) return;
    ++sequence;
  }
}

TAVIK_API void dduso1_c(std::int32_t* status, std::int32_t source_id, std::int32_t type, const std::uint8_t* text,
                        std::int32_t length, std::int32_t sequence) {
  namespace lt = pr::long_text;
  namespace mode = pr::source_piece_mode;
  // The entry value of status[0] is the mode, not an old result. It is taken before the Call is
  // built on the same record.
  const std::int32_t entry = status[0];
  // Routine texts are the one type taken here, which is why the statement below can name
  // source_types[0] outright.
  if (type != pr::source_type::routine || (entry != mode::add_piece && entry != mode::record_length) || length < 0) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  // When a length is recorded, the text parameter stays empty and `text` is not read; `length` is
  // then just the number passed as parameter 9. When a piece is added, it is also the size of that
  // piece in characters.
  const std::int32_t text_characters = entry == mode::add_piece ? length : 0;
  pr::Call call(status, rr::source_piece.slot, rr::source_piece.image);
  call.integer(1, entry)
      .integer(2, source_id)
      .varying(3, pr::as_bytes(rr::blank))
      .fixed(5, pr::as_bytes(rr::source_types[0]))
      .integer(6, entry == mode::add_piece ? sequence : 1)
      .national(7, rr::bytes_of(text, text_characters * lt::character_bytes))
      .integer(9, length)
      .run();
}

// Version 0 is source text, moved as national characters; any other version is a tree, moved as
// bytes. Both use one statement, where parameter 6 takes the text and parameter 8 the tree, and
// the one not in use gets an empty span.
TAVIK_API void ddicd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t version, std::int32_t length,
                        const std::uint8_t* text) {
  namespace lt = pr::long_text;
  // On entry status[0] holds the open code for the statement. It is saved here because it steers
  // each run, while status[0] is written again at the end with the result.
  const std::int32_t open_code = status[0];
  if (length < 0) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  std::int32_t platform = 0;
  mdrcsl(&platform);
  const bool source = version == 0;
  // The false makes a length of 0 give no pieces, so such a call just deletes what was stored.
  const std::vector<rr::Piece> parts = rr::pieces(length, source ? lt::piece_characters : lt::tree_piece_bytes, false);
  // Bytes per unit of the pieces: their offsets are characters for source text and already bytes
  // for a tree.
  const std::int32_t unit = source ? lt::character_bytes : 1;
  // One run of the statement; the slot keeps the caller's open code for the next one, and
  // the last run releases the statement when the caller asks for that.
  const auto run = [&](std::int32_t mode, std::int32_t sequence, const rr::Piece& part, bool last) {
    // Each run gets a fresh record with the caller's open code, so the result of one run does not
    // become the open code of the next. status[1] is carried along unchanged.
    std::array<std::int32_t, 2> record{open_code, status[1]};
    pr::Call call(record.data(), rr::syntax_tree.slot, rr::syntax_tree.image, pr::Start::open_code);
    const std::span<const std::uint8_t> bytes = rr::bytes_of(text + part.offset * unit, part.length * unit);
    call.integer(1, mode).integer(2, version).integer(3, object_id).integer(4, sequence);
    // The total length goes with piece 1 alone. The clearing run has sequence 0 and so passes NULL
    // like the later pieces.
    if (sequence == 1) {
      call.integer(5, length);
    } else {
      call.null(5);
    }
    call.national(6, source ? bytes : std::span<const std::uint8_t>{})
        .binary(8, source ? std::span<const std::uint8_t>{} : bytes)
        .integer(9, platform);
    // Kept in a variable so that the answer is the code of the run itself, whatever the release or
    // the keeping of the open code does afterwards.
    const std::int32_t result = call.run();
    // Releasing waits for the last run because the runs before it still need the statement; until
    // then the open code is put back for the next one.
    if (last && open_code == rr::release_code) {
      call.release();
    } else {
      call.keep_open_code(open_code);
    }
    return result;
  };
  // When there are no pieces, this clearing run is also the last one and has to do the release.
  std::int32_t result = run(rr::clear_stored, 0, {0, 0}, parts.empty());
  std::int32_t sequence = 1;
  for (const rr::Piece& part : parts) {
    // Negative codes alone end the storing. A positive code from the clearing run or from a piece
    // lets the next piece go on.
    if (result < 0) break;
    // Sequences start at 1, so the last piece is the one whose sequence equals the count: with
    // three pieces, the run with sequence 3.
    result = run(rr::store_piece, sequence, part, sequence == static_cast<std::int32_t>(parts.size()));
    ++sequence;
  }
  status[0] = result < 0 ? result : 0;
}

// Joins the pieces of a column's default into `text`, asking for sequence 1, 2, 3 and so on until
// none is found. No buffer size is passed, so the caller must provide room for the whole default.
// With no piece at all the call still answers 0 and leaves *length as it was, so the caller should
// set it beforehand.
TAVIK_API void ddgdf1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::uint8_t* text, std::int32_t* length) {
  namespace lt = pr::long_text;
  std::int32_t written = 0;
  for (std::int32_t sequence = 1;; ++sequence) {
    pr::Call call(status, rr::column_default.slot, rr::column_default.image);
    call.integer(1, table_id).varying(2, rr::bytes_of(column, column_length)).integer(4, sequence);
    const std::int32_t result = call.run();
    // Code 1 means there is no piece with this sequence, which is the normal end of the text; the
    // 0 written after the loop replaces it.
    if (result == 1) break;
    // Any other code ends the call, and the pieces copied before it stay in `text`.
    if (result != 0) return;
    // The whole length is taken from the first piece alone.
    if (sequence == 1) *length = call.integer(1).value_or(0);
    // The stored piece behind its indicator byte, as long as its length field says.
    const std::span<const std::uint8_t> stored = call.raw(2);
    const std::int32_t characters = call.integer(3).value_or(0);
    // Takes the smaller of what is there and what the length field says. With 31 stored bytes and
    // 8 characters of three bytes, that is min(30, 24) = 24. The test for empty keeps size() - 1
    // from wrapping round, and the max keeps a negative length from becoming a huge one.
    const std::size_t bytes = std::min(stored.empty() ? 0 : stored.size() - 1,
                                       static_cast<std::size_t>(std::max(characters, 0) * lt::character_bytes));
    if (bytes > 0) std::copy_n(stored.begin() + 1, bytes, text + written);
    // Counts bytes, not characters, because it is the offset in `text` where the next piece is
    // appended.
    written += static_cast<std::int32_t>(bytes);
  }
  status[0] = 0;
}

TAVIK_API void ddior1_c(std::int32_t* status, std::int32_t user_id, std::int32_t user_kind, std::int32_t used_id,
                        std::int32_t used_kind) {
  // Both lists are checked first, so the dereferenced object_kind answers below are reached with
  // listed kinds alone.
  if (!rr::listed(rr::user_kinds, user_kind) || !rr::listed(rr::used_kinds, used_kind)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rr::object_use.slot, rr::object_use.image);
  // The used object goes in as parameters 1 and 2 and the user as 3 and 4, the reverse of the
  // argument order. Swapping them would record the dependency backwards.
  call.integer(1, used_id)
      .fixed(2, pr::as_bytes(*pr::object_kind(used_kind)))
      .integer(3, user_id)
      .fixed(4, pr::as_bytes(*pr::object_kind(user_kind)))
      .run();
}

TAVIK_API void ddpcr1_c(std::int32_t* status, std::int32_t object_id) {
  pr::Call call(status, rr::statement_use.slot, rr::statement_use.image);
  call.integer(1, object_id).run();
}

TAVIK_API void ddgmo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length) {
  // The caller learns the answer from the status alone; no output of the statement is read here.
  pr::Call call(status, rr::find_module.slot, rr::find_module.image);
  call.schema(1, rr::bytes_of(schema, schema_length)).varying(3, rr::bytes_of(name, name_length)).run();
}

TAVIK_API void ddimo1_c(std::int32_t* status, std::int32_t module_id, std::int32_t /*unused*/,
                        std::int32_t default_schema_id, std::int32_t length, const std::uint8_t* text) {
  namespace lt = pr::long_text;
  pr::Call call(status, rr::module_row.slot, rr::module_row.image);
  call.integer(1, module_id).integer(2, default_schema_id).integer(3, length);
  // A text of exactly 400 characters still goes into the row; from 401 on the text is NULL and the
  // row keeps just its length in parameter 3.
  if (length > rr::row_text_characters) {
    call.null(4);
  } else {
    call.national(4, rr::bytes_of(text, length * lt::character_bytes));
  }
  call.run();
}

TAVIK_API void dddmo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id) {
  namespace md = pr::module_drop;
  // On entry status[0] selects the drop mode. It is read and checked before the Call takes over
  // the same record.
  const std::int32_t mode = status[0];
  if (mode != 0 && mode != md::by_id && mode != md::of_schema) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rr::drop_module.slot, rr::drop_module.image, pr::Start::cursor);
  // *module_id is input as well as output: its value goes in as parameter 4 in every mode, so it
  // must be set before the call.
  call.integer(1, mode).schema(2, rr::bytes_of(schema, schema_length)).integer(4, *module_id);
  // On any code but 0 the caller's *module_id keeps its value.
  if (call.run() != 0) return;
  *module_id = call.integer(1).value_or(0);
}

TAVIK_API void ddgmr1_c(std::int32_t* status, std::int32_t module_id, std::int32_t* routine_id, std::int32_t* kind) {
  pr::Call call(status, rr::module_routines.slot, rr::module_routines.image, pr::Start::cursor);
  // Each call hands out at most one routine; with a code other than 0 neither output is written.
  if (call.integer(1, module_id).run() != 0) return;
  *routine_id = call.integer(1).value_or(0);
  *kind = call.integer(2).value_or(0);
}

// Fetches one piece of a module's text. The buffer must hold piece_characters * character_bytes
// bytes; the number of bytes copied is not reported, and bytes beyond a shorter piece are left as
// they were.
TAVIK_API void ddgmd1_c(std::int32_t* status, std::int32_t module_id, std::int32_t sequence, std::uint8_t* buffer) {
  namespace lt = pr::long_text;
  pr::Call call(status, rr::module_piece.slot, rr::module_piece.image);
  call.integer(1, module_id)
      .varying(2, pr::as_bytes(rr::blank))
      .fixed(4, pr::as_bytes(rr::source_types[0]))
      .integer(5, sequence);
  if (call.run() != 0) return;
  // The stored bytes behind the indicator byte.
  const std::span<const std::uint8_t> stored = call.raw(1);
  // The first stored byte is the indicator, hence the minus 1; an empty value is handled apart
  // because 0 - 1 would wrap to a huge size. The cap of one full piece bounds what is written to
  // the buffer.
  const std::size_t bytes = std::min(stored.empty() ? 0 : stored.size() - 1,
                                     static_cast<std::size_t>(lt::piece_characters * lt::character_bytes));
  // The start is moved past the indicator only if there is one; on an empty value that step would
  // leave the range.
  std::copy_n(stored.begin() + (stored.empty() ? 0 : 1), bytes, buffer);
}

// Replaces the text of one piece, found by the same blank column name and ROUTINE type that
// ddgmd1_c reads with. At most piece_characters characters of `text` are passed on, so a longer
// text has to come piece by piece.
TAVIK_API void ddumd1_c(std::int32_t* status, std::int32_t module_id, std::int32_t sequence,
                        const std::uint8_t* text, std::int32_t length) {
  namespace lt = pr::long_text;
  pr::Call call(status, rr::module_piece_text.slot, rr::module_piece_text.image);
  call.integer(1, module_id)
      .varying(2, pr::as_bytes(rr::blank))
      .fixed(4, pr::as_bytes(rr::source_types[0]))
      .integer(5, sequence)
      .national(6, rr::bytes_of(text, std::min(length, lt::piece_characters) * lt::character_bytes))
      .run();
}

TAVIK_API void ddufo1_c(std::int32_t* status, std::int32_t module_id, std::int32_t offset, std::int32_t removed,
                        std::int32_t new_length, std::int32_t first_piece) {
  pr::Call call(status, rr::module_shrunk.slot, rr::module_shrunk.image);
  call.integer(1, module_id)
      .integer(2, offset)
      .integer(3, removed)
      .integer(4, new_length)
      .integer(5, first_piece)
      .run();
}

namespace tavik::dictionary::primitives::routine_rows {
namespace {

// ROUTINES row of a procedure or a function.
void insert_routine(std::int32_t* status, const Primitive& primitive, std::int32_t kind, std::int32_t routine_id,
                    std::int32_t module_id, const std::int32_t* description, const std::uint8_t* text) {
  namespace rd = routine_description;
  // Checked first because it indexes data_access_kinds further down; the access codes run from 1
  // to 4.
  const std::int32_t access = description[rd::data_access];
  if (access < 1 || access > static_cast<std::int32_t>(data_access_kinds.size())) {
    status[0] = code::invalid_parameter;
    return;
  }
  // For a function the counts follow from its shape, one result and all parameters input, and the
  // separate counts in the description are not read. With 3 parameters it stores 3 in total, 1
  // result, 3 input and 0 output.
  const bool function = kind == function_kind;
  const std::int32_t total = description[rd::total_params];
  const std::int32_t characters = description[rd::text_length];
  Call call(status, primitive.slot, primitive.image);
  // Parameter 11, the text, is left out of this chain and set below, where it may become NULL.
  // Parameter 13 is yes for exactly 1 and no for any other value. Parameter 14 is yes when
  // module_id is 0, so that 0 must stay the mark of a routine outside any module.
  call.integer(1, routine_id)
      .integer(2, module_id)
      .fixed(3, as_bytes(*object_kind(kind)))
      .fixed(4, as_bytes(data_access_kinds[static_cast<std::size_t>(access - 1)]))
      .integer(5, description[rd::module_offset])
      .integer(6, description[rd::module_length])
      .integer(7, total)
      .integer(8, function ? 1 : description[rd::result_params])
      .integer(9, function ? total : description[rd::input_params])
      .integer(10, function ? 0 : description[rd::output_params])
      .fixed(13, as_bytes(description[rd::deterministic] == 1 ? yes : no))
      .fixed(14, as_bytes(module_id == 0 ? yes : no));
  // An empty text is treated differently for the two kinds: a procedure stores it as an empty
  // text, a function as NULL. A negative length or one above 400 gives NULL for both.
  if (characters > row_text_characters || characters < 0 || (function && characters == 0)) {
    call.null(11);
  } else {
    // The offset counts characters from the start of `text`, so it needs the same factor as the
    // length.
    call.national(11, bytes_of(text + description[rd::text_offset] * long_text::character_bytes,
                               characters * long_text::character_bytes));
  }
  call.run();
}

// One routine dropped (routine_drop modes).
void drop_routine(std::int32_t* status, const Primitive& primitive, std::int32_t kind, const std::uint8_t* schema,
                  std::int32_t schema_length, std::int32_t* module_id, std::int32_t* routine_id, std::int32_t* offset,
                  std::int32_t* length, std::int32_t* module_length) {
  namespace rd = routine_drop;
  // The drop mode comes in through status[0], so the caller has to set it anew before each call:
  // the record carries the answer afterwards.
  const std::int32_t mode = status[0];
  if (mode != 0 && mode != rd::by_id && mode != rd::of_schema && mode != rd::of_module) {
    status[0] = code::invalid_parameter;
    return;
  }
  Call call(status, primitive.slot, primitive.image, Start::cursor);
  // *module_id and *routine_id go in with their present values in every mode and are overwritten
  // on success. A caller that needs the old ids later must keep copies.
  call.integer(1, mode)
      .schema(2, bytes_of(schema, schema_length))
      .integer(4, *module_id)
      .integer(5, *routine_id)
      .fixed(6, as_bytes(*object_kind(kind)));
  // On any code but 0 all five outputs keep the caller's values.
  if (call.run() != 0) return;
  *routine_id = call.integer(1).value_or(0);
  *module_id = call.integer(2).value_or(0);
  *offset = call.integer(3).value_or(0);
  *length = call.integer(4).value_or(0);
  *module_length = call.integer(5).value_or(0);
  // A procedure of a module: the caller removes its stretch from the module's text.
  if (mode == rd::by_id && *module_id != 0) call.finish(rd::of_module_answer);
}

// The PARAMETERS columns a type triple fills besides DATA_TYPE and INTERVAL_TYPE.
struct ParameterType {
  // Stays 0 for types without characters; ddipa1_c writes that 0 into the row and not NULL, unlike
  // the optional fields below.
  std::int32_t collation = 0;
  std::int32_t charset = 0;
  // While false, ddipa1_c stores NULL in both length columns and the four halves below are not
  // used.
  bool has_lengths = false;
  // High and low halves of two 64-bit lengths, joined by from_words when the row is written.
  std::int32_t max_high = 0, max_low = 0, octet_high = 0, octet_low = 0;
  // Empty means NULL in the row, which keeps a precision of 0 apart from no precision at all.
  std::optional<std::int32_t> precision, scale, radix, datetime_precision, interval_precision;
};
// The two values of a triple change their meaning with the code: a length for strings, precision
// and scale for numbers, fractional and leading precision for dates, times and intervals. The code
// must be one that find_type_code knows, since the default branch takes whatever is left as a
// number.
ParameterType parameter_type(const std::int32_t* triple) {
  namespace tt = type_triple;
  namespace tc = typecodes;
  const std::int32_t code = triple[tt::code];
  const std::int32_t v1 = triple[tt::value1];
  const std::int32_t v2 = triple[tt::value2];
  ParameterType p;
  // A length in both length columns; the large objects' 64-bit one is value 2 (high), 1.
  const auto lengths = [&](bool large, std::int32_t octet_factor) {
    p.has_lengths = true;
    p.max_high = large ? v2 : 0;
    p.max_low = v1;
    p.octet_high = p.max_high;
    // A national type of 10 characters gets a maximum length of 10 and an octet length of 40
    // through the factor 4. For the large objects both columns get the same two words and the
    // factor is not applied.
    p.octet_low = large ? v1 : v1 * octet_factor;
  };
  switch (code) {
    case tc::character:
    case tc::character_varying:
    case tc::character_large_object:
      p.collation = 136;
      p.charset = 135;
      lengths(code == tc::character_large_object, 1);
      break;
    case tc::national_character:
    case tc::national_character_varying:
    case tc::national_char_large_object:
      p.collation = 140;
      p.charset = 139;
      lengths(code == tc::national_char_large_object, 4);
      break;
    case tc::binary:
    case tc::binary_varying:
    case tc::binary_large_object:
      lengths(code == tc::binary_large_object, 1);
      break;
    case tc::date:
    case tc::time:
    case tc::timestamp:
      // Only value 2 counts for these types; value 1 is ignored, and precision, scale and radix
      // stay NULL.
      p.datetime_precision = v2;
      break;
    default:
      // Works as long as the interval codes lie together between these two ends; a code of another
      // type placed among them would be taken for an interval.
      if (code >= tc::interval_year && code <= tc::interval_minute_to_second) {
        p.datetime_precision = v2;
        p.interval_precision = v1;
      } else {
        // All remaining types count as decimal numbers: values 10 and 2 give precision 10, scale 2
        // and radix 10.
        p.precision = v1;
        p.scale = v2;
        p.radix = 10;
      }
  }
  return p;
}

}  // namespace
}  // namespace tavik::dictionary::primitives::routine_rows

TAVIK_API void ddiro1_c(std::int32_t* status, std::int32_t routine_id, std::int32_t module_id,
                        const std::int32_t* description, const std::uint8_t* text) {
  rr::insert_routine(status, rr::routine_row, rr::procedure_kind, routine_id, module_id, description, text);
}

TAVIK_API void ddifu1_c(std::int32_t* status, std::int32_t routine_id, std::int32_t module_id,
                        const std::int32_t* description, const std::uint8_t* text) {
  // Differs from ddiro1_c in slot and kind; the kind is what makes insert_routine derive the
  // parameter counts itself.
  rr::insert_routine(status, rr::function_row, rr::function_kind, routine_id, module_id, description, text);
}

// Unlike its neighbours this call takes both lengths through pointers and reads them at once, so
// neither may be null.
TAVIK_API void ddisn1_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* schema,
                        const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length) {
  pr::Call call(status, rr::specific_name.slot, rr::specific_name.image);
  call.integer(1, routine_id)
      .schema(2, rr::bytes_of(schema, *schema_length))
      .varying(4, rr::bytes_of(name, *name_length))
      .run();
}

TAVIK_API void ddipa1_c(std::int32_t* status, std::int32_t routine_id, const std::uint8_t* name,
                        std::int32_t name_length, const std::int32_t* description, const std::int32_t* triple) {
  namespace pd = pr::parameter_description;
  // Has to come before parameter_type, which would treat an unknown code as a number and let a
  // wrong row be written.
  const tavik::dictionary::typecodes::TypeCode* type = tavik::dictionary::typecodes::find_type_code(triple[0]);
  if (type == nullptr) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  const rr::ParameterType p = rr::parameter_type(triple);
  const std::int32_t mode = description[pd::mode];
  // Modes 1 and 2 are told apart, and every other value, not just 3, is stored as OUT.
  const std::string_view mode_text = mode == 1 ? "IN" : mode == 2 ? "INOUT" : "OUT";
  pr::Call call(status, rr::parameter_row.slot, rr::parameter_row.image);
  call.integer(1, routine_id)
      .integer(2, description[pd::position])
      .fixed(3, pr::as_bytes(description[pd::result] != 0 ? pr::yes : pr::no))
      .fixed(4, pr::as_bytes(mode_text))
      .varying(5, rr::bytes_of(name, name_length))
      .integer(7, p.collation)
      .integer(8, p.charset)
      .fixed(9, pr::as_bytes(type->name));
  // Many types have no qualifier; their column gets NULL and not an empty text.
  if (type->qualifier.empty()) {
    call.null(10);
  } else {
    call.fixed(10, pr::as_bytes(type->qualifier));
  }
  if (p.has_lengths) {
    call.bigint(11, pr::from_words(p.max_high, p.max_low)).bigint(12, pr::from_words(p.octet_high, p.octet_low));
  } else {
    call.null(11).null(12);
  }
  // Turns an empty optional into NULL, so that each of parameters 13 to 17 is set in either case.
  const auto optional = [&](std::int32_t k, std::optional<std::int32_t> value) {
    if (value) {
      call.integer(k, *value);
    } else {
      call.null(k);
    }
  };
  optional(13, p.precision);
  optional(14, p.scale);
  optional(15, p.radix);
  optional(16, p.datetime_precision);
  optional(17, p.interval_precision);
  call.run();
}

TAVIK_API void dddro1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id, std::int32_t* routine_id, std::int32_t* offset, std::int32_t* length,
                        std::int32_t* module_length) {
  rr::drop_routine(status, rr::drop_procedure, rr::procedure_kind, schema, schema_length, module_id, routine_id,
                   offset, length, module_length);
}

TAVIK_API void dddfu1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* module_id, std::int32_t* routine_id, std::int32_t* offset, std::int32_t* length,
                        std::int32_t* module_length) {
  rr::drop_routine(status, rr::drop_function, rr::function_kind, schema, schema_length, module_id, routine_id,
                   offset, length, module_length);
}

TAVIK_API void ddgqo1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* object_id,
                        std::int32_t kind) {
  // Gives no text for a kind it does not know, which is refused together with the unnamed kinds
  // before the text is used.
  const auto text = pr::object_kind(kind);
  if (!text || rr::listed(rr::unnamed_kinds, kind)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  // status[1] identifies the session: it selects the search path and goes into the record of every
  // try.
  const std::int32_t session = status[1];
  // The schema given, or the session's path in its order; the first match wins.
  std::optional<tavik::dictionary::compreaders::SearchPath> path;
  if (schema_length < 1) path.emplace(session);
  // A given schema counts as a path of one. With an empty path the loop does not run and the
  // answer stays 1, not found.
  const std::int32_t schemata = path ? path->count() : 1;
  // Code 1, not found, is the one value that keeps the loop going. A match (0) or an error ends
  // it, so an error in an earlier schema is not hidden by a match in a later one.
  std::int32_t result = 1;
  for (std::int32_t k = 0; k < schemata && result == 1; ++k) {
    // Every schema is tried with a fresh record whose code is 0, so the "not found" of the schema
    // before does not carry over into the next call.
    std::array<std::int32_t, 2> record{0, session};
    pr::Call call(record.data(), rr::qualified_object.slot, rr::qualified_object.image);
    call.varying(1, path ? path->schema(k) : rr::bytes_of(schema, schema_length))
        .varying(3, rr::bytes_of(name, name_length))
        .fixed(5, pr::as_bytes(*text));
    result = call.run();
    // Written on a match alone; otherwise the caller's *object_id keeps its value.
    if (result == 0) *object_id = call.integer(1).value_or(0);
  }
  status[0] = result;
}

TAVIK_API void dditr1_c(std::int32_t* status, std::int32_t trigger_id, std::int32_t table_id,
                        const std::int32_t* description, const std::uint8_t* text, const std::uint8_t* old_alias,
                        std::int32_t old_alias_length, const std::uint8_t* new_alias,
                        std::int32_t new_alias_length) {
  namespace td = pr::trigger_description;
  namespace lt = pr::long_text;
  // The three codes are turned into texts before anything else, so one bad code refuses the
  // trigger before a Call is built.
  const auto event = rr::text_of(rr::trigger_events, description[td::event]);
  const auto timing = rr::text_of(rr::trigger_timings, description[td::timing]);
  const auto orientation = rr::text_of(rr::trigger_orientations, description[td::orientation]);
  if (!event || !timing || !orientation) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rr::trigger_row.slot, rr::trigger_row.image);
  // A text the row holds, from its offset in the text buffer; NULL when longer or shorter.
  const auto row_text = [&](std::int32_t k, std::int32_t offset, std::int32_t length, std::int32_t shortest) {
    if (length < shortest || length > rr::row_text_characters) {
      call.null(k);
    } else {
      call.national(k, rr::bytes_of(text + offset * lt::character_bytes, length * lt::character_bytes));
    }
  };
  // A length below 1 means that no alias was given, and the column becomes NULL instead of an
  // empty name.
  const auto alias = [&](std::int32_t k, const std::uint8_t* name, std::int32_t length) {
    if (length < 1) {
      call.null(k);
    } else {
      call.varying(k, rr::bytes_of(name, length));
    }
  };
  call.integer(1, trigger_id).integer(2, table_id).fixed(3, pr::as_bytes(*event));
  // The shortest length 0 stores an empty condition as an empty text, while the 1 on the next line
  // turns an empty action into NULL. Both are cut from the one text buffer by their own offsets.
  row_text(4, description[td::condition_offset], description[td::condition_length], 0);
  row_text(6, description[td::action_offset], description[td::action_length], 1);
  call.fixed(8, pr::as_bytes(*orientation)).fixed(9, pr::as_bytes(*timing));
  // The new alias goes first, the reverse of the argument order; mixing up the two numbers would
  // swap the names without any error.
  alias(10, new_alias, new_alias_length);
  alias(12, old_alias, old_alias_length);
  call.varying(14, pr::as_bytes(description[td::new_values] != 0 ? pr::yes : std::string_view("NO")))
      .varying(16, pr::as_bytes(description[td::old_values] != 0 ? pr::yes : std::string_view("NO")));
  // The flag is stored inverted: yes means the update trigger has no column list, NO that it has
  // one. For INSERT and DELETE the question does not arise, so the column is NULL.
  if (description[td::event] == rr::update_event) {
    call.fixed(18, pr::as_bytes(description[td::column_list] != 0 ? std::string_view("NO") : pr::yes));
  } else {
    call.null(18);
  }
  call.integer(19, description[td::referenced_object]).run();
}

// Records one column of a trigger, so a trigger with several columns takes one call for each.
TAVIK_API void dditrc1_c(std::int32_t* status, std::int32_t trigger_id, const std::uint8_t* column,
                         std::int32_t column_length) {
  pr::Call call(status, rr::trigger_column.slot, rr::trigger_column.image);
  call.integer(1, trigger_id).fixed(2, rr::bytes_of(column, column_length)).run();
}

// Drops by the mode in status[0] and reports the event and timing of the answered trigger as codes
// again, using the same tables dditr1_c stores from. A NULL or unknown text gives the code 0.
// *trigger_id is read as input first and then overwritten.
TAVIK_API void dddtr1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* trigger_id, std::int32_t table_id, std::int32_t* event_table_id,
                        std::int32_t* event_kind, std::int32_t* timing_kind) {
  namespace tdr = pr::trigger_drop;
  const std::int32_t mode = status[0];
  if (mode != 0 && mode != tdr::by_id && mode != tdr::of_schema && mode != tdr::of_table) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rr::drop_trigger.slot, rr::drop_trigger.image, pr::Start::cursor);
  call.integer(1, mode)
      .schema(2, rr::bytes_of(schema, schema_length))
      .integer(4, *trigger_id)
      .integer(5, table_id);
  // On any code but 0 none of the four outputs is touched.
  if (call.run() != 0) return;
  *trigger_id = call.integer(1).value_or(0);
  *event_table_id = call.integer(2).value_or(0);
  *event_kind = rr::code_of(rr::trigger_events, call.fixed(3).value_or(std::vector<std::uint8_t>{}));
  *timing_kind = rr::code_of(rr::trigger_timings, call.fixed(4).value_or(std::vector<std::uint8_t>{}));
}

TAVIK_API void ddgtt1_c(std::int32_t* status, std::int32_t trigger_id, std::uint8_t* schema,
                        std::int32_t* schema_length, std::uint8_t* name, std::int32_t* name_length) {
  // The entry value of status[0] counts here: the Call starts with it as the open code, so the
  // caller must set it before each call.
  pr::Call call(status, rr::trigger_table.slot, rr::trigger_table.image, pr::Start::open_code);
  if (call.integer(1, trigger_id).run() != 0) return;
  // A name output into a caller's buffer of 128 bytes; its length.
  const auto take = [&](std::int32_t k, std::uint8_t* buffer) {
    // A NULL name is treated as an empty one: nothing is copied and the length given back is 0.
    const std::vector<std::uint8_t> value = call.varying(k).value_or(std::vector<std::uint8_t>{});
    // A longer name is cut to 128 bytes, and the length returned is the cut one. No terminator is
    // written, so the caller has to go by that length.
    const std::size_t n = std::min(value.size(), static_cast<std::size_t>(rr::name_buffer_bytes));
    std::copy_n(value.begin(), n, buffer);
    return static_cast<std::int32_t>(n);
  };
  *schema_length = take(1, schema);
  *name_length = take(3, name);
}

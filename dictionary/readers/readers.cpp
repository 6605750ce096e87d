// The catalog row readers (readers.h).
#include "dictionary/readers/readers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "dictionary/readers/catalog_query.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/typecodes/type_codes.h"
#include "runtime/platform/identity.h"
#include "services/messages/messages.h"

namespace tavik::dictionary::readers {
namespace {

namespace tc = typecodes;
namespace rc = reader_code;
namespace tn = type_numbers;

using Name = std::array<std::uint8_t, typecodes::name_field_bytes>;

// A default (national text) into base + position: outputs k and k + 1. NULL gives 0
// characters; an empty one is long and read in pieces. *length: on entry the characters
// that fit. Answers the status.
std::int32_t take_default(CatalogQuery& q, std::int32_t k, std::int32_t object_id, std::span<const std::uint8_t> name,
                          std::uint8_t* base, std::int32_t position, std::int32_t* length) {
  // The room is taken before the same word is reset for the answer, so every failing path leaves 0
  // there; a negative room counts as none.
  const std::int32_t capacity = std::max(*length, 0);
  *length = 0;
  const auto value = q.varying(k, national_bytes);
  // Tested before the NULL case, so that a row marked inconsistent cannot pass as one without a
  // default.
  if (q.inconsistent()) return rc::inconsistent;
  if (!value) return 0;
  if (value->empty()) {
    // Read after every output of the row: the pieces come from another statement.
    std::int32_t status[2] = {0, q.session()};
    // The pieces' length goes through a local, so *length stays 0 if the read fails. Base and
    // position are handed on unchanged: a long default lands where a short one would.
    std::int32_t pieces = capacity;
    ddldf1_c(status, object_id, name.data(), static_cast<std::int32_t>(name.size()), base, position, &pieces);
    if (status[0] == 0) *length = pieces;
    return status[0];
  }
  // Lengths to and from the caller are in characters, the value in bytes: 15 bytes are 5
  // characters.
  const auto characters = static_cast<std::int32_t>(value->size()) / national_bytes;
  if (characters > capacity) return rc::does_not_fit;
  std::copy(value->begin(), value->end(), base + position);
  *length = characters;
  return 0;
}

// A stored tree or text piece: the query's status, the total length and the piece's bytes.
struct Piece {
  // 0 for a piece found, positive for none, negative for an error.
  std::int32_t status = 0;
  // Bytes for a tree, characters for a text; 0 for a later piece stored with NULL.
  std::int32_t total = 0;
  std::vector<std::uint8_t> bytes;
};
// Runs the stored text statement for one piece and turns its row into a Piece. Kind 0 is a text,
// any other a tree. With length_only the bytes are not fetched and stay empty.
Piece read_piece(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                 std::int32_t piece, bool length_only) {
  constexpr std::int32_t outputs = 6;
  Piece p;
  auto q = CatalogQuery::obtain(status, reader_statement::stored_text, 5, outputs);
  if (!q) {
    p.status = status[0];
    return p;
  }
  const bool tree = kind != 0;
  q->integer(1, object_id);
  q->text(2, tree ? "A" : "T");
  q->integer(3, version);
  if (tree) {
    // A tree is looked up with the structure code of mdrcsl as a further key; a text has none and
    // binds NULL.
    std::int32_t platform = 0;
    q->integer(4, mdrcsl(&platform));
  } else {
    q->null(4);
  }
  q->integer(5, piece);
  p.status = q->open();
  if (p.status > 0) {
    // A missing piece of a first-version text is an inconsistency, whatever its number. Other
    // missing pieces keep the positive status, which ddlra1_c takes for the end once something was
    // delivered.
    constexpr std::int32_t first_version = 1;
    if (!tree && version == first_version) p.status = rc::inconsistent;
    return p;
  }
  if (p.status < 0) return p;
  // A tree's length and bytes are outputs 1 and 2, a text's are 4 and 5.
  const std::int32_t length_output = tree ? 1 : 4;
  // The whole length is stored with the first piece only; the later pieces carry NULL.
  const auto total = q->integer(length_output);
  // NULL is an error on piece 1 and normal on piece 2; a negative length is an error on both.
  if (piece == 1 ? !total || *total < 0 : total && *total < 0) q->mark_inconsistent();
  p.total = total.value_or(0);
  if (!length_only) {
    auto bytes = q->varying(tree ? 2 : 5, tree ? 1 : national_bytes);
    // ddlcd1_c copies the bytes into the caller's buffer without a check of its own, so this bound
    // is what limits that copy to piece_bytes.
    if (bytes && bytes->size() <= static_cast<std::size_t>(piece_bytes)) {
      p.bytes = std::move(*bytes);
    } else if (bytes) {
      q->mark_inconsistent();
    }
  }
  if (q->inconsistent()) p.status = rc::inconsistent;
  return p;
}

}  // namespace
}  // namespace tavik::dictionary::readers

namespace rd = tavik::dictionary;
namespace readers = tavik::dictionary::readers;
using readers::CatalogQuery;

// Translates a catalog type name and its qualifier into a type code, then picks from the number
// words those that mean size and decimals for that code. Both names are read at the full field
// width, whatever their text length. A code without a case below leaves size and decimals 0.
TAVIK_API void ddlps1(const std::uint8_t* type_name, const std::uint8_t* qualifier, const std::int32_t* numbers,
                      std::int32_t* description) {
  namespace tc = tavik::dictionary::typecodes;
  namespace tn = rd::type_numbers;
  namespace dd = rd::domain_desc;
  readers::Name name;
  readers::Name interval;
  std::copy_n(type_name, name.size(), name.begin());
  std::copy_n(qualifier, interval.size(), interval.begin());
  std::int32_t code = 0;
  ddndt2_c(tc::name_to_code, &code, name.data(), interval.data());
  const std::int32_t length = numbers[tn::length_low];
  const std::int32_t p = numbers[tn::precision];
  const std::int32_t s = numbers[tn::scale];
  const std::int32_t d = numbers[tn::datetime_precision];
  const std::int32_t i = numbers[tn::interval_precision];
  std::int32_t size = 0;
  std::int32_t decimals = 0;
  switch (code) {
    case tc::character:
    case tc::character_varying:
    case tc::binary:
    case tc::binary_varying:
    case tc::national_character:
    case tc::national_character_varying:
      size = length;
      break;
    case tc::decimal:
    case tc::numeric:
      // DECIMAL(10, 2) gives size 10 and decimals 2.
      size = p;
      decimals = s;
      break;
    case tc::integer_precision:
    case tc::smallint:
    case tc::integer:
    case tc::bigint:
      size = p;
      break;
    case tc::float_precision:
    case tc::real:
    case tc::float_type:
    case tc::double_precision:
      size = p;
      // Floating types have no scale; -1 keeps them apart from a scale of 0.
      decimals = -1;
      break;
    case tc::date:
      size = tc::date_length;
      decimals = d;
      break;
    case tc::time:
    case tc::timestamp:
      // The fixed digits of the type plus those of the fraction: with 8 fixed digits and precision
      // 2 the size is 10. The lookup is dereferenced untested, so both codes must stay in the type
      // table.
      size = d + tc::find_type_code(code)->digits;
      decimals = d;
      break;
    case tc::binary_large_object:
    case tc::character_large_object:
    case tc::national_char_large_object:
      size = length;
      // A large object's length takes two words: the low one is the size, and the high one goes
      // into decimals, which counts no digits here.
      decimals = numbers[tn::length_high];
      break;
    default:
      // The catalog keeps an interval's leading precision; its size counts every digit.
      if (tc::is_interval_type(code)) {
        size = tc::interval_size(code, i, d);
        decimals = d;
      }
      break;
  }
  description[dd::type] = code;
  description[dd::size] = size;
  description[dd::decimals] = decimals;
}

// Reads one column by name, or by number when *name_length is below 1, and returns both name and
// number as the catalog has them. The default goes to base + position, with *default_length giving
// the room in characters on entry and the length on return.
TAVIK_API void ddlca1_c(std::int32_t* status, std::int32_t table_id, std::uint8_t* name, std::int32_t* name_length,
                        std::int32_t* column_number, std::int32_t* entry, std::uint8_t* base, std::int32_t position,
                        std::int32_t* default_length, std::uint8_t* low_high) {
  namespace tc = tavik::dictionary::typecodes;
  namespace col = rd::tipcol;
  // Outputs of the column statement.
  enum : std::int32_t {
    // These numbers follow the statement's output list and must change with it. A varying value
    // takes two places, so the name at 1 is followed by the number at 3.
    out_name = 1, out_number = 3, out_offset = 4, out_length = 5, out_vc_offset = 6, out_type = 7,
    out_domain = 14, out_nullable = 15, out_updatable = 16, out_card = 17, out_low = 18, out_high = 19,
    out_default = 20, out_collation = 22, outputs = 22
  };
  const bool by_number = *name_length < 1;
  if (!by_number && *name_length > rd::name_bytes) {
    // No catalog name is that long; cut to the buffer it would name another column.
    status[0] = rd::reader_code::no_row;
    return;
  }
  auto q = CatalogQuery::obtain(status, rd::reader_statement::column, 4, outputs);
  if (!q) return;
  q->integer(1, table_id);
  // One of number and name is bound and the other is NULL, which tells the statement which one to
  // search by.
  if (by_number) {
    q->integer(2, *column_number);
    q->null(3);
  } else {
    q->null(2);
    q->varying(3, std::span(name, static_cast<std::size_t>(*name_length)));
  }
  status[0] = q->open();
  if (status[0] != 0) return;

  *name_length = readers::take_name(*q, out_name, name);
  const auto number = q->integer(out_number);
  if (!number) q->mark_inconsistent();
  *column_number = number.value_or(0);
  // Words that no line below sets, such as the length offset of a fixed-length type, stay 0.
  std::fill_n(entry, col::read_words, 0);
  entry[col::record_offset] = q->integer(out_offset).value_or(0);
  entry[col::blen] = q->integer(out_length).value_or(0);
  readers::size_type(*q, out_type, entry);
  // -1 stands for no domain, since 0 would read as an id; the collation below does the same.
  entry[col::domain_id] = q->integer(out_domain).value_or(-1);
  entry[col::collation_id] = q->integer(out_collation).value_or(-1);
  switch (entry[col::type]) {
    case tc::character_varying:
    case tc::national_character_varying:
      entry[col::length_offset] = q->integer(out_vc_offset).value_or(0);
      break;
    case tc::binary_varying:
      // Derived, not read from the catalog: a value of size 20 at record offset 7 has its length
      // offset at 20 + 7 + 1 = 28.
      entry[col::length_offset] = entry[col::size] + entry[col::record_offset] + 1;
      break;
    case tc::binary_large_object:
    case tc::character_large_object:
    case tc::national_char_large_object:
      // For a large object the length follows the object's id in the record.
      entry[col::length_offset] = entry[col::record_offset] + tc::lob_id_bytes;
      break;
    default:
      break;
  }
  // The flag is the result of the comparison with "NO", so 0 means NO; a NULL counts as 1.
  const auto flag = [&q](std::int32_t k) {
    const auto value = q->bytes(k);
    return value ? readers::compare(*value, "NO") : 1;
  };
  entry[col::null_value_option] = flag(out_nullable);
  entry[col::updatable] = flag(out_updatable);
  entry[col::cardinality] = q->statistic(out_card).value_or(-1);
  // Column number 0 marks the internal key.
  entry[col::internal_key] = *column_number == 0 ? 1 : 0;
  // Cleared first, so a NULL leaves zeros and a value shorter than its half is padded with them.
  std::fill_n(low_high, rd::lowhigh_bytes, 0);
  // Low goes into the first half, high into the second. The unary plus turns the enumerators into
  // plain integers, so that both pairs have one type.
  for (const auto& [k, at] : {std::pair{+out_low, 0}, std::pair{+out_high, rd::value_bytes}}) {
    if (const auto value = q->bytes(k)) {
      std::copy_n(value->begin(), std::min<std::size_t>(value->size(), rd::value_bytes), low_high + at);
    }
  }
  if (q->inconsistent()) {
    status[0] = rd::reader_code::inconsistent;
    return;
  }
  // The default comes last because a long one opens another statement. The name passed is the one
  // just read, so a search by number finds its pieces too.
  status[0] = readers::take_default(*q, out_default, table_id,
                                    std::span(name, static_cast<std::size_t>(*name_length)), base, position,
                                    default_length);
}

// Joins the pieces of a long default, numbered from 1, at base + position. With 2,000 characters
// the pieces of 800, 800 and 400 start at bytes 0, 2,400 and 4,800. *length is the room in
// characters on entry and stays 0 on every error.
TAVIK_API void ddldf1_c(std::int32_t* status, std::int32_t object_id, const std::uint8_t* name,
                        std::int32_t name_length, std::uint8_t* base, std::int32_t position, std::int32_t* length) {
  const std::int32_t capacity = std::max(*length, 0);
  *length = 0;
  auto q = CatalogQuery::obtain(status, rd::reader_statement::long_default, 5, 3);
  if (!q) return;
  std::int32_t total = 0;
  std::int32_t delivered = 0;
  for (std::int32_t piece = 1;; ++piece) {
    q->integer(1, object_id);
    q->text(2, "DEFAULT");
    // A domain's pieces are stored under an empty name, so a length of 0 is a valid key here.
    q->varying(3, std::span(name, static_cast<std::size_t>(std::clamp(name_length, 0, rd::name_bytes))));
    q->integer(5, piece);
    const std::int32_t s = q->open();
    // No further row ends the text with status 0 and what has been delivered, which is 0
    // characters if piece 1 is absent.
    if (s != 0) {
      status[0] = s > 0 ? 0 : s;
      if (s > 0) *length = delivered;
      return;
    }
    // The whole length is taken from the first piece only and checked against the room before a
    // byte is copied.
    if (piece == 1) {
      const auto t = q->integer(1);
      if (!t || *t < 0) {
        status[0] = rd::reader_code::inconsistent;
        return;
      }
      if (*t > capacity) {
        status[0] = rd::reader_code::does_not_fit;
        return;
      }
      total = *t;
    }
    // Every piece but the last must be full: of 2,000 characters, 1,600 delivered leave 400 to
    // take.
    const std::int32_t take = std::min(rd::piece_characters, total - delivered);
    const auto text = q->varying(2, rd::national_bytes);
    // A piece shorter than its share would leave a gap before the next one, so it is refused.
    if (!text || static_cast<std::int32_t>(text->size()) < take * rd::national_bytes) {
      status[0] = rd::reader_code::inconsistent;
      return;
    }
    std::copy_n(text->begin(), take * rd::national_bytes, base + position + delivered * rd::national_bytes);
    delivered += take;
    // A total of 0 also ends here, after piece 1 with nothing copied.
    if (delivered == total) {
      status[0] = 0;
      *length = delivered;
      return;
    }
  }
}

// Packs a table's indexes one behind another into area, each a header followed by its column
// entries, from a statement that gives one row per key column. A change of kind or id starts a new
// index, so the rows must come grouped by index. *count is the most indexes wanted on entry and
// the number started on return.
TAVIK_API void ddlci1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* count, std::int32_t* area,
                        std::int32_t area_words) {
  namespace ind = rd::tipind;
  namespace ic = rd::tipindcol;
  enum : std::int32_t {
    out_letter = 1, out_id = 2, out_column = 4, out_width = 5, out_direction = 6, out_consistent = 7,
    out_collation = 8, out_keycols = 9, out_keylen = 10, out_reccols = 11, out_reclen = 12, out_card = 14,
    outputs = 14
  };
  const std::int32_t requested = *count;
  *count = 0;
  auto q = CatalogQuery::obtain(status, rd::reader_statement::indexes, 1, outputs);
  if (!q) return;
  q->integer(1, table_id);

  // The index being written (word offset in area), its own key columns so far and the
  // running offset within its key; the primary key's entry and key length once known.
  std::int32_t read = 0;
  std::int32_t at = 0;
  std::int32_t own = 0;
  std::int32_t offset = 0;
  std::int32_t primary_at = -1;
  std::int32_t primary_length = 0;
  std::int32_t result = 0;
  bool pending = false;  // an index whose columns are still coming
  const auto column_at = [&area](std::int32_t index, std::int32_t j) {
    return area + index + ind::words + ic::words * j;
  };
  // Ends the index at `at`: the primary key's columns follow every later one.
  const auto finish = [&]() -> bool {
    std::int32_t* index = area + at;
    const std::int32_t keycolumns = index[ind::keycolumns];
    // An index with fewer rows than its declared key columns is damaged; the callers turn false
    // into an inconsistency.
    if (own != keycolumns) return false;
    // The primary key is remembered only as the first index read, so its rows must come first for
    // its columns to be appended to the others.
    if (read == 1 && index[ind::index_type] == ind::primary_key) {
      primary_at = at;
      primary_length = offset;
    }
    index[ind::column_cnt] = keycolumns;
    if (primary_length > 0 && primary_at != at) {
      const std::int32_t* primary = area + primary_at;
      for (std::int32_t j = 0; j < primary[ind::column_cnt]; ++j) {
        const std::int32_t* from = column_at(primary_at, j);
        std::int32_t* to = column_at(at, keycolumns + j);
        to[ic::colno] = from[ic::colno];
        // The index's key length already includes the primary key. With key length 21 and a
        // primary key of 14 the shift is 7, so primary columns at 0 and 7 land at 7 and 14.
        to[ic::col_offset] = index[ind::keylen] - primary_length + from[ic::col_offset];
        to[ic::order] = from[ic::order];
      }
      index[ind::column_cnt] += primary[ind::column_cnt];
    }
    // Advances past the appended columns too, as the next header starts right behind them.
    at += ind::words + ic::words * index[ind::column_cnt];
    pending = false;
    return true;
  };

  std::int32_t kind_previous = 0;
  std::int32_t id_previous = 0;
  for (std::int32_t s = q->open();; s = q->next()) {
    if (s != 0) {
      if (s < 0) result = s;
      break;
    }
    const auto letter = q->bytes(out_letter);
    const char* found = letter && !letter->empty()
                            ? std::strchr(ind::kind_letters, static_cast<char>((*letter)[0]))
                            : nullptr;
    // A zero byte makes strchr find the string's terminator, which is no kind, so it is skipped
    // like an unknown letter.
    if (found == nullptr || *found == '\0') continue;
    const auto kind = static_cast<std::int32_t>(found - ind::kind_letters) + 1;
    // The primary key is reported under the table's own id, not its constraint's.
    const std::int32_t id = kind == ind::primary_key ? table_id : q->integer(out_id).value_or(0);
    const auto column = q->integer(out_column);
    const auto width = q->integer(out_width);
    const auto direction = q->bytes(out_direction);
    const std::int32_t descending = direction && readers::starts_with(*direction, "D") ? -1 : 0;
    const auto consistent = q->bytes(out_consistent);
    const std::int32_t clean = consistent ? readers::compare(*consistent, "Y") : 1;
    const auto collation = q->integer(out_collation);
    // The sign carries the direction: collation 3 gives 3 or, descending, -3; without a collation
    // it is 0 or -1.
    const std::int32_t order =
        collation && *collation != 0 ? (descending != 0 ? -*collation : *collation) : descending;
    if (!column || !width) q->mark_inconsistent();

    if (read == 0 || kind != kind_previous || id != id_previous) {
      // The previous index is closed before the room is measured, because closing moves `at` and
      // may make the primary key known.
      if (pending && !finish()) {
        q->mark_inconsistent();
        break;
      }
      // Enough indexes were read: the rest are ignored without an error. A request for 0 ends here
      // too and answers no_row.
      if (read == requested) break;
      const auto keycolumns = q->integer(out_keycols);
      const auto keylen = q->integer(out_keylen);
      if (!keycolumns || *keycolumns < 0 || !keylen || *keylen < 0) {
        q->mark_inconsistent();
        break;
      }
      // finish() appends the primary key's columns without a check of its own, so their room is
      // reserved here with the index's own.
      const std::int32_t appended = primary_length > 0 ? area[primary_at + ind::column_cnt] : 0;
      // Measured in 64 bits: a damaged count must not wrap the entry's size below the room.
      const std::int64_t needed =
          std::int64_t{at} + ind::words + std::int64_t{ic::words} * (std::int64_t{*keycolumns} + appended);
      if (needed > area_words) {
        result = rd::reader_code::does_not_fit;
        break;
      }
      std::int32_t* index = area + at;
      std::fill_n(index, ind::words, 0);
      index[ind::index_type] = kind;
      index[ind::index_id] = id;
      index[ind::clean_flag] = clean;
      index[ind::cardinality] = q->statistic(out_card).value_or(-1);
      index[ind::keylen] = *keylen;
      index[ind::keycolumns] = *keycolumns;
      index[ind::reclen] = q->integer(out_reclen).value_or(0);
      index[ind::reccolumns] = q->integer(out_reccols).value_or(0);
      ++read;
      pending = true;
      own = 0;
      offset = 0;
      kind_previous = kind;
      id_previous = id;
    }
    // Room was reserved for the declared key columns only; one row more would write past it.
    if (own >= area[at + ind::keycolumns]) {
      q->mark_inconsistent();
      break;
    }
    std::int32_t* entry = column_at(at, own++);
    entry[ic::colno] = column.value_or(0);
    // A column starts where the ones before it end: widths 7, 7 and 7 give 0, 7 and 14.
    entry[ic::col_offset] = offset;
    entry[ic::order] = order;
    // A key whose length does not fit a word is damaged, not a running offset to wrap.
    const std::int32_t grows = width.value_or(0);
    if (grows < 0 || offset > std::numeric_limits<std::int32_t>::max() - grows) {
      q->mark_inconsistent();
      break;
    }
    offset += grows;
  }
  // No following row closes the last index, so it is finished here.
  if (result == 0 && !q->inconsistent() && pending && !finish()) q->mark_inconsistent();
  *count = read;
  if (result == 0 && q->inconsistent()) result = rd::reader_code::inconsistent;
  if (result == 0) result = read > 0 ? 0 : rd::reader_code::no_row;
  status[0] = result;
}

// Steps through the triggers of one event, one for each call. Status 0 on entry opens the query
// and any other value fetches the next row, so the caller hands the same status pair back
// unchanged. 1 answers a trigger, 0 the end and a negative value an error.
TAVIK_API void ddltr1_c(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* entry) {
  namespace trg = rd::tiptrg;
  constexpr std::array<std::string_view, 3> events = {"INSERT", "UPDATE", "DELETE"};
  const bool first = status[0] == 0;
  // The event is used as an index only when the query is opened, so it is checked only then.
  if (first && (event < 1 || event > static_cast<std::int32_t>(events.size()))) {
    status[0] = tavik::services::code::invalid_parameter;
    return;
  }
  auto q = CatalogQuery::obtain(status, rd::reader_statement::triggers, 2, 9);
  if (!q) return;
  std::int32_t s = 0;
  if (first) {
    q->integer(1, table_id);
    q->text(2, events[static_cast<std::size_t>(event - 1)]);
    s = q->open();
  } else {
    s = q->next();
  }
  if (s != 0) {
    status[0] = s > 0 ? 0 : s;
    return;
  }
  // The entry starts at word read_first of the layout, not at word 0, so the layout's word numbers
  // are shifted down.
  const auto at = [entry](std::int32_t word) -> std::int32_t& { return entry[word - trg::read_first]; };
  std::fill_n(entry, trg::read_words, 0);
  const auto id = q->integer(1);
  if (!id) q->mark_inconsistent();
  at(trg::id) = id.value_or(0);
  at(trg::source_cc) = q->integer(2).value_or(0);
  const auto timing = q->bytes(3).value_or(std::vector<std::uint8_t>{});
  // Any other timing, NULL included, counts as AFTER.
  at(trg::time) = readers::starts_with(timing, "BEFORE")       ? trg::time_before
                  : readers::starts_with(timing, "INSTEAD OF") ? trg::time_instead_of
                                                               : trg::time_after;
  const bool row = readers::starts_with(q->bytes(4).value_or(std::vector<std::uint8_t>{}), "ROW");
  at(trg::type) = row ? trg::type_row : trg::type_statement;
  const auto yes = [&q](std::int32_t k) {
    const auto value = q->bytes(k);
    return value && readers::starts_with(*value, "YES");
  };
  // A transition is a row for a row trigger and a table for a statement trigger, and each has its
  // own word.
  if (yes(5)) at(row ? trg::old_row_usage : trg::old_table_usage) = 1;
  if (yes(6)) at(row ? trg::new_row_usage : trg::new_table_usage) = 1;
  // Inverted: "YES" says the columns are implicit, so no update column list exists.
  at(trg::column_list_update) = yes(7) ? 0 : 1;
  at(trg::execution_order) = q->integer(8).value_or(0);
  at(trg::system_delete) = q->integer(9).value_or(0);
  // The 1 left here is also what makes the next call fetch instead of open.
  status[0] = q->inconsistent() ? rd::reader_code::inconsistent : 1;
}

// Tests whether the trigger names this column. The statement has no outputs: the status alone
// answers, 0 when the row exists.
TAVIK_API void ddltc1_c(std::int32_t* status, std::int32_t trigger_id, std::int32_t table_id,
                        const std::uint8_t* column, std::int32_t column_length) {
  auto q = CatalogQuery::obtain(status, rd::reader_statement::triggered_column, 3, 0);
  if (!q) return;
  q->integer(1, trigger_id);
  q->integer(2, table_id);
  q->text(3,
          std::string_view(reinterpret_cast<const char*>(column), static_cast<std::size_t>(column_length)));
  const std::int32_t s = q->open();
  status[0] = q->inconsistent() ? rd::reader_code::inconsistent : s;
}

// Steps through check constraints by id, with no open query kept between calls: *id is the last
// one seen, 0 to start, and becomes the next. With checks 3001 and 3004, the calls give 3001, 3004
// and then no_row with *id unchanged.
TAVIK_API void ddlcc1_c(std::int32_t* status, std::int32_t kind, std::int32_t object_id, std::int32_t* id) {
  constexpr std::int32_t table = 1;
  constexpr std::int32_t domain = 2;
  auto q = CatalogQuery::obtain(status, rd::reader_statement::next_check, 3, 1);
  if (!q) return;
  // A table is asked for with NULL; any other kind is treated as a domain.
  if (kind == table) {
    q->null(1);
  } else {
    q->integer(1, domain);
  }
  q->integer(2, object_id);
  q->integer(3, *id);
  status[0] = q->open();
  if (status[0] != 0) return;
  const auto next = q->integer(1);
  if (!next) {
    status[0] = rd::reader_code::inconsistent;
    return;
  }
  *id = *next;
}

// Reads a domain's names, description and default in one pass. The default is written from the
// start of default_text, and *default_length is its room in characters on entry.
TAVIK_API void ddldi1_c(std::int32_t* status, std::int32_t domain_id, std::uint8_t* creator,
                        std::int32_t* creator_length, std::uint8_t* schema, std::int32_t* schema_length,
                        std::uint8_t* domain, std::int32_t* domain_length, std::int32_t* description,
                        std::uint8_t* default_text, std::int32_t* default_length) {
  namespace dd = rd::domain_desc;
  enum : std::int32_t {
    out_schema = 1, out_name = 3, out_length = 5, out_type = 6, out_constraint = 13, out_default = 14,
    out_collation = 16, out_creator = 17, outputs = 18
  };
  auto q = CatalogQuery::obtain(status, rd::reader_statement::domain, 1, outputs);
  if (!q) return;
  q->integer(1, domain_id);
  status[0] = q->open();
  // Callers get a status of their own for a missing domain, which also covers a domain row without
  // its OBJECTS row.
  if (status[0] == rd::reader_code::no_row) status[0] = rd::reader_code::no_domain;
  if (status[0] != 0) return;
  *schema_length = readers::take_name(*q, out_schema, schema);
  *domain_length = readers::take_name(*q, out_name, domain);
  std::fill_n(description, dd::words, 0);
  description[dd::storage] = q->integer(out_length).value_or(0);
  readers::size_type(*q, out_type, description);
  const auto constraint = q->bytes(out_constraint);
  description[dd::constraint_flag] = constraint ? readers::compare(*constraint, "NO") : 1;
  description[dd::collation] = q->integer(out_collation).value_or(-1);
  *creator_length = readers::take_name(*q, out_creator, creator);
  if (q->inconsistent()) {
    status[0] = rd::reader_code::inconsistent;
    return;
  }
  // The empty name matches the domain's pieces, which belong to no column. The default comes last,
  // as a long one opens another statement.
  status[0] = readers::take_default(*q, out_default, domain_id, {}, default_text, 0, default_length);
}

// Delivers one piece and the total stored with it. A status other than 0 on entry asks for the
// length alone; otherwise the buffer must hold piece_bytes, as no room is passed.
TAVIK_API void ddlcd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::int32_t piece, std::int32_t* length, std::uint8_t* buffer) {
  // Read before the call below, which gets the same status words and may overwrite them.
  const bool length_only = status[0] != 0;
  const readers::Piece p = readers::read_piece(status, object_id, kind, version, piece, length_only);
  status[0] = p.status;
  if (p.status != 0) return;
  *length = p.total;
  if (!length_only) std::copy(p.bytes.begin(), p.bytes.end(), buffer);
}

TAVIK_API void ddlla1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::int32_t* length) {
  // Selects the length-only mode, without which the null buffer would be written to.
  status[0] = 1;
  ddlcd1_c(status, object_id, kind, version, 1, length, nullptr);
}

// Reads a whole tree or text piece by piece. *length is the room on entry and the amount delivered
// on return, errors included. A value longer than the room is cut to it with status 0, unlike a
// default, which is refused.
TAVIK_API void ddlra1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::uint8_t* buffer, std::int32_t* length) {
  // Trees count bytes, texts characters of 3 bytes.
  const std::int32_t unit = kind != 0 ? 1 : rd::national_bytes;
  const std::int32_t per_piece = rd::piece_bytes / unit;
  const std::int32_t capacity = std::max(*length, 0);
  std::int32_t remaining = capacity;
  std::int32_t delivered = 0;
  for (std::int32_t piece = 1;; ++piece) {
    const readers::Piece p = readers::read_piece(status, object_id, kind, version, piece, false);
    if (p.status != 0) {
      // A missing first piece is reported as such; a missing later one ends the value with status
      // 0 and what was delivered.
      status[0] = p.status < 0 || delivered == 0 ? p.status : 0;
      *length = delivered;
      return;
    }
    if (piece == 1) remaining = std::min(capacity, p.total);
    // A tree of 3,000 bytes stored in pieces of 2,400 takes 2,400, then the remaining 600 of the
    // second, whose other bytes are ignored.
    const std::int32_t take =
        std::min({per_piece, remaining, static_cast<std::int32_t>(p.bytes.size()) / unit});
    // A piece that adds nothing while more is due is damage; going on would leave its share out
    // unnoticed.
    if (take == 0 && remaining > 0) {
      status[0] = rd::reader_code::inconsistent;
      *length = delivered;
      return;
    }
    std::copy_n(p.bytes.begin(), take * unit, buffer + delivered * unit);
    delivered += take;
    remaining -= take;
    // An empty value or a room of 0 ends here as well, after the first piece.
    if (remaining == 0) {
      status[0] = 0;
      *length = delivered;
      return;
    }
  }
}

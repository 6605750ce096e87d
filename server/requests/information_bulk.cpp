// Request 112: many object names at once and the rewriting of escape clauses (see
// information.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/information.h"
#include "server/requests/program_dump.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"
#include "types/escape/translator.h"

namespace tavik::server::requests::information {
namespace {

namespace r = record;
namespace ub = exec::usr_block;
using services::stmtpool::w;

constexpr std::int32_t bulk_first_entry = r::value;  // the list and then the slots from block word 7
constexpr std::int32_t bulk_text_length = r::value;  // block word 7
constexpr std::int32_t bulk_text = r::text;          // block word 8

// The escape rewriter's mode words: translate with errors posted, 1-byte and 3-byte text.
constexpr std::int32_t escape_mode_bytes = 127;
constexpr std::int32_t escape_mode_wide = 383;
constexpr std::int32_t escape_work_bytes = 1200;
constexpr std::int32_t escape_severity = 3;

void bulk_fail(std::int32_t* rec, std::int32_t error) {
  rec[r::item] = error;
  if (rec[r::session] > 0) w(rec[r::session], ub::rvec_rcode) = error;
  rec[r::reply_words] = 3;
  rec[r::form] = 3;
}

std::string bulk_trimmed(const std::uint8_t* bytes, std::int32_t length) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// What one entry of the name list asks for.
enum class Names : std::uint8_t { table, schema, domain, schema_table, column, schema_table_column, blank_first };

struct BulkEntry {
  std::int32_t header;
  Names names;
};

// The entries, by their whole header word: the count of argument words in bits 16..31 and
// of names in bits 12..15 come with the kind.
constexpr std::array bulk_entries{
    BulkEntry{0x11000, Names::table},       BulkEntry{0x21005, Names::table},
    BulkEntry{0x11001, Names::schema},      BulkEntry{0x1100a, Names::domain},
    BulkEntry{0x12002, Names::schema_table}, BulkEntry{0x21003, Names::column},
    BulkEntry{0x31006, Names::column},      BulkEntry{0x23004, Names::schema_table_column},
    BulkEntry{0x33007, Names::schema_table_column}, BulkEntry{0x24008, Names::blank_first},
    BulkEntry{0x34009, Names::blank_first},
};

// The schema and name of an object by the object-name service, none when it fails.
std::optional<std::array<std::string, 2>> bulk_pair(std::int32_t kind, std::int32_t number) {
  namespace nm = services::lookups::names;
  std::array<std::uint8_t, nm::bytes> names{};
  std::array<std::int32_t, 3> request{kind, number, 0};
  dstri2(request.data(), names.data());
  if (request[0] != 0) return std::nullopt;
  return std::array<std::string, 2>{bulk_trimmed(names.data() + nm::first, nm::name_bytes),
                                    bulk_trimmed(names.data() + nm::second, nm::name_bytes)};
}

std::optional<std::string> bulk_column(std::int32_t usr, std::int32_t table, std::int32_t column) {
  namespace cr = services::lookups::column_request;
  std::array<std::uint8_t, services::lookups::names::name_bytes> name{};
  std::array<std::int32_t, 5> request{};
  request[cr::session] = usr;
  request[cr::table] = table;
  request[cr::position] = column;
  dstrc2(request.data(), name.data());
  if (request[cr::result] != 0) return std::nullopt;
  return bulk_trimmed(name.data(), static_cast<std::int32_t>(name.size()));
}

// The names of one entry in order, none when one of them cannot be translated.
std::optional<std::vector<std::string>> bulk_names(std::int32_t usr, Names kind, const std::int32_t* arguments) {
  const std::int32_t id = arguments[0];
  if (kind == Names::domain) {
    const auto pair = bulk_pair(-3, id);
    if (!pair) return std::nullopt;
    return std::vector<std::string>{(*pair)[0] + "." + (*pair)[1]};
  }
  const auto table = bulk_pair(services::lookups::name_request::table, id);
  if (!table) return std::nullopt;
  switch (kind) {
    case Names::table:
      return std::vector<std::string>{(*table)[1]};
    case Names::schema:
      return std::vector<std::string>{(*table)[0]};
    case Names::schema_table:
      return std::vector<std::string>{(*table)[0], (*table)[1]};
    default:
      break;
  }
  const auto column = bulk_column(usr, id, arguments[1]);
  if (!column) return std::nullopt;
  if (kind == Names::column) return std::vector<std::string>{*column};
  std::vector<std::string> names{(*table)[0], (*table)[1], *column};
  if (kind == Names::blank_first) names.insert(names.begin(), std::string());
  return names;
}

// Item 26: the names of a list of entries, each a slot with its text's end offset (-1
// for a name that could not be translated) and the texts back to back after the slots.
void bulk_name_list(std::int32_t* rec) {
  const std::int32_t request_words = rec[r::reply_words];
  const std::int32_t list_words = request_words - 3;
  if (list_words < 0 || request_words > rec[r::capacity] - list_words) {
    bulk_fail(rec, code::reply_too_small);
    rec[r::capacity] = std::max(request_words, 3) + std::max(list_words, 0);
    return;
  }
  const std::vector<std::int32_t> list(&rec[bulk_first_entry], &rec[bulk_first_entry] + list_words);
  std::vector<std::int32_t> slots;
  std::string text;
  for (std::size_t at = 0; at < list.size();) {
    const std::int32_t header = list[at];
    const auto arguments = static_cast<std::size_t>(static_cast<std::uint32_t>(header) >> 16);
    const std::int32_t produced = (header >> 12) & 0xF;
    ++at;
    const auto* entry = std::find_if(bulk_entries.begin(), bulk_entries.end(),
                                     [header](const BulkEntry& e) { return e.header == header; });
    std::optional<std::vector<std::string>> names;
    if (entry != bulk_entries.end() && at + arguments <= list.size()) {
      names = bulk_names(rec[r::session], entry->names, &list[at]);
    }
    for (std::int32_t k = 0; k < produced; ++k) {
      if (names) text += (*names)[static_cast<std::size_t>(k)];
      slots.push_back(names ? static_cast<std::int32_t>(text.size()) : -1);
    }
    at += arguments;
  }
  const auto slot_words = static_cast<std::int32_t>(slots.size());
  const auto text_words = static_cast<std::int32_t>((text.size() + 3) / 4);
  const std::int32_t needed = 3 + slot_words + text_words;
  if (needed > rec[r::capacity]) {
    bulk_fail(rec, code::reply_too_small);
    rec[r::capacity] = needed;
    return;
  }
  std::copy(slots.begin(), slots.end(), &rec[bulk_first_entry]);
  std::memcpy(&rec[bulk_first_entry + slot_words], text.data(), text.size());
  rec[r::reply_words] = needed;
  rec[r::form] = bulk_first_entry - r::reply_words + slot_words;
}

// Items 27 and 30: the text from word 8 rewritten in place.
void bulk_escape(std::int32_t* rec, std::int32_t width) {
  const std::int32_t capacity = std::max(rec[r::capacity] - 4, 0) * 4;
  std::int32_t length = 0;
  std::array<std::int32_t, 2> status{0, rec[r::session]};
  dsnasexpand3_c(status.data(), reinterpret_cast<std::uint8_t*>(&rec[bulk_text]), 0, capacity,
                 rec[bulk_text_length], &length, width);
  if (status[0] != 0) return bulk_fail(rec, status[0]);
  rec[bulk_text_length] = length;
  rec[r::reply_words] = width * length / 4 + 5;
  rec[r::form] = 4;
}

// Item 31: the listing of a statement of the session (word 7) in mode word 8 with the
// lister's flag word 9, into the reply area from word 4.
void bulk_listing(std::int32_t* rec) {
  std::array<std::int32_t, 3> dump{0, rec[r::session], rec[r::value]};
  const std::int32_t mode = rec[r::value + 1];
  const std::int32_t flag = rec[r::value + 2];
  dsdmp2_c(dump.data(), mode, flag, &rec[r::reply_words]);
  if (dump[0] != 0) return bulk_fail(rec, dump[0]);
}

void escape_space(std::int32_t* base, std::int32_t* index, std::int32_t bytes) { dgspa2_c(base, index, bytes); }

// One translation into `area` of `characters` characters: the rewriter's status.
std::int32_t escape_translate(std::int32_t usr, std::uint8_t* area, std::int32_t characters, const std::uint8_t* text,
                              std::int32_t length, std::int32_t width, std::int32_t& written) {
  std::array<std::int32_t, 2> status{0, 0};
  MemRoutine routine{};
  routine.space = escape_space;
  lrnas4_c(status.data(), area, 0, characters, &written, text, 0, length,
           width == 3 ? escape_mode_wide : escape_mode_bytes, usr, dbdyn2, routine);
  return status[0];
}

}  // namespace
}  // namespace tavik::server::requests::information

TAVIK_API void dsnasexpand3_c(std::int32_t* record, std::uint8_t* text, std::int32_t, std::int32_t capacity,
                              std::int32_t length, std::int32_t* length_out, std::int32_t width) {
  using namespace tavik::server::requests::information;
  const std::int32_t usr = record[1];
  width = width == 3 ? 3 : 1;
  std::int32_t result = tavik::nas_truncated;
  std::int32_t written = 0;
  // A rewritten text longer than the caller's buffer is refused rather than cut: a cut
  // statement would run as another one.
  const auto copy_back = [&](const std::uint8_t* area) {
    if (std::int64_t{written} * width > capacity) return tavik::nas_truncated;
    std::memmove(text, area, static_cast<std::size_t>(written * width));
    *length_out = written;
    return 0;
  };
  *length_out = length;
  if (std::int64_t{length} * width < escape_work_bytes) {
    std::array<std::uint8_t, escape_work_bytes> area{};
    result = escape_translate(usr, area.data(), escape_work_bytes / width, text, length, width, written);
    if (result == 0) result = copy_back(area.data());
  }
  if (result == tavik::nas_truncated && capacity > 0) {
    // Too long for the frame's area: one of the full capacity from the SQL pool.
    std::int32_t area = 0;
    if (dgspa2_c(dbdyn2, &area, capacity) == 0) {
      result = tavik::services::code::pool_exhausted;
    } else {
      auto* bytes = reinterpret_cast<std::uint8_t*>(dbdyn2 + area - 1);
      result = escape_translate(usr, bytes, capacity / width, text, length, width, written);
      if (result == 0) result = copy_back(bytes);
      dgspa2_c(dbdyn2, &area, 0);
    }
  }
  if (result != 0 && usr > 0) {
    std::array<std::int32_t, 2> s{0, usr};
    dsrep2_c(s.data(), -1, result, escape_severity, nullptr, 0, 0);
  }
  record[0] = result;
}

TAVIK_API void dsinfo3(std::int32_t* rec) {
  using namespace tavik::server::requests::information;
  namespace r = tavik::server::requests::information::record;
  if (refused_without_system(rec)) return;
  const std::int32_t asked = rec[r::item];
  rec[r::item] = 0;
  switch (asked) {
    case 26:
      return bulk_name_list(rec);
    case 27:
      return bulk_escape(rec, 1);
    case 30:
      return bulk_escape(rec, 3);
    case 31:
      return bulk_listing(rec);
    default:
      return unknown_item(rec, asked);
  }
}

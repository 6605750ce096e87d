#include "server/requests/information.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "exec/dt2/lister.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/version_text.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_open.h"
#include "services/lookups/lookups.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::information {
namespace {

namespace r = record;
namespace ub = exec::usr_block;
namespace sys = exec::sys;
using services::stmtpool::system_record;
using services::stmtpool::w;

// How an item is answered.
enum class Rule : std::uint8_t {
  version,          // the product line of the build
  fixed_text,       // a constant text
  value,            // a constant single value
  record3,          // the fixed condition-class record
  schema_of_table,  // names by the object-name service
  table_name,
  column_name,
  domain_name,
  schema_of_object,
  object_name,
  transaction_summary,
  implementation_info,
  session_summary,
  transaction_timeout,
  sizes,
  description,
};

struct Item {
  std::int32_t item;
  Rule rule;
  std::int32_t value = 0;       // the value of Rule::value
  std::string_view text = {};  // the text of Rule::fixed_text
};

constexpr std::string_view procedure_keywords =
    "BOTH,CALL,DO,ELSEIF,IF,INOUT,LEADING,LEAVE,LOOP,NATURAL,OUT,REPEAT,RESIGNAL,RETURN,SIGNAL,SQLEXCEPTION,START,"
    "TRAILING,UNTIL,WHILE";
constexpr std::string_view statement_keywords =
    "CALL,DO,ELSEIF,IF,INOUT,LEAVE,LOOP,OUT,REPEAT,RESIGNAL,RETURN,SIGNAL,SQLEXCEPTION,START,UNTIL,WHILE";
constexpr std::string_view engine_name = "Tavik SQL Engine 9.2.1   ";

// The items of request 70.
constexpr std::array items{
    Item{1, Rule::version},
    Item{2, Rule::description},
    Item{3, Rule::record3},
    Item{4, Rule::fixed_text, 0, procedure_keywords},
    Item{5, Rule::fixed_text, 0, statement_keywords},
    Item{6, Rule::value, 32},
    Item{7, Rule::value, 252},
    Item{8, Rule::value, 16000},
    Item{9, Rule::value, 16000},
    Item{10, Rule::value, 15000},
    Item{11, Rule::schema_of_table},
    Item{12, Rule::table_name},
    Item{13, Rule::column_name},
    Item{14, Rule::domain_name},
    Item{15, Rule::value, 128},
    Item{16, Rule::value, 128},
    Item{17, Rule::value, 128},
    Item{18, Rule::value, 128},
    Item{19, Rule::transaction_summary},
    Item{20, Rule::schema_of_object},
    Item{21, Rule::sizes},
    Item{22, Rule::implementation_info},
    Item{23, Rule::session_summary},
    Item{24, Rule::object_name},
    Item{25, Rule::fixed_text, 0, engine_name},
    Item{28, Rule::transaction_timeout},
};

// The place of each item in the list by its number (-1: none): a request's rule is one look
// away instead of a walk down the list.
static_assert(items.size() <= 127, "a place fits its byte");
constexpr auto item_places = [] {
  std::array<std::int8_t, std::ranges::max(items, {}, &Item::item).item + 1> places{};
  places.fill(-1);
  for (std::size_t k = 0; k < items.size(); ++k)
    places[static_cast<std::size_t>(items[k].item)] = static_cast<std::int8_t>(k);
  return places;
}();

constexpr const Item* find_item(std::int32_t item) {
  const auto at = static_cast<std::size_t>(item);
  if (at >= item_places.size() || item_places[at] < 0) return nullptr;
  return &items[static_cast<std::size_t>(item_places[at])];
}

// The words of a one-text reply from word 4 on.
constexpr std::int32_t text_reply_words(std::int32_t bytes) { return (bytes - 1) / 4 + 5; }

static_assert(text_reply_words(36) == 13 && text_reply_words(static_cast<std::int32_t>(procedure_keywords.size())) == 37 &&
              text_reply_words(static_cast<std::int32_t>(statement_keywords.size())) == 29 &&
              text_reply_words(static_cast<std::int32_t>(engine_name.size())) == 11);

// The condition-class record of item 3: its length, the word at which its text starts,
// then values passed through to the client unchanged.
constexpr std::array<std::int32_t, 15> class_words{25,  15, 25, -18723, 2147483647, 1,  30, -19723,
                                                   2147483647, 11, 35, -20723, 2147483647, 16, 30};
constexpr std::string_view class_text = "!ISO 9075|!ODBC|TEST_SUBCLASS|S1000AB789";
constexpr std::int32_t class_record_words = 25;
static_assert(class_words.size() + class_text.size() / 4 == class_record_words);

void inf_nothing(std::int32_t* rec) {
  rec[r::reply_words] = 3;
  rec[r::form] = 3;
}

void inf_error(std::int32_t* rec, std::int32_t error) {
  rec[r::item] = error;
  if (rec[r::session] > 0) w(rec[r::session], ub::rvec_rcode) = error;
  inf_nothing(rec);
}

// A reply of `words` words from word 4 is written only when the client's buffer holds it;
// otherwise the client learns the size it needs and may ask again.
bool inf_fits(std::int32_t* rec, std::int32_t words) {
  if (words <= rec[r::capacity]) return true;
  inf_error(rec, code::reply_too_small);
  rec[r::capacity] = words;
  return false;
}

void inf_text(std::int32_t* rec, std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  const std::int32_t words = text.empty() ? 4 : text_reply_words(length);
  if (!inf_fits(rec, words)) return;
  rec[r::value] = length;
  std::memcpy(&rec[r::text], text.data(), text.size());
  rec[r::reply_words] = words;
  rec[r::form] = 4;
}

void inf_value(std::int32_t* rec, std::int32_t value) {
  if (!inf_fits(rec, 4)) return;
  rec[r::value] = value;
  rec[r::reply_words] = 4;
  rec[r::form] = 4;
}

std::string_view inf_trimmed(const std::uint8_t* bytes, std::int32_t length) {
  // The backward skip passes the blank pad of a name field eight bytes at a time: the session
  // summary, which a client may ask for after every statement, measures two names of 128.
  constexpr std::uint8_t blank = ' ';
  std::int32_t end = 0;
  mdrskc_c(bytes, 0, -length, &blank, &end);
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end)};
}

// A result of the name services: negative is the session's error, positive (not found)
// goes back to the client as it is. True when the names can be used.
bool inf_named(std::int32_t* rec, std::int32_t result) {
  if (result == 0) return true;
  if (result < 0 && rec[r::session] > 0) {
    w(rec[r::session], ub::rvec_rcode) = result;
    w(rec[r::session], ub::rvec_bitvec) = 0;
  }
  rec[r::item] = result;
  inf_nothing(rec);
  return false;
}

void inf_names(std::int32_t* rec, std::int32_t kind, Rule rule) {
  namespace nm = services::lookups::names;
  std::array<std::uint8_t, nm::bytes> names{};
  std::array<std::int32_t, 3> request{kind, rec[r::first_argument], 0};
  dstri2(request.data(), names.data());
  if (!inf_named(rec, request[0])) return;
  const std::string_view schema = inf_trimmed(names.data() + nm::first, nm::name_bytes);
  const std::string_view name = inf_trimmed(names.data() + nm::second, nm::name_bytes);
  std::string qualified(schema);
  qualified += '.';
  qualified += name;
  switch (rule) {
    case Rule::schema_of_table:
      return inf_text(rec, schema);
    case Rule::table_name:
      return inf_text(rec, name);
    case Rule::schema_of_object:
      // The client sizes its buffer by the full name and reads only the schema part.
      inf_text(rec, qualified);
      if (rec[r::item] == 0) rec[r::value] = static_cast<std::int32_t>(schema.size());
      return;
    default:
      return inf_text(rec, qualified);
  }
}

void inf_column(std::int32_t* rec) {
  namespace cr = services::lookups::column_request;
  std::array<std::uint8_t, services::lookups::names::name_bytes> name{};
  std::array<std::int32_t, 5> request{};
  request[cr::session] = rec[r::session];
  request[cr::table] = rec[r::first_argument];
  request[cr::position] = rec[r::second_argument];
  dstrc2(request.data(), name.data());
  if (!inf_named(rec, request[cr::result])) return;
  inf_text(rec, inf_trimmed(name.data(), static_cast<std::int32_t>(name.size())));
}

std::int32_t inf_transaction_state(std::int32_t usr) {
  const std::int32_t context = w(usr, ub::tp);
  if (context != 0) return w(context, exec::tp::transaction_state);
  return w(usr, ub::loadcb) != 0 ? 1 : 0;
}

// The start mode as clients know it: the engine's own mode 3 reads as 2.
std::int32_t inf_transaction_start(std::int32_t usr) {
  const std::int32_t start = w(usr, ub::transaction_start);
  return start == 3 ? 2 : start;
}

void inf_transaction_summary(std::int32_t* rec) {
  constexpr std::int32_t words = 8;
  if (!inf_fits(rec, words)) return;
  const std::int32_t usr = rec[r::session];
  const std::int32_t context = w(usr, ub::tp);
  rec[r::value] = inf_transaction_state(usr);
  rec[r::value + 1] = context != 0 ? w(context, exec::tp::isolation_level) : w(usr, ub::next_isolation_level);
  rec[r::value + 2] = w(usr, ub::transaction_view);
  rec[r::value + 3] = inf_transaction_start(usr);
  rec[r::value + 4] = w(usr, ub::session_read_write_mode);
  rec[r::reply_words] = words;
  rec[r::form] = words;
}

// The implementation-information record built at start has the reply's own shape: its
// length, the value for word 5, a placeholder, then the values.
void inf_implementation_info(std::int32_t* rec) {
  const std::int32_t area = w(system_record(), sys::siia);
  if (area == 0) {
    rec[r::reply_words] = 0;
    rec[r::form] = 0;
    return;
  }
  const auto item = [area](std::int32_t k) -> std::int32_t& { return w(area, k - 2); };
  const std::int32_t length = item(1);
  if (!inf_fits(rec, length)) return;
  for (std::int32_t k = 4; k <= length; ++k) rec[r::reply_words + k - 1] = item(k);
  rec[r::reply_words] = length;
  rec[r::form] = item(2);
}

// A name's length without its trailing blanks; an all-blank name counts in full.
std::int32_t inf_name_length(std::int32_t p, std::int32_t at) {
  constexpr std::int32_t bytes = services::lookups::names::name_bytes;
  const std::string_view name = inf_trimmed(reinterpret_cast<const std::uint8_t*>(&w(p, at)), bytes);
  return name.empty() ? bytes : static_cast<std::int32_t>(name.size());
}

void inf_session_summary(std::int32_t* rec) {
  if (rec[r::capacity] < session_summary_words) return inf_error(rec, code::bad_argument);
  const std::int32_t usr = rec[r::session];
  const std::int32_t level = w(usr, ub::lvl);
  // Only a level that ENTER pushed names a program ident.
  const bool entered = level != 0 && w(level, exec::lvl::next) != 0;
  const std::int32_t user_length = inf_name_length(usr, ub::name);
  const std::int32_t ident_length = entered ? inf_name_length(level, exec::lvl::name) : 0;
  rec[r::value] = inf_transaction_state(usr);
  rec[r::value + 1] = w(usr, ub::transaction_view);
  rec[r::value + 2] = inf_transaction_start(usr);
  rec[r::value + 3] = user_length;
  rec[r::value + 4] = ident_length;
  auto* names = reinterpret_cast<std::uint8_t*>(&rec[r::value + 5]);
  std::memcpy(names, &w(usr, ub::name), static_cast<std::size_t>(user_length));
  if (entered) std::memcpy(names + user_length, &w(level, exec::lvl::name), static_cast<std::size_t>(ident_length));
  rec[r::reply_words] = (user_length + ident_length - 1) / 4 + 9;
  rec[r::form] = 8;
}

// The size figures of the databank or table named from word 8 (its byte length in word
// 7, which the request's words and the buffer both bound).
void inf_sizes(std::int32_t* rec) {
  namespace sr = size_record;
  const std::int32_t length = rec[r::value];
  const std::int64_t room = 4 * (std::int64_t{std::min(rec[r::reply_words], rec[r::capacity])} - 4);
  if (rec[r::capacity] < size_reply_words || length < 1 || length > room) return inf_error(rec, code::bad_argument);
  std::array<std::int32_t, sr::words> size{};
  size[sr::session] = rec[r::session];
  auto* name = reinterpret_cast<std::uint8_t*>(&size[sr::name]);
  std::fill_n(name, sr::name_bytes, std::uint8_t{' '});
  // A name longer than a name counts as none.
  const std::string_view sent = inf_trimmed(reinterpret_cast<const std::uint8_t*>(&rec[r::text]), length);
  if (sent.size() <= static_cast<std::size_t>(sr::name_bytes)) std::copy(sent.begin(), sent.end(), name);
  dssize3(size.data());
  if (size[sr::status] != 0) {
    rec[r::item] = size[sr::status];
    return inf_nothing(rec);
  }
  std::copy_n(&size[sr::figures], 2 * sr::figure_words, &rec[r::value]);
  rec[r::reply_words] = size_reply_words;
  rec[r::form] = size_reply_words;
}

// The statement description of item 2: from word 7 the statement's section descriptor,
// its program, its table and parameter lists and its storage template, each start word of
// the copied descriptor naming where its section lies from word 7.
void inf_description(std::int32_t* rec) {
  namespace sd = exec::section_descriptor;
  constexpr std::int32_t descriptor_words = 22;
  constexpr std::int32_t header_words = 3;  // words 4 to 6
  constexpr std::int32_t undecodable = -19017;
  const std::int32_t usr = rec[r::session];
  const std::int32_t s = rec[r::value];
  if (s == 0) return inf_nothing(rec);
  // Another session's statement is not described: its program and storage are its own.
  if (!statement_open::session_statement(usr, s)) {
    std::array<std::int32_t, 2> refusal{0, usr};
    dssec2(refusal.data());
    rec[r::item] = refusal[0];
    return inf_nothing(rec);
  }
  const std::int32_t frame = w(s, exec::stm::active_com);
  const std::int32_t d = frame == 0 ? 0 : w(frame, exec::com::sd);
  if (d == 0 || w(d, sd::program_start) <= 0) return inf_nothing(rec);
  const auto section = [d](std::int32_t start) { return &w(d, start); };

  if (!inf_fits(rec, header_words + descriptor_words)) return;
  const std::int32_t record_words = sql_pool_record_words(dbdyn2, d);
  const std::int32_t program_room = record_words - w(d, sd::program_start);
  std::int32_t end = undecodable;
  if (program_room > 0) {
    const std::int32_t no_data = 0;
    std::array<std::int32_t, 10> no_listing{};
    dteop2(&end, section(w(d, sd::program_start)), &program_room, nullptr, &no_data, no_listing.data());
  }
  if (end < 1) return inf_error(rec, undecodable);
  const std::int32_t program_words = end - 1;
  if (!inf_fits(rec, header_words + descriptor_words + program_words)) return;

  // The lists: one word an entry and the end mark; two words a parameter and the end mark.
  struct Part {
    std::int32_t start_word;
    std::int32_t words;
  };
  const std::array parts{
      Part{sd::program_start, program_words},
      Part{sd::permanent_start, w(d, sd::permanent_size) + 1},
      Part{sd::temporary_start, w(d, sd::temporary_size) + 1},
      Part{sd::dynamic_start, w(d, sd::dynamic_size) + 1},
      Part{sd::input_start, 2 * w(d, sd::input_size) + 1},
      Part{sd::output_start, 2 * w(d, sd::output_size) + 1},
      Part{sd::storage_offset, w(d, sd::storage_size)},
  };
  std::int32_t total = descriptor_words;
  for (const Part& p : parts) total += std::max(p.words, 0);
  if (!inf_fits(rec, header_words + total)) return;
  std::int32_t* out = &rec[r::value];
  std::copy_n(section(0), descriptor_words, out);
  std::int32_t at = descriptor_words;
  for (const Part& p : parts) {
    const std::int32_t words = std::max(p.words, 0);
    const std::int32_t from = w(d, p.start_word);
    if (from > 0) {
      std::copy_n(section(from), words, out + at);
    } else {
      std::fill_n(out + at, words, 0);
    }
    out[p.start_word] = at;
    at += words;
  }
  const std::int32_t storage_at = out[sd::storage_offset];
  rec[r::form] = storage_at;
  rec[r::reply_words] = header_words + storage_at + std::max(w(d, sd::storage_size), 0);
}

void inf_answer(std::int32_t* rec, const Item& item) {
  switch (item.rule) {
    case Rule::version: {
      std::array<char, 64> text{};
      auto length = static_cast<std::int32_t>(text.size());
      mdrprv_c(4, text.data(), &length);
      return inf_text(rec, std::string_view(text.data(), static_cast<std::size_t>(length)));
    }
    case Rule::fixed_text:
      return inf_text(rec, item.text);
    case Rule::value:
      return inf_value(rec, item.value);
    case Rule::transaction_timeout:
      return inf_value(rec, w(rec[r::session], ub::transaction_timeout));
    case Rule::record3:
      if (!inf_fits(rec, class_record_words)) return;
      std::copy(class_words.begin(), class_words.end(), &rec[r::reply_words]);
      std::memcpy(&rec[r::reply_words + static_cast<std::int32_t>(class_words.size())], class_text.data(),
                  class_text.size());
      return;
    case Rule::schema_of_table:
    case Rule::table_name:
      return inf_names(rec, services::lookups::name_request::table, item.rule);
    case Rule::domain_name:
      return inf_names(rec, -3, item.rule);
    case Rule::schema_of_object:
    case Rule::object_name:
      return inf_names(rec, -4, item.rule);
    case Rule::column_name:
      return inf_column(rec);
    case Rule::transaction_summary:
      return inf_transaction_summary(rec);
    case Rule::implementation_info:
      return inf_implementation_info(rec);
    case Rule::session_summary:
      return inf_session_summary(rec);
    case Rule::sizes:
      return inf_sizes(rec);
    case Rule::description:
      return inf_description(rec);
  }
}

}  // namespace
}  // namespace tavik::server::requests::information

namespace tavik::server::requests::information {

bool refused_without_system(std::int32_t* rec) {
  if (system_record() != 0) return false;
  // The session word is not looked at: without a system no session can be valid.
  std::array<std::int32_t, 2> s{0, 0};
  dssec2(s.data());
  rec[r::item] = s[0];
  inf_nothing(rec);
  return true;
}

void unknown_item(std::int32_t* rec, std::int32_t asked) {
  if (const std::int32_t usr = rec[r::session]; usr > 0) {
    w(usr, ub::rvec_opcode) = asked;
    w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_no_table];
  }
  inf_error(rec, code::unknown_item);
}

}  // namespace tavik::server::requests::information

TAVIK_API void dsinf3(std::int32_t* rec) {
  using namespace tavik::server::requests::information;
  namespace r = tavik::server::requests::information::record;
  if (refused_without_system(rec)) return;
  const std::int32_t asked = rec[r::item];
  rec[r::item] = 0;
  const Item* item = find_item(asked);
  if (item == nullptr) return unknown_item(rec, asked);
  inf_answer(rec, *item);
}

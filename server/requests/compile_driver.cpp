#include "server/requests/compile_driver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/driver/compile_records.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/stored_statements.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/login_password.h"
#include "server/requests/called_programs.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_unit.h"
#include "server/requests/statement_classifier.h"
#include "server/requests/stored_statement_get.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::compile_driver {
namespace {

namespace cu = compile_unit;
namespace cw = compile_work;
namespace crec = compile_record;
namespace kind = classifier::kind;
namespace ub = exec::usr_block;
namespace opt = compiler::option;
using services::stmtpool::w;

namespace code {
inline constexpr std::int32_t no_privilege = -12506;
inline constexpr std::int32_t bad_parameter = -16183;
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t not_a_query = -12330;
inline constexpr std::int32_t not_a_change = -12331;
inline constexpr std::int32_t statement_exists = -12641;
inline constexpr std::int32_t cannot_be_stored = -12642;
inline constexpr std::int32_t not_the_creator = -12650;
inline constexpr std::int32_t no_schema = -12844;
inline constexpr std::int32_t not_together = -18021;
inline constexpr std::int32_t dictionary_inconsistent = -19007;
inline constexpr std::int32_t not_implemented = -19901;
}  // namespace code

constexpr std::int32_t restricted_ident = 142;
constexpr std::int32_t statement_new = -1;
constexpr std::int32_t statement_ended_first = -4;
constexpr std::int32_t trailing_cut = 2;
constexpr std::int32_t option_check = 2;
constexpr std::int32_t option_execute_at_once = 3;
constexpr std::int32_t option_fetch_early = 7;
constexpr std::int32_t class_stored = 111;
constexpr std::int32_t class_refresh_checked = 117;
constexpr std::int32_t scope_dictionary_transaction = 2;

bool option_accepted(std::int32_t option) {
  return option == 1 || option == 2 || option == 3 || option == 6 || option == 7;
}
bool white(const std::uint8_t* text, std::int32_t k) {
  const std::uint8_t* c = text + 3 * static_cast<std::ptrdiff_t>(k);
  if (c[0] != 0 || c[1] != 0) return false;
  return (c[2] >= 9 && c[2] <= 13) || c[2] == 32 || c[2] == 133 || c[2] == 160;
}
bool semicolon(const std::uint8_t* text, std::int32_t k) {
  const std::uint8_t* c = text + 3 * static_cast<std::ptrdiff_t>(k);
  return c[0] == 0 && c[1] == 0 && c[2] == ';';
}

// The classes restriction mode 1 admits and mode 2 refuses: the queries.
bool query_class(std::int32_t c) {
  return c == 1 || c == 2 || c == 16 || c == 57 || c == 58 || c == 59 || c == 84 || c == 85;
}
// The data-change, definition and administration classes that restriction mode 2 compiles
// again as an ordinary statement, compiled, opened and run at once.
bool compiled_again_in_mode_2(std::int32_t c) {
  return c == 11 || (c >= 17 && c <= 41) || (c >= 44 && c <= 46) || (c >= 49 && c <= 51) || (c >= 60 && c <= 62) ||
         (c >= 73 && c <= 76) || (c >= 92 && c <= 99) || c == 110 || (c >= 112 && c <= 114) || c == 116;
}
// The classes a stored statement may have.
bool storable_class(std::int32_t c) {
  return (c >= 1 && c <= 10) || c == 16 || c == 57 || c == 58 || c == 59 || c == 77 || c == 84 || c == 85 ||
         c == 105;
}
bool scrollable_class(std::int32_t c) { return c == 57 || c == 58 || c == 59 || c == 85; }

using compile_unit::unit_field;

// A fresh compile unit with the session's schema path; 0 when the pool is exhausted.
std::int32_t new_unit(std::int32_t usr, std::int32_t text_kind) {
  const std::int32_t u = pool_allocate(cu::words);
  if (u == 0) return 0;
  std::fill_n(pool_record(u), cu::words, 0);
  unit_field(u, cu::kind) = text_kind;
  unit_field(u, cu::statement) = -1;
  unit_field(u, cu::mark) = cu::mark_to_publish;
  if (const std::int32_t level = w(usr, ub::lvl); level != 0) {
    std::copy_n(pool_record(level) + exec::lvl::path, cu::text - cu::path, pool_record(u) + cu::path);
  }
  return u;
}
// Readies the unit of a text's compiled statement for the text's next statement: it keeps
// its statement object and text, and takes the next program to be published.
void next_statement_of_text(std::int32_t u) {
  for (const std::int32_t field : {cu::sd, cu::pgm, cu::stg, cu::shp, cu::reuse, cu::program_id}) {
    unit_field(u, field) = 0;
  }
  unit_field(u, cu::mark) = cu::mark_to_publish;
}
void append_unit(std::int32_t* chain, std::int32_t u) {
  if (*chain == 0) {
    *chain = u;
    return;
  }
  std::int32_t last = *chain;
  while (unit_field(last, cu::next) != 0) last = unit_field(last, cu::next);
  unit_field(last, cu::next) = u;
}

// A copy of `characters` national characters of `text` in the SQL pool; 0 when the pool
// is exhausted. The copy is wiped before it is freed (a text may carry a password).
std::int32_t pool_copy(const std::uint8_t* text, std::int32_t characters) {
  const std::int32_t bytes = 3 * std::max(characters, 1);
  const std::int32_t a = pool_allocate((bytes + 3) / 4);
  if (a != 0) std::copy_n(text, 3 * characters, reinterpret_cast<std::uint8_t*>(pool_record(a)));
  return a;
}
void wipe_and_free(std::int32_t& area) {
  if (area == 0) return;
  const auto words = static_cast<std::size_t>(sql_pool_record_words(dbdyn2, area));
  login::wipe({reinterpret_cast<std::uint8_t*>(pool_record(area)), 4 * words});
  pool_free(area);
  area = 0;
}

// A compile result that is not attached: its program, descriptor and shared-pool entry go
// back.
void drop_result(std::int32_t usr, std::int32_t* work) {
  if (std::int32_t& e = work[cw::shp]; e != 0 && work[cw::status] != 5) {
    std::int32_t closed[2] = {0, usr};
    std::int32_t sd = 0, snd = 0, stg = 0, dbginf = 0;
    std::array<std::int32_t, exec::eviction::words> context{};
    dscsl2_c(closed, 0, &e, &sd, &snd, &stg, &dbginf, context.data());
  }
  if (work[cw::status] != 5) {
    if (work[cw::program] != 0) pool_free(work[cw::program]);
    if (work[cw::descriptor] != 0) pool_free(work[cw::descriptor]);
  }
  std::fill_n(work, cw::words, 0);
}

// One compile's state: the text, the chain of units, the request's words.
struct Compile {
  std::int32_t* status;
  std::int32_t usr;
  std::int32_t* record;
  std::int32_t* reply;
  const std::uint8_t* text;
  std::int32_t length;
  std::int32_t option;
  std::int32_t restriction;
  std::int32_t statement_word;
  std::int32_t debug;
  std::int32_t chain = 0;
  std::int32_t unit = 0;
  std::array<std::int32_t, cw::words> work{};
  // The stored-statement forms.
  std::int32_t form_kind = 0;  // 3 CREATE, 2 SCROLL, 1 NO SCROLL; 0 none
  bool only_checking = false;
  bool refresh = false;
  bool dictionary_work = false;
  std::int32_t source = 0;  // the statement's text in the SQL pool
  std::int32_t source_length = 0;
  std::int32_t object = 0;  // the stored statement's catalog object
  bool stored_source = false;
};

// Ends the compile after an error: the units, the statement object and its pool uses go
// back, the reply enters the error, open dictionary work is rolled back. The request
// answers with the error the reply entered: a compiler that left its conditions in the
// diagnostics says only -1, and the client is owed the first condition's own code.
void abandon(Compile& c, std::int32_t error) {
  c.status[0] = error;
  w(c.usr, ub::rvec_rcode) = error;
  drop_result(c.usr, c.work.data());
  c.work[cw::status] = error;
  dqend2(c.status, c.work.data(), &c.chain);
  c.work[cw::status] = error;
  dqecp2_c(c.status, c.work.data(), c.reply, 0, 0);
  const std::int32_t entered = c.work[cw::status] < 0 ? c.work[cw::status] : error;
  if (c.dictionary_work) {
    std::int32_t rolled[2] = {1, c.usr};
    ddetr3(rolled);
    c.dictionary_work = false;
  }
  wipe_and_free(c.source);
  c.status[0] = entered;
  w(c.usr, ub::rvec_rcode) = entered;
}

// The session's transaction opened for the dictionary's work by the compile ends with it,
// unless the statement itself ends the transaction.
std::int32_t end_scope_two(Compile& c, bool had_scope_two, bool failed, std::int32_t statement_class,
                           bool routine) {
  if (!had_scope_two) return 0;
  if (!failed && !routine && (statement_class == 12 || statement_class == 13)) return 0;
  std::int32_t end[2] = {0, c.usr};
  dsetr3(end);
  w(c.usr, ub::dia_added_flag) = 1;
  if (end[0] < 0) return end[0];
  return services::transactions::continue_after_kept_commit(c.usr);
}

// Whether the statement from character `from` (after blanks and comments) begins with the
// word COMMIT or ROLLBACK, in any case: a statement that may end the transaction itself.
bool may_end_transaction(const std::uint8_t* text, std::int32_t from, std::int32_t length) {
  const auto at = [&](std::int32_t k) -> int {
    if (k >= length) return -1;
    const std::uint8_t* ch = text + 3 * static_cast<std::ptrdiff_t>(k);
    return ch[0] == 0 && ch[1] == 0 ? ch[2] : 256;
  };
  std::int32_t k = from;
  for (;;) {
    while (k < length && white(text, k)) ++k;
    if (at(k) == '-' && at(k + 1) == '-') {
      while (k < length && at(k) != '\n') ++k;
    } else if (at(k) == '/' && at(k + 1) == '*') {
      k += 2;
      while (k < length && !(at(k) == '*' && at(k + 1) == '/')) ++k;
      k += 2;
    } else {
      break;
    }
  }
  const auto word_at = [&](std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      const int ch = at(k + static_cast<std::int32_t>(i));
      if (ch < 0 || ch > 255 || std::toupper(ch) != word[i]) return false;
    }
    const int next = at(k + static_cast<std::int32_t>(word.size()));
    return next < 0 || !(std::isalnum(next) || next == '_');
  };
  return word_at("COMMIT") || word_at("ROLLBACK");
}

// Compiles one statement of kind 1 or 4 from `*position`; 0 or the error.
std::int32_t compile_one(Compile& c, const std::uint8_t* text, std::int32_t length, std::int32_t* position,
                         std::int32_t text_kind) {
  c.work.fill(0);
  const std::int32_t system = services::stmtpool::system_record();
  bool had_scope_two = dstpscope2_c(c.usr) == scope_dictionary_transaction;
  // A finished definition still waiting for its commit is committed before this compile,
  // unless the statement may end the transaction itself: the compiler's catalog readers run
  // for the thread and see only committed catalog rows, so a table defined by the previous
  // statement would not be found. Committed after the compile, as it would be anyway for
  // any other statement, it came too late for the compile's lookups.
  if (had_scope_two && !may_end_transaction(text, *position, length)) {
    if (const std::int32_t ended = end_scope_two(c, true, true, 0, false); ended < 0) return ended;
    had_scope_two = false;
  }
  std::int32_t remaining = length - *position;
  std::int32_t st[3] = {0, c.usr, c.status[2]};
  if (text_kind == kind::routine) {
    if (system != 0) std::atomic_ref(w(system, exec::sys::st_psm_compilations)).fetch_add(1);
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::kind] = c.option;
    request[psm::request::session] = c.usr;
    // The routine compiler's only statement with rows, the CALL of a result-set procedure,
    // hands each row on once and has no scrollable form: a stored form asks it for the plain
    // one, kept as a query's that cannot scroll is (and CREATE SCROLL STATEMENT refused so).
    // A client's cursor still asks for the scrollable one, and is told it cannot scroll.
    request[psm::request::scroll] = c.form_kind != 0 ? 0 : c.record[crec::scroll];
    request[psm::request::debugging] = c.debug;
    request[psm::request::dictionary_handle] = c.object;
    spdis5(c.work.data(), text, position, &remaining, nullptr, request.data(), nullptr, nullptr);
    // Read before the release below clears the work record: a failed compile uses no
    // characters, so taking it for a success would compile the same text again forever.
    const std::int32_t compiled = c.work[cw::status];
    // The chain of what the program calls is read here and given back whatever happens: the
    // work record's word is the SQL compiler's section chain for the attachment.
    std::int32_t called = c.work[psm::result::called_objects];
    c.work[psm::result::called_objects] = 0;
    std::int32_t loaded = 0;
    if (compiled >= 0 && compiled != psm::result::shared && c.work[cw::program] != 0 && !c.only_checking) {
      loaded = called_programs::load(c.usr, c.chain, c.unit, c.work[cw::program], c.work[cw::data_area],
                                     called, 0);
    }
    services::stmtpool::free_chain(called);
    if (compiled < 0) {
      // What the routine compiler leaves behind after an error is the driver's to release.
      drop_result(c.usr, c.work.data());
    }
    st[0] = compiled < 0 ? compiled : loaded;
  } else {
    if (system != 0) std::atomic_ref(w(system, exec::sys::st_sql_compilations)).fetch_add(1);
    std::array<std::int32_t, opt::words> options{};
    options[opt::mode] = c.option;
    options[opt::session] = c.usr;
    options[opt::value] = statement_new;
    options[opt::word6] = 0;
    // The scrollable form is a cursor program of its own kind (57 or 58): its first input
    // parameter is the row number a fetch asks for.
    options[opt::cursor_variant] = c.record[crec::scroll];
    options[opt::word7] = c.record[crec::scroll];
    options[opt::word9] = c.record[crec::compiler_word_9];
    options[opt::dictionary] = c.object;
    dqccp2_c(st, c.work.data(), text, position, remaining, nullptr, options.data(), nullptr, nullptr);
    // A fresh program's functions and triggers get their programs; one taken from the pool
    // has them attached with it.
    if (const std::int32_t sd = c.work[cw::program];
        st[0] >= 0 && c.work[cw::status] == 0 && sd != 0 && !c.only_checking) {
      st[0] = called_programs::load(c.usr, c.chain, c.unit, sd,
                                    sd + w(sd, exec::section_descriptor::storage_offset), 0, 0);
    }
  }
  const bool failed = st[0] < 0;
  if (const std::int32_t ended =
          end_scope_two(c, had_scope_two, failed, c.work[cw::statement_class], text_kind == kind::routine);
      ended < 0) {
    return ended;
  }
  if (failed) return st[0];
  if (text_kind == kind::ordinary && c.record[crec::trailing] == trailing_cut && c.work[cw::program] == 0 &&
      *position >= length && length > 0 && semicolon(text, length - 1)) {
    return code::not_together;
  }
  return 0;
}

// Restriction checks after a compile of kind 1 or 4; 1 when the text is to be compiled
// again from its start as an ordinary statement, else 0 or the error.
std::int32_t restricted(const Compile& c, std::int32_t statement_class) {
  if (c.restriction == 1 && (!query_class(statement_class) || c.form_kind != 0)) return code::not_a_query;
  if (c.restriction == 2 && c.form_kind == 0) {
    if (query_class(statement_class)) return code::not_a_change;
    if (compiled_again_in_mode_2(statement_class)) return 1;
  }
  return 0;
}

// Classifies the text from `start`: the kind, and the name parts for the stored forms.
classifier::Classification classify(const std::uint8_t* text, std::int32_t start, std::int32_t length) {
  classifier::Classification k;
  dqdqt2_c(&k.kind, text, start, length - start, &k.first_offset, &k.first_length, &k.second_offset,
           &k.second_length);
  return k;
}

// The names of a stored-statement form, decoded; the schema empty when none was given.
struct StoredName {
  std::string schema;
  std::string name;
};
StoredName stored_name(const std::uint8_t* text, const classifier::Classification& k) {
  return {stored_statement_get::catalog_name(text, k.first_offset, k.first_length),
          stored_statement_get::catalog_name(text, k.second_offset, k.second_length)};
}
const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t length_of(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

std::int32_t begin_dictionary_work(Compile& c) {
  std::int32_t begun[2] = {0, c.usr};
  ddbtr3(begun);
  if (begun[0] != 0) return begun[0];
  c.dictionary_work = true;
  return 0;
}

// CREATE [SCROLL | NO SCROLL] STATEMENT: the statement text after the name, checked, or
// copied and entered in the catalog. 0 with the statement's text in c.source, 1 when only
// checking (the text then compiles from `*start` of the request's text), or the error.
std::int32_t prepare_create(Compile& c, const classifier::Classification& k, std::int32_t* start) {
  if (c.restriction == 1) return code::not_a_query;
  std::int32_t from = k.second_offset + k.second_length;
  while (from < c.length && white(c.text, from)) ++from;
  const classifier::Classification inner = classify(c.text, from, c.length);
  if (inner.kind == kind::failed) return code::pool_exhausted;
  if (inner.kind < 1 || inner.kind > 6) return code::cannot_be_stored;
  c.form_kind = k.kind == kind::create_scroll_statement ? 2 : k.kind == kind::create_no_scroll_statement ? 1 : 3;
  c.record[crec::trailing] = 1;
  c.record[crec::scroll] = c.form_kind == 1 ? 0 : 1;
  if (c.option == option_check && c.restriction == 0) {
    c.only_checking = true;
    *start = from;
    return 1;
  }
  if (c.option == option_execute_at_once) c.option = option_fetch_early;
  c.source_length = c.length - from;
  c.source = pool_copy(c.text + 3 * static_cast<std::ptrdiff_t>(from), c.source_length);
  if (c.source == 0) return code::pool_exhausted;
  const StoredName names = stored_name(c.text, k);
  if (const std::int32_t r = begin_dictionary_work(c); r != 0) return r;
  std::array<std::uint8_t, 128> schema{};
  std::ranges::copy(names.schema.substr(0, schema.size()), schema.begin());
  std::int32_t schema_length = std::min(length_of(names.schema), static_cast<std::int32_t>(schema.size()));
  std::int32_t entered[2] = {0, c.usr};
  ddccrstm3_c(entered, schema.data(), &schema_length, bytes_of(names.name), length_of(names.name), &c.object);
  if (entered[0] == dictionary::statements::code::name_taken) {
    std::int32_t reported[2] = {code::statement_exists, c.usr};
    dqrep1_c(reported, schema.data(), schema_length, bytes_of(names.name), length_of(names.name));
    return code::statement_exists;
  }
  if (entered[0] == dictionary::statements::code::not_owner) {
    std::int32_t reported[2] = {code::no_schema, c.usr};
    dqrep1_c(reported, nullptr, 0, schema.data(), schema_length);
    return code::no_schema;
  }
  if (entered[0] != 0) return entered[0] < 0 ? entered[0] : code::dictionary_inconsistent;
  return 0;
}

// ALTER STATEMENT name REFRESH: the stored statement's source in c.source; 1 when only
// checking (the reply is then written), else 0 or the error.
std::int32_t prepare_refresh(Compile& c, const classifier::Classification& k) {
  if (c.restriction == 1) return code::not_a_query;
  if (const std::int32_t r = begin_dictionary_work(c); r != 0) return r;
  const StoredName names = stored_name(c.text, k);
  std::int32_t modes = 0;
  std::int32_t found[2] = {0, c.usr};
  ddgetstmlen2_c(found, bytes_of(names.schema), length_of(names.schema), bytes_of(names.name), length_of(names.name),
                 &c.object, &c.source_length, &modes);
  if (found[0] > 0) {
    std::int32_t reported[2] = {code::not_the_creator, c.usr};
    dqrep1_c(reported, bytes_of(names.schema), length_of(names.schema), bytes_of(names.name), length_of(names.name));
    return code::not_the_creator;
  }
  if (found[0] < 0) return code::dictionary_inconsistent;
  c.refresh = true;
  // Modes: 1 the plain form only, 2 the scrollable form only, 3 both.
  c.form_kind = modes == 3 ? 3 : modes == 2 ? 2 : 1;
  if (c.option == option_check && c.restriction == 0) {
    std::int32_t closed[2] = {0, c.usr};
    ddetr3(closed);
    c.dictionary_work = false;
    c.work.fill(0);
    c.work[cw::statement_class] = class_refresh_checked;
    dqecp2_c(c.status, c.work.data(), c.reply, 0, 0);
    return 1;
  }
  if (c.option == option_execute_at_once) c.option = option_fetch_early;
  c.source = pool_allocate((3 * std::max(c.source_length, 1) + 3) / 4);
  if (c.source == 0) return code::pool_exhausted;
  services::stmtpool::outdate_sql_entries();
  std::int32_t flushed[2] = {0, c.usr};
  dsfsh2_c(flushed, 1, c.object);
  std::int32_t read[2] = {0, c.usr};
  ddgetstmsou2_c(read, c.object, reinterpret_cast<std::uint8_t*>(pool_record(c.source)), c.source_length);
  if (read[0] != 0) return code::dictionary_inconsistent;
  c.record[crec::trailing] = 1;
  c.record[crec::scroll] = c.form_kind == 1 ? 0 : 1;
  return 0;
}

// Stores the statement compiled from a stored-statement form; 0 or the error.
std::int32_t store_compiled(Compile& c) {
  namespace sd = statement_descriptor;
  const std::int32_t class_at = c.reply[sd::at_first_section];
  const std::int32_t statement_class = class_at > 0 ? c.reply[class_at] : c.work[cw::statement_class];
  if (c.only_checking) return storable_class(statement_class) ? 0 : code::cannot_be_stored;
  if (!scrollable_class(statement_class)) {
    if (c.form_kind == 2) return code::cannot_be_stored;
    if (c.form_kind == 3) c.form_kind = 1;
  }
  std::int32_t stored[3] = {c.refresh ? 1 : 0, c.usr, c.status[2]};
  const std::int32_t form = c.form_kind == 1 ? 1 : 2;
  ddcinstm3_c(stored, c.object, form, reinterpret_cast<const std::uint8_t*>(pool_record(c.source)),
              c.stored_source || c.refresh ? 0 : c.source_length, c.reply);
  if (stored[0] > 0) return code::dictionary_inconsistent;
  if (stored[0] < 0) return stored[0];
  c.stored_source = true;
  return 0;
}

// The reply of a stored-statement form: class 111 without parameters.
void mark_stored_reply(std::int32_t* reply) {
  namespace sd = statement_descriptor;
  const std::int32_t class_at = reply[sd::at_first_section];
  if (class_at <= 0 || class_at + sd::at_inputs >= reply[compile_reply::capacity]) return;
  reply[class_at] = class_stored;
  reply[class_at + sd::at_outputs] = 0;
  reply[class_at + sd::at_inputs] = 0;
}

// Steps 8 to 12 over `text` from `start`: the statements compiled one after the other into
// one statement object, the reply written. 0 or the error (the caller abandons).
std::int32_t compile_text(Compile& c, const std::uint8_t* text, std::int32_t length, std::int32_t start,
                          std::int32_t text_kind) {
  std::int32_t position = start;
  std::int32_t k = text_kind;
  for (;;) {
    if (c.unit != 0 && unit_field(c.unit, cu::statement) != -1 && position > start && c.chain == c.unit &&
        unit_field(c.unit, cu::next) == 0) {
      // A further statement of the text: its program becomes another frame of the statement
      // object the first one made, so the unit that made it compiles it. A second unit in
      // the chain would take a statement object of its own.
      next_statement_of_text(c.unit);
    } else if (c.unit == 0 || unit_field(c.unit, cu::statement) != -1) {
      c.unit = new_unit(c.usr, k);
      if (c.unit == 0) return code::pool_exhausted;
      append_unit(&c.chain, c.unit);
    }
    unit_field(c.unit, cu::kind) = k;
    const std::int32_t part_start = position;
    if (k != kind::ordinary && k != kind::routine) return code::not_together;
    if (const std::int32_t r = compile_one(c, text, length, &position, k); r != 0) return r;
    const std::int32_t statement_class = c.work[cw::statement_class];
    if (const std::int32_t r = restricted(c, statement_class); r != 0) return r;
    if (c.only_checking && position >= length) break;
    // Only a text of several statements names the part: a part without a program is refused
    // there, while a single statement without one is answered with the default descriptor.
    const bool one_of_several = part_start > start || position < length;
    dqesc2_c(c.status, c.work.data(), one_of_several ? part_start : 0, one_of_several ? position : 0, &c.unit,
             &c.chain, c.debug, c.option);
    if (c.status[0] < 0) return c.status[0];
    if (position >= length) break;
    const classifier::Classification next = classify(text, position, length);
    if (next.kind == kind::failed) return code::pool_exhausted;
    if (next.kind >= kind::create_statement && next.kind <= kind::create_no_scroll_statement) return code::not_together;
    k = next.kind;
  }
  std::int32_t checked_descriptor = 0;
  if (c.only_checking) {
    // Nothing is kept of a checked statement: its pooled program goes back.
    if (c.work[cw::status] == 5) {
      std::int32_t given[2] = {0, c.usr};
      dsrsh3_c(given, 1, &c.work[cw::shp]);
      c.work.fill(0);
    }
    checked_descriptor = c.work[cw::descriptor];
  }
  dqecp2_c(c.status, c.work.data(), c.reply, start, position);
  // The reply took the descriptor of a checked statement; its unpublished entry never will.
  if (checked_descriptor != 0 && c.work[cw::descriptor] == 0 && c.work[cw::shp] != 0) pool_free(checked_descriptor);
  if (c.status[0] < 0) return c.status[0];
  if (c.form_kind != 0) {
    if (const std::int32_t r = store_compiled(c); r != 0) return r;
    mark_stored_reply(c.reply);
  }
  if (c.only_checking) drop_result(c.usr, c.work.data());
  return 0;
}

// A restriction-mode-2 statement that changes data compiles again as an ordinary
// statement, compiled and run at once.
std::int32_t compiled_again(Compile& c, const std::uint8_t* text, std::int32_t length, std::int32_t text_kind) {
  drop_result(c.usr, c.work.data());
  std::int32_t empty[3] = {0, c.usr, 0};
  dqend2(empty, c.work.data(), &c.chain);
  c.unit = 0;
  c.record[crec::options] = option_fetch_early;
  c.option = option_fetch_early;
  c.restriction = 0;
  return compile_text(c, text, length, 0, text_kind);
}

void run(Compile& c) {
  std::int32_t start = 0;
  const classifier::Classification k = classify(c.text, 0, c.length);
  if (k.kind == kind::failed) return abandon(c, code::pool_exhausted);
  if (k.kind == kind::execute_statement) {
    c.unit = new_unit(c.usr, k.kind);
    if (c.unit == 0) return abandon(c, code::pool_exhausted);
    append_unit(&c.chain, c.unit);
    dqgst2_c(c.status, c.work.data(), c.record, c.reply, &c.unit, &c.chain, c.text, k.first_offset,
             k.first_length, k.second_offset, k.second_length);
    dqend2(c.status, c.work.data(), &c.chain);
    if (c.status[0] < 0) w(c.usr, ub::rvec_rcode) = c.status[0];
    return;
  }
  const std::uint8_t* text = c.text;
  std::int32_t length = c.length;
  std::int32_t text_kind = k.kind;
  if (k.kind >= kind::create_statement && k.kind <= kind::create_no_scroll_statement) {
    const std::int32_t r = prepare_create(c, k, &start);
    if (r < 0) return abandon(c, r);
    if (r == 0) {
      text = reinterpret_cast<const std::uint8_t*>(pool_record(c.source));
      length = c.source_length;
    }
    text_kind = classify(text, start, length).kind;
  } else if (k.kind == kind::alter_statement_refresh) {
    const std::int32_t r = prepare_refresh(c, k);
    if (r < 0) return abandon(c, r);
    if (r == 1) return;
    text = reinterpret_cast<const std::uint8_t*>(pool_record(c.source));
    length = c.source_length;
    text_kind = classify(text, 0, length).kind;
    if (text_kind == kind::failed) return abandon(c, code::pool_exhausted);
  }

  std::int32_t r = compile_text(c, text, length, start, text_kind);
  if (r == 1) r = compiled_again(c, text, length, text_kind);
  if (r != 0) return abandon(c, r);
  if (c.form_kind != 0 && !c.only_checking) {
    // The statement stored, the statements of the level go: a stored statement runs only
    // through EXECUTE STATEMENT.
    std::int32_t released[3] = {0, c.usr, c.status[2]};
    dsrst3(released);
    c.status[2] = 0;
  }
  std::array<std::int32_t, 3> ok{0, c.usr, c.status[2]};
  dqend2(ok.data(), c.work.data(), &c.chain);
  c.unit = 0;
  if (c.form_kind == 3 && !c.only_checking) {
    // A statement that can scroll is stored in its plain form as well. The plain form is a
    // stored statement too, compiled as option 3 turns into 7 for the scrollable one: its host
    // variables are the inputs EXECUTE STATEMENT gives it, which an EXECUTE IMMEDIATE compile
    // would refuse.
    c.form_kind = 1;
    c.record[crec::options] = option_execute_at_once;
    c.option = option_fetch_early;
    c.record[crec::flag] = 0;
    c.record[crec::scroll] = 0;
    c.record[crec::compiler_word_11] = -1;
    c.record[crec::statement] = c.statement_word;
    c.status[2] = 0;
    r = compile_text(c, text, length, 0, text_kind);
    if (r != 0) return abandon(c, r);
    std::int32_t released[3] = {0, c.usr, c.status[2]};
    dsrst3(released);
    c.status[2] = 0;
    std::array<std::int32_t, 3> done{0, c.usr, 0};
    dqend2(done.data(), c.work.data(), &c.chain);
  }
  if (c.dictionary_work) {
    std::int32_t ended[2] = {0, c.usr};
    ddetr3(ended);
    c.dictionary_work = false;
    if (ended[0] != 0) {
      wipe_and_free(c.source);
      c.status[0] = ended[0] < 0 ? ended[0] : code::dictionary_inconsistent;
      w(c.usr, ub::rvec_rcode) = c.status[0];
      return;
    }
  }
  wipe_and_free(c.source);
  c.status[0] = 0;
}

}  // namespace
}  // namespace tavik::server::requests::compile_driver

void dqbcp2(std::int32_t* status, const std::int32_t* record) {
  namespace d = tavik::server::requests::compile_driver;
  namespace crec = tavik::server::requests::compile_record;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const auto refuse = [&](std::int32_t error) {
    status[0] = error;
    w(usr, ub::rvec_rcode) = error;
  };
  if (w(usr, ub::id) == d::restricted_ident) return refuse(d::code::no_privilege);
  if (status[2] != 0) {
    std::int32_t released[3] = {0, usr, status[2]};
    dsrst3(released);
    if (released[0] < 0) return refuse(released[0]);
    status[2] = 0;
  }
  w(usr, ub::total_error_count) = 0;
  tavik::services::stmtpool::free_chain(w(usr, ub::dia_next));
  w(usr, ub::dia_error_number) = 0;
  w(usr, ub::erd) = 2;
  w(usr, ub::rvec_bitvec) = 0;
  const std::int32_t statement = record[crec::statement];
  const auto zero_or_one = [](std::int32_t v) { return v == 0 || v == 1; };
  if (!d::option_accepted(crec::option_of(record[crec::options])) ||
      (statement != d::statement_new && statement != d::statement_ended_first) || !zero_or_one(record[crec::flag]) ||
      !zero_or_one(record[crec::scroll])) {
    return refuse(d::code::bad_parameter);
  }
  status[0] = 0;
}

void dqcpl2(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  namespace d = tavik::server::requests::compile_driver;
  namespace crec = tavik::server::requests::compile_record;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  if (status[0] < 0) return;
  const std::int32_t usr = status[1];
  dqbcp2(status, record);
  if (status[0] < 0) return;
  // The text must lie inside the record the client sent.
  const std::int64_t text_end =
      std::int64_t{record[crec::text_offset]} + (3 * std::int64_t{record[crec::text_length]} + 3) / 4;
  if (record[crec::length] < crec::header_words || record[crec::text_offset] < crec::header_words ||
      record[crec::text_length] < 0 || text_end > record[crec::length]) {
    status[0] = d::code::bad_parameter;
    w(usr, ub::rvec_rcode) = d::code::bad_parameter;
    return;
  }
  // The reply area may overlap the record: the words read after a reply was written are
  // read from a copy, and the words handed back are written back at the end.
  std::array<std::int32_t, crec::header_words> header{};
  std::copy_n(record, crec::header_words, header.begin());
  d::Compile c{.status = status,
               .usr = usr,
               .record = header.data(),
               .reply = reply,
               .text = reinterpret_cast<const std::uint8_t*>(record + record[crec::text_offset]),
               .length = std::max(record[crec::text_length], 0),
               .option = crec::option_of(record[crec::options]),
               .restriction = crec::restriction_of(record[crec::options]),
               .statement_word = record[crec::statement] == d::statement_ended_first ? d::statement_new
                                                                                     : record[crec::statement],
               .debug = 0};
  if (record[crec::trailing] == d::trailing_cut) {
    while (c.length > 0 && d::white(c.text, c.length - 1)) --c.length;
    if (c.length > 0 && d::semicolon(c.text, c.length - 1)) --c.length;
  }
  if (const std::int32_t cha = w(usr, ub::cha); cha != 0) {
    if (const std::int32_t dbs = w(cha, tavik::exec::cha::dbs); dbs != 0) {
      const std::int32_t state = w(dbs, tavik::exec::dbs::status);
      c.debug = state == 1 || state == 3 ? 1 : 0;
    }
  }
  if ((record[crec::options] & crec::escape_bit) != 0) {
    // Escape clauses are expanded by the request layer's translator, which is not built yet.
    status[0] = d::code::not_implemented;
    w(usr, ub::rvec_rcode) = d::code::not_implemented;
    return;
  }
  if (c.option == d::option_fetch_early && c.restriction != 0) c.option = d::option_check;
  d::run(c);
}

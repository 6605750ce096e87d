// The frame of the catalog row primitives (frame.h).
//
// Choices:
// - A cursor's next call (status word 0 = 0) whose slot holds no statement answers -19089
//   and runs nothing: there is no cursor to continue, and running would run whatever the
//   empty slot names.
// - An open-code call reuses the loaded statement only while the slot's code word equals the
//   caller's open code; otherwise the statement is closed and loaded again.
#include "dictionary/primitives/frame.h"

#include <algorithm>
#include <array>

#include "dictionary/compreaders/reader_support.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/primitives/primitives.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/moves/value_moves.h"
#include "services/transactions/transactions.h"
#include "services/stmtobj/statement_objects.h"
#include "types/decimal/numeric_status.h"

namespace tavik::dictionary::primitives {
namespace {

namespace ub = exec::usr_block;
namespace wa = ddwork::work_area;
namespace sl = ddwork::slot;

constexpr std::int32_t null_value = -1;  // the varying move's answer for NULL

// Records are addressed by their 1-based position in the pool dbdyn2, while k counts words from 0:
// record 1 with k 0 is dbdyn2[0]. It returns a reference, so assigning through it changes the
// record itself.
std::int32_t& w(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

// Result slot k of the statement: its byte offset in the data area and its length L (0 when
// there is no such slot).
struct ResultSlot {
  std::int32_t offset = 0;
  // Counts one byte more than the value that varying() and fixed() hand out; raw() returns the
  // full length.
  std::int32_t length = 0;
};
// The descriptor keeps two words per output, offset then length, and k is 1-based: k = 3 reads the
// pair at output_start + 4. The descriptor is reached through the statement's active com, so stm
// must be a loaded statement.
ResultSlot result_slot(std::int32_t stm, std::int32_t k) {
  namespace sd = exec::section_descriptor;
  const std::int32_t d = w(w(stm, exec::stm::active_com), exec::com::sd);
  if (k < 1 || k > w(d, sd::output_size)) return {};
  const std::int32_t entry = w(d, sd::output_start) + 2 * (k - 1);
  return {w(d, entry), w(d, entry + 1)};
}
std::int32_t result_length(std::int32_t stm, std::int32_t k) { return result_slot(stm, k).length; }

}  // namespace

// status carries both input and answer: word 0 comes in as the entry code and is overwritten by
// finish(), so it is copied first; word 1 is the session record. ok_ is set only where the slot
// ends up holding a usable statement, and the chained parameter calls and run() do nothing without
// it.
Call::Call(std::int32_t* status, std::int32_t slot_number, const Image& image, Start start) : status_(status) {
  const std::int32_t usr = status[1];
  const std::int32_t entry = status[0];
  area_ = usr > 0 ? w(usr, ub::dducom) : 0;
  if (area_ == 0) {
    finish(code::no_work_area);
    return;
  }
  // slot_number counts from 0 within the work area's table. The pointer goes straight into the
  // pool, so what is stored in the slot outlives this object and is found by the next call.
  slot_ = &w(w(area_, wa::slot_table), slot_number * sl::words);
  const bool cursor_like = start == Start::cursor || start == Start::unopened;
  if (cursor_like && entry == 0) {
    if (slot_[sl::statement] == 0) {
      finish(code::invalid_parameter);
      return;
    }
    // Parameters and the opening belong to the first call. With this flag the parameter moves and
    // open() pass through without effect, and run() goes straight to execution.
    continuing_ = true;
    ok_ = true;
    return;
  }
  // The code compared here is the one keep_open_code() left in the result word. With 5 kept, an
  // entry of 5 reuses the statement, while 7 closes it and the load below starts afresh.
  if (start == Start::open_code && slot_[sl::statement] != 0 && slot_[sl::result] != entry) ddcdp1(slot_);
  if (start == Start::unopened && slot_[sl::statement] != 0) {
    // Closed, so that open() opens it again on the tables the primitive sets.
    slot_[sl::result] = 0;
    // The answer comes back in the result word, which is why that word is cleared first: an old
    // nonzero value would read as a failed close.
    dscst3(slot_);
    if (slot_[sl::result] != 0) {
      finish(slot_[sl::result]);
      return;
    }
  }
  if (slot_[sl::statement] == 0) {
    // The result word is an input to the load before it becomes its answer: the open code, the
    // load-only request or 0, depending on the start.
    slot_[sl::result] = start == Start::open_code ? entry : start == Start::unopened ? sl::load_only : 0;
    slot_[sl::session] = usr;
    ddldp1_c(slot_, image.section, image.n, image.storage, image.m);
    if (slot_[sl::result] != 0 || slot_[sl::statement] == 0) {
      // A zero result without a statement is also a failure, and gets its own code so that the
      // caller does not see 0 and take it for success. Clearing the statement word makes the next
      // first call load again.
      const std::int32_t r = slot_[sl::result] != 0 ? slot_[sl::result] : code::inconsistent;
      slot_[sl::statement] = 0;
      finish(r);
      return;
    }
  }
  ok_ = true;
}

// Only the first failure reaches the caller's status word, since finish() clears ok_ and a later
// failure no longer passes the test.
std::int32_t Call::move_result(std::int32_t status) {
  if (status != 0 && ok_) finish(status);
  return status;
}

// The common path of the parameter setters. After a failure the rest of the chain is skipped, so
// callers can string setters together and look at the outcome once, at run().
template <typename Move>
Call& Call::move(Move move) {
  if (!ok_ || continuing_) return *this;
  std::int32_t s = 0;
  move(&s, slot_[sl::statement]);
  move_result(s);
  return *this;
}

Call& Call::integer(std::int32_t k, std::int32_t value) {
  return move([&](std::int32_t* s, std::int32_t stm) { dsmsi2_c(s, stm, k, value); });
}
Call& Call::null(std::int32_t k) {
  return move([&](std::int32_t* s, std::int32_t stm) { dsmsn2_c(s, stm, k); });
}
Call& Call::fixed(std::int32_t k, std::span<const std::uint8_t> text) {
  return move([&](std::int32_t* s, std::int32_t stm) {
    dsmscl2_c(s, stm, k, text.data(), 0, static_cast<std::int32_t>(text.size()));
  });
}
Call& Call::varying(std::int32_t k, std::span<const std::uint8_t> text) {
  return move([&](std::int32_t* s, std::int32_t stm) {
    dsmsv2_c(s, stm, k, text.data(), 0, static_cast<std::int32_t>(text.size()));
  });
}
// Fills every second parameter from k: with k = 3 the entries go to 3, 5, 7 and so on, and the
// parameters between are left to the caller. A given schema takes the first entry alone; an empty
// one means the session's search path. Unused entries are set to NULL, so a reused statement gets
// a value for each entry. Path schemas beyond the fixed number of entries are ignored.
Call& Call::path(std::int32_t k, std::int32_t session, std::span<const std::uint8_t> schema) {
  constexpr std::int32_t entries = compreaders::sql_path::entries;
  std::optional<compreaders::SearchPath> search;
  if (schema.empty()) search.emplace(session);
  const std::int32_t count = search ? search->count() : 1;
  for (std::int32_t e = 0; e < entries; ++e) {
    const std::int32_t at = k + 2 * e;
    if (e >= count) null(at);
    else varying(at, search ? search->schema(e) : schema);
  }
  return *this;
}
Call& Call::national(std::int32_t k, std::span<const std::uint8_t> text) {
  constexpr std::size_t national_bytes = 3;  // the stored form of one character
  return move([&](std::int32_t* s, std::int32_t stm) {
    // The move takes a count of characters, not bytes: 6 bytes are passed as 2. The text must
    // already be in the three-byte form, and an incomplete last character is dropped by the
    // division.
    dsmsvn2_c(s, stm, k, text.data(), 0, static_cast<std::int32_t>(text.size() / national_bytes));
  });
}

std::int32_t Call::statement() const { return ok_ ? slot_[sl::statement] : 0; }

// Meant for a statement loaded with Start::unopened, once the primitive has set its tables. The
// open code goes in through the result word and the answer comes back in the same word.
Call& Call::open(std::int32_t open_code) {
  if (!ok_ || continuing_) return *this;
  slot_[sl::result] = open_code;
  dsost3(slot_);
  if (const std::int32_t r = slot_[sl::result]; r != 0) {
    // The failed open took back what it had opened; the statement object and its image go.
    std::int32_t flag = 0;
    dsrsa3(slot_, &flag);
    // With the word at 0, a later cursor continuation is refused and a later first call loads the
    // statement again, instead of either using the released object.
    slot_[sl::statement] = 0;
    finish(r);
  }
  return *this;
}

// An empty text stands for the default schema kept in the work area.
Call& Call::schema(std::int32_t k, std::span<const std::uint8_t> text) {
  if (!text.empty()) return varying(k, text);
  const auto* name = reinterpret_cast<const std::uint8_t*>(&w(area_, wa::default_schema));
  // The stored length is held within the name field, so a bad value cannot make the span run past
  // it.
  const std::int32_t length = std::clamp(w(area_, wa::default_schema_length), 0, wa::name_bytes);
  return varying(k, {name, static_cast<std::size_t>(length)});
}
Call& Call::binary(std::int32_t k, std::span<const std::uint8_t> bytes) {
  return move([&](std::int32_t* s, std::int32_t stm) {
    dsmsal2_c(s, stm, k, bytes.data(), 0, static_cast<std::int32_t>(bytes.size()));
  });
}
Call& Call::bigint(std::int32_t k, std::int64_t value) {
  const auto words = to_words(value);
  return move([&](std::int32_t* s, std::int32_t stm) { dsmsbi2_c(s, stm, k, words[0], words[1]); });
}
// An earlier failure keeps its code; the invalid-parameter answer is given only when the call was
// still good. True means both that the call can go on and that the argument was valid.
bool accept(Call& call, bool valid) {
  if (!call.ok()) return false;
  if (!valid) call.finish(code::invalid_parameter);
  return valid;
}

// A first call opens the statement, sets its program counter and joins the transaction before
// executing; a continuing call only executes, from where the program counter stands. The answer is
// also left in status word 0, and any nonzero one clears ok_.
std::int32_t Call::run() {
  if (!ok_) return status_[0];
  if (!continuing_) {
    // A reused slot still holds its kept open code here, which would otherwise be taken for an
    // error from the open.
    slot_[sl::result] = 0;
    dsopi3_c(slot_, status_[1]);
    if (slot_[sl::result] != 0) {
      finish(slot_[sl::result]);
      return status_[0];
    }
    // A first call runs from the program's start, also when it restarts a cursor.
    constexpr std::int32_t first_pc = 2;  // behind the program's BEG
    w(slot_[sl::statement], exec::stm::pc) = first_pc;
    // The statement joins the session's transaction before it touches a catalog table:
    // without it the transaction would not know the databanks the run changes, and its
    // commit would drop the changes as those of a reading transaction.
    std::int32_t started = 0;
    dstpimplstart2_c(&started, slot_[sl::statement], status_[1]);
    // Only negative answers stop the run; a positive one counts as started.
    if (started < 0) {
      finish(started);
      return status_[0];
    }
  }
  // The run's changes carry the statement's cursor order number, as for any statement the
  // session runs.
  w(status_[1], ub::cursor_order_number) = w(slot_[sl::statement], exec::stm::cursor_order_number);
  slot_[sl::result] = 0;
  dsexe3(slot_);
  finish(slot_[sl::result]);
  return status_[0];
}

// Anything but an exact conversion gives nullopt, so the caller cannot tell NULL from a value that
// does not fit.
std::optional<std::int32_t> Call::integer(std::int32_t k) const {
  std::int32_t s = 0;
  std::int32_t value = 0;
  dsmis2_c(&s, slot_[sl::statement], k, &value);
  if (s != num_exact) return std::nullopt;
  return value;
}

std::optional<std::int64_t> Call::bigint(std::int32_t k) const {
  std::int32_t s = 0;
  std::int32_t high = 0;
  std::int32_t low = 0;
  dsmbis2_c(&s, slot_[sl::statement], k, &high, &low);
  if (s != num_exact) return std::nullopt;
  return from_words(high, low);
}

// A slot of length 11 holds at most 10 characters. The buffer has at least one byte even for
// length 1, so the move gets a real address, and the reported count is clamped before the value is
// cut to it.
std::optional<std::vector<std::uint8_t>> Call::varying(std::int32_t k) const {
  const std::int32_t length = result_length(slot_[sl::statement], k);
  if (length < 1) return std::nullopt;
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(length - 1, 1)));
  std::int32_t s = 0;
  std::int32_t characters = 0;
  dsmvs2_c(&s, slot_[sl::statement], k, value.data(), 0, &characters);
  if (s == null_value || s != 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(std::clamp(characters, 0, length - 1)));
  return value;
}

// Unlike varying(), there is no character count: all length - 1 bytes are returned, including any
// padding.
std::optional<std::vector<std::uint8_t>> Call::fixed(std::int32_t k) const {
  const std::int32_t length = result_length(slot_[sl::statement], k);
  if (length < 1) return std::nullopt;
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(length - 1, 1)));
  std::int32_t s = 0;
  dsmas2_c(&s, slot_[sl::statement], k, value.data(), 0);
  if (s != 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length - 1));
  return value;
}

// A view into the statement's data area, not a copy, and without a NULL test. Copy the bytes
// before the next run or release, which may change what lies there.
std::span<const std::uint8_t> Call::raw(std::int32_t k) const {
  const std::int32_t stm = slot_[sl::statement];
  const ResultSlot r = result_slot(stm, k);
  if (r.length < 1) return {};
  const std::int32_t storage = w(w(stm, exec::stm::active_com), exec::com::stg);
  const auto* data = reinterpret_cast<const std::uint8_t*>(&w(storage, 0));
  return {data + r.offset, static_cast<std::size_t>(r.length)};
}

// A code of 0 is stored but does not set ok_ again, so a failed call stays failed.
void Call::finish(std::int32_t code) {
  status_[0] = code;
  if (code != 0) ok_ = false;
}

// Call this after run(), which overwrites the result word with its own answer. The constructor
// compares the word on the next open-code call, and a different value there costs a reload.
void Call::keep_open_code(std::int32_t open_code) {
  if (slot_ != nullptr && slot_[sl::statement] != 0) slot_[sl::result] = open_code;
}

// Does not look at ok_, so a statement is also closed after a failed run. With no slot or an empty
// one it does nothing.
void Call::release() {
  if (slot_ != nullptr && slot_[sl::statement] != 0) ddcdp1(slot_);
}

// --- Code tables (their texts are what the catalog rows hold) ---------------------------------

namespace {
// Codes are 1-based, and an empty text marks a code without a kind: code 17 of the object kinds
// reaches index 16, which is empty, and gives nullopt just as 0 or 23 does.
std::optional<std::string_view> from(std::span<const std::string_view> table, std::int32_t code) {
  if (code < 1 || code > static_cast<std::int32_t>(table.size())) return std::nullopt;
  const std::string_view text = table[static_cast<std::size_t>(code - 1)];
  if (text.empty()) return std::nullopt;
  return text;
}
}  // namespace

// The position in the table is the code, so the empty entries must stay: without the one at 17,
// COLLATION would move from 18 to 17.
std::optional<std::string_view> object_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 22> texts = {
      "DATABANK", "DOMAIN",    "IDENT",    "INDEX",   "SYNONYM",    "BASE TABLE", "VIEW",      "COLUMN",
      "SHADOW",   "MODULE",    "PROCEDURE", "FUNCTION", "TRIGGER",  "SEQUENCE",   "SCHEMA",    "CONSTRAINT",
      "",         "COLLATION", "",         "GENERATED", "",         "STATEMENT"};
  return from(texts, code);
}
std::optional<std::string_view> privilege_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 7> texts = {"SELECT",     "INSERT", "DELETE", "UPDATE",
                                                            "REFERENCES", "LOAD",   "TRIGGER"};
  return from(texts, code);
}
std::optional<std::string_view> constraint_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 7> texts = {"PRIMARY KEY",  "INDEX",  "FOREIGN KEY", "INDEX UNIQUE",
                                                             "UNIQUE",       "INTERNAL KEY", "CHECK"};
  return from(texts, code);
}
std::optional<std::string_view> ident_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 4> texts = {"GROUP", "PROGRAM", "USER", "OS_USER"};
  return from(texts, code);
}
// Numbered apart from the object kinds: BASE TABLE is 1 here but 6 there.
std::optional<std::string_view> table_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 2> texts = {"BASE TABLE", "VIEW"};
  return from(texts, code);
}
// Has its own numbering too: DOMAIN is 6 here and 2 among the object kinds, so a code must go to
// the function of its own column.
std::optional<std::string_view> usage_kind(std::int32_t code) {
  static constexpr std::array<std::string_view, 17> texts = {
      "DATABANK", "IDENT",  "PROGRAM", "MEMBER",     "TABLE", "DOMAIN",    "PROCEDURE", "FUNCTION", "SEQUENCE",
      "BACKUP",   "SHADOW", "SCHEMA",  "STATISTICS", "",      "COLLATION", "",          "STATEMENT"};
  return from(texts, code);
}

}  // namespace tavik::dictionary::primitives

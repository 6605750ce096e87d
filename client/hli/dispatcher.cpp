/*
 * Runs one statement of the host-language interface. Its code selects a list of action numbers
 * from a table built at compile time, and a Call performs them in turn, each action mostly handing
 * the same control record, area and parameters to one operation. The list ends in normal_end, in
 * error_path, or directly in finish_call, which sets the SQLSTATE and drops a connection whose
 * communication failed. The outcome stays in the interface record, from which copy_outcome fills
 * the program's SQLCA as a second step, so that copy must come before the next statement.
 */
#include "client/hli/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>

#include "client/hli/connections.h"
#include "client/hli/cursors.h"
#include "client/hli/describe.h"
#include "client/hli/diagnostics.h"
#include "client/hli/names.h"
#include "client/hli/descriptor_areas.h"
#include "client/hli/params.h"
#include "client/hli/positioned.h"
#include "client/hli/sqlca.h"
#include "client/hli/messages.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/hli/values.h"
#include "client/request/request_block.h"
#include "runtime/platform/fatal.h"
#include "runtime/text/login_password.h"
#include "runtime/text/sqlstate_soundex.h"
#include "types/cast/statement_descriptor.h"

// The program's structures hold the byte positions the status call writes.
static_assert(sizeof(tavik_sqlca) == TAVIK_SQLCA_BYTES);
static_assert(offsetof(tavik_sqlca, sqlcode) == TAVIK_SQLCA_SQLCODE);
static_assert(offsetof(tavik_sqlca, sqlerrd) == TAVIK_SQLCA_DIAGNOSTICS);
static_assert(offsetof(tavik_sqlca, sqlwarn) == TAVIK_SQLCA_WARNINGS);
// Twenty bytes are five 32-bit words, the size of the arrays dbsql4 builds for the control record
// and the program area.
static_assert(sizeof(tavik_sqlpca) == 20 && sizeof(tavik_control) == 20);

namespace tavik::hli {
namespace {

// Words of the statement control record.
namespace control_word {
inline constexpr std::int32_t code = 0;
// Operations report here; operation_status takes the value out after each one, and the end of the
// call puts the final status back.
inline constexpr std::int32_t status = 1;
inline constexpr std::int32_t warning = 2;
// A 0 is replaced by the next number of the module counter, written into the caller's own record.
inline constexpr std::int32_t module = 3;
// 0 to 3, as dbapi4_sqlstateclass derives it from the first two characters of the state.
inline constexpr std::int32_t sqlstate_class = 4;
}  // namespace control_word

// The action lists by statement code; codes not listed have none.
struct CodeList {
  std::int32_t code;
  std::initializer_list<std::uint8_t> actions;
};

// The lists must hold 419 numbers in all, since make_tables wants exactly one byte left over.
// Adding or removing an action means changing this value too.
constexpr std::int32_t action_bytes = 420;

// Packs the lists one after the other in code order and notes where each begins. Code 1 has three
// actions, so offsets[0] is 0 and offsets[1] is 3; code 2 has four, so offsets[2] is 7.
consteval auto make_tables() {
  // The order within a list is the order of execution. Each list but that of code 75 starts with
  // 72, which resets the outcome words; code 75 has to read them. Where 71 appears it connects if
  // need be, before any action that works on the statement. The fetches 21, 22, 88 and 100 leave
  // it out, so they do not connect by themselves.
  const std::initializer_list<CodeList> lists{
      {1, {72, 71, 25}}, {2, {72, 71, 25, 31}}, {3, {72, 71, 31}}, {4, {72, 71, 32}}, {5, {72, 71, 2, 18}},
      {6, {72, 71, 33, 4, 7, 18}}, {7, {72, 71, 33, 4, 7, 18}}, {8, {72, 71, 25, 18}}, {11, {72, 71, 6, 14}},
      {12, {72, 71, 5, 6, 7, 14}}, {13, {72, 71, 14}}, {14, {72, 71, 7, 14}}, {15, {72, 71, 7, 14}},
      {16, {72, 71, 6, 15}}, {17, {72, 71, 5, 6, 7, 15}}, {18, {72, 71, 15}}, {19, {72, 71, 7, 15}},
      {20, {72, 71, 7, 14}}, {21, {72, 19, 21}}, {22, {72, 19, 38}}, {26, {72, 71, 34}}, {27, {72, 71, 35}},
      {28, {72, 71, 5, 29, 7, 18}}, {29, {72, 71, 29, 18}}, {30, {72, 71, 30, 18}}, {31, {72, 71, 6, 18}},
      {32, {72, 71, 6, 18}}, {33, {72, 71, 6, 18}}, {34, {72, 71, 5, 6, 7, 18}}, {35, {72, 71, 5, 6, 7, 18}},
      {36, {72, 71, 5, 6, 7, 18}}, {37, {72, 71, 25, 18}}, {38, {72, 71, 73, 6, 13, 20, 21, 34}},
      {39, {72, 71, 5, 6, 7}}, {40, {72, 37, 13, 20, 21, 34}}, {41, {72, 71, 36}}, {51, {72, 39, 40, 45}},
      {52, {72, 46, 45}}, {53, {72, 71, 39, 53}}, {54, {72, 71, 54}}, {55, {72, 71, 55}}, {56, {72, 39, 41, 45}},
      {57, {72, 47, 45}}, {58, {72, 39, 48, 45}}, {59, {72, 49, 50}}, {61, {72, 71, 65}}, {62, {72, 71, 63}},
      {63, {72, 71, 64}}, {64, {72, 71, 66}}, {65, {72, 71, 67}}, {66, {72, 71, 68}}, {67, {72, 71, 69}},
      {68, {72, 71}}, {71, {72, 71, 25, 18}}, {72, {72, 52}}, {73, {72, 39, 51}}, {75, {60, 70}},
      {76, {72, 71, 61}}, {77, {72, 71, 62}}, {80, {72, 71, 27}}, {81, {72, 71, 28}}, {82, {72, 71, 33, 4, 9, 18}},
      {83, {72, 71, 56}}, {84, {72, 71, 57}}, {85, {72, 71, 58}}, {86, {72, 71, 59}}, {87, {72, 71, 9, 14}},
      {88, {72, 11, 19, 23}}, {90, {72, 71, 26}}, {91, {72, 71, 16}}, {92, {72, 71, 7, 16}}, {93, {72, 71, 17}},
      {94, {72, 71, 7, 17}}, {100, {72, 19, 21}}, {101, {72, 71, 34}}, {102, {72, 71, 35}},
      {103, {72, 71, 5, 29, 7, 18}}, {104, {72, 71, 29, 18}}, {105, {72, 71, 30, 18}}, {106, {72, 71, 25, 18}},
      {107, {72, 71, 5, 6, 7, 13, 20, 21, 34}}, {108, {72, 71, 25, 18}}, {110, {72, 71, 73, 1, 13, 20, 22, 34}},
      {111, {72, 71, 73, 1, 12, 13, 20, 24, 34}}, {112, {72, 71, 8, 13, 20, 22, 34}},
      {113, {72, 71, 8, 12, 13, 20, 24, 34}}, {114, {72, 71, 10, 13, 20, 22, 34}},
      {115, {72, 71, 10, 12, 13, 20, 24, 34}}, {116, {72, 71, 25, 18}}, {117, {72, 71, 25}},
      {118, {72, 39, 40, 44}}, {119, {72, 39, 41, 44}}, {120, {72, 39, 43, 44}},
      {121, {72, 71, 5, 6, 7, 13, 20, 21, 34}}, {122, {72, 71, 74}}, {123, {72, 71, 4, 7, 13, 20, 21, 34}},
      {124, {72, 71, 4, 7, 13, 20, 21, 34}}, {125, {72, 71, 4, 9, 13, 20, 23, 34}},
  };
  struct Tables {
    std::array<std::uint16_t, highest_code + 1> offsets{};
    std::array<std::uint8_t, action_bytes> actions{};
  } t;
  std::uint16_t at = 0;
  for (std::int32_t code = 1; code <= highest_code; ++code) {
    // A code without a list gets the same offset as the code after it, which makes its list empty.
    t.offsets[static_cast<std::size_t>(code - 1)] = at;
    for (const CodeList& l : lists) {
      if (l.code != code) continue;
      for (const std::uint8_t a : l.actions) t.actions[at++] = a;
    }
  }
  // One offset past the highest code gives the last list its end.
  t.offsets[highest_code] = at;
  // A throw while a consteval function is evaluated stops the build, so a miscounted table cannot
  // reach a program.
  if (at + 1 != action_bytes) throw "the action lists do not fill their table";
  return t;
}

constexpr auto tables = make_tables();
constexpr auto& hli_actions = tables.offsets;
constexpr auto& actions = tables.actions;

// The action list of a statement code, read in place; empty for a code out of range.
std::span<const std::uint8_t> statement_actions(std::int32_t code) {
  if (code < 1 || code > highest_code) return {};
  // Codes count from 1 and offsets from 0. The list of a code runs up to the offset of the next
  // one.
  const std::uint16_t from = hli_actions[static_cast<std::size_t>(code - 1)];
  const std::uint16_t to = hli_actions[static_cast<std::size_t>(code)];
  return std::span<const std::uint8_t>(actions).subspan(from, static_cast<std::size_t>(to - from));
}

// The statement codes during which a communication failure does not end the connection.
constexpr std::array<std::int32_t, 11> connection_codes{51, 52, 56, 57, 58, 59, 72, 73, 118, 119, 120};

// Tells the statuses for which finish_call drops the connection: -21099 to -21000, both ends
// included, and three single codes.
bool communication_failure(std::int32_t status) {
  return (status >= -21099 && status <= -21000) || status == -18595 || status == -18552 || status == -18550;
}

constexpr std::int32_t packed_sqlstate_status = -14043;
constexpr std::int32_t login_failure = -14006;
constexpr std::int32_t bad_program_area = -18019;
// The two halves of one select. Code 39 ends once its input is handled, and code 40 goes on with
// opening, fetching and closing; action 37 carries a failure from the first half to the second.
constexpr std::int32_t select_first_half = 39;
constexpr std::int32_t select_second_half = 40;
constexpr std::int32_t diagnostics_code = 75;
constexpr std::int32_t connect_buffer = 132;
constexpr std::int32_t sqlda_kind = 19;

std::int32_t sqlstate_class(const char* state) { return dbapi4_sqlstateclass(state); }

// The type a described statement shows the program; a call shows itself as a query when it
// has output parameters and as a data change otherwise.
std::int32_t described_function(std::int32_t statement) {
  std::int32_t type = record(statement)[stmt::type];
  if (call_with_parameters(type)) {
    std::int32_t section = 0;
    const std::int32_t desc = record(statement)[stmt::descriptor];
    // Without a descriptor the section stays 0, and the call then counts as having no output
    // parameters. A call with one output parameter becomes type 1, one without becomes type 3, and
    // demaf3_c turns that type into the one shown.
    if (desc != 0) lrsndsndstmnth2_c(&section, dynde3(), desc, 1);
    const bool outputs = section != 0 && lrsndcountparm2_c(dynde3(), desc, section, 2) > 0;
    type = outputs ? 1 : 3;
  }
  std::int32_t shown = 0;
  demaf3_c(&shown, maf_mode::shown_type, 0, type);
  return shown;
}

void set_state(char* sqlstate, std::int32_t status) {
  detec3_c(status, sqlstate);
}

// The connect strings of one call, cleared when the call ends. Only the connection statements
// fill them (through `fill_from`); every other call leaves them as made and has nothing to wipe.
struct ConnectStrings {
  std::array<char, connect_buffer> user{};
  std::array<char, connect_buffer> password{};
  std::array<char, connect_buffer> database{};
  std::array<char, connect_buffer> connection{};
  std::int32_t user_length = 0;
  std::int32_t password_length = 0;
  std::int32_t database_length = 0;
  std::int32_t connection_length = 0;
  bool filled = false;
  ConnectStrings() = default;
  ConnectStrings(const ConnectStrings&) = delete;
  ConnectStrings& operator=(const ConnectStrings&) = delete;
  void fill_from(std::int32_t* control, const std::int32_t* params, void* const* addresses) {
    // Set before deccp3 runs, so that strings read before a failure are wiped as well.
    filled = true;
    deccp3(control, user.data(), &user_length, password.data(), &password_length, database.data(),
           &database_length, connection.data(), &connection_length, params, addresses);
  }
  // Wipes the whole buffers rather than the stated lengths, so nothing depends on the lengths
  // being right.
  ~ConnectStrings() {
    if (!filled) return;
    login::wipe({reinterpret_cast<std::uint8_t*>(user.data()), user.size()});
    login::wipe({reinterpret_cast<std::uint8_t*>(password.data()), password.size()});
    login::wipe({reinterpret_cast<std::uint8_t*>(database.data()), database.size()});
    login::wipe({reinterpret_cast<std::uint8_t*>(connection.data()), connection.size()});
  }
};

// One call of dbapi4.
class Call {
 public:
  Call(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* params, void* const* addresses)
      : control_(control), sqlstate_(sqlstate), area_(area), params_(params), addresses_(addresses) {}

  void run();

 private:
  // What an action leaves the list to do.
  enum class Next : std::uint8_t { go_on, error, finish, end_list, restart };

  Next action(std::uint8_t number);
  Next final_checks(std::int32_t status);
  Next implicit_connect();
  void error_path();
  void normal_end();
  void connect_with(std::int32_t type);
  // The status an operation left in the control record, which goes back to 0.
  Next operation_status();
  Next find_prepared();
  // The SQLDA the parameter list names; a null one ends the call without being recorded.
  Next find_sqlda(void** sqlda);

  std::int32_t* control_;
  char* sqlstate_;
  std::int32_t* area_;
  const std::int32_t* params_;
  void* const* addresses_;
  // Starts as the caller's code, but find_prepared may change it and restart the list.
  std::int32_t code_ = 0;
  // Holds the result of the last action. The connect and disconnect actions go on even when it is
  // not 0 and leave the verdict to action 44, 45 or 50 after them.
  std::int32_t status_ = 0;
  bool opened_ = false;  // action 13 opened a cursor during this call
  std::int32_t fetched_ = 0;  // the statement record action 19 looked up during this call
  // Made when an action first needs them: most calls (a fetch, an execute) never do, and
  // would clear their buffers for nothing.
  std::optional<ConnectStrings> strings_;
  ConnectStrings& strings() {
    if (!strings_) strings_.emplace();
    return *strings_;
  }
};

// Clears the outputs, finds the action list and walks it until an action ends it or it runs out.
void Call::run() {
  Decom3& d = decom3();
  code_ = control_[control_word::code];
  if (control_[control_word::module] == 0) control_[control_word::module] = ++d.module_counter;
  if (d.message_buffer != 0) record(d.message_buffer)[0] = 0;
  control_[control_word::status] = 0;
  control_[control_word::warning] = 0;
  control_[control_word::sqlstate_class] = 0;
  // The state starts as 00000, so an action that succeeds need not set it.
  dbapi4_clearsqlstate(sqlstate_);
  // With a negative interface state no statement runs, except GET DIAGNOSTICS, which only reads
  // what an earlier one left.
  if (d.state < 0 && code_ != diagnostics_code) {
    status_ = hli_code::area_exhausted;
    if (std::int32_t* r = interface_record(); r != nullptr) r[iface::sqlcode] = status_;
    control_[control_word::status] = finish_call(code_, status_, control_, sqlstate_);
    return;
  }
  // run_statement has already returned if there is no interface record, so it is used here
  // unchecked.
  interface_record()[iface::last_call_statement] = 0;
  std::span<const std::uint8_t> list = statement_actions(code_);
  // Either the code is out of range or it has no list; both end as a statement that is not built.
  if (list.empty()) {
    status_ = hli_code::not_built;
    return error_path();
  }
  // Only go_on advances. An error is recorded by error_path, while finish skips that because the
  // action has stored what it wants kept. A restart takes the list of the new code from its
  // beginning; it cannot recur, since the lists of 123 to 125 do not contain action 33.
  for (std::size_t k = 0; k < list.size();) {
    switch (action(list[k])) {
      case Next::go_on:
        ++k;
        break;
      case Next::error: return error_path();
      case Next::finish:
        control_[control_word::status] = finish_call(code_, status_, control_, sqlstate_);
        return;
      case Next::end_list: return normal_end();
      case Next::restart:
        list = statement_actions(code_);
        k = 0;
        break;
    }
  }
  normal_end();
}

void Call::normal_end() {
  std::int32_t* r = interface_record();
  r[iface::last_call_statement] = area_ == nullptr ? 0 : area_[0];
  const bool warned = warning_bits() != 0;
  if (status_ != 0 || warned) {
    // GET DIAGNOSTICS is left out because the warning bits belong to the statement it reports on,
    // and the SQLSTATE it has set must stay.
    if (code_ != diagnostics_code && warned) {
      control_[control_word::warning] = 1;
      set_state(sqlstate_, 0);
    }
    control_[control_word::sqlstate_class] = sqlstate_class(sqlstate_);
    if (lrissqlstate2_c(status_) != 0) status_ = packed_sqlstate_status;
  }
  control_[control_word::status] = status_;
}

// Records a failed call in the interface record, where a later GET DIAGNOSTICS finds it, and then
// sets the status and the SQLSTATE.
void Call::error_path() {
  if (opened_) {
    // The cursor this call opened does not stay open after the call failed.
    const std::int32_t saved = control_[control_word::status];
    // Closing writes its own status into the control record, so the earlier one is saved around
    // it. For code 38 this applies when action 20 or 21 fails after action 13 opened the cursor.
    decls3_c(control_, 0, area_, params_, addresses_);
    control_[control_word::status] = saved;
    opened_ = false;
  }
  std::int32_t* r = interface_record();
  Decom3& d = decom3();
  // A deferred error marks the failure as the engine's. One of the two error words is set to 0
  // each time, so that they do not name two sources at once.
  if (d.deferred_error != 0) {
    r[iface::server_error] = status_;
    r[iface::client_error] = 0;
  } else {
    r[iface::client_error] = status_;
    r[iface::server_error] = 0;
  }
  r[iface::error_statement] = code_;
  r[iface::last_call_statement] = area_ == nullptr ? 0 : area_[0];
  r[iface::sqlcode] = status_;
  r[iface::condition_count] = 0;
  // A positive status other than no-data is a warning state (such as DESCRIBE with too few
  // items): the warning bits the action set stay, and the call says it warned.
  const bool warning_state = status_ > 0 && status_ != 100 && status_ != 101;
  // Errors and no-data (100 and 101) drop the warnings that the actions collected before them.
  if (!warning_state) {
    r[iface::warning_bits] = 0;
    r[iface::warning_bits + 1] = 0;
  }
  control_[control_word::status] = finish_call(code_, status_, control_, sqlstate_);
  if (warning_state && code_ != diagnostics_code && warning_bits() != 0) control_[control_word::warning] = 1;
}

// Closes the actions whose operation returns a plain status. A lost connection outranks whatever
// status came back, so not_connected replaces it. The result is stored here because finish
// bypasses error_path.
Call::Next Call::final_checks(std::int32_t status) {
  std::int32_t* r = interface_record();
  if (decom3().state != interface_state::connected) {
    status = hli_code::not_connected;
  } else if (status != 0) {
    r[iface::error_statement] = code_;
  }
  status_ = status;
  r[iface::sqlcode] = status;
  r[iface::warning_bits] = 0;
  r[iface::warning_bits + 1] = 0;
  return Next::finish;
}

Call::Next Call::implicit_connect() {
  Decom3& d = decom3();
  std::int32_t* r = interface_record();
  if (d.state == interface_state::connected) return Next::go_on;
  // A marked attempt is not repeated: the statement fails at once as not connected.
  if (r[iface::connect_attempted] != 0) {
    status_ = hli_code::not_connected;
    return Next::error;
  }
  std::int32_t status = 0;
  decon3_c(&status, 1, "", 0, "", 0, "", 0, "", 0, -1, -1);
  // Reset whatever the result, so that this attempt does not by itself keep the next statement
  // from trying.
  r[iface::connect_attempted] = 0;
  if (status == 0) return Next::go_on;
  // These two results tell the program nothing more than that there is no connection. Clearing the
  // deferred error makes error_path file the failure as the client's.
  if (status == 90 || status == -1) {
    status = hli_code::not_connected;
    d.deferred_error = 0;
  }
  status_ = status;
  return Next::error;
}

// Moves the status out of the control record, so that the next action starts from 0 and cannot be
// blamed for an old value.
Call::Next Call::operation_status() {
  status_ = control_[control_word::status];
  control_[control_word::status] = 0;
  return status_ == 0 ? Next::go_on : Next::error;
}

// Looks up the prepared statement named by the parameters. Some statement types need a cursor
// instead of a plain execute, and for these the call changes over to another code.
Call::Next Call::find_prepared() {
  std::int32_t statement = 0;
  std::int32_t identifier = area_[0];
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&status_, &statement, &identifier, name.data(), &length, params_, addresses_, control_[control_word::module],
           -14032);
  if (status_ != 0) return Next::error;
  // Written back so that the actions after this one, and the caller, work with the identifier that
  // was found.
  area_[0] = identifier;
  const std::int32_t type = record(statement)[stmt::type];
  if (type != 77 && type != 105) return Next::go_on;
  constexpr std::array<std::array<std::int32_t, 2>, 3> by_call{{{6, 123}, {7, 124}, {82, 125}}};
  // Code 6, for example, becomes 123, whose list opens a cursor, reads the output and closes it.
  // The restart runs 72 again, which then records 123 as the last statement. A code outside the
  // three pairs goes on unchanged.
  for (const auto& [from, to] : by_call) {
    if (code_ != from) continue;
    code_ = to;
    control_[control_word::code] = to;
    return Next::restart;
  }
  return Next::go_on;
}

// The index counts from 1, hence the - 1 below; an index of 0 is treated like a null address.
Call::Next Call::find_sqlda(void** sqlda) {
  std::int32_t index = 0;
  if (deppi2_c(params_, addresses_, sqlda_kind, 1, &index) <= 0) {
    status_ = hli_code::not_built;
    return Next::error;
  }
  *sqlda = index > 0 ? addresses_[index - 1] : nullptr;
  if (*sqlda != nullptr) return Next::go_on;
  // Ending with finish keeps error_path from overwriting the error words in the interface record.
  status_ = param_code::null_address;
  return Next::finish;
}

// Leaves the result in status_ only. The lists that connect end with action 44 or 45, which looks
// at it.
void Call::connect_with(std::int32_t type) {
  ConnectStrings& c = strings();
  decon3_c(&status_, type, c.user.data(), c.user_length, c.password.data(), c.password_length,
           c.database.data(), c.database_length, c.connection.data(), c.connection_length, -1, -1);
}

// Performs one action and says how the list goes on. Where several numbers share an operation, the
// variant is worked out from the number: actions 14 to 17 pass 0 to 3 to deopn3_c.
Call::Next Call::action(std::uint8_t number) {
  // The interface record is found by the actions that use it: a fetch's reading actions do not.
  const auto outcome = [this] { return status_ == 0 ? Next::go_on : Next::error; };
  switch (number) {
    case 1: case 2: case 4: dechi2_c(control_, area_, params_, addresses_, number); return operation_status();
    case 3: return Next::go_on;
    case 5: dewdh3(control_, area_, params_, addresses_); return operation_status();
    case 6: decpl3(control_, area_, params_, addresses_); return operation_status();
    case 7: case 8: dewdv3_c(control_, area_, params_, addresses_, number - 7); return operation_status();
    case 13: {
      deopn3_c(control_, 0, area_, params_, addresses_);
      const Next next = operation_status();
      // Set only after a successful open, so error_path does not close a cursor that this call
      // failed to open.
      opened_ = next == Next::go_on;
      return next;
    }
    case 14: case 15: case 16: case 17:
      deopn3_c(control_, number - 14, area_, params_, addresses_);
      return operation_status();
    case 18: deexe3(control_, area_, area_ + 2, params_, addresses_); return operation_status();
    case 19:
      // Action 21 gets the record found here and need not look it up again. In lists without
      // action 19, such as that of code 38, fetched_ is still 0 when 21 runs.
      fetch_cursor_row(control_, area_, params_, addresses_, fetched_);
      return operation_status();
    case 20: defur3(control_, area_); return operation_status();
    case 21:
      read_output_values(control_, area_, params_, addresses_, 0, fetched_);
      return operation_status();
    case 22:
      derdv3_c(control_, area_, params_, addresses_, 1);
      return operation_status();
    case 38: {
      void* sqlda = nullptr;
      // Only a check that the SQLDA is there; derdv3_c gets the parameter list and not this
      // pointer.
      if (const Next found = find_sqlda(&sqlda); found != Next::go_on) return found;
      derdv3_c(control_, area_, params_, addresses_, 0);
      return operation_status();
    }
    case 31: case 32: {
      void* sqlda = nullptr;
      if (const Next found = find_sqlda(&sqlda); found != Next::go_on) return found;
      (number == 31 ? dedsl3 : deduv3)(control_, area_, params_, addresses_, sqlda);
      return operation_status();
    }
    case 25: case 26: deprp3_c(control_, number == 25 ? 0 : -1, area_, params_, addresses_); return operation_status();
    case 29: deupd3(control_, area_, area_ + 2, params_, addresses_); return operation_status();
    case 30: dedel3(control_, area_, area_ + 2, params_, addresses_); return operation_status();
    case 33: return find_prepared();
    case 36: dedrp3(control_, area_, params_, addresses_); return operation_status();
    case 62: dedps3(control_, area_, params_, addresses_); return operation_status();
    case 61: deadc3(control_, area_, params_, addresses_); return operation_status();
    case 60:
      // GET DIAGNOSTICS leaves its own SQLSTATE; a failure ends the call without the error path,
      // which would replace the diagnostics it reads.
      degdi3(control_, sqlstate_, params_, addresses_);
      if (control_[control_word::status] == 0) return Next::go_on;
      status_ = control_[control_word::status];
      return Next::finish;
    case 9: case 10: dewpv3_c(control_, area_, params_, addresses_, number - 9); return operation_status();
    case 11: case 12:
      dechc2_c(control_, area_, params_, addresses_, number - 11);
      // A positive status does not stop the list here; only a negative one goes on to the error
      // path.
      if (control_[control_word::status] > 0) control_[control_word::status] = 0;
      return operation_status();
    case 23: case 24: derpv3_c(control_, area_, params_, addresses_, number - 23); return operation_status();
    case 27: dedip3(control_, area_, params_, addresses_); return operation_status();
    case 28: dedop3(control_, area_, params_, addresses_); return operation_status();
    case 56: deasd3(control_, params_, addresses_); return operation_status();
    case 57: dedsd3(control_, params_, addresses_); return operation_status();
    case 58: degsd3(control_, params_, addresses_); return operation_status();
    case 59: dessd3(control_, params_, addresses_); return operation_status();
    case 34: case 35: decls3_c(control_, number - 34, area_, params_, addresses_); return operation_status();
    case 37: {
      std::int32_t* r = interface_record();
      if (r == nullptr) {
        status_ = hli_code::not_connected;
        return Next::error;
      }
      // Action 72 has run by now but leaves the error words alone, so a failure of the first half
      // is still visible. The second half then opens nothing and returns the same error under its
      // own code. Changing 39 to 40 also keeps the failure from being taken over twice.
      if (r[iface::error_statement] == select_first_half) {
        r[iface::error_statement] = select_second_half;
        status_ = r[iface::client_error] != 0 ? r[iface::client_error] : r[iface::server_error];
        r[iface::sqlcode] = status_;
        return Next::finish;
      }
      return Next::go_on;
    }
    case 39:
      strings().fill_from(control_, params_, addresses_);
      status_ = control_[control_word::status];
      control_[control_word::status] = 0;
      return outcome();
    // Goes on even after a failure, because the next action in these lists reports the status.
    case 40: connect_with(0); return Next::go_on;
    case 41: connect_with(1); return Next::go_on;
    case 43: {
      // Both values are optional. One that is present is read only for its status, and a bad one
      // stops the call before it connects.
      for (const std::int32_t kind : {55, 56}) {
        std::int32_t index = 0;
        const std::int32_t position = deppi2_c(params_, addresses_, kind, 1, &index);
        if (position < 0) continue;
        degiv2_c(&status_, params_, addresses_, position, index);
        if (status_ != 0) return Next::error;
      }
      connect_with(1);
      return Next::go_on;
    }
    case 44: {
      if (status_ == 0) return Next::go_on;
      std::int32_t* r = interface_record();
      // Status 90 becomes the login failure of the client, so diagnostics look for it among the
      // client errors. Other statuses are stored unchanged.
      if (status_ == 90) {
        status_ = login_failure;
        r[iface::client_error] = login_failure;
        r[iface::server_error] = 0;
      }
      r[iface::sqlcode] = status_;
      return Next::finish;
    }
    case 45:
      // The same ending as action 44, but without translating status 90.
      if (status_ == 0) return Next::go_on;
      interface_record()[iface::sqlcode] = status_;
      return Next::finish;
    case 46: case 47: case 48: case 49:
      // Actions 46 to 49 pass 1 to 4. The lists of codes 52, 57 and 59 read no connect strings, so
      // there the connection name has length 0.
      dedis3_c(&status_, number - 45, strings().connection.data(), strings().connection_length);
      return Next::go_on;
    case 50:
      // Used by code 59 alone. Only these two statuses are reported; any other result counts as
      // success.
      if (status_ == hli_code::transaction_active || status_ == hli_code::user_state_failed) {
        interface_record()[iface::sqlcode] = status_;
        return Next::finish;
      }
      status_ = 0;
      return Next::end_list;
    case 51:
      descn3_c(&status_, strings().connection.data(), strings().connection_length);
      return outcome();
    case 52: descn3_c(&status_, "", 0); return outcome();
    case 53: {
      std::array<char, name_bytes> ident{};
      std::array<char, 18> secret{};
      // Both fields have a fixed width and are padded with blanks.
      ident.fill(' ');
      secret.fill(' ');
      const ConnectStrings& c = strings();
      // The clamp keeps the copy inside the field: a longer name is cut, and a negative length
      // copies nothing. For the password below, 20 characters would become the first 18.
      std::memcpy(ident.data(), c.user.data(),
                  static_cast<std::size_t>(std::clamp(c.user_length, 0, name_bytes)));
      std::memcpy(secret.data(), c.password.data(),
                  static_cast<std::size_t>(std::clamp(c.password_length, 0, 18)));
      std::array<std::int32_t, 2> s{0, 1};
      deent4(s.data(), ident.data(), secret.data());
      // This copy lies outside ConnectStrings, whose destructor wipes only its own buffers.
      login::wipe({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()});
      return final_checks(s[0]);
    }
    case 54: case 55: {
      std::int32_t s = number == 55 ? 1 : 0;
      delea4(&s);
      return final_checks(s);
    }
    case 63: case 64: {
      std::int32_t s = number == 64 ? 1 : 0;
      deetr4(&s);
      return final_checks(s);
    }
    case 65: {
      std::int32_t s = 0;
      destr4(&s);
      return final_checks(s);
    }
    case 66: case 67: case 68: case 69: {
      std::int32_t s = 0;
      destt3(&s, number - 65);
      // Only a negative status is reported. Zero and positive results end as success, without the
      // connection check of final_checks.
      if (s < 0) return final_checks(s);
      status_ = 0;
      return Next::end_list;
    }
    case 70: return Next::end_list;
    case 71: return implicit_connect();
    // Resets the outcome words for the new statement. The client error, the server error and the
    // error statement are left as they are, because action 37 still reads them for code 40.
    case 72: {
      std::int32_t* r = interface_record();
      r[iface::row_count] = 0;
      r[iface::sqlcode] = 0;
      r[iface::condition_count] = 0;
      r[iface::deferred_request] = 0;
      r[iface::current_statement] = 0;
      r[iface::diagnostic_name] = 0;
      r[iface::warning_bits] = 0;
      r[iface::warning_bits + 1] = 0;
      r[iface::last_statement_code] = code_;
      return Next::go_on;
    }
    case 73:
      decom3().assembled_input_length = 0;
      return Next::go_on;
    case 74: {
      std::int32_t index = 0;
      const std::int32_t position = deppi2_c(params_, addresses_, 95, 1, &index);
      if (position < 0) {
        status_ = bad_program_area;
        return Next::error;
      }
      const std::int32_t value = degiv2_c(&status_, params_, addresses_, position, index);
      if (status_ != 0) return Next::error;
      // Without a current connection the value is checked and then dropped.
      std::int32_t* c = current_connection_record();
      if (c != nullptr) c[conn::fetch_array_size] = value;
      return Next::go_on;
    }
    default:
      // An action number no statement code lists.
      status_ = hli_code::not_built;
      return Next::error;
  }
}

}  // namespace

// Turns a status into what the program sees: the SQLSTATE, its class and the returned code. A
// status that carries a packed SQLSTATE is unpacked into the five characters and replaced by one
// fixed code.
std::int32_t finish_call(std::int32_t code, std::int32_t status, std::int32_t* control, char* sqlstate) {
  if (lrissqlstate2_c(status) != 0) {
    std::int32_t unpacked[2] = {0, -1};  // a status record: the code and the OS error word
    lrintsqlstate2_c(unpacked, sqlstate, 0, status);
    status = packed_sqlstate_status;
  } else {
    set_state(sqlstate, status);
  }
  control[control_word::sqlstate_class] = sqlstate_class(sqlstate);
  // Done after the SQLSTATE is set, so the state is derived from 101 while the program sees 100.
  if (status == 101) status = 100;
  // Status -21050 during a fetch, code 21, disconnects here; during code 52 it does not, because
  // that code is among the connection codes. The result of disconnecting is ignored so that the
  // program gets the original failure.
  if (communication_failure(status) && std::ranges::find(connection_codes, code) == connection_codes.end()) {
    std::int32_t ignored = 0;
    if (decom3().state == interface_state::connected) dedis3_c(&ignored, 5, "", 0);
    decom3().deferred_error = status;
    if (std::int32_t* r = interface_record(); r != nullptr) {
      r[iface::server_error] = status;
      r[iface::client_error] = 0;
      r[iface::error_statement] = code;
    }
  }
  return status;
}

}  // namespace tavik::hli

// Copies the list of a code to the caller. The count is -1 for a code out of range and 0 for a
// code in range that has no list. The caller's array needs room for nine numbers, the length of
// the longest list.
void dbapi4_getactions_c(std::int32_t* count, std::int32_t code, std::uint8_t* list) {
  using namespace tavik::hli;
  if (code < 1 || code > highest_code) {
    *count = -1;
    return;
  }
  const std::span<const std::uint8_t> found = statement_actions(code);
  std::copy(found.begin(), found.end(), list);
  *count = static_cast<std::int32_t>(found.size());
}

// Looks at the first two characters only: 00 gives 0, 01 gives 1, 02 gives 2, and everything else
// gives 3, as 23505 does.
std::int32_t dbapi4_sqlstateclass(const char* sqlstate) {
  if (sqlstate[0] == '0' && sqlstate[1] >= '0' && sqlstate[1] <= '2') return sqlstate[1] - '0';
  return 3;
}

// Five characters are written, with no terminator.
void dbapi4_clearsqlstate(char* sqlstate) { std::memcpy(sqlstate, "00000", 5); }

namespace tavik::hli {
namespace {

// dbapi4 and dbget4 inside the interface lock their entries hold.
void run_statement(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* params,
                   void* const* addresses) {
  // Cleared for each statement, since error_path takes a value other than 0 to mean that the
  // engine caused the failure.
  decom3().deferred_error = 0;
  if (interface_record() == nullptr) {
    // A Call uses the interface record unchecked, so without one the statement ends here with only
    // its status set.
    control[1] = hli_code::area_exhausted;
    dbapi4_clearsqlstate(sqlstate);
    return;
  }
  Call(control, sqlstate, area, params, addresses).run();
}

// Fills the SQLCA from the outcome left in the interface record. Values go in by byte position
// through memcpy, so the area needs no particular alignment.
void copy_outcome(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* program_area,
                  std::uint8_t* sqlca) {
  const auto put = [sqlca](std::int32_t at, std::int32_t value) { std::memcpy(sqlca + at, &value, 4); };
  // The neutral values come before the checks, so an early return still leaves a defined SQLCA.
  put(TAVIK_SQLCA_SQLCODE, 0);
  std::memset(sqlca + TAVIK_SQLCA_DIAGNOSTICS, 0, 24);
  std::memset(sqlca + TAVIK_SQLCA_WARNINGS, ' ', 8);
  std::int32_t* r = interface_record();
  if (r == nullptr) return;
  const bool valid = program_area[0] >= 1 && program_area[0] <= TAVIK_SQLPCA_HIGHEST_VERSION &&
                     program_area[1] == TAVIK_SQLPCA_FORMAT;
  if (valid) {
    // For GET DIAGNOSTICS the interface record still describes the statement it reported on, so
    // its own status and warning are taken from the control record.
    if (control[0] == 75) {
      if (control[2] > 0) sqlca[TAVIK_SQLCA_WARNINGS] = sqlca[TAVIK_SQLCA_WARNINGS + 1] = 'W';
      put(TAVIK_SQLCA_SQLCODE, control[1]);
      return;
    }
    put(TAVIK_SQLCA_SQLCODE, r[iface::sqlcode]);
    const std::uint64_t bits = warning_bits();
    // Position 0 says that there is some warning and the others say which. Bits 1 and 3 set
    // positions 0, 1 and 3; bits 4 to 7 share the last position.
    if (bits != 0) {
      char* w = reinterpret_cast<char*>(sqlca + TAVIK_SQLCA_WARNINGS);
      w[0] = 'W';
      control[2] = 1;
      const auto bit = [bits](int n) { return ((bits >> n) & 1u) != 0; };
      if (bit(1)) w[1] = 'W';
      if (bit(2)) w[2] = 'W';
      if (bit(3)) w[3] = 'W';
      if (bit(8)) w[4] = 'W';
      if (bit(4) || bit(5) || bit(6) || bit(7)) w[7] = 'W';
    }
    put(TAVIK_SQLCA_DEFERRED, r[iface::deferred_request]);
    put(TAVIK_SQLCA_ROW_COUNT, r[iface::row_count]);
    // Only the codes whose lists include the describing actions 31 and 32 show a function, and
    // only if the statement can still be found.
    if (control[0] >= 2 && control[0] <= 4) {
      if (const std::int32_t h = find_statement(r[iface::current_statement]); h != 0) {
        put(TAVIK_SQLCA_FUNCTION, described_function(h));
      }
    }
  } else if (control[1] == 0) {
    // An unusable program area is reported only when the statement itself succeeded, so it does
    // not hide an earlier error.
    control[1] = bad_program_area;
    control[2] = 0;
    r[iface::client_error] = bad_program_area;
    r[iface::server_error] = 0;
    r[iface::error_statement] = r[iface::last_statement_code];
    r[iface::last_call_statement] = area == nullptr ? 0 : area[0];
    r[iface::sqlcode] = bad_program_area;
    detec3_c(bad_program_area, sqlstate);
  }
}

}  // namespace

void run_and_copy_outcome(std::int32_t* control, char* sqlstate, std::int32_t* area,
                          const std::int32_t* params, void* const* addresses,
                          const std::int32_t* program_area, std::uint8_t* sqlca, StatementShape* shape) {
  // One entry spans the run and the copy, so the outcome copied is that of the statement just run.
  // The shape is optional, and it is empty when the entry is not usable.
  const InterfaceEntry entry;
  run_statement(control, sqlstate, area, params, addresses);
  copy_outcome(control, sqlstate, area, program_area, sqlca);
  if (shape != nullptr) *shape = entry.usable() ? statement_shape(area[0]) : StatementShape{};
}

}  // namespace tavik::hli

void dbapi4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* params,
            void* const* addresses) {
  const tavik::hli::InterfaceEntry entry;
  tavik::hli::run_statement(control, sqlstate, area, params, addresses);
}

void dbget4(std::int32_t* control, char* sqlstate, std::int32_t* area, const std::int32_t* program_area,
            std::uint8_t* sqlca) {
  // Takes its own entry, apart from the one dbapi4 held, and so reads the record as the latest
  // statement left it.
  const tavik::hli::InterfaceEntry entry;
  tavik::hli::copy_outcome(control, sqlstate, area, program_area, sqlca);
}

// Runs a statement given as text and an SQLDA, then fills the SQLCA, which is how the program
// learns the result; the local state and status are dropped.
void dbsql4(std::uint8_t* sqlca, std::int32_t* control, void* sqlda, const char* text) {
  // Module -1 is not 0, so the module counter stays untouched.
  std::array<std::int32_t, 5> local{control[0], 0, 0, -1, 0};
  // The caller's words are ordered differently from the area: its words 2, 3, 1 and 4 become area
  // words 0 to 3, and go back the same way after the call.
  std::array<std::int32_t, 4> area{control[2], control[3], control[1], control[4]};
  // The statement text (kind 6) and the SQLDA (kind 19).
  const std::array<std::int32_t, 9> params{2, 6, -2, 0, 0, 19, -902, 0, 0};
  std::array<void*, 2> addresses{const_cast<char*>(text), sqlda};
  std::array<char, 5> state{};
  dbapi4(local.data(), state.data(), area.data(), params.data(), addresses.data());
  control[2] = area[0];
  control[3] = area[1];
  control[1] = area[2];
  control[4] = area[3];
  // A program area built here lets dbget4 take its normal path, since this entry receives none
  // from its caller.
  const std::array<std::int32_t, 5> program{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, 0, 0};
  // Word 2 of the control already holds area word 0 again, so control + 2 can stand for the area,
  // of which the copy reads only that word.
  dbget4(local.data(), state.data(), control + 2, program.data(), sqlca);
}

namespace {
// Shared ending of the six entries below, which offer no function and do not return to their
// caller.
[[noreturn]] void unsupported_call() { mdrtcp_c(4); }
}  // namespace

void lande4() { unsupported_call(); }
void mesde4() { unsupported_call(); }
void qusde4() { unsupported_call(); }
void utlde4() { unsupported_call(); }
void verde4() { unsupported_call(); }
void dsndr4() { unsupported_call(); }

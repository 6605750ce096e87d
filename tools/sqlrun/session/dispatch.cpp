// The input dispatch, the parse driver and the command actions (see dispatch.h).
#include "tools/sqlrun/session/dispatch.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/inquiries.h"
#include "client/tools/tool_services.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/fatal.h"
#include "runtime/platform/processes.h"
#include "runtime/text/encodings.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/statement.h"
#include "tools/sqlrun/settings.h"
#include "tools/sqlrun/terminal_io.h"

namespace tavik::sqlrun {
namespace {

// A text of 999 characters is still offered to the command grammar; from 1000 on it goes to the
// server unparsed. The stack copy in excmb2 has this many UTF-32 characters, so a larger limit
// also costs stack.
constexpr std::int32_t grammar_limit = 1000;
// Bounds what paemb2 narrows. Texts that come through excmb2 are already below 1000, so this
// matters to direct callers.
constexpr std::int32_t narrow_limit = 16000;
// The token that ends the loop in run_parse, once the parser has been offered it too.
constexpr std::int32_t end_token = 1;
// The width of one text of a fixed statement. An area that carries two texts holds them end to
// end, the second starting at this offset.
constexpr std::int32_t field_bytes = tavik::tools::fixed_text_bytes;
constexpr std::int32_t version_chars = 18;
constexpr std::int32_t count_chars = 10;
// Closes each count in the message parameter that lulmb2_c builds: two counts for a load, one for
// an unload.
constexpr std::uint8_t separator = 0xFF;
constexpr std::uint32_t blank = ' ';
constexpr std::int32_t condition_lines = 4;  // RETURNED_SQLSTATE, CLASS_ORIGIN, SUBCLASS_ORIGIN, MESSAGE

// Inquiry items of the interface.
constexpr std::int32_t inquiry_ident = 2;
constexpr std::int32_t inquiry_transaction_active = 5;
// Zero means that transactions start implicitly; the callers then switch the mode for LOAD and
// READLOG, and start a read-only transaction for a query.
constexpr std::int32_t inquiry_explicit_start = 7;
constexpr std::int32_t inquiry_version = 8;

// Command actions.
enum Command : std::int32_t {
  // These are action numbers of the command grammar, so the two must change together. A command's
  // number is remembered as previous_action until action 1 runs it; the XA range is answered by
  // promb2 itself.
  cmd_exit = 2, cmd_enter = 3, cmd_connect = 4, cmd_connect_to = 5, cmd_set_connection = 6, cmd_disconnect = 7,
  cmd_describe = 8, cmd_list = 9, cmd_show_settings = 21, cmd_transactions = 22, cmd_break = 23, cmd_load = 26,
  cmd_unload = 27, cmd_command = 28, cmd_readlog = 30, cmd_whenever = 31, cmd_delete = 32, cmd_diagnostics = 33,
  cmd_first_xa = 34, cmd_last_xa = 47,
};
// The numbers left out of the enum above, 10 to 20 and 24, 25 and 29. run_command passes them on
// to run_settings_command unopened.
constexpr std::array<std::int32_t, 14> settings_commands{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 24, 25, 29};

// The value of item 0 in a WHENEVER; whenever() takes any other value as the warning condition.
constexpr std::int32_t condition_sqlerror = 6;
// Levels are 10 times the version plus the release, so READLOG needs 8.2 or higher, while the
// read-only start below needs a level strictly above 80.
constexpr std::int32_t readlog_level = 82;
constexpr std::int32_t read_only_level = 80;
constexpr std::int32_t load_mode = 2;
constexpr std::int32_t unload_mode = 1;

constexpr std::array<std::string_view, 4> help_lines{
    "For help on SQLRUN or SQL statements, please refer to the TAVIK User's Manual.",
    "All TAVIK manuals are included in the distribution, in machine readable format.",
    "",
    "See the TAVIK guides for how to access the manuals.",
};

using Field = std::array<std::uint8_t, field_bytes>;

Field blank_field() {
  Field f{};
  f.fill(' ');
  return f;
}

// Interface calls take the address of this status word as the statement handle, so their result is
// read from iomb2.stmt.status afterwards.
std::int32_t* handle() { return &iomb2.stmt.status; }

// Runs one numbered fixed statement on the two text areas and returns its status; the callers here
// treat a negative one as failure.
std::int32_t fixed(std::int32_t number, std::uint8_t* area1, std::uint8_t* area2) {
  std::int32_t status = 0;
  dynme2_c(&status, number, area1, area2);
  return status;
}

// For statements without texts. Both areas are blank and two fields wide, the largest size a
// caller in this file passes.
std::int32_t fixed(std::int32_t number) {
  std::array<std::uint8_t, 2 * field_bytes> a{};
  std::array<std::uint8_t, 2 * field_bytes> b{};
  a.fill(' ');
  b.fill(' ');
  return fixed(number, a.data(), b.data());
}

// A word inquiry of the interface (0 when it fails).
std::int32_t inquire_flag(std::int32_t item) {
  std::array<std::int32_t, 3> status{};
  const std::int32_t command = 0;
  // The answer is one 32-bit word, fetched as four characters and copied bytewise into the
  // integer, so the buffer needs no integer alignment.
  const std::int32_t length = 4;
  std::array<char, 4> buffer{};
  dbinq4(status.data(), &item, &command, buffer.data(), &length);
  if (status[0] != 0) return 0;
  std::int32_t value = 0;
  std::copy(buffer.begin(), buffer.end(), reinterpret_cast<char*>(&value));
  return value;
}

void write_line(std::span<const std::uint32_t> text, std::int32_t dest) {
  std::array<std::int32_t, status_words> s{};
  ouremb2_c(s.data(), text.data(), static_cast<std::int32_t>(text.size()), dest);
}

void write_text(std::string_view text, std::int32_t dest) {
  std::array<std::int32_t, status_words> s{};
  if (text.empty()) {
    // An empty line is requested with a null text and length -1, not with length 0.
    ouremb2_c(s.data(), nullptr, -1, dest);
  } else {
    oremb2_c(s.data(), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()), dest);
  }
}

// Asks a 128-character answer into a blank-padded field; false when cancelled.
bool ask(std::string_view prompt, Field& field, bool secret) {
  std::array<std::int32_t, status_words> s{};
  std::int32_t length = 0;
  // The answer's length is not used: callers pass in a blank field and hand its full width to the
  // fixed statements.
  rprmb2_c(s.data(), reinterpret_cast<const std::uint8_t*>(prompt.data()), static_cast<std::int32_t>(prompt.size()),
           field.data(), field_bytes, &length, secret ? read_mode_secret : read_mode_answer);
  return s[status_code] == 0;
}

// A view into the narrowed text, valid as long as that buffer is. The length is cut to one field
// so that item_field can copy it without overrunning.
std::string_view item_text(const std::uint8_t* text, std::int32_t i) {
  const ControlBlock& b = iomb2;
  return {reinterpret_cast<const char*>(text + b.item_offset[slot(i)]),
          static_cast<std::size_t>(std::clamp(b.item_length[slot(i)], 0, field_bytes))};
}

// The field of item i: a string's text, the answer to a ":" item, else blanks; false
// when a prompt was cancelled.
bool item_field(const std::uint8_t* text, std::int32_t i, Field& field, bool secret = false) {
  const ControlBlock& b = iomb2;
  field = blank_field();
  // An item that was not typed counts as success and stays blank, so a CONNECT TO with fewer than
  // four items passes blanks for the rest.
  if (i >= b.item_count) return true;
  const std::int32_t kind = b.item_kind[slot(i)];
  if (kind == item_string) {
    const std::string_view s = item_text(text, i);
    std::copy(s.begin(), s.end(), field.begin());
    return true;
  }
  // The item's own text becomes the prompt: an item with the text "name" asks "name:".
  if (kind == item_ask) {
    std::string prompt(item_text(text, i));
    prompt += ':';
    return ask(prompt, field, secret);
  }
  return true;
}

bool field_blank(const Field& f) {
  return std::all_of(f.begin(), f.end(), [](std::uint8_t c) { return c == ' '; });
}

// The result of a command whose fixed statement failed: a tool error of class 3.
void fail(ParseContext& c, std::int32_t status) {
  c.action_status = status;
  c.command_result = command_not_tool;
}

void after_connect(ParseContext& c, std::int32_t status) {
  if (status < 0) {
    fail(c, status);
    return;
  }
  // These options are sent again after every successful connect. The transaction state and the
  // cached server level belonged to the previous connection, so both are renewed as well.
  fixed(tavik::tools::fixed_start_implicit);
  fixed(tavik::tools::fixed_changes_visible);
  iomb2.tx_state = tx_none;
  iomb2.server_level = server_level();
}

void enter(ParseContext& c) {
  Field program = blank_field();
  Field password = blank_field();
  // A cancelled prompt leaves the context unchanged: no statement runs and no error is reported.
  if (!ask("Program: ", program, false) || !ask("Password: ", password, true)) return;
  // The statement runs between uni_endmi4 and uni_inimi4. The status is looked at after the second
  // call, so a failure cannot leave the pair half done.
  uni_endmi4();
  const std::int32_t status = fixed(tavik::tools::fixed_enter, program.data(), password.data());
  password.fill(' ');
  uni_inimi4();
  if (status < 0) fail(c, status);
}

void connect(ParseContext& c) {
  Field user = blank_field();
  Field password = blank_field();
  if (!ask("User: ", user, false)) return;
  // A blank user name skips the password prompt, and both texts go out blank.
  if (!field_blank(user) && !ask("Password: ", password, true)) return;
  uni_endmi4();
  std::int32_t status = 0;
  // Without a preset database name the user and password are separate areas. With one, the
  // statement is the same as for CONNECT TO, which wants two texts in each area.
  if (iomb2.db_name_len == 0) {
    status = fixed(tavik::tools::fixed_connect_user, user.data(), password.data());
  } else {
    std::array<std::uint8_t, 2 * field_bytes> names{};
    std::array<std::uint8_t, 2 * field_bytes> credentials{};
    // The database name fills the first half and the second half stays blank, as if that item had
    // been left out of a CONNECT TO.
    names.fill(' ');
    std::copy_n(iomb2.db_name.begin(), std::min(iomb2.db_name_len, field_bytes), names.begin());
    std::copy(user.begin(), user.end(), credentials.begin());
    std::copy(password.begin(), password.end(), credentials.begin() + field_bytes);
    status = fixed(tavik::tools::fixed_connect_to, names.data(), credentials.data());
    credentials.fill(' ');
  }
  password.fill(' ');
  uni_inimi4();
  after_connect(c, status);
}

// Items 0 and 1 fill the halves of the names area, items 2 and 3 those of the credentials area.
// Item 3 is the password, so its prompt is read in secret mode.
void connect_to(ParseContext& c, const std::uint8_t* text) {
  std::array<Field, 4> fields{};
  for (std::int32_t i = 0; i < 4; ++i) {
    // Cancelling any of the four prompts drops the command before uni_endmi4, so there is nothing
    // to restore.
    if (!item_field(text, i, fields[slot(i)], i == 3)) return;
  }
  std::array<std::uint8_t, 2 * field_bytes> names{};
  std::array<std::uint8_t, 2 * field_bytes> credentials{};
  std::copy(fields[0].begin(), fields[0].end(), names.begin());
  std::copy(fields[1].begin(), fields[1].end(), names.begin() + field_bytes);
  std::copy(fields[2].begin(), fields[2].end(), credentials.begin());
  std::copy(fields[3].begin(), fields[3].end(), credentials.begin() + field_bytes);
  fields[3].fill(' ');
  uni_endmi4();
  const std::int32_t status = fixed(tavik::tools::fixed_connect_to, names.data(), credentials.data());
  credentials.fill(' ');
  uni_inimi4();
  after_connect(c, status);
}

void set_connection(ParseContext& c, const std::uint8_t* text) {
  const ControlBlock& b = iomb2;
  // A keyword as the first item selects the default connection; its name area then stays blank.
  const bool to_default = b.item_count > 0 && b.item_kind[0] == item_keyword;
  Field name = blank_field();
  if (!to_default && !item_field(text, 0, name)) return;
  Field unused = blank_field();
  uni_endmi4();
  const std::int32_t status = to_default ? fixed(tavik::tools::fixed_set_connection_default, name.data(), unused.data())
                                         : fixed(tavik::tools::fixed_set_connection, name.data(), unused.data());
  uni_inimi4();
  if (status < 0) {
    fail(c, status);
    return;
  }
  // The connection switched to may already have a transaction open, so the state is asked for and
  // not simply reset as after a new connect.
  iomb2.tx_state = inquire_flag(inquiry_transaction_active) != 0 ? tx_active : tx_none;
  iomb2.server_level = server_level();
}

void disconnect(ParseContext& c, const std::uint8_t* text) {
  const ControlBlock& b = iomb2;
  Field name = blank_field();
  Field unused = blank_field();
  std::int32_t number = tavik::tools::fixed_disconnect;
  if (b.item_count > 0 && b.item_kind[0] == item_keyword) {
    // The grammar gives the keyword the number of the fixed statement as its value, so it is run
    // directly. A plain DISCONNECT and a named one have their own numbers.
    number = b.item_value[0];
  } else if (b.item_count > 0) {
    if (!item_field(text, 0, name)) return;
    number = tavik::tools::fixed_disconnect_named;
  }
  const std::int32_t status = fixed(number, name.data(), unused.data());
  if (status < 0) {
    fail(c, status);
    return;
  }
  // Level 0 makes READLOG refuse and keeps excmb2 from starting read-only transactions until a
  // connection sets the level again.
  iomb2.server_level = 0;
}

// Item 0 is the condition, items 1 and 2 are the actions, applied in the order typed. "exit,
// rollback" sets both the exit and the transaction action.
void whenever() {
  ControlBlock& b = iomb2;
  const bool sqlerror = b.item_value[0] == condition_sqlerror;
  for (std::int32_t i = 1; i < b.item_count && i < 3; ++i) {
    const std::int32_t action = b.item_value[slot(i)];
    // A WHENEVER at level 1 is written to level 2 as well; at a deeper level it changes that level
    // alone. The 0 stands for no second level and is skipped.
    for (std::int32_t level : {b.input_level, b.input_level == 1 ? 2 : 0}) {
      if (level == 0) continue;
      InputLevel& r = level_record(b, level);
      std::int32_t& on = sqlerror ? r.sqlerror_action : r.sqlwarning_action;
      std::int32_t& tx = sqlerror ? r.sqlerror_tx_action : r.sqlwarning_tx_action;
      if (action == action_exit || action == action_continue) {
        on = action;
        // CONTINUE also clears the transaction action, so a ROLLBACK or COMMIT survives if it
        // comes after CONTINUE, not before it.
        if (action == action_continue) tx = action_none;
      } else if (action == action_commit || action == action_rollback) {
        tx = action;
      }
    }
  }
}

// The conditions of the last statement in pieces of the width; the status of the module.
// A condition comes as its labelled lines, each padded to the width: besides the longest
// line's room, the text holds one width more for each, however wide LINEWIDTH is set.
std::int32_t show_conditions(std::int32_t width, std::int32_t dest) {
  // The lower bound of 1 keeps the loop below moving, since the width is its step.
  const std::int32_t w = std::clamp(width, 1, work32_size);
  const std::int32_t room = work32_size + condition_lines * w;
  std::vector<std::uint32_t> text(static_cast<std::size_t>(room));
  iomb2.stmt.status = 1;  // from the first condition
  for (;;) {
    // The length goes in as the room and comes back as the size of the condition, so it must be
    // set again before each call.
    std::int32_t length = room;
    uni_gdimi4_c(handle(), text.data(), &length, w);
    const std::int32_t status = iomb2.stmt.status;
    // A positive status means there are no more conditions and is returned as success.
    if (status != 0) return status < 0 ? status : 0;
    length = std::clamp(length, 0, room);
    // With a width of 80, a text of 200 characters is written as pieces of 80, 80 and 40.
    for (std::int32_t at = 0; at < length; at += w) {
      write_line({text.data() + at, static_cast<std::size_t>(std::min(w, length - at))}, dest);
    }
    write_text("", dest);
  }
}

void get_diagnostics(ParseContext& c) {
  ControlBlock& b = iomb2;
  std::int32_t status = 0;
  if (b.output != 0) {
    write_text("", dest_screen);
    status = show_conditions(b.linewidth, dest_screen);
  }
  // The log gets its own pass, because its page width can differ from the screen's line width.
  // show_conditions starts again from the first condition; a failed screen pass skips this one.
  if (status == 0 && (b.output_log_state == log_active || b.io_log_state == log_active)) {
    status = show_conditions(b.pagewidth, dest_screen_and_output_log);
  }
  if (status < 0) fail(c, status);
}

void load_unload(ParseContext& c, std::uint8_t* text, std::int32_t length, std::int32_t mode) {
  ControlBlock& b = iomb2;
  // Refused inside a transaction because lulmb2_c commits or rolls back itself, which would end
  // the user's work too.
  if (b.tx_state != tx_none) {
    c.action_status = code_load_in_transaction;
    c.command_result = command_error;
    return;
  }
  // A load under implicit starts runs in explicit mode and switches back afterwards, whatever its
  // status. An unload leaves the mode alone.
  const bool implicit = mode == load_mode && inquire_flag(inquiry_explicit_start) == 0;
  if (implicit) fixed(tavik::tools::fixed_start_explicit);
  uni_endmi4();
  v82_inimi4();
  std::int32_t status = 0;
  // The text is already 8-bit here. The cast just fits the parameter type, and lulmb2_c casts it
  // straight back.
  lulmb2_c(&status, reinterpret_cast<std::uint32_t*>(text), length, mode);
  v82_endmi4();
  uni_inimi4();
  if (implicit) fixed(tavik::tools::fixed_start_implicit);
  if (status < 0) fail(c, status);
}

void readlog(ParseContext& c) {
  ControlBlock& b = iomb2;
  if (b.tx_state != tx_none) {
    c.action_status = code_readlog_in_transaction;
    c.command_result = command_error;
    return;
  }
  // Tested after the transaction check, so with both wrong the user sees the transaction message.
  // A level of 0, when the server could not be asked, is refused here too.
  if (b.server_level < readlog_level) {
    c.action_status = code_readlog_level;
    c.command_result = command_error;
    return;
  }
  const bool implicit = inquire_flag(inquiry_explicit_start) == 0;
  if (implicit) fixed(tavik::tools::fixed_start_explicit);
  std::array<std::int32_t, 3> s{};
  const std::int32_t item = inquiry_ident;
  const std::int32_t command = 0;
  const std::int32_t length = name_field_size;
  dbinq4(s.data(), &item, &command, reinterpret_cast<char*>(b.ident_name.data()), &length);
  std::int32_t status = 0;
  ulmrl4(&status, b.ident_name.data());
  if (implicit) fixed(tavik::tools::fixed_start_implicit);
  if (status < 0) fail(c, status);
}

// Action 1: the command is complete.
void run_command(ParseContext& c, std::uint8_t* text, std::int32_t length) {
  ControlBlock& b = iomb2;
  // Action 1 can arrive while a further word is the lookahead. In "set linewidth 95 extra" that
  // word has a length, so the setting is not made and the text ends up as no tool command.
  if (c.token_length != 0) return;
  const std::int32_t command = c.previous_action;
  // GET DIAGNOSTICS is left out because a rollback run first would be a newer statement, and its
  // conditions would replace the ones asked for. The due action waits for the next input.
  if (command != cmd_diagnostics) run_due_transaction_action();
  if (std::find(settings_commands.begin(), settings_commands.end(), command) != settings_commands.end()) {
    if (const std::int32_t status = run_settings_command(command, text); status != 0) {
      c.action_status = status;
      c.command_result = command_error;
    }
    return;
  }
  switch (command) {
    case cmd_exit: c.command_result = command_exit; return;
    case cmd_enter: enter(c); return;
    case cmd_connect: connect(c); return;
    case cmd_connect_to: connect_to(c, text); return;
    case cmd_set_connection: set_connection(c, text); return;
    case cmd_disconnect: disconnect(c, text); return;
    case cmd_describe:
    case cmd_list: {
      std::int32_t status = 0;
      lismb2_c(&status, command == cmd_describe ? 2 : 1);
      if (b.tx_state == tx_none) fixed(tavik::tools::fixed_rollback);
      if (status < 0) fail(c, status);
      return;
    }
    case cmd_show_settings: {
      std::array<std::int32_t, status_words> s{};
      shomb2(s.data());
      if (s[status_code] != 0) {
        c.action_status = s[status_code];
        c.command_result = command_error;
      }
      return;
    }
    case cmd_transactions: {
      std::int32_t status = 0;
      xtrmb2(&status);
      if (status < 0) fail(c, status);
      return;
    }
    case cmd_break: brktrp(); return;
    case cmd_load: load_unload(c, text, length, load_mode); return;
    case cmd_unload: load_unload(c, text, length, unload_mode); return;
    case cmd_command: {
      std::array<std::int32_t, 2> status{};  // the command's result is not looked at
      if (b.item_count > 0) {
        // The item's offset and length select the command within the whole text; without an item
        // the length is 0.
        mdrosc_c(status.data(), reinterpret_cast<const char*>(text), b.item_offset[0], b.item_length[0]);
      } else {
        mdrosc_c(status.data(), reinterpret_cast<const char*>(text), 0, 0);
      }
      return;
    }
    case cmd_readlog: readlog(c); return;
    case cmd_whenever: whenever(); return;
    // The grammar recognises this one, but without an action_status the result sends the text to
    // the server as SQL.
    case cmd_delete: c.command_result = command_not_tool; return;
    case cmd_diagnostics: get_diagnostics(c); return;
    default: return;
  }
}

// The length of the text being parsed, for LOAD and UNLOAD.
std::int32_t& parsed_length() {
  // promb2 receives just the context and the text, so run_parse leaves the length here before the
  // first action can run.
  static std::int32_t length = 0;
  return length;
}

// The command grammar's parser and scanner, made in the session's pool for the first command
// and kept there for the next ones: every SQL statement is offered to the grammar first, and
// making and destroying both (and the pool's block) for each cost more than the parse of a
// statement's first word. They are valid while the pool still holds the block they were made
// in; a pool destroyed since (exhausted, or by its owner) has none.
struct CommandGrammar {
  MemPool* pool = nullptr;
  void* block = nullptr;
  Parser* parser = nullptr;
  Scanner* scanner = nullptr;
};

CommandGrammar& command_grammar() {
  static CommandGrammar grammar;
  return grammar;
}

// The parser and scanner for a parse in `pool`, the scanner given the text.
CommandGrammar& ready_grammar(MemPool* pool, std::uint8_t* bytes, std::int32_t n) {
  CommandGrammar& g = command_grammar();
  // Three cases start afresh: another pool, a pool without blocks, and a pool destroyed and filled
  // again, whose first block is a different one.
  if (g.pool != pool || pool->first_block == nullptr || pool->first_block != g.block) {
    initialise_grammar_pool(*pool);
    // Cleared before the scanner is made: if the pool runs out inside mbscn2, the block stays null
    // and the next call begins again instead of using half-made objects.
    g = CommandGrammar{pool, nullptr, nullptr, nullptr};
    mbscn2(&g.scanner, pool);
    g.block = pool->first_block;
  }
  // Tested on its own because run_parse may have dropped the parser alone, after a command that
  // stopped part-way; the scanner is kept.
  if (g.parser == nullptr) mbprs2(&g.parser, pool);
  // A new buffer restarts the scanner at its first character.
  ScnBuffer(g.scanner, reinterpret_cast<const char*>(bytes));
  ScnSize(g.scanner, n);
  return g;
}

// Scans and parses the 8-bit text, running the actions; the command result.
std::int32_t run_parse(std::int32_t* mv, std::uint8_t* bytes, std::int32_t n, MemPool* pool) {
  CommandGrammar& g = ready_grammar(pool, bytes, n);
  Parser* parser = g.parser;
  Scanner* scanner = g.scanner;
  clear_items();
  parsed_length() = n;
  ParseContext c{};
  std::int32_t result = command_done;
  bool done = false;
  while (!done) {
    c.token = ScnScan(scanner);
    c.token_offset = ScnOffset(scanner);
    c.token_length = ScnLength(scanner);
    for (;;) {
      // A positive result is an action to run, after which the same token is offered again. Zero
      // means the parser wants the next token, and a negative result means the text does not fit
      // the grammar.
      const std::int32_t r = PrsParse(parser, c.token);
      if (r < 0) {
        result = command_not_tool;
        done = true;
        break;
      }
      if (r == 0) break;
      c.action = r;
      promb2(&c, bytes);
      // Set after promb2, so that action 1 still finds the command's own number here.
      c.previous_action = r;
      if (c.action_status != 0) {
        mv[status_code] = c.action_status;
        mv[status_class] = c.command_result < 0 ? -c.command_result : c.command_result;
        // The action fires when the following token is already scanned, so the refused value is
        // the previous token. In "set linewidth 2" the 2 has offset 14, which gives position 15.
        mv[status_error_position] = c.previous_offset + 1;  // 1-based, as the engine's positions
        // Any result other than command_not_tool stops excmb2 from trying the text as SQL, so a
        // refused value is reported as a tool error.
        result = command_items_full;
        done = true;
        break;
      }
      if (c.command_result < 0) {
        result = c.command_result;
        done = true;
        break;
      }
    }
    c.previous_offset = c.token_offset;
    c.previous_length = c.token_length;
    if (c.token == end_token) done = true;
  }
  // Picks up results the actions set without an error, such as the one of EXIT.
  if (result == command_done) result = c.command_result;
  // An accepted command, and a text refused at its first word (every SQL statement), leave the
  // parser back at its start; one stopped part-way is made afresh for the next command.
  if (parser->state != 0 || parser->stack_pointer != 0) {
    PrsDestroy(parser);
    g.parser = nullptr;
  }
  return result;
}

// The pool's recovery point: an exhausted pool makes the text not a tool command.
std::int32_t guarded_parse(std::int32_t* mv, std::uint8_t* bytes, std::int32_t n, MemPool* pool) {
  // The setjmp needs a frame that is still active while run_parse works, hence this wrapper.
  // Destroying the pool also makes ready_grammar build a new parser and scanner next time.
  if (setjmp(pool->recovery) != 0) {
    MemDestroy(pool);
    return command_not_tool;
  }
  return run_parse(mv, bytes, n, pool);
}

}  // namespace

std::int32_t server_level() {
  std::array<std::int32_t, 3> status{};
  const std::int32_t item = inquiry_version;
  const std::int32_t command = 0;
  const std::int32_t length = version_chars;
  std::array<char, version_chars> text{};
  dbinq4(status.data(), &item, &command, text.data(), &length);
  if (status[0] != 0) return 0;
  const auto digits = [&](std::size_t at) {
    std::int32_t v = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
      // Characters other than digits are skipped, not counted as zero: "08" and "8 " both give 8.
      // A version text "08.02" yields 10 * 8 + 2 = 82.
      if (text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  return 10 * digits(0) + digits(3);
}

// Called before a tool command and again before SQL. The state is cleared at once, so the second
// call finds nothing to do.
void run_due_transaction_action() {
  ControlBlock& b = iomb2;
  if (b.tx_state == tx_rollback_due) fixed(tavik::tools::fixed_rollback);
  else if (b.tx_state == tx_commit_due) fixed(tavik::tools::fixed_commit);
  else return;
  b.tx_state = tx_none;
}

}  // namespace tavik::sqlrun

using namespace tavik::sqlrun;

// A command's own action falls through these branches; it takes effect later, when run_command
// reads it as previous_action.
void promb2(ParseContext* context, std::uint8_t* text) {
  ParseContext& c = *context;
  if (c.action >= first_item_action) {
    record_item(c, text);
  } else if (c.action >= cmd_first_xa && c.action <= cmd_last_xa) {
    // STUB: the XA commands come with the distributed-transaction work; until then they
    // are refused as not built, or go to the server as SQL when XA is not enabled.
    if (iomb2.xa_state == xa_enabled) {
      c.action_status = code_not_built;
    }
    c.command_result = command_not_tool;
  } else if (c.action == action_command_complete) {
    run_command(c, text, parsed_length());
  }
}

void paemb2(std::int32_t* status, std::int32_t* mv, std::uint32_t* text, std::int32_t length, tavik::MemPool* pool) {
  const std::int32_t n = std::clamp(length, 0, narrow_limit);
  // From here on the first n bytes of the buffer are the text and the wide characters are gone. A
  // caller that still needs them must keep a copy, as excmb2 does.
  auto* bytes = reinterpret_cast<std::uint8_t*>(text);
  mdrmcu_c(bytes, text, n);  // in place; a character beyond U+00FF reads as U+00BF
  // HELP, in any case, alone or followed by a blank.
  std::int32_t first = 0;
  while (first < n && bytes[first] == ' ') ++first;
  // "   hElP" has first = 3 and ends at 7, the text's length, so it matches. In "helpx" the byte
  // after the word is an x, and the text goes to the parser.
  if (first + 4 <= n && (first + 4 == n || bytes[first + 4] == ' ')) {
    std::string word(reinterpret_cast<const char*>(bytes + first), 4);
    for (char& ch : word) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch);
    if (word == "HELP") {
      for (std::string_view line : help_lines) write_text(line, dest_screen);
      *status = command_done;
      return;
    }
  }
  *status = guarded_parse(mv, bytes, n, pool);
}

void excmb2(std::int32_t* status, std::int32_t* mv, std::uint32_t* text, std::int32_t length, tavik::MemPool* pool) {
  ControlBlock& b = iomb2;
  b.msg_param_len = 0;
  *status = command_not_tool;
  if (length < grammar_limit) {
    // The parse driver narrows the text in place. The copy lives on the stack: a text the
    // grammar sees is short, and the dispatch runs once for every input of a load.
    std::array<std::uint32_t, grammar_limit> copy;
    // Only this part of the uninitialised array is filled and copied back. A negative length gives
    // an empty span.
    const auto kept = std::span(copy).first(static_cast<std::size_t>(std::max(length, 0)));
    std::copy_n(text, kept.size(), kept.begin());
    paemb2(status, mv, text, length, pool);
    std::ranges::copy(kept, text);
  }
  if (*status != command_not_tool) return;
  mv[status_code] = 0;
  run_due_transaction_action();
  // A cursor left open by the previous query must be closed before the same handle compiles the
  // next statement.
  if (b.cursor_open != 0) {
    uni_clomi4(handle());
    b.cursor_open = 0;
  }
  // Writes one element past the text, so the caller's buffer needs room for length + 1.
  text[length] = 0;
  uni_cmpmi4_c(handle(), text, length);
  if (b.stmt.status < 0) {
    mv[status_class] = class_server;
    mv[status_code] = b.stmt.status;
    return;
  }
  // Marks that no transaction was open beforehand, so one that this statement begins is ended
  // below. A START is left out because its transaction is the user's and must stay open.
  if (b.tx_state == tx_none && b.stmt.kind != tavik::tools::kind_start) {
    b.tx_state = tx_statement_without;
    if (b.stmt.kind == tavik::tools::kind_query && inquire_flag(inquiry_explicit_start) == 0 &&
        b.server_level > read_only_level) {
      fixed(tavik::tools::fixed_read_only);
      fixed(tavik::tools::fixed_start_transaction);
    }
  }
  if (b.stmt.input_parameters > 0) {
    bdemb2(handle());
    if (b.stmt.status > 0) return;
    if (b.stmt.status < 0) {
      mv[status_class] = class_server;
      mv[status_code] = b.stmt.status;
      return;
    }
  }
  std::int32_t rows = 0;
  exsmb2_c(mv, text, &rows, b.messages != 0 ? 4 : 1);
  const std::int32_t code = mv[status_code];
  // Codes from 1 to 100 and negative ones leave the cursor open here; the next SQL text closes it
  // before compiling.
  if (b.cursor_open != 0 && (code == 0 || code > 100)) {
    uni_clomi4(handle());
    b.cursor_open = 0;
  }
  const bool active = inquire_flag(inquiry_transaction_active) != 0;
  if (b.tx_state == tx_statement_without) {
    b.tx_state = active ? tx_active : tx_none;
    if (active) {
      // Success and codes such as 100 commit at once. Others, such as -1000, only mark a rollback
      // as due, which leaves the conditions available to a GET DIAGNOSTICS that follows.
      if (code == 0 || code > 99) {
        const std::int32_t committed = fixed(tavik::tools::fixed_commit);
        if (committed < 0) {
          mv[status_class] = class_server;
          // A failed commit replaces the statement's own success, and the row count below is then
          // left out because it tests the code again.
          mv[status_code] = committed;
        }
        b.tx_state = tx_none;
      } else {
        b.tx_state = tx_rollback_due;
      }
    }
  } else {
    // A transaction that was already open just follows the server, so a COMMIT typed by the user
    // turns the state to none.
    b.tx_state = active ? tx_active : tx_none;
  }
  if (mv[status_code] >= 0 && rows >= 0) {
    auto* wide = reinterpret_cast<std::uint32_t*>(b.msg_param.data());
    std::array<std::uint32_t, count_chars> digits{};
    std::int32_t ignored = 0;
    convint2utf32mb2_c(rows, digits.data(), count_chars, &ignored);
    std::copy(digits.begin(), digits.end(), wide);
    // Counted in UTF-32 characters, not bytes. Ten digits hold the largest 32-bit count,
    // 2147483647.
    b.msg_param_len = count_chars;
  }
}

void lulmb2_c(std::int32_t* status, std::uint32_t* text, std::int32_t length, std::int32_t mode) {
  ControlBlock& b = iomb2;
  auto* bytes = reinterpret_cast<std::uint8_t*>(text);
  // The text is closed with a semicolon in the byte after it, so the buffer must have that byte.
  bytes[length] = ';';
  // Each pass of loall3 does one portion: a positive status means more to come, 0 means finished
  // and a negative one means failure. The commit comes after the last portion, so a failure rolls
  // back the whole run.
  for (;;) {
    std::int32_t second = 0;
    std::int32_t rows = 0;
    loall3(status, bytes, b.msg_param.data(), &b.msg_param_len, &second, &rows);
    if (*status < 0) {
      // The parameter comes back 8-bit; the message printer reads it as UTF-32.
      auto* wide = reinterpret_cast<std::uint32_t*>(b.msg_param.data());
      const std::int32_t n = std::clamp(b.msg_param_len, 0, msg_param_size / 4);
      // Widened from the last character down: going upward, wide[0] would overwrite bytes 1 to 3
      // before they were read.
      for (std::int32_t i = n - 1; i >= 0; --i) wide[i] = b.msg_param[slot(i)];
      b.msg_param_len = n;
      fixed(tavik::tools::fixed_rollback);
      return;
    }
    // Outside batch mode a positive answer from mdrxki_c stops the run, even after the last
    // portion. A run still in progress is closed first; the rows are rolled back and the status
    // reports no failure.
    if (b.batch_mode == 0 && mdrxki_c(1) > 0) {
      if (*status > 0) {
        std::int32_t ignored = 0;
        clcll3(&ignored);
      }
      *status = 0;
      fixed(tavik::tools::fixed_rollback);
      return;
    }
    // Up to 10000 rows every pass is reported, beyond that just the multiples of 1000, and the
    // final pass in any case.
    if (rows <= 10000 || rows % 1000 == 0 || *status == 0) {
      if (rows < 101) write_text("", dest_screen);
      std::string parameter;
      const auto add_count = [&](std::int32_t value) {
        std::array<std::uint32_t, count_chars> digits{};
        std::int32_t ignored = 0;
        convint2utf32mb2_c(value, digits.data(), count_chars, &ignored);
        for (std::uint32_t d : digits) parameter += static_cast<char>(d);
        parameter += static_cast<char>(separator);
      };
      add_count(rows);
      std::int32_t code = 0;
      if (mode == load_mode) {
        add_count(second);
        // The message is chosen by each count as 0, 1 or more: 1 row with a second count of 5
        // gives 1000 + 1 + 20 = 1021. An unload has one count, so 7 rows give 2002.
        code = 1000 + std::min(rows, 2) + 10 * std::min(second, 2);
      } else {
        code = 2000 + std::min(rows, 2);
      }
      print_message(code, class_tool, parameter, dest_screen_and_output_log);
    }
    if (*status == 0) {
      fixed(tavik::tools::fixed_commit);
      write_text("", dest_screen);
      return;
    }
  }
}

// The body is empty, so the command that calls it has no effect beyond the due transaction action
// run before it.
void brktrp() {}

void lismb2_c(std::int32_t* status, std::int32_t /*mode*/) { *status = code_not_built; }  // STUB
void xtrmb2(std::int32_t* status) { *status = code_not_built; }                          // STUB
void ulmrl4(std::int32_t* status, const std::uint8_t* /*ident*/) { *status = code_not_built; }  // STUB

// The session driver, the statement reader and the clean-up (see session.h).
#include "tools/sqlrun/session/session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/hli/inquiries.h"
#include "client/hli/messages.h"
#include "client/tools/tool_services.h"
#include "runtime/files/seqfile_text.h"
#include "runtime/platform/fatal.h"
#include "runtime/term/terminal_api.h"
#include "runtime/text/wide_search.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/session/dispatch.h"
#include "tools/sqlrun/session/signon.h"
#include "tools/sqlrun/session/statement.h"
#include "tools/sqlrun/settings.h"
#include "tools/sqlrun/utmisc.h"

namespace tavik::sqlrun {
namespace {

// Runs one session of the tool from command line to sign-off. run_program splits the arguments and
// calls bsmmb2_c, which sets up the control block, signs on through restoremb2_c and then loops.
// Each round takes one statement, from the query option or from rcomb2_c, into lstack and hands it
// to excmb2; the shared status words then decide whether to go on, print an error or unwind input
// levels. The control block iomb2 carries input level, block mode, logs and transaction state
// between these steps, so it has to be initialised before anything else here runs.
constexpr std::uint32_t line_break = '\n';
constexpr std::int32_t name_field = 128;
constexpr std::int32_t db_field = 256;
constexpr std::array<std::uint8_t, 9> tool_name{'S', 'Q', 'L', 'R', 'U', 'N', ' ', ' ', ' '};
constexpr std::string_view pending_warning = "*** Warning *** Pending transaction,implicit rollback ";
constexpr std::string_view cancelled = "Connect cancelled ";

std::int32_t* mv() { return session_status().data(); }

// Uses its own status words, so printing a notice cannot overwrite the session status that the
// driver is still examining.
void say(std::string_view text) {
  std::array<std::int32_t, status_words> s{};
  oremb2_c(s.data(), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()),
           dest_screen_and_output_log);
}

// Runs a numbered statement that needs no arguments by passing two blank text fields. Without a
// status pointer the outcome is dropped.
void fixed_statement(std::int32_t number, std::int32_t* status = nullptr) {
  std::array<std::uint8_t, tavik::tools::fixed_text_bytes> a{};
  std::array<std::uint8_t, tavik::tools::fixed_text_bytes> b{};
  a.fill(' ');
  b.fill(' ');
  std::int32_t s = 0;
  dynme2_c(&s, number, a.data(), b.data());
  if (status != nullptr) *status = s;
}

// The prompt of the statement reader: "SQL>", "SQL&", or a block line's number and "@".
std::array<std::uint32_t, 4> reader_prompt(bool block, std::int32_t number, bool collected) {
  std::array<std::uint32_t, 4> p{};
  if (!block) {
    const std::string_view text = collected ? "SQL&" : "SQL>";
    std::copy(text.begin(), text.end(), p.begin());
    return p;
  }
  p.fill(' ');
  if (number >= 1000) {
    std::int32_t status = 0;
    convint2utf32mb2_c(number, p.data(), 4, &status);
    return p;
  }
  std::int32_t status = 0;
  convint2utf32mb2_c(number, p.data(), 3, &status);
  p[3] = '@';
  return p;
}

bool is_blank(std::uint32_t c) { return c == ' ' || c == '\t'; }

// Asks a sign-on answer (128 characters) into a blank-padded field: false when cancelled.
bool ask_field(std::string_view prompt, std::uint8_t* field, std::int32_t mode) {
  std::array<std::int32_t, status_words> s{};
  std::int32_t length = 0;
  rprmb2_c(s.data(), reinterpret_cast<const std::uint8_t*>(prompt.data()), static_cast<std::int32_t>(prompt.size()),
           field, name_field, &length, mode);
  // Besides a failed read, an answer that starts with '!' cancels. An empty answer is accepted,
  // and the length test keeps field[0] from being judged then.
  return s[status_code] == 0 && !(length > 0 && field[0] == '!');
}

// A -u or -p text into a blank-padded field; a leading double quote and the last
// character are removed.
void option_field(const std::uint8_t* text, std::int32_t length, std::uint8_t* field) {
  std::fill_n(field, name_field, ' ');
  // For "abc" with its quotes the length 5 becomes 3 and the pointer skips the first quote,
  // leaving abc. A lone quote gives length -1, which the clamp below turns into 0, so the field
  // stays blank.
  if (length > 0 && text[0] == '"') {
    ++text;
    length -= 2;
  }
  std::copy_n(text, std::clamp(length, 0, name_field), field);
}

// What SHOW SETTINGS asks: the interface's inquiries and the current names.
class InterfaceInquiry final : public SessionInquiry {
 public:
  bool explicit_start() override { return word(explicit_start_item) != 0; }
  std::int32_t transaction_mode() override { return word(transaction_mode_item); }
  std::int32_t isolation_level() override { return word(isolation_item); }
  // Both names are blanked first, so they are blank-padded fields whatever part of them the
  // statement fills. The caller has to look at the returned status.
  std::int32_t connection(std::array<std::uint8_t, 128>& server, std::array<std::uint8_t, 128>& name) override {
    server.fill(' ');
    name.fill(' ');
    std::int32_t status = 0;
    dynme2_c(&status, tavik::tools::fixed_current_names, server.data(), name.data());
    return status;
  }

 private:
  static constexpr std::int32_t explicit_start_item = 7;
  static constexpr std::int32_t transaction_mode_item = 11;
  static constexpr std::int32_t isolation_item = 12;
  // Fetches one four-byte item. A failed inquiry reads as 0, so callers cannot tell it from a real
  // 0; explicit_start then answers false.
  static std::int32_t word(std::int32_t item) {
    std::array<std::int32_t, 3> status{};
    const std::int32_t command = 0;
    const std::int32_t length = 4;
    std::array<char, 4> buffer{};
    dbinq4(status.data(), &item, &command, buffer.data(), &length);
    if (status[0] != 0) return 0;
    std::int32_t value = 0;
    // Copied bytewise because a char buffer may not be read through an integer pointer.
    std::memcpy(&value, buffer.data(), sizeof value);
    return value;
  }
};

// The interface's message lines and message texts, for the printers.
void interface_lines(std::int32_t* request, std::uint8_t* line, std::int32_t* length) {
  dberm4(request, reinterpret_cast<char*>(line), length);
}
void interface_texts(std::int32_t* record, const std::uint8_t* parameter, std::int32_t* parameter_length,
                     std::uint8_t* line, std::int32_t* line_length) {
  demes4(record, reinterpret_cast<const char*>(parameter), parameter_length, reinterpret_cast<char*>(line),
         line_length);
}

// For steps whose failure must not change the course of the session: the status is taken and
// thrown away.
void run_transaction(std::int32_t number) {
  std::int32_t ignored = 0;
  fixed_statement(number, &ignored);
}

}  // namespace
}  // namespace tavik::sqlrun

using namespace tavik::sqlrun;

// Walks the text once with a small state machine. A doubled quote needs no case of its own: in
// 'it''s' the second quote closes the string and the third opens it again. A quote that is never
// closed is not reported unless a line break follows it.
void checkstringmb2_c(std::int32_t* status, const std::uint32_t* text, std::int32_t len) {
  enum class State { normal, identifier, string, comment };
  State state = State::normal;
  *status = 0;
  // Only a line break inside quotes breaks a text: one without line breaks is whole.
  const std::span<const std::uint32_t> whole(text, static_cast<std::size_t>(std::max(len, 0)));
  if (tavik::find_wide(whole, line_break) == whole.end()) return;
  for (std::int32_t i = 0; i < len; ++i) {
    const std::uint32_t c = text[i];
    switch (state) {
      case State::normal:
        // Quotes and comments are only recognised in the normal state, so a double quote within a
        // string, or two hyphens within one, are plain text.
        if (c == '"') state = State::identifier;
        else if (c == '\'') state = State::string;
        else if (c == '-' && i + 1 < len && text[i + 1] == '-') state = State::comment;
        break;
      case State::identifier:
        if (c == '"') state = State::normal;
        else if (c == line_break) *status = 1;
        break;
      case State::string:
        if (c == '\'') state = State::normal;
        else if (c == line_break) *status = 1;
        break;
      case State::comment:
        // A comment ends with its line. Without this state the apostrophe in a comment such as --
        // don't would open a string and the next line break would be reported.
        if (c == line_break) state = State::normal;
        break;
    }
    if (*status != 0) return;
  }
}

// Gathers lines into text, joined by line breaks, until a line ends in ';' or, in block mode,
// until a closing '@' line. The caller's buffer must hold statement_limit characters. On end of
// input, a read error or an over-long statement *text_len stays 0, so lines gathered so far are
// not handed on.
void rcomb2_c(std::int32_t* mv, std::uint32_t* text, std::int32_t* text_len, std::int32_t query_flag) {
  ControlBlock& b = iomb2;
  std::int32_t len = 0;
  std::int32_t number = 0;
  b.block_mode = 0;
  mv[status_code] = 0;
  // The characters of one line, joined from its pieces: kept from statement to statement (a
  // script reads thousands), given back after a line longer than the work line.
  thread_local std::vector<std::uint32_t> line_room;
  struct KeptLine {
    std::vector<std::uint32_t>& line;
    ~KeptLine() {
      // The destructor runs on every return. Swapping with an empty vector releases the memory,
      // which clear() would not do.
      if (line.capacity() > static_cast<std::size_t>(line_capacity)) std::vector<std::uint32_t>().swap(line);
    }
  } kept{line_room};
  std::vector<std::uint32_t>& line = kept.line;
  const auto finish = [&] {
    // Block lines are stored as typed, so their final ';' is removed only here. With "select 1;"
    // followed by an empty line the text has 10 characters; the scan steps back over the break to
    // the ';' and len becomes 8.
    if (b.block_mode != 0) {
      std::int32_t end = len;
      while (end > 0 && (is_blank(text[end - 1]) || text[end - 1] == line_break)) --end;
      if (end > 0 && text[end - 1] == ';') len = end - 1;
    }
    *text_len = len;
    std::int32_t broken = 0;
    // A broken text keeps its length and characters, so the driver can pass them to the error
    // printer, but the code set here stops it from being run.
    checkstringmb2_c(&broken, text, len);
    if (broken != 0) {
      mv[status_class] = class_tool;
      mv[status_code] = code_line_break_in_quotes;
    }
  };
  *text_len = 0;
  for (;;) {
    const bool block = b.block_mode != 0;
    const std::array<std::uint32_t, 4> prompt = reader_prompt(block, number, len > 0);
    // Counted after the prompt is built, so the first line of a block shows 1. Empty block lines
    // count too.
    if (block) ++number;
    // One line; a READ line longer than the work line comes in pieces that are joined.
    line.clear();
    std::int32_t rc = 0;
    do {
      std::int32_t n = 0;
      rprumb2_c(mv, prompt.data(), static_cast<std::int32_t>(prompt.size()), b.work32.data(), line_capacity, &n,
                tavik::sqlrun::read_mode_line);
      rc = mv[status_code];
      if (rc != 0) break;
      line.insert(line.end(), b.work32.begin(), b.work32.begin() + n);
      // The limit is tested for each piece, which also bounds the line buffer. The margin of 3
      // leaves room for the line break stored before this line, and the 64-bit sum cannot
      // overflow.
      if (static_cast<std::int64_t>(len) + static_cast<std::int64_t>(line.size()) + 3 > statement_limit) {
        // Drop the rest of an over-long line so that it does not come back as statements.
        while (b.read_continues != 0 && rc == 0) {
          rprumb2_c(mv, prompt.data(), 4, b.work32.data(), line_capacity, &n, tavik::sqlrun::read_mode_line);
          rc = mv[status_code];
        }
        mv[status_class] = class_tool;
        mv[status_code] = code_statement_too_long;
        return;
      }
    } while (b.read_continues != 0);
    // Once the query option's statement has run (query_flag below 0), any positive read code
    // counts as the end of input.
    if (rc == read_end_of_input || (rc > 0 && query_flag < 0)) {
      mv[status_code] = read_end_of_input;
      return;
    }
    if (rc < 0) {
      mv[status_class] = class_tool;
      return;
    }
    // Other positive codes end a statement that has begun, as if it were complete; with nothing
    // gathered the reader simply prompts again.
    if (rc > 0) {
      mv[status_code] = 0;
      if (len > 0) {
        finish();
        return;
      }
      continue;
    }
    // Empty lines matter only inside a statement or block, where they are kept as a line break;
    // before a statement starts they are skipped.
    if (line.empty()) {
      if (len > 0 || block) text[len++] = line_break;
      continue;
    }
    // Only the first character is tested and the rest of the line is ignored. The first '@' opens
    // the block and the next one closes it; neither enters the text.
    if (line[0] == '@') {
      if (block) {
        finish();
        return;
      }
      b.block_mode = 1;
      number = 1;
      continue;
    }
    bool complete = false;
    std::int32_t n = static_cast<std::int32_t>(line.size());
    // Outside a block a ';' ends the statement only as the last nonblank character of a line; one
    // in the middle stays part of the text. Block lines skip this step, so they may end in ';' and
    // go on.
    if (!block) {
      rucme2(line.data(), &n);
      while (n > 0 && is_blank(line[static_cast<std::size_t>(n - 1)])) --n;
      if (n > 0 && line[static_cast<std::size_t>(n - 1)] == ';') {
        --n;
        complete = true;
      }
    }
    // A blank line or a lone ';' before any text is not a statement. Without this check it would
    // be returned as an empty one.
    if (n == 0 && len == 0) {
      continue;
    }
    // The break goes before the new line rather than after the old one, so a one-line statement
    // has none. A ';' alone on the second line still adds a break to the text.
    if (len > 0) text[len++] = line_break;
    std::copy_n(line.begin(), n, text + len);
    len += n;
    if (complete) {
      finish();
      return;
    }
  }
}

// Safe to repeat: closed levels and logs are marked as such, so a second call finds nothing to do.
void clfmb2() {
  ControlBlock& b = iomb2;
  // Works from the innermost READ file outwards. Level 1 is the session's own input and is left
  // alone.
  while (b.input_level > 1) {
    mdrsacu(read_file(b, b.input_level).data());
    read_file(b, b.input_level).fill(0);
    --b.input_level;
  }
  // A partly read line belonged to a file closed above and must not be continued from another
  // input.
  b.read_continues = 0;
  for (auto [state, block] : {std::pair{&b.input_log_state, &b.input_log}, std::pair{&b.output_log_state, &b.output_log},
                              std::pair{&b.io_log_state, &b.io_log}}) {
    if (*state != log_inactive) {
      mdrsacu(block->data());
      block->fill(0);
      *state = log_inactive;
    }
  }
}

void bsmmb2_c(const std::uint8_t* db_name, std::int32_t db_len, const std::uint8_t* user, std::int32_t user_len,
              const std::uint8_t* password, std::int32_t password_len, const std::uint8_t* query,
              std::int32_t query_len, tavik::MemPool* pool) {
  ControlBlock& b = iomb2;
  std::int32_t rows = 24;
  std::int32_t columns = 80;
  gshmd0(&rows, &columns);
  const std::size_t name_length = static_cast<std::size_t>(std::clamp(db_len, 0, db_name_size));
  // Batch and XA are only provisional here; their real values are set after sign-on.
  initialise_control_block(b, {.batch = false, .rows = rows, .columns = columns, .xa_enabled = false,
                               .db_name = {db_name, name_length}});
  session_status() = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  use_message_lines(interface_lines);
  use_message_texts(interface_texts);
  std::array<std::int32_t, 2> opened{};
  // Every way out below closes the terminal again with mdrctf.
  mdrotf(opened.data());

  // The user and password of the command line, or asked for when only one was given.
  const bool given = user_len >= 0 || password_len >= 0;
  // User in the first 128 bytes, password in the next 128. restoremb2_c relies on this layout.
  std::uint8_t* credentials = b.work8.data();
  if (given) {
    std::fill_n(credentials, user_and_password_bytes, ' ');
    bool ok = true;
    if (user_len >= 0) option_field(user, user_len, credentials);
    else ok = ask_field("User: ", credentials, read_mode_answer);
    if (ok && password_len >= 0) option_field(password, password_len, credentials + name_field);
    else if (ok) ok = ask_field("Password: ", credentials + name_field, read_mode_secret);
    if (!ok) {
      say(cancelled);
      mdrctf();
      return;
    }
  }

  std::array<std::uint8_t, db_field> database{};
  database.fill(' ');
  std::copy_n(db_name, name_length, database.begin());
  std::int32_t result = 0;
  // The larger length tells restoremb2_c whether credentials came from the command line: a user of
  // 5 characters and no password option give 5, and both absent give a negative value.
  restoremb2_c(&result, tool_name.data(), b.ident_name.data(), database.data(), static_cast<std::int32_t>(name_length),
               reinterpret_cast<const std::int32_t*>(&level_record(b, 2)), credentials,
               std::max(user_len, password_len));
  std::fill_n(credentials + name_field, name_field, ' ');  // the password is not kept
  if (result < 0) {
    uterr2_c(&result, nullptr, 0);
    run_transaction(tavik::tools::fixed_disconnect_all);
    mdrctf();
    mdrtcp_c(exit_failure);
  }
  // A cancelled sign-on is not a failure: it returns normally, without an exit status.
  if (result > 0) {
    say(cancelled);
    mdrctf();
    return;
  }

  b.server_level = server_level();
  const char* xa = std::getenv("TAVIKSQLRUN_XAENABLE");
  // Any non-empty value switches XA on, even "0".
  b.xa_state = xa != nullptr && xa[0] != '\0' ? xa_enabled : xa_disabled;
  uni_inimi4();
  b.batch_mode = xtilr0_c() != 0 ? 1 : 0;
  // In batch nobody can react to an error, so the first level starts with exit and rollback on
  // SQLERROR. Otherwise interrupts are enabled, which the loop polls and the end of the session
  // disables again.
  if (b.batch_mode != 0) {
    b.linecount = 0;
    level_record(b, 1).sqlerror_action = action_exit;
    level_record(b, 1).sqlerror_tx_action = action_rollback;
  } else {
    std::array<std::int32_t, 2> ignored{};
    mdreki_c(ignored.data(), 1);
  }
  run_transaction(tavik::tools::fixed_changes_visible);
  run_transaction(tavik::tools::fixed_start_implicit);
  // 1 while the query option waits to be run, -1 once it has been taken, 0 when there is none.
  std::int32_t query_flag = query_len > 0 ? 1 : 0;
  // Static, so that the address handed over stays valid after this function returns.
  static InterfaceInquiry inquiry;
  use_session_inquiry(&inquiry);

  std::int32_t exit_status = 0;
  std::int32_t* s = mv();
  for (;;) {
    // The query's statement may have opened READ files; the session ends only when input is back
    // at level 1.
    if (query_flag < 0 && b.input_level == 1) break;
    std::int32_t len = 0;
    s[status_code] = 0;
    if (query_flag > 0) {
      len = std::min(query_len, statement_limit);
      for (std::int32_t i = 0; i < len; ++i) lstack[i] = query[i];
      // Blanks replace the enclosing quotes, so the length and the other positions stay as they
      // are.
      if (len > 0 && lstack[0] == '"') lstack[0] = ' ';
      if (len > 0 && lstack[len - 1] == '"') lstack[len - 1] = ' ';
      query_flag = -1;
    } else {
      rcomb2_c(s, lstack, &len, query_flag);
    }
    // End of input settles the transaction: one already due is carried out, one merely active is
    // rolled back with a warning.
    if (s[status_code] == read_end_of_input && b.input_level == 1) {
      if (b.tx_state == tx_rollback_due) run_transaction(tavik::tools::fixed_rollback);
      else if (b.tx_state == tx_commit_due) run_transaction(tavik::tools::fixed_commit);
      else if (b.tx_state == tx_active) {
        run_transaction(tavik::tools::fixed_rollback);
        say(pending_warning);
      }
      b.tx_state = tx_none;
      break;
    }
    const bool interrupted = b.batch_mode == 0 && mdrxki_c(1) > 0;
    if (s[status_code] == 0 && !interrupted && len > 0) {
      std::int32_t result = 0;
      excmb2(&result, s, lstack, len, pool);
      // A positive result asks to leave. A transaction action already due is carried out first.
      if (result > 0) {
        if (b.tx_state == tx_rollback_due || b.tx_state == tx_commit_due) {
          run_transaction(b.tx_state == tx_rollback_due ? tavik::tools::fixed_rollback : tavik::tools::fixed_commit);
          b.tx_state = tx_none;
          break;
        }
        // The probe decides for an interactive user: if it succeeds, the exit is refused and
        // reported below as an error, and the session goes on. In batch the transaction is rolled
        // back instead.
        if (b.tx_state == tx_active && b.batch_mode == 0) {
          std::int32_t probe = 0;
          fixed_statement(tavik::tools::fixed_probe, &probe);
          if (probe >= 0) {
            s[status_class] = class_tool;
            s[status_code] = code_exit_refused;
          } else {
            say(pending_warning);
            break;
          }
        } else if (b.tx_state == tx_active) {
          say(pending_warning);
          run_transaction(tavik::tools::fixed_rollback);
          b.tx_state = tx_none;
          break;
        } else {
          break;
        }
      }
    }
    if (s[status_code] == 0 && !interrupted) continue;
    // Cleared so that the severity read below comes from this round's printer and not from an
    // earlier statement.
    s[status_severity] = 0;
    if (!interrupted) {
      if (s[status_class] == class_server) ersmb2_c(s, lstack, len);
      else errmb2_c(s, lstack, len);
    }
    const std::int32_t severity = s[status_severity];
    if (!interrupted && (severity < 2 || severity > 5)) continue;
    if (interrupted) continue;  // the interrupted input is dropped
    // WHENEVER: the action of the current level; EXIT unwinds READ files.
    std::int32_t tx_action = 0;
    // Severity 2 uses the warning settings, 3 to 5 the error settings. The first transaction
    // action found, from the innermost level outwards, is kept: if level 3 says rollback and level
    // 2 commit, rollback stays.
    for (;;) {
      const InputLevel& level = level_record(b, b.input_level);
      const std::int32_t action = severity == 2 ? level.sqlwarning_action : level.sqlerror_action;
      if (tx_action == 0) tx_action = severity == 2 ? level.sqlwarning_tx_action : level.sqlerror_tx_action;
      if (tx_action == action_commit) b.tx_state = tx_commit_due;
      if (tx_action == action_rollback) b.tx_state = tx_rollback_due;
      if (action != action_exit) break;
      // EXIT in a READ file closes only that file; the next round applies the setting of the level
      // that called it.
      if (b.input_level >= 2) {
        mdrsacu(read_file(b, b.input_level).data());
        read_file(b, b.input_level).fill(0);
        b.read_continues = 0;
        --b.input_level;
        continue;
      }
      if (b.batch_mode != 0) {
        if (b.tx_state == tx_commit_due) run_transaction(tavik::tools::fixed_commit);
        if (b.tx_state == tx_rollback_due) run_transaction(tavik::tools::fixed_rollback);
        if (b.tx_state == tx_commit_due || b.tx_state == tx_rollback_due) b.tx_state = tx_none;
        exit_status = exit_failure;
      }
      // At level 1 EXIT ends the run in batch or with a query option. In a plain interactive
      // session exit_status stays 0 and the next prompt follows.
      if (query_flag != 0) exit_status = exit_failure;
      break;
    }
    if (exit_status != 0) break;
  }

  clfmb2();
  mdrctf();
  if (given) run_transaction(tavik::tools::fixed_disconnect_all);
  else byes3();
  if (b.batch_mode == 0) {
    std::array<std::int32_t, 2> ignored{};
    mdrdki_c(ignored.data(), 1);
  }
  // Comes last because it may end the process; files, terminal and connection are dealt with by
  // then.
  if (exit_status > 0) mdrtcp_c(exit_status);
}

namespace tavik::sqlrun {

int run_program(int argc, char** argv) {
  std::array<std::uint8_t, 500> database{};
  std::array<std::uint8_t, 256> user{};
  std::array<std::uint8_t, 256> password{};
  std::array<std::uint8_t, 500> query{};
  // Each length goes in as the capacity of its buffer and comes back as the length of the option.
  std::int32_t database_length = static_cast<std::int32_t>(database.size());
  std::int32_t user_length = static_cast<std::int32_t>(user.size());
  std::int32_t password_length = static_cast<std::int32_t>(password.size());
  std::int32_t query_length = static_cast<std::int32_t>(query.size());
  std::int32_t count = argc;
  lrtav_args(&count, argv, database.data(), &database_length, user.data(), &user_length, password.data(),
             &password_length, query.data(), &query_length);
  bsmmb2_c(database.data(), database_length, user.data(), user_length, password.data(), password_length, query.data(),
           query_length, &grammar_pool());
  password.fill(0);
  return 0;
}

}  // namespace tavik::sqlrun

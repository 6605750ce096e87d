// The stored-routine debugger (see the header).
#include "server/requests/debugger.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "exec/da2/string_values.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/version_text.h"
#include "runtime/text/encodings.h"
#include "server/requests/execution_driver.h"
#include "server/requests/program_dump.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"
#include "types/cast/type_codes.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/decimal/decimal_text.h"

namespace tavik::server::requests::debugger {
namespace {

namespace ub = exec::usr_block;
namespace sy = exec::sys;
namespace dbs = exec::dbs;
namespace bis = exec::bis;
namespace bk = exec::breakpoint_kind;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;
namespace vd = exec::variable_descriptor;
namespace wn = exec::watch_node;
namespace di = exec::dbginf;
namespace P = payload;
using services::stmtpool::w;

// Statement states as read from stm::status: watched values are shown for a running statement, and
// a finished one no longer counts as the block's current statement.
constexpr std::int32_t running_status = 3;
constexpr std::int32_t finished_status = 5;
// A statement that has not started yet has a smaller pc, so every place that turns a pc into a
// breakpoint address raises it to 2.
constexpr std::int32_t first_address = 2;
// Section ids up to 255 are not treated as stored routines: the routine list leaves them out and
// the name request answers with a fixed text.
constexpr std::int32_t routine_sections = 255;
constexpr std::int32_t name_part_bytes = 128;
constexpr std::uint8_t text_end = 0xFF;
constexpr std::int32_t call_opcode = exec::known_opcode("CAL");

// Holds the system record's S for a scope: every change and walk of the breakpoint lists.
class ListHold {
 public:
  // Taken before the first look at a list and released at the end of the scope. The list helpers
  // below do not take S themselves; the exported entry points and the request code hold it around
  // them.
  ListHold() : semaphore_(&w(services::stmtpool::system_record(), sy::s)) { mdrenq(semaphore_); }
  ~ListHold() { mdrdeq(semaphore_); }
  // A copy would release the same semaphore a second time when it is destroyed.
  ListHold(const ListHold&) = delete;
  ListHold& operator=(const ListHold&) = delete;

 private:
  std::int32_t* semaphore_;
};

const std::int32_t* system_words() { return &w(services::stmtpool::system_record(), 0); }

// The frame a statement runs in: the active one when set, otherwise the frame embedded in the
// statement record itself, found at a fixed word offset from s. Program, debugging information and
// section descriptor are all reached through it.
std::int32_t frame_of(std::int32_t s) {
  const std::int32_t f = w(s, stm::active_com);
  return f != 0 ? f : s + stm::com;
}
// These lookups answer 0 for a statement of 0 or less, so callers can test the result without
// checking the statement first.
std::int32_t program_of(std::int32_t s) { return s > 0 ? w(frame_of(s), com::shp) : 0; }
std::int32_t information_of(std::int32_t s) { return s > 0 ? w(frame_of(s), com::dbginf) : 0; }
std::int32_t section_id_of(std::int32_t s) {
  const std::int32_t d = w(frame_of(s), com::sd);
  return d > 0 ? w(d, sd::section_id) : 0;
}
// The address of the instruction word inside the shared program, null when there is none at that
// address; callers test for null before they read or patch it.
std::int32_t* word_of(std::int32_t program, std::int32_t address) {
  return services::debugger::breakpoint_word(program, address);
}

// --- The instance list (S held) ---------------------------------------------------------------

// The saved word of any instance at (program, address), of any block; `fallback` when none.
std::int32_t saved_word(std::int32_t program, std::int32_t address, std::int32_t fallback) {
  // The first match will do, because add_instance copies the saved word from an instance it finds
  // to the new one, so instances at one address carry the same word.
  const std::int32_t* sys = system_words();
  for (std::int32_t b = sys[sy::dbs]; b != 0; b = w(b, dbs::next)) {
    for (std::int32_t i = w(b, dbs::bis); i != 0; i = w(i, bis::next)) {
      if (w(i, bis::program) == program && w(i, bis::address) == address) return w(i, bis::saved);
    }
  }
  return fallback;
}

// Unlinks the instance at *link and frees it; its word goes back when no instance is left
// at its address.
void drop_instance(std::int32_t* link) {
  const std::int32_t i = *link;
  *link = w(i, bis::next);
  // free_breakpoints takes the head of a chain, as the request that clears the whole list shows.
  // Cutting the link first keeps the rest of the block's list from being freed along with this
  // instance.
  w(i, bis::next) = 0;
  services::debugger::free_breakpoints(system_words(), i);
}

// Takes away the permanent instance alone; a stepping instance at the same address stays listed.
// The result is invalid_parameter when the block has no permanent instance there.
std::int32_t remove_permanent(std::int32_t block, std::int32_t program, std::int32_t address) {
  // The walk keeps the address of the word that points to the instance, so the head and later
  // instances are unlinked in the same way.
  for (std::int32_t* link = &w(block, dbs::bis); *link != 0; link = &w(*link, bis::next)) {
    const std::int32_t i = *link;
    if (w(i, bis::program) == program && w(i, bis::address) == address && w(i, bis::kind) == bk::permanent) {
      drop_instance(link);
      return 0;
    }
  }
  return code::invalid_parameter;
}

// Inserts a breakpoint, or toggles a permanent one. `added` becomes 1 when an instance was
// inserted, -1 when an existing permanent one was removed and 0 when nothing changed. S must be
// held.
std::int32_t add_instance(std::int32_t block, std::int32_t program, std::int32_t address, std::int32_t kind,
                          std::int32_t* added) {
  *added = 0;
  std::int32_t* word = word_of(program, address);
  // An address outside the program is turned away before the list or the program is touched.
  if (word == nullptr) return code::invalid_parameter;
  std::int32_t* link = &w(block, dbs::bis);
  // The list is kept in order of program, then address. With (10,2) and (10,9) listed, adding
  // (10,5) passes the first and stops at the link to (10,9), so the new instance lands between
  // them. Instances at one address therefore stand next to each other.
  while (*link != 0 && (w(*link, bis::program) < program ||
                        (w(*link, bis::program) == program && w(*link, bis::address) < address))) {
    link = &w(*link, bis::next);
  }
  const bool shared = *link != 0 && w(*link, bis::program) == program && w(*link, bis::address) == address;
  std::int32_t saved = 0;
  if (shared) {
    // Setting a permanent breakpoint twice takes it away again. Other kinds do not toggle: a step
    // may add its own instance beside a permanent one.
    if (kind == bk::permanent) {
      for (std::int32_t i = *link; i != 0 && w(i, bis::program) == program && w(i, bis::address) == address;
           i = w(i, bis::next)) {
        if (w(i, bis::kind) == bk::permanent) {
          *added = -1;
          return remove_permanent(block, program, address);
        }
      }
    }
    // The program word may already be BRK here, so the original comes from the neighbour instance
    // and not from the program.
    saved = w(*link, bis::saved);
  } else {
    // Another block's breakpoint may stand here already: its instance knows the word.
    saved = *word == exec::breakpoint_opcode ? saved_word(program, address, *word) : *word;
  }
  // Allocation comes before any change, so an exhausted pool leaves both the list and the program
  // word as they were.
  const std::int32_t i = tavik::pool_allocate(bis::words);
  if (i == 0) return code::pool_exhausted;
  w(i, bis::program) = program;
  w(i, bis::address) = address;
  w(i, bis::saved) = saved;
  w(i, bis::kind) = kind;
  // The new instance goes in front of others at the same address.
  w(i, bis::next) = *link;
  *link = i;
  *word = exec::breakpoint_opcode;
  *added = 1;
  return 0;
}

// --- Steps -------------------------------------------------------------------------------------

std::int32_t* csd_list(std::int32_t s, std::int32_t* count_words) {
  // The call entries lie inside the section descriptor, at the word offset it records. A null
  // result means that the frame has no descriptor or no entries; the list itself ends with an
  // entry of type csd::end.
  const std::int32_t d = w(frame_of(s), com::sd);
  const std::int32_t offset = d > 0 ? w(d, sd::call_status) : 0;
  *count_words = 0;
  if (offset <= 0) return nullptr;
  return &w(d, offset);
}

// An entry does not hold the called statement itself; it holds the word offset of a slot in the
// frame's storage, where the statement is kept. Entries with the same offset share one slot.
std::int32_t* slot_of(std::int32_t s, const std::int32_t* entry) {
  return &w(w(frame_of(s), com::stg), entry[exec::csd::csdstg]);
}

// Places the breakpoints at which execution can arrive after the instruction at the statement's
// pc. `opcode` must be the original one, since the program word may be BRK. On return `s` is the
// statement the last instance was placed for. The result is 0, also when there is nowhere to step,
// or pool_exhausted.
std::int32_t place_step(std::int32_t block, std::int32_t opcode, std::int32_t* s, std::int32_t kind) {
  namespace op = exec::op;
  std::int32_t added = 0;
  const auto at = [&](std::int32_t statement, std::int32_t program, std::int32_t address) {
    // No program or no usable address means there is nothing to arm, which is not an error for a
    // step.
    if (program == 0 || address < 1) return 0;
    *s = statement;
    // An address outside the program is likewise passed over; an exhausted pool is the failure
    // that reaches the caller.
    const std::int32_t r = add_instance(block, program, address, kind, &added);
    return r == code::invalid_parameter ? 0 : r;
  };
  const std::int32_t pc = std::max(w(*s, stm::pc), first_address);
  const std::int32_t program = program_of(*s);
  const auto after = [&]() -> std::int32_t {
    std::int32_t status[2] = {};
    std::int32_t length = 0;
    std::int32_t branch = 0;
    // The instruction's length leads to the next instruction, and `branch` is the position of its
    // jump operand, or not positive when it has none.
    dainf2_c(status, opcode, &length, &branch);
    if (status[0] == code::invalid_parameter) return 0;
    if (const std::int32_t r = at(*s, program, pc + length); r != 0) return r;
    // Which way a branch will go is not worked out here, so both targets are armed. With pc 40,
    // length 3, branch 2 and -12 in word 42, instances go to 43 and 28. The one not reached is
    // dropped at the next break.
    if (branch > 0) {
      if (const std::int32_t* operand = word_of(program, pc + branch); operand != nullptr) {
        return at(*s, program, pc + *operand);
      }
    }
    return 0;
  };
  // These opcodes leave the routine, so the next instruction lies in the caller. A recursive
  // activation names its caller in the frame; otherwise the statement's calling statement is used.
  if (opcode == op::exi || opcode == op::end || opcode == op::exn) {
    const std::int32_t recursive = w(frame_of(*s), com::recursive_stm);
    const std::int32_t caller = recursive != 0 ? recursive : w(*s, stm::calling_stm);
    if (caller == 0) return 0;
    // A caller that has a caller of its own, or a recursive one, gets the breakpoint at its stored
    // pc.
    if (recursive != 0 || w(caller, stm::calling_stm) != 0) {
      return at(caller, program_of(caller), std::max(w(caller, stm::pc), first_address));
    }
    // The caller is the outermost statement, which gets no breakpoint. At `end` nothing is armed;
    // the other two opcodes are stepped like ordinary instructions.
    return opcode == op::end ? 0 : after();
  }
  // Stepping into a call arms the called routine instead of the instruction after the call. The
  // over and rearm kinds skip this branch and fall through to the successor instructions.
  if (opcode == call_opcode && (kind == bk::into_line || kind == bk::into_instruction)) {
    const std::int32_t* operand = word_of(program, pc + 1);
    std::int32_t words = 0;
    std::int32_t* list = csd_list(*s, &words);
    if (operand == nullptr || list == nullptr) return 0;
    const std::int32_t d = w(frame_of(*s), com::sd);
    // The call's operand is the word offset of its entry from the start of the section descriptor.
    const std::int32_t* named = *operand > 0 ? &w(d, *operand) : nullptr;
    std::int32_t called = named != nullptr ? named[exec::csd::shp] : 0;
    const std::int32_t* entry = named;
    // The named entry may carry no program. Another entry that shares its slot may, so the list is
    // searched for one with the same slot and a program.
    if (called == 0 && named != nullptr) {
      for (const std::int32_t* e = list; e[exec::csd::type] != exec::csd::end; e += exec::csd::words) {
        if (e != named && e[exec::csd::csdstg] == named[exec::csd::csdstg] && e[exec::csd::shp] != 0) {
          called = e[exec::csd::shp];
          entry = e;
          break;
        }
      }
    }
    // With no program known for the callee there is no word to patch, so no breakpoint is placed.
    if (called == 0) return 0;
    // A slot that already holds a statement is entered at that statement's pc, raised to 2 if need
    // be. An empty slot means the routine starts from its first address, and the calling statement
    // is reported in `s`.
    const std::int32_t target = slot_of(*s, entry)[exec::csd::csdstg_stm];
    const std::int32_t statement = target > 0 ? target : *s;
    const std::int32_t address = target > 0 ? std::max(w(target, stm::pc), first_address) : first_address;
    return at(statement, called, address);
  }
  return after();
}

// --- The break ---------------------------------------------------------------------------------

// The line-table entry of `pc`: its index, -1 when there is none; `line` its line.
std::int32_t line_entry(std::int32_t info, std::int32_t pc, std::int32_t* line) {
  const std::int32_t table = w(info, di::lines);
  // -2 stands for no line table at all, which line stepping treats differently from -1, a pc that
  // is missing from an existing table.
  if (table <= 0) return -2;
  for (std::int32_t k = 0;; ++k) {
    // An entry starts with an address and its line; an address below 1 closes the table.
    const std::int32_t* e = &w(table, k * di::line_words);
    if (e[0] < 1) return -1;
    if (e[0] == pc) {
      *line = e[1];
      return k;
    }
  }
}

// Tells whether the line of `entry` already occurs before it in the table. Line stepping stops at
// the first entry of a line only, so code that belongs to the same line further on does not stop
// again.
bool earlier_line(std::int32_t info, std::int32_t entry, std::int32_t line) {
  const std::int32_t table = w(info, di::lines);
  for (std::int32_t k = 0; k < entry; ++k) {
    if (w(table, k * di::line_words + 1) == line) return true;
  }
  return false;
}

// --- Replies -----------------------------------------------------------------------------------

void plain(std::int32_t* p) { p[P::used] = p[P::second] = 3; }

// The reply to a stop or to a breakpoint change: statement, address and reason after the header,
// seven words in use.
void stop_reply(std::int32_t* p, std::int32_t statement, std::int32_t pc, std::int32_t why) {
  p[P::command] = stop_event;
  p[P::first] = statement;
  p[P::first + 1] = pc;
  p[P::first + 2] = why;
  p[P::used] = p[P::second] = 7;
}

// Schema, ".", name, " ", third part and 0xFF, each without trailing blanks.
std::string routine_text(const std::uint8_t* names) {
  // The names come as fixed fields of 128 bytes; blanks and zero bytes at the end are cut.
  const auto part = [&](std::int32_t k) {
    std::string_view v(reinterpret_cast<const char*>(names) + k * name_part_bytes, name_part_bytes);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
    return std::string(v);
  };
  // The dot and the blank stay even when a part is empty: "APP", "CALC" and an empty third part
  // give "APP.CALC " and then 0xFF. The fourth part is not shown.
  return part(0) + "." + part(1) + " " + part(2) + static_cast<char>(text_end);
}

// The names of the routine of section `id` (kind -7 or -9): 0 and four parts, or not found.
std::int32_t routine_names(std::int32_t kind, std::int32_t id, std::array<std::uint8_t, 4 * name_part_bytes>& names) {
  // The first word carries the kind in and the result out, so the request is built anew for each
  // lookup. The names are filled with blanks first, so a part that is not set trims to nothing.
  std::array<std::int32_t, 3> request{kind, id, 0};
  names.fill(' ');
  dstri2(request.data(), names.data());
  return request[0];
}

// Text `text` from payload word `from`: the used words, or -1 when it does not fit.
std::int32_t put_text(std::int32_t* p, std::int32_t from, const std::string& text) {
  const auto bytes = static_cast<std::int32_t>(text.size());
  // Text is packed four bytes to a word, and the result is the index after the last word touched:
  // 12 bytes from word 5 fill words 5 to 7 and give 8. The capacity is checked before the copy.
  const std::int32_t used = from + 1 + (bytes - 1) / 4;
  if (used > p[P::capacity]) return -1;
  std::memcpy(&p[from], text.data(), text.size());
  return used;
}

// The depth-first walk of the call tree from `start`: `visit` sees each statement reached and
// answers true to stop.
template <class Visit>
void walk_calls(std::int32_t start, Visit visit) {
  // An explicit stack replaces recursion, and `seen` ends cycles and keeps a statement reached by
  // two paths from being visited twice.
  std::vector<std::int32_t> stack{start};
  std::vector<std::int32_t> seen;
  while (!stack.empty()) {
    const std::int32_t s = stack.back();
    stack.pop_back();
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
    seen.push_back(s);
    if (visit(s)) return;
    std::int32_t words = 0;
    const std::int32_t* list = csd_list(s, &words);
    if (list == nullptr) continue;
    std::vector<std::int32_t> children;
    std::vector<std::int32_t> slots;
    for (const std::int32_t* e = list; e[exec::csd::type] != exec::csd::end; e += exec::csd::words) {
      // Several entries may share a slot; it is followed once.
      if (std::find(slots.begin(), slots.end(), e[exec::csd::csdstg]) != slots.end()) continue;
      slots.push_back(e[exec::csd::csdstg]);
      const std::int32_t* slot = slot_of(s, e);
      const std::int32_t child = slot[exec::csd::csdstg_stm];
      // Empty slots and those marked recursive are not descended into.
      if (child > 0 && slot[exec::csd::csdstg_recursive] == 0) children.push_back(child);
    }
    // Pushed in reverse, so the first call in the list is popped first and its whole subtree is
    // walked before the second call.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

// The statement of the last break. Before a first break, or once that statement has finished, the
// block's start statement stands in, which may itself be 0; callers check for that.
std::int32_t current_statement(std::int32_t block) {
  const std::int32_t current = w(block, dbs::current_stm);
  if (current == 0 || w(current, stm::status) == finished_status) return w(block, dbs::start_stm);
  return current;
}

// A statement not running stands for the statement in its frame's first call slot.
std::int32_t running_or_first(std::int32_t s) {
  if (s <= 0 || w(s, stm::status) == running_status) return s;
  std::int32_t words = 0;
  const std::int32_t* list = csd_list(s, &words);
  // Without any call entry the statement is returned as it is, still not running, so the caller
  // has to look at the status again.
  if (list == nullptr || list[exec::csd::type] == exec::csd::end) return s;
  const std::int32_t first = slot_of(s, list)[exec::csd::csdstg_stm];
  return first > 0 ? first : s;
}

}  // namespace

// Prepares a private program for a run, in which every breakpoint word within the image is
// replaced by the original one, and lists the addresses where this session should break. False
// means that no breakpoint concerns this program; `copy` is then left as it was.
bool program_for_run(std::int32_t usr, std::int32_t shp, std::span<const std::int32_t> image,
                     std::vector<std::int32_t>& copy, std::vector<std::int32_t>& armed) {
  armed.clear();
  const std::int32_t system = services::stmtpool::system_record();
  // Most of the work is skipped, and S is not taken, when no debugging block exists.
  if (shp <= 0 || system == 0 || w(system, sy::dbs) == 0) return false;
  const std::int32_t channel = usr > 0 ? w(usr, ub::cha) : 0;
  const std::int32_t own = channel != 0 ? w(channel, exec::cha::dbs) : 0;
  bool any = false;
  ListHold hold;
  for (std::int32_t b = w(system, sy::dbs); b != 0; b = w(b, dbs::next)) {
    for (std::int32_t i = w(b, dbs::bis); i != 0; i = w(i, bis::next)) {
      if (w(i, bis::program) != shp) continue;
      const std::int32_t address = w(i, bis::address);
      // Addresses count from 1 and the image from 0, so address 5 is copy[4]. An instance beyond
      // the image is passed over before it is used as an index.
      if (address < 1 || address > static_cast<std::int32_t>(image.size())) continue;
      // The image is copied at the first match, so a program without breakpoints costs no copy.
      if (!any) copy.assign(image.begin(), image.end());
      any = true;
      copy[static_cast<std::size_t>(address - 1)] = w(i, bis::saved);
      const std::int32_t* word = word_of(shp, address);
      // A session breaks at the instances of its own block, and only as the debuggee. The word
      // must be BRK now: an instance that gave its word back at a break is listed but not armed.
      // An address with two instances is listed twice.
      if (b == own && w(b, dbs::usr_debuggee) == usr && word != nullptr && *word == exec::breakpoint_opcode) {
        armed.push_back(address);
      }
    }
  }
  return any;
}

}  // namespace tavik::server::requests::debugger

namespace debugger_ns = tavik::server::requests::debugger;

// Takes S for the one call. `added` tells the caller whether the breakpoint was set (1) or toggled
// off (-1).
TAVIK_API void dsaddbis2_c(std::int32_t* status, std::int32_t* added, std::int32_t block, std::int32_t program,
                           std::int32_t address, std::int32_t kind) {
  using namespace tavik::server::requests::debugger;
  ListHold hold;
  status[0] = add_instance(block, program, address, kind, added);
}

TAVIK_API void dsrembis2_c(std::int32_t* status, std::int32_t block, std::int32_t program, std::int32_t address,
                           std::int32_t) {
  using namespace tavik::server::requests::debugger;
  ListHold hold;
  status[0] = remove_permanent(block, program, address);
}

// Takes S itself, so it is called after any hold of the caller has ended. `s` goes in as the
// statement to step from and comes back as the one the breakpoint was placed for.
TAVIK_API void dsprestp2_c(std::int32_t* status, std::int32_t block, std::int32_t opcode, std::int32_t* s,
                           std::int32_t kind) {
  using namespace tavik::server::requests::debugger;
  ListHold hold;
  status[0] = place_step(block, opcode, s, kind);
}

// Handles a BRK met by session r[1] in statement r[2]. It finds the instance, gives the original
// word back so the instruction can run, then either places further steps and goes on, or stops and
// hands control to the debugger. r[0] is the result; `done` becomes 1 when the debugger ended the
// run.
TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* r, std::int32_t) {
  using namespace tavik::server::requests::debugger;
  namespace ub = tavik::exec::usr_block;
  namespace dbs = tavik::exec::dbs;
  namespace bis = tavik::exec::bis;
  namespace bk = tavik::exec::breakpoint_kind;
  namespace stm = tavik::exec::stm;
  using tavik::services::stmtpool::w;
  *done = 0;
  const std::int32_t usr = r[1];
  const std::int32_t s = r[2];
  // The error goes both to the request and to the session's return code.
  const auto fail = [&](std::int32_t error) {
    r[0] = error;
    w(usr, ub::rvec_rcode) = error;
  };
  const std::int32_t channel = w(usr, ub::cha);
  const std::int32_t block = channel != 0 ? w(channel, tavik::exec::cha::dbs) : 0;
  const std::int32_t program = program_of(s);
  const std::int32_t pc = s > 0 ? w(s, stm::pc) : 0;
  r[0] = 0;
  bool hit = false;
  // Only the debuggee of a block breaks at that block's instances; for any other session the
  // search is skipped and `hit` stays false.
  if (block != 0 && w(block, dbs::usr_debuggee) == usr) {
    ListHold hold;
    for (std::int32_t i = w(block, dbs::bis); i != 0 && !hit; i = w(i, bis::next)) {
      hit = w(i, bis::program) == program && w(i, bis::address) == pc;
    }
  }
  if (!hit) {
    // A breakpoint of another session's debugging, met while the program was being run from
    // the shared words: the next run loads the program with the replaced word in its place.
    const std::int32_t* word = word_of(program, pc);
    // A word that is no longer BRK, or a BRK that is still listed, returns with r[0] at 0. A BRK
    // that no list accounts for ends with `deallocated`.
    if (word != nullptr && *word == tavik::exec::breakpoint_opcode) {
      ListHold hold;
      if (!tavik::services::debugger::breakpoint_listed(system_words(), program, pc)) fail(debugger_ns::code::deallocated);
    }
    return;
  }
  // A stop needs the statement's debugging information, as line stepping and the watches read it.
  if (s == 0 || information_of(s) == 0) return fail(debugger_ns::code::invalid_parameter);
  w(block, dbs::current_stm) = s;
  std::int32_t start = s;
  while (w(start, stm::calling_stm) != 0) start = w(start, stm::calling_stm);
  // The outermost statement is recorded at the first break and kept; the call-tree walks begin
  // there and the watch walks end there.
  if (w(block, dbs::start_stm) == 0) w(block, dbs::start_stm) = start;
  // Several instances may stand at one address, and the one with the smallest kind decides what
  // the break does. Zero means that none was seen yet.
  std::int32_t smallest = 0;
  std::int32_t opcode = 0;
  {
    // The hold covers the list walk alone. It must end before the steps below, which take S again,
    // and before the wait for the debugger.
    ListHold hold;
    // Every instance at the break gives its word back; a permanent one stays listed. Elsewhere
    // permanent ones are armed again and the others go.
    for (std::int32_t* link = &w(block, dbs::bis); *link != 0;) {
      const std::int32_t i = *link;
      const std::int32_t kind = w(i, bis::kind);
      std::int32_t* word = word_of(w(i, bis::program), w(i, bis::address));
      if (w(i, bis::program) == program && w(i, bis::address) == pc) {
        // With the original word back in place the instruction can be executed when the run goes
        // on.
        if (word != nullptr) *word = w(i, bis::saved);
        if (smallest == 0 || kind < smallest) smallest = kind;
        // The program word was BRK, so the opcode the step has to analyse comes from the instance.
        opcode = w(i, bis::saved);
        if (kind == bk::permanent) {
          // `link` moves on only past an instance that stays; after a removal it already leads to
          // the next one.
          link = &w(i, bis::next);
        } else {
          *link = w(i, bis::next);
          // Freed directly, without drop_instance, since the word was given back just above.
          tavik::pool_free(i);
        }
      } else if (kind == bk::permanent) {
        // Arms again a permanent breakpoint that gave its word back at an earlier break.
        if (word != nullptr) *word = tavik::exec::breakpoint_opcode;
        link = &w(i, bis::next);
      } else {
        // Steps left over from the last placement go here, such as the branch target that was not
        // taken.
        drop_instance(link);
      }
    }
  }
  bool stop = true;
  std::int32_t placed = 0;
  std::int32_t step_from = s;
  // The permanent breakpoint has just lost its BRK. A rearm instance at the next instruction
  // brings the run back here, where the loop above restores it.
  if (smallest == bk::permanent) {
    ListHold hold;
    placed = place_step(block, opcode, &step_from, bk::rearm);
  } else if (smallest == bk::over_line || smallest == bk::into_line) {
    std::int32_t line = 0;
    const std::int32_t entry = line_entry(information_of(s), pc, &line);
    // The program has a line table but the break is at none of its addresses.
    if (entry == -1) return fail(debugger_ns::code::invalid_parameter);
    // Without a line table the step goes on as over_line, so it does not enter further calls from
    // here.
    const std::int32_t kind = entry == -2 ? bk::over_line : smallest;
    // Stops at the first table entry, or at the first entry of a line other than 0. With entries
    // (2,10), (7,11) and (12,10) the run stops at 2 and 7 but not at 12. No table gives -2 and
    // does not stop.
    stop = entry == 0 || (entry > 0 && line != 0 && !earlier_line(information_of(s), entry, line));
    // Not yet at a new line: the step is repeated from here, one instruction at a time, until a
    // break does stop.
    if (!stop) {
      ListHold hold;
      placed = place_step(block, opcode, &step_from, kind);
    }
  } else if (smallest == bk::rearm) {
    stop = false;
  }
  if (placed == debugger_ns::code::pool_exhausted) {
    tavik::services::stmtpool::post_event("DSBREAK2", debugger_ns::code::pool_exhausted, 3);
    return fail(debugger_ns::code::pool_exhausted);
  }
  // The handover. Releasing ic_s wakes the debugger waiting in request 101, and the wait on e_s
  // lasts until the debugger releases it to go on. S is not held here, because the debugger needs
  // it for its requests during the pause.
  if (stop) {
    mdrdeq(&w(block, dbs::ic_s));
    mdrenq(&w(block, dbs::e_s));
  }
  // Read after the wait, so an end requested while the run was stopped takes effect before another
  // instruction is executed.
  if (w(block, dbs::terminate_flag) != 0) {
    *done = 1;
    fail(debugger_ns::code::ended_by_debugger);
  }
}

namespace tavik::server::requests::debugger {
namespace {

constexpr std::int32_t longest_value_text = 1024;  // characters of a watched value shown at most
constexpr std::int32_t longest_number = 45;        // digits of the widest stored number

// The bytes a value of dictionary type `type` and declared length `length` takes from its
// place: its indicator byte and the characters shown, or a stored number's bytes.
std::int64_t value_bytes(std::int32_t type, std::int32_t length) {
  namespace dt = tavik::dict_type;
  // This must match what value_text reads, as the result is checked against the data area. A
  // character value of length 10 takes 11 bytes, a decimal of 15 digits takes (15 + 4) / 2 = 9,
  // and an unknown type just its first byte.
  const std::int64_t characters = std::clamp(length, 0, longest_value_text);
  if (type == dt::character || type == dt::varchar || type == dt::binary || type == dt::varbinary) {
    return 1 + characters;
  }
  if (type == dt::nchar || type == dt::nvarchar) return 1 + characters * tavik::exec::str::nchar_unit;
  if ((type >= dt::decimal && type <= dt::interval_minute_to_second) || type == dt::bigint) {
    return (std::clamp(length, 1, longest_number) + 4) / 2;
  }
  return 1;
}

// The text of a watched value at `bytes` of dictionary type `type`, declared length
// `length` and scale `scale`. Character, binary and national values follow their indicator
// byte; numbers, dates, times and intervals are stored numbers from their first byte.
std::string value_text(const std::uint8_t* bytes, std::int32_t type, std::int32_t length,
                       std::int32_t scale) {
  namespace dt = tavik::dict_type;
  // The same limit as in value_bytes, so no more is read than was checked.
  const std::int32_t characters = std::clamp(length, 0, longest_value_text);
  const std::uint8_t* value = bytes + 1;
  if (type == dt::character || type == dt::varchar) {
    return {reinterpret_cast<const char*>(value), static_cast<std::size_t>(characters)};
  }
  if ((type >= dt::decimal && type <= dt::numeric) || type == dt::bigint) {
    std::array<std::uint8_t, 64> out{};
    std::int32_t status = 0;
    const bool scaled = type == dt::decimal || type == dt::numeric;
    const bool floating = type == dt::float_p || (type >= dt::real && type <= dt::double_precision);
    constexpr std::int32_t exponent_form = -1;
    constexpr std::int32_t integer_form = -2;
    // The form is the scale for decimal and numeric, -1 for the floating types and -2 for the
    // integer ones; a decimal with scale 2 is thus shown with form 2.
    const std::int32_t form = scaled ? scale : (floating ? exponent_form : integer_form);
    const std::int32_t desc[3] = {0, std::clamp(length, 1, longest_number), scaled ? scale : -1};
    mdrccx_c(&status, out.data(), 0, static_cast<std::int32_t>(out.size()), form, bytes, desc);
    std::string_view v(reinterpret_cast<const char*>(out.data()), out.size());
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    // A failed conversion gives one blank, so a watched value still has a text.
    return status != 0 || v.empty() ? " " : std::string(v);
  }
  if (type >= dt::date && type <= dt::interval_minute_to_second) {
    // Formats 1..16 are the datetime types in the order of their dictionary codes.
    const std::int32_t format = type - tavik::datetime_code_offset;
    std::int32_t status = 0;
    const std::int32_t cls = mdrdtm_c(&status, format);
    const std::int32_t desc[4] = {0, length, scale, cls};
    std::array<std::uint8_t, 64> out{};
    std::int32_t written = 0;
    // The conversion runs only if the datetime class was found without error or warning.
    if (status == 0) {
      mdrtcd2_c(&status, &written, out.data(), 0, static_cast<std::int32_t>(out.size()), bytes, desc, format);
    }
    // A positive status is a warning and keeps the text; a negative one, or nothing written, gives
    // a blank.
    return status < 0 || written <= 0
               ? " "
               : std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));
  }
  if (type == dt::binary || type == dt::varbinary) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Two digits per byte, high half first: the bytes 1A 00 FF become 0x1A00FF.
    for (std::int32_t k = 0; k < characters; ++k) {
      text += digits[value[k] >> 4];
      text += digits[value[k] & 15];
    }
    return text;
  }
  if (type == dt::nchar || type == dt::nvarchar) {
    constexpr std::int32_t external_format = 1;
    std::string text(static_cast<std::size_t>(characters), ' ');
    // National characters are converted to one byte each, so the text has `characters` bytes while
    // the source is nchar_unit times as long.
    mdrmtn_c(reinterpret_cast<std::uint8_t*>(text.data()), 0, characters, external_format, value, 0,
             characters * tavik::exec::str::nchar_unit);
    return text;
  }
  return "<Unknown datatype>";
}

// The watched values of `s` and its callers up to the block's start statement (dsgvs3_c).
std::int32_t watched_values(std::int32_t* p, std::int32_t s, std::int32_t block) {
  // The values are collected first and written to the payload afterwards, when their size is
  // known. A reply that does not fit leaves the payload unchanged.
  struct Entry {
    std::int32_t statement, offset, length;
    std::string text;
  };
  std::vector<Entry> entries;
  const std::int32_t start = w(block, dbs::start_stm);
  for (std::int32_t t = s; t > 0; t = w(t, stm::calling_stm)) {
    // The walk up the callers ends at the first statement that is not running.
    if (w(t, stm::status) != running_status) break;
    const std::int32_t info = information_of(t);
    for (std::int32_t n = info > 0 ? w(info, di::watches) : 0; n != 0; n = w(n, wn::next)) {
      // The watch hangs on the information of `t`, but its variable belongs to the statement it
      // names; without one, `t` itself is used.
      const std::int32_t ws = w(n, wn::stm);
      const std::int32_t offset = w(n, wn::offset);
      const std::int32_t length = w(n, wn::length);
      // The blank stays when the place lies outside the data area or when no instruction has run
      // yet.
      std::string text = " ";
      const std::int32_t vinfo = information_of(ws > 0 ? ws : t);
      const std::int32_t frame = frame_of(ws > 0 ? ws : t);
      const std::int32_t stg = w(frame, com::stg);
      // This is the frame's section descriptor, read below for the size of the data area.
      const std::int32_t program = w(frame, com::sd);
      std::int32_t type = -1;
      std::int32_t scale = 0;
      // The variables come as pairs of a group number and the head of a descriptor chain, closed
      // by a negative group number. Offset and length together identify the variable; the first
      // match ends the search, and no match leaves the type at -1.
      for (const std::int32_t* pair =
               vinfo > 0 && w(vinfo, di::variables) > 0 ? &w(w(vinfo, di::variables), 0) : nullptr;
           pair != nullptr && pair[0] >= 0 && type < 0; pair += 2) {
        for (std::int32_t v = pair[1]; v != 0; v = w(v, vd::next)) {
          if (w(v, vd::offset) == offset && w(v, vd::length) == length) {
            type = w(v, vd::type);
            scale = w(v, vd::scale);
            break;
          }
        }
      }
      // The watch's place comes from the debugger client: nothing outside the data area is read.
      const std::int64_t area_bytes =
          stg > 0 && program > 0 ? std::int64_t{4} * w(program, sd::storage_size) : 0;
      // The storage size is in words and is widened to 64 bits before it is multiplied. A
      // character value of length 10 at offset 10 ends at byte 21, so it is refused in an area of
      // 5 words and read in one of 6.
      if (offset >= 0 && offset + value_bytes(type, length) <= area_bytes) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&w(stg, 0)) + offset;
        if (*bytes == exec::indicator_null) {
          // While the statement stands at its first address the variables may not be set yet, so
          // just a null is reported.
          text = "<NULL>";
        } else if (w(s, stm::pc) > first_address) {
          text = value_text(bytes, type, length, scale);
        }
      }
      entries.push_back({ws, offset, length, text});
    }
    // The start statement is included, then the walk ends.
    if (t == start) break;
  }
  // Entries of four words and a closing 0, then the texts.
  const auto count = static_cast<std::int32_t>(entries.size());
  std::int32_t bytes = 0;
  for (const Entry& e : entries) bytes += static_cast<std::int32_t>(e.text.size());
  // Two entries with texts of 5 and 6 bytes take 8 words, a closing 0 and then 3 words for the 11
  // bytes. The texts follow each other without padding, and the length in each entry separates
  // them.
  const std::int32_t text_word = P::first + 4 * count + 1;
  const std::int32_t used = text_word + (bytes + 3) / 4;
  if (used > p[P::capacity]) return code::too_small;
  p[P::command] = 108;
  auto* text = reinterpret_cast<char*>(&p[text_word]);
  for (std::int32_t k = 0; k < count; ++k) {
    const Entry& e = entries[static_cast<std::size_t>(k)];
    std::int32_t* entry = &p[P::first + 4 * k];
    entry[0] = e.statement;
    entry[1] = e.offset;
    entry[2] = e.length;
    entry[3] = static_cast<std::int32_t>(e.text.size());
    std::memcpy(text, e.text.data(), e.text.size());
    text += e.text.size();
  }
  p[P::first + 4 * count] = 0;
  p[P::second] = text_word;
  p[P::used] = used;
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::debugger

TAVIK_API void dsgvs3_c(std::int32_t* status, std::int32_t* p, std::int32_t s, std::int32_t block) {
  using namespace tavik::server::requests::debugger;
  status[0] = watched_values(p, s, block);
}

// Serves one debugger request. r[0] is the result, r[1] the session, and the payload starts at
// r[2]; the reply is written over the request. The first switch holds requests that work without a
// debugging block, the second those that need one.
TAVIK_API void dsdbg3(std::int32_t* r) {
  using namespace tavik::server::requests::debugger;
  namespace ub = tavik::exec::usr_block;
  namespace dbs = tavik::exec::dbs;
  namespace bis = tavik::exec::bis;
  namespace bk = tavik::exec::breakpoint_kind;
  namespace stm = tavik::exec::stm;
  namespace di = tavik::exec::dbginf;
  namespace vd = tavik::exec::variable_descriptor;
  namespace wn = tavik::exec::watch_node;
  namespace P = debugger_ns::payload;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = r[1];
  std::int32_t* p = r + 2;
  const std::int32_t command = p[P::command];
  r[0] = 0;
  const auto fail = [&](std::int32_t error) {
    r[0] = error;
    w(usr, ub::rvec_rcode) = error;
    // These two errors also reduce the payload to its bare header, so that no part of the request
    // goes back as a reply.
    if (error == debugger_ns::code::invalid_parameter || error == debugger_ns::code::too_small) plain(p);
    if (error == debugger_ns::code::pool_exhausted) tavik::services::stmtpool::post_event("DSDBG3", error, 3);
  };
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) return fail(tavik::services::stmtpool::code::invalid_system);
  const std::int32_t channel = w(usr, ub::cha);
  const std::int32_t block = channel != 0 ? w(channel, tavik::exec::cha::dbs) : 0;
  // The payload must have more words than the number given: needs(4) asks for at least 5, so that
  // index 4 can be written.
  const auto needs = [&](std::int32_t capacity) {
    if (p[P::capacity] <= capacity) {
      fail(debugger_ns::code::too_small);
      return false;
    }
    return true;
  };
  // The requests that read another session's programs and values, or change its
  // breakpoints, are the debugger's: the session that attached on this connection.
  const bool debugger = block != 0 && w(block, dbs::usr_debugger) == usr && w(block, dbs::usecount) == 2;
  const auto statement_or_current = [&](std::int32_t given) { return given != 0 ? given : current_statement(block); };
  switch (command) {
    // Attaches the session as debuggee; the value the call fills in goes back in the command word.
    case 1: {
      if (!needs(3)) return;
      std::int32_t s2[2] = {0, usr};
      std::int32_t v = 0;
      dsdbg2_c(s2, tavik::services::debugger::attach_debuggee, &v);
      if (s2[0] < 0) return fail(s2[0]);
      p[P::command] = v;
      p[P::used] = p[P::second] = 4;
      return;
    }
    case 2: {
      // The request must be long enough to carry the value at P::first that is handed to the
      // attach call.
      if (p[P::used] <= 4) return fail(debugger_ns::code::too_small);
      std::int32_t s2[2] = {0, usr};
      dsdbg2_c(s2, tavik::services::debugger::attach_debugger, &p[P::first]);
      if (s2[0] < 0) return fail(s2[0]);
      return plain(p);
    }
    case 3:
      p[P::command] = check_value;
      p[P::used] = p[P::second] = 4;
      return;
    // Accepted without any work: the payload returns as it came, with result 0.
    case 103:
    case 104:
    case 105:
    case 107:
    case 110:
      return;
    // The release number is the run of digits at the start of the version text: "7.6.0" gives 7,
    // and a text that starts with anything else gives 0.
    case 106: {
      if (!needs(4)) return;
      std::array<char, 300> text{};
      std::int32_t length = static_cast<std::int32_t>(text.size());
      mdrprv_c(1, text.data(), &length);
      std::int32_t value = 0;
      for (std::int32_t k = 0; k < length && text[static_cast<std::size_t>(k)] >= '0' &&
                               text[static_cast<std::size_t>(k)] <= '9';
           ++k) {
        value = value * 10 + (text[static_cast<std::size_t>(k)] - '0');
      }
      p[P::first] = value;
      p[P::used] = p[P::second] = 5;
      return;
    }
    default:
      break;
  }
  // All requests below use the block and may rely on it being there.
  if (block == 0) return fail(debugger_ns::code::invalid_parameter);
  if ((command == 102 || command == 108 || command == 109 || command == 113) && !debugger) {
    return fail(debugger_ns::code::invalid_parameter);
  }
  switch (command) {
    case 11: {
      std::vector<std::pair<std::int32_t, std::int32_t>> routines;
      walk_calls(w(block, dbs::start_stm), [&](std::int32_t s) {
        const std::int32_t id = section_id_of(s);
        // Each routine is listed once, with the first statement in which the walk met it.
        if (id > routine_sections &&
            std::none_of(routines.begin(), routines.end(), [&](const auto& x) { return x.first == id; })) {
          routines.emplace_back(id, s);
        }
        return false;
      });
      std::string text;
      std::vector<std::pair<std::int32_t, std::int32_t>> kept;
      for (const auto& [id, s] : routines) {
        std::array<std::uint8_t, 4 * 128> names{};
        // A routine is left out when its names are not found or its fourth name part differs from
        // the current user; that comparison covers all 128 bytes.
        if (routine_names(-9, id, names) != 0) continue;
        if (std::memcmp(names.data() + 3 * 128, &w(usr, ub::current_user), 128) != 0) continue;
        kept.emplace_back(id, s);
        text += routine_text(names.data());
      }
      // The place of the texts is reckoned from all routines met, before any is left out: with 3
      // met and 2 kept it is 2 * 3 + 5 = 11. The reader finds the texts through P::second and the
      // end of the pairs through the -1.
      const std::int32_t text_word = 2 * static_cast<std::int32_t>(routines.size()) + 5;
      if (text_word + (static_cast<std::int32_t>(text.size()) + 3) / 4 > p[P::capacity]) return fail(debugger_ns::code::too_small);
      std::int32_t k = P::first;
      for (const auto& [id, s] : kept) {
        p[k++] = id;
        p[k++] = s;
      }
      p[k] = -1;
      p[P::command] = 11;
      p[P::second] = text_word;
      p[P::used] = text.empty() ? text_word : put_text(p, text_word, text);
      return;
    }
    // Sets a permanent breakpoint at the start of a routine given by its section id, or removes
    // the one already there.
    case 12: {
      std::int32_t found = 0;
      walk_calls(w(block, dbs::start_stm), [&](std::int32_t s) {
        if (section_id_of(s) != p[P::first]) return false;
        found = s;
        return true;
      });
      // A routine that is not in the call tree, or has no program, leaves the payload unchanged
      // and gives no error.
      if (found == 0 || program_of(found) == 0) return;
      std::int32_t status = 0;
      std::int32_t added = 0;
      dsaddbis2_c(&status, &added, block, program_of(found), first_address, bk::permanent);
      if (status < 0) return fail(status == debugger_ns::code::invalid_parameter ? status : debugger_ns::code::pool_exhausted);
      return stop_reply(p, found, first_address, added < 0 ? debugger_ns::reason::removed : debugger_ns::reason::set);
    }
    case 13: {
      const std::int32_t s = current_statement(block);
      const std::int32_t id = s > 0 ? section_id_of(s) : 0;
      std::string text;
      if (id <= routine_sections) {
        text = std::string("DML-program") + static_cast<char>(text_end);
      } else {
        std::array<std::uint8_t, 4 * 128> names{};
        if (routine_names(-7, id, names) != 0) return fail(debugger_ns::code::routine_not_found);
        text = routine_text(names.data());
      }
      if (put_text(p, P::first + 1, text) < 0) return fail(debugger_ns::code::too_small);
      p[P::used] = p[P::second] + 1 + (static_cast<std::int32_t>(text.size()) - 1) / 4;
      return;
    }
    // Lets the debuggee go on and waits for its next stop. Sub-command 1011 runs on, and 1012 to
    // 1015 first place a step of the matching kind.
    case 101: {
      if (!needs(4)) return;
      const std::int32_t sub = p[P::first];
      static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> steps{
          {{1012, bk::into_line}, {1013, bk::into_instruction}, {1014, bk::over_line}, {1015, bk::over_instruction}}};
      const auto step = std::find_if(steps.begin(), steps.end(), [&](const auto& x) { return x.first == sub; });
      // With no current statement there is nothing to step from, so a step request then just goes
      // on.
      if (step != steps.end() && current_statement(block) > 0) {
        if (!needs(5)) return;
        std::int32_t s = current_statement(block);
        const std::int32_t program = program_of(s);
        const std::int32_t* word = word_of(program, std::max(w(s, stm::pc), first_address));
        std::int32_t opcode = word != nullptr ? *word : 0;
        // The word may be BRK if a breakpoint stands at the current address; the step needs the
        // original opcode. The hold ends with this block because dsprestp2_c takes S itself.
        if (opcode == tavik::exec::breakpoint_opcode) {
          ListHold hold;
          opcode = saved_word(program, std::max(w(s, stm::pc), first_address), opcode);
        }
        std::int32_t status = 0;
        dsprestp2_c(&status, block, opcode, &s, step->second);
        if (status == debugger_ns::code::pool_exhausted) return fail(status);
      } else if (sub != 1011 && step == steps.end()) {
        return fail(debugger_ns::code::invalid_parameter);
      }
      // The step is placed before e_s is released, since the debuggee may run from that moment.
      // The wait on ic_s then lasts until the debuggee releases it at a stop.
      mdrdeq(&w(block, dbs::e_s));
      mdrenq(&w(block, dbs::ic_s));
      // The system may have left its normal state during the wait, so this is checked before the
      // statement is read.
      if (w(system, tavik::exec::sys::system_status) != 0) return fail(debugger_ns::code::not_operational);
      const std::int32_t current = w(block, dbs::current_stm);
      // No running statement, or a termination under way, gives a bare header instead of a stop.
      if (current == 0 || w(current, stm::status) == finished_status || w(current, stm::status) != running_status ||
          w(block, dbs::terminate_flag) != 0) {
        return plain(p);
      }
      return stop_reply(p, current, w(current, stm::pc), debugger_ns::reason::stopped);
    }
    case 102: {
      if (!needs(5) || p[P::first + 1] != 1022) return fail(debugger_ns::code::invalid_parameter);
      const std::int32_t s = statement_or_current(p[P::first]);
      // The dump is made for the debuggee's session, as the statement belongs to it and not to the
      // debugger.
      std::array<std::int32_t, 3> dump{0, w(block, dbs::usr_debuggee), s};
      dsdmp2_c(dump.data(), tavik::server::requests::program_dump::statement_only, 0, p);
      if (dump[0] != 0) return fail(dump[0] < 0 ? dump[0] : debugger_ns::code::invalid_parameter);
      return;
    }
    // While a statement is running this returns the watched values; when none is running it ends
    // stepping.
    case 108: {
      if (!needs(4)) return;
      if (p[P::first] != 0) return;
      const std::int32_t s = running_or_first(current_statement(block));
      if (s > 0 && w(s, stm::status) == running_status) {
        std::int32_t status = 0;
        dsgvs3_c(&status, p, s, block);
        if (status != 0) return fail(status);
        return;
      }
      {
        // Stepping ends: permanent breakpoints stand again, every other instance goes.
        ListHold hold;
        for (std::int32_t* link = &w(block, dbs::bis); *link != 0;) {
          // Permanent breakpoints may have given their words back at a break, and no later break
          // would arm them again.
          if (w(*link, bis::kind) == bk::permanent) {
            if (std::int32_t* word = word_of(w(*link, bis::program), w(*link, bis::address)); word != nullptr) {
              *word = tavik::exec::breakpoint_opcode;
            }
            link = &w(*link, bis::next);
          } else {
            drop_instance(link);
          }
        }
      }
      return plain(p);
    }
    // Adds a watch for a statement, offset and length, or removes it if the same three are already
    // watched. The reply is the full set of values after the change.
    case 109: {
      if (!needs(6) || p[P::first] == 0 || p[P::first + 1] < 0 || p[P::first + 2] < 0) {
        return fail(debugger_ns::code::invalid_parameter);
      }
      const std::int32_t target = p[P::first];
      std::int32_t info = 0;
      const std::int32_t start = w(block, dbs::start_stm);
      // The statement named must be on the chain from the current one up to the start statement.
      // Otherwise the watches stay unchanged and the values are returned all the same.
      for (std::int32_t s = current_statement(block); s > 0; s = w(s, stm::calling_stm)) {
        if (s == target) {
          info = information_of(s);
          break;
        }
        if (s == start) break;
      }
      if (info > 0) {
        std::int32_t* link = &w(info, di::watches);
        while (*link != 0 && !(w(*link, wn::stm) == target && w(*link, wn::offset) == p[P::first + 1] &&
                               w(*link, wn::length) == p[P::first + 2])) {
          link = &w(*link, wn::next);
        }
        if (*link != 0) {
          const std::int32_t node = *link;
          *link = w(node, wn::next);
          tavik::pool_free(node);
        } else {
          // A new watch goes to the head of the list, so it is reported first for its statement.
          const std::int32_t node = tavik::pool_allocate(wn::words);
          if (node == 0) return fail(debugger_ns::code::pool_exhausted);
          w(node, wn::stm) = target;
          w(node, wn::offset) = p[P::first + 1];
          w(node, wn::length) = p[P::first + 2];
          w(node, wn::next) = w(info, di::watches);
          w(info, di::watches) = node;
        }
      }
      std::int32_t status = 0;
      dsgvs3_c(&status, p, current_statement(block), block);
      if (status != 0) return fail(status);
      return;
    }
    // Returns the program of a statement, followed by the line tables of all its frames.
    case 111: {
      if (!needs(4)) return;
      const std::int32_t s = statement_or_current(p[P::first]);
      if (s <= 0) return fail(debugger_ns::code::invalid_parameter);
      p[P::first] = program_of(s);
      std::int32_t k = P::first + 1;
      for (std::int32_t f = frame_of(s); f != 0; f = w(f, tavik::exec::com::next_com)) {
        const std::int32_t info = w(f, tavik::exec::com::dbginf);
        const std::int32_t table = info > 0 ? w(info, di::lines) : 0;
        for (std::int32_t e = 0; table > 0; ++e) {
          const std::int32_t address = w(table, e * di::line_words);
          // The closing address is copied as a single word, so the reader can tell where one
          // frame's table ends and the next begins.
          if (address < 1) {
            if (k + 1 > p[P::capacity]) return fail(debugger_ns::code::too_small);
            p[k++] = address;
            break;
          }
          if (k + di::line_words > p[P::capacity]) return fail(debugger_ns::code::too_small);
          for (std::int32_t j = 0; j < di::line_words; ++j) p[k++] = w(table, e * di::line_words + j);
        }
      }
      p[P::used] = p[P::second] = k - P::first + 1 + 3;
      return;
    }
    // Describes the variables of all frames of a statement: first a fixed part for each, then a
    // -1, then the names.
    case 113: {
      if (!needs(4)) return;
      const std::int32_t s = statement_or_current(p[P::first]);
      if (s <= 0) return fail(debugger_ns::code::invalid_parameter);
      std::vector<std::int32_t> descriptors;
      std::vector<std::int32_t> groups;
      std::int32_t name_bytes = 0;
      for (std::int32_t f = frame_of(s); f != 0; f = w(f, tavik::exec::com::next_com)) {
        const std::int32_t info = w(f, tavik::exec::com::dbginf);
        // One frame without variable information fails the whole request, before anything is
        // written to the payload.
        if (info <= 0 || w(info, di::variables) <= 0) return fail(debugger_ns::code::invalid_parameter);
        for (const std::int32_t* pair = &w(w(info, di::variables), 0); pair[0] >= 0; pair += 2) {
          for (std::int32_t v = pair[1]; v != 0; v = w(v, vd::next)) {
            descriptors.push_back(v);
            groups.push_back(pair[0]);
            name_bytes += w(v, vd::name_length);
          }
        }
      }
      const auto count = static_cast<std::int32_t>(descriptors.size());
      const std::int32_t end_mark = P::first + 8 * count;
      // Two names of 5 and 4 bytes need 1 + (9 - 1) / 4 = 3 words after the end mark; without any
      // name bytes no word is added.
      const std::int32_t used = end_mark + 1 + (name_bytes > 0 ? 1 + (name_bytes - 1) / 4 : 0);
      if (used > p[P::capacity]) return fail(debugger_ns::code::too_small);
      p[P::command] = s;
      auto* names = reinterpret_cast<std::uint8_t*>(&p[end_mark + 1]);
      for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t* entry = &p[P::first + 8 * k];
        const std::int32_t v = descriptors[static_cast<std::size_t>(k)];
        entry[0] = groups[static_cast<std::size_t>(k)];
        // Copies seven consecutive descriptor words, so the reply depends on the order of the
        // fields that start at passed_on.
        for (std::int32_t j = 0; j < 7; ++j) entry[1 + j] = w(v, vd::passed_on + j);
        std::memcpy(names, &w(v, vd::name), static_cast<std::size_t>(w(v, vd::name_length)));
        // The names are packed without padding, in the order of the entries.
        names += w(v, vd::name_length);
      }
      p[end_mark] = -1;
      p[P::second] = end_mark + 1;
      p[P::used] = name_bytes > 0 ? p[P::second] + 1 + (name_bytes - 1) / 4 : p[P::second];
      return;
    }
    case 1121:
      w(block, dbs::status) = 3;
      return;
    // This request and the next two work the handover semaphores singly: 1141 waits on e_s, 1142
    // releases ic_s and 1143 releases e_s. Request 101 and the break handler do these steps in
    // pairs.
    case 1141:
      mdrenq(&w(block, dbs::e_s));
      return;
    case 1142:
      mdrdeq(&w(block, dbs::ic_s));
      return;
    case 1143:
      mdrdeq(&w(block, dbs::e_s));
      return;
    // Sets or removes a permanent breakpoint at an address of a statement's program. The statement
    // and address words of the request stay in place as part of the stop reply.
    case 1151: {
      if (!needs(9)) return;
      const std::int32_t s = statement_or_current(p[P::first]);
      if (s <= 0 || program_of(s) == 0 || information_of(s) == 0) return fail(debugger_ns::code::invalid_parameter);
      std::int32_t status = 0;
      std::int32_t added = 0;
      // S is taken inside this call; an address outside the program comes back as a negative
      // status.
      dsaddbis2_c(&status, &added, block, program_of(s), p[P::first + 1], bk::permanent);
      if (status < 0) return fail(status);
      p[P::command] = debugger_ns::stop_event;
      p[P::first + 2] = added < 0 ? debugger_ns::reason::removed : debugger_ns::reason::set;
      p[P::used] = p[P::second] = 7;
      return;
    }
    case 1152: {
      std::int32_t head = 0;
      ListHold hold;
      head = w(block, dbs::bis);
      // The chain is detached under S before it is freed, so the block no longer points to
      // instances that are being given back.
      w(block, dbs::bis) = 0;
      // Each word goes back before its instance is freed: BRK left behind would stay for good.
      tavik::services::debugger::free_breakpoints(system_words(), head);
      return plain(p);
    }
    case 1161:
      if (!needs(4)) return;
      // Replaces a statement by its program; a 0 is sent back as it is.
      if (p[P::first] != 0) p[P::first] = program_of(p[P::first]);
      return;
    default:
      return fail(debugger_ns::code::invalid_parameter);
  }
}

// Compiler diagnostics and the exits that leave a phase through the phase trap.
#include "compiler/front/workspace/diagnostics.h"

#include <algorithm>
#include <csetjmp>

#include "compiler/ddlexec/adapters/ddl_adapters.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"

namespace {

using tavik::compiler::CompileContext;

// The status word that the diagnostics area leaves as it was when it is full.
constexpr std::int32_t not_stored = 1;

// One condition into the session's diagnostics area; false when it was not stored (the
// area is full, or the SQL pool could not take it).
bool store(std::int32_t session, std::int32_t position, std::int32_t code, std::int32_t severity,
           std::string_view text) {
  std::int32_t status[2] = {not_stored, session};
  dsrep2_c(status, position, code, severity, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
  return status[0] == 0;
}

// Ends open dictionary work with rollback; the flag is cleared first, so that an exit
// taken while ending it does not end it twice.
void roll_back_dictionary_work(CompileContext& c) {
  if (c.dictionary_work_open == 0) return;
  c.dictionary_work_open = 0;
  std::int32_t status[2] = {0, c.session_index};
  qqdetr(&c, status, 1);
}

[[noreturn]] void unwind(CompileContext& c, std::int32_t code) {
  c.unwind_code = code;
  std::longjmp(c.phase_trap, 1);
}

// The internal-error and resource-limit exits: one report with the item N TAB tag.
[[noreturn]] void exit_with_report(CompileContext& c, const char* module_tag, std::int32_t severity,
                                   std::int32_t code, const char* tag, std::int32_t tag_offset,
                                   std::int32_t tag_length) {
  tavik::compiler::ParameterList text;
  if (tag_length > 0) text.add('N', {tag + tag_offset, static_cast<std::size_t>(tag_length)});
  qqlilo(&c, c.driver_position.data(), module_tag, code, severity, text.data(), 0, text.length());
  roll_back_dictionary_work(c);
  unwind(c, -1);
}

}  // namespace

namespace tavik::compiler {

void HeldConditions::begin(std::int32_t session) {
  held_.clear();
  texts_.clear();
  session_ = session;
  room_ = -1;
}

bool HeldConditions::hold(std::int32_t position, std::int32_t code, std::int32_t severity,
                          std::string_view text) {
  // Asked only when there is something to tell: most compilations report nothing.
  if (room_ < 0) room_ = diagnostics_room(session_);
  if (static_cast<std::int64_t>(held_.size()) >= room_) return false;
  held_.push_back({position, code, severity, texts_.size(), text.size()});
  texts_.append(text);
  return true;
}

void HeldConditions::deliver() {
  const std::string_view texts = texts_;
  for (const Held& h : held_) {
    store(session_, h.position, h.code, h.severity, texts.substr(h.text_start, h.text_length));
  }
  begin(session_);
}

std::int32_t diagnostics_room(std::int32_t session) {
  namespace ub = exec::usr_block;
  const std::int32_t* u = dbdyn2 + (session - 1);
  const std::int32_t size = u[ub::tran_diag_size];
  // A negative size is never reached: the area has no limit.
  if (size < 0) return condition_ceiling;
  // The next condition of a new statement empties the area first.
  const std::int32_t kept = u[ub::dia_added_flag] == 1 ? 0 : u[ub::total_error_count];
  return std::clamp(size - kept, 0, condition_ceiling);
}

}  // namespace tavik::compiler

void qqlilo(CompileContext* c, const std::int32_t* node, const char* /*module_tag*/, std::int32_t code,
            std::int32_t severity, const char* text, std::int32_t text_offset, std::int32_t text_length) {
  if (severity > c->highest_severity) c->highest_severity = severity;
  const std::int32_t position = node != nullptr ? node[1] : 0;
  const std::string_view parameters =
      text_length > 0 ? std::string_view(text + text_offset, static_cast<std::size_t>(text_length)) : "";
  const bool kept = c->held_conditions != nullptr
                        ? c->held_conditions->hold(position, code, severity, parameters)
                        : store(c->session_index, position, code, severity, parameters);
  if (!kept) c->diagnostics_full = 1;
}

void qqlabt(CompileContext* c, std::int32_t code) {
  c->highest_severity = tavik::compiler::severity_internal;
  qqlilo(c, nullptr, "QCO", code, tavik::compiler::severity_internal, "", 0, 0);
  qqretm(c, 1, code);
}

void qqsyer(CompileContext* c, const char* routine_tag, std::int32_t tag_offset, std::int32_t tag_length,
            std::int32_t code) {
  exit_with_report(*c, "QCO", tavik::compiler::severity_internal, code, routine_tag, tag_offset, tag_length);
}

void qqfaer(CompileContext* c, std::int32_t code, const char* routine_tag, std::int32_t tag_offset,
            std::int32_t tag_length) {
  exit_with_report(*c, "XXX", tavik::compiler::severity_fatal, code, routine_tag, tag_offset, tag_length);
}

void qqretm(CompileContext* c, std::int32_t rollback, std::int32_t code) {
  if (rollback != 0) roll_back_dictionary_work(*c);
  unwind(*c, code);
}

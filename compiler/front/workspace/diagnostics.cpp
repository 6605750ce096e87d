// Compiler diagnostics and the exits that leave a phase through the phase trap.
#include "compiler/front/workspace/diagnostics.h"

#include <csetjmp>

#include "compiler/front/workspace/forward_stubs.h"
#include "services/messages/messages.h"

namespace {

using tavik::compiler::CompileContext;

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

void qqlilo(CompileContext* c, const std::int32_t* node, const char* /*module_tag*/, std::int32_t code,
            std::int32_t severity, const char* text, std::int32_t text_offset, std::int32_t text_length) {
  std::int32_t status[2] = {0, c->session_index};
  const std::int32_t position = node != nullptr ? node[1] : 0;
  dsrep2_c(status, position, code, severity, reinterpret_cast<const std::uint8_t*>(text), text_offset,
           text_length);
  if (severity > c->highest_severity) c->highest_severity = severity;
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

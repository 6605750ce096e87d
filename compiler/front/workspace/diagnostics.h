// Compiler diagnostics and the error exits of every phase of the SQL compiler.
//
// A routine that finds an error reports it with qqlilo and goes on, so that one
// compilation reports every error it can find; the compile context remembers the highest
// severity. Only internal errors (severity 5), exhausted internal limits (severity 4),
// aborts and workspace restarts leave the phase: they end an open dictionary transaction
// with rollback and jump to the compile context's phase trap with the value 1. The
// driver treats any unwind as highest severity 5 and takes its result from the unwind
// code.
//
// The exits are jumps: no frame between the phase trap and an exit may hold an object
// with a destructor (compile_context.h).
//
// Parameter text: a diagnostic parameter list, items of one letter, a TAB and the value,
// separated by the byte 0xFF. Error codes and their message texts are part of the
// engine's message table: they keep their values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- Reporting ---------------------------------------------------------------------------

// Reports one condition: the source position is word 1 of the node (a node or a two-word
// position record; null: position 0); module_tag is three characters (not part of the
// condition). Raises the highest severity when severity is larger. The condition is held
// while the context holds conditions, else it goes to the session at once; one that can
// be neither held nor stored sets the context's diagnostics_full. Returns.
TAVIK_API void qqlilo(tavik::compiler::CompileContext* context, const std::int32_t* node, const char* module_tag,
                      std::int32_t code, std::int32_t severity, const char* text, std::int32_t text_offset,
                      std::int32_t text_length);

// --- Exits (never return) ----------------------------------------------------------------

// Abort: highest severity 5, reports the code (position 0, no text), then qqretm with
// rollback and the code as unwind code.
TAVIK_API [[noreturn]] void qqlabt(tavik::compiler::CompileContext* context, std::int32_t code);
// Internal error: reports the code with severity 5, module "QCO", the driver position and
// the item N TAB routine tag (empty text for an empty tag); rolls back open dictionary
// work; unwind code -1.
TAVIK_API [[noreturn]] void qqsyer(tavik::compiler::CompileContext* context, const char* routine_tag,
                                   std::int32_t tag_offset, std::int32_t tag_length, std::int32_t code);
// Resource limit: as qqsyer with severity 4 and module "XXX".
TAVIK_API [[noreturn]] void qqfaer(tavik::compiler::CompileContext* context, std::int32_t code,
                                   const char* routine_tag, std::int32_t tag_offset, std::int32_t tag_length);
// Unwinds without reporting: rolls back open dictionary work when rollback is non-zero,
// stores the unwind code and jumps to the phase trap.
TAVIK_API [[noreturn]] void qqretm(tavik::compiler::CompileContext* context, std::int32_t rollback,
                                   std::int32_t code);

namespace tavik::compiler {

// --- Codes -------------------------------------------------------------------------------
namespace err {
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t traversal_stack_full = -11107;
inline constexpr std::int32_t pool_inconsistent = -19083;
inline constexpr std::int32_t closed_area = -19202;      // "QST: qqwsal", "QST: qqdbal"
inline constexpr std::int32_t integer_text = -19205;     // "QCO: qqcois"
inline constexpr std::int32_t host_number_mismatch = -19213;
inline constexpr std::int32_t invalid_base = -19217;     // "QST: qqwswb"
inline constexpr std::int32_t no_area = -19223;          // "QST: qqwswb"
inline constexpr std::int32_t float_text = -19231;       // "QCO: qcnstd"
inline constexpr std::int32_t host_expression = -19249;
inline constexpr std::int32_t select_item = -19253;
inline constexpr std::int32_t host_type = -19256;        // "QMN: qqrhva"
}  // namespace err

// Separator of the items of a diagnostic parameter list.
inline constexpr char parameter_separator = '\xFF';

// A diagnostic parameter list under construction. Fixed room, trivially destructible, so
// it may live on any frame between a trap and an exit; an item that does not fit is cut.
class ParameterList {
 public:
  static constexpr std::int32_t capacity = 1'024;

  ParameterList() { text_[0] = '\0'; }
  // Appends the item letter TAB value, after a separator when items precede it.
  void add(char letter, std::string_view value) {
    if (length_ > 0) put(parameter_separator);
    put(letter);
    put('\t');
    for (char ch : value) put(ch);
  }
  const char* data() const { return text_.data(); }
  std::int32_t length() const { return length_; }
  std::string_view view() const { return {text_.data(), static_cast<std::size_t>(length_)}; }

 private:
  void put(char ch) {
    if (length_ >= capacity - 1) return;
    text_[static_cast<std::size_t>(length_)] = ch;
    text_[static_cast<std::size_t>(++length_)] = '\0';
  }
  std::array<char, capacity> text_;
  std::int32_t length_ = 0;
};

// The conditions of one attempt of a compilation, held until the driver knows that the
// attempt is kept: a restarted attempt's conditions go with it, so that a restarted
// statement reports what a first attempt would. Held for the length of a call only.
class HeldConditions {
 public:
  // A new attempt of a compilation for the session: nothing held.
  void begin(std::int32_t session);
  // Holds one condition; false when the session's diagnostics area would have no room
  // left for it (diagnostics_room, asked at the first condition) and it is dropped.
  bool hold(std::int32_t position, std::int32_t code, std::int32_t severity, std::string_view text);
  // Hands the held conditions, in the order they were reported, to the session's
  // diagnostics area; nothing is held afterwards.
  void deliver();

 private:
  struct Held {
    std::int32_t position;
    std::int32_t code;
    std::int32_t severity;
    std::size_t text_start;
    std::size_t text_length;
  };
  std::vector<Held> held_;
  std::string texts_;
  std::int32_t session_ = 0;
  std::int32_t room_ = -1;  // not known yet
};

// How many more conditions the session's diagnostics area takes, at most condition_ceiling.
std::int32_t diagnostics_room(std::int32_t session);

// C++ forms of the reporters.
inline void report(CompileContext& c, const std::int32_t* node, std::string_view module_tag, std::int32_t code,
                   std::int32_t severity, std::string_view text = {}) {
  qqlilo(&c, node, module_tag.data(), code, severity, text.data(), 0, static_cast<std::int32_t>(text.size()));
}
[[noreturn]] inline void internal_error(CompileContext& c, std::string_view routine_tag, std::int32_t code) {
  qqsyer(&c, routine_tag.data(), 0, static_cast<std::int32_t>(routine_tag.size()), code);
}
[[noreturn]] inline void limit_exceeded(CompileContext& c, std::int32_t code, std::string_view routine_tag = {}) {
  qqfaer(&c, code, routine_tag.data(), 0, static_cast<std::int32_t>(routine_tag.size()));
}

}  // namespace tavik::compiler

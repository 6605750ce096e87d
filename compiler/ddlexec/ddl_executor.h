// The DDL executor's dispatcher and the conventions every executor follows.
//
// The compile driver calls qqrtex for the statements executed at compile time; qqrtex
// reads the DDL kind of the statement's root and runs that kind's executor, which carries
// the statement out against the catalog through the DDL adapters (adapters/). Executors
// read their operands first, then run their adapters inside the dictionary transaction
// (in_dictionary_transaction below), report every refusal themselves and leave the
// outcome in the compile context's highest severity.
//
// Messages go through qqlilo with the module tag "QRT": severity 3 for refusals, 4 for
// failures of the dictionary transaction itself. Message codes and texts belong to the
// engine's message table.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/ddlexec/adapters/ddl_adapters.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "runtime/platform/api.h"

// --- Dispatch --------------------------------------------------------------------------------

// Runs the executor of the statement whose statement node is at the offset.
TAVIK_API void qqrtex(tavik::compiler::CompileContext* context, std::int32_t statement);

// --- Shared routines of the executors --------------------------------------------------------

// Reports an adapter status that the executor has no message for: below 1 as that code
// (severity 4, no items); 1 or more as an internal error (does not return).
TAVIK_API void qrlilo(tavik::compiler::CompileContext* context, const std::int32_t* position,
                      std::int32_t status);
// The items of a privilege message into `items` (at least qrprem_bytes): the current
// ident, then the privilege word and the object when they are not empty.
TAVIK_API void qrprem(tavik::compiler::CompileContext* context, const char* privilege, const char* object,
                      char* items);
// 1 when the schema may be named by the statement, 0 after reporting that it may not.
TAVIK_API std::int32_t qrcusr(tavik::compiler::CompileContext* context, const char* schema);
// Stores the source of a table check: "alter table "S"."T" add check(<condition>)".
// `table` is a qualified name pair (adapters' layout); an empty schema is filled in.
TAVIK_API void qrcchk(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* object_id,
                      char* table, const std::uint8_t* condition, std::int32_t condition_bytes);
// Stores the analysed tree at the offset (0: none) and the statement's source text.
TAVIK_API void qrcast(tavik::compiler::CompileContext* context, std::int32_t* status, std::int32_t* object_id,
                      std::int32_t text_flag, std::int32_t tree);

namespace tavik::compiler::ddl {

inline constexpr std::int32_t qrprem_bytes = ParameterList::capacity;

// Message codes of the conventions.
namespace msg {
inline constexpr std::int32_t switch_case = -19244;       // "Statement switch case not recognized"
inline constexpr std::int32_t unexpected_return = -19255; // "Unexpected DD return code <%>"
inline constexpr std::int32_t in_transaction = -12504;    // "Statement not allowed within transaction"
inline constexpr std::int32_t no_privilege = -12506;      // "No privilege"
inline constexpr std::int32_t no_schema = -12844;         // "The schema <%> does not exist (or no privilege)"
inline constexpr std::int32_t invalid_construction = -12104;  // "Invalid construction"
}  // namespace msg

inline constexpr char module_tag[] = "QRT";
inline constexpr std::int32_t severity_refusal = severity_error;
inline constexpr std::int32_t severity_transaction = severity_fatal;

// Work buffers of regenerated texts, taken from the compile context's memory pool.
inline constexpr std::int32_t text_buffer_bytes = 90'009;

// --- Executors -----------------------------------------------------------------------------

// Every executor: the compile context, the statement node and the DDL root node.
using Executor = void (*)(CompileContext* context, std::int32_t statement, std::int32_t root);
inline constexpr std::int32_t highest_kind = 49;

struct DdlExecutors {
  std::array<Executor, highest_kind + 1> by_kind;
};
// The executors in force; tests install their own over some kinds.
const DdlExecutors& ddl_executors();
void install_executors(const DdlExecutors& executors);
void reset_executors();

// --- Reading the root and reporting --------------------------------------------------------

// Word w (0-based, as the layouts name it) of the node at the offset.
std::int32_t node_word(CompileContext& c, std::int32_t node, std::int32_t word);
// The position record of a node for qqlilo: the two words from `word` on (stmt::position
// of a statement node, expr::position of an expression node).
const std::int32_t* node_position(CompileContext& c, std::int32_t node, std::int32_t word);
// One message of the executor: module "QRT", the parameter list (may be empty).
void report(CompileContext& c, const std::int32_t* position, std::int32_t code, std::int32_t severity,
            const ParameterList& items);
void report(CompileContext& c, const std::int32_t* position, std::int32_t code, std::int32_t severity);

// Runs `work` in the dictionary transaction of the statement (inside CREATE SCHEMA, in the
// schema's). `work` runs the adapters, reports its own refusals and returns 0 on success,
// else the status it reported. A commit answered with a positive status runs `work` again
// in a new transaction. True when the work was done (and committed outside CREATE SCHEMA).
// `position` is where messages about the transaction itself point. When `keep_open` answers
// true after the work was done, the transaction is left open for the caller of the compile.
template <class Work, class KeepOpen>
bool in_dictionary_transaction(CompileContext& c, const std::int32_t* position, const Work& work,
                               const KeepOpen& keep_open) {
  const bool inside_schema = c.schema_definition_open != 0;
  for (;;) {
    std::int32_t status = 0;
    if (!inside_schema) {
      qqdbtr(&c, &status);
      if (status < 0) {
        report(c, position, status, severity_transaction);
        return false;
      }
      if (status > 0) {
        report(c, position, msg::in_transaction, severity_refusal);
        return false;
      }
      c.dictionary_work_open = 1;
    }
    if (work() != 0) {
      if (inside_schema) return false;
      c.dictionary_work_open = 0;
      qqdetr(&c, &status, 1);
      if (status < 0) qqfaer(&c, status, "", 0, 0);
      return false;
    }
    if (inside_schema || keep_open()) return true;
    c.dictionary_work_open = 0;
    qqdetr(&c, &status, 0);
    if (status == 0) return true;
    if (status < 0) qqfaer(&c, status, "", 0, 0);
  }
}
template <class Work>
bool in_dictionary_transaction(CompileContext& c, const std::int32_t* position, const Work& work) {
  return in_dictionary_transaction(c, position, work, [] { return false; });
}

}  // namespace tavik::compiler::ddl

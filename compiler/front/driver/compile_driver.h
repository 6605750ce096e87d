// The compile driver: the single entry of the SQL front end. One call of dqsqm2 compiles
// one statement of a text into a program for the execution machine, or executes it when
// it is a data-definition or administration statement, or hands it back to the caller.
//
// The driver owns the compile context (one per thread, reused; a fresh one when calls
// nest), the compilation's memory pool over the SQL pool, the statement workspace and the
// phase work area. It runs the phases in order (syntax, semantics, the shared-pool
// look-up, optimizer, code generator), stops after a phase whose highest severity exceeds
// 2, restarts the whole compilation with doubled limits when a phase runs out of room, and
// copies the descriptor, the program and its section records into the SQL pool.
//
// Records: compile_records.h. Result codes: 0 done (warnings only included), 1 hand back
// (option word 2 holds the id the phase left), 5 published, -1 errors in the session's
// diagnostics, other negative values error codes (-11002 pool exhausted, -19083 pool
// inconsistent).
#pragma once

#include <atomic>
#include <cstdint>

#include "compiler/front/driver/compile_records.h"
#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- Entries of the callers -----------------------------------------------------------------

// Compiles the statement of `*length` characters at character `*offset` of the text
// (3-byte characters). The offset advances by the consumed length when the result code is
// not positive or is 5. Result record: 8 words; options record: 13 words; substitution
// names: null or four (offset, length) pairs into names_base.
TAVIK_API void dqsqm2(std::int32_t* result, const std::uint8_t* text, std::int32_t* offset,
                      const std::int32_t* length, const std::int32_t* host_variables, std::int32_t* options,
                      const std::int32_t* substitution_names, const std::uint8_t* names_base);
// Compiles from offset 0 with six option words (words 6 and 7 are 0, 8 is 1, 9 and 12 are
// 0); returns option word 2, also stored back into options[2].
TAVIK_API std::int32_t dqsql2(std::int32_t* result, const std::uint8_t* text, const std::int32_t* length,
                              const std::int32_t* host_variables, std::int32_t* options);
// Sets a process-wide debug flag: option 5 the optimizer trace, 6 keep the FROM order;
// any other option sets status[0] to -1.
TAVIK_API void dqsdf2(std::int32_t* status, const std::int32_t* option, const std::int32_t* value);

// --- The pipeline and its helpers -------------------------------------------------------------

// Syntax, semantics, the shared-pool look-up, optimizer and code generator of one attempt.
TAVIK_API void qmcomp(tavik::compiler::CompileContext* context, const std::uint8_t* text8,
                      std::int32_t* highest_severity, std::int32_t* entry, std::int32_t* second,
                      std::int32_t* root, std::int32_t* program_area, std::int32_t planned_size);
// 1 when the statement type is executed at compile time, else 0.
TAVIK_API std::int32_t qqddls(std::int32_t statement_type);
// The 3-byte statement text and its length in characters.
TAVIK_API void qqgsrc(tavik::compiler::CompileContext* context, const std::uint8_t** address,
                      std::int32_t* length);

namespace tavik::compiler {

// While one lives on a thread, the SQL-pool blocks that the memory pools of compiles on the
// thread give back are kept and handed to the next compile there that asks for a block they
// cover; a request none covers first gives every kept block back. They all go back to the
// SQL pool when the outermost one ends. A caller that compiles statement after statement
// (the embedded statements of a stored routine) so takes the same blocks from the SQL pool
// once instead of once a statement.
class KeptCompileBlocks {
 public:
  KeptCompileBlocks();
  ~KeptCompileBlocks();
  KeptCompileBlocks(const KeptCompileBlocks&) = delete;
  KeptCompileBlocks& operator=(const KeptCompileBlocks&) = delete;
};

// While one lives on a thread, the column descriptions that a compile there reads from the
// catalog answer the later compiles of the same context as they answer the attempts of one
// compile, until the outermost one ends or forget() is called: a stored routine's embedded
// statements, compiled one by one, read the same columns of the same tables, and the
// catalog does not change while the routine compiles. A caller that compiles something
// else in between that may change the catalog calls forget().
class KeptColumnDescriptions {
 public:
  KeptColumnDescriptions();
  ~KeptColumnDescriptions();
  KeptColumnDescriptions(const KeptColumnDescriptions&) = delete;
  KeptColumnDescriptions& operator=(const KeptColumnDescriptions&) = delete;
  // The next compile reads its columns from the catalog again.
  static void forget();
};

// Process-wide optimizer trace flags, written by dqsdf2 without a lock and copied into the
// compile context at each attempt.
extern std::atomic<std::int32_t> optflg;
extern std::atomic<std::int32_t> ordflg;

}  // namespace tavik::compiler

// The compile unit: one SQL-pool record per compiled text (or per statement that a compiled
// routine calls), chained through its first word for the length of one compile. Fields are
// words counted from the record's first word.
#pragma once

#include <cstdint>

#include "compiler/front/driver/compile_records.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/api.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::server::requests::compile_unit {

inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t caller = 1;          // the unit whose routine calls this one; 0 outermost
inline constexpr std::int32_t kind = 2;            // the classifier's kind of the text
inline constexpr std::int32_t statement = 3;       // the statement object it is attached to; -1 none yet
inline constexpr std::int32_t mark = 4;            // publication mark: mark_* below
inline constexpr std::int32_t sd = 5;              // the compiled program's descriptor, program and storage
inline constexpr std::int32_t pgm = 6;
inline constexpr std::int32_t stg = 7;
inline constexpr std::int32_t shp = 8;             // its shared-pool entry, 0 none
inline constexpr std::int32_t reuse = 9;           // 1: shares an earlier unit's statement object
inline constexpr std::int32_t program_id = 10;     // a called statement's program id
inline constexpr std::int32_t reference_kind = 11; // first word of the caller's reference entry; 0 outermost
inline constexpr std::int32_t path = 12;           // the schema path used for the compile
inline constexpr std::int32_t text = path + (exec::lvl::path_bytes + 3) / 4;  // a pool copy of its SQL text, 0 none
inline constexpr std::int32_t created = text + 1;  // 1: this compile made its statement object
inline constexpr std::int32_t words = created + 1;

inline constexpr std::int32_t mark_to_publish = -1;
inline constexpr std::int32_t mark_sub_unit = -2;
inline constexpr std::int32_t mark_published = 1;

// Reference kinds whose called statement runs inside its caller's cursor: such a statement
// may share a statement object only with one reached through another such chain.
constexpr bool cursor_reference(std::int32_t reference_kind) {
  return reference_kind == 1 || reference_kind == 2 || reference_kind == 6 || reference_kind == 7;
}

// Word `field` of the live unit `unit`.
inline std::int32_t& unit_field(std::int32_t unit, std::int32_t field) { return live_pool_record(unit)[field]; }
}  // namespace tavik::server::requests::compile_unit

// The compile work record (eleven words, zeroed before each compile): the SQL compiler's
// result record, whose words the attachment and the reply read.
namespace tavik::server::requests::compile_work {
namespace cr = tavik::compiler::result;
inline constexpr std::int32_t status = cr::code;       // 0, an error, or 5 taken from the shared pool
inline constexpr std::int32_t descriptor = cr::descriptor;
inline constexpr std::int32_t program = cr::program;
inline constexpr std::int32_t statement_class = cr::type;
inline constexpr std::int32_t shp = cr::entry;
inline constexpr std::int32_t data_area = cr::second;      // the pooled statement's data area
inline constexpr std::int32_t debugger_variables = 8;     // the stored-routine compiler's debugger words
inline constexpr std::int32_t debugger_positions = 9;
inline constexpr std::int32_t words = 11;
static_assert(cr::words <= words);
// The class of an ALTER TABLE that the compiler executed and handed back with rows to check.
inline constexpr std::int32_t executed_alter_class = 106;
}  // namespace tavik::server::requests::compile_work

// Marks the sub-unit `unit` of the chain `chain` as sharing the statement object of the
// first other unit of program `program_id`, when that cannot make one statement object run
// twice at once.
TAVIK_API void dqcheckreuse3_c(std::int32_t program_id, std::int32_t chain, std::int32_t unit);
// Writes the compiled statement's descriptor into the reply area `reply` (its capacity in
// its word 2): `status` {status, session, statement}, `work` the compile work record,
// `start` and `end` the compiled part of the text. An error of the compile is entered into
// the session's diagnostics first.
TAVIK_API void dqecp2_c(std::int32_t* status, std::int32_t* work, std::int32_t* reply, std::int32_t start,
                        std::int32_t end);
// Compiles the statement of `length` characters from character `*start` of `text` into the
// compile work record `work`, compiling first every view the compiler asks for; `*start`
// advances past the compiled statement. `status` {status, session, statement}; the other
// arguments go to the SQL compiler as they are.
TAVIK_API void dqccp2_c(std::int32_t* status, std::int32_t* work, const std::uint8_t* text, std::int32_t* start,
                        std::int32_t length, const std::int32_t* host_variables, std::int32_t* options,
                        const std::int32_t* substitution_names, const std::uint8_t* names_base);
// Compiles the view whose id the compiler left in word 2 of `options`, from its stored text
// and with its own schema and path, in a transaction of its own outside dictionary work.
TAVIK_API void dqcvi2(std::int32_t* status, std::int32_t* work, std::int32_t* options);
// Attaches the compiled statement of the work record `work` (the compiled part `start` to
// `end` of the text) to a statement object: the status record's {status, session,
// statement}, a new one when it names none or `*chain` holds several units. `*unit` is the
// compile's unit; with `debug` set the compiler's debugger words stay with the frame. Every
// unit still to be published is published, but with `option` 6 not the status record's own.
TAVIK_API void dqesc2_c(std::int32_t* status, std::int32_t* work, std::int32_t start, std::int32_t end,
                        std::int32_t* unit, std::int32_t* chain, std::int32_t debug, std::int32_t option);
// Attaches the statements that the pooled routine of `unit` calls: for each entry of its
// program's call list, a sub-unit at the end of `chain` with a statement object (an earlier
// unit's when it can be shared) that the caller's data area names, and its program's data
// area from the shared pool; the called routines' own calls likewise. Recursive calls get
// their statements at run time. `status` {status, session, statement}; -11002 when the
// pool is exhausted.
TAVIK_API void dqosp2_c(std::int32_t* status, std::int32_t chain, std::int32_t unit);
// EXECUTE STATEMENT: takes the stored statement named in `text` (national characters; the
// schema part at `schema_offset`, `schema_length` 0 for none, the name at `name_offset`) in
// the form compile-record word 7 asks for (1 scrollable) from the shared pool, or reads it
// with the routines it calls from the catalog and publishes it; attaches it as
// dqesc2_c does (`*unit` the compile's unit, `*chain` its units) and writes its descriptor
// into `reply`. `status` {status, session, statement}; -12640, -12646, -12647, -12649 with a
// diagnostic naming the statement, -19255, -11002.
TAVIK_API void dqgst2_c(std::int32_t* status, std::int32_t* work, const std::int32_t* record, std::int32_t* reply,
                        std::int32_t* unit, std::int32_t* chain, const std::uint8_t* text, std::int32_t schema_offset,
                        std::int32_t schema_length, std::int32_t name_offset, std::int32_t name_length);
// Adds a diagnostic for the error in status[0] whose text is "schema.name" (the name alone
// when `schema_length` is 0); `status` {status, session} is kept.
TAVIK_API void dqrep1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length);
// Ends a compile: frees the units of `*chain` and the text copies they hold, wiped first
// because a text may carry a password. After an error (`status` {status, session,
// statement} negative) the statement objects the compile made are released with their
// shared-pool uses, and a program never attached is freed.
TAVIK_API void dqend2(std::int32_t* status, std::int32_t* work, std::int32_t* chain);

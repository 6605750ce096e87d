// The result and parameter descriptor of a compiled statement, and the caller's list of
// host-variable types.
//
// After semantic analysis the driver describes the statement for its caller in a block of
// the SQL pool (compile_records.h, namespace descriptor): the result columns of a query
// and the parameters (host variables and markers), each with its client type code,
// length, scale and name. The caller's host-variable list (triples {host type, length,
// scale}, ended by a type below 1) is read here too: its types go into the statement key,
// and the analysis of host variables asks for the type of the n-th entry.
//
// A failed SQL-pool allocation springs the memory pool's trap; malformed trees and
// unknown host types are internal errors (tag "QMN: ..."). No frame here holds an object
// with a destructor.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// Builds the descriptor of any statement but ENTER and returns its SQL-pool handle;
// `offset` and `length` are the statement's place in the caller's text (characters).
TAVIK_API void qmcpsn(tavik::compiler::CompileContext* context, std::int32_t* handle, std::int32_t root,
                      std::int32_t offset, std::int32_t length);
// The same for ENTER and its two operands.
TAVIK_API void qmcpse(tavik::compiler::CompileContext* context, std::int32_t* handle, std::int32_t root,
                      std::int32_t offset, std::int32_t length);
// Appends the host-variable types to the statement key: compiler type, length and scale
// of each entry as decimal texts with a terminating zero byte.
TAVIK_API void qqshva(tavik::compiler::CompileContext* context);
// The n-th host-variable type (1-based) as a data type {compiler type, length, scale, 0};
// 0 when the list is shorter, else 1.
TAVIK_API std::int32_t qqrhva(tavik::compiler::CompileContext* context, std::int32_t* type, std::int32_t n);

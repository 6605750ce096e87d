// The compile driver: control block, parse, shared-pool lookup, pass order and hand-over
// of the compiled program, its statement descriptor and the diagnostics.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Compile request words.
namespace request {
inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t scroll = 4;
inline constexpr std::int32_t more_statements = 8;
inline constexpr std::int32_t called_object_word = 9;
inline constexpr std::int32_t routine_identifier = 10;
inline constexpr std::int32_t debugging = 11;
inline constexpr std::int32_t dictionary_handle = 12;
inline constexpr std::int32_t words = 13;

inline constexpr std::int32_t kind_store = 3;
inline constexpr std::int32_t kind_execute = 7;
inline constexpr std::int32_t kind_generate = 10;
}  // namespace request

// Compile result words.
namespace result {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t report_status = 1;
inline constexpr std::int32_t descriptor = 2;
inline constexpr std::int32_t program = 3;
inline constexpr std::int32_t type = 4;
inline constexpr std::int32_t shared_entry = 5;
inline constexpr std::int32_t data_area = 6;
inline constexpr std::int32_t called_objects = 7;
inline constexpr std::int32_t debugger_variables = 8;
inline constexpr std::int32_t debugger_positions = 9;
inline constexpr std::int32_t words = 11;

inline constexpr std::int32_t shared = 5;  // status: taken from the shared pool
}  // namespace result

// Compile statuses.
inline constexpr std::int32_t status_pool_exhausted = -11112;
inline constexpr std::int32_t status_multiple_statements = -12108;  // "Multiple statements not allowed"
inline constexpr std::int32_t status_not_compilable_together = -18021;
inline constexpr std::int32_t status_not_supported = -12800;  // "Functionality not supported: <%>"

TAVIK_API void spdis4(MemPool* pool, std::int32_t* result, const std::uint8_t* text, std::int32_t* used,
                      std::int32_t length, const std::int32_t* parameter_types, const std::int32_t* request,
                      const std::uint8_t* name, std::int32_t name_length);
TAVIK_API void spben3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb, const std::uint8_t* text,
                        std::int32_t length, const std::int32_t* request);
TAVIK_API void spcsd3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb);
TAVIK_API void spnmd3_c(std::int32_t* result, MemPool* pool, std::int32_t ccb, std::int32_t routine,
                        std::int32_t length, std::int32_t scroll, std::int32_t* type);

}  // namespace tavik::psm

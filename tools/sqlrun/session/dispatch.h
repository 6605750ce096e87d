// The input dispatch: each input is offered to the command language first and runs as a
// tool command when it is one; any other text goes to the server as SQL, with the tool's
// transaction tracking around it.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"
#include "tools/sqlrun/command_language.h"

namespace tavik::sqlrun {

// Dispatch codes besides the statement printer's.
inline constexpr std::int32_t code_load_in_transaction = -800;
inline constexpr std::int32_t code_readlog_level = -803;
inline constexpr std::int32_t code_readlog_in_transaction = -804;
// Forward stubs answer this status (class 3).
inline constexpr std::int32_t code_not_built = -18009;

// The server's level: 10 × its version plus its release (0 when it cannot be asked).
std::int32_t server_level();

// Runs the transaction action a WHENEVER left due (2 ROLLBACK, 3 COMMIT).
void run_due_transaction_action();

}  // namespace tavik::sqlrun

TAVIK_API void excmb2(std::int32_t* status, std::int32_t* mv, std::uint32_t* text, std::int32_t length,
                      tavik::MemPool* pool);
TAVIK_API void paemb2(std::int32_t* status, std::int32_t* mv, std::uint32_t* text, std::int32_t length,
                      tavik::MemPool* pool);
TAVIK_API void promb2(tavik::sqlrun::ParseContext* context, std::uint8_t* text);
TAVIK_API void lulmb2_c(std::int32_t* status, std::uint32_t* text, std::int32_t length, std::int32_t mode);
TAVIK_API void brktrp();

// STUB entries of the menus and dialogs that later work builds: each answers -18009.
TAVIK_API void lismb2_c(std::int32_t* status, std::int32_t mode);
TAVIK_API void xtrmb2(std::int32_t* status);
TAVIK_API void ulmrl4(std::int32_t* status, const std::uint8_t* ident);

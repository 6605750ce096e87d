// Transactions of the host-language interface: COMMIT, ROLLBACK, START TRANSACTION and
// SET TRANSACTION on the current connection, and the closing of the cursors a transaction
// end closes. Server errors are recorded as server-side errors of the interface record.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Ends the transaction: 0 commit, 1 rollback on entry, the result on return.
TAVIK_API void deetr4(std::int32_t* status);
// Starts a transaction.
TAVIK_API void destr4(std::int32_t* status);
// Sets option 1 CHANGES INVISIBLE, 2 CHANGES VISIBLE, 3 START IMPLICIT or 4 START EXPLICIT;
// the status receives the option that was in force before.
TAVIK_API void destt3(std::int32_t* status, std::int32_t option);
TAVIK_API void destt4(std::int32_t* status, const std::int32_t* option);
TAVIK_API void sttde4(std::int32_t* status, const std::int32_t* option);
// Closes the cursors of the ident context that the end closes: mode 0 commit, 1 rollback, or
// a statement record that stays open.
TAVIK_API void decla3_c(std::int32_t mode, std::int32_t context);

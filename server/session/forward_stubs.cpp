/*
 * Gives the two XA handlers empty bodies, so session and system end can call them without effect.
 */
#include "server/session/forward_stubs.h"

TAVIK_API void dsxas2_c(std::int32_t) {}
TAVIK_API void dsxac2_c(std::int32_t) {}

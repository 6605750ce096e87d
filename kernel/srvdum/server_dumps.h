// Text producers of the server program's own areas (channel buffers, control areas, its
// request queue and its thread I/O area) as the engine library offers them to the
// inspection commands. The engine library holds none of these areas in its own process,
// so each produces no text; the server program supplies its own.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Each takes a text area, its capacity in *length and a resume word, and sets both to 0.
TAVIK_API void dump_srv_buf(char* text, std::int32_t* length, std::int32_t* resume);
TAVIK_API void dump_srv_nobuf(char* text, std::int32_t* length, std::int32_t* resume);
TAVIK_API void dump_srvctx(char* text, std::int32_t* length, std::int32_t* resume);
TAVIK_API void rq_print_wrap(char* text, std::int32_t* length, std::int32_t* resume);
TAVIK_API void mio_print_wrap(char* text, std::int32_t* length, std::int32_t* resume);

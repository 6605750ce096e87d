// Rewriters of the SQL texts that the catalog of an earlier release stored, for the upgrade
// of a database by the database generator. The current compiler reserves words that the
// old releases let users choose as names: each rewriter parses a text with its release's
// grammar and writes such a word as a delimited identifier. It also splits texts into the
// lines the upgrade reads: a view before its query and after each query specification, a
// domain's check conditions on lines of their own, and a CREATE TABLE reduced to the list
// of its table name, the columns each check condition uses and the condition.
//
// The rewriters create their scanner and parser in a process-wide scratch pool of the parser
// toolkit, which `getmem` sets up and `clrmem` destroys; `usemem_c` hands out the upgrade's
// large work buffers as records of the SQL pool.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

// Rewrites one text. release: 7, 8, 9 or 10 for 7.1, 7.2, 7.3 and 8.1; any other code leaves
// output and *output_length untouched. *output_length is the capacity of output on entry and
// the length of the result on return: 0 after a parse error, or when the result would not fit
// (nothing is written past the capacity). With compact 1 the text is first reduced to its
// tokens, with a blank only where two words would otherwise run together; the reduced text
// is copied back over input, and *input_length set to its length, when it fits there.
TAVIK_API void sqlstm_c(std::int32_t release, std::uint8_t* output, std::int32_t* output_length,
                        std::uint8_t* input, std::int32_t* input_length, std::int32_t compact);
TAVIK_API void sqlstm(const std::int32_t* release, std::uint8_t* output, std::int32_t* output_length,
                      std::uint8_t* input, std::int32_t* input_length, const std::int32_t* compact);

// Locates the routine called name in the text of a release-8.1 module: *start the offset of
// its first word (PROCEDURE or FUNCTION), *length its length up to the ";" after it; *length
// is 0 when no routine has the name or the text does not parse. A delimited routine name is
// compared without its quotes, any other in upper case.
TAVIK_API void psmstm_c(std::int32_t* start, std::int32_t* length, const std::uint8_t* name,
                        std::int32_t name_length, const std::uint8_t* text, std::int32_t text_length);
TAVIK_API void psmstm(std::int32_t* start, std::int32_t* length, const std::uint8_t* name,
                      const std::int32_t* name_length, const std::uint8_t* text,
                      const std::int32_t* text_length);

// Sets up the scratch pool (blocks of 65536 bytes from the C allocator) and returns it; call
// it before the first rewrite. A pool already set up is emptied first.
TAVIK_API tavik::MemPool* getmem();
// size > 0: allocates size bytes from the SQL pool at base (the process's pool) into *index,
// the record's 1-based word index, 0 when the pool is exhausted. size 0: frees the record at
// *index and sets *index to 0. A negative size allocates nothing and sets *index to 0.
TAVIK_API void usemem_c(std::int32_t* base, std::int32_t* index, std::int32_t size);
TAVIK_API void usemem(std::int32_t* base, std::int32_t* index, const std::int32_t* size);
// Destroys the scratch pool and every block in it.
TAVIK_API void clrmem();

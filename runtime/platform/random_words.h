// Pseudo-random numbers and small word routines.
//
// The engine generator is one process-wide linear congruential sequence modulo
// 531441 = 3^12 (its seeding, mdrrst, sits in runtime/term above this layer, because it reads the test
// monitor's clock and uses the password transform). The subtractive generator keeps its
// state in a 56-word record of a space (word 0 the index 1..56 of the next table element,
// 56 meaning "refill first"; then the table a[1..55], each 0..2147483646) so that callers
// can keep streams of their own. The one-time flags and the first-call word serve lazy
// initialisation. Nothing here has a lock: the process-wide state is set up while one
// thread runs, and a subtractive-generator record belongs to one user.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Engine generator ----------------------------------------------------------------------

// The next engine number, in [0, 1).
TAVIK_API void mdrran(float* value);

// --- Subtractive generator -------------------------------------------------------------------

// Allocates a 56-word record in the space (through the space dispatcher) and seeds it;
// *record is 0 when the space has no room.
TAVIK_API void lrrandinit2_c(std::int32_t* record, std::int32_t* space, std::int32_t seed);
TAVIK_API void lrrandinit2(std::int32_t* record, std::int32_t* space, const std::int32_t* seed);
TAVIK_API void lrrandseed2_c(std::int32_t* space, std::int32_t record, std::int32_t seed);
TAVIK_API void lrrandseed2(std::int32_t* space, const std::int32_t* record, const std::int32_t* seed);
// Refills the table and restarts at its first element.
TAVIK_API void lrrandgenerate2_c(std::int32_t* space, std::int32_t record);
TAVIK_API void lrrandgenerate2(std::int32_t* space, const std::int32_t* record);
// The next number, 0..2147483646.
TAVIK_API std::int32_t lrrand2_c(std::int32_t* space, std::int32_t record);
TAVIK_API std::int32_t lrrand2(std::int32_t* space, const std::int32_t* record);
// Frees the record; *record becomes 0.
TAVIK_API void lrrandclose2(std::int32_t* space, std::int32_t* record);

// --- Flags and words ---------------------------------------------------------------------------

// One-time flag 1..255: 0 the first time it is asked for, 1 afterwards; -1 for other numbers.
TAVIK_API std::int32_t lrtfc0_c(std::int32_t flag);
TAVIK_API std::int32_t lrtfc0(const std::int32_t* flag);
// With the key -512: the process-wide first-call word (0 the first time), which becomes 1;
// -1 for any other key.
TAVIK_API std::int32_t mdrtfc_c(std::int32_t key);
// The word with its four bytes in reverse order.
TAVIK_API std::int32_t mdrmrb_c(std::int32_t word);
// Reverses the bytes of each of the n words in place.
TAVIK_API void mdrswb_c(std::int32_t* words, std::int32_t n);
// The bitwise complement.
TAVIK_API std::int32_t icomp_c(std::int32_t word);
// *word += *value, wrapping around.
TAVIK_API void mdradl(std::int32_t* word, const std::int32_t* value);
// Compares two counters that wrap around: -1, 0 or 1; a value below -2^30 counts as
// larger than one above 2^30 (it has wrapped).
TAVIK_API std::int32_t mdrcmp(const std::int32_t* a, const std::int32_t* b);

namespace tavik {

// Seeding of the engine generator, used by mdrrst. The word that goes into the password
// transform: for seed 0 the clock's four digits (4321 when they read 0), else 123 s - 1.
std::int32_t engine_seed_word(std::int32_t seed, std::int32_t clock_digits);
// Stores the transformed word as the generator state: |word| mod 531441, moved off a
// multiple of 3.
void set_engine_generator_state(std::int32_t transformed);
// The current state, 0..531440.
std::int32_t engine_generator_state();

}  // namespace tavik

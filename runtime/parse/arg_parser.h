// The process-wide command-line argument parser: splits an argument vector into options
// ("-" words, each with an optional value) and positional parameters, then hands them
// out one query at a time. Every query consumes what it returns, so that a program can
// finally ask for leftovers and reject them.
//
// The tables point into the caller's argument vector, which must outlive the queries.
// No lock: programs parse and query their arguments on one thread. Status words: 0 found,
// -1 nothing (left). Copies into a buffer are cut at its capacity and not terminated;
// *length always receives the full length.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Scans argv[1] .. argv[argc - 1] (at most 250 options and 250 parameters are kept).
TAVIK_API void lrargsparse_c(std::int32_t* status, std::int32_t argc, char** argv);
// The value of the first unconsumed option matching the name: exactly when bit 0 of
// `exact` is set, else when the shorter of key and name (two characters at least) starts
// the other (-u matches -user and -user matches -u).
TAVIK_API void lrargsquery_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length,
                             const char* name, std::int32_t name_length, std::int32_t exact);
// The key of the first unconsumed option (the option and its value are consumed).
TAVIK_API void lrargsnextoption_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length);
// The first unconsumed positional parameter.
TAVIK_API void lrargsparam_c(std::int32_t* status, char* buffer, std::int32_t capacity, std::int32_t* length);

// The optimizer's trace file: opened without following a symbolic link and only as a regular
// file, and held by one compile at a time from the optimizer's opening of it until its closing
// or the end of that compile's call, so that two traces never interleave.
#pragma once

#include <cstdio>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler {

// The file opened for writing (created 0600 or emptied) or for reading; nullptr when the name
// is a symbolic link or anything but a regular file, or the file cannot be opened.
std::FILE* open_trace_file(const char* name, bool for_writing);

// Waits until no other compile holds the trace, then holds it for this one.
void acquire_trace(const CompileContext* owner);
// The open trace file of the holder, nullptr when none is open.
std::FILE*& trace_handle();
// Closes the open trace file, if any, and lets the next compile have the trace; only the
// holder's release counts (nullptr: whoever holds it).
void release_trace(const CompileContext* owner);

}  // namespace tavik::compiler

// Export marker of the library routines.
//
// Every routine that outside programs and the other deliverables call by name is
// declared with TAVIK_API: C linkage under its own name. The engine library exports
// them; a deliverable that carries its own copy of these sources builds them without
// TAVIK_BUILD_ENGINE, so its copy stays private to it and two copies in one process
// never bind to each other. Everything else is hidden by the build's default.
#pragma once

#if defined(TAVIK_BUILD_ENGINE)
#define TAVIK_API extern "C" __attribute__((visibility("default")))
#else
#define TAVIK_API extern "C" __attribute__((visibility("hidden")))
#endif

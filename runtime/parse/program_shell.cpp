// Program shell of generated tools: runs the tool's main routine under a memory pool on
// this frame and turns the pool's exits into fatal messages; prints the tool banner.
#include <cstdio>
#include <cstdlib>

#include "runtime/parse/grammar_adaptors.h"

namespace {

constexpr std::int32_t shell_min_extension = 65536;

}  // namespace

std::int32_t CamExecute(tavik::CamMain main_routine, std::int32_t argc, char** argv) {
  std::int32_t stats[4] = {0, 0, 0, 0};
  tavik::MemPool pool;
  pool.routine.heap = allocator;
  pool.space_base = nullptr;
  pool.first_block = nullptr;
  pool.stats = stats;
  pool.min_extension = shell_min_extension;
  switch (setjmp(pool.recovery)) {
    case 0:
      break;
    case tavik::mem_trap_exhausted:
      MemDestroy(&pool);
      std::fputs("\n*** fatal: not enough space in memory\n\n", stdout);
      std::fflush(stdout);
      std::exit(1);
    default:
      std::fputs("\n*** fatal: memory corruption detected\n\n", stdout);
      std::fflush(stdout);
      std::exit(1);
  }
  return main_routine(&pool, argc, argv);
}

void CamHeader(const char* tool_name, const char* version) {
  std::printf("\nTavik SQL %s  Version %s\n", tool_name, version);
  std::puts("Tavik relational database system");
  std::puts("");
}

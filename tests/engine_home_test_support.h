// Test support of the programs that load the engine library by its bare name: a SYSDB that
// the library's own boot made in a folder of its own, as a database home.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/comm/comm_kernel.h"

namespace tavik::testing {

// Loads the engine library into `library` and boots a SYSDB in a fresh folder, `home`; the
// kernel is stopped afterwards, so that the engine start finds it as in a home of its own.
inline void boot_engine_home(void*& library, std::string& home) {
  using BootMemory = void (*)(std::int32_t*);
  using Boot = void (*)(std::int32_t*, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t,
                        const std::uint8_t*, std::int32_t, std::int32_t);
  using KernelStop = void (*)();
  library = dlopen(server::comm::engine_library, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  char folder[] = "/tmp/tavik-inprocess-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  home = folder;
  auto memory = reinterpret_cast<BootMemory>(dlsym(library, "ugmpo3"));
  auto boot = reinterpret_cast<Boot>(dlsym(library, "ugboo3_c"));
  auto stop = reinterpret_cast<KernelStop>(dlsym(library, "dkend1"));
  ASSERT_TRUE(memory && boot && stop);
  std::int32_t s[2] = {-1, -1};
  memory(s);
  ASSERT_EQ(s[0], 0);
  std::array<std::uint8_t, 256> file{};
  file.fill(' ');
  constexpr std::string_view sysdb = "sysdb92.dbf";
  std::copy(sysdb.begin(), sysdb.end(), file.begin());
  boot(s, 200, 4711, file.data(), 0, reinterpret_cast<const std::uint8_t*>(home.data()), 0,
       static_cast<std::int32_t>(home.size()));
  ASSERT_EQ(s[0], 0);
  stop();
}

}  // namespace tavik::testing

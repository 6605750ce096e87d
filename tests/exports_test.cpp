// The dynamic symbol tables of the engine library and the client library: each exports
// exactly the routines that its modules list in their exports.txt, and each can be bound by
// name at run time as outside programs bind them.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::set<std::string> listed_exports(const char* export_lists) {
  std::set<std::string> names;
  std::stringstream lists(export_lists);
  std::string path;
  while (std::getline(lists, path, ':')) {
    if (path.empty()) continue;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') names.insert(line);
    }
  }
  return names;
}

// Defined dynamic symbols of the library, as nm reports them.
std::set<std::string> library_exports(const char* library) {
  std::set<std::string> names;
  std::string cmd = std::string("nm -D --defined-only '") + library + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

void expect_exactly_listed(const char* library, const char* export_lists) {
  const auto listed = listed_exports(export_lists);
  ASSERT_FALSE(listed.empty());
  auto exported = library_exports(library);
  ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << library;
  for (const char* linker_symbol : {"_init", "_fini", "_edata", "_end", "__bss_start"}) {
    exported.erase(linker_symbol);
  }
  for (const auto& name : listed) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
  for (const auto& name : exported) EXPECT_TRUE(listed.count(name)) << "exported but not listed: " << name;
}

void expect_bound_by_name(const char* library, const char* export_lists) {
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const auto& name : listed_exports(export_lists)) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
  dlclose(lib);
}

TEST(EngineExports, ExactlyTheListedRoutines) { expect_exactly_listed(TAVDBS_PATH, TAVDBS_EXPORT_LISTS); }

TEST(EngineExports, BoundByNameAtRunTime) { expect_bound_by_name(TAVDBS_PATH, TAVDBS_EXPORT_LISTS); }

// The client library's copy of the runtime and of the communication module stays its own.
TEST(ClientExports, ExactlyTheListedRoutines) { expect_exactly_listed(TAVIK_PATH, TAVIK_EXPORT_LISTS); }

TEST(ClientExports, BoundByNameAtRunTime) { expect_bound_by_name(TAVIK_PATH, TAVIK_EXPORT_LISTS); }

// The generated images of the internal statements register themselves when the library
// loads: on an empty SQL pool, the thread's load finds its first image and stops only at
// the missing system record (-19040), not at a missing image (-19078).
TEST(EngineExports, InternalImagesAreRegisteredAtLoad) {
  void* lib = dlopen(TAVDBS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using PoolRecord = std::int32_t (*)(std::int32_t*, std::int32_t*, std::int32_t);
  using LoadThreadStatements = void (*)(std::int32_t*, std::int32_t);
  auto** pool_of_process = static_cast<std::int32_t**>(dlsym(lib, "dbdyn2"));
  const auto pool_record = reinterpret_cast<PoolRecord>(dlsym(lib, "dgspc2_c"));
  const auto load = reinterpret_cast<LoadThreadStatements>(dlsym(lib, "dsimp2_c"));
  ASSERT_TRUE(pool_of_process != nullptr && pool_record != nullptr && load != nullptr);

  constexpr std::int32_t pool_words = 1 << 16;
  constexpr std::int32_t format = -4;
  std::vector<std::int32_t> pool(pool_words);  // element 0: no extension budget
  std::int32_t size = pool_words;
  ASSERT_EQ(pool_record(pool.data(), &size, format), pool_words);
  *pool_of_process = pool.data();
  std::int32_t status[2] = {0, 0};  // no session: nothing else is written
  load(status, 0);
  *pool_of_process = nullptr;
  EXPECT_EQ(status[0], -19040);
  dlclose(lib);
}

}  // namespace

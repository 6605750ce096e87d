// The engine library's dynamic symbol table: it exports exactly the routines that the
// modules list in their exports.txt, and each can be bound by name at run time as the
// client library and outside programs bind them.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::set<std::string> listed_exports() {
  std::set<std::string> names;
  std::stringstream lists(TAVDBS_EXPORT_LISTS);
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
std::set<std::string> library_exports() {
  std::set<std::string> names;
  std::string cmd = std::string("nm -D --defined-only '") + TAVDBS_PATH + "'";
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

TEST(EngineExports, ExactlyTheListedRoutines) {
  const auto listed = listed_exports();
  ASSERT_FALSE(listed.empty());
  auto exported = library_exports();
  ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << TAVDBS_PATH;
  for (const char* linker_symbol : {"_init", "_fini", "_edata", "_end", "__bss_start"}) {
    exported.erase(linker_symbol);
  }
  for (const auto& name : listed) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
  for (const auto& name : exported) EXPECT_TRUE(listed.count(name)) << "exported but not listed: " << name;
}

TEST(EngineExports, BoundByNameAtRunTime) {
  void* lib = dlopen(TAVDBS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const auto& name : listed_exports()) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
  dlclose(lib);
}

}  // namespace

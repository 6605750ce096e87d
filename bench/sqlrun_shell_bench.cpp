// The SQL tool as a user runs it: the sqlrun program and the sqlite3 shell, each a child
// process with standard input from one generated script and standard output read here, in
// the same run, on the same disk.
//   load:   a table t, then single-row INSERTs inside one transaction (the begin line in each
//           shell's own syntax, every other line the same);
//   select: SELECT * FROM t, every row printed.
// sqlrun's database is made once with sysdbmake before timing and the table is dropped before
// each load; the shell's database is a fresh file for each load. Both keep their default
// durability. Target: sqlrun no slower than the shell (ratio at most 1.0) for both parts.
//
// SQLRUN_BENCH_ROWS sets the number of rows (default 100,000); SQLRUN_BENCH_FOLDER names the
// folder where both databases and the scripts are made (default /tmp).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/ratio_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* shell_password = "Bench1pw";
constexpr const char* shell_database = "BENCH";

long shell_rows() {
  const char* text = std::getenv("SQLRUN_BENCH_ROWS");
  const long rows = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return rows > 0 ? rows : 100000;
}

// What a child printed and how it ended.
struct ShellRun {
  int exit_code = -1;
  std::size_t bytes = 0;
  std::size_t lines = 0;
  std::string tail;  // the last bytes printed, to show on failure
};

// Runs `argv` with standard input from `input` and standard output (and errors) read here.
ShellRun run_child(const std::vector<std::string>& argv, const fs::path& input, const std::vector<std::string>& env) {
  ShellRun result;
  int out[2];
  if (::pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return result;
  }
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    result.bytes += static_cast<std::size_t>(n);
    for (ssize_t i = 0; i < n; ++i) result.lines += buffer[static_cast<std::size_t>(i)] == '\n';
    result.tail.append(buffer.data(), static_cast<std::size_t>(n));
    if (result.tail.size() > 4096) result.tail.erase(0, result.tail.size() - 2048);
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The scripts, the sqlrun database and the shell's file, made once in a temporary directory.
class Workspace {
 public:
  Workspace() {
    std::string folder = tavik::bench::bench_folder("SQLRUN_BENCH_FOLDER") + "/tavik-sqlrun-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return;
    root_ = folder;
    fs::create_directories(root_ / "home");
    std::ofstream(root_ / "sqlhosts") << "LOCAL:\n" << shell_database << ' ' << (root_ / "home").string() << "\n";
    env_ = {"TAVIK_SQLHOSTS=" + (root_ / "sqlhosts").string()};
    write_scripts();
    const fs::path nothing = root_ / "empty.sql";
    std::ofstream{nothing};
    const ShellRun made = run_child({SYSDBMAKE, std::string("-p") + shell_password, shell_database}, nothing, env_);
    ready_ = made.exit_code == 0;
    if (!ready_) std::fprintf(stderr, "sysdbmake failed (%d): %s\n", made.exit_code, made.tail.c_str());
  }
  ~Workspace() {
    if (!root_.empty()) fs::remove_all(root_);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  bool ready() const { return ready_; }
  fs::path script(const char* name) const { return root_ / name; }
  fs::path shell_file() const { return root_ / "shell.db"; }

  ShellRun sqlrun(const char* script_name) const {
    return run_child({SQLRUN, "-s", "-uSYSADM", std::string("-p") + shell_password, shell_database},
                     script(script_name), env_);
  }
  ShellRun shell(const char* script_name) const {
    return run_child({SQLITE3_SHELL, shell_file().string()}, script(script_name), {});
  }

 private:
  void write_scripts() const {
    const long rows = shell_rows();
    std::string inserts = "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2));\n";
    const std::size_t table_line = inserts.size();
    char line[128];
    for (long i = 1; i <= rows; ++i) {
      std::snprintf(line, sizeof line, "INSERT INTO t VALUES (%ld, 'name %ld', %ld.%02ld);\n", i, i, i % 100000,
                    i % 100);
      inserts += line;
    }
    inserts += "COMMIT;\n";
    std::string ours = inserts;
    ours.insert(table_line, "START TRANSACTION;\n");
    std::string theirs = inserts;
    theirs.insert(table_line, "BEGIN TRANSACTION;\n");
    std::ofstream(root_ / "sqlrun_load.sql") << ours;
    std::ofstream(root_ / "shell_load.sql") << theirs;
    std::ofstream(root_ / "select.sql") << "SELECT * FROM t;\n";
    std::ofstream(root_ / "drop.sql") << "DROP TABLE t;\n";
  }

  fs::path root_;
  std::vector<std::string> env_;
  bool ready_ = false;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void report_failure(benchmark::State& state, const char* what, const ShellRun& run) {
  std::fprintf(stderr, "%s ended with %d:\n%s\n", what, run.exit_code, run.tail.c_str());
  state.SkipWithError(what);
}

template <typename Run>
bool timed(benchmark::State& state, const char* what, Run&& run, std::size_t least_lines) {
  const auto start = std::chrono::steady_clock::now();
  const ShellRun result = run();
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (result.exit_code != 0 || result.lines < least_lines) {
    report_failure(state, what, result);
    return false;
  }
  state.counters["lines"] = static_cast<double>(result.lines);
  return true;
}

void BM_SqlrunLoad(benchmark::State& state) {
  Workspace& w = workspace();
  if (!w.ready()) return state.SkipWithError("no database");
  for (auto _ : state) {
    w.sqlrun("drop.sql");  // fails harmlessly when there is no table yet
    if (!timed(state, "sqlrun load", [&] { return w.sqlrun("sqlrun_load.sql"); }, 0)) break;
  }
}

void BM_ShellLoad(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    fs::remove(w.shell_file());
    if (!timed(state, "sqlite3 load", [&] { return w.shell("shell_load.sql"); }, 0)) break;
  }
}

// The select runs after the loads, on the table they left.
void BM_SqlrunSelect(benchmark::State& state) {
  Workspace& w = workspace();
  if (!w.ready()) return state.SkipWithError("no database");
  const auto rows = static_cast<std::size_t>(shell_rows());
  for (auto _ : state) {
    if (!timed(state, "sqlrun select", [&] { return w.sqlrun("select.sql"); }, rows)) break;
  }
}

void BM_ShellSelect(benchmark::State& state) {
  Workspace& w = workspace();
  const auto rows = static_cast<std::size_t>(shell_rows());
  for (auto _ : state) {
    if (!timed(state, "sqlite3 select", [&] { return w.shell("select.sql"); }, rows)) break;
  }
}

BENCHMARK(BM_SqlrunLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqlrunSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  tavik::bench::RatioReporter reporter("sqlrun (ms)", "sqlite3 (ms)");
  reporter.add({"load in one transaction", "BM_SqlrunLoad/iterations:3/manual_time",
                "BM_ShellLoad/iterations:3/manual_time", 1.0});
  reporter.add({"SELECT * printing the rows", "BM_SqlrunSelect/iterations:3/manual_time",
                "BM_ShellSelect/iterations:3/manual_time", 1.0});
  return tavik::bench::run_with_table(argc, argv, reporter);
}

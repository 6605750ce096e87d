// The damaged-file test: the kernel opened on damaged copies of small seed databanks
// (seed_databanks.h, damage.h) must refuse the damage with an error code or repair it,
// never crash, stop, hang or deliver a scan out of key order or without end.
//
// Every probe runs in a forked child (probe.h) under a time limit; the parent counts the
// outcomes: refused at open, refused in an operation, repaired (no error, and the bytes
// the damage changed hold the seed's bytes again after the close), clean (no error, the
// damage left in place: bytes no check can tell from data), crash (a signal or a sanitizer
// report), fatal stop, hang (the time limit), silently wrong. The last four fail the test,
// which lists each failing probe with what reproduces it.
//
// Environment: TAVIK_FUZZ_PROBES the number of probes (600, about a minute under the
// sanitizers on two cores), TAVIK_FUZZ_SEED the seed (41), TAVIK_FUZZ_JOBS the children run
// at once (2), TAVIK_FUZZ_TIMEOUT_MS a probe's time limit (20000), TAVIK_FUZZ_PROBE one
// probe alone, its damage and kernel log lines printed and its files kept. TAVIK_FUZZ_SHOW
// names a refusal as the table prints it ("LOB read -55"), or "short" for the scans short
// of records: the probes of it are listed with their damage, to be replayed one by one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/fuzz/damage.h"
#include "kernel/fuzz/probe.h"

namespace tavik::kernel::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 10);
}

enum class Outcome : std::uint8_t {
  refused_at_open,
  refused_in_operation,
  repaired,
  clean,
  crash,
  fatal_stop,
  hang,
  silently_wrong,
  count
};
constexpr std::array<const char*, static_cast<std::size_t>(Outcome::count)> outcome_names{
    "refused at open", "refused in an operation", "repaired", "clean", "crash", "fatal stop", "hang",
    "silently wrong"};
bool is_failure(Outcome o) { return o >= Outcome::crash; }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes b(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}
void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs `body` in a forked child whose standard error goes to `error_file`; the pipe's
// read end in *fd.
template <typename Body>
pid_t start_child(int* fd, const std::string& error_file, Body body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(fds[0]);
    const int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  *fd = fds[0];
  return pid;
}

// A probe under way or ended.
struct ProbeRun {
  std::int64_t probe = 0;
  std::size_t seed = 0;
  std::string folder;
  Damage damage;
  pid_t pid = 0;
  int fd = -1;
  Clock::time_point deadline;
  bool timed_out = false;
  std::vector<char> bytes;
  std::vector<crash::Message> messages;
  int status = 0;
};

// What a failing probe did, for the report.
struct Failure {
  std::int64_t probe;
  Outcome outcome;
  std::string text;
};

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TAVIK_BOOSTIO", "1", 1);
    char folder[] = "/tmp/tavik-fuzz-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    seed_ = static_cast<std::uint64_t>(env_number("TAVIK_FUZZ_SEED", 41));
    probes_ = env_number("TAVIK_FUZZ_PROBES", 600);
    jobs_ = std::max<std::int64_t>(1, env_number("TAVIK_FUZZ_JOBS", 2));
    timeout_ = std::chrono::milliseconds(env_number("TAVIK_FUZZ_TIMEOUT_MS", 20000));
    build_seeds();
  }
  void TearDown() override {
    if (env_number("TAVIK_FUZZ_PROBE", -1) < 0) {
      std::filesystem::remove_all(folder_);
    } else {
      std::printf("files kept in %s\n", folder_.c_str());
    }
  }

  // The seeds, built by a child of their own, read into memory.
  void build_seeds() {
    const std::string dir = folder_ + "/seeds";
    std::filesystem::create_directory(dir);
    int fd = -1;
    const pid_t pid = start_child(&fd, dir + "/stderr", [&](int out) {
      const crash::Sender s(out);
      crash::Kernel k(dir, s);
      std::string failed = k.ok() ? "" : "kernel area";
      for (const SeedSpec& seed : seeds()) {
        if (failed.empty()) build_seed(k, seed, failed);
      }
      if (!failed.empty()) {
        s.send_text("seed build failed: " + failed);
        ::_exit(1);
      }
    });
    std::vector<char> bytes;
    char chunk[8192];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string log;
    for (const auto& m : crash::take_messages(bytes)) log += m.text() + "\n";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log << read_text(dir + "/stderr");
    for (const SeedSpec& seed : seeds()) {
      seed_files_.push_back(read_file(dir + "/" + seed.file));
      ASSERT_GE(seed_files_.back().size(), 4u * databank_page_bytes) << seed.file;
    }
  }

  static std::string read_text(const std::string& path) {
    const Bytes b = read_file(path);
    return {b.begin(), b.end()};
  }

  // Makes the damaged copy of probe n in `folder`.
  ProbeRun prepare(std::int64_t n, const std::string& folder) {
    ProbeRun r;
    r.probe = n;
    r.folder = folder;
    ProbeRandom random(seed_, static_cast<std::uint64_t>(n));
    r.seed = random.below(seeds().size());
    // One buffer serves every copy: the parent stays small, and so do its forks.
    Bytes& file = copy_;
    file.assign(seed_files_[r.seed].begin(), seed_files_[r.seed].end());
    std::vector<const Bytes*> others;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < seeds().size(); ++i) {
      if (i == r.seed) continue;
      others.push_back(&seed_files_[i]);
      names.emplace_back(seeds()[i].file);
    }
    r.damage = Damager(file, random, others, names).run();
    r.damage.text = std::string(seeds()[r.seed].file) + " " + r.damage.text;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    write_file(folder + "/" + seeds()[r.seed].file, file);
    return r;
  }

  void start(ProbeRun& r) const {
    const SeedSpec& seed = seeds()[r.seed];
    const std::string folder = r.folder;
    r.pid = start_child(&r.fd, r.folder + "/stderr", [&](int out) { run_probe(folder, seed, out); });
    r.deadline = Clock::now() + timeout_;
  }

  // The outcome of an ended probe, and for a failure or a refusal what it was; whether a
  // scan ended short of the table's records without an error in *short_scan.
  Outcome classify(const ProbeRun& r, std::string& detail, bool* short_scan) const {
    bool done = false;
    bool fatal = false;
    bool refused_open = false;
    bool refused = false;
    std::string first_error;
    for (const crash::Message& m : r.messages) {
      if (m.tag == probe_tag::done) done = true;
      if (m.tag == probe_tag::fatal) fatal = true;
      if (m.tag == probe_tag::short_scan) *short_scan = true;
      if (m.tag == probe_tag::error && m.words.size() >= 2) {
        const auto step = static_cast<Step>(m.words[0]);
        (step == Step::open ? refused_open : refused) = true;
        if (first_error.empty()) {
          first_error = std::string(step_names[static_cast<std::size_t>(step)]) + " " + std::to_string(m.words[1]);
        }
      }
      if (m.tag == probe_tag::wrong && m.words.size() >= 3 && detail.empty()) {
        detail = std::string(step_names[static_cast<std::size_t>(m.words[0])]) + " of table " +
                 std::to_string(m.words[2]) + (m.words[1] == wrong_order ? ": key out of order" : ": does not end");
      }
    }
    const std::string err = read_text(r.folder + "/stderr");
    const bool sanitizer = err.find("ERROR: AddressSanitizer") != std::string::npos ||
                           err.find("runtime error:") != std::string::npos;
    // The last two lines the kernel logged that are not empty: what it said last.
    auto last_log = [&] {
      std::string before;
      std::string line;
      for (const crash::Message& m : r.messages) {
        if (m.tag != crash::tag::log_line || m.text().find_first_not_of(' ') == std::string::npos) continue;
        before = std::exchange(line, m.text());
      }
      return before + " / " + line;
    };
    if (r.timed_out) {
      detail = "no end within the time limit; last logged: " + last_log();
      return Outcome::hang;
    }
    if (sanitizer || (!fatal && !done && WIFSIGNALED(r.status))) {
      const auto at = err.find("SUMMARY:");
      const auto rt = err.find("runtime error:");
      const auto from = rt != std::string::npos ? err.rfind('\n', rt) + 1 : at;
      detail = from != std::string::npos ? err.substr(from, err.find('\n', from) - from)
                                         : "signal " + std::to_string(WTERMSIG(r.status));
      return Outcome::crash;
    }
    if (fatal || !done) {
      detail = "last logged: " + last_log();
      return Outcome::fatal_stop;
    }
    if (!detail.empty()) return Outcome::silently_wrong;
    if (refused_open) {
      detail = first_error;
      return Outcome::refused_at_open;
    }
    if (refused) {
      detail = first_error;
      return Outcome::refused_in_operation;
    }
    std::ifstream after(r.folder + "/" + seeds()[r.seed].file, std::ios::binary);
    const bool restored = std::all_of(r.damage.changed.begin(), r.damage.changed.end(), [&](const Changed& c) {
      Bytes now(c.before.size());
      after.seekg(static_cast<std::streamoff>(c.offset));
      after.read(reinterpret_cast<char*>(now.data()), static_cast<std::streamsize>(now.size()));
      return after.gcount() == static_cast<std::streamsize>(now.size()) && now == c.before;
    });
    return restored ? Outcome::repaired : Outcome::clean;
  }

  // Runs probes [0, probes_) (or the one of TAVIK_FUZZ_PROBE), at most jobs_ at a time.
  void run_all() {
    const std::int64_t only = env_number("TAVIK_FUZZ_PROBE", -1);
    const std::int64_t first = only >= 0 ? only : 0;
    const std::int64_t end = only >= 0 ? only + 1 : probes_;
    std::vector<std::optional<ProbeRun>> slots(static_cast<std::size_t>(jobs_));
    std::int64_t next = first;
    for (;;) {
      for (std::size_t s = 0; s < slots.size() && next < end; ++s) {
        if (slots[s]) continue;
        slots[s] = prepare(next++, folder_ + "/slot" + std::to_string(s));
        if (only >= 0) std::printf("probe %lld: %s\n", static_cast<long long>(only), slots[s]->damage.text.c_str());
        start(*slots[s]);
      }
      std::vector<pollfd> polls;
      std::vector<std::size_t> which;
      auto wait = std::chrono::milliseconds(1000);
      const auto now = Clock::now();
      for (std::size_t s = 0; s < slots.size(); ++s) {
        if (!slots[s]) continue;
        polls.push_back({slots[s]->fd, POLLIN, 0});
        which.push_back(s);
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(slots[s]->deadline - now));
      }
      if (polls.empty()) break;
      ::poll(polls.data(), polls.size(), static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
      for (std::size_t i = 0; i < polls.size(); ++i) {
        ProbeRun& r = *slots[which[i]];
        bool ended = false;
        if ((polls[i].revents & (POLLIN | POLLHUP)) != 0) {
          char chunk[8192];
          const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
          if (n > 0) {
            r.bytes.insert(r.bytes.end(), chunk, chunk + n);
            for (crash::Message& m : crash::take_messages(r.bytes)) {
              if (only >= 0) print_message(m);
              r.messages.push_back(std::move(m));
            }
          } else {
            ended = true;
          }
        }
        if (!ended && !r.timed_out && Clock::now() >= r.deadline) {
          ::kill(r.pid, SIGKILL);
          r.timed_out = true;
        }
        if (!ended) continue;
        ::close(r.fd);
        ::waitpid(r.pid, &r.status, 0);
        finish(r);
        slots[which[i]].reset();
      }
    }
  }

  // A message of the probe of TAVIK_FUZZ_PROBE.
  static void print_message(const crash::Message& m) {
    if (m.tag == crash::tag::log_line) {
      std::printf("  log: %s\n", m.text().c_str());
      return;
    }
    std::printf("  message %d:", m.tag);
    for (const std::int32_t w : m.words) std::printf(" %d", w);
    std::printf("\n");
  }

  void finish(const ProbeRun& r) {
    std::string detail;
    bool short_scan = false;
    const Outcome o = classify(r, detail, &short_scan);
    ++counts_[static_cast<std::size_t>(o)];
    if (o == Outcome::refused_at_open || o == Outcome::refused_in_operation) ++refusals_[detail];
    if ((o == Outcome::clean || o == Outcome::repaired) && short_scan) ++short_scans_;
    if (const char* show = std::getenv("TAVIK_FUZZ_SHOW"); show != nullptr &&
        (detail == show || (std::string_view(show) == "short" && short_scan &&
                            (o == Outcome::clean || o == Outcome::repaired)))) {
      std::printf("shown: probe %lld: %s\n", static_cast<long long>(r.probe), r.damage.text.c_str());
    }
    if (is_failure(o)) {
      failures_.push_back({r.probe, o, r.damage.text + ": " + detail});
      std::printf("%s\n", describe(failures_.back()).c_str());
    }
    if (env_number("TAVIK_FUZZ_PROBE", -1) >= 0) std::printf("outcome: %s %s\n", outcome_names[static_cast<std::size_t>(o)], detail.c_str());
    if (++finished_ % 1000 == 0) std::printf("%lld probes done\n", static_cast<long long>(finished_));
    std::fflush(stdout);
  }

  // A failing probe and what reproduces it.
  std::string describe(const Failure& f) const {
    return "probe " + std::to_string(f.probe) + " (TAVIK_FUZZ_SEED=" + std::to_string(seed_) +
           " TAVIK_FUZZ_PROBE=" + std::to_string(f.probe) + "): " + outcome_names[static_cast<std::size_t>(f.outcome)] +
           ": " + f.text;
  }

  std::string table() const {
    std::ostringstream out;
    std::int64_t total = 0;
    for (const auto c : counts_) total += c;
    out << "damaged-file probes: " << total << " (seed " << seed_ << ")\n";
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "  %-26s %8lld\n", outcome_names[i], static_cast<long long>(counts_[i]));
      out << line;
    }
    out << "  of those repaired or clean, a scan short of records without an error: " << short_scans_ << "\n";
    out << "refusals, by the step that refused first and its code:\n";
    std::vector<std::pair<std::int64_t, std::string>> ranked;
    for (const auto& [what, n] : refusals_) ranked.emplace_back(n, what);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, what] : ranked) {
      char line[120];
      std::snprintf(line, sizeof line, "  %-40s %8lld\n", what.c_str(), static_cast<long long>(n));
      out << line;
    }
    return out.str();
  }

  std::string folder_;
  std::uint64_t seed_ = 0;
  std::int64_t probes_ = 0;
  std::int64_t jobs_ = 0;
  std::chrono::milliseconds timeout_{0};
  std::vector<Bytes> seed_files_;
  Bytes copy_;  // the damaged copy being made
  std::array<std::int64_t, static_cast<std::size_t>(Outcome::count)> counts_{};
  std::map<std::string, std::int64_t> refusals_;
  std::vector<Failure> failures_;
  std::int64_t short_scans_ = 0;
  std::int64_t finished_ = 0;
};

// Damage is refused or repaired: no probe crashes, stops, hangs or scans wrongly.
TEST_F(DamagedFileTest, DamageIsRefusedOrRepaired) {
  run_all();
  std::printf("%s", table().c_str());
  std::ostringstream failed;
  for (const Failure& f : failures_) failed << describe(f) << "\n";
  EXPECT_TRUE(failures_.empty()) << failures_.size() << " failing probes:\n" << failed.str();
}

}  // namespace
}  // namespace tavik::kernel::fuzz

// The crash test: a forked worker runs random single-user transactions (inserts, updates
// and deletes over three B-tree tables and LOBs made, replaced and deleted, commits of 1
// to 20 changes, some rolled back, logging on or off) and is killed with SIGKILL at a random moment, or stops
// at a write failure injected into the file layer. After each, a checker process reopens the databanks
// (restart and replay), verifies them and scans the tables, and the parent checks that
// every commit the worker reported is there, that the one commit in flight is there whole
// or not at all, that the verification finds no damage and that the scan agrees with the
// model replayed from the reported commits.
//
// Environment: TAVIK_CRASH_KILLS the number of kills (50), TAVIK_CRASH_FAULTS the number of
// injected failures (12), TAVIK_CRASH_DELAY_MS the longest wait before a kill (100),
// TAVIK_CRASH_TRANSACTIONS the most transactions of one worker (150: past the first trim of
// the commit set, so that a worker left to run trims it and then closes),
// TAVIK_CRASH_SEED the seed of the random choices (from the clock; printed); for a look
// at a failure, TAVIK_CRASH_TRACE copies the kernel's log lines to standard error and
// TAVIK_CRASH_KEEP keeps the databank files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "kernel/dkcxts/crash_test_support.h"
#include "runtime/files/io_faults.h"

namespace tavik::kernel::crash {
namespace {

using Clock = std::chrono::steady_clock;

// The value of a record that the checker found damaged (values written are not negative).
constexpr std::int32_t damaged = -2;
using std::chrono::milliseconds;

std::int32_t env_number(const char* name, std::int32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

// When the parent kills a child: never (it ends by itself), a delay after the child's
// start, or a delay after the child reported that its databanks are open.
struct KillPlan {
  enum class From : std::uint8_t { never, start, ready };
  From from = From::never;
  std::chrono::microseconds delay{0};
};

struct Outcome {
  std::vector<Message> messages;
  bool killed = false;     // by the plan
  bool timed_out = false;  // killed because it ran too long
  int status = 0;          // of waitpid
};

// The worker's report: the commits it saw end, the one in flight, and a failure.
struct WorkerReport {
  std::vector<std::vector<Change>> committed;  // ended with status 0, in commit order
  std::optional<std::vector<Change>> in_flight;
  std::int32_t serials = 0;
  std::string failure;           // a failed step (not an injected one)
  std::int32_t end_failure = 0;  // status of an end that failed
  std::vector<std::string> log;
  // Every transaction the worker began to end, for the account of a failure.
  struct Ended {
    std::int32_t serial;
    bool commit;
    std::optional<std::int32_t> status;  // none: in flight
    std::vector<Change> changes;
  };
  std::vector<Ended> history;
};

// What the checker found.
struct CheckReport {
  Contents contents;
  std::vector<std::string> problems;
  std::vector<std::string> log;
  bool complete = false;
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TAVIK_BOOSTIO", "1", 1);  // a killed process loses nothing the kernel wrote
    char folder[] = "/tmp/tavik-crash-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    seed_ = static_cast<std::uint32_t>(
        env_number("TAVIK_CRASH_SEED", static_cast<std::int32_t>(Clock::now().time_since_epoch().count())));
    rng_.seed(seed_);
    std::printf("crash test seed %u (TAVIK_CRASH_SEED)\n", seed_);
    const Outcome made = run(KillPlan{}, [&](const Sender& s) { create(s); });
    ASSERT_EQ(made.status, 0) << describe(made.messages);
  }
  void TearDown() override {
    if (std::getenv("TAVIK_CRASH_KEEP") == nullptr) std::filesystem::remove_all(folder_);
  }

  // --- Children -------------------------------------------------------------------------------

  // Runs `body` in a forked child that reports through a pipe; kills it as planned.
  Outcome run(KillPlan plan, const std::function<void(const Sender&)>& body) const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      ::close(fds[0]);
      const Sender sender(fds[1]);
      body(sender);
      ::_exit(0);
    }
    ::close(fds[1]);
    Outcome out;
    std::vector<char> bytes;
    const auto start = Clock::now();
    std::optional<Clock::time_point> kill_at;
    if (plan.from == KillPlan::From::start) kill_at = start + plan.delay;
    const auto give_up = start + std::chrono::seconds(60);
    for (bool open = true; open;) {
      const auto now = Clock::now();
      auto until = give_up;
      if (kill_at && !out.killed) until = std::min(until, *kill_at);
      const auto wait = std::chrono::duration_cast<milliseconds>(until - now).count();
      pollfd p{fds[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(wait, 0)));
      if (ready > 0) {
        char chunk[8192];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) {
          open = false;
        } else {
          bytes.insert(bytes.end(), chunk, chunk + n);
          for (Message& m : take_messages(bytes)) {
            if (m.tag == tag::ready && plan.from == KillPlan::From::ready)
              kill_at = Clock::now() + plan.delay;
            out.messages.push_back(std::move(m));
          }
        }
      }
      const auto later = Clock::now();
      if (kill_at && !out.killed && later >= *kill_at) {
        ::kill(pid, SIGKILL);
        out.killed = true;
      }
      if (later >= give_up && !out.timed_out) {
        ::kill(pid, SIGKILL);
        out.timed_out = true;
      }
    }
    ::close(fds[0]);
    ::waitpid(pid, &out.status, 0);
    return out;
  }

  // Creates TRANSDB with its commit set, LOGDB with its log, and the user databank with
  // its tables; closes them.
  void create(const Sender& s) const {
    Kernel k(folder_, s);
    auto step = [&](const char* what, std::int32_t status) {
      if (status < 0) {
        s.send(tag::failed, {status});
        s.send_text(what);
        ::_exit(1);
      }
    };
    step("area", k.ok() ? 0 : -1);
    step("TRANSDB", k.create_databank("TRANS", databank_id::transdb, 200));
    step("commit set",
         k.create_table(databank_id::transdb, seq::table_type * 10 + 1, ws::commit_set_table_id, 0, 0));
    step("TRANSDB close", Kernel::close_databank(databank_id::transdb));
    step("LOGDB", k.create_databank("LOG", databank_id::logdb, 100));
    step("log", k.create_table(databank_id::logdb, seq::table_type * 10 + 1, ws::restart::log_table, 0, 0));
    step("LOGDB close", Kernel::close_databank(databank_id::logdb));
    step("bank", k.create_databank("BANK", bank, 200));
    for (const TableShape& t : tables)
      step("table", k.create_table(bank, 11, t.id, key_bytes, t.record_bytes));
    step("LOB directory", k.create_table(bank, lob_directory::table_type * 10 + 1, lob_table,
                                         lob_directory::key_bytes, lob_directory::record_bytes));
    step("bank close", Kernel::close_databank(bank));
  }

  // Opens the databanks as a start of the system does: TRANSDB first, then LOGDB when
  // logging is on, then the user databank (a logged one when logging is on).
  static std::int32_t open_all(Kernel& k, bool logging, const Sender* report) {
    auto note = [&](std::int32_t id, std::int32_t status) {
      if (report != nullptr) report->send(tag::opened, {id, status});
      return status;
    };
    constexpr std::int32_t logged_kind = 3;
    if (const std::int32_t s = note(databank_id::transdb, k.open_databank("TRANS", databank_id::transdb));
        s != 0)
      return s;
    if (logging) {
      if (const std::int32_t s = note(databank_id::logdb, k.open_databank("LOG", databank_id::logdb)); s != 0)
        return s;
    }
    return note(bank, k.open_databank("BANK", bank, logging ? logged_kind : 0));
  }
  static std::int32_t close_all(bool logging) {
    std::int32_t worst = Kernel::close_databank(bank);
    if (logging) worst = std::min(worst, Kernel::close_databank(databank_id::logdb));
    return std::min(worst, Kernel::close_databank(databank_id::transdb));
  }

  // The worker: random transactions over `view` (the contents it starts from) until it is
  // killed, an end fails, or `limit` transactions are done (then a clean close). With a
  // fault, the nth write from the first transaction on fails (short_bytes 0) or comes up
  // short; after the failed end the worker stops, closing the databanks first when
  // `close_after_failure`.
  void work(const Sender& s, Contents view, bool logging, std::uint32_t seed, std::optional<IoFault> fault,
            std::uint32_t nth, bool close_after_failure) const {
    Kernel k(folder_, s);
    bool armed = false;
    // A step that fails: with a fault armed, the fault's doing (the worker stops as a
    // crashed process would, or closes first); else a failure of the test.
    auto fail = [&](const char* what, std::int32_t status) {
      if (armed) {
        disarm_io_faults();
        if (close_after_failure) close_all(logging);
        ::_exit(0);
      }
      s.send(tag::failed, {status});
      s.send_text(what);
      ::_exit(1);
    };
    if (!k.ok()) fail("area", -1);
    if (const std::int32_t st = open_all(k, logging, nullptr); st != 0) fail("open", st);
    if (const std::int32_t st = k.open_for_work(logging); st != 0) fail("tables", st);
    s.send(tag::ready, {});
    if (fault) {
      armed = true;
      if (fault->error != 0) {
        arm_io_failure(IoKind::write, nth, fault->error);
      } else {
        arm_short_write(nth, fault->short_bytes);
      }
    }
    std::mt19937 rng(seed);
    const std::int32_t limit = transaction_limit_;
    for (std::int32_t serial = 1; serial <= limit; ++serial) {
      const bool commit = rng() % 10 != 0;
      const auto count = static_cast<std::int32_t>(rng() % 20 + 1);
      Contents mine = view;
      std::vector<Change> changes;
      std::vector<std::int32_t> words{serial, commit ? 1 : 0};
      if (const std::int32_t st = k.begin(); st != 0) fail("begin", st);
      std::vector<std::int32_t> lobs_touched;
      for (std::int32_t i = 0; i < count; ++i) {
        std::vector<Change> step;
        const auto lob = static_cast<std::int32_t>(rng() % (6 * lob_keys));
        if (lob < lob_keys &&
            std::find(lobs_touched.begin(), lobs_touched.end(), lob) == lobs_touched.end()) {
          // A LOB: made, deleted or replaced (once per transaction).
          lobs_touched.push_back(lob);
          const auto old = mine[lob_table].find(lob);
          if (old != mine[lob_table].end()) step.push_back({ws::code::erase, lob_table, lob, old->second});
          if (old == mine[lob_table].end() || rng() % 2 == 0) {
            step.push_back({ws::code::insert, lob_table, lob, serial * 32 + i});
          }
        } else {
          Change ch;
          ch.table = tables[rng() % tables.size()].id;
          ch.key = static_cast<std::int32_t>(rng() % keys_per_table);
          ch.value = serial * 32 + i;
          const bool present = mine[ch.table].contains(ch.key);
          ch.code = !present ? ws::code::insert : rng() % 2 == 0 ? ws::code::update : ws::code::erase;
          step.push_back(ch);
        }
        for (const Change& ch : step) {
          if (const std::int32_t st = k.change(ch); st != 0) fail("change", st);
          changes.push_back(ch);
          words.insert(words.end(), {ch.code, ch.table, ch.key, ch.value});
        }
        apply_changes(mine, step);
      }
      s.send(tag::intent, words);
      const std::int32_t st = k.end(commit);
      s.send(tag::ended, {serial, st});
      if (st != 0) fail("end", st);
      if (commit) view = std::move(mine);
    }
    disarm_io_faults();
    if (const std::int32_t st = close_all(logging); st != 0) fail("close", st);
  }

  // The checker: reopens, verifies every databank (full check, then data pages), scans the
  // tables and closes.
  void check(const Sender& s, bool logging) const {
    Kernel k(folder_, s);
    if (!k.ok()) {
      s.send(tag::failed, {-1});
      ::_exit(1);
    }
    if (open_all(k, logging, &s) != 0) ::_exit(0);
    std::vector<std::int32_t> ids{databank_id::transdb, bank};
    if (logging) ids.push_back(databank_id::logdb);
    for (const std::int32_t id : ids) s.send(tag::verified, {id, k.verify(id, false), k.verify(id, true)});
    for (const TableShape& t : tables) {
      const std::int32_t end =
          Kernel::scan(t.id, t.record_bytes, [&](std::int32_t key, std::int32_t value, bool intact) {
            s.send(tag::row, {t.id, key, value, intact ? 1 : 0});
          });
      s.send(tag::scanned, {t.id, end});
    }
    const std::int32_t end = k.scan_lobs([&](std::int32_t key, std::int32_t value, bool intact) {
      s.send(tag::row, {lob_table, key, value, intact ? 1 : 0});
    });
    s.send(tag::scanned, {lob_table, end});
    s.send(tag::closed, {close_all(logging)});
  }

  // --- Reading the reports --------------------------------------------------------------------

  static WorkerReport read_worker(const Outcome& o) {
    WorkerReport r;
    std::optional<std::vector<Change>> pending;
    bool pending_commit = false;
    for (const Message& m : o.messages) {
      if (m.tag == tag::intent) {
        pending.emplace();
        pending_commit = m.words[1] == 1;
        ++r.serials;
        for (std::size_t i = 2; i + change_words <= m.words.size(); i += change_words) {
          pending->push_back({m.words[i], m.words[i + 1], m.words[i + 2], m.words[i + 3]});
        }
        r.history.push_back({m.words[0], pending_commit, std::nullopt, *pending});
      } else if (m.tag == tag::ended) {
        if (!r.history.empty()) r.history.back().status = m.words[1];
        if (m.words[1] == 0) {
          if (pending_commit) r.committed.push_back(std::move(*pending));
          pending.reset();
        } else {
          r.end_failure = m.words[1];
        }
      } else if (m.tag == tag::failed) {
        r.failure = "status " + std::to_string(m.words[0]);
      } else if (m.tag == tag::log_line) {
        r.log.push_back(m.text());
      }
    }
    // A failed step names itself in the line after its status.
    if (!r.failure.empty() && !r.log.empty()) r.failure += ": " + r.log.back();
    if (pending && pending_commit) r.in_flight = std::move(pending);
    return r;
  }

  static CheckReport read_check(const Outcome& o) {
    CheckReport r;
    for (const Message& m : o.messages) {
      std::ostringstream p;
      switch (m.tag) {
        case tag::opened:
          if (m.words[1] != 0) p << "open of databank " << m.words[0] << ": " << m.words[1];
          break;
        case tag::verified:
          if (m.words[1] != 0 || m.words[2] != 0)
            p << "verification of databank " << m.words[0] << ": full check " << m.words[1] << ", data pages "
              << m.words[2];
          break;
        case tag::row:
          // A damaged record counts as a value no transaction wrote.
          if (!r.contents[m.words[0]].emplace(m.words[1], m.words[3] != 0 ? m.words[2] : damaged).second)
            p << "table " << m.words[0] << " key " << m.words[1] << " twice";
          break;
        case tag::scanned:
          if (m.words[1] != fetch_not_found)
            p << "scan of table " << m.words[0] << " ended with " << m.words[1];
          break;
        case tag::closed:
          if (m.words[0] != 0) p << "close: " << m.words[0];
          r.complete = true;
          break;
        case tag::failed:
          p << "checker failed: " << m.words[0];
          break;
        case tag::log_line:
          r.log.push_back(m.text());
          break;
        default:
          break;
      }
      if (!p.str().empty()) r.problems.push_back(p.str());
    }
    if (!o.killed && !r.complete)
      r.problems.push_back("the checker did not finish (status " + std::to_string(o.status) + ")");
    return r;
  }

  static std::string describe(const std::vector<Message>& messages) {
    std::string text;
    for (const Message& m : messages) {
      if (m.tag == tag::log_line) text += m.text() + "\n";
      if (m.tag == tag::failed) text += "failed: " + std::to_string(m.words.at(0)) + "\n";
    }
    return text;
  }

  // Differences between two contents, at most a few, each with the worker's changes of
  // that key.
  static std::string differences(const Contents& want, const Contents& got, const WorkerReport& report) {
    std::ostringstream out;
    std::int32_t shown = 0;
    std::vector<std::int32_t> ids{lob_table};
    for (const TableShape& t : tables) ids.push_back(t.id);
    for (const std::int32_t id : ids) {
      const TableShape t{id, 0};
      const auto w = want.contains(t.id) ? want.at(t.id) : std::map<std::int32_t, std::int32_t>{};
      const auto g = got.contains(t.id) ? got.at(t.id) : std::map<std::int32_t, std::int32_t>{};
      for (std::int32_t key = 0; key < keys_per_table && shown < 12; ++key) {
        const auto a = w.find(key);
        const auto b = g.find(key);
        const std::int32_t va = a == w.end() ? -1 : a->second;
        const std::int32_t vb = b == g.end() ? -1 : b->second;
        if (va != vb) {
          out << "\n  table " << t.id << " key " << key << ": want " << va << " found "
              << (vb == damaged ? "a damaged record" : std::to_string(vb)) << "; changes:";
          for (const auto& e : report.history) {
            for (const Change& ch : e.changes) {
              if (ch.table != t.id || ch.key != key) continue;
              out << " [" << e.serial << (e.commit ? " commit " : " rollback ")
                  << (e.status ? std::to_string(*e.status) : std::string("in flight")) << ": code " << ch.code
                  << " value " << ch.value << "]";
            }
          }
          ++shown;
        }
      }
    }
    return out.str();
  }

  static Contents without_empty(Contents c) {
    std::erase_if(c, [](const auto& t) { return t.second.empty(); });
    return c;
  }

  // One round: a worker (killed as planned, or stopped by the fault), then the checks.
  // False when a check failed (the failure is recorded).
  bool round(std::int32_t number, KillPlan plan, std::optional<IoFault> fault = std::nullopt,
             std::uint32_t nth = 0) {
    const bool logging = rng_() % 2 == 0;
    const std::uint32_t seed = rng_();
    // A short write leaves a torn page in the file: the worker lives on and closes, as a
    // process that is told of a failed write does. Stopping at it would leave the torn
    // page for the reopen, which the file format cannot repair (no page checksums).
    const bool close_after_failure = (fault && fault->error == 0) || rng_() % 2 == 0;
    const Outcome w =
        run(plan, [&](const Sender& s) { work(s, model_, logging, seed, fault, nth, close_after_failure); });
    const WorkerReport report = read_worker(w);
    std::ostringstream where;
    where << "round " << number << " (seed " << seed_ << ", logging " << (logging ? "on" : "off") << ", "
          << report.committed.size() << " commits reported, " << report.serials << " transactions";
    if (fault) {
      where << "; write " << nth << (fault->error != 0 ? " failed" : " short")
            << (close_after_failure ? ", closed after the failure" : ", stopped at the failure");
    }
    where << ")";
    if (!report.failure.empty() || w.timed_out) {
      ADD_FAILURE() << where.str() << ": the worker failed: " << report.failure << "\n"
                    << describe(w.messages);
      return false;
    }
    if (report.end_failure != 0 && !fault) {
      ADD_FAILURE() << where.str() << ": an end failed with " << report.end_failure;
      return false;
    }
    if (fault && report.serials < transaction_limit_) ++stopped_by_fault_;
    rounds_with_commits_ += report.committed.empty() ? 0 : 1;
    commits_ += static_cast<std::int32_t>(report.committed.size());

    // Now and then the first reopen is killed too: its restart must be repeatable.
    if (rng_() % 8 == 0) {
      const auto delay =
          std::chrono::microseconds(rng_() % (1000 * static_cast<std::uint32_t>(max_delay_ms_) + 1));
      run({KillPlan::From::start, delay}, [&](const Sender& s) { check(s, logging); });
    }
    const Outcome c = run(KillPlan{}, [&](const Sender& s) { check(s, logging); });
    CheckReport found = read_check(c);
    Contents want = model_;
    for (const auto& t : report.committed) apply_changes(want, t);
    Contents with_flight = want;
    if (report.in_flight) apply_changes(with_flight, *report.in_flight);
    const Contents got = without_empty(found.contents);
    want = without_empty(want);
    with_flight = without_empty(with_flight);
    std::string log = "the worker's log:\n";
    for (const auto& line : report.log) log += line + "\n";
    log += "the checker's log:\n";
    for (const auto& line : found.log) log += line + "\n";
    if (!found.problems.empty()) {
      std::string all;
      for (const auto& p : found.problems) all += p + "; ";
      ADD_FAILURE() << where.str() << ": " << all << "\n" << log << "files in " << folder_;
      return false;
    }
    if (got == want) {
      model_ = want;
    } else if (got == with_flight) {
      model_ = with_flight;
      ++in_flight_present_;
    } else {
      ADD_FAILURE() << where.str() << ": the tables do not hold the reported commits"
                    << (report.in_flight ? " (with or without the one in flight)" : "") << ":"
                    << differences(want, got, report)
                    << (report.in_flight
                            ? "\n with the one in flight:" + differences(with_flight, got, report)
                            : "")
                    << "\n"
                    << log;
      // The databanks are sound: the rounds go on from what they hold, so that one run
      // counts every such failure.
      model_ = got;
      ++wrong_contents_;
    }
    return true;
  }

  std::string folder_;
  std::uint32_t seed_ = 0;
  std::mt19937 rng_;
  Contents model_;
  std::int32_t max_delay_ms_ = std::max(1, env_number("TAVIK_CRASH_DELAY_MS", 100));
  std::int32_t rounds_with_commits_ = 0;
  std::int32_t commits_ = 0;
  std::int32_t in_flight_present_ = 0;
  std::int32_t wrong_contents_ = 0;
  std::int32_t transaction_limit_ = env_number("TAVIK_CRASH_TRANSACTIONS", 150);
  std::int32_t stopped_by_fault_ = 0;
};

TEST_F(CrashTest, KilledAtRandomEveryReportedCommitSurvives) {
  std::int32_t kills = env_number("TAVIK_CRASH_KILLS", 50);
  const auto started = Clock::now();
  std::int32_t i = 1;
  for (; i <= kills; ++i) {
    const auto delay =
        std::chrono::microseconds(rng_() % (1000 * static_cast<std::uint32_t>(max_delay_ms_) + 1));
    // One kill in ten strikes while the worker is still opening its databanks.
    const KillPlan plan{rng_() % 10 == 0 ? KillPlan::From::start : KillPlan::From::ready, delay};
    if (!round(i, plan)) break;
  }
  kills = std::min(i, kills);
  const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf(
      "crash test: %d kills in %.1f s, %d commits reported in %d rounds, %d in-flight commits found applied, "
      "%d rounds with wrong contents\n",
      kills, seconds, commits_, rounds_with_commits_, in_flight_present_, wrong_contents_);
  EXPECT_GT(rounds_with_commits_, 0);
}

TEST_F(CrashTest, AnInjectedWriteFailureLosesNoReportedCommit) {
  const std::int32_t faults = env_number("TAVIK_CRASH_FAULTS", 12);
  for (std::int32_t i = 1; i <= faults; ++i) {
    const std::uint32_t nth = rng_() % 60 + 1;
    const IoFault fault = i % 2 == 0 ? IoFault{EIO, 0} : IoFault{0, rng_() % 2047 + 1};
    if (!round(i, KillPlan{}, fault, nth)) break;
  }
  std::printf(
      "crash test: %d injected write failures, %d stopped the worker, %d rounds with wrong contents\n",
      faults, stopped_by_fault_, wrong_contents_);
}

}  // namespace
}  // namespace tavik::kernel::crash

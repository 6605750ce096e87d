// Code 104 (see the header).
#include "server/entry/restart.h"

#include <algorithm>
#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "runtime/platform/thread_vars.h"
#include "server/session/channels.h"
#include "server/session/system.h"
#include "services/engine/engine.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::entry::restart {
namespace {

namespace ub = exec::usr_block;
namespace sy = exec::sys;
namespace th = exec::thr;
namespace es = services::engine;
using services::stmtpool::w;

constexpr std::int32_t invalid_system = -19040;
constexpr std::int32_t end_keeping_files = 1;
// The connect block of the re-login: protocol levels 20..24, both texts of 128 bytes.
constexpr std::array<std::int32_t, 9> connect_header{73, 9, 0, 2, 0, 0, 128, 128, 0};
// Nine header words, 32 words of name and 32 of password: 9 + 32 + 32 = 73, which the first header
// word repeats.
constexpr std::int32_t connect_words = 73;

void status_to(std::int32_t system, std::int32_t status) {
  exec::rowlayer::Hold hold(&w(system, sy::s));
  w(system, sy::system_status) = status;
}

// Gives 0 both when the call fails and when it yields no positive record, so callers need only
// test for 0.
std::int32_t thread_record() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, 1);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

// Steps 4 and 5: the system databank and every thread record made anew.
std::int32_t reopen(std::int32_t system) {
  {
    // The hold ends with this block, so the reset words are written together under it and dsosy2
    // runs after its release.
    exec::rowlayer::Hold hold(&w(system, sy::s));
    w(system, sy::rvec) = 0;
    w(system, sy::gbs_action) = 4;
    w(system, sy::thr_count) = 0;
  }
  std::int32_t s[2] = {};
  dsosy2(s);
  if (s[0] != 0) return s[0];
  std::int32_t thr = 0;
  dsbth3(s, &thr);
  if (s[0] != 0) return s[0];
  for (std::int32_t t = w(system, sy::thr); t != 0; t = w(t, th::next)) {
    // dsbth3 has just handed back this record as thr, so the walk passes over it and gives
    // dsthr3_c the others.
    if (t == thr) continue;
    dsthr3_c(s, t);
    if (s[0] != 0) return s[0];
  }
  return 0;
}

// The system's start state after the database work began (or failed to): 0, -1 or -2 as
// the recovery classification gives it, and the recovery action.
std::int32_t started(std::int32_t system, std::int32_t& action) {
  std::int32_t s[2] = {};
  dsbeg2_c(s, w(system, sy::mode));
  if (s[0] == 0) {
    exec::rowlayer::Hold hold(&w(system, sy::s));
    w(system, sy::system_status) = es::system_status::running;
    w(system, sy::gbs_action) = 1;
    action = 1;
    return 0;
  }
  // The failure code goes into the system record before dsgbs2 runs; the action is then read from
  // that record, while the code returned stays the one from dsbeg2_c.
  w(system, sy::rvec) = s[0];
  std::array<std::int32_t, exec::recovery::words> recovery{};
  std::int32_t g[2] = {};
  dsgbs2(g, recovery.data());
  action = w(system, sy::gbs_action);
  return s[0];
}

}  // namespace
}  // namespace tavik::server::entry::restart

TAVIK_API void dxwrdb3(std::int32_t* r) {
  using namespace tavik::server::entry::restart;
  namespace ub = tavik::exec::usr_block;
  namespace sy = tavik::exec::sys;
  using tavik::services::stmtpool::w;
  // Whatever happens, the password does not outlive the request.
  struct Clear {
    std::int32_t* words;
    ~Clear() { std::fill_n(words, text_words, 0); }
  } clear{&r[password]};
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    r[0] = invalid_system;
    return;
  }
  const std::int32_t usr = r[1];
  // Read while the session still exists: dseuc3 ends it below, and the reconnect needs its
  // channel. Without a session the channel is 0.
  const std::int32_t channel = usr > 0 ? w(usr, ub::cha) : 0;
  std::array<std::int32_t, connect_words> login{};
  std::copy(connect_header.begin(), connect_header.end(), login.begin());
  std::copy_n(&r[user_name], text_words, &login[connect_header.size()]);
  // The name fills login words 9 to 40, the password words 41 to 72. This second copy of the
  // password is why login has a clearing guard of its own.
  std::copy_n(&r[password], text_words, &login[connect_header.size() + text_words]);
  struct ClearLogin {
    std::array<std::int32_t, connect_words>& words;
    ~ClearLogin() { words.fill(0); }
  } clear_login{login};

  status_to(system, tavik::services::engine::system_status::ending);
  std::int32_t s[2] = {0, usr};
  dseuc3(s);
  // Each ending step starts from a zero status, so an error from one neither reaches the next nor
  // stops the restart.
  s[0] = 0;
  dsend2_c(s, end_keeping_files);
  s[0] = 0;
  dseth3(s);
  if (const std::int32_t e = reopen(system); e != 0) {
    // The failing thread's own error words tell more than the error alone.
    if (const std::int32_t thr = thread_record(); thr != 0) {
      tavik::exec::copy_session_error_to_system(&w(thr + tavik::exec::thr::usr_start, 0), &w(system, 0));
    }
    w(system, sy::rvec) = e;
    status_to(system, tavik::services::engine::system_status::start_failed);
    r[0] = e;
    // The caller's old session has ended, so its number must not go back in the reply.
    r[1] = 0;
    return;
  }
  std::int32_t action = 0;
  const std::int32_t result = started(system, action);
  r[1] = 0;
  // With action 2 or 4 the caller gets the start result and no session. With another action the
  // connect runs even after a failed start, and its code replaces that result.
  if (action == 2 || action == 4) {
    r[0] = result;
    return;
  }
  // Word 0 carries the channel in and the result out; word 1 returns the new session.
  std::array<std::int32_t, 3> connect{channel, 0, 0};
  dsbuc3(connect.data(), login.data());
  r[0] = connect[0];
  r[1] = connect[1];
}

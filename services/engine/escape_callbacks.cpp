// The engine's call-backs of the escape-clause rewriter: the database name that the
// DATABASE() function reads, and the poster of translation errors into the session's
// diagnostics.
#include <algorithm>
#include <array>
#include <cstdint>

#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "types/escape/callbacks.h"

namespace {

// The diagnostic parameter of a translation error: text 1, the byte 0xFF, text 2.
constexpr std::int32_t escape_parameter_bytes = 200;
constexpr std::int32_t escape_error_severity = 3;

}  // namespace

// Needs no running engine: the name call-back looks up the system record at each call, so it may
// be registered before a system exists.
TAVIK_API void dsnasinit2_c(std::int32_t* status) {
  lrnassetdbnamefunc1_c(dsnasdatabasename1_c);
  lrnassetperror1_c(dsnasposterror2_c);
  status[0] = 0;
}

// Writes the name at buffer + *position and moves *position by the bytes written, while *length
// reports the whole name even when it was cut. With a 10-byte name, width 3 and capacity 20, six
// characters fit: *position grows by 18, *length is 30 and the status is nas_name_cut.
TAVIK_API void dsnasdatabasename1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position,
                                    std::int32_t capacity, std::int32_t* length, std::int32_t, std::int32_t width) {
  namespace en = tavik::services::engine;
  const std::int32_t system = en::system_record();
  // Without a system record dssec2 supplies the status; *position and *length keep the caller's
  // values.
  if (system == 0) {
    std::array<std::int32_t, 2> s{0, 0};
    dssec2(s.data());
    status[0] = s[0];
    return;
  }
  // The stored length is brought into 0..name_bytes before it bounds the read of the name.
  const std::int32_t bytes = std::clamp(en::pw(system, tavik::exec::sys::dlen), 0, tavik::exec::name_bytes);
  const auto* name = reinterpret_cast<const std::uint8_t*>(&en::pw(system, tavik::exec::sys::database));
  const std::int32_t wide = width == 3 ? 3 : 1;
  // The division rounds down, so a national character is never written in part; a negative
  // capacity counts as no room.
  const std::int32_t fits = std::min(bytes, std::max(capacity, 0) / wide);
  std::uint8_t* out = buffer + *position;
  for (std::int32_t k = 0; k < fits; ++k) {
    // National characters are 3-byte big-endian code points.
    if (wide == 3) {
      *out++ = 0;
      *out++ = 0;
    }
    *out++ = name[k];
  }
  *position += fits * wide;
  *length = bytes * wide;
  status[0] = fits < bytes ? tavik::nas_name_cut : 0;
}

// Joins both texts into one parameter and returns the result that dsrep2_c leaves in s[0]. Lengths
// 3 and 4 give 3 + 1 + 4 = 8 bytes.
TAVIK_API std::int32_t dsnasposterror2_c(std::int32_t session, std::int32_t error, std::int32_t position,
                                         const std::uint8_t* text1, std::int32_t length1, const std::uint8_t* text2,
                                         std::int32_t length2) {
  std::array<std::uint8_t, escape_parameter_bytes> parameter{};
  std::int32_t used = std::clamp(length1, 0, escape_parameter_bytes);
  std::copy_n(text1, used, parameter.begin());
  // Text 1 has precedence: at 200 bytes or more it fills the parameter, the separator is left out
  // and no room remains for text 2.
  if (used < escape_parameter_bytes) parameter[static_cast<std::size_t>(used++)] = 0xFF;
  const std::int32_t rest = std::clamp(length2, 0, escape_parameter_bytes - used);
  std::copy_n(text2, rest, parameter.begin() + used);
  used += rest;
  std::array<std::int32_t, 2> s{0, session};
  dsrep2_c(s.data(), position, error, escape_error_severity, parameter.data(), 0, used);
  return s[0];
}

TAVIK_API void dsgetdgspc2(tavik::services::engine::PoolAllocator* routine) { *routine = dgspa2_c; }

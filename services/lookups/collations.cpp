// Collation loads (dscol2_c): the definition texts of collations, read in pieces through the
// collation statement (internal statement -200), compiled into the collation pool.
//
// Choices:
// - A piece is placed behind the characters already there, in the order of the pieces; only
//   the characters that fit the definition's length are placed, so a piece that reaches
//   past it cannot write past the buffer.
// - Mode 1 for a collation without rows answers -19007: the catalog names a collation it
//   has no definition of.
// - The text buffers are SQL-pool records, so that an exhausted pool answers -11002.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/lookups/lookup_support.h"
#include "services/lookups/lookups.h"
#include "services/stmtobj/statement_objects.h"
#include "types/collation/collation_pool.h"

namespace tavik::services::lookups {
namespace {

constexpr std::int32_t collation_id = -200;
constexpr std::int32_t national_bytes = 3;
// Mode 3 keeps a buffer of this many characters; a definition longer than one piece comes
// in several rows.
constexpr std::int32_t kept_characters = 2400;
constexpr std::int32_t piece_characters = 800;

namespace text_slot {
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t piece = 2;
inline constexpr std::int32_t length = 3;
inline constexpr std::int32_t text = 4;
}  // namespace text_slot

// A text buffer of n characters in the SQL pool, freed with the object.
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { release(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Room for `characters` characters (at least one): false when the pool is exhausted.
  bool reserve(std::int32_t characters) {
    characters = std::max(characters, 1);
    if (characters <= capacity_) return true;
    release();
    dgspa2_c(dbdyn2, &record_, national_bytes * characters);
    if (record_ == 0) return false;
    capacity_ = characters;
    return true;
  }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(&w(record_, 0)); }
  std::int32_t capacity() const { return capacity_; }

 private:
  void release() {
    if (record_ != 0) dgspc2_c(dbdyn2, &record_, 0);
    record_ = 0;
    capacity_ = 0;
  }
  std::int32_t record_ = 0;
  std::int32_t capacity_ = 0;
};

// One definition being collected.
struct Definition {
  std::int32_t id = 0;
  std::int32_t length = 0;  // characters
  std::int32_t filled = 0;
  bool open = false;

  // Places the row's piece behind what is there, as far as the definition reaches.
  void place(const InternalRun& run, Buffer& buffer) {
    const auto piece = run.varying(text_slot::text, national_bytes);
    if (!piece) return;
    const std::int32_t room = std::min(length, buffer.capacity()) - filled;
    const std::int32_t characters =
        std::min(static_cast<std::int32_t>(piece->size()) / national_bytes, std::max(room, 0));
    std::copy_n(piece->begin(), national_bytes * characters, buffer.bytes() + national_bytes * filled);
    filled += characters;
  }
  bool complete() const { return filled >= length; }
};

std::int32_t load(Definition& d, Buffer& buffer) {
  d.open = false;
  const std::int32_t r = cspload2_c(d.id, buffer.bytes(), d.filled);
  return r < 0 ? r : 0;
}

std::int32_t one_collation(InternalRun& run, std::int32_t id) {
  if (run.integer(1, id) != 0) return code::inconsistent;
  Buffer buffer;
  Definition d{id};
  for (std::int32_t r = run.start();; r = run.next()) {
    if (r != 0) return r;
    if (!run.delivered()) break;
    if (!d.open) {
      d.length = std::max(run.integer(text_slot::length).value_or(0), 0);
      if (!buffer.reserve(d.length)) return code::pool_exhausted;
      d.open = true;
    }
    d.place(run, buffer);
    if (d.complete()) return load(d, buffer);
  }
  return d.open ? load(d, buffer) : code::inconsistent;
}

std::int32_t all_collations(InternalRun& run) {
  if (run.integer(1, 0) != 0) return code::inconsistent;
  Buffer buffer;
  if (!buffer.reserve(kept_characters)) return code::pool_exhausted;
  Definition d;
  for (std::int32_t r = run.start();; r = run.next()) {
    if (r != 0) return r;
    if (!run.delivered()) break;
    if (run.integer(text_slot::piece) == 1) {
      d = Definition{run.integer(text_slot::id).value_or(0), std::max(run.integer(text_slot::length).value_or(0), 0), 0,
                     true};
      if (!buffer.reserve(d.length)) return code::pool_exhausted;
    }
    if (!d.open) continue;
    d.place(run, buffer);
    if (d.complete() || d.length <= piece_characters) {
      if (const std::int32_t e = load(d, buffer); e != 0) return e;
    }
  }
  return 0;
}

}  // namespace
}  // namespace tavik::services::lookups

using namespace tavik::services::lookups;

TAVIK_API void dscol2_c(std::int32_t* status, std::int32_t mode, std::int32_t id) {
  const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  const auto finish = [status](std::int32_t r) {
    if (r != 0) note_system_error(r);
    status[0] = r;
  };
  if (mode != collation_mode::one && mode != collation_mode::all) return finish(code::invalid_parameter);
  const std::int32_t session = system + tavik::exec::sys::usr_start;
  std::int32_t stm = 0;
  if (const std::int32_t r = load_internal(session, collation_id, stm); r != 0) return finish(r);
  InternalRun run(session, stm);
  const std::int32_t r = mode == collation_mode::one ? one_collation(run, id) : all_collations(run);
  std::array<std::int32_t, 3> release{0, session, stm};
  dsrst3(release.data());
  finish(r != 0 ? r : release[0]);
}

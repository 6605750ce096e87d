// Loading of MAE programs (see mae_program.h).
#include "exec/da2/mae_program.h"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/text/fingerprint.h"

namespace tavik::exec {

// Makes runnable programs out of code words that pass check_program, and keeps them in slots so
// that a repeated load can skip the check. CheckedPrograms::load looks in the key's own slot, then
// in the slot found last, then in the one the fingerprint index names, and runs the check only
// when all three fail. confirmed() is the short path that trusts a stamp and changes nothing. The
// handles given out share ownership of the whole kept record, and their count decides whether a
// slot's record may be reused.
MaeProgram::MaeProgram(Key, std::span<const std::int32_t> code, const ProgramStorage& storage,
                       std::vector<bool> starts)
    : code_(code), storage_(storage), starts_(std::move(starts)) {}

// Checks on each call and keeps nothing. The program stays null when the check's code is not 0,
// and the caller finds the reason in `check`.
LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage) {
  std::vector<bool> starts;
  LoadedProgram loaded{check_program(code, storage, &starts), nullptr};
  if (loaded.check.code == 0) {
    loaded.program = std::make_unique<const MaeProgram>(MaeProgram::Key{}, code, storage, std::move(starts));
  }
  return loaded;
}

namespace {

bool same_storage(const ProgramStorage& a, const ProgramStorage& b) {
  return a.data_bytes == b.data_bytes && a.constant_word == b.constant_word;
}

// The storage goes in with the words because the check depends on both. Equal fingerprints only
// suggest a candidate; same_program still compares the words.
std::uint64_t fingerprint_of(std::span<const std::int32_t> code, const ProgramStorage& storage) {
  const std::array<std::int32_t, 2> declared{storage.data_bytes, storage.constant_word};
  Fingerprint f;
  f.absorb({reinterpret_cast<const std::uint8_t*>(declared.data()), sizeof declared});
  f.absorb({reinterpret_cast<const std::uint8_t*>(code.data()), code.size_bytes()});
  return f.finish();
}

}  // namespace

// At least one slot, since keys and fingerprints are reduced modulo these sizes.
CheckedPrograms::CheckedPrograms(std::size_t slots)
    : slots_(std::max<std::size_t>(slots, 1)), checked_(slots_.size()) {}

// Returns a pointer into the slot itself, so it must be used before that slot is given another
// record.
const std::shared_ptr<CheckedPrograms::Kept>* CheckedPrograms::same_program(
    std::size_t at, std::span<const std::int32_t> code, const ProgramStorage& storage) const {
  const std::shared_ptr<Kept>& kept = slots_[at].kept;
  if (kept == nullptr || !kept->program.has_value() || !same_storage(kept->storage, storage) ||
      !std::ranges::equal(kept->code, code)) {
    return nullptr;
  }
  return &kept;
}

// Null means only that the slot cannot vouch for this key and stamp, not that the program is bad;
// load() can still find or check it.
std::shared_ptr<const MaeProgram> CheckedPrograms::confirmed(std::int32_t key,
                                                             std::span<const std::int32_t> code,
                                                             const ProgramStorage& storage,
                                                             std::uint64_t stamp) const {
  // The unsigned cast keeps a negative key in range: with 8 slots, key -1 becomes 4294967295 and
  // lands in slot 7.
  const Slot& slot = slots_[static_cast<std::uint32_t>(key) % slots_.size()];
  const Kept* kept = slot.kept.get();
  if (slot.key != key || kept == nullptr || !kept->program.has_value() ||
      !same_storage(kept->storage, storage) || !slot.confirmed(code, &stamp)) {
    return nullptr;
  }
  // The handle points at the program but owns the record around it, so the code words live as long
  // as the handle does.
  return {slot.kept, &*kept->program};
}

std::shared_ptr<const MaeProgram> CheckedPrograms::load(std::int32_t key, std::span<const std::int32_t> code,
                                                        const ProgramStorage& storage, ProgramCheck* check,
                                                        const std::uint64_t* stamp) {
  const std::size_t at = static_cast<std::uint32_t>(key) % slots_.size();
  Slot& slot = slots_[at];
  const Kept* kept = slot.kept.get();
  if (slot.key == key && kept != nullptr && same_storage(kept->storage, storage)) {
    // The full comparison of the words is made only when the slot cannot confirm them more
    // cheaply.
    if (slot.confirmed(code, stamp) || std::ranges::equal(kept->code, code)) {
      slot.confirm(code, stamp);
      *check = {};
      return {slot.kept, &*kept->program};
    }
  }
  // Statements in a row often compile alike: the program found last is looked at before the
  // fingerprint is taken.
  const std::shared_ptr<Kept>* same = same_program(last_found_, code, storage);
  std::uint64_t fingerprint = 0;
  if (same == nullptr) {
    fingerprint = fingerprint_of(code, storage);
    const Checked& entry = checked_[fingerprint % checked_.size()];
    // The named slot may have taken another program since the entry was written, so its content is
    // compared again.
    if (entry.fingerprint == fingerprint) same = same_program(entry.slot, code, storage);
  }
  if (same != nullptr) {
    // The key's slot shares the kept program, so that the key's next load finds it at once.
    if (slot.kept != *same) slot.kept = *same;
    slot.key = key;
    slot.confirm(code, stamp);
    last_found_ = at;
    *check = {};
    return {slot.kept, &*slot.kept->program};
  }
  ++checks_;
  // A kept program no handle holds any more lends its record and code words to the next
  // program of its slot: a statement compiled and run once leaves its slot free for the next.
  // Its start flags lend their storage to the new program's.
  std::shared_ptr<Kept> fresh;
  std::vector<bool> room;
  // A count of 1 also rules out other slots sharing the record, as the branch above lets them.
  if (slot.kept != nullptr && slot.kept.use_count() == 1) {
    fresh = std::move(slot.kept);
    if (fresh->program.has_value()) room = std::move(fresh->program->starts_);
    // The old program goes before the words it was built from are overwritten.
    fresh->program.reset();
  } else {
    fresh = std::make_shared<Kept>();
  }
  fresh->code.assign(code.begin(), code.end());
  fresh->storage = storage;
  std::vector<bool> starts;
  *check = check_program(fresh->code, storage, &starts, std::move(room));
  // After a refusal the slot is empty if its record was taken for reuse, and otherwise keeps its
  // old program. Index entries that still name an empty slot find nothing in same_program.
  if (check->code != 0) return nullptr;
  // Built over the record's own copy of the words, not the caller's. The record enters the slot
  // only after this, so a kept record has a program.
  fresh->program.emplace(MaeProgram::Key{}, fresh->code, storage, std::move(starts));
  slot.key = key;
  slot.kept = std::move(fresh);
  slot.confirm(code, stamp);
  // Overwrites whatever fingerprint had this place; the program displaced from the index costs at
  // most another check.
  checked_[fingerprint % checked_.size()] = {fingerprint, at};
  last_found_ = at;
  return {slot.kept, &*slot.kept->program};
}

}  // namespace tavik::exec

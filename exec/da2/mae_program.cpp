// Loading of MAE programs (see mae_program.h).
#include "exec/da2/mae_program.h"

#include <algorithm>
#include <utility>

namespace tavik::exec {

MaeProgram::MaeProgram(Key, std::span<const std::int32_t> code, const ProgramStorage& storage,
                       std::vector<bool> starts)
    : code_(code), storage_(storage), starts_(std::move(starts)) {}

LoadedProgram load_program(std::span<const std::int32_t> code, const ProgramStorage& storage) {
  std::vector<bool> starts;
  LoadedProgram loaded{check_program(code, storage, &starts), nullptr};
  if (loaded.check.code == 0) {
    loaded.program = std::make_unique<const MaeProgram>(MaeProgram::Key{}, code, storage, std::move(starts));
  }
  return loaded;
}

CheckedPrograms::CheckedPrograms(std::size_t slots) : slots_(std::max<std::size_t>(slots, 1)) {}

std::shared_ptr<const MaeProgram> CheckedPrograms::load(std::int32_t key, std::span<const std::int32_t> code,
                                                        const ProgramStorage& storage, ProgramCheck* check,
                                                        const std::uint64_t* stamp) {
  Slot& slot = slots_[static_cast<std::uint32_t>(key) % slots_.size()];
  const Kept* kept = slot.kept.get();
  if (slot.key == key && kept != nullptr && kept->storage.data_bytes == storage.data_bytes &&
      kept->storage.constant_word == storage.constant_word) {
    if (slot.confirmed(code, stamp) || std::ranges::equal(kept->code, code)) {
      slot.confirm(code, stamp);
      *check = {};
      return {slot.kept, &*kept->program};
    }
  }
  ++checks_;
  // A kept program no handle holds any more lends its record and code words to the next
  // program of its slot: a statement compiled and run once leaves its slot free for the next.
  // Its start flags lend their storage to the new program's.
  std::shared_ptr<Kept> fresh;
  std::vector<bool> room;
  if (slot.kept != nullptr && slot.kept.use_count() == 1) {
    fresh = std::move(slot.kept);
    if (fresh->program.has_value()) room = std::move(fresh->program->starts_);
    fresh->program.reset();
  } else {
    fresh = std::make_shared<Kept>();
  }
  fresh->code.assign(code.begin(), code.end());
  fresh->storage = storage;
  std::vector<bool> starts;
  *check = check_program(fresh->code, storage, &starts, std::move(room));
  if (check->code != 0) return nullptr;
  fresh->program.emplace(MaeProgram::Key{}, fresh->code, storage, std::move(starts));
  slot.key = key;
  slot.kept = std::move(fresh);
  slot.confirm(code, stamp);
  return {slot.kept, &*slot.kept->program};
}

}  // namespace tavik::exec

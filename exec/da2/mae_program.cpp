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
      return {slot.kept, kept->program.get()};
    }
  }
  ++checks_;
  // A kept program no handle holds any more lends its record and code words to the next
  // program of its slot: a statement compiled and run once leaves its slot free for the next.
  std::shared_ptr<Kept> fresh;
  if (slot.kept != nullptr && slot.kept.use_count() == 1) {
    fresh = std::move(slot.kept);
    fresh->program.reset();
  } else {
    fresh = std::make_shared<Kept>();
  }
  fresh->code.assign(code.begin(), code.end());
  fresh->storage = storage;
  LoadedProgram loaded = load_program(fresh->code, storage);
  *check = loaded.check;
  if (loaded.program == nullptr) return nullptr;
  fresh->program = std::move(loaded.program);
  slot.key = key;
  slot.kept = std::move(fresh);
  slot.confirm(code, stamp);
  return {slot.kept, slot.kept->program.get()};
}

}  // namespace tavik::exec

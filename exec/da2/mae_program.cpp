// Loading of MAE programs (see mae_program.h).
#include "exec/da2/mae_program.h"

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

}  // namespace tavik::exec

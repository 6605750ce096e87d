// Forward stub of the statement opener (forward_stubs.h).
#include "dictionary/images/forward_stubs.h"

#include <utility>

namespace tavik::images::stubs {
namespace {
OpenerHook opener_hook = nullptr;
}  // namespace

OpenerHook set_opener_hook(OpenerHook hook) { return std::exchange(opener_hook, hook); }

}  // namespace tavik::images::stubs

void dsost3(std::int32_t* block) {
  if (tavik::images::stubs::opener_hook == nullptr) {
    block[0] = 0;
    return;
  }
  tavik::images::stubs::opener_hook(block);
}

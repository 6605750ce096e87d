// The index of write dependents (see write_dependents.h). In the multi-user build the
// threads of the process share it under one mutex; the single-user build takes no lock.
#include "kernel/dkpags/write_dependents.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel::pool_detail {

namespace {

class DependentIndex {
 public:
  void add(std::int32_t dependent, std::int32_t named) {
    const auto hold = lock();
    follow_area();
    dependents_[named].push_back(dependent);
  }

  void remove(std::int32_t dependent, std::int32_t named) {
    const auto hold = lock();
    follow_area();
    const auto it = dependents_.find(named);
    if (it == dependents_.end()) return;
    std::vector<std::int32_t>& list = it->second;
    const auto at = std::find(list.begin(), list.end(), dependent);
    if (at == list.end()) return;
    *at = list.back();  // the order carries no meaning
    list.pop_back();
    if (list.empty()) dependents_.erase(it);
  }

  // Each BCB once: an entry left by an earlier area laid out at the same address (the
  // index follows the area by its address) can repeat a pair that is set again, and a
  // flush handed a page twice would hold it twice.
  std::vector<std::int32_t> of(std::int32_t named) {
    const auto hold = lock();
    follow_area();
    const auto it = dependents_.find(named);
    if (it == dependents_.end()) return {};
    std::vector<std::int32_t> list = it->second;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }

 private:
  std::unique_lock<std::mutex> lock() {
    return multi_user() ? std::unique_lock<std::mutex>(mutex_) : std::unique_lock<std::mutex>();
  }

  // A new kernel area starts with no dependencies: what was recorded for the last one goes.
  void follow_area() {
    if (area_ == dkshr1) return;
    dependents_.clear();
    area_ = dkshr1;
  }

  std::mutex mutex_;
  const std::int32_t* area_ = nullptr;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> dependents_;
};

DependentIndex& the_index() {
  static DependentIndex index;
  return index;
}

}  // namespace

void index_dependency(std::int32_t dependent, std::int32_t named) { the_index().add(dependent, named); }

void unindex_dependency(std::int32_t dependent, std::int32_t named) { the_index().remove(dependent, named); }

std::vector<std::int32_t> indexed_dependents(std::int32_t named) { return the_index().of(named); }

}  // namespace tavik::kernel::pool_detail

#include "runtime/parse/scanner_moves.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace tavik {

namespace {
// The character classes of a table set: 256 bytes, then the end of input.
constexpr std::int32_t moves_classes_of_chars = 257;
}  // namespace

ScannerMoves::ScannerMoves(const ScnTableSet& t) {
  std::int32_t classes = 0;
  for (std::int32_t c = 0; c < moves_classes_of_chars; ++c) classes = std::max(classes, t.chars[c] + 1);
  while ((1 << row_shift_) < classes) ++row_shift_;
  // The comb's entry for a state and class: a next state, or the state's final entry.
  const auto entry = [&t](std::int32_t s, std::int32_t cls) -> std::int32_t {
    const std::int32_t cell = t.tbase[s] + cls;
    return t.check[cell] == s ? t.value[cell] : t.tdefv[s];
  };
  std::int32_t states = 1;  // the start state, and every state a move reaches
  for (std::int32_t s = 0; s < states; ++s) {
    for (std::int32_t cls = 0; cls < classes; ++cls) states = std::max(states, entry(s, cls) + 1);
  }
  moves_.resize(static_cast<std::size_t>(states) << row_shift_);
  codes_.resize(static_cast<std::size_t>(states));
  for (std::int32_t s = 0; s < states; ++s) {
    codes_[static_cast<std::size_t>(s)] = t.rules[~t.tdefv[s]];
    const std::size_t row = static_cast<std::size_t>(s) << row_shift_;
    for (std::int32_t cls = 0; cls < (1 << row_shift_); ++cls) {
      // Columns past the last class pad the row; nothing reads them.
      const std::int32_t e = cls < classes ? entry(s, cls) : t.tdefv[s];
      moves_[row + static_cast<std::size_t>(cls)] = e >= 0 ? e << row_shift_ : e;
    }
  }
  // Blank classes: those on which the start state enters a skipping state that stays in itself
  // on them. Such a state must end on every other class, or a run ending in a class it goes on
  // with would be one longer token than the run and what follows it.
  std::vector<std::uint8_t> blank_class(static_cast<std::size_t>(classes), 0);
  for (std::int32_t cls = 0; cls < classes; ++cls) {
    const std::int32_t row = moves_[static_cast<std::size_t>(start_row + cls)];
    if (row < 0 || accepted_code(row) >= 0) continue;
    bool sound = true;
    for (std::int32_t other = 0; other < classes && sound; ++other) {
      const std::int32_t next = moves_[static_cast<std::size_t>(row + other)];
      const bool loops = next == row && moves_[static_cast<std::size_t>(start_row + other)] == row;
      sound = next < 0 || loops;
    }
    if (sound) blank_class[static_cast<std::size_t>(cls)] = 1;
  }
  for (std::size_t c = 0; c < blanks_.size(); ++c)
    blanks_[c] = blank_class[static_cast<std::size_t>(t.chars[c])];
  // One-character tokens: the state entered on the character ends with one final entry on
  // every class, the end of input's too.
  for (std::size_t c = 0; c < singles_.size(); ++c) {
    const std::int32_t row = moves_[static_cast<std::size_t>(start_row + t.chars[c])];
    if (row < 0) continue;
    const std::int32_t final_entry = moves_[static_cast<std::size_t>(row)];
    bool single = final_entry < 0;
    for (std::int32_t cls = 1; cls < classes && single; ++cls)
      single = moves_[static_cast<std::size_t>(row + cls)] == final_entry;
    if (single) singles_[c] = final_entry;
  }
}

const ScannerMoves& scanner_moves_of(const ScnTableSet& t) {
  // One entry per thread answers a scanner's repeated creation without the lock.
  thread_local const ScnTableSet* last_set = nullptr;
  thread_local const ScannerMoves* last_moves = nullptr;
  if (last_set == &t) return *last_moves;
  struct Made {
    const ScnTableSet* set;
    std::unique_ptr<const ScannerMoves> moves;
  };
  static std::mutex lock;
  static std::vector<Made> made;
  const std::scoped_lock hold(lock);
  auto it = std::find_if(made.begin(), made.end(), [&t](const Made& m) { return m.set == &t; });
  if (it == made.end()) it = made.insert(made.end(), Made{&t, std::make_unique<const ScannerMoves>(t)});
  last_set = &t;
  last_moves = it->moves.get();
  return *last_moves;
}

}  // namespace tavik

// The state of the host-language interface: the word area DYNDE3 that holds every record
// the interface creates, the common block decom3 with the process-wide words, the chain heads
// and the number of the interface lock, the lazy initialisation that makes both, and the
// small text helpers (trimmed copy, name hash) that the lookups share.
//
// Invariants: the area's base never moves (it grows by extension areas within one
// reservation), so a record index stays valid for the record's life; the common block and
// the area are touched only under the interface lock once the initialisation is done.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "client/hli/state_layout.h"
#include "runtime/platform/api.h"

namespace tavik::hli {

// One internal decimal limit in the numeric-limits bytes.
struct NumericLimit {
  std::int32_t offset;
  std::int32_t precision;
  std::int32_t scale;  // -1: floating
};

// The limits in the order they are made.
enum class Limit : std::int8_t {
  int_max, int_min, small_max, small_min,
  real_max, real_min, real_tiny, real_tiny_negative, real_zero,
  double_max, double_min, double_tiny, double_tiny_negative, double_zero,
  big_max, big_min,
};
inline constexpr std::int32_t limit_count = 16;
inline constexpr std::int32_t numeric_limit_bytes = 120;

// The common block of the interface (static, zero at load).
struct Decom3 {
  std::int32_t assembled_input_length;
  std::int32_t user_session;
  std::int32_t error_text_first;
  std::int32_t deferred_error;
  std::array<std::int32_t, 7> error_text_state;
  std::array<std::int32_t, statement_buckets> statement_heads;
  std::int32_t next_statement_identifier;
  std::int32_t pending_statement;
  std::int32_t ddl_generation;
  std::int32_t parameter_data;
  std::int32_t parameter_area;
  std::int32_t parameter_area_size;
  std::int32_t parameter_area_capacity;
  std::int32_t compile_reply_area;
  std::int32_t compile_reply_size;
  std::int32_t compile_request_area;
  std::int32_t compile_request_index;
  std::int32_t compile_request_size;
  std::int32_t message_buffer;
  std::int32_t message_buffer_size;
  std::int32_t error_text_area;
  std::int32_t error_text_size;
  std::int32_t state;
  std::int32_t pending_kind;
  std::uint8_t terminator;
  std::array<std::array<char, 20>, 7> message_words;
  std::int32_t descriptor_names;
  std::array<std::uint8_t, numeric_limit_bytes> numeric_limits;
  std::int32_t cursor_names;
  std::int32_t statement_names;
  char pad2;
  char pad1;
  std::int32_t module_counter;
  std::int32_t symbol_state;
  std::array<std::int32_t, 2130> symbol_area;
  std::int32_t interface_lock;
  std::int32_t diagnostics_area;
  std::int32_t diagnostics_size;
};

// The storage behind the accessors below, defined by state.cpp's initialisation alone. The
// accessors are inline: a fetched row goes through them a few dozen times.
namespace state_storage {
inline Decom3 common_block{};
// The state area lives as long as the process; only a fresh initialisation replaces it.
inline std::int32_t* area_base = nullptr;
inline std::uint64_t frees_in_area = 0;
// The interface record, checked once where the initialisation makes it and forgotten where it
// is released: nothing else moves or frees it, and every entry reads it many times a call.
inline std::int32_t* interface_at = nullptr;
}  // namespace state_storage

// The common block.
inline Decom3& decom3() { return state_storage::common_block; }
// The base of DYNDE3, null before the initialisation.
inline std::int32_t* dynde3() { return state_storage::area_base; }
// The first word of the record at `index` of DYNDE3.
inline std::int32_t* record(std::int32_t index) { return state_storage::area_base + (index - 1); }
// A zero-filled record of `bytes` bytes (rounded up to words), or 0 when the area is full.
std::int32_t allocate(std::int32_t bytes);
// Frees the record whose index is in `slot`; the slot receives the record's first word.
void release(std::int32_t& slot);
// Counts the records `release` freed and the area's fresh starts: while the count stays the
// same, the index of a record made by `allocate` and noted earlier still names that record.
inline std::uint64_t area_frees() { return state_storage::frees_in_area; }
// True when `index` names a record of the area whose word `self_at` holds the index.
inline bool valid_record(std::int32_t index, std::int32_t self_at = 0) {
  const std::int32_t* base = state_storage::area_base;
  return base != nullptr && index > header_words && index < base[0] && base[index - 1 + self_at] == index;
}
// The interface record, or null when the area has none.
inline std::int32_t* interface_record() { return state_storage::interface_at; }
// The limit's value and its three-word descriptor.
std::span<const std::uint8_t> limit_bytes();
std::array<std::int32_t, 3> limit_descriptor(Limit limit);

// Holds the interface lock of an entry after its lazy initialisation. `usable()` is false
// while the interface's state is below 0; the entry then answers with its own code.
class InterfaceEntry {
 public:
  InterfaceEntry();
  ~InterfaceEntry();
  InterfaceEntry(const InterfaceEntry&) = delete;
  InterfaceEntry& operator=(const InterfaceEntry&) = delete;
  bool usable() const { return usable_; }

 private:
  bool locked_ = false;
  bool usable_ = false;
};

// The bucket of a name's hash in a table of `heads` chain heads.
std::int32_t name_bucket(std::int32_t hash_value, std::int32_t heads = sub_area::name_table_heads);

}  // namespace tavik::hli

// Initialisation: mode 0 once per process, 1 afresh (after a fork), 2 the sub-areas again.
TAVIK_API void deini3_c(std::int32_t mode, std::int32_t unused);
// Initialisation afresh after a fork; status -11001 when it failed.
TAVIK_API void deipc4(std::int32_t* status);
// Sends the OPEN a statement deferred before the current connection or ident changes.
TAVIK_API void delop3_c(std::int32_t* status, std::int32_t statement);
// Trimmed copy of a padded text: mode 2 with pad character 2 and modes 1 and 3 with pad
// character 1; modes 2 and 3 store the trimmed length back.
TAVIK_API void detrm3_c(std::int32_t mode, char* target, const char* source, std::int32_t* length);
// The name hash of `count` bytes from `offset`.
TAVIK_API void hash_c(std::int32_t* result, const std::uint8_t* text, std::int32_t offset, std::int32_t count);
TAVIK_API void hash(std::int32_t* result, const std::uint8_t* text, const std::int32_t* offset,
                    const std::int32_t* count);
// Fills the message words of the common block.
TAVIK_API void debed3();

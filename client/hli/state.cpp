/*
 * Builds and tears down the word area and common block that the interface works on, and supplies
 * the trimming and hashing used for padded names. An entry object triggers the lazy
 * initialisation, which creates the interface lock, reserves the area, makes the interface record
 * in it, fills the numeric limits and then makes the error table and sub-areas. If a step of the
 * build fails, one cleanup path releases what exists and marks the state as failed. The
 * `initialised` flag is set after a complete build, so threads can skip the initialisation lock
 * once they see it. Records are addressed by 1-based word index, with 0 meaning none.
 */
#include "client/hli/state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>

#include "client/hli/level2_records.h"
#include "client/request/transport.h"
#include "runtime/platform/critical_section.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_text.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::hli {
namespace {

// The process-wide initialisation lock, valid before any other lock exists.
constexpr std::int32_t init_lock = 1;

// Set after build_state has succeeded and left false when it fails, so a later entry tries the
// initialisation again.
std::atomic<bool> initialised{false};

constexpr std::array<std::int32_t, limit_count> limit_precisions{10, 10, 5, 5, 7, 7, 7, 7, 7,
                                                                  16, 16, 16, 16, 16, 19, 19};

// Places the limits end to end, each taking precision / 2 + 2 bytes. Precisions 10, 10, 5 take 7,
// 7 and 4 bytes, so the first four offsets are 0, 7, 14 and 18.
constexpr std::array<NumericLimit, limit_count> limit_table = [] {
  std::array<NumericLimit, limit_count> t{};
  std::int32_t offset = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const std::int32_t p = limit_precisions[k];
    t[k] = {offset, p, k < 4 ? 0 : -1};  // the integer limits have no decimals
    offset += p / 2 + 2;
  }
  return t;
}();
// The last limit starts at 108 and takes 19 / 2 + 2 = 11 bytes, so 119 of the 120 bytes are used.
// A further limit or a higher precision needs a larger numeric_limit_bytes.
static_assert(limit_table.back().offset + limit_table.back().precision / 2 + 2 <= numeric_limit_bytes);

// The texts of the floating limits; the integer ones are made from integers.
constexpr std::array<std::string_view, limit_count> limit_texts{
    "", "", "", "", "1.0E38", "-1.0E38", "1.0E-38", "-1.0E-38", "0",
    "1.0E308", "-1.0E308", "1.0E-308", "-1.0E-308", "0", "9223372036854775807", "-9223372036854775808"};
// The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int before the
// sign is applied.
constexpr std::array<std::int32_t, 4> limit_integers{2147483647, -2147483647 - 1, 32767, -32768};

// The first four limits are converted from integers and the rest from text, since the last two
// exceed 32 bits and the others are floating. The first nonzero status ends the work, and
// build_state then fails.
bool make_limits() {
  Decom3& c = state_storage::common_block;
  for (std::size_t k = 0; k < limit_table.size(); ++k) {
    const auto desc = limit_descriptor(static_cast<Limit>(k));
    std::int32_t status = 0;
    if (k < limit_integers.size()) {
      mdrcxi_c(&status, c.numeric_limits.data(), desc.data(), limit_integers[k]);
    } else {
      const std::string_view text = limit_texts[k];
      mdrcxc_c(&status, c.numeric_limits.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
               static_cast<std::int32_t>(text.size()));
    }
    if (status != 0) return false;
  }
  return true;
}

// The position counts in words but the length in bytes.
void blank(std::int32_t* record, std::int32_t word, std::int32_t bytes) {
  std::memset(record + word, ' ', static_cast<std::size_t>(bytes));
}

// The sub-area slots of the common block, in the order they are made.
struct SubArea {
  std::int32_t Decom3::*slot;
  std::int32_t bytes;
};
constexpr std::array<SubArea, 8> sub_areas{{
    {&Decom3::compile_request_area, sub_area::compile_request},
    {&Decom3::compile_reply_area, sub_area::compile_reply},
    {&Decom3::parameter_area, sub_area::parameters},
    {&Decom3::error_text_area, sub_area::error_text},
    {&Decom3::diagnostics_area, sub_area::diagnostics},
    {&Decom3::descriptor_names, sub_area::name_table},
    {&Decom3::cursor_names, sub_area::name_table},
    {&Decom3::statement_names, sub_area::name_table},
}};

// Zeroes the indices and sizes without freeing a record, so fail_initialisation has to release the
// slots before it calls this.
void clear_sub_areas() {
  Decom3& c = state_storage::common_block;
  for (const SubArea& s : sub_areas) c.*s.slot = 0;
  c.compile_request_index = c.compile_request_size = c.compile_reply_size = 0;
  c.parameter_data = c.parameter_area_size = c.parameter_area_capacity = 0;
  c.error_text_size = c.diagnostics_size = 0;
  c.message_buffer = c.message_buffer_size = 0;
}

// Releases everything the initialisation made in the area; the state becomes -2.
void fail_initialisation() {
  Decom3& c = state_storage::common_block;
  if (state_storage::area_base != nullptr) {
    // Slots that were not yet made hold 0, which release skips, so this also serves a build that
    // stopped halfway through the table.
    for (const SubArea& s : sub_areas) release(c.*s.slot);
    release(c.message_buffer);
    if (std::int32_t* r = interface_record(); r != nullptr) {
      std::int32_t status[2]{};
      // The table's index is stored inside the interface record, so the table has to go before
      // that record is released below.
      if (r[iface::error_table] != 0)
        lrkillerrtable2(status, state_storage::area_base, &r[iface::error_table]);
      std::int32_t index = state_storage::area_base[interface_header_word];
      release(index);
    }
    state_storage::area_base[interface_header_word] = 0;
    state_storage::interface_at = nullptr;
  }
  clear_sub_areas();
  c.state = interface_state::failed;
}

// The sub-areas and the error table; false when the area is exhausted.
bool make_sub_areas() {
  Decom3& c = state_storage::common_block;
  std::int32_t* r = interface_record();
  // With the slots at 0 first, a failure further down leaves no old index for the cleanup to
  // release.
  clear_sub_areas();
  std::int32_t status[2]{};
  r[iface::error_table] = 0;
  lriniterrtable2(status, state_storage::area_base, &r[iface::error_table]);
  if (status[0] != 0) return false;
  lrlstderrtable2_c(status, state_storage::area_base, r[iface::error_table]);
  if (status[0] != 0) return false;
  for (const SubArea& s : sub_areas) {
    c.*s.slot = allocate(s.bytes);
    if (c.*s.slot == 0) return false;
  }
  c.compile_request_index = c.compile_request_area;
  c.compile_request_size = sub_area::compile_request;
  c.compile_reply_size = sub_area::compile_reply;
  record(c.compile_reply_area)[2] = sub_area::compile_reply / 4;
  c.parameter_area_size = sub_area::parameters;
  c.parameter_area_capacity = sub_area::parameters / 4;
  // Indices are 1-based, so adding 3 names the fourth word of the record; the three words before
  // it are not parameter data.
  c.parameter_data = c.parameter_area + 3;
  record(c.parameter_area)[0] = 3;
  c.error_text_size = sub_area::error_text;
  record(c.error_text_area)[0] = 3;
  record(c.error_text_area)[1] = sub_area::error_text / 4;
  c.diagnostics_size = sub_area::diagnostics;
  return true;
}

// Steps of a fresh initialisation under the interface lock; false on exhaustion.
bool build_state() {
  Decom3& c = state_storage::common_block;
  // This state is below 0, so the interface does not count as usable while the build runs.
  c.state = interface_state::initialising;
  debed3();
  debel3();
  c.statement_heads.fill(0);
  c.next_statement_identifier = first_statement_identifier;
  c.ddl_generation = 0;
  c.terminator = 0;
  c.pending_statement = 0;
  c.pending_kind = 0;

  // Forgotten before the area is freed, so that interface_record() cannot return a pointer into
  // released memory.
  state_storage::interface_at = nullptr;
  if (state_storage::area_base != nullptr) release_word_array(state_storage::area_base);
  // Counts the fresh start as well, so an index noted in the previous area no longer passes as
  // current by its area_frees() value.
  ++state_storage::frees_in_area;
  state_storage::area_base = reserve_word_array(initial_area_words);
  if (state_storage::area_base == nullptr) return false;
  std::int32_t size = initial_area_words;
  // A byte count of -1 sets up the area with `size` words, where a positive count allocates and 0
  // frees. A negative `size` afterwards means failure.
  lrspc2_c(state_storage::area_base, &size, -1);
  if (size < 0) return false;
  // The transport keeps the base too and must be told of each new area, as the old one has been
  // given back.
  client::set_connection_area(state_storage::area_base);

  c.user_session = 0;
  state_storage::area_base[interface_header_word] = 0;
  const std::int32_t index = allocate(iface::bytes);
  if (index == 0) return false;
  state_storage::area_base[interface_header_word] = index;
  std::int32_t* r = record(index);
  // valid_record compares this word with the index, so it must be written before the check. The
  // pointer is cached once the check has passed.
  r[iface::self] = index;
  if (!valid_record(index)) return false;
  state_storage::interface_at = r;
  r[iface::trace + 1] = -1;
  r[iface::os_error] = -1;
  blank(r, iface::connection_name, name_bytes);
  blank(r, iface::database_name, name_bytes);
  blank(r, iface::node_name, short_text_bytes);
  blank(r, iface::protocol_text, short_text_bytes);
  blank(r, iface::service_text, short_text_bytes);

  if (!make_limits()) return false;
  c.module_counter = 0;
  // Set before the sub-areas exist; if making them fails, fail_initialisation replaces it with the
  // failed state.
  c.state = interface_state::ready;
  c.pad1 = c.pad2 = ' ';
  return make_sub_areas();
}

}  // namespace

std::int32_t allocate(std::int32_t bytes) {
  std::int32_t index = 0;
  if (state_storage::area_base != nullptr) lrspc2_c(state_storage::area_base, &index, bytes);
  return index;
}

// The slot ends as 0 whether or not a record was freed, so releasing it twice does no harm.
void release(std::int32_t& slot) {
  if (slot != 0 && state_storage::area_base != nullptr) {
    lrspc2_c(state_storage::area_base, &slot, 0);
    ++state_storage::frees_in_area;
  }
  slot = 0;
}

// A view into the common block, not a copy; a fresh initialisation rewrites the bytes behind it.
std::span<const std::uint8_t> limit_bytes() { return state_storage::common_block.numeric_limits; }

// The offset counts from the start of limit_bytes(). For small_max, the third limit, the result is
// {14, 5, 0}.
std::array<std::int32_t, 3> limit_descriptor(Limit limit) {
  const NumericLimit& l = limit_table[static_cast<std::size_t>(limit)];
  return {l.offset, l.precision, l.scale};
}

InterfaceEntry::InterfaceEntry() {
  // The initialisation runs once; every later entry only reads its flag.
  if (!initialised.load(std::memory_order_acquire)) deini3_c(0, 0);
  // Returning here leaves `locked_` false, so the destructor does not release a lock that was not
  // taken.
  if (state_storage::common_block.state == interface_state::failed ||
      !initialised.load(std::memory_order_acquire))
    return;
  mdrtsb_c(state_storage::common_block.interface_lock);
  locked_ = true;
  // The state is read again under the lock, because it may have changed while this thread waited.
  usable_ = state_storage::common_block.state >= 0;
}

InterfaceEntry::~InterfaceEntry() {
  if (locked_) mdrtse_c(state_storage::common_block.interface_lock);
}

// The remainder is negated rather than the hash, since negating the smallest 32-bit value would
// overflow. With 100 heads, -201 leaves -1 and gives bucket 1; results run from 0 to heads - 1.
std::int32_t name_bucket(std::int32_t hash_value, std::int32_t heads) {
  const std::int32_t r = hash_value % heads;
  return r < 0 ? -r : r;
}

}  // namespace tavik::hli

void deini3_c(std::int32_t mode, std::int32_t /*unused*/) {
  using namespace tavik::hli;
  Decom3& c = state_storage::common_block;
  if (mode == 0 && initialised.load(std::memory_order_acquire)) return;
  // Takes no lock itself and leaves `initialised` as it is. After a failure here entries find the
  // failed state, and mode 0 does not rebuild; mode 1 does.
  if (mode == 2) {
    std::int32_t* r = interface_record();
    if (r == nullptr || !make_sub_areas()) fail_initialisation();
    return;
  }
  mdrtsb_c(init_lock);
  // A second thread that waited here finds the work done.
  if (mode == 0 && initialised.load(std::memory_order_acquire)) {
    mdrtse_c(init_lock);
    return;
  }
  std::int32_t lock = -1;
  std::int32_t os_word = -1;
  if (mdrtsa(&lock, &os_word) != 0 || lock < 0) {
    c.state = interface_state::failed;
    mdrtse_c(init_lock);
    return;
  }
  c.interface_lock = lock;
  // Taken inside the initialisation lock and held for the whole build; both are given back in
  // reverse order.
  mdrtsb_c(lock);
  // While a fresh initialisation runs, entries that see false go to deini3_c and wait at the
  // initialisation lock.
  initialised.store(false, std::memory_order_release);
  if (!build_state()) {
    fail_initialisation();
  } else {
    // The release store pairs with the acquire loads, so a thread that sees true also sees the
    // finished common block and area.
    initialised.store(true, std::memory_order_release);
  }
  mdrtse_c(lock);
  mdrtse_c(init_lock);
}

void deipc4(std::int32_t* status) {
  // Mode 1 ignores the flag and rebuilds everything. The status is the same for each cause of
  // failure, a lock that could not be made included.
  deini3_c(1, 0);
  *status = tavik::hli::state_storage::common_block.state == tavik::hli::interface_state::failed
                ? tavik::hli::hli_code::area_exhausted
                : 0;
}

void detrm3_c(std::int32_t mode, char* target, const char* source, std::int32_t* length) {
  // Both pad characters are zero until build_state sets them to blanks, so trimming blanks needs
  // the initialisation first.
  const tavik::hli::Decom3& c = tavik::hli::state_storage::common_block;
  const char pad = mode == 2 ? c.pad2 : c.pad1;
  const std::int32_t n = *length;
  if (n <= 0) {
    if (mode != 1) *length = 0;
    return;
  }
  const std::string_view text(source, static_cast<std::size_t>(n));
  const auto first = text.find_first_not_of(pad);
  if (first == std::string_view::npos) {
    if (mode != 1) *length = 0;
    return;
  }
  const auto last = text.find_last_not_of(pad);
  const auto kept = last - first + 1;
  // memmove lets target and source overlap, as in trimming in place. With "  ab c  " and length 8,
  // first is 2 and last is 5, so 4 characters move and 4 pads follow; no terminator is written.
  std::memmove(target, source + first, kept);
  std::memset(target + kept, pad, static_cast<std::size_t>(n) - kept);
  if (mode != 1) *length = static_cast<std::int32_t>(kept);
}

namespace {

// Names are hashed as fixed fields, mostly blanks. A blank's step, h = rotl(h ^ ' ', 5), is
// linear, so n of them make rotl(h, 5n) ^ blank_run[n mod 32], with all ones for every
// full 32: the 32 rotations of the blank's one bit cover every bit once.
constexpr std::uint32_t hash_rotation = 5;
constexpr std::size_t blank_run_period = 32;
// Entry n is what n blanks make of a hash of 0: run[1] is 0x400 and run[2] is 0x8400.
constexpr std::array<std::uint32_t, blank_run_period> blank_run = [] {
  std::array<std::uint32_t, blank_run_period> run{};
  for (std::size_t n = 1; n < run.size(); ++n)
    run[n] = std::rotl(run[n - 1] ^ std::uint32_t{' '}, hash_rotation);
  return run;
}();

}  // namespace

void hash_c(std::int32_t* result, const std::uint8_t* text, std::int32_t offset, std::int32_t count) {
  // The blanks at the end, eight at a time while they last.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020u;
  std::int32_t end = std::max(count, 0);
  // Stops at the first group of eight that is not all blank, leaving at most seven blanks for the
  // byte loop. memcpy is used because the text need not be aligned.
  for (std::uint64_t eight = 0; end >= 8; end -= 8) {
    std::memcpy(&eight, text + offset + end - 8, sizeof eight);
    if (eight != eight_blanks) break;
  }
  while (end > 0 && text[offset + end - 1] == ' ') --end;
  std::uint32_t h = 0x23FCFCAAu;
  for (std::int32_t k = 0; k < end; ++k) {
    std::uint8_t b = text[offset + k];
    if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
    // Sign extension makes a byte above 127 flip the upper 24 bits too: 0x80 enters as 0xFFFFFF80.
    // Existing hash values depend on this.
    h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
    h = std::rotl(h, hash_rotation);
  }
  if (const auto blanks = static_cast<std::uint32_t>(std::max(count, 0) - end); blanks > 0) {
    // For 33 blanks the hash rotates by 165 mod 32 = 5, then takes blank_run[1] and one
    // complement. For 64 the rotation is 0 and the two complements cancel, so the hash is
    // unchanged.
    h = std::rotl(h, static_cast<int>((hash_rotation * blanks) % blank_run_period)) ^
        blank_run[blanks % blank_run_period] ^ ((blanks / blank_run_period) % 2 != 0 ? ~std::uint32_t{0} : 0);
  }
  *result = static_cast<std::int32_t>(h);
}

void hash(std::int32_t* result, const std::uint8_t* text, const std::int32_t* offset, const std::int32_t* count) {
  hash_c(result, text, *offset, *count);
}

void debed3() {
  constexpr std::array<std::string_view, 7> words{"message", "warning", "error", "fatal error", "internal error",
                                                  "code", " in function"};
  auto& slots = tavik::hli::state_storage::common_block.message_words;
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The fields are padded with blanks to 20 characters and have no terminator, so readers must
    // go by the field's width.
    slots[k].fill(' ');
    std::ranges::copy(words[k], slots[k].begin());
  }
}

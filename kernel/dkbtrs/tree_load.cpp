// Whole-tree builds (see tree_load.h).
#include "kernel/dkbtrs/tree_load.h"

#include <algorithm>
#include <array>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"

namespace tavik::kernel::tree_load {

namespace {
// Rounds a byte length up to whole 32-bit words and adds one spare: 10 bytes give 13 / 4 = 3, plus
// 1, so 4 words; 0 bytes still give 1.
constexpr std::size_t words_for(std::int32_t bytes) { return static_cast<std::size_t>((bytes + 3) / 4 + 1); }
}  // namespace

// The block's key area takes the start key in and hands the record out, so it is sized for the
// longer of the two.
KeyOrderReader::KeyOrderReader(std::int32_t entry, std::int32_t check, std::int32_t key_length,
                               std::int32_t record_length)
    : block_(static_cast<std::size_t>(fetch_block::key) + words_for(std::max(key_length, record_length))) {
  block_[fetch_block::mode] = fetch_mode::at_or_after;
  block_[fetch_block::entry] = entry;
  block_[fetch_block::check] = check;
  block_[fetch_block::key_length] = key_length;
  block_[fetch_block::record_bytes] = record_length;
}

std::int32_t KeyOrderReader::next(const std::uint8_t*& record) {
  dkfet1(block_.data());
  const std::int32_t r = block_[fetch_block::mode];
  // The mode word carries the request in and the status out, so the status is saved first and the
  // request written again. Only the first call searches for a position; later ones step on from
  // it.
  block_[fetch_block::mode] = fetch_mode::next;
  record = reinterpret_cast<const std::uint8_t*>(&block_[fetch_block::key]);
  return r;
}

// The block is kept for the whole life of the load, and later steps change only the words they
// need. Until the first add() nothing is running, so destroying an unused Load makes no kernel
// call.
Load::Load(std::int32_t entry, std::int32_t check, std::int32_t key_length, std::int32_t record_length,
           std::int32_t data_page_bytes)
    : block_(static_cast<std::size_t>(load_block::record) + words_for(record_length)) {
  block_[load_block::entry] = entry;
  block_[load_block::check] = check;
  block_[load_block::key_length] = key_length;
  block_[load_block::record_length] = record_length;
  block_[load_block::page_bytes] = data_page_bytes;
}

Load::~Load() {
  if (running_) discard(load_mode::discard);
}

// Every record is formed in this same place inside the block, so the caller fills it anew before
// each add().
std::uint8_t* Load::record() { return reinterpret_cast<std::uint8_t*>(&block_[load_block::record]); }

void Load::discard(std::int32_t code) {
  // A negative code is handed on as the mode itself; a positive status cannot serve as one and
  // becomes the plain discard request.
  block_[load_block::mode] = code < 0 ? code : load_mode::discard;
  dkloa1(block_.data());
  running_ = false;
}

std::int32_t Load::add() {
  block_[load_block::mode] = load_mode::add;
  running_ = true;
  dkloa1(block_.data());
  const std::int32_t r = block_[load_block::mode];
  // The load is told its own error, which frees what it holds.
  if (r != 0) discard(r);
  // Stays true once one record has gone in, even if a later add fails. The table rewrite reads it
  // to tell an empty table, for which finish() is not called.
  loaded_ = loaded_ || r == 0;
  return r;
}

// Three kernel calls run in a fixed order on the one block: drain, merge, build. Each leaves its
// result in words the next one reads, so nothing may overwrite the page word between them.
std::int32_t Load::finish(std::int32_t build_mode, std::int32_t index_page_bytes, std::int32_t& duplicates,
                          bool refuse_duplicates) {
  duplicates = 0;
  block_[load_block::mode] = load_mode::drain;
  dkloa1(block_.data());
  if (const std::int32_t r = block_[load_block::mode]; r != 0) {
    discard(r);
    return r;
  }
  // A merge that fails before it starts leaves the drained load in place; one that fails
  // while merging names no load any more (its pages are left to the databank's
  // verification); one that fails at its end names the finished chain.
  const std::int32_t selection = block_[load_block::page];
  block_[load_block::mode] = 0;
  dkmrg1(block_.data());
  // Only a negative status is a failure here: zero or more is the number of records dropped for an
  // equal key, so 3 means three were dropped.
  if (const std::int32_t r = block_[load_block::mode]; r < 0) {
    // An unchanged page word shows that the merge never took over the load, which is then
    // discarded as a load. Otherwise the word names a finished chain or is 0, and discard_chain()
    // handles both.
    if (block_[load_block::page] == selection) {
      discard(r);
    } else {
      discard_chain();
    }
    running_ = false;
    return r;
  }
  // The merge has consumed the load, so the destructor must not discard it. From here each failing
  // path has to deal with the chain itself.
  running_ = false;
  duplicates = block_[load_block::mode];
  // The count is already in `duplicates`, so a caller that gets the refusal can still tell how
  // many records collided.
  if (refuse_duplicates && duplicates > 0) {
    discard_chain();
    return duplicate_status;
  }
  block_[load_block::mode] = build_mode;
  block_[load_block::index_page_bytes] = index_page_bytes;
  dkbin1(block_.data());
  const std::int32_t r = block_[load_block::mode];
  // A build refused before its walk leaves the chain to the caller; one whose root page
  // write went wrong may have recorded the tree, which then must stay.
  if (r != 0 && r != err::root_io_undefined) discard_chain();
  return r;
}

void Load::discard_chain() {
  // A page word of 0 means that no chain is named, as after a merge that broke off midway. A chain
  // is freed through the merge call, not the load call.
  if (block_[load_block::page] == 0) return;
  block_[load_block::mode] = load_mode::discard;
  dkmrg1(block_.data());
}

std::int32_t page_sizes(std::int32_t function, std::int32_t record_length, std::int32_t key_length,
                        std::int32_t& data_page_bytes, std::int32_t& index_page_bytes) {
  // Both given sizes are checked before either default is chosen, so a refusal leaves the caller's
  // values unchanged.
  for (const std::int32_t size : {data_page_bytes, index_page_bytes}) {
    if (size != 0 && dkbsv0_c(function, size) != 0) return err::block_size_unsupported;
  }
  if (data_page_bytes == 0) data_page_bytes = dkbsc0_c(record_length);
  // The index size follows from the length of a whole index entry, not from the bare key length.
  if (index_page_bytes == 0) index_page_bytes = dkbsc0_c(btree_page::index_entry_length(key_length));
  return 0;
}

std::int32_t read_tree(std::int32_t entry, Tree& tree) {
  table_detail::Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
  const std::int32_t word = table_detail::te(entry, table_entry::directory_word);
  const auto field = [&](std::size_t f) { return table_detail::record_field(root, word, f); };
  // The values are assigned by position, so their order must match the members of Tree. After an
  // error from the directory read, the caller's tree is untouched.
  tree = {field(tdr::root_page),     field(tdr::height),          field(tdr::key_length),
          field(tdr::record_length), field(tdr::data_page_bytes), field(tdr::index_page_bytes),
          field(tdr::type_digit),    field(tdr::compression)};
  return 0;
}

// Works from the figures saved by read_tree(), because the directory may already describe the new
// tree. It returns nothing: a failed drop is logged and does not undo the rewrite that came before
// it.
void drop_tree(std::int32_t function, std::int32_t databank, const Tree& tree, std::int32_t table_id) {
  // A height of 0 means there is no tree to free.
  if (tree.height == 0) return;
  std::array<std::int32_t, tree_block::words> t{};
  t[tree_block::databank] = databank;
  t[tree_block::key_length] = tree.key_length;
  t[tree_block::root_page] = tree.root;
  t[tree_block::height] = tree.height;
  t[tree_block::index_page_bytes] = tree.index_page_bytes;
  t[tree_block::data_page_bytes] = tree.data_page_bytes;
  t[tree_block::type_digit] = tree.type;
  t[tree_block::databank_id] = table_detail::dbce_word(databank, dbce::id);
  dkdrp0(t.data());
  if (t[tree_block::code] != 0) dkerr0_c(function, t[tree_block::code], report_error, &table_id, databank);
}

void release_replacement(std::int32_t entry) {
  std::int32_t replacement = 0;
  {
    // The replacement is read and cleared under one hold of the semaphore, so two callers cannot
    // both take the same entry. Giving it back happens after the hold ends.
    MultiUserHold lock(area::table_hash_semaphore);
    replacement = table_detail::te(entry, table_entry::replacement);
    table_detail::te(entry, table_entry::replacement) = 0;
  }
  // 0 means no replacement, and an entry that names itself must not be given back while its table
  // is in use.
  if (replacement > 0 && replacement != entry) {
    table_detail::give_back_replacement(replacement, table_detail::te(entry, table_entry::databank));
  }
}

// The list's length comes from its own segment count, so `types` must not be null and the count
// must be right before the copy.
std::int32_t attach_types(std::int32_t entry, std::int32_t check, const std::int32_t* types) {
  const std::int32_t words = key_desc::record_words(types[key_desc::segment_count]);
  std::vector<std::int32_t> b(static_cast<std::size_t>(attach_keys_block::description + words));
  b[attach_keys_block::entry] = entry;
  b[attach_keys_block::check] = check;
  std::copy(types, types + words, b.begin() + attach_keys_block::description);
  dkatc1(b.data());
  return b[attach_keys_block::result];
}

std::int32_t store_key_rows(std::int32_t entry, std::int32_t check, std::int32_t key_width,
                            const std::int32_t* types, std::int32_t collation) {
  // Without a list one word is still reserved for the count. It stays 0 from the vector's
  // initialization, which is how the block expresses a removal.
  const std::int32_t words = types != nullptr ? key_desc::record_words(types[key_desc::segment_count]) : 1;
  std::vector<std::int32_t> b(static_cast<std::size_t>(store_keys_block::count + words + 1));
  b[store_keys_block::mode] = change_mode::synchronous;
  b[store_keys_block::entry] = entry;
  b[store_keys_block::check] = check;
  b[store_keys_block::key_width] = key_width;
  if (types != nullptr) std::copy(types, types + words, b.begin() + store_keys_block::count);
  b[store_keys_block::collation] = collation;
  dkmtc1(b.data());
  return b[store_keys_block::mode];
}

}  // namespace tavik::kernel::tree_load

// The one road of every whole-tree build (index creation and rebuild, table rewrites,
// ALTER TABLE conversion): read a table in key order, form each new record, bulk-load it
// (bulk_load.h) and lay the index levels over the merged chain. Kernel helpers, not
// exported.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::kernel::tree_load {

// Reads the records of a table in key order from an all-zero key.
class KeyOrderReader {
 public:
  KeyOrderReader(std::int32_t entry, std::int32_t check, std::int32_t key_length, std::int32_t record_length);
  // 0 with the next record in `record` (record_length bytes, valid until the next call),
  // 4 (fetch_not_found) at the end, or the fetch's error.
  std::int32_t next(const std::uint8_t*& record);

 private:
  std::vector<std::int32_t> block_;
};

// The status of a build whose merge dropped records for an equal key when none may be
// dropped (a table's conversion): positive, and a failure for every caller.
inline constexpr std::int32_t duplicate_status = 6039;

// A bulk load into the new tree of table (entry, check).
class Load {
 public:
  Load(std::int32_t entry, std::int32_t check, std::int32_t key_length, std::int32_t record_length,
       std::int32_t data_page_bytes);
  // Discards a load still running (an early return never leaves its pages behind).
  ~Load();
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  // Where the next record is formed (record_length bytes).
  std::uint8_t* record();
  // Adds the record: 0, or the load's error (the load is then discarded).
  std::int32_t add();
  bool loaded() const { return loaded_; }
  // Drains, merges and builds the levels (dkbin1 with `build_mode`, the index page size
  // for the mode that writes every field); `duplicates` receives the records dropped for
  // an equal key. 0 or the first error.
  // With `refuse_duplicates` a merge that dropped records is not built: its chain is
  // freed and the result is `duplicate_status`.
  std::int32_t finish(std::int32_t build_mode, std::int32_t index_page_bytes, std::int32_t& duplicates,
                      bool refuse_duplicates = false);

 private:
  void discard(std::int32_t code);
  // Frees a merged leaf chain the block still names.
  void discard_chain();
  std::vector<std::int32_t> block_;
  bool loaded_ = false;
  bool running_ = false;
};

// Page sizes of a new tree: each given one must be a pool's (-76, reported under
// `function`), a 0 is chosen from the record or the key length. 0 or -76.
std::int32_t page_sizes(std::int32_t function, std::int32_t record_length, std::int32_t key_length,
                        std::int32_t& data_page_bytes, std::int32_t& index_page_bytes);

// The figures of a table's tree kept across a rebuild, for dropping it afterwards.
struct Tree {
  std::int32_t root = 0;
  std::int32_t height = 0;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t data_page_bytes = 0;
  std::int32_t index_page_bytes = 0;
  std::int32_t type = 0;
  std::int32_t compression = 0;
};
// Reads them from the table's directory record: 0 or an error.
std::int32_t read_tree(std::int32_t entry, Tree& tree);
// Frees the pages of a tree no directory record names any more; the error that ended the
// walk is logged under `function` (the pages left are the verification's).
void drop_tree(std::int32_t function, std::int32_t databank, const Tree& tree, std::int32_t table_id);

// Gives back the entry a table's open-table entry names as its replacement (a tree left
// over from an earlier rewrite, or its transaction cache), with its key description and,
// when it is marked dropped, its tree and directory record.
void release_replacement(std::int32_t entry);

// Attaches a copy of the type description list `types` to table (entry, check): a new
// tree is sorted under it. 0 or dkatc1's error.
std::int32_t attach_types(std::int32_t entry, std::int32_t check, const std::int32_t* types);

// Stores the type description list `types` as table (entry, check)'s key-description
// rows with collation value `collation`, or with `types` null removes its rows of that
// collation value (store_keys_block::remove_all: every row). 0 or dkmtc1's error.
std::int32_t store_key_rows(std::int32_t entry, std::int32_t check, std::int32_t key_width,
                            const std::int32_t* types, std::int32_t collation);

}  // namespace tavik::kernel::tree_load

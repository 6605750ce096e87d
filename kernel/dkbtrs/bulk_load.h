// Bulk load: records handed one at a time to dkloa1 are sorted by replacement selection
// into sorted runs of leaf-format pages in the target table's databank; dkmrg1 merges the
// runs into one chain of leaf pages in strictly ascending key order (records with equal
// keys are dropped and counted); dkbin1 lays the index levels over that chain and records
// the new root and height in the table's directory record.
//
// The load block, the selection page and the record area page below are the layouts this
// module shares with its callers and keeps in databank pages while a load runs; run pages
// and the leaf chain use the leaf page header of kernel/dkfnd0s/btree_page_layout.h, with
// one difference: word 1 of a run's first page links to the next run. Words are numbered
// from 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

namespace fn {
inline constexpr std::int32_t dkloa1 = 41;
inline constexpr std::int32_t dkmrg1 = 43;
inline constexpr std::int32_t dkbin1 = 7;
}  // namespace fn

// The caller's load block, from the first record to the build of the levels.
namespace load_block {
inline constexpr std::int32_t page = 0;  // selection page id while collecting; then the first leaf; 0 none
inline constexpr std::int32_t mode = 6;  // mode in, result out
inline constexpr std::int32_t entry = 10;
inline constexpr std::int32_t check = 11;
inline constexpr std::int32_t key_length = 12;
inline constexpr std::int32_t record_length = 13;
inline constexpr std::int32_t page_bytes = 14;        // run page size; 0 on the first call: the table's data page size
inline constexpr std::int32_t record = 16;            // the record being added
inline constexpr std::int32_t index_page_bytes = 16;  // dkbin1 in build_mode::all_fields
inline constexpr std::int32_t words = 17;             // plus the record's words
}  // namespace load_block

// Modes of dkloa1 (a negative mode discards) and of dkbin1.
namespace load_mode {
inline constexpr std::int32_t add = 0;
inline constexpr std::int32_t drain = 1;
inline constexpr std::int32_t discard = -1;
}  // namespace load_mode
namespace build_mode {
inline constexpr std::int32_t root_only = -2;   // only root and height
inline constexpr std::int32_t all_fields = 10;  // also the table's defining fields
}  // namespace build_mode

// The selection page (16384 bytes): the loser tree of the selection and of the merge.
namespace selection_page {
inline constexpr std::int32_t bytes = 16384;
inline constexpr std::int32_t record_area = 1;  // record area page (collecting); the next run to open (merge)
inline constexpr std::int32_t leaves = 2;       // N, the tree's slots or merge leaves
inline constexpr std::int32_t output = 3;       // the page being written, 0 before the first output
inline constexpr std::int32_t free_slot = 4;    // pair 0: the slot the next record goes into
inline constexpr std::int32_t run = 5;          // the run (merge step) being written; R after the drain
// Node j (1 <= j < N): the losing slot and its run number.
constexpr std::int32_t node_slot(std::int32_t j) { return 4 + 2 * j; }
constexpr std::int32_t node_run(std::int32_t j) { return 5 + 2 * j; }
inline constexpr std::int32_t max_slots = 2046;
inline constexpr std::int32_t max_leaves = 1023;
}  // namespace selection_page

// The record area page (the largest pool's page size): the records waiting in the tree.
namespace record_area_page {
inline constexpr std::int32_t first_run = 1;   // first page of the first sorted run
inline constexpr std::int32_t dropped = 2;     // records dropped so far for an equal key
inline constexpr std::int32_t spare = 3;       // until the first run starts: its first page id
inline constexpr std::int32_t first_slot_byte = 16;
}  // namespace record_area_page

// The merge plan for R sorted runs and a fan-in limit F: fan-in k, dummy runs D and
// merge steps S (the first D steps merge k - 1 runs, the others k).
struct MergePlan {
  std::int32_t fan_in = 0;
  std::int32_t dummies = 0;
  std::int32_t steps = 0;
};
MergePlan merge_plan(std::int32_t runs, std::int32_t fan_in_limit);

// Frees page `id` (of `bytes` bytes) of databank control entry `databank` when no buffer
// holds it: 0 or the freeing's error.
std::int32_t free_page_id(std::int32_t databank, std::int32_t id, std::int32_t bytes);

}  // namespace tavik::kernel

// One step of the collection: add a record, drain the selection, or discard the load.
TAVIK_API void dkloa1(std::int32_t* block);
// Merges the sorted runs into the leaf chain, or discards the leaf chain.
TAVIK_API void dkmrg1(std::int32_t* block);
// Builds the index levels over the leaf chain and records the new root and height.
TAVIK_API void dkbin1(std::int32_t* block);

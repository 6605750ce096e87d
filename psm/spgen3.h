// Shared services of the stored-routine compiler: lists of records, pool stacks and the
// walker over tree nodes, attribute records and symbols.
//
// A list is named by the index of the word that holds its head, so the list after record
// r and the list whose head word is r are the same thing. A pool stack is named by a pair
// of words: the index of its block (0: none yet) and the slot type 5 that the clean-up
// frees it by. Stack block: +0 capacity, +1 count, item i (from 1 at the bottom) at +(i+1).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Item kinds of a walk.
inline constexpr std::int32_t item_symbol = 1;
inline constexpr std::int32_t item_attribute = 2;
inline constexpr std::int32_t item_node = 3;

// Appends record e to the list whose head word is h; nothing for e = 0. A head index 0, a
// list that loops or one that already holds e is logged as an internal error and e is not
// appended.
TAVIK_API void spale3_c(MemPool* pool, std::int32_t h, std::int32_t e);

TAVIK_API void sppus3_c(std::int32_t* status, MemPool* pool, std::int32_t pair, std::int32_t value);
TAVIK_API std::int32_t sppop3_c(MemPool* pool, std::int32_t pair);
// i > 0: the i-th item from the bottom; i <= 0: the item -i places below the top.
TAVIK_API std::int32_t sprop3_c(MemPool* pool, std::int32_t pair, std::int32_t i);
TAVIK_API std::int32_t spsiz3_c(MemPool* pool, std::int32_t pair);
TAVIK_API void sprsp3_c(MemPool* pool, std::int32_t pair);
// Adds 1 to pool word w and answers the new value.
TAVIK_API std::int32_t spico3_c(MemPool* pool, std::int32_t w);

// One step of a walk. Before the first call the cursor holds the start item and its kind
// and the stamp is 0; each call leaves the next visited item and its kind in the cursor,
// or item 0 at the end of the walk. Modes:
//   1 everything, nodes in pre-order, a symbol's attributes followed once per walk;
//   2 symbols only, each once; 3 symbols once and symbol references;
//   4 as 1, cutting each symbol's attribute list as it is followed (full deletion);
//   5 nodes in post-order without their attribute lists, symbols not followed;
//   6 as 1, following a symbol's attributes only while its use count is 0.
TAVIK_API void sptra3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* item,
                        std::int32_t* kind, std::int32_t mode, std::int32_t* stamp);

// The nodes of a tree in the order of the walk's mode 5 (a node after its first and then its
// second operand, then the node it links to), on a stack of its own: a pass that takes every
// node pays no step of sptra3_c per node. The walk counter moves once, as for a walk of
// sptra3_c. The operands and the link of a node are read when the node is reached, before
// the nodes under it are handed out.
class NodesAfterOperands {
 public:
  NodesAfterOperands(MemPool* pool, std::int32_t ccb, std::int32_t first);
  // The next node; 0 once the walk has ended.
  std::int32_t next();

 private:
  MemPool* pool_;
  // Nodes still to be reached; a node whose operands were reached stands negated.
  std::vector<std::int32_t> pending_;
};

// Deletes the item and everything reachable from it: full = 1 everything (walk mode 4),
// else stopping at symbols still in use (mode 6). A symbol is freed when its use count is
// below 1.
TAVIK_API void spdal3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t item,
                        std::int32_t kind, std::int32_t full);
// The end-of-compile clean-up: the open attribute chains and declarations, the root
// symbol, then every resource slot of the control block by its type.
TAVIK_API void spcle3_c(MemPool* pool, std::int32_t ccb);
// The part of the clean-up a compile pool about to be given back whole still needs when
// no compile record holds a result descriptor: the program being generated, its data area
// and the program list's programs, which live in the SQL pool.
void free_outside_blocks(MemPool* pool, std::int32_t ccb);

// Name comparisons of symbols and references: 0 equal, else -1 or 1 (see each).
// spclb2_c: 1 for different lengths, else the byte comparison.
TAVIK_API void spclb2_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result);
// As spclb2_c; equal names also compare the symbols their first attributes refer to.
TAVIK_API void spclb3_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result);
// Two symbol references: -1 when they differ; when they agree, 0 if b denotes an alias
// (symbol type 36), else 1.
TAVIK_API void spclc3_c(MemPool* pool, std::int32_t a, std::int32_t b, std::int32_t* result);
// The first reference of role r on the chain from `list` that denotes symbol s, or 0.
TAVIK_API std::int32_t spcol3_c(MemPool* pool, std::int32_t s, std::int32_t list, std::int32_t r);
// Makes sure the list whose head word is h holds a reference to s with the role of s's
// symbol type.
TAVIK_API void spalc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t h,
                        std::int32_t s);

// The n-th record (from 1) of the identifier-part chain at CCB +56; 0 when it is shorter.
TAVIK_API std::int32_t spgid3_c(MemPool* pool, std::int32_t ccb, std::int32_t n);
// Frees the identifier-part chain and clears CCB +56, +112 and +188.
TAVIK_API void sprid3_c(MemPool* pool, std::int32_t ccb);

// Diagnostics of the routine text, collected in the list at CCB +18 in ascending order of
// position (CCB +120 + 1 at recording; equal positions in recording order).
// Records one diagnostic: a text of `length` bytes (kind 1) or of `length` national
// characters (kind 3, narrowed one byte per character); a negative length -m reserves
// min(m, 18) characters for an excerpt of the source, filled by spped3_c.
TAVIK_API void spbed3_c(MemPool* pool, std::int32_t ccb, std::int32_t code, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, std::int32_t kind);
// Records `code` with the dotted name of the identifier-part chain as its text.
TAVIK_API void spbcd3_c(MemPool* pool, std::int32_t ccb, std::int32_t code);
// Records `code` with the qualified name of the symbol the reference denotes as its text.
TAVIK_API void spbqd3_c(MemPool* pool, std::int32_t ccb, std::int32_t code, std::int32_t reference);
// Fills every reserved excerpt from the source text (national characters, `characters`
// long): the characters from the entry's position on, narrowed one byte per character
// and blank-padded where the text ends.
TAVIK_API void spped3_c(MemPool* pool, std::int32_t ccb, const std::uint8_t* source, std::int32_t characters);
// Hands the list to the session (CCB +78) as its statement diagnostics, in list order;
// stops at the first failure, whose status it leaves.
TAVIK_API void spced3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb);

}  // namespace tavik::psm

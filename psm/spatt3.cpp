/*
 * Allocates, finds, detaches, copies and frees the attribute records that hang on symbols and tree
 * nodes. A record is known by its word position in the pool, and 0 ends a chain. Because a
 * record's link is its word 0, a head word and a record can both stand for "the word before",
 * which is what lets the detaching code treat them alike. New records come from spbat3_c, which
 * sizes them by kind; sppta3_c and the copying routines go through it. A reference counts as one
 * use of its symbol: creating or copying it raises the count and spdat3_c lowers it, so a
 * reference removed in some other way leaves the count too high.
 */
#include "psm/spatt3.h"

#include <algorithm>
#include <array>

#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spgen3.h"
#include "psm/spmemc.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {

namespace {

// Words of each kind, indexed by kind; 0 for kinds that do not exist.
constexpr std::array<std::int32_t, 23> att_words = {0, 15, 8, 6, 23, 6, 14, 5, 4, 6, 6,
                                                    4, 4, 27, 5, 4, 4, 13, 21, 6, 0, 0, 4};


// Kinds missing here ignore the creation value: a kind 13 made with value 9 keeps 0 in its value
// word. Kinds 1 and 2 are missing because spbat3_c puts their value in other words before it asks.
bool att_takes_value(std::int32_t kind) {
  switch (kind) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 14:
    case 15:
    case 16:
    case 18:
      return true;
    default:
      return false;
  }
}

// Declared ahead because the two copy routines call each other, one round for each level of ROW
// nested in ROW.
std::int32_t att_copy_data_type(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t from);

// A new field chain for a copy of a ROW type: a new symbol per field of `fields` (a chain
// of references to field symbols), each with a copy of the field's data type.
std::int32_t att_copy_fields(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t fields) {
  std::int32_t head = 0;
  for (std::int32_t ref = fields; ref != 0; ref = rd(pool, ref, attribute::next)) {
    const std::int32_t field = rd(pool, ref, attribute::symbol);
    if (rd(pool, ref, attribute::kind) != attribute::reference || field == 0) continue;
    // Stays 0 for a field without a data type; its copy then gets no attributes.
    std::int32_t type = 0;
    spgsa3_c(pool, field, attribute::data_type, &type);
    std::int32_t copy = 0;
    const auto* name = reinterpret_cast<const std::uint8_t*>(address(pool, field, symbol::name));
    make_stored_symbol(status, pool, &copy, name, rd(pool, field, symbol::name_length),
                       rd(pool, field, symbol::routine), rd(pool, field, symbol::block), rd(pool, field, symbol::type));
    // The data type is the one attribute the new field symbol receives; other attributes of the
    // source field are not carried over.
    if (*status == 0 && type != 0) wr(pool, copy, symbol::attributes, att_copy_data_type(status, pool, ccb, type));
    std::int32_t new_ref = 0;
    if (*status == 0) spbat3_c(status, pool, 0, attribute::reference, &new_ref, copy);
    // The symbol made in this round is not on the chain yet, so it is deleted by itself and then
    // the chain built so far. Both deletions report into a status of their own, which keeps the
    // failure that brought us here for the caller.
    if (*status != 0) {
      if (copy != 0) {
        std::int32_t s = 0;
        spdal3_c(&s, pool, ccb, copy, item_symbol, 1);
      }
      std::int32_t s = 0;
      spdal3_c(&s, pool, ccb, head, item_attribute, 1);
      return 0;
    }
    if (head == 0) {
      head = new_ref;
    } else {
      // Appending at the tail keeps the fields in their source order, which is how a ROW's fields
      // are matched by position.
      std::int32_t tail = head;
      while (rd(pool, tail, attribute::next) != 0) tail = rd(pool, tail, attribute::next);
      wr(pool, tail, attribute::next, new_ref);
    }
  }
  return head;
}

// A copy of a data-type attribute with its link cleared; a ROW type gets fields of its
// own, so that the copy describes the same type at every level and can be deleted alone.
std::int32_t att_copy_data_type(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t from) {
  std::int32_t copy = 0;
  spbat3_c(status, pool, 0, attribute::data_type, &copy, 0);
  if (*status != 0) return 0;
  const std::int32_t* words = address(pool, from, 0);
  // Copies the whole record, including the link and the field chain. Both must be cleared right
  // after, or the copy would run on into the source's chain and share its fields.
  std::copy(words, words + att_words[attribute::data_type], address(pool, copy, 0));
  wr(pool, copy, attribute::next, 0);
  wr(pool, copy, attribute::type_fields, 0);
  if (rd(pool, from, attribute::type_code) == attribute::row_type_code) {
    const std::int32_t fields = att_copy_fields(status, pool, ccb, rd(pool, from, attribute::type_fields));
    if (*status != 0) {
      // Freeing the bare record is enough, since its field word is still 0 and att_copy_fields has
      // deleted what it had made.
      free_record(pool, copy);
      return 0;
    }
    wr(pool, copy, attribute::type_fields, fields);
  }
  return copy;
}

// The report of an attribute of no kind. Kept out of spbat3_c, which the parse calls for
// nearly every name and node: in line its message buffer made every call set up a frame.
[[gnu::noinline, gnu::cold]] void att_refuse_kind(std::int32_t* status, std::int32_t kind) {
  internal_error("SPBAT3: Invalid attribute type", kind);
  *status = status_internal;
}

}  // namespace

std::int32_t attribute_words(std::int32_t kind) {
  // The table ends at kind 22, so 23 and -1 fail the range test, while 20 and 21 pass it and yield
  // their 0 entry. Callers see the same answer for both.
  return kind >= 1 && kind < static_cast<std::int32_t>(att_words.size()) ? att_words[static_cast<std::size_t>(kind)] : 0;
}

// Makes one unlinked record; the caller must put it on a chain. For an invalid kind the output
// variable is left untouched, whereas running out of memory sets it to 0, so status has to be
// tested first.
void spbat3_c(std::int32_t* status, MemPool* pool, std::int32_t source, std::int32_t kind, std::int32_t* attribute,
              std::int32_t value) {
  const std::int32_t words = attribute_words(kind);
  if (words == 0) [[unlikely]] {
    att_refuse_kind(status, kind);
    return;
  }
  // The pool is asked for bytes and the table counts words of four: a data type of 15 words takes
  // 60 bytes.
  const std::int32_t a = new_record(pool, 4 * words);
  *attribute = a;
  if (a == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, a, attribute::kind, kind);
  wr(pool, a, attribute::source, source);
  if (kind == attribute::data_type) {
    wr(pool, a, attribute::type_code, value);
    wr(pool, a, attribute::type_length, -1);
  } else if (kind == attribute::reference) {
    wr(pool, a, attribute::role, 1);
    // A reference may be made without a symbol. Whoever fills the symbol word later must also
    // raise the symbol's use count, because spdat3_c will lower it.
    if (value != 0) {
      wr(pool, value, symbol::uses, rd(pool, value, symbol::uses) + 1);
      wr(pool, a, attribute::symbol, value);
    }
  } else if (att_takes_value(kind)) {
    wr(pool, a, attribute::value, value);
  }
  *status = 0;
}

void sppta3_c(std::int32_t* status, MemPool* pool, std::int32_t source, std::int32_t node, std::int32_t kind,
              std::int32_t value) {
  std::int32_t a = 0;
  spbat3_c(status, pool, source, kind, &a, value);
  if (*status == 0) spale3_c(pool, node + 4, a);
}

// The search includes the record at the cursor itself, so a caller that wants the next match must
// first step the cursor to that record's link.
void spgat2_c(MemPool* pool, std::int32_t* cursor, std::int32_t kind) {
  *cursor = first_attribute_of_kind(pool, *cursor, kind);
}

void spgsa3_c(MemPool* pool, std::int32_t symbol, std::int32_t kind, std::int32_t* attribute) {
  *attribute = symbol_attribute_of_kind(pool, symbol, kind);
}

void spgpa3_c(MemPool* pool, std::int32_t node, std::int32_t kind, std::int32_t* attribute) {
  *attribute = node_attribute_of_kind(pool, node, kind);
}

void spgat3_c(MemPool* pool, std::int32_t head, std::int32_t kind, std::int32_t* attribute, std::int32_t mode,
              std::int32_t which) {
  *attribute = 0;
  // An empty chain is reported as an internal error, while a chain that merely lacks the kind
  // quietly gives 0.
  if (rd(pool, head, 0) == 0) {
    internal_error("SPGAT3: Invalid attribute");
    return;
  }
  std::int32_t found = 0;
  std::int32_t found_before = 0;  // the word that links to the candidate
  for (std::int32_t before = head, a = rd(pool, head, 0); a != 0; before = a, a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) != kind) continue;
    found = a;
    found_before = before;
    // Without this stop the loop keeps overwriting the candidate and ends with the last match. For
    // kinds 1, 2, 1, 5 and a search for 1, which = 3 gives the first record and other values the
    // third.
    if (which == 3) break;
  }
  if (found != 0 && mode != 2) {
    wr(pool, found_before, 0, rd(pool, found, attribute::next));
    wr(pool, found, attribute::next, 0);
  }
  *attribute = found;
}

// Frees one record and moves the caller's variable on to its follower, so a loop until 0 deletes a
// chain. The predecessor's link is not repaired: the record must be at the head or already
// detached.
void spdat3_c(MemPool* pool, std::int32_t, std::int32_t* attribute) {
  const std::int32_t a = *attribute;
  if (a == 0) {
    internal_error("SPDAT3: Invalid attribute");
    return;
  }
  const std::int32_t kind = rd(pool, a, attribute::kind);
  if (kind == attribute::reference) {
    const std::int32_t s = rd(pool, a, attribute::symbol);
    if (s != 0) wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
  } else if (kind == attribute::sql_statement) {
    // What the statement record owns goes before the record itself, whose words hold the positions
    // needed to find it.
    free_record(pool, rd(pool, a, attribute::rewritten_text));
    std::int32_t block = rd(pool, a, attribute::result_descriptor);
    if (block != 0) {
      drop_statement_descriptor(pool, block);
      dgspc2_c(pool->space_base, &block, 0);
    }
  }
  *attribute = free_record(pool, a);
}

// Data types and references are copied with their contents. Records of other kinds come out with
// the same kind and order but without their values: a parameter mode of 1 becomes 0.
void spcoa3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t chain, std::int32_t* copy) {
  *copy = 0;
  *status = 0;
  std::int32_t tail = 0;
  for (std::int32_t a = chain; a != 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t kind = rd(pool, a, attribute::kind);
    std::int32_t n = 0;
    if (kind == attribute::data_type) {
      n = att_copy_data_type(status, pool, ccb, a);
    } else {
      // Passing 0 as the value keeps spbat3_c from counting a use; the use is counted below, once
      // the symbol word has been copied.
      spbat3_c(status, pool, 0, kind, &n, 0);
      if (*status == 0 && kind == attribute::reference) {
        const std::int32_t* words = address(pool, a, 0);
        std::copy(words, words + att_words[attribute::reference], address(pool, n, 0));
        wr(pool, n, attribute::next, 0);
        const std::int32_t s = rd(pool, n, attribute::symbol);
        if (s != 0) wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) + 1);
      }
    }
    if (*status != 0) {
      std::int32_t s = 0;
      spdal3_c(&s, pool, ccb, *copy, item_attribute, 1);
      *copy = 0;
      return;
    }
    if (tail == 0) {
      *copy = n;
    } else {
      wr(pool, tail, attribute::next, n);
    }
    tail = n;
  }
}

void spsymbolref3_c(MemPool* pool, std::int32_t chain, std::int32_t role, std::int32_t* reference) {
  std::int32_t a = chain;
  while (a != 0 && !(rd(pool, a, attribute::kind) == attribute::reference && rd(pool, a, attribute::role) == role)) {
    a = rd(pool, a, attribute::next);
  }
  *reference = a;
}

void spsymboltype3_c(MemPool* pool, std::int32_t chain, std::int32_t symbol_type, std::int32_t* reference) {
  std::int32_t a = chain;
  // The kind is tested first because the word read as a symbol has that meaning only in a
  // reference.
  while (a != 0 && !(rd(pool, a, attribute::kind) == attribute::reference &&
                     rd(pool, rd(pool, a, attribute::symbol), symbol::type) == symbol_type)) {
    a = rd(pool, a, attribute::next);
  }
  *reference = a;
}

}  // namespace tavik::psm

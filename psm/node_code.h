// The node being generated, as every node code generator of the routine compiler sees it:
// the compile's status, pool and control block, the program (which may move while code is
// emitted) and the node, with the few steps all of them take.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/spsem3.h"
#include "runtime/parse/memory_pool.h"

namespace tavik::psm {

struct NodeCode {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t* program;
  std::int32_t node;
  std::int32_t kind = 0;

  // Words of the control block and of the program.
  std::int32_t get(std::int32_t k) const { return rd(pool, ccb, k); }
  void put(std::int32_t k, std::int32_t v) const { wr(pool, ccb, k, v); }
  std::int32_t word(std::int32_t position) const { return rd(pool, *program, position); }
  void set_word(std::int32_t position, std::int32_t v) const { wr(pool, *program, position, v); }
  // The position the next instruction takes.
  std::int32_t here() const { return get(emit::next_position); }

  bool failed() const { return *status != 0; }
  // The compile's own records are inconsistent: an internal error (with its text, when
  // there is one).
  void fail(std::string_view text) const {
    if (!text.empty()) internal_error(text);
    *status = status_internal;
  }
  // A called routine failed: the compile ends for want of pool space, unless the routine
  // found the compile's own records inconsistent or refused the user's text as the semantic
  // pass does (a routine stored unchecked), whose status stands.
  void called_failed() const {
    if (*status != 0 && *status != status_internal && !is_check_status(*status))
      *status = status_out_of_memory;
  }

  // One instruction; nothing after a failure, which stays the compile's status.
  void emit(std::int32_t opcode, std::initializer_list<std::int32_t> operands) const {
    if (failed()) return;
    std::array<std::int32_t, operand_words> words{};
    std::size_t i = 0;
    for (const std::int32_t v : operands) words[i++] = v;
    spgci3_c(status, pool, ccb, program, opcode, words.data());
    called_failed();
  }
  // Fresh storage of the data area in `mode` (bytes or words): its offset, or -1 after a
  // failure.
  std::int32_t reserve(std::int32_t bytes, std::int32_t mode = emit::bytes_mode) const {
    std::int32_t at = 0;
    spall3_c(status, pool, ccb, program, &at, bytes, emit::data_area, mode);
    called_failed();
    return failed() ? -1 : at;
  }
  std::uint8_t* data_bytes() const { return reinterpret_cast<std::uint8_t*>(address(pool, get(emit::data), 0)); }
  // The node's first attribute of `attribute_kind`, or 0.
  std::int32_t attribute(std::int32_t attribute_kind) const {
    std::int32_t a = 0;
    spgpa3_c(pool, node, attribute_kind, &a);
    return a;
  }

  // Room for the operands of the longest instruction.
  static constexpr std::size_t operand_words = 16;
};

}  // namespace tavik::psm

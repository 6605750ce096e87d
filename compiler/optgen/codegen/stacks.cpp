// The code generator's stacks (stacks.h).
#include "compiler/optgen/codegen/stacks.h"

#include <algorithm>

#include "compiler/front/workspace/diagnostics.h"
#include "compiler/optgen/codegen/work_area.h"

namespace tavik::compiler::codegen {
namespace {

// Record n of a stack whose top is `top`: 0 the current one, 1 the one pushed last.
template <class Record, std::size_t N>
void stacks_peek(const Record& current, const std::array<Record, N>& stack, std::int32_t top, std::int32_t n,
                 std::int32_t* out, std::int32_t* flag) {
  *flag = 0;
  if (n == 0) {
    std::copy(current.begin(), current.end(), out);
  } else if (n >= 1 && n <= top + 1) {
    // The stack grows upwards, so n counts back from the top: with top = 2, n = 1 reads slot 2 and
    // n = 3 reads slot 0. An empty stack (top = -1) admits only n = 0.
    const Record& r = stack[static_cast<std::size_t>(top + 1 - n)];
    std::copy(r.begin(), r.end(), out);
  } else {
    *flag = -1;
  }
}

// The next slot of the scan queue's ring after `slot` (-1 stands for the last slot).
std::int32_t stacks_ring_next(std::int32_t slot) { return (slot + 1) % scan_queue_slots; }
// Advancing never yields -1, so a position that has not moved yet must be mapped to the last slot
// before it is compared with an advanced one.
std::int32_t stacks_ring_slot(std::int32_t slot) { return slot < 0 ? scan_queue_slots - 1 : slot; }

}  // namespace
}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
namespace cg = tavik::compiler::codegen;

void qbqini(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  w.query.fill(0);
  w.stacks.query_top = -1;
  // Set after the fill, which would otherwise leave 0 here instead of the -1 a new record starts
  // with.
  w.q(cg::query_word::join_top) = -1;
}

void qbqpsh(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  // Tested before the top moves, so a refused push leaves the stack and the current record as they
  // were.
  if (w.stacks.query_top + 1 >= cg::query_stack_limit) {
    tavik::compiler::limit_exceeded(*context, cg::err::query_stack);
  }
  w.query_stack[static_cast<std::size_t>(++w.stacks.query_top)] = w.query;
  // Read before the fill wipes the record; the nesting level is the one word that the fresh record
  // derives from its predecessor.
  const std::int32_t nesting = w.q(cg::query_word::nesting);
  w.query.fill(0);
  w.q(cg::query_word::nesting) = nesting + 1;
  w.q(cg::query_word::join_top) = -1;
}

// The saved record replaces the current one whole, so anything written to the current record since
// the matching push is lost unless the caller copied it out first.
void qbqpop(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.stacks.query_top < 0) tavik::compiler::internal_error(*context, "QBE: qbqpop", cg::err::query_underflow);
  w.query = w.query_stack[static_cast<std::size_t>(w.stacks.query_top--)];
}

// `out` needs room for a whole query record; it is left untouched when the flag comes back as -1.
void qbrqsk(CompileContext* context, std::int32_t n, std::int32_t* out, std::int32_t* flag) {
  const cg::WorkArea& w = cg::work_area(*context);
  cg::stacks_peek(w.query, w.query_stack, w.stacks.query_top, n, out, flag);
}

// Equal read and write positions mean an empty queue, so both restart at -1 together.
void qbsini(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  w.stacks.scan_top = -1;
  w.stacks.queue_write = -1;
  w.stacks.queue_read = -1;
  w.scan.fill(0);
}

void qbspsh(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.stacks.scan_top + 1 >= cg::scan_stack_limit) tavik::compiler::limit_exceeded(*context, cg::err::scan_stack);
  w.scan_stack[static_cast<std::size_t>(++w.stacks.scan_top)] = w.scan;
  const std::int32_t nesting = w.s(cg::scan_word::nesting);
  // Carried over unchanged, unlike the scan nesting: a further scan goes one level deeper but
  // stays at the same query level.
  const std::int32_t query_nesting = w.s(cg::scan_word::query_nesting);
  w.scan.fill(0);
  w.s(cg::scan_word::nesting) = nesting + 1;
  w.s(cg::scan_word::query_nesting) = query_nesting;
}

void qbspop(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.stacks.scan_top < 0) tavik::compiler::internal_error(*context, "QBE: qbspop", cg::err::scan_underflow);
  w.scan = w.scan_stack[static_cast<std::size_t>(w.stacks.scan_top--)];
}

void qbrssk(CompileContext* context, std::int32_t n, std::int32_t* out, std::int32_t* flag) {
  const cg::WorkArea& w = cg::work_area(*context);
  cg::stacks_peek(w.scan, w.scan_stack, w.stacks.scan_top, n, out, flag);
}

// The current record stays in place and the scan stack is not touched; later changes to the record
// do not reach the parked copy.
void qbssav(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  // The write position catching up with the read position means every slot holds a record
  // still to be read; one slot always stays free, so at most 255 wait.
  const std::int32_t slot = cg::stacks_ring_next(w.stacks.queue_write);
  // From a fresh queue, 255 saves fill slots 0 to 254; the next would take slot 255, where the
  // unmoved read position stands, and is refused.
  if (slot == cg::stacks_ring_slot(w.stacks.queue_read)) {
    tavik::compiler::limit_exceeded(*context, cg::err::scan_queue);
  }
  w.stacks.queue_write = slot;
  w.scan_queue[static_cast<std::size_t>(slot)] = w.scan;
}

void qbsres(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  if (cg::stacks_ring_slot(w.stacks.queue_write) == cg::stacks_ring_slot(w.stacks.queue_read)) {
    tavik::compiler::internal_error(*context, "QBE: qbsres", cg::err::queue_underflow);
  }
  // Both positions name the slot last used, so the read position advances before the copy, which
  // returns records in the order they were parked.
  w.stacks.queue_read = cg::stacks_ring_next(w.stacks.queue_read);
  w.scan = w.scan_queue[static_cast<std::size_t>(w.stacks.queue_read)];
}

// Lowering the top is enough: old entries remain in the array, but a push overwrites a slot before
// a pop can reach it.
void qbgini(CompileContext* context) { cg::work_area(*context).stacks.generation_top = -1; }

// `record` must supply `target_words` words. The set functions save the accumulator's target here
// before the argument is generated and pop it when they accumulate the row.
void qbgpsh(CompileContext* context, const std::int32_t* record) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.stacks.generation_top + 1 >= cg::generation_stack_limit) {
    tavik::compiler::limit_exceeded(*context, cg::err::generation_stack);
  }
  cg::TargetRecord& top = w.generation_stack[static_cast<std::size_t>(++w.stacks.generation_top)];
  std::copy(record, record + cg::target_words, top.begin());
}

void qbgpop(CompileContext* context, std::int32_t* out) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.stacks.generation_top < 0) {
    tavik::compiler::internal_error(*context, "QBE: qbgpop", cg::err::generation_underflow);
  }
  const cg::TargetRecord& top = w.generation_stack[static_cast<std::size_t>(w.stacks.generation_top--)];
  std::copy(top.begin(), top.end(), out);
}

/*
 * Sends compile requests by describing each as a constant row of word positions and handing it to
 * a shared runner. The functions ending in 4 pass the caller's record, source and result buffer to
 * run_stub4; those ending in 5 pass a context and a block to run_stub5. Both forms share a row, so
 * moving a position also changes what callers must place in that block.
 */
#include "client/request/compile_stubs.h"

#include "client/request/stub_frame.h"

namespace tavik::client {
namespace {

// The result buffer's three header words take 6 to 8, so the source starts at 9. The limit ends
// the result at the same total in each row that has one: 6 + 299993 = 299999 words. Reverse pairs
// are inclusive ranges: {6, 8} means words 6, 7 and 8.
constexpr StubRow compile_row_cpo{.code = 66, .in = 4, .fixed = 6, .out = 4, .buffer_at = 6, .buffer = BufferKind::out,
                                  .limit = 299993, .in_place = true, .reverse_sent = {{{2, 2}, {5, 5}, {6, 8}}},
                                  .reverse_reply = {{{2, 2}, {5, 5}}}, .reverse_reply_buffer = true, .source_at = 9,
                                  .reverse_sent_source = true};
constexpr StubRow compile_row_sdf{.code = 67, .in = 3, .fixed = 5, .reverse_sent = {{{2, 2}, {4, 4}}}};
// Two more input words than compile_row_cpo move the buffer to 8 and the source to 11, which
// lowers the limit by two.
constexpr StubRow compile_row_cos{.code = 69, .in = 6, .fixed = 8, .out = 4, .buffer_at = 8, .buffer = BufferKind::out,
                                  .limit = 299991, .in_place = true, .reverse_sent = {{{2, 2}, {5, 7}, {8, 10}}},
                                  .reverse_reply = {{{2, 2}, {5, 5}}}, .reverse_reply_buffer = true, .source_at = 11,
                                  .reverse_sent_source = true};
// Word 5 is not turned in the request, unlike in compile_row_cpo, but it is turned in the reply.
constexpr StubRow compile_row_cpm{.code = 85, .in = 3, .fixed = 6, .out = 4, .buffer_at = 6, .buffer = BufferKind::out,
                                  .limit = 299993, .in_place = true, .reverse_sent = {{{2, 2}, {6, 8}}},
                                  .reverse_reply = {{{2, 2}, {5, 5}}}, .reverse_reply_buffer = true, .source_at = 9,
                                  .reverse_sent_source = true};
constexpr StubRow compile_row_cpn = [] {
  StubRow row = compile_row_cpm;
  row.code = 118;
  return row;
}();

}  // namespace
}  // namespace tavik::client

namespace cq = tavik::client;

void dqcpo4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cq::run_stub4(cq::compile_row_cpo, r, b, {}, {}, s);
}
void dqcpo5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  cq::run_stub5(cq::compile_row_cpo, ctx, block, r);
}
void dqsdf4(std::int32_t* r) { cq::run_stub4(cq::compile_row_sdf, r, nullptr); }
void dqsdf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  cq::run_stub5(cq::compile_row_sdf, ctx, block, r);
}
void dqcos4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cq::run_stub4(cq::compile_row_cos, r, b, {}, {}, s);
}
void dqcos5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  cq::run_stub5(cq::compile_row_cos, ctx, block, r);
}
void dqcpm4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cq::run_stub4(cq::compile_row_cpm, r, b, {}, {}, s);
}
void dqcpm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  cq::run_stub5(cq::compile_row_cpm, ctx, block, r);
}
void dqcpn4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cq::run_stub4(cq::compile_row_cpn, r, b, {}, {}, s);
}
void dqcpn5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  cq::run_stub5(cq::compile_row_cpn, ctx, block, r);
}

/*
 * Turns the arguments of the utility calls into numbered requests and brings results back to the
 * caller. A constant row describes a request's layout: its code, the words taken from the caller's
 * record, where buffers sit and which words need byte reversal. A function pairs its row with the
 * caller's pointers as pieces and leaves the exchange to run_stub4, so row and pieces must agree
 * on positions.
 */
#include "client/request/utility_stubs.h"

#include "client/request/stub_frame.h"

namespace tavik::client {
namespace {

// Two header words precede the record in the request, so its 136 words end at 138, the fixed size
// in the rows that carry it whole.
constexpr std::int32_t utility_record_words = 136;
constexpr std::int32_t utility_c128 = 128;
constexpr std::int32_t utility_c256 = 256;

// Positions count words from the start of the request, while a piece's size is in bytes. The
// caller's words start at word 2, so two of them put the first piece at 4 and three put it at 5.
constexpr StubRow utility_row_cll{.code = 74, .in = 3, .fixed = 5, .out = 3};
// The reversal ranges include both ends: 4 to 9 are the six status words, 24 bytes.
constexpr StubRow utility_row_gbs{.code = 75, .in = 2, .fixed = 4, .reverse_reply = {{{2, 2}, {4, 9}}}};
constexpr StubRow utility_row_gds{.code = 76, .in = 2, .fixed = 7, .reverse_sent = {{{2, 2}, {4, 6}}},
                                  .reverse_reply = {{{2, 2}, {4, 6}}}};
constexpr StubRow utility_row_opl{.code = 78, .in = 3, .fixed = 8, .out = 3, .reverse_sent = {{{2, 2}, {5, 7}}}};
// The buffer's three header words take 4 to 6, so the outgoing source starts at 7.
constexpr StubRow utility_row_parser{.code = 91, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = BufferKind::out,
                                     .reverse_sent = {{{2, 2}, {4, 6}}}, .reverse_reply_buffer = true,
                                     .source_at = 7, .reverse_sent_source = true};
constexpr StubRow utility_row_wcrd{.code = 102, .in = utility_record_words, .fixed = 138, .out = 5,
                                   .reverse_sent = {{{2, 2}, {4, 9}}}, .reverse_reply = {{{2, 2}, {4, 6}}}};
constexpr StubRow utility_row_widb{.code = 103, .in = 2, .fixed = 38, .reverse_reply = {{{2, 2}, {4, 5}}}};
constexpr StubRow utility_row_wrdb{.code = 104, .in = 2, .fixed = 69, .out = 3, .credentials = true};
constexpr StubRow utility_row_wrfn{.code = 105, .in = 2, .fixed = 7, .reverse_sent = {{{2, 2}, {4, 6}}},
                                   .reverse_reply = {{{2, 2}, {4, 6}}}};
constexpr StubRow utility_row_wrsd{.code = 106, .in = utility_record_words, .fixed = 138,
                                   .reverse_sent = {{{2, 2}, {4, 9}}}};
constexpr StubRow utility_row_wrlr{.code = 107, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = BufferKind::out,
                                   .reverse_sent = {{{2, 2}, {5, 7}}}, .reverse_reply_buffer = true};
constexpr StubRow utility_row_wrlt{.code = 108, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = BufferKind::out,
                                   .reverse_sent = {{{2, 2}, {5, 7}}}, .reverse_reply_buffer = true, .source_at = 8,
                                   .reverse_sent_source = true};
constexpr StubRow utility_row_wsha{.code = 109, .in = 2, .fixed = 102, .reverse_sent = {{{2, 2}, {4, 5}}}};
constexpr StubRow utility_row_wudb{.code = 110, .in = 2, .fixed = 6, .reverse_sent = {{{2, 2}, {4, 5}}},
                                   .source_at = 6, .reverse_sent_source = true};
constexpr StubRow utility_row_wufn{.code = 111, .in = 2, .fixed = 69, .reverse_sent = {{{2, 2}, {4, 4}}}};

// The size is fixed whatever the text's length, so the caller's field must have that many readable
// bytes. The cast only fits the piece's pointer type; such a piece belongs in the in list, never
// among the results.
Piece utility_text(std::int32_t at, const char* text, std::int32_t bytes) {
  return {at, const_cast<char*>(text), bytes};
}

}  // namespace
}  // namespace tavik::client

namespace cu = tavik::client;

void dxcll4(std::int32_t* r) { cu::run_stub4(cu::utility_row_cll, r, nullptr); }
void dxgbs4(std::int32_t* r, std::int32_t* status_words) {
  const cu::Piece out[] = {{4, status_words, 24}};
  cu::run_stub4(cu::utility_row_gbs, r, nullptr, {}, out);
}
// The same three words are sent and then overwritten by the reply, so one list serves both
// directions.
void dxgds4(std::int32_t* r, std::int32_t* t) {
  const cu::Piece pieces[] = {{4, t, 12}};
  cu::run_stub4(cu::utility_row_gds, r, nullptr, pieces, pieces);
}
void dxopl4(std::int32_t* r, const std::int32_t* t) {
  const cu::Piece in[] = {{5, const_cast<std::int32_t*>(t), 12}};
  cu::run_stub4(cu::utility_row_opl, r, nullptr, in);
}
void dmparser4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cu::run_stub4(cu::utility_row_parser, r, b, {}, {}, s);
}
void dxwcrd4(std::int32_t* p) { cu::run_stub4(cu::utility_row_wcrd, p, nullptr); }
// Words 4 and 5 are kept for the two returned words, which is why the text starts at 6.
void dxwidb4(std::int32_t* r, const char* file, std::int32_t* words) {
  const cu::Piece in[] = {cu::utility_text(6, file, cu::utility_c128)};
  const cu::Piece out[] = {{4, words, 8}};
  cu::run_stub4(cu::utility_row_widb, r, nullptr, in, out);
}
// 128 bytes are 32 words, so the second text starts at 5 + 32 = 37 and ends at 69, the row's fixed
// size.
void dxwrdb4(std::int32_t* r, const char* first, const char* second) {
  const cu::Piece in[] = {cu::utility_text(5, first, cu::utility_c128), cu::utility_text(37, second, cu::utility_c128)};
  cu::run_stub4(cu::utility_row_wrdb, r, nullptr, in);
}
void dxwrfn4(std::int32_t* r, std::int32_t* t, char* names) {
  const cu::Piece in[] = {{4, t, 12}};
  const cu::Piece out[] = {{4, t, 12}, {7, names, cu::utility_c256}};
  cu::run_stub4(cu::utility_row_wrfn, r, nullptr, in, out);
}
void dxwrsd4(std::int32_t* p) { cu::run_stub4(cu::utility_row_wrsd, p, nullptr); }
void dxwrlr4(std::int32_t* r, std::int32_t* b) { cu::run_stub4(cu::utility_row_wrlr, r, b); }
void dxwrlt4(std::int32_t* r, const std::int32_t* s, std::int32_t* b) {
  cu::run_stub4(cu::utility_row_wrlt, r, b, {}, {}, s);
}
// The pieces point at the by-value parameters, which live until the call returns. The path's 256
// bytes are 64 words, from 38 up to the fixed size of 102.
void dxwsha4_c(std::int32_t* r, std::int32_t first, std::int32_t second, const char* name, const char* path) {
  const cu::Piece in[] = {{4, &first, 4}, {5, &second, 4}, cu::utility_text(6, name, cu::utility_c128),
                          cu::utility_text(38, path, cu::utility_c256)};
  cu::run_stub4(cu::utility_row_wsha, r, nullptr, in);
}
// The two values fill words 4 and 5, and the source follows directly at 6.
void dxwudb4_c(std::int32_t* r, std::int32_t first, std::int32_t second, const std::int32_t* s) {
  const cu::Piece in[] = {{4, &first, 4}, {5, &second, 4}};
  cu::run_stub4(cu::utility_row_wudb, r, nullptr, in, {}, s);
}
void dxwufn4_c(std::int32_t* r, std::int32_t value, const char* file) {
  const cu::Piece in[] = {{4, &value, 4}, cu::utility_text(5, file, cu::utility_c256)};
  cu::run_stub4(cu::utility_row_wufn, r, nullptr, in);
}

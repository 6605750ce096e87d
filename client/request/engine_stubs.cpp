/*
 * Describes engine requests as constant rows and sends them through two shared runners. A row
 * gives the code, the length of the fixed part in words, the start of a word buffer and the words
 * reversed in either direction. The exported routines pair a row with the caller's record, buffer
 * and fixed-length pieces for run_stub4 or run_stub5. Begin requests first get a copy of their row
 * sized to the text. The per-connection LOB requests bypass the runners: lob_exchange builds the
 * header itself and can be called again while the context is pending. A row and the piece
 * positions in its routines must change together.
 */
#include "client/request/engine_stubs.h"

#include <algorithm>
#include <array>

#include "client/request/context.h"
#include "client/request/request_block.h"
#include "client/request/stub_frame.h"
#include "runtime/platform/random_words.h"

namespace tavik::client {
namespace {

using enum BufferKind;

// Ranges give the first and last word, both included, so {4, 6} is w4, w5 and w6. Several rows
// share these constants, and the names spell out the words, so a request with a new layout needs
// its own range, not an edit here.
constexpr WordRanges w2 = {{{2, 2}}};
// An explicit empty list: row_end, row_bus and row_ess use it to state that no sent word is
// reversed.
constexpr WordRanges no_words = {};
constexpr WordRanges w2_w4 = {{{2, 2}, {4, 4}}};
constexpr WordRanges w2_w4_5 = {{{2, 2}, {4, 5}}};
constexpr WordRanges w2_w4_6 = {{{2, 2}, {4, 6}}};
constexpr WordRanges w2_w5_6 = {{{2, 2}, {5, 6}}};
constexpr WordRanges w2_w5_7 = {{{2, 2}, {5, 7}}};
constexpr WordRanges w2_w6_7 = {{{2, 2}, {6, 7}}};

// Each limit plus the word where its buffer starts gives 299999: 4 + 299995, 5 + 299994, 6 +
// 299993, 8 + 299991. Moving a row's buffer therefore means choosing the matching limit as well.
constexpr std::int32_t limit_w4 = 299995;
constexpr std::int32_t limit_w5 = 299994;
constexpr std::int32_t limit_w6 = 299993;
constexpr std::int32_t limit_w8 = 299991;
// Field sizes are in bytes but positions are in words: 20 bytes fill 5 words, so a field at w5 is
// followed by the next at w10.
constexpr std::int32_t name_field = 20;
// 128 bytes are 32 words: a name at w4 ends at w35.
constexpr std::int32_t long_name_field = 128;
// 64 bytes are 16 words, which gives the distance between the two reply fields: w9 to w25, and w36
// to w52.
constexpr std::int32_t result_field = 64;

// The session requests of old engines: the status record and its text from w6.
constexpr StubRow row_begin{.code = 35, .in = 4, .fixed = 6, .reverse_sent = {{{2, 5}}}};
// A fixed part of 2 words is w0 and w1 alone, so there is nothing after the code to reverse.
constexpr StubRow row_end{.code = 36, .fixed = 2, .reverse_sent = no_words};
// In rows with a buffer, buffer_at equals fixed, so the buffer follows the fixed words without a
// gap. The rows marked in_place are those whose per-connection routine takes no buffer argument:
// the caller has already put the words in its block. Changing the flag means changing that
// routine's signature too.
constexpr StubRow row_are{.code = 37, .in = 3, .fixed = 8, .out = 6, .buffer_at = 8, .buffer = in, .limit = limit_w8,
                          .in_place = true, .reverse_sent_buffer = true, .reverse_reply = w2_w5_7};
// The layout is that of row_are, but here the buffer also comes back, so the reply reversal has to
// include it.
constexpr StubRow row_arf{.code = 38, .in = 3, .fixed = 8, .out = 6, .buffer_at = 8, .buffer = in_out,
                          .limit = limit_w8, .in_place = true, .reverse_sent_buffer = true,
                          .reverse_reply = w2_w5_7, .reverse_reply_buffer = true};
constexpr StubRow row_btr{.code = 39, .in = 2, .fixed = 4};
// Two 20-byte fields at w5 and w10 end at w14, hence 15 fixed words. In the five rows with
// credentials set, the first piece or the buffer starts no earlier than w5, so w4 belongs to
// neither.
constexpr StubRow row_bus{.code = 40, .fixed = 15, .out = 3, .reverse_sent = no_words, .credentials = true};
constexpr StubRow row_cdb{.code = 41, .in = 4, .fixed = 6, .reverse_sent = w2_w4_5};
constexpr StubRow row_cpd{.code = 42, .in = 7, .fixed = 9, .reverse_sent = {{{2, 2}, {4, 8}}}};
// w5 holds the single value that dsdmp4_c and dsdmp5_c add as a piece, so it is both the last
// fixed word and a reversed one.
constexpr StubRow row_dmp{.code = 44, .in = 3, .fixed = 6, .reverse_sent = {{{2, 2}, {5, 5}}}};
constexpr StubRow row_ent{.code = 45, .in = 2, .fixed = 15, .out = 3, .credentials = true};
// The buffer is only a result here, yet the sent range runs to w7, past the 5 fixed words: it
// covers the first three buffer words, w5 to w7. The other rows with an out buffer (gvm, mes, inf,
// xar) do the same, so moving such a buffer also moves the end of its sent range.
constexpr StubRow row_erm{.code = 46, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = out, .in_place = true,
                          .reverse_sent = {{{2, 2}, {4, 7}}}, .reverse_reply_buffer = true};
constexpr StubRow row_etr{.code = 47, .in = 2, .fixed = 4};
constexpr StubRow row_eus{.code = 48, .in = 2, .fixed = 4};
constexpr StubRow row_gvm{.code = 49, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = out, .limit = limit_w5,
                          .reverse_sent = w2_w5_7, .reverse_reply_buffer = true};
// The reply holds three state words at w4 to w6 and two 20-byte fields at w7 and w12. Only the
// state words and w2 are reversed; the byte fields stay as they arrive. The fixed length 12 is the
// word where the second field starts.
constexpr StubRow row_ius{.code = 50, .in = 2, .fixed = 12, .reverse_reply = w2_w4_6};
constexpr StubRow row_lea{.code = 51, .in = 2, .fixed = 4, .out = 3};
// The five caller values fill w5 to w9, which gives both the fixed length of 10 and the second
// reversed range.
constexpr StubRow row_lgt{.code = 52, .in = 3, .fixed = 10, .reverse_sent = {{{2, 2}, {5, 9}}}};
constexpr StubRow row_mes{.code = 53, .in = 5, .fixed = 7, .buffer_at = 7, .buffer = out, .in_place = true,
                          .reverse_sent = {{{2, 9}}}, .reverse_reply_buffer = true};
// The reply is longer than the request: the fixed part ends at w4, while the reply is reversed up
// to w6.
constexpr StubRow row_odb{.code = 54, .in = 3, .fixed = 5, .out = 5, .reverse_sent = w2_w4, .reverse_reply = w2_w4_6};
constexpr StubRow row_opn{.code = 55, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = in, .reverse_sent_buffer = true};
constexpr StubRow row_pin{.code = 56, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = in_out, .reverse_sent = w2_w4,
                          .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_pop{.code = 57, .in = 3, .fixed = 5};
constexpr StubRow row_psh{.code = 58, .in = 3, .fixed = 5};
constexpr StubRow row_rst{.code = 60, .in = 3, .fixed = 5, .out = 3};
// The name takes w4 to w8 and the reply fields w9 to w24 and w25 to w40, so one range of 9 to 40
// covers both. The fixed length 25 is the word where the second reply field starts.
constexpr StubRow row_siz{.code = 61, .in = 2, .fixed = 25, .reverse_reply = {{{2, 2}, {9, 40}}}};
constexpr StubRow row_slm{.code = 62, .in = 4, .fixed = 6, .reverse_sent = w2_w4_5};
// The fixed part runs to w13, but only w2 and w4 to w9 are reversed on sending; w3 and w10 to w13
// keep the caller's order.
constexpr StubRow row_ssd{.code = 63, .in = 12, .fixed = 14, .out = 4, .reverse_sent = {{{2, 2}, {4, 9}}},
                          .reverse_reply = w2_w4_5};
constexpr StubRow row_sts{.code = 64, .in = 2, .fixed = 4};
constexpr StubRow row_svt{.code = 65, .in = 2, .fixed = 4};
constexpr StubRow row_exc{.code = 68, .in = 4, .fixed = 6, .buffer_at = 6, .buffer = in, .in_place = true,
                          .reverse_sent_buffer = true};
constexpr StubRow row_inf{.code = 70, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = out, .in_place = true,
                          .reverse_sent = w2_w4_6, .reverse_reply_buffer = true};
constexpr StubRow row_gst{.code = 71, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = in_out, .limit = limit_w4,
                          .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_axc{.code = 72, .in = 6, .fixed = 8, .out = 6, .buffer_at = 8, .buffer = in_out,
                          .in_place = true, .reverse_sent = w2_w6_7, .reverse_sent_buffer = true,
                          .reverse_reply = w2_w6_7, .reverse_reply_buffer = true};
// One fixed word shorter than row_axc, so the buffer moves from w8 to w7 and the reversed pair
// from w6-w7 to w5-w6. In both rows that pair is the last two words before the buffer.
constexpr StubRow row_arx{.code = 73, .in = 5, .fixed = 7, .out = 5, .buffer_at = 7, .buffer = in_out,
                          .in_place = true, .reverse_sent = w2_w5_6, .reverse_sent_buffer = true,
                          .reverse_reply = w2_w5_6, .reverse_reply_buffer = true};
constexpr StubRow row_buc{.code = 86, .in = 1, .fixed = 5, .out = 3, .buffer_at = 5, .buffer = in_out,
                          .limit = limit_w5, .reverse_sent_buffer = true, .reverse_reply_buffer = true,
                          .credentials = true};
constexpr StubRow row_str{.code = 87, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = in, .reverse_sent_buffer = true};
constexpr StubRow row_bss{.code = 89, .in = 4, .fixed = 6, .reverse_sent = {{{2, 5}}}};
constexpr StubRow row_ess{.code = 90, .fixed = 2, .reverse_sent = no_words};
// The two directions differ: w5 alone is reversed on sending, w5 to w7 in the reply. Fixing the
// length at 8 keeps the buffer at w8 both ways, clear of the longer reply.
constexpr StubRow row_arc{.code = 93, .in = 4, .fixed = 8, .out = 6, .buffer_at = 8, .buffer = in_out,
                          .limit = limit_w8, .in_place = true, .reverse_sent = {{{2, 2}, {5, 5}}},
                          .reverse_sent_buffer = true, .reverse_reply = w2_w5_7, .reverse_reply_buffer = true};
// w5 to w7 are the three login words that dsbvc4 and dsbvc5 pass as a piece; the buffer begins
// directly after them.
constexpr StubRow row_bvc{.code = 95, .in = 1, .fixed = 8, .out = 3, .buffer_at = 8, .buffer = in_out,
                          .limit = limit_w8, .reverse_sent = w2_w5_7, .reverse_sent_buffer = true,
                          .reverse_reply_buffer = true, .credentials = true};
// As in row_arc, the reply reverses one word more than the request, w7, which the fixed part
// already has room for.
constexpr StubRow row_axf{.code = 96, .in = 5, .fixed = 8, .out = 6, .buffer_at = 8, .buffer = in_out,
                          .limit = limit_w8, .in_place = true, .reverse_sent = w2_w5_6, .reverse_sent_buffer = true,
                          .reverse_reply = w2_w5_7, .reverse_reply_buffer = true};
constexpr StubRow row_dbg{.code = 97, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = in_out, .in_place = true,
                          .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_enter{.code = 99, .in = 2, .fixed = 5, .out = 3, .buffer_at = 5, .buffer = in,
                            .limit = limit_w5, .reverse_sent_buffer = true, .credentials = true};
constexpr StubRow row_ddi{.code = 100, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = in_out, .limit = limit_w4,
                          .in_place = true, .reverse_sent_buffer = true, .reverse_reply_buffer = true};
// The same shape as row_siz with a 128-byte name: w4 to w35, then reply fields at w36 to w51 and
// w52 to w67. The fixed length 52 is again the start of the second reply field.
constexpr StubRow row_size{.code = 101, .in = 2, .fixed = 52, .reverse_reply = {{{2, 2}, {36, 67}}}};
constexpr StubRow row_info{.code = 112, .in = 2, .fixed = 4, .buffer_at = 4, .buffer = in_out, .limit = limit_w4,
                           .in_place = true, .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_xar{.code = 113, .in = 4, .fixed = 6, .out = 4, .buffer_at = 6, .buffer = out,
                          .limit = limit_w6, .reverse_sent = {{{2, 2}, {4, 8}}}, .reverse_reply = w2_w4_5,
                          .reverse_reply_buffer = true};
// The sent range stops at w5 because the buffer from w6 has its own flag, unlike row_xar, where
// the range must reach into the buffer.
constexpr StubRow row_xat{.code = 114, .in = 4, .fixed = 6, .out = 4, .buffer_at = 6, .buffer = in, .limit = limit_w6,
                          .reverse_sent = w2_w4_5, .reverse_sent_buffer = true, .reverse_reply = w2_w4_5};
// The whole row serves the process-wide routine. The per-connection one takes only the code from
// it, and lob_exchange repeats the buffer position w5 itself, so both places must agree.
constexpr StubRow row_putlob{.code = 115, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = in_out, .limit = limit_w5,
                             .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_getlob{.code = 116, .in = 3, .fixed = 5, .buffer_at = 5, .buffer = in_out, .limit = limit_w5,
                             .reverse_sent_buffer = true, .reverse_reply_buffer = true};
constexpr StubRow row_stm{.code = 119, .in = 3, .fixed = 5, .out = 3};

// The begin requests send the record's text and name (its words 2 and 3 count them) from w6.
StubRow begin_row(const StubRow& row, std::int32_t* r, Piece& text) {
  namespace cs = connect_status;
  // Each length is clamped before the addition, so a negative or huge value can neither shorten
  // the other part nor overflow the sum. The total is capped again, because two valid lengths can
  // together exceed the text area.
  const std::int32_t bytes = std::min(std::clamp(r[cs::text_length], 0, cs::text_bytes) +
                                          std::clamp(r[cs::client_name_length], 0, cs::text_bytes),
                                      cs::text_bytes);
  // Text and name travel as one run of bytes, so the name must follow the text directly in the
  // record. The piece points into r and copies nothing, so r has to stay valid until the request
  // has run.
  text = {6, r + cs::text, bytes};
  StubRow sized = row;
  // Bytes are rounded up to whole words after w0 to w5: 10 text bytes and 8 name bytes make 18, so
  // 6 + 21 / 4 = 11 words. With no bytes at all the request still has one word at w6, hence 7.
  sized.fixed = static_cast<std::int16_t>(bytes == 0 ? 7 : 6 + (bytes + 3) / 4);
  return sized;
}

// A piece has one pointer type for sending and receiving, so a const source needs the cast. The
// length is fixed and no terminator is looked for: the caller must supply all of the bytes, padded
// as it wants them sent.
Piece field(std::int32_t at, const char* data, std::int32_t bytes) { return {at, const_cast<char*>(data), bytes}; }

// The LOB piece requests on a context: header 76 bytes (w0 to w18), the data straight
// between the channel and the caller's buffer.
void lob_exchange(std::int32_t code, std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::uint8_t* data,
                  std::int32_t offset, bool put) {
  constexpr std::int32_t at = 5;
  // 19 words: the 5 leading ones and the 14-word piece buffer at w5 to w18.
  constexpr std::int32_t header_bytes = 76;
  // w14, the tenth word of the piece buffer, holds the number of data bytes.
  constexpr std::int32_t piece_word = at + 9;
  const bool swap = ctx[context::swap] != 0;
  // Converts a single value read from a block that is still in reversed order, leaving the block
  // itself untouched.
  const auto client_order = [&](std::int32_t v) { return swap ? mdrmrb_c(v) : v; };
  std::int32_t length = 0;
  // The header is built only when no exchange is pending. A repeated call finds it already built
  // and possibly reversed; building it again would reverse it back, so the caller must leave the
  // block alone between calls.
  if (!context_pending(ctx)) {
    // Read before the reversal below, while the word is still in the caller's order.
    length = block[piece_word];
    // The piece buffer's first word counts its words: with 14 there, the request is 5 + 14 = 19
    // words long.
    block[request::length] = at + block[at];
    block[request::code] = code;
    std::copy_n(r, 3, block + request::status);
    if (swap) {
      mdrswb_c(block + request::status, 1);
      // The second buffer word says how many leading words are integers to reverse. It is read
      // before the call changes it, and the clamp keeps a bad count from running past the block.
      mdrswb_c(block + at, std::clamp(block[at + 1], 0, block_words - at));
    }
  } else {
    const std::int32_t integers = client_order(block[at + 1]);
    // w14 was reversed only if the integer count reached it. With a count of 14 it must be
    // converted back; with 9 only w5 to w13 were reversed, and w14 is read as it stands.
    length = integers > piece_word - at ? client_order(block[piece_word]) : block[piece_word];
  }
  // Sent data is filled up to a whole word: 10 bytes need 2 more, 12 need none. Received data gets
  // no padding.
  const std::int32_t padding = put ? (4 - length % 4) % 4 : 0;
  // A negative length is passed on as zero data bytes.
  dsned5_c(ctx, block, header_bytes, data, offset, std::max(length, 0), padding);
  // Only a finished exchange is turned back to the caller's order. While it is pending, the block
  // stays reversed for the next call, which relies on that in its own branch above.
  if (!context_pending(ctx) && swap) {
    mdrswb_c(block + request::status, 1);
    // The first two buffer words go first, because the second is the integer count needed for the
    // rest.
    mdrswb_c(block + at, 2);
    // The lower bound 2 keeps the remaining count from going negative, and the upper bound 14
    // keeps it inside the header. A count of 14 leaves 12 words, w7 to w18; a count of 1 leaves
    // none.
    mdrswb_c(block + at + 2, std::clamp(block[at + 1], 2, header_bytes / 4 - at) - 2);
  }
  // A pending block still has its status reversed, so the value is converted on the way out; a
  // finished one was turned back above. Only the status returns to the record: r[1] and r[2] keep
  // the caller's values.
  r[0] = context_pending(ctx) ? client_order(block[request::status]) : block[request::status];
}

}  // namespace
}  // namespace tavik::client

namespace rq = tavik::client;

void dsbeg4(std::int32_t* r) {
  rq::Piece text{};
  // The sized row and the piece are locals, so they belong to this one request and the shared
  // constant row is never changed.
  const rq::StubRow row = rq::begin_row(rq::row_begin, r, text);
  rq::run_stub4(row, r, nullptr, {&text, 1});
}
void dsbeg5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) {
  rq::Piece text{};
  const rq::StubRow row = rq::begin_row(rq::row_begin, r, text);
  rq::run_stub5(row, ctx, block, r, nullptr, {&text, 1});
}
// The status word takes the place of the whole record, since this request has no further header
// words.
void dsend4(std::int32_t* status) { rq::run_stub4(rq::row_end, status, nullptr); }
void dsend5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status) { rq::run_stub5(rq::row_end, ctx, block, status); }
void dsare4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_are, r, b); }
void dsare5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_are, ctx, block, r); }
void dsarf4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_arf, r, b); }
void dsarf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_arf, ctx, block, r); }
void dsbtr4(std::int32_t* r) { rq::run_stub4(rq::row_btr, r, nullptr); }
void dsbtr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_btr, ctx, block, r); }
void dsbus4(std::int32_t* r, const char* user, const char* password) {
  // The positions follow from row_bus: w5 to w9 for the user and w10 to w14 for the password.
  const rq::Piece in[] = {rq::field(5, user, rq::name_field), rq::field(10, password, rq::name_field)};
  rq::run_stub4(rq::row_bus, r, nullptr, in);
}
void dsbus5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* user, const char* password) {
  const rq::Piece in[] = {rq::field(5, user, rq::name_field), rq::field(10, password, rq::name_field)};
  rq::run_stub5(rq::row_bus, ctx, block, r, nullptr, in);
}
void dscdb4(std::int32_t* r) { rq::run_stub4(rq::row_cdb, r, nullptr); }
void dscdb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_cdb, ctx, block, r); }
void dscpd4(std::int32_t* r) { rq::run_stub4(rq::row_cpd, r, nullptr); }
void dscpd5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_cpd, ctx, block, r); }
void dsdmp4_c(std::int32_t* r, std::int32_t value) {
  // The piece points at the parameter itself, which lives until the runner returns.
  const rq::Piece in[] = {{5, &value, 4}};
  rq::run_stub4(rq::row_dmp, r, nullptr, in);
}
void dsdmp5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t value) {
  const rq::Piece in[] = {{5, &value, 4}};
  rq::run_stub5(rq::row_dmp, ctx, block, r, nullptr, in);
}
void dsent4(std::int32_t* r, const char* ident, const char* password) {
  const rq::Piece in[] = {rq::field(5, ident, rq::name_field), rq::field(10, password, rq::name_field)};
  rq::run_stub4(rq::row_ent, r, nullptr, in);
}
void dsent5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* ident, const char* password) {
  const rq::Piece in[] = {rq::field(5, ident, rq::name_field), rq::field(10, password, rq::name_field)};
  rq::run_stub5(rq::row_ent, ctx, block, r, nullptr, in);
}
void dserm4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_erm, r, b); }
void dserm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_erm, ctx, block, r); }
void dsetr4(std::int32_t* r) { rq::run_stub4(rq::row_etr, r, nullptr); }
void dsetr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_etr, ctx, block, r); }
void dseus4(std::int32_t* r) { rq::run_stub4(rq::row_eus, r, nullptr); }
void dseus5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_eus, ctx, block, r); }
void dsgvm4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_gvm, r, b); }
void dsgvm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_gvm, ctx, block, r, b);
}
void dsius4(std::int32_t* r, std::int32_t* state, char* first, char* second) {
  // Results go straight to the caller's storage, which must hold 12, 20 and 20 bytes. The first
  // piece is three whole words, matching the reversed range w4 to w6 in row_ius.
  const rq::Piece out[] = {{4, state, 12}, {7, first, rq::name_field}, {12, second, rq::name_field}};
  // The empty braces stand for the list of sent pieces, which comes before the list of received
  // ones.
  rq::run_stub4(rq::row_ius, r, nullptr, {}, out);
}
void dsius5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* state, char* first, char* second) {
  const rq::Piece out[] = {{4, state, 12}, {7, first, rq::name_field}, {12, second, rq::name_field}};
  rq::run_stub5(rq::row_ius, ctx, block, r, nullptr, {}, out);
}
void dslea4(std::int32_t* r) { rq::run_stub4(rq::row_lea, r, nullptr); }
void dslea5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_lea, ctx, block, r); }
void dslgt4(std::int32_t* r, const std::int32_t* values) {
  // 20 bytes are five words, so the caller's array must have at least five elements.
  const rq::Piece in[] = {{5, const_cast<std::int32_t*>(values), 20}};
  rq::run_stub4(rq::row_lgt, r, nullptr, in);
}
void dslgt5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const std::int32_t* values) {
  const rq::Piece in[] = {{5, const_cast<std::int32_t*>(values), 20}};
  rq::run_stub5(rq::row_lgt, ctx, block, r, nullptr, in);
}
void dsmes4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_mes, r, b); }
void dsmes5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_mes, ctx, block, r); }
void dsodb4(std::int32_t* r) { rq::run_stub4(rq::row_odb, r, nullptr); }
void dsodb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_odb, ctx, block, r); }
void dsopn4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_opn, r, b); }
void dsopn5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_opn, ctx, block, r, b);
}
void dspin4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_pin, r, b); }
void dspin5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_pin, ctx, block, r, b);
}
void dspop4(std::int32_t* r) { rq::run_stub4(rq::row_pop, r, nullptr); }
void dspop5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_pop, ctx, block, r); }
void dspsh4(std::int32_t* r) { rq::run_stub4(rq::row_psh, r, nullptr); }
void dspsh5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_psh, ctx, block, r); }
void dsrst4(std::int32_t* r) { rq::run_stub4(rq::row_rst, r, nullptr); }
void dsrst5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_rst, ctx, block, r); }
void dssiz4(std::int32_t* r, const char* name, char* first, char* second) {
  const rq::Piece in[] = {rq::field(4, name, rq::name_field)};
  // Both destinations must hold 64 bytes, and neither gets a terminator here.
  const rq::Piece out[] = {{9, first, rq::result_field}, {25, second, rq::result_field}};
  rq::run_stub4(rq::row_siz, r, nullptr, in, out);
}
void dssiz5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* name, char* first, char* second) {
  const rq::Piece in[] = {rq::field(4, name, rq::name_field)};
  const rq::Piece out[] = {{9, first, rq::result_field}, {25, second, rq::result_field}};
  rq::run_stub5(rq::row_siz, ctx, block, r, nullptr, in, out);
}
void dsslm4(std::int32_t* r) { rq::run_stub4(rq::row_slm, r, nullptr); }
void dsslm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_slm, ctx, block, r); }
void dsssd4(std::int32_t* r) { rq::run_stub4(rq::row_ssd, r, nullptr); }
void dsssd5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_ssd, ctx, block, r); }
void dssts4(std::int32_t* r) { rq::run_stub4(rq::row_sts, r, nullptr); }
void dssts5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_sts, ctx, block, r); }
void dssvt4(std::int32_t* r) { rq::run_stub4(rq::row_svt, r, nullptr); }
void dssvt5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_svt, ctx, block, r); }
void dsexc4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_exc, r, b); }
void dsexc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_exc, ctx, block, r); }
void dsinf4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_inf, r, b); }
void dsinf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_inf, ctx, block, r); }
void dsgst4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_gst, r, b); }
void dsgst5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_gst, ctx, block, r, b);
}
void dsaxc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_axc, ctx, block, r); }
void dsarx5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_arx, ctx, block, r); }
void dsarx4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_arx, r, b); }
void dsbuc4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_buc, r, b); }
void dsbuc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_buc, ctx, block, r, b);
}
void dsstr4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_str, r, b); }
void dsstr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_str, ctx, block, r, b);
}
void dsbss4(std::int32_t* r) {
  rq::Piece text{};
  // The sizing is shared with the code 35 request, so this record needs the same layout: both
  // lengths, then text and name without a gap.
  const rq::StubRow row = rq::begin_row(rq::row_bss, r, text);
  rq::run_stub4(row, r, nullptr, {&text, 1});
}
void dsess4(std::int32_t* status) { rq::run_stub4(rq::row_ess, status, nullptr); }
void dsarc4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_arc, r, b); }
void dsarc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_arc, ctx, block, r); }
void dsbvc4(std::int32_t* r, const std::int32_t* login, std::int32_t* b) {
  // 12 bytes are the three login words at w5 to w7; the user and password travel separately in the
  // word buffer b.
  const rq::Piece in[] = {{5, const_cast<std::int32_t*>(login), 12}};
  rq::run_stub4(rq::row_bvc, r, b, in);
}
void dsbvc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const std::int32_t* login, std::int32_t* b) {
  const rq::Piece in[] = {{5, const_cast<std::int32_t*>(login), 12}};
  rq::run_stub5(rq::row_bvc, ctx, block, r, b, in);
}
void dsaxf4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_axf, r, b); }
void dsaxf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_axf, ctx, block, r); }
void dsdbg5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_dbg, ctx, block, r); }
void dsenter4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_enter, r, b); }
void dsenter5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_enter, ctx, block, r, b);
}
void dsddi4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_ddi, r, b); }
void dsddi5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_ddi, ctx, block, r); }
void dssize4(std::int32_t* r, const char* name, char* first, char* second) {
  const rq::Piece in[] = {rq::field(4, name, rq::long_name_field)};
  // The starts are later than in dssiz4 because the longer name pushes the reply fields from w9 to
  // w36.
  const rq::Piece out[] = {{36, first, rq::result_field}, {52, second, rq::result_field}};
  rq::run_stub4(rq::row_size, r, nullptr, in, out);
}
void dssize5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* name, char* first, char* second) {
  const rq::Piece in[] = {rq::field(4, name, rq::long_name_field)};
  const rq::Piece out[] = {{36, first, rq::result_field}, {52, second, rq::result_field}};
  rq::run_stub5(rq::row_size, ctx, block, r, nullptr, in, out);
}
void dsinfo4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_info, r, b); }
void dsinfo5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_info, ctx, block, r); }
void dsxar4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_xar, r, b); }
void dsxar5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_xar, ctx, block, r, b);
}
void dsxat4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_xat, r, b); }
void dsxat5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b) {
  rq::run_stub5(rq::row_xat, ctx, block, r, b);
}
void dsputlob4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_putlob, r, b); }
void dsgetlob4(std::int32_t* r, std::int32_t* b) { rq::run_stub4(rq::row_getlob, r, b); }
void dsputlob5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::uint8_t* data, std::int32_t offset) {
  // The final true marks the direction as sending, which turns on padding to whole words. The
  // caller repeats the call with the same block while the context stays pending.
  rq::lob_exchange(rq::row_putlob.code, ctx, block, r, data, offset, true);
}
void dsgetlob5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::uint8_t* data, std::int32_t offset) {
  // The same path with false: the length in w14 is then the number of bytes to receive, so the
  // data memory must have room for that many from the given offset.
  rq::lob_exchange(rq::row_getlob.code, ctx, block, r, data, offset, false);
}
void dsstm4(std::int32_t* r) { rq::run_stub4(rq::row_stm, r, nullptr); }
void dsstm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r) { rq::run_stub5(rq::row_stm, ctx, block, r); }

/*
 * Runs one request over a context's own channel: turns the block's length from words into bytes,
 * sends it, reads at least 8 bytes of reply to learn its total length, then reads the rest. Each
 * call builds a short-lived Transfer, so what a suspended call must keep (state, position, count)
 * lives in the context words, where the next call picks it up. On the way entry, after_send and
 * after_header move the cancel word from idle to sending, awaiting and back to idle, while
 * cancel_request changes the same word from another thread by compare-and-swap.
 */
#include "client/request/context.h"

#include <algorithm>

#include "client/request/channel_seam.h"
#include "client/request/request_block.h"
#include "runtime/platform/critical_section.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/random_words.h"
#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

namespace cr = server::comm::channel_record;
namespace cx = context;
namespace cw = cancel_word;
namespace st = context_state;

std::int32_t load_word(const std::int32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
// A failed swap does not report the word it found, so callers load the word again.
bool swap_word(std::int32_t* word, std::int32_t expected, std::int32_t value) {
  return mdrcas_c(word, expected, value) == 0;
}

// Sets the cancel word to 6 and sends the channel cancel, under the context's lock.
void send_channel_cancel(std::int32_t* ctx, std::int32_t value) {
  mdrtsb_c(ctx[cx::lock]);
  mdrsts_c(ctx + cx::cancel, value);
  // With another value, such as the idle passed by after_header, only the word is stored. The lock
  // makes that store wait until a cancel_request that has just set 6 has finished its dscan5.
  if (value == cw::channel_cancelled) dscan5(ctx);
  mdrtse_c(ctx[cx::lock]);
}

// Where the bytes of one request travel: the header block and, for a LOB request, the
// application's data buffer behind it.
struct Stream {
  std::int32_t* header;
  std::int32_t header_length;  // bytes of the header part (the whole block for plain requests)
  std::uint8_t* data = nullptr;
  std::int32_t data_offset = 0;
  std::int32_t data_capacity = 0;
  std::int32_t padding = 0;  // bytes of the data's last word that are not sent
  bool lob = false;

  std::uint8_t* header_bytes() const { return reinterpret_cast<std::uint8_t*>(header); }
};

class Transfer {
 public:
  Transfer(std::int32_t* ctx, const Stream& stream) : ctx_(ctx), record_(ctx + cx::channel), s_(stream) {}

  void run();

 private:
  void put_status(std::int32_t status) {
    s_.header[request::status] = status;
    // run() turns only the length and code words of a reply, so a status set here is reversed to
    // stand in the same order as a received one.
    if (ctx_[cx::swap] != 0) mdrswb_c(s_.header + request::status, 1);
  }
  void reverse_length_and_code() {
    if (ctx_[cx::swap] != 0) mdrswb_c(s_.header, 2);
  }
  std::int32_t channel_status() const { return record_[cr::result]; }
  bool entry();
  bool after_send();
  bool after_header();
  void send(std::int32_t position, std::int32_t count);
  void receive(std::int32_t position, std::int32_t total, bool header, bool timed);
  // Suspends (state 4 or 5) or fails (state 3) on a channel status other than 0; false then.
  bool settled(std::int32_t position, std::int32_t count, std::int32_t pending_state);
  // Takes the word back to a value entry() accepts; a leftover sending or awaiting would make the
  // next call fail with -19069. A cancel already held in cancelled_ is stored again as asked_idle
  // if the transfer suspends once more, because the flag dies with this object.
  void early_return() {
    if (load_word(ctx_ + cx::cancel) > cw::idle) {
      mdrsts_c(ctx_ + cx::cancel, cancelled_ && pending() ? cw::asked_idle : cw::idle);
    }
  }
  bool pending() const { return ctx_[cx::state] == st::send_pending || ctx_[cx::state] == st::receive_pending; }
  // After the reset to untracked, later calls still run, since entry, after_send and after_header
  // let 0 pass unchanged, but cancel requests have no effect.
  void bad_cancel_word() {
    put_status(context_code::bad_cancel_word);
    mdrsts_c(ctx_ + cx::cancel, cw::untracked);
  }

  std::int32_t* ctx_;
  std::int32_t* record_;
  Stream s_;
  bool cancelled_ = false;  // a cancel came while the transfer was suspended
  bool expired_ = false;
};

// Entry: announces the request on the cancel word. False when the call ends here.
bool Transfer::entry() {
  std::int32_t* word = ctx_ + cx::cancel;
  const bool resuming = pending();
  for (;;) {
    const std::int32_t w = load_word(word);
    if (w == cw::untracked) return true;
    if (w == cw::idle && swap_word(word, cw::idle, cw::sending)) return true;
    if (w == cw::asked_idle) {
      // A suspended transfer is finished first, so that the channel is left at a request
      // boundary; its reply is then answered as cancelled.
      if (resuming && swap_word(word, cw::asked_idle, cw::sending)) {
        cancelled_ = true;
        return true;
      }
      if (!resuming && swap_word(word, cw::asked_idle, cw::idle)) {
        put_status(context_code::cancelled);
        return false;
      }
      continue;
    }
    if (w == cw::idle) continue;  // the canceller changed it in between
    bad_cancel_word();
    return false;
  }
}

bool Transfer::after_send() {
  std::int32_t* word = ctx_ + cx::cancel;
  for (;;) {
    const std::int32_t w = load_word(word);
    if (w == cw::untracked) return true;
    if (w == cw::sending && swap_word(word, cw::sending, cw::awaiting)) return true;
    // The canceller found the request still being sent and only left a mark; the channel cancel
    // goes out here, behind the request's last byte.
    if (w == cw::asked_sending) {
      send_channel_cancel(ctx_, cw::channel_cancelled);
      return true;
    }
    if (w == cw::sending) continue;
    bad_cancel_word();
    return false;
  }
}

bool Transfer::after_header() {
  std::int32_t* word = ctx_ + cx::cancel;
  for (;;) {
    const std::int32_t w = load_word(word);
    if (w == cw::untracked) return true;
    if (w == cw::awaiting && swap_word(word, cw::awaiting, cw::idle)) return true;
    if (w == cw::channel_cancelled) {
      send_channel_cancel(ctx_, cw::idle);
      return true;
    }
    if (w == cw::awaiting) continue;
    bad_cancel_word();
    return false;
  }
}

// For a LOB, position counts through header and data as one message. With a 76-byte header and 10
// data bytes, position 0 offers 76 + 10; if 80 bytes went out, position 80 sends the remaining 6
// from data_offset + 4.
void Transfer::send(std::int32_t position, std::int32_t count) {
  if (!s_.lob) {
    channel().send(record_, s_.header_bytes(), position, std::min(count, std::max(ctx_[cx::send_size], 1)));
  } else if (position < s_.header_length) {
    const std::int32_t head = std::min(count, s_.header_length - position);
    channel().send2(record_, s_.header_bytes(), position, head, s_.data, s_.data_offset, count - head);
  } else {
    channel().send(record_, s_.data, s_.data_offset + position - s_.header_length, count);
  }
}

void Transfer::receive(std::int32_t position, std::int32_t total, bool header, bool timed) {
  const std::int32_t piece = std::clamp(record_[cr::maxrcv], 1, block_bytes);
  const std::int32_t flag = timed ? 1 : 0;
  if (!s_.lob) {
    const std::int32_t room = (header ? block_bytes : total) - position;
    channel().receive(record_, s_.header_bytes(), position, std::min(piece, room), flag);
    return;
  }
  const std::int32_t hl = s_.header_length;
  if (position < hl) {
    const std::int32_t head = header ? hl - position : std::min(hl - position, total - position);
    const std::int32_t rest = header ? s_.data_capacity : std::min(s_.data_capacity, total - hl);
    // rest is negative when the reply ends inside the header: total 36 with a 76-byte header and
    // capacity 10 gives min(10, -40), passed on as 0.
    channel().receive2(record_, s_.header_bytes(), position, head, s_.data, s_.data_offset, std::max(rest, 0), flag);
  } else {
    const std::int32_t into = position - hl;
    channel().receive(record_, s_.data, s_.data_offset + into,
                      std::min(s_.data_capacity - into, total - position), flag);
  }
}

bool Transfer::settled(std::int32_t position, std::int32_t count, std::int32_t pending_state) {
  const std::int32_t status = channel_status();
  if (status == 0) return true;
  if (status == context_code::would_block) {
    // The saved count is what remains to be sent in state 4, but the reply's total length in state
    // 5, and 0 there while that length is unread.
    ctx_[cx::position] = position;
    ctx_[cx::count] = count;
    ctx_[cx::state] = pending_state;
  } else {
    put_status(status);
    ctx_[cx::state] = st::ready;
  }
  // Must come after state is set, because early_return asks pending() whether the transfer goes
  // on.
  early_return();
  return false;
}

void Transfer::run() {
  const std::int32_t state = ctx_[cx::state];
  if (!entry()) return;

  std::int32_t position = 0;
  std::int32_t total = 0;
  if (state == st::receive_pending) {
    position = ctx_[cx::position];
    total = ctx_[cx::count];
  } else {
    std::int32_t count = 0;
    if (state == st::send_pending) {
      // The length and code words were already converted by the first call; doing it again would
      // spoil them.
      position = ctx_[cx::position];
      count = ctx_[cx::count];
    } else {
      // From words to bytes: 22 words with 2 padding bytes become 88 - 2 = 86.
      count = 4 * s_.header[request::length];
      if (s_.lob) count = std::max(count - s_.padding, 0);
      s_.header[request::length] = count;
      reverse_length_and_code();
    }
    while (count > 0) {
      send(position, count);
      if (!settled(position, count, st::send_pending)) return;
      position += record_[cr::count];
      count -= record_[cr::count];
    }
    position = 0;
  }
  // A resumed receive passes here too, since entry() has set the word to sending; only from
  // awaiting can a canceller reach the channel at once.
  if (!after_send()) return;

  if (position < 8) {
    bool timed = true;
    while (position < 8) {
      receive(position, 0, true, timed);
      if (channel_status() == context_code::wait_expired) {
        if (!expired_) {
          expired_ = true;
          // A word of 6 means that a channel cancel is already out, so no second one is sent.
          if (load_word(ctx_ + cx::cancel) <= cw::asked_sending) send_channel_cancel(ctx_, cw::channel_cancelled);
        }
        // The reply must still be read to its end, so the following reads drop the time limit.
        timed = false;
        continue;
      }
      if (!settled(position, 0, st::receive_pending)) return;
      position += record_[cr::count];
    }
    reverse_length_and_code();
    total = s_.header[request::length];
  }
  if (!after_header()) return;

  // A reply beyond what the buffers hold is refused before anything more is read.
  const std::int32_t room = s_.lob ? s_.header_length + s_.data_capacity : block_bytes;
  // The header read can bring in more than the reply announces: 86 bytes read against a length of
  // 82 puts position past total, and equality would never come.
  while (position != total) {
    if (position > total || total > room) {
      put_status(code::reply_too_long);
      ctx_[cx::state] = st::ready;
      return;
    }
    receive(position, total, false, false);
    if (!settled(position, total, st::receive_pending)) return;
    position += record_[cr::count];
  }
  ctx_[cx::state] = st::ready;
  // Both overwrite the status that came with the reply; a cancel wins over an expired wait by
  // being written last.
  if (expired_) put_status(context_code::wait_expired);
  if (cancelled_) put_status(context_code::cancelled);
}

}  // namespace

bool context_usable(const std::int32_t* ctx, std::int32_t* status) {
  const std::int32_t state = ctx[cx::state];
  if (state == st::ready || state == st::send_pending || state == st::receive_pending) return true;
  *status = context_code::wrong_state;
  return false;
}

bool context_pending(const std::int32_t* ctx) {
  return ctx[cx::state] == st::send_pending || ctx[cx::state] == st::receive_pending;
}

std::int32_t cancel_request(std::int32_t* ctx) {
  std::int32_t* word = ctx + cx::cancel;
  for (;;) {
    const std::int32_t w = load_word(word);
    if (w == cw::idle && swap_word(word, cw::idle, cw::asked_idle)) return 0;
    if (w == cw::sending && swap_word(word, cw::sending, cw::asked_sending)) return 0;
    if (w == cw::idle || w == cw::sending) continue;
    if (w == cw::awaiting) {
      // The swap lets just one canceller send the cancel, and holding the lock over both steps
      // keeps after_header from taking the word from 6 to idle before the cancel is out.
      mdrtsb_c(ctx[cx::lock]);
      // The transport may have taken the reply header meanwhile.
      const bool still = swap_word(word, cw::awaiting, cw::channel_cancelled);
      if (still) dscan5(ctx);
      mdrtse_c(ctx[cx::lock]);
      if (still) return 0;
      continue;
    }
    if (w == cw::untracked || w == cw::asked_idle || w == cw::asked_sending || w == cw::channel_cancelled) return 0;
    mdrsts_c(word, cw::untracked);
    return context_code::bad_cancel_word;
  }
}

}  // namespace tavik::client

void dsnei5(std::int32_t* ctx, std::int32_t* block) {
  using namespace tavik::client;
  // A suspended call must be repeated with the same block: the rest of the request is sent from
  // it, or the rest of the reply stored into it.
  Transfer(ctx, {.header = block, .header_length = block_bytes}).run();
}

void dsned5_c(std::int32_t* ctx, std::int32_t* header, std::int32_t header_length, std::uint8_t* data,
              std::int32_t data_offset, std::int32_t data_capacity, std::int32_t padding) {
  using namespace tavik::client;
  Transfer(ctx, {.header = header,
                 .header_length = header_length,
                 .data = data,
                 .data_offset = data_offset,
                 .data_capacity = std::max(data_capacity, 0),
                 .padding = padding,
                 .lob = true})
      .run();
}

void dscan5(std::int32_t* ctx) {
  using namespace tavik::client;
  // Takes no lock itself, since send_channel_cancel and cancel_request call it while holding the
  // context's lock.
  channel().cancel(ctx + context::channel, context_code::channel_cancel);
}

// The dispatcher: the engine's single entry for request blocks. For one block of one
// channel it finds the session the block names, keeps the channel's short history of
// requests (the LAST_FUNC, LAST_STM and LAST_RC rings in CHA), calls the handler of the
// function code and turns its result into the reply length. dspmd4_c runs one pass;
// dsgmd4_c repeats passes while a handler asks to be called again, so the client never
// sees that answer.
//
// Handlers are called through one table indexed by code; a code whose handler is not
// part of the engine yet answers -19901 after the bookkeeping.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::entry {

// What an adapter knows besides the block: the channel and how many words of the block
// were received.
struct Request {
  std::int32_t channel;
  std::int32_t received_words;
};

// A handler's adapter: it takes the whole block and hands the handler the words its code
// passes (the status word's address first).
using Handler = void (*)(std::int32_t* block, const Request& request);

// The table's handler of code c (first_code..last_code), nullptr when none is built.
Handler handler_of(std::int32_t c);

// Replaces the handler of code c for the life of the object: tests drive the dispatcher
// with handlers of their own.
class HandlerOverride {
 public:
  HandlerOverride(std::int32_t c, Handler handler);
  ~HandlerOverride();
  HandlerOverride(const HandlerOverride&) = delete;
  HandlerOverride& operator=(const HandlerOverride&) = delete;

 private:
  std::int32_t code_;
  Handler saved_;
};

}  // namespace tavik::server::entry

// One pass over the block of channel cha: status[0] 0 when the request is complete, 1
// when its handler asked to be called again. *reply_length: on entry the bytes received,
// which bound what a handler reads of the block; on return the reply's bytes.
TAVIK_API void dspmd4_c(std::int32_t* status, std::int32_t cha, std::int32_t request_number, std::int32_t* block,
                        std::int32_t* reply_length);
// Runs passes until the request is complete.
TAVIK_API void dsgmd4_c(std::int32_t cha, std::int32_t request_number, std::int32_t* block, std::int32_t* reply_length);
// The bytes of the largest reply the request can produce (0 for a code without a reply
// area) and its kind: 1 for the cancel block, which needs no reply, else 2. The status
// record is not touched.
TAVIK_API void dsmsg4_c(std::int32_t* status, const std::int32_t* block, std::int32_t* largest, std::int32_t* kind);

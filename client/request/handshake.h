// The handshake and the attempt loop that follows redirects, shared by the process-wide
// and the per-connection connect.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "client/request/connect.h"
#include "client/request/hosts_lookup.h"
#include "client/request/request_block.h"

namespace tavik::client {

// Where one handshake finds its channel and block and leaves what it agreed.
struct ShakeSide {
  std::int32_t* record;  // the channel record, open
  std::int32_t* block;   // where the handshake block is built and the reply read
  std::int32_t length_word;
  std::int32_t offered;  // the receive piece size offered to the engine
  std::int32_t channel_send_size;
  std::int32_t* swap;
  std::int32_t* send_size;
  std::int32_t* level;
  std::function<void(std::int32_t* status)> begin;  // the begin request of old engines
};

// Opens the channel of the record for the target; false with the failure in the status
// record (status and OS word) when it did not open.
bool open_channel(std::int32_t* record, std::int32_t* status, std::string_view name, const char* node,
                  const char* service, const char* protocol, const char* interface);

// Runs the handshake on the open channel; its outcome, the reply text and the client's
// name go into the handshake's status record. The caller closes the channel on failure.
void run_handshake(const ShakeSide& side, std::int32_t* status, std::string_view name);

// Runs `shake` until it connects or fails, following redirects into the target's buffers.
void attempt_loop(std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service,
                  char* protocol, char* interface, const std::function<void()>& shake);

// The target one line of the location file names, in the buffers a redirect may rewrite.
struct LineTarget {
  std::array<char, name_bytes> name{};
  std::int32_t name_length = 0;
  std::array<char, target_bytes::node> node{};
  std::array<char, target_bytes::interface> interface{};
};
// The line's target; its service and protocol go into the caller's buffers. A LOCAL line
// reaches the in-process engine when the process runs in that mode, else the local channel.
LineTarget line_target(const HostsEntry& entry, char* service, char* protocol);

// Copies a NUL-terminated text into a buffer of `size` bytes; false when it does not fit.
bool copy_text(char* to, std::int32_t size, std::string_view text);
// True for the protocol word of the in-process engine.
bool is_single_protocol(std::string_view protocol);
// True for a protocol word that reaches a database home rather than a network node.
bool is_local_protocol(std::string_view protocol);
// Closes the channel and clears its id.
void close_channel(std::int32_t* channel_record);

}  // namespace tavik::client

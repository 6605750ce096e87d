// The channel calls as the request layer reaches them: one table of function pointers whose
// entries are the communication module's calls. Tests install a scripted channel in their
// place to play what the in-process channel cannot show (byte swapping, redirects, short
// and over-long replies, channel failures).
#pragma once

#include <cstdint>

namespace tavik::client {

struct ChannelCalls {
  void (*open)(std::int32_t* record, char* name, const char* location, const char* service, char* protocol,
               char* interface);
  void (*send)(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length);
  void (*receive)(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                  std::int32_t timed);
  void (*send2)(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length,
                std::uint8_t* buffer2, std::int32_t offset2, std::int32_t length2);
  void (*receive2)(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                   std::uint8_t* buffer2, std::int32_t offset2, std::int32_t maximum2, std::int32_t timed);
  void (*cancel)(std::int32_t* record, std::int32_t code);
  void (*close)(std::int32_t* record);
  void (*mode)(std::int32_t* mode);
};

// The table in use.
const ChannelCalls& channel();
// Puts `calls` in place and returns the table that was in use.
ChannelCalls install_channel(const ChannelCalls& calls);
// The communication module's calls.
ChannelCalls real_channel();

}  // namespace tavik::client

/*
 * Keeps one table of channel calls for the process, filled from the communication module on first
 * use; install_channel replaces its contents, so references from channel() see the new calls.
 */
#include "client/request/channel_seam.h"

#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

ChannelCalls& seam_table() {
  static ChannelCalls table = real_channel();
  return table;
}

}  // namespace

ChannelCalls real_channel() { return {dsnco0, dsncs0_c, dsncr0_c, dsncs2_c, dsncr2_c, dsncq0_c, dsncc0, dsmod0}; }

const ChannelCalls& channel() { return seam_table(); }

ChannelCalls install_channel(const ChannelCalls& calls) {
  const ChannelCalls before = seam_table();
  seam_table() = calls;
  return before;
}

}  // namespace tavik::client

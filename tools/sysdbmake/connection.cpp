// The generator's own connection (see connection.h).
#include "tools/sysdbmake/connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "runtime/text/login_password.h"
#include "runtime/text/text_append.h"
#include "server/session/channels.h"
#include "tools/sysdbmake/create_request.h"

namespace {

namespace cr = tavik::server::session::connect_record;

// Connects to the engine in the same process by building the connect block that a client would
// send, and ends that session again. ugcon2 converts and scrambles the password, opens a channel
// and then the session; ugdco2 needs the session word that ugcon2 leaves in the record.
constexpr std::int32_t kIdentBytes = 128;
constexpr std::int32_t kClockBytes = 16;
// The client's protocol level the generator speaks.
constexpr std::int32_t kProtocolLevel = 20;
// The connect block's fixed words: its length, then 9, 0, the transaction-start mode 3, 0.
constexpr std::int32_t kConnectWords = cr::header_words + (kIdentBytes + tavik::sysdbmake::kPasswordBytes + kClockBytes + 3) / 4;
constexpr std::array<std::int32_t, 5> kConnectHead = {kConnectWords, 9, 0, 3, 0};

}  // namespace

void ugcon2(std::int32_t* connection, const char* ident, const char* password) {
  // Both fields are copied at full width, so the caller must pass 128 and 18 readable bytes, not
  // shorter C strings.
  std::array<std::uint8_t, kIdentBytes> name{};
  std::array<std::uint8_t, tavik::sysdbmake::kPasswordBytes> secret{};
  std::memcpy(name.data(), ident, name.size());
  std::memcpy(secret.data(), password, secret.size());
  // The name is converted before the scrambling because scramble_password takes it as its second
  // input.
  dgife1_c(name.data(), 0, kIdentBytes);
  dgife1_c(secret.data(), 0, static_cast<std::int32_t>(secret.size()));
  // Exactly as the client library does, so that the connect handler can recover it.
  tavik::login::scramble_password(secret, name);

  // The text takes 128 + 18 + 16 = 162 bytes, which the rounding in kConnectWords turns into 41
  // words.
  std::array<std::int32_t, kConnectWords> block{};
  std::ranges::copy(kConnectHead, block.begin());
  block[cr::clock_mode] = 0;
  block[cr::name_length] = kIdentBytes;
  block[cr::password_length] = static_cast<std::int32_t>(secret.size());
  block[cr::clock_length] = 0;
  auto* text = reinterpret_cast<std::uint8_t*>(&block[cr::text]);
  std::ranges::copy(name, text);
  std::ranges::copy(secret, text + kIdentBytes);
  std::fill_n(text + kIdentBytes + secret.size(), kClockBytes, static_cast<std::uint8_t>(' '));
  tavik::login::wipe(secret);

  std::int32_t status[2] = {};
  std::int32_t channel = 0;
  dsbch3_c(status, &channel, tavik::server::session::in_process_channel, kProtocolLevel);
  // Without a channel no session is begun and word 1 stays as the caller left it, so word 0 must
  // be checked before ugdco2 is called.
  if (status[0] != 0) {
    connection[0] = status[0];
    return;
  }
  connection[0] = channel;
  std::array<std::int32_t, 3> reserved = {-1, 0, 0};
  dsbvc3(connection, reserved.data(), block.data());
  // Only after dsbvc3, which takes the password from this block.
  tavik::login::wipe(std::span(text + kIdentBytes, tavik::sysdbmake::kPasswordBytes));
  connection[2] = 0;
}

void ugdco2(std::int32_t* connection) {
  std::int32_t status[2] = {0, connection[1]};
  dseuc3(status);
  connection[0] = status[0];
}

// Readable texts of XA transaction identifiers.
//
// Identifiers of two transaction managers are shown with their structure: format id 40
// (a transaction monitor's gtrid fields) and 0x445443 ("DTC": a GUID at the start of the
// gtrid). Every other XID shows its format id and its data in hexadecimal. The text never
// exceeds 399 characters: the gtrid's digits stop at 398, the branch qualifier's at 399.
#include "types/cast/xid_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "types/cast/hex_literal.h"

namespace {

// XID layout (X/Open, with 32-bit words): part of the XA interface.
constexpr std::int32_t kFormatOffset = 0;
constexpr std::int32_t kGtridLengthOffset = 4;
constexpr std::int32_t kBqualLengthOffset = 8;
constexpr std::int32_t kDataOffset = 12;
constexpr std::int32_t kDataSize = 128;

constexpr std::int32_t kNullFormat = -1;
constexpr std::int32_t kMonitorFormat = 40;
constexpr std::int32_t kDtcFormat = 0x445443;

constexpr std::int32_t kGtridTextLimit = 398;
constexpr std::int32_t kTextLimit = 399;

template <class T>
T load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Formats the head of the text; returns its length (the buffer always has room for it).
template <class... Args>
std::int32_t head(char* text, const char* format, Args... args) {
  int n = std::snprintf(text, kTextLimit + 1, format, args...);
  return std::clamp(n, 0, kTextLimit);
}

}  // namespace

TAVIK_API std::int32_t dgccxid0(char* text, const void* xid_bytes) {
  if (xid_bytes == nullptr) return head(text, "xid NULL pointer");
  const auto* xid = static_cast<const std::uint8_t*>(xid_bytes);
  const std::int32_t format = load<std::int32_t>(xid + kFormatOffset);
  const std::int32_t gtrid_length = load<std::int32_t>(xid + kGtridLengthOffset);
  const std::int32_t bqual_length = load<std::int32_t>(xid + kBqualLengthOffset);
  const std::uint8_t* data = xid + kDataOffset;
  if (format == kNullFormat) return head(text, "xid NULL");

  std::int32_t pos = 0;
  std::int32_t gtrid_from = 0;  // the part of the gtrid shown in hexadecimal
  if (format == kMonitorFormat) {
    pos = head(text, "TuxedoXid%d gtrid=x%x x%x x%x+", format, static_cast<unsigned>(data[35]),
               load<std::uint32_t>(data + 36), load<std::uint32_t>(data + 40));
  } else if (format == kDtcFormat) {
    pos = head(text, "DTCxid%d=%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x+", format,
               load<std::uint32_t>(data), static_cast<unsigned>(load<std::uint16_t>(data + 4)),
               static_cast<unsigned>(load<std::uint16_t>(data + 6)), data[8], data[9], data[10], data[11], data[12],
               data[13], data[14], data[15]);
    gtrid_from = 16;
  } else {
    pos = head(text, "xid%d=", format);
  }
  auto* out = reinterpret_cast<std::uint8_t*>(text);
  const std::int32_t gtrid_bytes = std::min(gtrid_length, kDataSize) - gtrid_from;
  lrchc1_c(out, &pos, kGtridTextLimit - pos, data, gtrid_from, gtrid_bytes);

  if (gtrid_length < kDataSize && bqual_length > 0 && pos < kTextLimit) {
    const std::int32_t bqual_from = std::max(gtrid_length, 0);
    text[pos++] = ':';
    lrchc1_c(out, &pos, kTextLimit - pos, data, bqual_from, std::min(bqual_length, kDataSize - bqual_from));
  }
  text[pos] = '\0';
  return pos;
}

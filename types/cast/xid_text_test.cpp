// Tests of XID texts.
#include "types/cast/xid_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// An XID in the X/Open layout with the given words and data.
struct Xid {
  // Value-initialized, so data bytes a test leaves unset read as zero; several expected texts rely
  // on that.
  std::array<std::uint8_t, 140> bytes{};
  Xid(std::int32_t format, std::int32_t gtrid, std::int32_t bqual, std::initializer_list<std::uint8_t> data = {}) {
    // The words are copied in host order, as dgccxid0 loads them; the data list may hold at most
    // 128 bytes.
    std::memcpy(bytes.data(), &format, 4);
    std::memcpy(bytes.data() + 4, &gtrid, 4);
    std::memcpy(bytes.data() + 8, &bqual, 4);
    std::copy(data.begin(), data.end(), bytes.begin() + 12);
  }
  std::uint8_t* data() { return bytes.data() + 12; }
};

std::string text_of(const void* xid) {
  char text[400];
  // The fill leaves no NUL in the buffer, so the one strlen stops at must have been written by the
  // call.
  std::memset(text, 'x', sizeof text);
  std::int32_t length = dgccxid0(text, xid);
  EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(length));
  return text;
}

TEST(XidText, GenericIdentifiers) {
  struct Case {
    Xid xid;
    const char* text;
  } cases[] = {
      {Xid(1, 2, 1, {0x01, 0x02, 0xFF}), "xid1=0102:FF"},
      {Xid(1, 2, 0, {0x01, 0x02, 0xFF}), "xid1=0102"},           // no branch qualifier
      {Xid(7, -3, 2, {0xAB, 0xCD, 0xEF}), "xid7=:ABCD"},         // the qualifier from offset 0
      {Xid(-2, 0, 1, {0x5A}), "xid-2=:5A"},
      {Xid(-1, 2, 1, {0x01, 0x02, 0xFF}), "xid NULL"},
  };
  for (Case& c : cases) EXPECT_EQ(text_of(c.xid.bytes.data()), c.text);
  EXPECT_EQ(text_of(nullptr), "xid NULL pointer");
}

TEST(XidText, FullGtridLeavesNoRoomForTheQualifier) {
  // Both lengths are cut to 128 bytes, and neither is below 128, so the branch for the colon and
  // qualifier is skipped.
  for (std::int32_t gtrid : {128, 200}) {
    Xid xid(3, gtrid, 5);
    for (int i = 0; i < 128; ++i) xid.data()[i] = static_cast<std::uint8_t>(i);
    std::string text = text_of(xid.bytes.data());
    // "xid3=" is 5 characters, and 128 bytes give 256 digits.
    ASSERT_EQ(text.size(), 5u + 256u) << gtrid;
    EXPECT_EQ(text.substr(0, 9), "xid3=0001");
    EXPECT_EQ(text.substr(text.size() - 4), "7E7F");
  }
  // A qualifier longer than what is left of the data stops at its end.
  Xid xid(3, 127, 50);
  // With a gtrid of 127 bytes the qualifier starts at offset 127, and min(50, 128 - 127) leaves
  // one byte.
  xid.data()[127] = 0x99;
  std::string text = text_of(xid.bytes.data());
  EXPECT_EQ(text.substr(text.size() - 3), ":99");
}

TEST(XidText, TransactionMonitorIdentifier) {
  // Length 44 just covers the second word, at offsets 40 to 43.
  Xid xid(40, 44, 0);
  xid.data()[0] = 0xAA;
  xid.data()[35] = 0x1F;
  const std::uint32_t w36 = 0x12345678, w40 = 0xABC;
  std::memcpy(xid.data() + 36, &w36, 4);
  std::memcpy(xid.data() + 40, &w40, 4);
  std::string text = text_of(xid.bytes.data());
  // The fields shown in the head are not left out of the hexadecimal part, which starts again at
  // byte 0: 37 characters of head, then 2 * 44 digits.
  EXPECT_EQ(text.substr(0, 41), "TuxedoXid40 gtrid=x1f x12345678 xabc+AA00");
  EXPECT_EQ(text.size(), 37u + 88u);
}

TEST(XidText, CoordinatorIdentifierShowsItsGuid) {
  // 16 of the 18 gtrid bytes are the GUID, so two remain for the digits after the plus sign and
  // the qualifier is byte 18.
  Xid xid(0x445443, 18, 1);
  const std::uint32_t first = 0x01020304;
  const std::uint16_t second = 0x0506, third = 0x0708;
  std::memcpy(xid.data(), &first, 4);
  std::memcpy(xid.data() + 4, &second, 2);
  std::memcpy(xid.data() + 6, &third, 2);
  for (int i = 8; i < 16; ++i) xid.data()[i] = static_cast<std::uint8_t>(0xA0 + i);
  xid.data()[16] = 0x11;
  xid.data()[17] = 0x22;
  xid.data()[18] = 0x33;
  EXPECT_EQ(text_of(xid.bytes.data()), "DTCxid4478019=01020304-0506-0708-a8a9-aaabacadaeaf+1122:33");

  // The digit count becomes 4 - 16 = -12, while the GUID is still printed from the zeroed data.
  Xid short_gtrid(0x445443, 4, 0);  // shorter than its GUID: no hexadecimal part
  EXPECT_EQ(text_of(short_gtrid.bytes.data()), "DTCxid4478019=00000000-0000-0000-0000-000000000000+");
}

}  // namespace

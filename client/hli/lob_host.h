// LOB host variables: the steps of the host-variable conversion that touch a LOB value or a
// binary value holder. The value area holds only the LOB column value (the LOB's id and
// length); its data move through the LOB put and get of the transfer layer. Host type 13 is
// a binary holder, host types 16 and 17 are character holders of width 1 and of the value
// descriptor's character width.
//
// Every routine takes the value descriptor of the conversion, the value area the descriptor's
// offset counts in, and the connection word: the identifier of the statement the value
// belongs to. Failures leave the value area unchanged.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli::lob_host_code {
inline constexpr std::int32_t column_value = -10201;
inline constexpr std::int32_t too_long = -14312;
inline constexpr std::int32_t wide_conversion = -10350;
inline constexpr std::int32_t unrepresentable = -10401;
inline constexpr std::int32_t no_room = -11001;
}  // namespace tavik::hli::lob_host_code

// Writes `length` host bytes from data + offset as the LOB of the value (width code 0 BLOB,
// 1 CLOB, 3 NCLOB) and the LOB column value into the value area.
TAVIK_API void decvplobtosrv1_c(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* area,
                                std::int32_t connection, const std::uint8_t* data, std::int32_t offset,
                                std::int32_t length, std::int32_t width_code, std::int32_t mode);
// As decvplobtosrv1_c for 8-bit text whose leading blanks are skipped.
TAVIK_API void decvptrimlobtosrv1_c(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* area,
                                    std::int32_t connection, const std::uint8_t* text, std::int32_t offset,
                                    std::int32_t length, std::int32_t width_code, std::int32_t mode);
// Reads at most max_bytes host bytes of the value's LOB into buffer + start; *length_read
// receives the LOB's whole length in host bytes.
TAVIK_API void decvplobfromsrv1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t start,
                                  std::int32_t max_bytes, std::int64_t* length_read, std::int32_t mode,
                                  const std::int32_t* descriptor, const std::uint8_t* area, std::int32_t width_code,
                                  std::int32_t connection, std::int32_t flags);
// Reads the whole LOB into a new DYNDE3 block (*index, the data from its byte 1); the block
// belongs to the caller. An empty LOB gives no block.
TAVIK_API void decvplobfromsrvall1_c(std::int32_t* status, std::int32_t* index, std::int64_t* length,
                                     std::int32_t mode, const std::uint8_t* area, const std::int32_t* descriptor,
                                     std::int32_t width_code, std::int32_t connection, std::int32_t flags);
// Host type 13 against BINARY, BINARY VARYING and BLOB.
TAVIK_API void decvptosrvblob1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                 std::uint8_t* area, std::int32_t connection, const std::uint8_t* host,
                                 std::int32_t holder_offset, std::int32_t host_length);
TAVIK_API void decvpfromsrvblob1_c(std::int32_t* status, std::uint8_t* host, std::int32_t holder_offset,
                                   std::int32_t capacity, std::int32_t* full_length, std::int32_t server_type,
                                   const std::int32_t* descriptor, const std::uint8_t* area,
                                   std::int32_t connection);
// Host types 16 and 17 against the character family; lengths in characters of `width` bytes.
TAVIK_API void decvptosrvclob1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                                 std::uint8_t* area, std::int32_t connection, const std::uint8_t* host,
                                 std::int32_t holder_offset, std::int32_t host_length, std::int32_t width);
TAVIK_API void decvpfromsrvclob1_c(std::int32_t* status, std::uint8_t* host, std::int32_t holder_offset,
                                   std::int32_t capacity, std::int32_t* full_length, std::int32_t width,
                                   std::int32_t server_type, const std::int32_t* descriptor,
                                   const std::uint8_t* area, std::int32_t connection);

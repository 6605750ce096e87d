// The frame every catalog row primitive runs in (hidden): its statement slot in the session's
// dictionary work area, its image loaded there at its first call in a dictionary work, the
// arguments moved into the statement's parameters, the statement marked open and run, and
// the outputs moved out. Also the code tables several primitives translate to catalog texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavik::dictionary::primitives {

// A primitive's precompiled statement image: its two generated tables and their sizes.
struct Image {
  const std::int16_t* section;
  std::int32_t n;
  const std::int32_t* storage;
  std::int32_t m;
};

// How a call begins.
enum class Start {
  plain,      // every call loads on first use, moves its arguments and runs
  cursor,     // status word 0 nonzero: a first call (a restart); 0: the next row
  open_code,  // status word 0 is the open code the statement must be opened with
  unopened,   // as cursor, but a first call leaves the statement unopened (see open())
};

class Call {
 public:
  // Steps 1 to 3: the work area, the slot, the image loaded when the slot is empty. On
  // failure the status word holds the error and ok() is false.
  Call(std::int32_t* status, std::int32_t slot_number, const Image& image, Start start = Start::plain);

  bool ok() const { return ok_; }
  // A cursor's next call: no arguments are moved.
  bool continuing() const { return continuing_; }

  // --- Step 4: arguments (a failed move ends the call with its error) ---
  Call& integer(std::int32_t k, std::int32_t value);
  Call& null(std::int32_t k);
  Call& fixed(std::int32_t k, std::span<const std::uint8_t> text);  // blank-padded
  Call& varying(std::int32_t k, std::span<const std::uint8_t> text);  // length into k + 1
  // A schema name: the dictionary work's default schema when `text` is empty.
  Call& schema(std::int32_t k, std::span<const std::uint8_t> text);
  // Three schema names into k, k + 2 and k + 4 (their lengths behind each), to be searched in
  // turn: `schema` alone, or the session's SQL path when it is empty; NULL past the last.
  Call& path(std::int32_t k, std::int32_t session, std::span<const std::uint8_t> schema);
  // A national varying text in its stored form, three bytes a character; length into k + 1.
  Call& national(std::int32_t k, std::span<const std::uint8_t> stored);
  // A byte area (BINARY(n)): zero bytes fill a shorter one.
  Call& binary(std::int32_t k, std::span<const std::uint8_t> bytes);
  // A 64-bit integer (BIGINT).
  Call& bigint(std::int32_t k, std::int64_t value);

  // Start::unopened: the loaded statement (its table entries and slots may be adjusted
  // before open()), and its open with the statement opener's open code. A failed open frees
  // the statement and empties the slot.
  std::int32_t statement() const;
  Call& open(std::int32_t open_code);

  // Steps 5 to 7: marks the statement open (not for a cursor's next row), runs it, and
  // answers the slot's code word, which is also left in the status word.
  std::int32_t run();

  // --- Outputs (nullopt for NULL or a value that cannot be read) ---
  std::optional<std::int32_t> integer(std::int32_t k) const;
  std::optional<std::int64_t> bigint(std::int32_t k) const;
  std::optional<std::vector<std::uint8_t>> varying(std::int32_t k) const;
  std::optional<std::vector<std::uint8_t>> fixed(std::int32_t k) const;
  // The bytes of result slot k as they lie in the data area, indicator included.
  std::span<const std::uint8_t> raw(std::int32_t k) const;

  // Ends the call with `code` in the status word.
  void finish(std::int32_t code);
  // Leaves `open_code` in the slot's code word, so that the next call bringing the same open
  // code reuses the loaded statement.
  void keep_open_code(std::int32_t open_code);
  // Closes and releases the loaded statement, so that the next call loads it again.
  void release();

 private:
  std::int32_t move_result(std::int32_t status);
  // One argument move, unless the call failed or continues a cursor.
  template <typename Move>
  Call& move(Move move);
  std::int32_t* status_;
  std::int32_t* slot_ = nullptr;
  std::int32_t area_ = 0;
  bool ok_ = false;
  bool continuing_ = false;
};

// --- Code tables: the catalog texts of the callers' code numbers (nullopt outside) ---
std::optional<std::string_view> object_kind(std::int32_t code);
std::optional<std::string_view> privilege_kind(std::int32_t code);
std::optional<std::string_view> constraint_kind(std::int32_t code);
std::optional<std::string_view> ident_kind(std::int32_t code);
std::optional<std::string_view> table_kind(std::int32_t code);
std::optional<std::string_view> usage_kind(std::int32_t code);
inline constexpr std::string_view yes = "YES";
inline constexpr std::string_view no = "NO ";

// A 64-bit value and its two words, high word first, as callers' records hold it.
inline std::int64_t from_words(std::int32_t high, std::int32_t low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32U) |
                                   static_cast<std::uint32_t>(low));
}
inline std::array<std::int32_t, 2> to_words(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32U)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))};
}

// --- The callers' arguments ---
using Bytes = std::span<const std::uint8_t>;
// A caller's text of `length` units of `unit` bytes: nullopt when the length is outside
// 0..limit or a text of some length is missing.
inline std::optional<Bytes> text_of(const std::uint8_t* text, std::int32_t length, std::int32_t limit,
                                    std::size_t unit = 1) {
  if (length < 0 || length > limit || (length > 0 && text == nullptr)) return std::nullopt;
  return Bytes(text, static_cast<std::size_t>(length) * unit);
}
// A caller's catalog name: nullopt when it cannot be one.
inline std::optional<Bytes> name_of(const std::uint8_t* text, std::int32_t length) {
  constexpr std::int32_t name_bytes = 128;
  return text_of(text, length, name_bytes);
}
// Ends the call with -19089 for a refused argument; true when the call goes on.
bool accept(Call& call, bool valid);

// A string view as the byte span the moves take.
inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace tavik::dictionary::primitives

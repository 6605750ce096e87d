// One run of a reader's internal catalog statement: the parameters moved in, the statement
// opened for the caller's session and executed, the outputs moved out. Every output is
// taken through a buffer as large as its slot, so a slot longer than the reader expects
// cannot write past the reader's own areas; an output that is not what the catalog should
// hold marks the query inconsistent (-19007), which the reader answers after the row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavik::dictionary::readers {

class CatalogQuery {
 public:
  // Reader statement n of the calling thread for the session of status[1], which must have
  // at least `inputs` parameter and `outputs` result slots; on failure status[0] holds the
  // error and nothing is returned.
  static std::optional<CatalogQuery> obtain(std::int32_t* status, std::int32_t n, std::int32_t inputs,
                                            std::int32_t outputs);

  // --- Parameters ---
  void integer(std::int32_t k, std::int32_t value);
  void null(std::int32_t k);
  void text(std::int32_t k, std::string_view value);  // blank-padded CHAR
  void varying(std::int32_t k, std::span<const std::uint8_t> value);  // length into k + 1

  // Runs the program from its start (the statement opened again) or on from where its last
  // row left it. 0 a row, positive no row (the end code), negative an error.
  std::int32_t open();
  std::int32_t next();

  // --- Outputs (nullopt for NULL) ---
  std::optional<std::int32_t> integer(std::int32_t k);
  // A 64-bit number as {high, low}.
  std::optional<std::pair<std::int32_t, std::int32_t>> big_integer(std::int32_t k);
  // A count kept as BIGINT in the catalog's statistics, for a package word: a count above
  // the largest word gives the largest word, since the word only orders and estimates and a
  // big table must still load; a negative count marks the query inconsistent.
  std::optional<std::int32_t> statistic(std::int32_t k);
  // The bytes of a CHAR or binary output.
  std::optional<std::vector<std::uint8_t>> bytes(std::int32_t k);
  // A varying output (length in k + 1): its bytes, `unit` bytes a character.
  std::optional<std::vector<std::uint8_t>> varying(std::int32_t k, std::int32_t unit = 1);

  // Whether an output could not be read as the catalog should hold it.
  bool inconsistent() const { return inconsistent_; }
  void mark_inconsistent() { inconsistent_ = true; }
  std::int32_t session() const { return caller_; }

 private:
  CatalogQuery(std::int32_t caller, std::int32_t thread_session, std::int32_t stm)
      : caller_(caller), thread_session_(thread_session), stm_(stm) {}
  std::int32_t check_move(std::int32_t status);
  std::int32_t caller_;
  std::int32_t thread_session_;
  std::int32_t stm_;
  bool inconsistent_ = false;
};

// A varying name output into a 128-byte buffer: its length, 0 for NULL; a name longer than
// the buffer marks the query inconsistent.
std::int32_t take_name(CatalogQuery& q, std::int32_t k, std::uint8_t* buffer);

// The type name, qualifier and six numbers at outputs first, first + 1, ... (the length a
// 64-bit number) sized into description words 0..2 (ddlps1).
void size_type(CatalogQuery& q, std::int32_t first, std::int32_t* description);

// Whether `value` begins with `prefix`.
bool starts_with(std::span<const std::uint8_t> value, std::string_view prefix);
// The sign (-1, 0, 1) of the byte comparison of the first prefix.size() bytes of `value`
// (blank-padded when shorter) with `prefix`.
std::int32_t compare(std::span<const std::uint8_t> value, std::string_view prefix);

}  // namespace tavik::dictionary::readers

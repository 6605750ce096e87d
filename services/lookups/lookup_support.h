// The runs of the lookups' internal statements (hidden): a statement of the calling thread,
// loaded on first use, run in a session outside any transaction, its results read through
// buffers as large as their slots.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::services::lookups {

std::int32_t& w(std::int32_t record, std::int32_t k);
// The calling thread's THR record, 0 when thread variable 1 cannot be read.
std::int32_t thread_record();
// Loads image `internal_id` through the shared pool and opens it for `session`: 0 with the
// statement, or the error (-19039 when no such image is registered).
std::int32_t load_internal(std::int32_t session, std::int32_t internal_id, std::int32_t& stm);
// The statement of THR field `field`; when there is none yet, image `internal_id` is loaded and
// opened as the thread's own session and kept there. 0, or the load's or open's error.
std::int32_t thread_statement(std::int32_t thr, std::int32_t field, std::int32_t internal_id, std::int32_t& stm);
// Notes an error in the system's error record.
void note_system_error(std::int32_t error);

class InternalRun {
 public:
  InternalRun(std::int32_t session, std::int32_t stm) : session_(session), stm_(stm) {}

  // --- Parameters: 0 or the move's error ---
  std::int32_t integer(std::int32_t k, std::int32_t value);
  std::int32_t null(std::int32_t k);

  // Runs the program from its start, or on from the row it delivered last: the END code
  // or 0 (a row when delivered()), or an error. The session's transaction is put aside for
  // the run, so that the lookup never joins it.
  std::int32_t start();
  std::int32_t next();
  bool delivered() const;

  // --- Results (nullopt for NULL or a value that cannot be read) ---
  std::optional<std::int32_t> integer(std::int32_t k) const;
  // A BIGINT's low word.
  std::optional<std::int32_t> low_word(std::int32_t k) const;
  // The characters of a CHAR result (without its indicator).
  std::optional<std::vector<std::uint8_t>> fixed(std::int32_t k) const;
  // A varying result's bytes (length in slot k + 1 in characters: 1 byte each, or 3 for a
  // national text).
  std::optional<std::vector<std::uint8_t>> varying(std::int32_t k, std::int32_t unit = 1) const;
  // Whether a CHAR result starts with `text` (false for NULL).
  bool starts_with(std::int32_t k, std::string_view text) const;

 private:
  std::int32_t slot_length(std::int32_t k) const;
  std::int32_t session_;
  std::int32_t stm_;
};

}  // namespace tavik::services::lookups

// The shared steps of the string handlers (string_values.h).
#include "exec/da2/string_values.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/text/bytes.h"
#include "runtime/text/text_append.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_stored.h"

namespace tavik::exec::str {

// Supplies the steps string handlers are built from: reading a length or integer operand, writing
// NULL, padding, and ending the handler through the program counter. Call views one data area both
// as words and as bytes, so what one helper stores is what the next one reads. A helper that
// returns nothing or false has already ended the handler, by recording an error or by writing a
// NULL result and advancing. The caller must then return at once, since another next() would move
// the counter again.
bool Call::is_null(std::int32_t offset) const { return mdrtnv_c(bytes_, offset) == 1; }

void Call::next() const { *pc_ += instruction_info(ins_[0]).length; }

void Call::fail(std::int32_t code) const { daerr2_c(ins_, words_, pc_, code); }

void Call::warn(std::int32_t code) const {
  words_[rvec::rcode] = code;
  // The resume position is saved before the counter is overwritten with 1: MVW, 7 words long, at
  // position 50 stores 57.
  words_[rvec::pc] = *pc_ + instruction_info(ins_[0]).length;
  *pc_ = 1;
}

void Call::collation_failure(std::int32_t status, std::int32_t collation) const {
  danotfoundcollation2_c(status, collation, words_, ins_, pc_);
}

void Call::null_result(const Value& v, std::int32_t unit) const {
  // A negative maximum counts as 0, so the indicator byte is still written; an NCHAR value of
  // maximum 10 gets 10 * 3 + 1 = 31 bytes.
  const std::int32_t n = std::max(v.maximum(), 0) * unit + 1;
  std::memset(bytes_ + v.offset, indicator_null, static_cast<std::size_t>(n));
  if (v.length_field() != -1) bytes_[v.length_field()] = dec_null_byte;
  next();
}

void Call::null_number(std::int32_t offset, std::int32_t precision) const {
  if (valid_precision(precision)) {
    std::memset(bytes_ + offset, dec_null_byte, static_cast<std::size_t>(stored_length(precision)));
  }
  next();
}

std::optional<std::int32_t> Call::length(const Value& v) const {
  const std::int32_t n = dagcl1(words_, v.descriptor);
  // dagcl1 gives a negative error code in place of a length, so it goes to fail() unchanged.
  if (n < 0) {
    fail(n);
    return std::nullopt;
  }
  return n;
}

std::optional<Value> first_character_source(const Call& c) {
  const Value source = c.value(3);
  // NULL is tested before the length is read; an empty value falls through to the same NULL
  // result.
  if (!c.is_null(source)) {
    const auto n = c.length(source);
    if (!n) return std::nullopt;
    if (*n > 0) return source;
  }
  c.null_number(c.operand(1), c.operand(2));
  return std::nullopt;
}

std::optional<std::int32_t> character_code(const Call& c, std::int32_t unit) {
  if (!c.is_null(c.operand(4))) return c.integer(4);
  c.null_result(c.value(1), unit);
  return std::nullopt;
}

bool Call::set_length(const Value& v, std::int32_t length) const {
  const std::int32_t status = dascl1_c(words_, v.descriptor, length);
  if (status != 0) fail(status);
  return status == 0;
}

std::optional<std::int32_t> Call::integer(std::int32_t k) const {
  const std::array<std::int32_t, 3> desc = {ins_[k], ins_[k + 1], 0};
  std::int32_t status = 0;
  std::int32_t value = 0;
  mdrcix(&status, &value, bytes_, desc.data());
  if (status != 0) {
    fail(err::decimal_band + status);
    return std::nullopt;
  }
  return value;
}

bool Call::set_integer(std::int32_t offset, std::int32_t precision, std::int32_t value) const {
  const std::array<std::int32_t, 3> desc = {offset, precision, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, bytes_, desc.data(), value);
  if (status != 0) fail(err::decimal_band + status);
  return status == 0;
}

void Call::pad(const Value& v, std::int32_t from, std::int32_t unit, bool binary) const {
  // `from` counts the characters already in place: with maximum 10 and `from` 4, six are filled.
  const std::int32_t count = v.maximum() - from;
  if (count <= 0) return;
  const std::int32_t at = v.offset + 1 + from * unit;
  if (unit == nchar_unit) {
    // An NCHAR blank is the bytes 00 00 20; filling with 0x20 alone would make each character
    // 0x202020.
    const std::uint8_t character[3] = {0, 0, static_cast<std::uint8_t>(nchar_blank)};
    dgnfill1_c(bytes_, at, count, character, nchar_unit);
  } else {
    std::memset(bytes_ + at, binary ? zero_byte : blank, static_cast<std::size_t>(count));
  }
}

bool Call::finish(const Value& v, std::int32_t length) const {
  bytes_[v.offset] = indicator_present;
  return set_length(v, length);
}

}  // namespace tavik::exec::str

// The reader statements of a thread (ddlld1_c) and one run of one of them (catalog_query.h).
#include "dictionary/readers/catalog_query.h"

#include <algorithm>
#include <array>
#include <limits>

#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/messages/messages.h"
#include "services/moves/value_moves.h"
#include "services/stmtpool/pool_seams.h"
#include "types/decimal/numeric_status.h"

namespace tavik::dictionary::readers {
namespace {

namespace sd = exec::section_descriptor;
namespace ub = exec::usr_block;

// Word k of the area at p, where p counts from 1 in dbdyn2: w(101, 3) is dbdyn2[103]. An address
// of 0 therefore stands for no area and must be ruled out before the call.
std::int32_t& w(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }

constexpr std::int32_t thread_record_variable = 1;
constexpr std::int32_t first_pc = 2;  // behind the program's BEG
constexpr std::int32_t no_bookkeeping = -1;  // the open mode of the dictionary's statements

// Answers 0 both when the variable cannot be read and when it holds no record, so callers have one
// case to test.
std::int32_t thread_record() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, thread_record_variable);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

// The section descriptor of the statement's active program.
std::int32_t descriptor(std::int32_t stm) { return w(w(stm, exec::stm::active_com), exec::com::sd); }
std::int32_t slot_count(std::int32_t stm, std::int32_t size_field) { return w(descriptor(stm), size_field); }
// The length L of result slot k.
std::int32_t result_length(std::int32_t stm, std::int32_t k) {
  const std::int32_t d = descriptor(stm);
  // Each result slot has two words from output_start on, the length in the second. For k = 3 that
  // is output_start + 5.
  return w(d, w(d, sd::output_start) + 2 * (k - 1) + 1);
}

}  // namespace

std::optional<CatalogQuery> CatalogQuery::obtain(std::int32_t* status, std::int32_t n, std::int32_t inputs,
                                                 std::int32_t outputs) {
  // The images come from the shared pool's registry of internal statement images, where the
  // generated ones are registered (dictionary/images/internal_images.h); it is asked only
  // when the thread has not loaded the statement yet.
  const services::stmtpool::seams::InternalImage image =
      services::stmtpool::seams::find_internal_image(reader_statement::internal_id(n));
  // Word 0 returns the code, word 1 goes in as the caller's session and comes back as the thread's
  // own, and word 2 returns the statement.
  std::array<std::int32_t, 3> record{0, status[1], 0};
  ddlld1_c(record.data(), n, image.code.data(), static_cast<std::int32_t>(image.code.size()), image.storage,
           image.storage_words);
  status[0] = record[0];
  if (record[0] != 0) return std::nullopt;
  const std::int32_t stm = record[2];
  // The slots are counted once here, so that the moves can use their fixed slot numbers. A
  // statement with more slots than asked for is accepted.
  if (slot_count(stm, sd::input_size) < inputs || slot_count(stm, sd::output_size) < outputs) {
    status[0] = reader_code::inconsistent;
    return std::nullopt;
  }
  // Both sessions are kept: the program runs in the thread's session, while open() passes the
  // caller's to the opener.
  return CatalogQuery(status[1], record[1], stm);
}

std::int32_t CatalogQuery::check_move(std::int32_t status) {
  // The mark stays set for the life of the query, so a reader can take a whole row and ask
  // inconsistent() once.
  if (status != 0) inconsistent_ = true;
  return status;
}

void CatalogQuery::integer(std::int32_t k, std::int32_t value) {
  std::int32_t s = 0;
  dsmsi2_c(&s, stm_, k, value);
  check_move(s);
}
void CatalogQuery::null(std::int32_t k) {
  std::int32_t s = 0;
  dsmsn2_c(&s, stm_, k);
}
void CatalogQuery::text(std::int32_t k, std::string_view value) {
  std::int32_t s = 0;
  dsmscl2_c(&s, stm_, k, reinterpret_cast<const std::uint8_t*>(value.data()), 0,
            static_cast<std::int32_t>(value.size()));
}
void CatalogQuery::varying(std::int32_t k, std::span<const std::uint8_t> value) {
  std::int32_t s = 0;
  dsmsv2_c(&s, stm_, k, value.data(), 0, static_cast<std::int32_t>(value.size()));
  check_move(s);
}

std::int32_t CatalogQuery::open() {
  // The statement stays in the thread's slot between queries, and its program counter stands where
  // the last run left it. Without this reset a new run would go on from there.
  w(stm_, exec::stm::pc) = first_pc;
  std::array<std::int32_t, 3> record{0, thread_session_, stm_};
  dsopi3_c(record.data(), caller_);
  if (record[0] != 0) return record[0];
  return next();
}

std::int32_t CatalogQuery::next() {
  // The program counter is left alone, so the program goes on behind the row it delivered last.
  std::array<std::int32_t, 6> record{0, thread_session_, stm_};
  dsexe3(record.data());
  return record[0];
}

std::optional<std::int32_t> CatalogQuery::integer(std::int32_t k) {
  std::int32_t s = 0;
  std::int32_t value = 0;
  dsmis2_c(&s, stm_, k, &value);
  // NULL is tested before check_move, since a NULL is a valid answer and must not mark the query.
  if (s == num_null) return std::nullopt;
  if (check_move(s) != num_exact) return std::nullopt;
  return value;
}

std::optional<std::pair<std::int32_t, std::int32_t>> CatalogQuery::big_integer(std::int32_t k) {
  std::int32_t s = 0;
  std::pair<std::int32_t, std::int32_t> value{};
  dsmbis2_c(&s, stm_, k, &value.first, &value.second);
  if (s == num_null) return std::nullopt;
  if (check_move(s) != num_exact) return std::nullopt;
  return value;
}

std::optional<std::int32_t> CatalogQuery::statistic(std::int32_t k) {
  const auto value = big_integer(k);
  if (!value) return std::nullopt;
  // {0, 5} gives 5. {0, -1} is 4294967295 and {1, 0} is 4294967296, so both give 2147483647. A
  // negative high word such as {-1, -1} marks the query.
  const auto [high, low] = *value;
  if (high < 0) {
    mark_inconsistent();
    return std::nullopt;
  }
  // Beyond a word when the high word or the low word's top bit is set.
  return high > 0 || low < 0 ? std::numeric_limits<std::int32_t>::max() : low;
}

std::optional<std::vector<std::uint8_t>> CatalogQuery::bytes(std::int32_t k) {
  // The slot length is one more than the bytes of the value: a length of 9 gives 8 bytes. A length
  // below 1 gives an empty buffer.
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(result_length(stm_, k) - 1, 0)));
  std::int32_t s = 0;
  dsmas2_c(&s, stm_, k, value.data(), 0);
  // A nonzero status gives nullopt and does not mark the query, so callers treat it like NULL.
  if (s != 0) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint8_t>> CatalogQuery::varying(std::int32_t k, std::int32_t unit) {
  constexpr std::int32_t null_value = -1;
  // At least one byte, so that data() points to real storage even when the slot has no room for a
  // value.
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(result_length(stm_, k) - 1, 1)));
  std::int32_t s = 0;
  std::int32_t length = 0;
  if (unit == 1) {
    dsmvs2_c(&s, stm_, k, value.data(), 0, &length);
  } else {
    dsmvsnb2_c(&s, stm_, k, value.data(), 0, &length);
  }
  if (s == null_value) return std::nullopt;
  if (check_move(s) != 0) return std::nullopt;
  // The length counts characters: 5 characters of 3 bytes keep 15 bytes. The clamp holds the
  // result within the buffer, so the resize can only shorten it.
  value.resize(static_cast<std::size_t>(std::clamp(length * unit, 0, static_cast<std::int32_t>(value.size()))));
  return value;
}

std::int32_t take_name(CatalogQuery& q, std::int32_t k, std::uint8_t* buffer) {
  // NULL and a name that is too long both return 0 and leave the buffer as it was; only
  // inconsistent() tells them apart. A shorter name is copied without padding.
  const auto value = q.varying(k);
  if (!value) return 0;
  if (value->size() > static_cast<std::size_t>(name_bytes)) {
    q.mark_inconsistent();
    return 0;
  }
  std::copy(value->begin(), value->end(), buffer);
  return static_cast<std::int32_t>(value->size());
}

void size_type(CatalogQuery& q, std::int32_t first, std::int32_t* description) {
  std::array<std::uint8_t, typecodes::name_field_bytes> type_name;
  std::array<std::uint8_t, typecodes::name_field_bytes> qualifier;
  for (const auto& [field, k] : {std::pair{&type_name, first}, std::pair{&qualifier, first + 1}}) {
    // The blanks come first, so a NULL leaves the field blank and a shorter value is padded. A
    // longer value is cut to the field.
    field->fill(' ');
    if (const auto value = q.bytes(k)) std::copy_n(value->begin(), std::min(value->size(), field->size()), field->begin());
  }
  namespace tn = type_numbers;
  // The numbers start at 0, and a NULL output keeps that 0.
  std::array<std::int32_t, tn::words> numbers{};
  if (const auto length = q.big_integer(first + 2)) {
    numbers[tn::length_high] = length->first;
    numbers[tn::length_low] = length->second;
  }
  for (std::int32_t i = tn::precision; i < tn::words; ++i) {
    // The 64-bit length takes one output but two words, so the precision is at first + 3 and the
    // later numbers follow one by one.
    numbers[static_cast<std::size_t>(i)] = q.integer(first + 3 + i - tn::precision).value_or(0);
  }
  ddlps1(type_name.data(), qualifier.data(), numbers.data(), description);
}

bool starts_with(std::span<const std::uint8_t> value, std::string_view prefix) {
  return value.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), value.begin());
}

std::int32_t compare(std::span<const std::uint8_t> value, std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // A missing byte counts as a blank: "AB" equals "AB " but is less than "ABC". Bytes behind the
    // prefix are ignored, so "ABCD" equals "ABC". The bytes are compared unsigned.
    const std::uint8_t a = i < value.size() ? value[i] : std::uint8_t{' '};
    const auto b = static_cast<std::uint8_t>(prefix[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace tavik::dictionary::readers

namespace rd = tavik::dictionary;

TAVIK_API void ddlld1_c(std::int32_t* record, std::int32_t n, const std::int16_t* section,
                        std::int32_t section_length, const std::int32_t* storage, std::int32_t storage_length) {
  using tavik::dictionary::readers::w;
  namespace ub = tavik::exec::usr_block;
  // Saved first, because record[1] is overwritten below with the thread's own session, and an
  // error must still reach the caller's.
  const std::int32_t caller = record[1];
  const std::int32_t thr = tavik::dictionary::readers::thread_record();
  if (thr == 0) {
    if (caller > 0) w(caller, ub::rvec_rcode) = rd::reader_code::no_thread_variable;
    record[0] = rd::reader_code::no_thread_variable;
    return;
  }
  record[1] = thr + tavik::exec::thr::usr_start;
  if (n < rd::reader_statement::first || n > rd::reader_statement::last) {
    record[0] = tavik::services::code::invalid_statement;
    return;
  }
  // Statement 1 uses the word at stm_ddl_first and the others follow by number; only
  // triggered_column has a word of its own elsewhere.
  std::int32_t& slot =
      w(thr, n == rd::reader_statement::triggered_column ? tavik::exec::thr::stm_ddl_trc
                                                         : tavik::exec::thr::stm_ddl_first - 1 + n);
  if (slot != 0) {
    record[0] = 0;
    record[2] = slot;
    return;
  }
  // The image is needed only for the first load; once the slot is filled, the call has returned
  // above without looking at it. An empty image ends here.
  if (section == nullptr || section_length <= 0) {
    record[0] = tavik::services::code::invalid_statement;
    return;
  }
  // Word 0 is an input here, the open mode, and holds the result after the call.
  record[0] = tavik::dictionary::readers::no_bookkeeping;
  dslmo3_c(record, rd::reader_statement::internal_id(n), section, section_length, storage, storage_length);
  if (record[0] == 0) {
    // The slot is filled only after a successful load, so a failed one is tried again at the next
    // call.
    slot = record[2];
    return;
  }
  if (caller > 0) {
    // The load reported its error in the thread's session, so the words from rvec_rcode to
    // rvec_rows are copied to the caller's. The + 1 takes rvec_rows in.
    std::copy(&w(record[1], ub::rvec_rcode), &w(record[1], ub::rvec_rows) + 1, &w(caller, ub::rvec_rcode));
  }
}

/*
 * Finishes an embedded SQL statement: only when the nesting depth falls to 0 does it pop the
 * statement record, set its text length, build the node and pass it to the parser and to spmtc3_c.
 * The record lies on the saved stack above the outer object attributes, so the order of the two
 * pops matters.
 */
#include "psm/spsql3.h"

#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spmtc3.h"
#include "psm/sptra3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t sql3_text_start = 2;
constexpr std::int32_t sql3_text_length = 3;
constexpr std::int32_t sql3_value_subquery = 240;
}  // namespace

void spsql3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser, const std::uint8_t*) {
  *status = 0;
  const std::int32_t depth = rd(pool, ccb, ccb::sql_depth) - 1;
  wr(pool, ccb, ccb::sql_depth, depth);
  if (depth > 0) return;
  if (spsiz3_c(pool, ccb + ccb::saved_attribute_stack) <= 0) {
    internal_error("ADS mismatch SPSQL3");
    *status = status_internal;
    return;
  }
  const std::int32_t q = sppop3_c(pool, ccb + ccb::saved_attribute_stack);
  if (q == 0) {
    internal_error("ADS mismatch SPSQL3");
    *status = status_internal;
    return;
  }
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  // From the statement's start to the end of the current token: offset 120, length 1 and start 100
  // give 21, or 20 for a value subquery.
  std::int32_t length =
      rd(pool, ccb, ccb::token_offset) + rd(pool, ccb, ccb::token_length) - rd(pool, q, sql3_text_start);
  if (action == sql3_value_subquery) --length;  // the closing parenthesis is the expression's
  wr(pool, q, sql3_text_length, length);
  // The collected attributes are chained behind the record before the ccb's list is cleared.
  wr(pool, q, attribute::next, rd(pool, ccb, ccb::object_attributes));
  wr(pool, ccb, ccb::object_attributes, 0);
  std::int32_t n = 0;
  spasn2_c(status, pool, ccb, rd(pool, q, sql3_text_start), &n, sptpp3_c(action), 0, 0, 0, q);
  if (*status != 0) return;
  grpva3_c(parser, 0, n);
  wr(pool, ccb, ccb::keep_case, 1);
  spmtc3_c(status, pool, ccb, n, q);
  // Cleared before the status test, so a failure resets it too.
  wr(pool, ccb, ccb::keep_case, 0);
  if (*status != 0) return;
  wr(pool, ccb, ccb::object_attributes, sppop3_c(pool, ccb + ccb::saved_attribute_stack));
  wr(pool, ccb, ccb::query_terms, 0);
}

}  // namespace tavik::psm

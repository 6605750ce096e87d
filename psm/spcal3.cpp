/*
 * Builds one record in the SQL pool for a called routine or an embedded statement and appends it
 * to the list in the control block. For a statement that uses a transition table, the trigger
 * context supplies names that are stored behind the text. Sizes and name offsets are worked out
 * first, so that one allocation holds everything; then the words, text and names are filled in.
 * Linking comes last, so a failed allocation leaves the list as it was.
 */
#include "psm/spcal3.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "exec/records/called_object_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {

namespace {

namespace co = exec::called_object;

// Bytes for each character of statement text: 20 characters take 60 bytes.
constexpr std::int32_t cal_national = 3;

// The view points into the pool and owns nothing. A symbol of 0 or less gives an empty name, and a
// negative length counts as 0.
std::string_view cal_name(MemPool* pool, std::int32_t symbol) {
  if (symbol <= 0) return {};
  return {reinterpret_cast<const char*>(address(pool, symbol, symbol::name)),
          static_cast<std::size_t>(std::max(rd(pool, symbol, symbol::name_length), 0))};
}

}  // namespace

TriggerContext trigger_context(MemPool* pool, std::int32_t ccb, bool old_used, bool new_used) {
  TriggerContext context;
  context.table = rd(pool, ccb, ccb::subject_table);
  std::int32_t qualifier = 0;
  spsymbolref3_c(pool, rd(pool, context.table, symbol::attributes), role::qualifier, &qualifier);
  // An unqualified subject table is in the trigger's schema, unless the compile names an
  // authorization name.
  context.schema = rd(pool, qualifier, attribute::symbol);
  if (context.schema == 0) context.schema = rd(pool, ccb, ccb::authorization_name);
  if (context.schema == 0) context.schema = rd(pool, ccb, ccb::default_schema);
  const std::int32_t trigger = rd(pool, ccb, ccb::trigger);
  if (old_used) context.old_table = rd(pool, trigger, trigger_attribute::old_table_symbol);
  if (new_used) context.new_table = rd(pool, trigger, trigger_attribute::new_table_symbol);
  return context;
}

void spcal3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t object,
              std::int32_t routine_attribute, std::int32_t flag, std::int32_t node_kind) {
  *status = 0;
  const bool statement = rd(pool, object, attribute::kind) == attribute::sql_statement;
  std::int32_t characters = 0;
  std::string names;
  // Offset and length of qualifier, subject table, OLD table and NEW table. A name that is not
  // added keeps its start value, which is -1 for the last three.
  std::int32_t pairs[4][2] = {{0, 0}, {-1, -1}, {-1, -1}, {-1, -1}};
  if (statement) {
    characters = std::max(rd(pool, object, embedded::text_length), 0);
    const bool old_used = rd(pool, object, embedded::old_table) != 0;
    const bool new_used = rd(pool, object, embedded::new_table) != 0;
    if (old_used || new_used) {
      const std::int32_t text_bytes = cal_national * characters;
      const auto add = [&](int k, std::int32_t symbol) {
        // Offsets count bytes from the start of the text. Behind a text of 20 characters, the
        // names APP, TAB and OLDIES start at 60, 63 and 66.
        pairs[k][0] = text_bytes + static_cast<std::int32_t>(names.size());
        pairs[k][1] = static_cast<std::int32_t>(cal_name(pool, symbol).size());
        names += cal_name(pool, symbol);
      };
      const TriggerContext context = trigger_context(pool, ccb, old_used, new_used);
      add(0, context.schema);
      add(1, context.table);
      if (old_used) add(2, context.old_table);
      if (new_used) add(3, context.new_table);
    }
  }
  const std::int32_t bytes = co::fixed_bytes + cal_national * characters + static_cast<std::int32_t>(names.size());
  const std::int32_t r = pool_allocate_bytes(bytes);
  if (r == 0) {
    *status = status_out_of_memory;
    return;
  }
  std::int32_t* w = pool_record(r);
  // Words not written below must read 0; above all `next`, because 0 ends the list.
  std::fill_n(w, (bytes + 3) / 4, 0);
  w[co::call_status_area] = rd(pool, ccb, called::call_status_area);
  w[co::scrollable] = flag == 1 ? 1 : 0;
  w[co::request_word] = node_kind == called::searched_delete ? rd(pool, ccb, ccb::request_word_9) : 0;
  if (statement) {
    w[co::kind] = co::kind_statement;
    w[co::text_length] = characters;
    auto* text = reinterpret_cast<std::uint8_t*>(w + co::text);
    if (const std::int32_t block = rd(pool, object, embedded::text_block); block != 0 && characters > 0) {
      std::memcpy(text, address(pool, block, 0), static_cast<std::size_t>(cal_national * characters));
    }
    if (!names.empty()) std::memcpy(text + cal_national * characters, names.data(), names.size());
    const std::int32_t words[4][2] = {{co::qualifier_offset, co::qualifier_length},
                                      {co::subject_offset, co::subject_length},
                                      {co::old_table_offset, co::old_table_length},
                                      {co::new_table_offset, co::new_table_length}};
    for (int k = 0; k < 4; ++k) {
      w[words[k][0]] = pairs[k][0];
      w[words[k][1]] = pairs[k][1];
    }
    // This also covers a trigger statement whose names all came out empty: a subject offset of -1
    // then says that no names follow the text.
    if (names.empty()) w[co::subject_offset] = -1;
  } else {
    w[co::kind] = co::kind_routine;
    w[co::routine_id] = rd(pool, object, symbol::identifier);
    w[co::routine_word_9] = rd(pool, routine_attribute, routine_attribute::called_word_a);
    w[co::routine_word_10] = rd(pool, routine_attribute, routine_attribute::called_word_b);
    // The second identity word is filled in only when routine_word_9 is not 0; otherwise it stays
    // 0.
    if (w[co::routine_word_9] != 0) w[co::routine_second] = rd(pool, object, symbol::block);
  }
  // A tail of 0 means an empty list, so the record becomes the head as well. Later records leave
  // the head alone, which keeps the list in the order of the calls.
  if (const std::int32_t tail = rd(pool, ccb, called::tail); tail != 0) {
    pool_record(tail)[co::next] = r;
  } else {
    wr(pool, ccb, called::head, r);
  }
  wr(pool, ccb, called::tail, r);
}

}  // namespace tavik::psm

// ALTER TABLE at catalog level (alter_table.h).
//
// Choices:
// - The ALTER work record is taken once per dictionary work and named also as the executors'
//   second area, so that the end of the dictionary work frees it with the area; a later
//   statement of the same work takes it over and sets every word it reads.
// - The primary-key column list is named as the executors' first area for the same reason.
// - The new table of a conversion is opened under the identity that names a new table; the
//   DDL transaction holds one table under it, so one conversion runs per transaction.
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/alter_steps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/storage/storage_handoffs.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/dbfiles/databank_files.h"
#include "services/sequences/sequences.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors {
namespace ad = exec::alter_descriptor;

// The match on object_id ties an action call to the begun table: with a record present but another
// table's id, the caller still gets null and refuses the call. begin_steps writes object_id near
// its end, once the table is open.
std::int32_t* alter_work_of(std::int32_t* area, std::int32_t table) {
  std::int32_t* work = pool_record(area[ddwork::work_area::alter_record]);
  return work != nullptr && table == area[ddwork::work_area::object_id] ? work : nullptr;
}

std::int32_t table_form(std::int32_t record_length, std::int32_t estimate) {
  return compressed(record_length, estimate) ? storage::object::compressed_form : storage::object::plain_form;
}

// Needs a table block from the begin, so it refuses a statement inside a schema definition, where
// open_altered leaves that word 0. The descriptor is cleared and filled here, so a builder such as
// dualraddcolumn1 has to run after this call and before run_conversion.
std::int32_t open_conversion(std::int32_t usr, const std::int32_t* area, std::int32_t* work, std::int32_t form,
                             std::span<std::int32_t> descriptor) {
  namespace wa = ddwork::work_area;
  namespace so = storage::object;
  const std::int32_t* old_block = pool_record(area[wa::alter_table_block]);
  // The table words are copied to fixed places in the descriptor, so a span shorter than the
  // standard capacity is refused before anything is opened or written.
  if (old_block == nullptr || descriptor.size() < static_cast<std::size_t>(ad::standard_capacity))
    return primitives::code::invalid_parameter;
  std::array<std::int32_t, so::words> object{};
  object[so::table] = object[so::index] = so::new_table;
  object[so::databank] = area[wa::table_databank];
  // Key and record length come from the work area, so the action must have put the new figures
  // there before it opens the conversion. The old table's figures are taken from its own block
  // further down.
  object[so::key_length] = area[wa::key_length];
  object[so::record_length] = area[wa::record_length];
  object[so::form] = form;
  std::array<std::int32_t, exec::ocr::words> control{};
  std::int32_t tda = 0;
  std::int32_t dcb = 0;
  Status s(usr);
  ddotx2(s.data(), &tda, &dcb, control.data(), object.data());
  if (s.result() != 0) return unexpected(s.result());
  // From here on the statement's rows table is the new one, while alter_table_block keeps naming
  // the altered table that the conversion reads. ddgetxdesc3_c reports the new block.
  work[ddwork::alter_work::rows_table_block] = tda;
  std::fill(descriptor.begin(), descriptor.end(), 0);
  descriptor[ad::capacity] = ad::standard_capacity;
  // Both blocks are copied from the same starting word and for the same number of words, so the
  // old and the new half of the descriptor have one layout and can be compared word by word.
  std::copy_n(old_block + exec::tda::lid, ad::table_words, descriptor.begin() + ad::old_table);
  std::copy_n(pool_record(tda) + exec::tda::lid, ad::table_words, descriptor.begin() + ad::new_table);
  // Added columns go in behind the fixed part of the record. With a record length of 40 and two
  // varying columns whose prefixes take 2 bytes each, the insertion point is 36.
  descriptor[ad::insert_offset] = work[ddwork::alter_work::bare_record_length];
  return 0;
}

// Needs a successful open_conversion and a finished builder. The operation code goes into the
// status word of the old table's block, because that is the block dsloc2 is called with; the new
// table is reached through the descriptor.
std::int32_t run_conversion(std::int32_t usr, const std::int32_t* area, std::span<std::int32_t> descriptor) {
  std::int32_t* old_block = pool_record(area[ddwork::work_area::alter_table_block]);
  old_block[exec::tda::status] = exec::storage_op::op::alter_conversion;
  Status s(usr);
  dsloc2(s.data(), old_block, descriptor.data());
  return s.result();
}

// Positive results mean refusals to the statement's executor, so a builder's 1 must not travel up
// as it is. 0 and negative errors pass unchanged.
std::int32_t built(std::int32_t status) { return status > 0 ? primitives::code::invalid_parameter : status; }

namespace {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace bt = primitives::records::base_table;
namespace cf = primitives::column_facts;

// The commit synchronisation of a transaction that changes a table's form.
constexpr std::int32_t alter_synchronisation = 129;

// Both words name the same pool record, so both are cleared together; a reference left in
// executor_area_2 would have the end of the dictionary work free the record a second time.
void alter_free_record(std::int32_t* area) {
  pool_free(area[wa::alter_record]);
  area[wa::alter_record] = area[wa::executor_area_2] = 0;
}

std::int32_t take_record(std::int32_t* area) {
  // A record left by an earlier statement of the same dictionary work is kept with its old
  // contents, which is why begin_steps resets its words afterwards.
  if (area[wa::alter_record] != 0) return 0;
  std::int32_t record = 0;
  dgspa2_c(dbdyn2, &record, aw::bytes);
  if (record == 0) return code::pool_exhausted;
  area[wa::alter_record] = area[wa::executor_area_2] = record;
  return 0;
}

// The ids are taken in one block for the whole statement. Two foreign keys, one unique, no check
// and a key announced three times give 2 + 1 + 0 + 1 = 4 ids.
std::int32_t reserve_ids(std::int32_t usr, std::int32_t* work, std::span<const std::int32_t> announced) {
  namespace an = alter_announcement;
  // Added columns take no id; a table has one key however many clauses name it.
  const std::int32_t count = announced[an::foreign_keys] + announced[an::uniques] + announced[an::checks] +
                             (announced[an::key] > 0 ? 1 : 0);
  // With nothing to reserve, first stays 1, so reserved_before becomes 0 and the count 0.
  std::int32_t first = 1;
  if (count > 0) {
    if (const std::int32_t r = new_ids(usr, count, &first); r != 0) return r;
  }
  // Keeps the id before the first one, so that the nth reserved id is reserved_before + n. If the
  // block starts at 501, this word is 500 and the first id handed out is 501.
  work[aw::reserved_before] = first - 1;
  work[aw::reserved_count] = count;
  work[aw::reserved_used] = 0;
  return 0;
}

// One column's figures in the work area and the ALTER work record, and its entry in the
// primary-key column list while key columns remain.
void count_column(std::int32_t* area, std::int32_t* work, const std::array<std::int32_t, cf::words>& column,
                  std::int32_t* list, std::int32_t key_columns_left) {
  const std::int32_t code = column[cf::type];
  const std::int32_t length = column[cf::internal_length];
  if (is_national(code)) ++area[wa::national_columns];
  // begin_steps starts this word at the full record length; each varying column takes its length
  // prefix off, which leaves the offset that open_conversion uses as insertion point.
  if (is_varying(code)) work[aw::bare_record_length] -= length_prefix(code, column[cf::type_size]);
  area[wa::average_record_length] += estimated(length);
  // The caller counts down past zero, so the columns behind the key stop here. A table with an
  // internal key has no list and keeps an average key length of 0.
  if (list == nullptr || key_columns_left <= 0) return;
  add_key_list_entry(list, code, length, column[cf::collation]);
  // At the last key column the running record estimate covers exactly the key, provided the key
  // columns come first. With estimates 4, 10 and 20 and two key columns, the key's average is 14
  // and the record's ends at 34.
  if (key_columns_left == 1) area[wa::average_key_length] = area[wa::average_record_length];
}

// Every column in ordinal order. The internal key column takes position 0; a table without
// it has a primary key of its own and gets the key column list.
std::int32_t read_columns(std::int32_t usr, std::int32_t* area, std::int32_t* work,
                          const std::array<std::int32_t, bt::words>& table) {
  std::array<std::int32_t, cf::words> column{};
  std::array<std::uint8_t, name_bytes> name{};
  // The array carries the ordinal in and the column's facts out, so it is cleared and given its
  // ordinal again before each call; otherwise facts of the previous column could remain.
  const auto read = [&](std::int32_t ordinal) {
    column = {};
    column[cf::ordinal] = ordinal;
    Status s(usr);
    ddgco1_c(s.data(), pr::column_access::by_ordinal, table[bt::id], column.data(), name.data());
    return s.result();
  };
  // Probes for the internal key column: 0 means it exists, a positive result that the table has
  // its own key, a negative one is an error. On success the facts stay in `column`, and the loop
  // counts them without a second read.
  std::int32_t r = read(0);
  if (r < 0) return r;
  const bool internal_key = r == 0;
  area[wa::internal_key] = internal_key ? 1 : 0;
  std::int32_t* list = nullptr;
  if (!internal_key) {
    const std::int32_t record = pool_allocate_bytes(key_list::bytes(table[bt::key_columns]));
    if (record == 0) return code::pool_exhausted;
    // The second word lets the end of the dictionary work free the list if the statement does not
    // reach its own release.
    area[wa::key_column_list] = area[wa::executor_area_1] = record;
    list = pool_record(record);
  }
  std::int32_t key_columns_left = table[bt::key_columns];
  // The column count includes the internal key column. A count of 5 runs over ordinals 0 to 4 with
  // an internal key, and over 1 to 5 without one.
  const std::int32_t last = internal_key ? table[bt::columns] - 1 : table[bt::columns];
  for (std::int32_t ordinal = internal_key ? 0 : 1; ordinal <= last; ++ordinal) {
    if (ordinal > 0 || !internal_key) {
      // A gap in the ordinals contradicts the table's column count, so a missing row is reported
      // as an inconsistency here and not as a refusal.
      if ((r = read(ordinal)) != 0) return pr::code::inconsistent;
    }
    count_column(area, work, column, list, key_columns_left--);
  }
  return 0;
}

std::int32_t open_altered(std::int32_t usr, std::int32_t* area, std::int32_t* work,
                          const std::array<std::int32_t, bt::words>& table) {
  namespace so = storage::object;
  if (in_schema_definition(area)) {
    // These zeros are read later: end_alter skips the row conversion when alter_table_block is 0,
    // and ddgetxdesc3_c reports 0 as the table that holds the rows.
    area[wa::alter_table_block] = area[wa::alter_databank_block] = work[aw::rows_table_block] = 0;
    return 0;
  }
  std::array<std::int32_t, so::words> object{};
  object[so::table] = table[bt::id];
  object[so::index] = table[bt::key_constraint];
  object[so::databank] = table[bt::databank];
  object[so::key_length] = table[bt::key_length];
  object[so::record_length] = table[bt::record_length];
  std::array<std::int32_t, exec::ocr::words> control{};
  std::int32_t tda = 0;
  std::int32_t dcb = 0;
  Status s(usr);
  ddotx2(s.data(), &tda, &dcb, control.data(), object.data());
  if (s.result() != 0) return unexpected(s.result());
  // Both words start with the same block. A conversion replaces rows_table_block and leaves
  // alter_table_block, so the two differ once a new table has been opened.
  area[wa::alter_table_block] = work[aw::rows_table_block] = tda;
  area[wa::alter_databank_block] = dcb;
  return 0;
}

// `announced` is a view of the caller's array, so a request must not outlive the call that built
// it.
struct AlterBegin {
  Name schema;
  Name name;
  std::span<const std::int32_t> announced;
};

// Checks come first, then the record and the reserved ids, then the figures, and last the names
// and id that later calls rely on. The owner test precedes the lookup, so a user who does not own
// the schema is refused whether or not the table exists.
std::int32_t begin_steps(std::int32_t usr, std::int32_t* area, const AlterBegin& rq, std::int32_t* table_id) {
  const Name schema = rq.schema.empty() ? default_schema(area) : rq.schema;
  if (const std::int32_t r = owner_test(usr, area, schema, alter_begin::not_owner); r != 0) return r;
  std::array<std::int32_t, bt::words> table{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, rq.name.bytes.data(), rq.name.length, table.data());
    if (s.result() == no_row) return alter_begin::no_table;
    if (s.result() != 0) return unexpected(s.result());
  }
  {
    Status s(usr);
    // A negative result is an error to pass on, a positive one means that a stored statement uses
    // the table, and 0 lets the begin go on.
    ddpcr1_c(s.data(), table[bt::id]);
    if (s.result() < 0) return s.result();
    if (s.result() != 0) return table_in_stored_statement;
  }
  // Must come before read_columns, which overwrites the word that names the list; a list of an
  // earlier statement would otherwise lose its reference.
  free_key_list(area);
  if (const std::int32_t r = take_record(area); r != 0) return r;
  std::int32_t* work = pool_record(area[wa::alter_record]);
  // The record may come from an earlier statement. A leftover fill_sequence would send extend_rows
  // down the sequence path, and a leftover check_rows would be reported by ddgetcheckrows3_c.
  work[aw::action_kind] = work[aw::fill_sequence] = work[aw::check_rows] = 0;
  work[aw::rows_table_block] = 0;
  if (const std::int32_t r = reserve_ids(usr, work, rq.announced); r != 0) return r;
  work[aw::bare_record_length] = table[bt::record_length];
  area[wa::key_columns_added] = table[bt::key_columns];
  area[wa::key_length] = table[bt::key_length];
  area[wa::column_count] = table[bt::columns];
  area[wa::record_length] = table[bt::record_length];
  // count_column adds to several of these words, so they must be 0 before read_columns runs.
  for (const std::int32_t word : {wa::average_key_length, wa::average_record_length, wa::length_prefixes,
                                  wa::national_columns, wa::lob_columns, wa::lob_directory})
    area[word] = 0;
  if (const std::int32_t r = read_columns(usr, area, work, table); r != 0) return r;
  if (const std::int32_t r = open_altered(usr, area, work, table); r != 0) return r;
  // The approval holds until something clears the word; record_extension then makes the additional
  // ddutb1_c call.
  area[wa::level2_approved] = 1;
  work[aw::image_spare] = work[aw::default_image_length] = 0;
  area[wa::column_offset] = area[wa::length_prefixes] = 0;
  set_name(area, wa::object_name, wa::object_name_length, rq.name);
  set_name(area, wa::object_schema, wa::object_schema_length, schema);
  area[wa::object_id] = table[bt::id];
  area[wa::key_constraint] = table[bt::key_constraint];
  area[wa::table_databank] = table[bt::databank];
  // Set after every step that can refuse or fail, so a begin that is turned down does not change
  // how the transaction commits.
  dstpsynch2_c(usr, alter_synchronisation);
  *table_id = table[bt::id];
  return 0;
}

// Refusals and errors are treated alike: the key list and the record go, and *table_id stays
// unwritten. Later action calls then find no work record to act on.
std::int32_t begin_alter(std::int32_t usr, std::int32_t* area, const AlterBegin& rq, std::int32_t* table_id) {
  const std::int32_t r = begin_steps(usr, area, rq, table_id);
  if (r != 0) {
    // No action may run on a begin that failed.
    free_key_list(area);
    alter_free_record(area);
  }
  return r;
}

// Every stored row filled from a sequence, each with its own next value. The sequence is
// locked while the rows take its values and always unlocked again; a conversion that did not
// run leaves it as it was.
std::int32_t fill_from_sequence(std::int32_t usr, const std::int32_t* area, const std::int32_t* work,
                                std::span<std::int32_t> d) {
  const std::int32_t sequence = work[aw::fill_sequence];
  std::array<std::int32_t, ad::sequence_words> values{};
  std::array<std::int32_t, 2> lock{0, usr};
  // The seven words describe the sequence's state and are handed to the builder as they are. If
  // the lock fails, the function returns without an unlock, since nothing is held.
  dssequencelock3_c(lock.data(), sequence, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                    &values[6]);
  if (lock[0] != 0) return lock[0];
  std::int32_t st = 0;
  dualraddcolseq1_c(&st, d.data(), work[aw::default_image_length], work[aw::added_type],
                    work[aw::added_type + 1], work[aw::added_type + 2], values.data());
  // From here a failure must not return early: a builder error skips the conversion but still
  // reaches the unlock below.
  std::int32_t r = built(st);
  if (r == 0) r = run_conversion(usr, area, d);
  constexpr std::int32_t handed_out = 0;
  constexpr std::int32_t untouched = 1;
  // The first word is an input as well as the result: 0 tells the unlock that values were handed
  // out, 1 that the sequence stays as it was.
  std::array<std::int32_t, 2> unlock{r == 0 ? handed_out : untouched, usr};
  // The running words in the descriptor hold how far the sequence got, and the unlock takes them
  // from there.
  dssequenceunlock3_c(unlock.data(), sequence, d[ad::sequence_running], d[ad::sequence_running + 1],
                      d[ad::sequence_running + 2]);
  // The conversion's error comes first; a failed unlock is reported when the conversion itself
  // succeeded.
  return r != 0 ? r : unlock[0];
}

}  // namespace

// The stored rows extended by the added columns: a row takes the default image where the
// added columns go.
std::int32_t extend_rows(std::int32_t usr, std::int32_t* area, std::int32_t* work) {
  std::vector<std::int32_t> d(ad::standard_capacity);
  // The form follows the extended record, whose length and estimate the action has already put
  // into the work area, so a table may change its form by gaining a column.
  const std::int32_t form = table_form(area[wa::record_length], area[wa::average_record_length]);
  if (const std::int32_t r = open_conversion(usr, area, work, form, d); r != 0) return r;
  if (work[aw::fill_sequence] != 0) return fill_from_sequence(usr, area, work, d);
  std::int32_t st = 0;
  dualraddcolumn1(&st, d.data());
  if (const std::int32_t r = built(st); r != 0) return r;
  // The growth of the record is the length of the image to copy: from 60 to 72 bytes, 12 bytes.
  // The builder must have run, as this reads the descriptor it completed.
  const std::int32_t added = d[ad::new_record_length] - d[ad::old_record_length];
  // The image's place is given in bytes, so the record is viewed as bytes before the offset is
  // added; adding it to the word pointer would go four times too far.
  const auto* image = reinterpret_cast<const std::uint8_t*>(work) + aw::default_image_byte;
  // The image is passed in the row area of the altered table's block and so must be there before
  // the conversion starts. The lower limit of 0 keeps a negative difference from turning into a
  // huge unsigned length.
  std::memcpy(exec::rowlayer::row_of(pool_record(area[wa::alter_table_block])), image,
              static_cast<std::size_t>(std::max(added, 0)));
  return run_conversion(usr, area, d);
}

// The table's new record in the catalog.
std::int32_t record_extension(std::int32_t usr, const std::int32_t* area) {
  const std::int32_t table = area[wa::object_id];
  // A missing catalog row becomes a refusal that the statement can report; every other result goes
  // through `unexpected`.
  const auto refused = [](std::int32_t r) { return r == no_row ? alter_end::row_missing : unexpected(r); };
  {
    Status s(usr);
    dduvc1_c(s.data(), table, area[wa::record_length], 0);
    if (s.result() != 0) return refused(s.result());
  }
  if (area[wa::level2_approved] == 0) {
    Status s(usr);
    ddutb1_c(s.data(), table);
    if (s.result() != 0) return refused(s.result());
  }
  Status s(usr);
  ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
         &area[wa::record_length]);
  return s.result() != 0 ? refused(s.result()) : 0;
}

namespace {

// Rows are converted before the catalog record is extended, so a failed conversion returns with
// the old record length still in the catalog. The table is marked and its descriptors released
// after both.
std::int32_t end_alter(std::int32_t usr, std::int32_t* area, std::int32_t table) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  // Holds the kind the latest action stored. SET DEFAULT and a begin without an action leave kinds
  // that skip the extension, as no stored row changes for them.
  const std::int32_t kind = work[aw::action_kind];
  if (kind == aw::action::add_column || kind == aw::action::add_unique_column) {
    // Inside CREATE SCHEMA the table is not open and holds no rows of its own yet.
    if (area[wa::alter_table_block] != 0) {
      if (const std::int32_t r = extend_rows(usr, area, work); r != 0) return r;
    }
    if (const std::int32_t r = record_extension(usr, area); r != 0) return r;
  }
  if (area[wa::lob_columns] > 0) {
    const std::int32_t r = ensure_lob_directory(usr, area);
    // A positive result would reach the executor as a refusal of the end, so it is turned into an
    // error.
    if (r != 0) return r > 0 ? pr::code::invalid_parameter : r;
  }
  if (area[wa::internal_key] == 0) free_key_list(area);
  {
    Status s(usr);
    ddaob1_c(s.data(), table);
    if (s.result() == no_row) return alter_end::row_missing;
    if (s.result() != 0) return unexpected(s.result());
  }
  Status s(usr);
  // Comes last, after the catalog rows are in their final state, so that a descriptor built again
  // afterwards reflects them.
  dddra2_c(s.data(), table);
  return s.result();
}

// `characters` counts characters while `text` spans bytes; 0 characters asks for the default to be
// dropped.
struct DefaultChange {
  Name column;
  std::span<const std::uint8_t> text;
  std::int32_t characters = 0;
};

std::int32_t change_default(std::int32_t usr, std::int32_t* area, std::int32_t table, const DefaultChange& rq,
                            std::span<std::int32_t, default_result::words> result) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  // Recorded so that end_alter leaves the stored rows and the table's record length alone.
  work[aw::action_kind] = aw::action::set_default;
  std::array<std::int32_t, cf::words> column{};
  if (const std::int32_t r = read_column(usr, table, rq.column, column); r != 0)
    return r == no_row ? alter_default::no_column : r;
  const bool has_default = column[cf::has_default] != 0;
  // The mode tells the catalog update what happens to the default: 1 replaces an existing one, -1
  // adds the first one, 0 drops it. Dropping a default that is not there is refused before any
  // update.
  std::int32_t mode = 0;
  if (rq.characters > 0) {
    mode = has_default ? 1 : -1;
  } else if (!has_default) {
    return alter_default::no_default;
  }
  Status s(usr);
  ddudf1_c(s.data(), table, rq.column.bytes.data(), rq.column.length, mode, rq.text.data(), rq.characters);
  if (s.result() == no_row) return alter_default::no_column;
  if (s.result() != 0) return unexpected(s.result());
  // The result comes from the column as it was read before the update, which changes its default
  // and not its type.
  result[default_result::code] = column[cf::type];
  // The catalog reads an interval's leading precision back; its length counts every digit.
  result[default_result::length] =
      typecodes::interval_size(column[cf::type], column[cf::type_size], column[cf::type_size2]);
  result[default_result::decimals] = column[cf::type_size2];
  return 0;
}

// No table is compared here, unlike in alter_work_of, since the callers know just the session. A
// session without a work area gives null.
const std::int32_t* alter_work_of_session(std::int32_t usr) {
  const std::int32_t* area = work_area_of(usr);
  return area != nullptr ? pool_record(area[wa::alter_record]) : nullptr;
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatb3(std::int32_t* status, std::int32_t* table_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* announcement) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  // An empty schema name is valid and stands for the default schema, but an empty table name is
  // not. The announcement must have room for all its words, as a span of that fixed size is laid
  // over it.
  const bool valid = s && n && !n->empty() && table_id != nullptr && announcement != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::AlterBegin rq{*s, *n, std::span<const std::int32_t>(announcement, ex::alter_announcement::words)};
    return ex::begin_alter(status[1], area, rq, table_id);
  });
}

TAVIK_API void ddatx3(std::int32_t* status, const std::int32_t* table_id) {
  ex::execute(status, table_id != nullptr,
              [&](std::int32_t* area) { return ex::end_alter(status[1], area, *table_id); });
}

TAVIK_API void ddatald3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::uint8_t* default_text,
                        const std::int32_t* default_length, std::int32_t* result) {
  const auto n = ex::Name::of(name, name_length);
  // A missing length becomes -1 and fails the test below, so it cannot be taken for length 0,
  // which would drop the default.
  const std::int32_t characters = default_length != nullptr ? *default_length : -1;
  const bool valid = n && !n->empty() && table_id != nullptr && characters >= 0 &&
                     (characters == 0 || default_text != nullptr) && result != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    // The length is in characters, the span in bytes: a default of 5 characters covers 15 bytes.
    // For a drop the text may be null, and the span is then empty.
    const ex::DefaultChange rq{
        *n, std::span<const std::uint8_t>(default_text, static_cast<std::size_t>(characters) * ex::national_bytes),
        characters};
    return ex::change_default(status[1], area, *table_id, rq,
                              std::span<std::int32_t, ex::default_result::words>(result, ex::default_result::words));
  });
}

// Before a conversion this is the altered table's block, after one the new table's, so the caller
// should ask again after the action that converts.
TAVIK_API std::int32_t ddgetxdesc3_c(std::int32_t session) {
  const std::int32_t* work = ex::alter_work_of_session(session);
  return work != nullptr ? work[tavik::dictionary::ddwork::alter_work::rows_table_block] : 0;
}

// The begin resets the word, so the answer belongs to the current statement even when the record
// is reused.
TAVIK_API std::int32_t ddgetcheckrows3_c(std::int32_t session) {
  const std::int32_t* work = ex::alter_work_of_session(session);
  return work != nullptr ? work[tavik::dictionary::ddwork::alter_work::check_rows] : 0;
}

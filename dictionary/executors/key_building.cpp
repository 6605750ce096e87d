// Record and key layout shared by the executors (key_building.h).
#include "dictionary/executors/key_building.h"

#include <algorithm>

#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/ddlwork/ddl_record.h"
#include "services/lookups/lookups.h"
#include "services/transactions/transactions.h"
#include "types/collation/collation_pool.h"
#include "types/decimal/decimal_display.h"
#include "exec/rowlayer/row_changes.h"

namespace tavik::dictionary::executors {

namespace tc = typecodes;

namespace key_layout {
// The record length of the kernel's maximum, asked of the row layer.
constexpr std::int32_t max_record_parameter = 1;
// Both limits are read by compressed(). The length test is strict, so a record of exactly 75 bytes
// stays plain whatever its estimate.
constexpr std::int32_t compress_above = 75;
constexpr std::int32_t compress_percent = 74;
// csplookup1_c: the collation is not in the pool; dscol2_c: load one collation.
constexpr std::int32_t collation_not_loaded = -10361;
constexpr std::int32_t load_one = 1;
// A databank's LOB directory: its key and record length, and the transaction's mark for it.
constexpr std::int32_t lob_directory_key_length = 20;
constexpr std::int32_t lob_directory_record_length = 44;
constexpr std::int32_t lob_directory_mark = 129;
// The privilege kind of a domain's USAGE.
constexpr std::int32_t domain_usage = 6;
// The key description the storage takes for a key with collated character columns.
constexpr std::int32_t version_word = 1;  // the constant after the number of segments
// A segment is kind, length, collation and a zero word. finish() divides by this to count
// segments, so it must match what segment() appends.
constexpr std::int32_t segment_words = 4;
constexpr std::int32_t end_mark = -10;
// The kind also sets the unit of a segment's length: bytes for a merged run, bytes less one for a
// character column, characters for a national one. The collated kinds may appear negated.
constexpr std::int32_t bytes_kind = 1;
constexpr std::int32_t character_kind = 2;
constexpr std::int32_t national_kind = 3;
}  // namespace key_layout

std::int32_t length_prefix(std::int32_t code, std::int32_t length) { return is_varying(code) ? dgvbl1_c(length) : 0; }

// Undoes the storage length of a varying column: storage 31 gives 30 for a plain type and, at
// three bytes a character, 10 for a national one.
std::int32_t declared_length(std::int32_t type, std::int32_t storage) {
  return is_national(type) ? (storage - 1) / national_bytes : storage - 1;
}

// The estimate drops at the limit instead of growing evenly: a length of 20 counts 20, a length of
// 21 counts 10, and only 40 brings it back to 20.
std::int32_t estimated(std::int32_t length) {
  return length < estimate_full_below ? length : length / 2;
}

// The percentage is truncated: an estimate of 299 in a record of 400 is 74.75, taken as 74, and so
// compressed, while 300 gives 75 and is not. The length test comes first and also keeps a zero
// length out of the division; the 64-bit product cannot overflow.
bool compressed(std::int32_t record_length, std::int32_t estimate) {
  return record_length > key_layout::compress_above &&
         static_cast<std::int64_t>(estimate) * 100 / record_length <= key_layout::compress_percent;
}

std::int32_t max_record_length() { return duipv1_c(key_layout::max_record_parameter); }

// Columns must be added in key order, because neighbours without a collation are merged by length
// alone. For these neither type nor direction leaves a trace in the description.
void KeyDescription::add(std::int32_t type, std::int32_t length, std::int32_t collation, bool descending) {
  namespace kd = key_layout;
  if (collation == 0) {
    run_ += length;
    return;
  }
  // The bytes gathered so far precede this column in the key, so their segment has to be written
  // before its own.
  close_run();
  const std::int32_t sign = descending ? -1 : 1;
  if (is_national(type))
    segment(sign * kd::national_kind, (length - 1) / national_bytes, collation);
  else
    segment(sign * kd::character_kind, length - 1, collation);
  // Set only here: a key made of byte runs alone counts as having no description, however many
  // bytes were added.
  collated_ = true;
}

// Four bytes, a character column of storage 11 with collation 7, then eight bytes give 3, 1, then
// 1 4 0 0, 2 10 7 0, 1 8 0 0, and last -10. A second call returns the same words, since the closed
// run is then zero.
std::vector<std::int32_t> KeyDescription::finish() {
  if (!collated_) return {0};
  close_run();
  std::vector<std::int32_t> out = {static_cast<std::int32_t>(segments_.size() / key_layout::segment_words),
                                   key_layout::version_word};
  out.insert(out.end(), segments_.begin(), segments_.end());
  out.push_back(key_layout::end_mark);
  return out;
}

void KeyDescription::segment(std::int32_t kind, std::int32_t length, std::int32_t collation) {
  segments_.insert(segments_.end(), {kind, length, collation, 0});
}

// An empty run writes nothing, so two adjacent collated columns, or a collated column at either
// end of the key, produce no zero-length segment.
void KeyDescription::close_run() {
  if (run_ > 0) segment(key_layout::bytes_kind, run_, 0);
  run_ = 0;
}

std::int32_t read_column(std::int32_t usr, std::int32_t table, const Name& name,
                         std::array<std::int32_t, primitives::column_facts::words>& facts) {
  std::array<std::uint8_t, name_bytes> buffer{};
  // Copies only the name's own length; the rest of the buffer stays zero. The length travels
  // separately, in the facts record that also brings back the answer.
  std::copy_n(name.bytes.begin(), name.length, buffer.begin());
  facts = {};
  facts[primitives::column_facts::name_length] = name.length;
  Status s(usr);
  ddgco1_c(s.data(), primitives::column_access::by_name, table, facts.data(), buffer.data());
  return s.result();
}

std::int32_t read_databank(std::int32_t usr, std::int32_t id, const Name& name,
                           std::array<std::int32_t, primitives::records::databank_description::words>& description) {
  // The call needs room for these names, but they are dropped on return; callers get the
  // description only.
  std::array<std::uint8_t, name_bytes> out_name{};
  std::array<std::uint8_t, name_bytes> shadow{};
  std::array<std::uint8_t, name_bytes> owner{};
  std::array<std::uint8_t, 2 * name_bytes> file{};
  Status s(usr);
  ddgdm1(s.data(), &id, name.bytes.data(), &name.length, description.data(), out_name.data(), shadow.data(),
         file.data(), owner.data());
  return s.result();
}

// Looks in the pool first and loads only when the pool reports the collation as not loaded. The
// compiled form found there is not handed on.
std::int32_t load_collation(std::int32_t usr, std::int32_t collation) {
  // The pool answers in a status record of two words.
  std::array<std::int32_t, 2> st{};
  CompiledCollation* compiled = nullptr;
  csplookup1_c(st.data(), &compiled, collation);
  // Other negative statuses are errors and go back unchanged; positive ones count as success.
  if (st[0] != key_layout::collation_not_loaded) return st[0] < 0 ? st[0] : 0;
  Status s(usr);
  dscol2_c(s.data(), key_layout::load_one, collation);
  return s.result();
}

// Finds the domain, then checks the privilege of the ident in the work area, and only then fills
// in the type. After any result but 0, only default_text may have changed, so the other fields
// must not be read.
std::int32_t domain_type(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                         DomainType& type) {
  namespace d = primitives::records::domain_found;
  std::array<std::int32_t, d::words> domain{};
  // Sized in full beforehand, as the primitive writes through a bare pointer into it.
  type.default_text.assign(d::default_bytes, 0);
  Status s(usr);
  ddgdo1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, domain.data(),
           type.default_text.data());
  if (s.result() != 0) return s.result() == no_row ? no_row : unexpected(s.result());
  const Name ident = ident_name(area);
  std::int32_t held = 0;
  Status p(usr);
  ddcpr1_c(p.data(), key_layout::domain_usage, domain[d::id], ident.bytes.data(), ident.length, &held);
  if (p.result() != 0) return unexpected(p.result());
  // A missing privilege gives the same answer as a missing domain, so the caller cannot tell the
  // two apart.
  if (held == primitives::held::no) return no_row;
  type.id = domain[d::id];
  type.collation = domain[d::collation];
  type.level2 = domain[d::level2_approved] == 1;
  // The domain's row holds an interval's leading precision; a column's size counts every digit.
  type.desc = {domain[d::type], tc::interval_size(domain[d::type], domain[d::size], domain[d::decimals]),
               domain[d::decimals], domain[d::internal_length]};
  // Caps the character count at what the buffer can hold when each character takes three bytes, so
  // a reader going by this length stays inside default_text.
  type.default_length = std::min(domain[d::default_length], d::default_bytes / national_bytes);
  return 0;
}

// Writes the column's row first, then the source rows if the default needs them. Either insert can
// report a duplicate, which becomes the caller's own name_taken code.
std::int32_t insert_column_rows(std::int32_t usr, std::int32_t table, const NewColumn& column,
                                std::span<const std::uint8_t> default_text, std::int32_t default_length,
                                std::int32_t name_taken) {
  namespace pr = primitives;
  namespace c = pr::new_column;
  const Name& name = column.name;
  const std::int32_t code = column.desc[tc::desc::code];
  std::array<std::int32_t, c::words> record{};
  record[c::ordinal] = column.ordinal;
  record[c::name_length] = name.length;
  record[c::domain] = column.domain;
  record[c::type] = code;
  record[c::length] = column.desc[tc::desc::size];
  record[c::scale] = column.desc[tc::desc::decimals];
  // A large object typed by a domain keeps zero in both length words; only a directly declared one
  // records its length here.
  if (is_large_object(code) && column.domain == 0) {
    record[c::lob_length_low] = column.lob_length_low;
    record[c::lob_length_high] = column.lob_length_high;
  }
  record[c::nullable] = column.nullable ? 1 : 0;
  record[c::updatable] = 1;
  record[c::internal_length] = column.desc[tc::desc::storage];
  record[c::internal_offset] = column.offset;
  record[c::collation] = column.collation;
  {
    Status s(usr);
    ddico1_c(s.data(), table, record.data(), name.bytes.data(), default_text.data(), default_length);
    if (s.result() != 0) return s.result() == duplicate ? name_taken : unexpected(s.result());
  }
  // A default of exactly the maximum still fits the column's row and gets no source rows.
  if (default_length <= pr::column_default::max_characters) return 0;
  Status s(usr);
  ddiso1_c(s.data(), table, pr::source_type::column_default, default_text.data(), 0, default_length,
           name.bytes.data(), name.length);
  return s.result() == duplicate ? name_taken : unexpected(s.result());
}

// The insert of the databank's row doubles as the test for an existing directory, so an id is
// drawn before it is known to be needed. Storage, transaction and work area follow only when that
// insert succeeds.
std::int32_t ensure_lob_directory(std::int32_t usr, std::int32_t* area) {
  namespace wa = ddwork::work_area;
  namespace so = storage::object;
  namespace sot = storage::object_type;
  const std::int32_t databank = area[wa::table_databank];
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  {
    Status s(usr);
    ddudb1_c(s.data(), databank, 0, nullptr, 0, id);
    // The id just drawn goes unused and the work area's directory word is left as it was.
    if (s.result() == duplicate) return 0;  // the databank has its directory
    if (s.result() != 0) return s.result();
  }
  std::array<std::int32_t, so::words> object{};
  object[so::table] = id;
  object[so::index] = id;
  object[so::databank] = databank;
  object[so::key_length] = key_layout::lob_directory_key_length;
  object[so::record_length] = key_layout::lob_directory_record_length;
  // A single zero word is the description of a key without collated columns, the same as
  // KeyDescription::finish() gives.
  std::array<std::int32_t, 1> no_key{0};
  {
    Status s(usr);
    ddcrx2_c(s.data(), object.data(), sot::lob_directory, sot::plain_method, no_key.data());
    if (s.result() != 0) return s.result();
  }
  dstpsynch2_c(usr, key_layout::lob_directory_mark);
  std::array<std::int32_t, exec::handler::words> handler{0, usr, 0, 0};
  dstpstacklobdir2_c(handler.data(), id, databank);
  // The handler's first word goes in as zero and comes back as the status.
  if (handler[0] != 0) return handler[0];
  // Written last, so the work area names a new directory only after every step has succeeded.
  area[wa::lob_directory] = id;
  return 0;
}

// The use is recorded before the load; if recording fails, the collation is not loaded.
std::int32_t record_collation_use(std::int32_t usr, std::int32_t table, const Name& column, std::int32_t collation) {
  Status s(usr);
  ddcor1_c(s.data(), catalog_object::collation, collation, table, column.bytes.data(), column.length);
  if (s.result() != 0) return unexpected(s.result());
  return load_collation(usr, collation);
}

std::int32_t insert_key_column(std::int32_t usr, std::int32_t table, std::int32_t kind, std::int32_t constraint,
                               std::int32_t position, std::int32_t collation, const Name& column, bool descending) {
  namespace k = primitives::new_key_column;
  std::array<std::int32_t, k::words> record{};
  record[k::table] = table;
  record[k::kind] = kind;
  record[k::constraint] = constraint;
  record[k::position] = position;
  // Ascending is 1 in this row, whereas an index build entry codes it as 0; descending is -1 in
  // both.
  record[k::direction] = descending ? -1 : 1;
  record[k::collation] = collation;
  Status s(usr);
  ddikc1_c(s.data(), record.data(), column.bytes.data(), column.length);
  return s.result();
}

// The key must hold at least one word, which finish() ensures even without collations. Object type
// and method both follow `packed` and have to change together.
std::int32_t create_empty_index(std::int32_t usr, const IndexShape& index, bool packed, std::vector<std::int32_t>& key) {
  namespace so = storage::object;
  namespace sot = storage::object_type;
  std::array<std::int32_t, so::words> object{};
  object[so::table] = index.table;
  object[so::index] = index.index;
  object[so::databank] = index.databank;
  object[so::key_length] = index.key_length;
  object[so::record_length] = index.record_length;
  Status s(usr);
  ddcrx2_c(s.data(), object.data(), packed ? sot::compressed_index : sot::index,
           packed ? sot::compressed_method : sot::plain_method, key.data());
  return s.result();
}

// The status itself is the answer, to be compared with primitives::held, so a result other than 0
// is not by itself a failure.
std::int32_t column_privilege(std::int32_t usr, const Name& ident, std::int32_t table, const Name& column,
                              std::int32_t privilege) {
  namespace t = primitives::column_test;
  std::array<std::int32_t, t::words> record{};
  record[t::table] = table;
  record[t::privilege] = privilege;
  record[t::grantee_length] = ident.length;
  record[t::column_length] = column.length;
  Status s(usr);
  ddccp1(s.data(), record.data(), column.bytes.data(), ident.bytes.data());
  return s.result();
}

// The identity takes the place of the index id in the storage object, while the other words come
// from the table's row. Only the access block is passed back.
std::int32_t open_for_transaction(std::int32_t usr,
                                  const std::array<std::int32_t, primitives::records::base_table::words>& table,
                                  std::int32_t identity, std::int32_t* tda) {
  namespace bt = primitives::records::base_table;
  namespace so = storage::object;
  std::array<std::int32_t, so::words> object{};
  object[so::table] = table[bt::id];
  object[so::index] = identity;
  object[so::databank] = table[bt::databank];
  object[so::key_length] = table[bt::key_length];
  object[so::record_length] = table[bt::record_length];
  std::array<std::int32_t, exec::ocr::words> control{};
  std::int32_t dcb = 0;
  Status s(usr);
  ddotx2(s.data(), tda, &dcb, control.data(), object.data());
  return s.result();
}

// Opens a base table, found by its id among the tables of `schema` (else of every schema),
// exclusively for the rest of the transaction.
std::int32_t open_exclusively(std::int32_t usr, std::int32_t table, const Name& schema) {
  namespace bt = primitives::records::base_table;
  // The given schema is searched first; the empty name then widens the search to every schema.
  for (const Name& in : {schema, Name{}}) {
    // The first call starts the listing and later ones, with 0, fetch the next table; `continue`
    // passes through that step too.
    for (std::int32_t call = first_call;; call = 0) {
      // Set afresh each round, because the call can overwrite it with the schema of the table it
      // found, which the read by name below then uses.
      Name found_schema = in;
      Name name;
      std::int32_t id = 0;
      Status s(usr, call);
      ddgtl1(s.data(), found_schema.bytes.data(), &found_schema.length, name.bytes.data(), &name.length, &id);
      // Ends this listing only, and the outer loop goes on to the wider search.
      if (s.result() == no_row) break;
      if (s.result() != 0) return s.result();
      if (id != table) continue;
      std::array<std::int32_t, bt::words> record{};
      Status t(usr);
      ddgtx1_c(t.data(), found_schema.bytes.data(), found_schema.length, name.bytes.data(), name.length,
               record.data());
      if (t.result() != 0) return unexpected(t.result());
      std::int32_t tda = 0;
      const std::int32_t r = open_for_transaction(usr, record, table, &tda);
      // A 1, meaning the transaction already holds this identity, counts as success here.
      return r < 0 ? r : 0;
    }
  }
  return 0;  // no base table of that id
}

void free_key_list(std::int32_t* area) {
  namespace wa = ddwork::work_area;
  pool_free(area[wa::key_column_list]);
  // Both words name the same pool record, so both are cleared; one left set would have the end of
  // the dictionary work free it a second time.
  area[wa::key_column_list] = area[wa::executor_area_1] = 0;
}

// The header counts must be zero before the first entry, and the list must be sized with
// key_list::bytes. For three columns that is 44 bytes, or 11 words: the third entry starts at word
// 2 + 2 * 3 = 8 and ends at word 10.
void add_key_list_entry(std::int32_t* list, std::int32_t type, std::int32_t length, std::int32_t collation) {
  std::int32_t* entry = list + key_list::first_entry + list[key_list::entries] * key_list::entry_words;
  entry[key_list::type] = type;
  entry[key_list::length] = length;
  entry[key_list::collation] = collation;
  // Raised after the entry is placed, since the old count gives its position.
  ++list[key_list::entries];
  if (collation != 0) ++list[key_list::collated];
}

}  // namespace tavik::dictionary::executors

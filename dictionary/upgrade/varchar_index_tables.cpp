// Re-creation of VARCHAR index tables (varchar_index_tables.h).
//
// Choices:
// - The work area's table header is cleared before each base table is opened in it: the
//   area comes from the SQL pool uncleared and serves one table after another.
// - A run that ends early still appends the readers' loaded statements to the caller's
//   list, so that the caller releases them as at the normal end instead of losing them.
// - When opening the base table or the rebuild fails, the table is closed and the session's
//   use of the databank given back before the run ends, as at the end of a rebuild.
// - The databank use given back after a rebuild is the one taken for it, the constraint's
//   databank (the index lives in its table's databank).
#include "dictionary/upgrade/varchar_index_tables.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/images/image_loaders.h"
#include "dictionary/upgrade/varchar_index_records.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/index_rebuild_descriptor.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/terminal_api.h"
#include "server/requests/databank_requests.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "server/requests/statement_close.h"
#include "services/dbfiles/databank_files.h"
#include "services/moves/value_moves.h"
#include "services/transactions/transactions.h"
#include "types/decimal/decimal_display.h"
#include "upgrade_images.h"

namespace tavik::dictionary::upgrade {
namespace {

namespace ic = index_constraint;
namespace tr = table_record;
namespace cr = column_record;
namespace ck = constraint_kind;
namespace rd = exec::rebuild_descriptor;
namespace er = server::requests::driver::execution_record;
namespace ub = exec::usr_block;
namespace dr = exec::databank_request;
namespace ugi = img::upgrade;

// The internal statement context.
constexpr std::int32_t ctx_code = 0;
constexpr std::int32_t ctx_session = 1;
constexpr std::int32_t ctx_statement = 2;
constexpr std::int32_t ctx_words = 3;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t inconsistent = -19007;
constexpr std::int32_t no_row = 1;
constexpr std::int32_t too_long = 1;
constexpr std::int32_t longest_record = 16000;
// The work area: one table access block with room for the longest record.
constexpr std::int32_t work_area_bytes = exec::tda::key_area_byte + longest_record;
// Weights: a column up to this length counts fully, a longer one by half; records longer
// than 75 bytes whose weight is at most 74 % of their length are stored compressed.
constexpr std::int32_t weight_full_up_to = 20;
constexpr std::int32_t plain_up_to = 75;
constexpr std::int32_t compressed_percent = 74;
// The base table's open: exclusive, a base table, opened at once.
constexpr std::int32_t exclusive_access = 1;
constexpr std::int32_t base_table_kind = 1;
constexpr std::int32_t shared_databank_open = 3;
constexpr std::int32_t every_use = -1;
constexpr std::int32_t first_pc = 2;  // behind the program's BEG

std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

struct ImageTables {
  const std::int16_t* section;
  std::int32_t n;
  const std::int32_t* storage;
  std::int32_t m;
};
constexpr ImageTables cursor_image{ugi::gxtsct, ugi::gxt_n, ugi::gxtstg, ugi::gxt_m};
constexpr ImageTables update_image{ugi::uxtsct, ugi::uxt_n, ugi::uxtstg, ugi::uxt_m};
constexpr ImageTables table_image{ugi::gtbsct, ugi::gtb_n, ugi::gtbstg, ugi::gtb_m};
constexpr ImageTables key_column_image{ugi::gkcsct, ugi::gkc_n, ugi::gkcstg, ugi::gkc_m};
constexpr ImageTables key_image{ugi::gpksct, ugi::gpk_n, ugi::gpkstg, ugi::gpk_m};

// CONSTRAINT_TYPE texts of the kind codes the cursor yields.
struct KindText {
  std::int32_t code;
  std::string_view text;
};
constexpr std::array<KindText, 4> kind_texts{{{ck::index, "INDEX"},
                                              {ck::foreign_key, "FOREIGN KEY"},
                                              {ck::index_unique, "INDEX UNIQUE"},
                                              {ck::unique, "UNIQUE"}}};
constexpr std::int32_t kind_text_bytes = 20;

std::int32_t kind_of(std::span<const std::uint8_t> text) {
  std::string_view t(reinterpret_cast<const char*>(text.data()), text.size());
  t = t.substr(0, t.find_last_not_of(' ') + 1);
  const auto k = std::ranges::find(kind_texts, t, &KindText::text);
  return k == kind_texts.end() ? ck::none : k->code;
}
std::string_view text_of_kind(std::int32_t code) {
  const auto k = std::ranges::find(kind_texts, code, &KindText::code);
  return k == kind_texts.end() ? std::string_view() : k->text;
}

// Loads the image into the context unless it holds its statement already: 0 or the
// loader's code.
std::int32_t load_once(std::int32_t* context, const ImageTables& image) {
  if (context[ctx_statement] != 0) return 0;
  context[ctx_code] = 0;  // opened with the bookkeeping of the session's transaction
  ucldu2_c(context, image.section, image.n, image.storage, image.m);
  return context[ctx_code];
}

// Makes the loaded statement ready to run from its start inside the session's transaction:
// 0 or the error.
std::int32_t open_for_run(const std::int32_t* context) {
  const std::int32_t usr = context[ctx_session];
  const std::int32_t stm = context[ctx_statement];
  server::requests::driver::ExecutionRecord r{0, usr, stm};
  dsopi3_c(r.data(), usr);
  if (r[er::status] != 0) return r[er::status];
  pool_word(stm, exec::stm::pc) = first_pc;
  // The statement joins the transaction before it touches a catalog table, so that the
  // commit knows the databanks it changes.
  std::int32_t joined = 0;
  dstpimplstart2_c(&joined, stm, usr);
  return joined < 0 ? joined : 0;
}

// Runs the statement from where it stands: the run's result (0 also for a delivered row).
std::int32_t execute(const std::int32_t* context) {
  const std::int32_t usr = context[ctx_session];
  const std::int32_t stm = context[ctx_statement];
  pool_word(usr, ub::cursor_order_number) = pool_word(stm, exec::stm::cursor_order_number);
  server::requests::driver::ExecutionRecord r{0, usr, stm};
  dsexe3(r.data());
  return r[er::status];
}

// Output k as an integer; 0 for NULL.
std::int32_t integer_out(std::int32_t stm, std::int32_t k) {
  std::int32_t status = 0;
  std::int32_t value = 0;
  dsmis2_c(&status, stm, k, &value);
  return status == 0 ? value : 0;
}

// Parameter moves: the first failure's status.
class Moves {
 public:
  explicit Moves(std::int32_t stm) : stm_(stm) {}
  Moves& integer(std::int32_t k, std::int32_t value) {
    if (status_ == 0) dsmsi2_c(&status_, stm_, k, value);
    return *this;
  }
  Moves& fixed(std::int32_t k, std::string_view text) {
    if (status_ == 0)
      dsmscl2_c(&status_, stm_, k, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                static_cast<std::int32_t>(text.size()));
    return *this;
  }
  std::int32_t status() const { return status_; }

 private:
  std::int32_t stm_;
  std::int32_t status_ = 0;
};

// --- The readers --------------------------------------------------------------------------

std::int32_t next_constraint(std::int32_t* context, std::int32_t* record, std::uint8_t* name,
                             std::int32_t* name_length) {
  if (context[ctx_statement] == 0) {
    if (const std::int32_t r = load_once(context, cursor_image); r != 0) return r;
    if (const std::int32_t r = open_for_run(context); r != 0) return r;
  }
  const std::int32_t r = execute(context);
  if (r != 0) return r;
  const std::int32_t stm = context[ctx_statement];
  for (std::int32_t k = ic::table; k <= ic::record_length; ++k) record[k] = integer_out(stm, k + 1);
  constexpr std::int32_t type_output = 8, name_output = 9;
  std::array<std::uint8_t, kind_text_bytes> type{};
  std::int32_t status = 0;
  dsmas2_c(&status, stm, type_output, type.data(), 0);
  record[ic::kind] = status == 0 ? kind_of(type) : ck::none;
  std::array<std::uint8_t, ic::name_bytes> text{};
  std::int32_t length = 0;
  dsmvs2_c(&status, stm, name_output, text.data(), 0, &length);
  length = status == 0 ? std::clamp(length, 0, ic::name_bytes) : 0;
  std::copy_n(text.begin(), length, name);
  *name_length = length;
  return 0;
}

std::int32_t write_figures(std::int32_t* context, const std::int32_t* record) {
  if (const std::int32_t r = load_once(context, update_image); r != 0) return r;
  const std::int32_t stm = context[ctx_statement];
  server::requests::driver::ExecutionRecord o{0, context[ctx_session], stm};
  dsopi3_c(o.data(), context[ctx_session]);
  if (o[er::status] != 0) return o[er::status];
  const Moves moves = Moves(stm)
                          .integer(1, record[ic::table])
                          .fixed(2, text_of_kind(record[ic::kind]))
                          .integer(3, record[ic::constraint])
                          .integer(4, record[ic::key_columns])
                          .integer(5, record[ic::key_length])
                          .integer(6, record[ic::record_columns])
                          .integer(7, record[ic::record_length]);
  if (moves.status() != 0) return moves.status();
  if (const std::int32_t r = open_for_run(context); r != 0) return r;
  return execute(context);
}

std::int32_t read_table(std::int32_t* context, std::int32_t* table) {
  if (const std::int32_t r = load_once(context, table_image); r != 0) return r;
  const std::int32_t stm = context[ctx_statement];
  if (const std::int32_t r = open_for_run(context); r != 0) return r;
  if (const std::int32_t r = Moves(stm).integer(1, table[tr::table]).status(); r != 0) return r;
  if (const std::int32_t r = execute(context); r != 0) return r;
  for (std::int32_t k = tr::key_constraint; k <= tr::record_length; ++k) table[k] = integer_out(stm, k);
  return 0;
}

// A column reader's outputs 1 to 5 into the column record.
void column_out(std::int32_t stm, std::int32_t* column) {
  for (std::int32_t k = cr::ordinal; k <= cr::vc_offset; ++k) column[k] = integer_out(stm, k + 1);
}

std::int32_t read_key_column(std::int32_t* context, std::int32_t table, std::int32_t constraint, std::int32_t ordinal,
                             std::int32_t* column, std::int32_t* descending) {
  if (const std::int32_t r = load_once(context, key_column_image); r != 0) return r;
  const std::int32_t stm = context[ctx_statement];
  if (const std::int32_t r = open_for_run(context); r != 0) return r;
  const Moves moves = Moves(stm).integer(1, table).integer(2, constraint).integer(3, ordinal);
  if (moves.status() != 0) return moves.status();
  if (const std::int32_t r = execute(context); r != 0) return r;
  column_out(stm, column);
  constexpr std::int32_t descending_output = 6;
  *descending = integer_out(stm, descending_output);
  return 0;
}

std::int32_t read_key_part(std::int32_t* context, std::int32_t table, std::int32_t* column) {
  if (const std::int32_t r = load_once(context, key_image); r != 0) return r;
  const std::int32_t stm = context[ctx_statement];
  if (const std::int32_t r = open_for_run(context); r != 0) return r;
  const Moves moves = Moves(stm).integer(1, table).integer(2, column[cr::offset]);
  if (moves.status() != 0) return moves.status();
  if (const std::int32_t r = execute(context); r != 0) return r;
  column_out(stm, column);
  return 0;
}

// --- The rebuild --------------------------------------------------------------------------

using Field = std::array<std::int32_t, rd::field::words>;

// The new layout of one index record.
struct IndexLayout {
  std::vector<Field> fields;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t key_part_length = 0;  // the base table's primary key
  std::int32_t weight = 0;
};

std::int32_t weight_of(std::int32_t length) { return length <= weight_full_up_to ? length : length / 2; }
// The byte length of a varying column's length field.
std::int32_t length_field_bytes(std::int32_t internal_length) { return dgvbl1_c(internal_length - 1); }
std::int32_t missing_column(std::int32_t r) { return r == no_row ? inconsistent : r; }

// The four readers' contexts, each {0, session, 0} at the start.
struct Readers {
  explicit Readers(std::int32_t usr)
      : update{0, usr, 0}, table{0, usr, 0}, key_column{0, usr, 0}, key{0, usr, 0} {}
  std::array<std::int32_t, ctx_words> update, table, key_column, key;
  // Appends the loaded statements to the caller's list, in this order.
  void hand_over(std::int32_t* statements, std::int32_t* count) const {
    for (const auto* c : {&update, &table, &key_column, &key}) {
      if ((*c)[ctx_statement] != 0) statements[(*count)++] = (*c)[ctx_statement];
    }
  }
};

// The index record laid out: the key columns, then the base table's primary key, then the
// length fields. 0, too_long, or the error that ends the run.
std::int32_t lay_out(Readers& readers, const std::int32_t* index, const std::int32_t* table, IndexLayout& out) {
  std::vector<Field> varying;
  for (std::int32_t i = 1; i <= index[ic::key_columns]; ++i) {
    std::array<std::int32_t, cr::words> column{};
    std::int32_t descending = 0;
    if (const std::int32_t r = read_key_column(readers.key_column.data(), index[ic::table], index[ic::constraint], i,
                                               column.data(), &descending);
        r != 0)
      return missing_column(r);
    const std::int32_t length = column[cr::length];
    out.fields.push_back(
        {column[cr::offset], length, descending != 0 ? rd::field::descending : rd::field::ascending});
    out.key_length += length;
    out.record_length += length;
    if (column[cr::varying] != 0) {
      const std::int32_t bytes = length_field_bytes(length);
      out.record_length += bytes;
      varying.push_back({column[cr::vc_offset], bytes, rd::field::varying_part});
    }
    out.weight += weight_of(length);
  }
  std::int32_t offset = 0;
  std::int32_t last_varying = 0;
  for (std::int32_t j = 1; j <= table[tr::key_columns]; ++j) {
    std::array<std::int32_t, cr::words> column{};
    column[cr::offset] = offset;
    if (const std::int32_t r = read_key_part(readers.key.data(), index[ic::table], column.data()); r != 0)
      return missing_column(r);
    const std::int32_t length = column[cr::length];
    out.key_length += length;
    out.record_length += length;
    out.key_part_length += length;
    if (column[cr::varying] != 0) {
      out.record_length += length_field_bytes(length);
      last_varying = column[cr::vc_offset];
    }
    if (out.record_length > longest_record) return too_long;
    out.weight += weight_of(length);
    offset += length;
  }
  out.fields.push_back({0, out.key_part_length, rd::field::table_key});
  if (last_varying > 0)
    out.fields.push_back({last_varying, table[tr::record_length] - last_varying, rd::field::varying_part});
  out.fields.insert(out.fields.end(), varying.rbegin(), varying.rend());
  return 0;
}

// The rebuild descriptor of the index.
std::vector<std::int32_t> descriptor(const std::int32_t* index, const std::int32_t* old_lengths,
                                     const IndexLayout& layout) {
  const auto f = static_cast<std::int32_t>(layout.fields.size());
  std::vector<std::int32_t> d(static_cast<std::size_t>(rd::words(f)), 0);
  const bool compressed = layout.record_length > plain_up_to &&
                          layout.weight * 100 / layout.record_length <= compressed_percent;
  d[rd::format] = compressed ? rd::compressed_format : rd::plain_format;
  d[rd::databank] = index[ic::databank];
  d[rd::uniqueness] = index[ic::kind] == ck::unique || index[ic::kind] == ck::index_unique ? rd::unique_index
                                                                                            : rd::other_index;
  d[rd::index] = index[ic::constraint];
  d[rd::key_length] = layout.key_length;
  d[rd::record_length] = layout.record_length;
  d[rd::old_key_length] = old_lengths[0];
  d[rd::old_record_length] = old_lengths[1];
  d[rd::list_words] = rd::list_words_of(f);
  d[rd::parts_at] = rd::parts_at_value;
  d[rd::parts_words] = rd::parts_words_of(f);
  d[rd::field_count] = f;
  auto at = d.begin() + rd::fields;
  for (const Field& field : layout.fields) at = std::copy(field.begin(), field.end(), at);
  return d;
}

// The index rebuilt from the base table's rows, the table opened in the work area under the
// session's use of the databank: 0 or the error.
std::int32_t rebuild(std::int32_t usr, std::int32_t work_area, const std::int32_t* index, const std::int32_t* table,
                     std::vector<std::int32_t>& d) {
  std::array<std::int32_t, dr::open_words> bank{shared_databank_open, usr, index[ic::databank], 0, 0};
  dsodb3(bank.data());
  if (bank[dr::mode] != 0) return bank[dr::mode];
  std::int32_t* t = &pool_word(work_area, 0);
  std::fill_n(t, exec::tda::header_words, 0);
  t[exec::tda::access_mode] = exclusive_access;
  t[exec::tda::lid] = table[tr::databank];
  t[exec::tda::table_kind] = base_table_kind;
  t[exec::tda::handle_second] = table[tr::table];
  t[exec::tda::key_length] = table[tr::key_length];
  t[exec::tda::record_length] = table[tr::record_length];
  std::array<std::int32_t, exec::ocr::words> control{};
  control[exec::ocr::state] = exec::ocr::at_once;
  control[exec::ocr::dcb] = bank[dr::dcb];
  control[exec::ocr::trans_mode] = pool_word(bank[dr::dcb], exec::dcb::trans_mode);
  duopt1(t, control.data());
  std::int32_t result = t[exec::tda::status];
  if (result == 0) {
    t[exec::tda::status] = exec::storage_op::op::rebuild_index;
    std::array<std::int32_t, 2> status{0, usr};
    dsloc2(status.data(), t, d.data());
    if (status[0] < 0) result = status[0];
  }
  control = {};
  control[exec::ocr::state] = exec::ocr::close;
  exec::rowlayer::close_until_done(t, control.data());
  std::array<std::int32_t, dr::close_words> release{0, usr, index[ic::databank], every_use};
  dscdb3(release.data());
  return result;
}

// Every index the cursor yields, laid out, rebuilt and its row written back: 0 when none is
// left, or the result that ends the run.
std::int32_t rebuild_all(std::int32_t* context, Readers& readers, std::int32_t work_area) {
  const std::int32_t usr = context[ctx_session];
  for (;;) {
    std::array<std::int32_t, ic::words> index{};
    std::array<std::uint8_t, ic::name_bytes> name{};
    std::int32_t name_length = 0;
    if (const std::int32_t r = next_constraint(context, index.data(), name.data(), &name_length); r != 0)
      return r > 0 ? 0 : r;
    const std::array<std::int32_t, 2> old_lengths{index[ic::key_length], index[ic::record_length]};
    mdrwtt_c(1, "  ", 2);
    mdrwtt_c(0, reinterpret_cast<const char*>(name.data()), name_length);
    std::array<std::int32_t, tr::words> table{};
    table[tr::table] = index[ic::table];
    if (const std::int32_t r = read_table(readers.table.data(), table.data()); r != 0) return r;
    IndexLayout layout;
    if (const std::int32_t r = lay_out(readers, index.data(), table.data(), layout); r != 0) return r;
    std::vector<std::int32_t> d = descriptor(index.data(), old_lengths.data(), layout);
    if (const std::int32_t r = rebuild(usr, work_area, index.data(), table.data(), d); r != 0) return r;
    index[ic::key_length] = layout.key_length;
    index[ic::record_columns] = index[ic::key_columns] + table[tr::key_columns];
    index[ic::record_length] = layout.record_length;
    if (const std::int32_t r = write_figures(readers.update.data(), index.data()); r != 0) return r;
  }
}

}  // namespace
}  // namespace tavik::dictionary::upgrade

namespace ug = tavik::dictionary::upgrade;

TAVIK_API void ucrxv2(std::int32_t* context, std::int32_t* statements, std::int32_t* count) {
  std::int32_t area = 0;
  dgspa2_c(dbdyn2, &area, ug::work_area_bytes);
  if (area == 0) {
    context[ug::ctx_code] = ug::pool_exhausted;
    return;
  }
  context[ug::ctx_statement] = 0;
  ug::Readers readers(context[ug::ctx_session]);
  const std::int32_t result = ug::rebuild_all(context, readers, area);
  dgspc2_c(dbdyn2, &area, 0);
  readers.hand_over(statements, count);
  context[ug::ctx_code] = result;
}

TAVIK_API void ucgxt1(std::int32_t* context, std::int32_t* constraint, std::uint8_t* name, std::int32_t* name_length) {
  context[ug::ctx_code] = ug::next_constraint(context, constraint, name, name_length);
}

TAVIK_API void ucuxt1(std::int32_t* context, const std::int32_t* constraint) {
  context[ug::ctx_code] = ug::write_figures(context, constraint);
}

TAVIK_API void ucgtb1(std::int32_t* context, std::int32_t* table) {
  context[ug::ctx_code] = ug::read_table(context, table);
}

TAVIK_API void ucgkc1_c(std::int32_t* context, std::int32_t table, std::int32_t constraint, std::int32_t ordinal,
                        std::int32_t* column, std::int32_t* descending) {
  context[ug::ctx_code] = ug::read_key_column(context, table, constraint, ordinal, column, descending);
}

TAVIK_API void ucgpk1_c(std::int32_t* context, std::int32_t table, std::int32_t* column) {
  context[ug::ctx_code] = ug::read_key_part(context, table, column);
}

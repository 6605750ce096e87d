// UPDATE STATISTICS (update_statistics.h).
//
// Choices:
// - The hash table is four fixed permutations of 0-255, shuffled once from a fixed seed: the
//   same for every column and every run, so that an estimate can be reproduced.
// - The table's own figures are written once ("F"), then each column's ("A"), then each
//   index's ("I").
// - The tables of an ident's or of all schemas are listed before the first of them is
//   worked on, as each table's figures end the transaction that a catalog scan runs in.
#include "dictionary/executors/update_statistics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "dictionary/executors/databank_steps.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/primitives/views.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/index_repair.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_support.h"
#include "runtime/platform/enqdeq.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/transactions.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_text.h"

namespace tavik::dictionary::executors::statistics_steps {

namespace cs = column_statistics;
namespace st = statistics;
namespace pr = primitives;
namespace tc = typecodes;
using services::stmtpool::w;
using namespace databank_steps;

// Asked for through privilege_test in `run`, where a missing privilege can still be made up for by
// ownership.
constexpr std::int32_t statistics_privilege = 13;
// The result after which writing the figures, walking an index and marking it consistent are tried
// again.
constexpr std::int32_t write_conflict = -10001;
// Counts tries, not repeats: the tenth conflict in a row is handed to the caller.
constexpr std::int32_t write_attempts = 10;
constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t invalid_system = -19040;
// Stands in the first byte of a stored value that is NULL. `scan` passes over such a value before
// it is counted, compared or hashed.
constexpr std::uint8_t null_indicator = 255;
constexpr std::int32_t value_bytes = pr::records::statistics::value_bytes;
constexpr std::int32_t text_precision = 9;
// ddggr1's first call: read access.
constexpr std::int32_t read_rows = 2;
// A databank file that cannot be opened leaves its tables without new figures.
constexpr std::int32_t first_unopened = -16144;
// Both ends belong to the range, so three codes are passed over: -16144, -16143 and -16142.
constexpr std::int32_t last_unopened = -16142;

// The statement's work areas: two row buffers, the low-value and the high-value buffer.
namespace area {
inline constexpr std::int32_t row = 0;
inline constexpr std::int32_t row_2 = 1;
// The low and the high buffer are laid out like a row: a column's extreme stands at the column's
// own offset in them.
inline constexpr std::int32_t low = 2;
inline constexpr std::int32_t high = 3;
inline constexpr std::int32_t count = 4;
inline constexpr std::array<std::int32_t, count> bytes = {16116, 16116, 16000, 16000};
}  // namespace area

// --- The distinct-value sample -----------------------------------------------------------------

using HashTable = std::array<std::array<std::int32_t, 4>, 256>;

// Fills lane after lane with 0-255 and shuffles it from the top down, exchanging place i with a
// place j between 0 and i. The generator's state runs on from one lane to the next, so that they
// get different orders.
constexpr HashTable make_hash_table() {
  HashTable table{};
  std::uint32_t state = 0x2545f491u;
  for (std::size_t lane = 0; lane < 4; ++lane) {
    std::array<std::int32_t, 256> p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::int32_t>(i);
    for (std::size_t i = p.size() - 1; i > 0; --i) {
      state = state * 1664525u + 1013904223u;
      // The low bits of a generator of this kind repeat after a few steps, so they are dropped
      // before the remainder is taken. The remainder is at most i, which keeps the exchange inside
      // the part not yet settled.
      const std::size_t j = (state >> 8) % (i + 1);
      const std::int32_t t = p[i];
      p[i] = p[j];
      p[j] = t;
    }
    for (std::size_t i = 0; i < p.size(); ++i) table[i][lane] = p[i];
  }
  return table;
}
constexpr HashTable htab = make_hash_table();

// A lane has 256 places for 256 values, so one value seen twice already means that another is
// missing; finding no repeat is proof enough.
constexpr bool is_permutation_lane(std::size_t lane) {
  std::array<bool, 256> seen{};
  for (const auto& row : htab) {
    if (seen[static_cast<std::size_t>(row[lane])]) return false;
    seen[static_cast<std::size_t>(row[lane])] = true;
  }
  return true;
}
// Checked when the program is compiled. With permutations, two values of the same length that
// differ in a single byte differ in all four lanes and so get different hashes.
static_assert(is_permutation_lane(0) && is_permutation_lane(1) && is_permutation_lane(2) && is_permutation_lane(3));

// Runs four byte-wide hashes side by side over the same bytes, one for each lane, and packs them
// with lane 0 as the lowest byte: lanes 1, 2, 3, 4 give 0x04030201. A lane stays within 0-255, so
// its XOR with a byte is a valid index. No bytes at all give 0.
std::uint32_t hash_of(std::span<const std::uint8_t> bytes) {
  std::array<std::uint32_t, 4> lane{};
  for (const std::uint8_t b : bytes) {
    for (std::size_t k = 0; k < lane.size(); ++k) lane[k] = static_cast<std::uint32_t>(htab[b ^ lane[k]][k]);
  }
  return lane[0] | lane[1] << 8 | lane[2] << 16 | lane[3] << 24;
}

// The bytes of the column's value that are hashed: a string's after its NULL indicator, a
// number's as stored.
std::span<const std::uint8_t> hashed_bytes(std::int32_t c, const std::uint8_t* row) {
  const std::int32_t offset = w(c, cs::offset);
  if (w(c, cs::kind) == cs::string_kind) {
    // A negative length is raised to 0 first, as the conversion to an unsigned size would make it
    // huge.
    return {row + offset + 1, static_cast<std::size_t>(std::max(w(c, cs::comparison_length), 0))};
  }
  return {row + offset, static_cast<std::size_t>(std::max(w(c, cs::internal_length), 0))};
}

// One hash into the column's sample. A full sample first takes one more hash bit: the values
// whose bit differs from the pattern's leave it.
void sample(std::int32_t c, std::uint32_t hash) {
  // The sample holds distinct hashes. At level n it takes a hash whose low n bits equal the
  // pattern's, so that a kept hash stands for about 2^n distinct values; `gather_table` multiplies
  // the count up again by shifting it by the level.
  std::int32_t* values = &w(w(c, cs::sample), 0);
  std::int32_t& count = w(c, cs::sample_count);
  std::int32_t& level = w(c, cs::level);
  auto pattern = static_cast<std::uint32_t>(w(c, cs::pattern));
  if (count == cs::sample_words && level < 31) {
    ++level;
    const std::uint32_t bit = 1u << (level - 1);
    // Odd levels set their bit and even ones leave it clear, so after three levels the pattern is
    // binary 101. A hash ending in 101 is then taken and one ending in 100 is not.
    if (level % 2 == 1) pattern |= bit;
    w(c, cs::pattern) = static_cast<std::int32_t>(pattern);
    const auto agrees = [&](std::int32_t v) { return (static_cast<std::uint32_t>(v) & bit) == (pattern & bit); };
    const auto kept = static_cast<std::int32_t>(std::count_if(values, values + count, agrees));
    // A split that keeps everything would leave the sample full, and one that keeps nothing would
    // empty it. The first half stays instead: half the count at one level more gives the same
    // estimate as before.
    if (kept == 0 || kept == count) {
      std::fill(values + cs::sample_words / 2, values + cs::sample_words, 0);
      count = cs::sample_words / 2;
    } else {
      // The hashes that agree move to the front and the places behind them are cleared, so that
      // the first `count` words are the sample again.
      std::int32_t* end = std::stable_partition(values, values + count, agrees);
      std::fill(end, values + cs::sample_words, 0);
      count = kept;
    }
  }
  // The sample can still be full here at level 31 only, where no further bit is taken. It then
  // stays as it is.
  if (count == cs::sample_words) return;
  if (level > 0) {
    // The low `level` bits: at level 3 the mask is 7.
    const std::uint32_t mask = level >= 32 ? ~0u : (1u << level) - 1;
    if ((hash & mask) != (pattern & mask)) return;
  }
  const auto h = static_cast<std::int32_t>(hash);
  // A hash already present is dropped, since distinct values are counted and not rows. Two values
  // with the same hash count as one.
  if (std::find(values, values + count, h) != values + count) return;
  values[count++] = h;
}

// --- Column records ----------------------------------------------------------------------------

// The chain of column records of one table, freed with their samples.
class Columns {
 public:
  Columns() = default;
  // A second owner of the same pool records would free them twice.
  Columns(const Columns&) = delete;
  Columns& operator=(const Columns&) = delete;
  // The sample's address stands in the column record, so it has to be read and freed before the
  // record is.
  ~Columns() {
    for (const std::int32_t c : records_) {
      services::stmtpool::free_record(w(c, cs::sample));
      services::stmtpool::free_record(c);
    }
  }
  const std::vector<std::int32_t>& records() const { return records_; }
  // `scan` follows the chain from here; 0 marks its end and is also what an empty chain gives.
  std::int32_t first() const { return records_.empty() ? 0 : records_.front(); }

  // The table's columns as the catalog describes them: 0, -19007 without any, or an error.
  std::int32_t read(std::int32_t usr, std::int32_t table) {
    namespace cf = pr::column_facts;
    const std::int32_t r = for_each_column(usr, table, [&](const auto& facts, const auto& name) -> std::int32_t {
      const std::int32_t c = services::stmtpool::allocate_bytes(4 * cs::words);
      if (c == 0) return pool_exhausted;
      // Hung on the record before it, so the chain keeps the order in which the columns are
      // delivered. It enters records_ before it is filled in, and so is freed by the destructor
      // even if a later column fails.
      if (!records_.empty()) w(records_.back(), cs::link) = c;
      records_.push_back(c);
      describe(c, facts);
      // Keeps the name inside its field in the record. `write_figures` copies by this stored
      // length and relies on the bound.
      const std::int32_t length = std::clamp(facts[cf::name_length], 0, name_bytes);
      w(c, cs::name_length) = length;
      std::memcpy(&w(c, cs::name), name.data(), static_cast<std::size_t>(length));
      return 0;
    });
    if (r != 0) return r;
    return records_.empty() ? pr::code::inconsistent : 0;
  }

  // Each column an empty sample: 0 or -11002.
  std::int32_t start_samples() {
    // If an allocation fails halfway, the samples already made stand in their column records and
    // are freed with them.
    for (const std::int32_t c : records_) {
      const std::int32_t s = services::stmtpool::allocate_bytes(4 * cs::sample_words);
      if (s == 0) return pool_exhausted;
      w(c, cs::sample) = s;
    }
    return 0;
  }

 private:
  static void describe(std::int32_t c, const std::array<std::int32_t, pr::column_facts::words>& facts) {
    namespace cf = pr::column_facts;
    const std::int32_t type = facts[cf::type];
    // An interval's digits are compared, not its leading precision alone.
    const std::int32_t size = tc::interval_size(type, facts[cf::type_size], facts[cf::type_size2]);
    const std::int32_t internal = facts[cf::internal_length];
    // Strings are the starting assumption; the cases below change the kind or the length where a
    // type needs it.
    std::int32_t kind = cs::string_kind;
    std::int32_t compared = size;
    switch (type) {
      case tc::character:
      case tc::character_varying:
      case tc::binary:
      case tc::binary_varying:
        break;
      case tc::national_character:
      case tc::national_character_varying:
        compared = national_bytes * size;
        break;
      case tc::binary_large_object:
      case tc::character_large_object:
      case tc::national_char_large_object:
        compared = 12;
        break;
      case tc::date:
      case tc::time:
      case tc::timestamp:
      case tc::interval_year:
        kind = cs::number_kind;
        // Two digits for each byte beyond the first two, and one more: an internal length of 6
        // gives 9.
        compared = (internal - 2) * 2 + 1;
        break;
      default:
        kind = cs::number_kind;
        // A positive type_size2 takes one off the size, so 10 becomes 9.
        compared = facts[cf::type_size2] > 0 ? size - 1 : size;
        break;
    }
    w(c, cs::kind) = kind;
    // What this means depends on the kind: for a string the number of bytes hashed, for a number
    // the precision given to the conversion in `value_text`. A number is hashed over its internal
    // length instead.
    w(c, cs::comparison_length) = compared;
    w(c, cs::internal_length) = internal;
    w(c, cs::offset) = facts[cf::internal_offset];
  }

  std::vector<std::int32_t> records_;
};

// --- The statement's work areas ----------------------------------------------------------------

class WorkAreas {
 public:
  // A failed allocation leaves 0 in its place and is not reported here, which is why `run` asks
  // ok() before it uses the areas.
  WorkAreas() {
    for (std::int32_t k = 0; k < area::count; ++k) areas_[k] = services::stmtpool::allocate_bytes(area::bytes[k]);
  }
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;
  ~WorkAreas() {
    for (const std::int32_t a : areas_) services::stmtpool::free_record(a);
  }
  bool ok() const { return std::ranges::all_of(areas_, [](std::int32_t a) { return a != 0; }); }
  // In the order of the area constants. ddust2_c and ddstc2_c take the four addresses in this same
  // order.
  const std::int32_t* data() const { return areas_.data(); }

 private:
  std::array<std::int32_t, area::count> areas_{};
};

// The pointer is good as long as the pool record is allocated; for the work areas that is the
// length of the statement.
std::uint8_t* bytes_at(std::int32_t record) { return reinterpret_cast<std::uint8_t*>(&w(record, 0)); }

// --- Scanning -----------------------------------------------------------------------------------

// The connection's cancel mark: -16229 (counted) when the request being served is to be
// cancelled, else 0.
std::int32_t cancel_mark(std::int32_t usr) {
  namespace cha = exec::cha;
  // Requests are told apart by number. The mark holds when the cancelled number is that of the
  // request now being served, so one left over from an earlier request has no effect. A session
  // without a connection is not cancelled this way.
  const std::int32_t connection = w(usr, exec::usr_block::cha);
  if (connection == 0 || w(connection, cha::reqno) != w(connection, cha::reqno_cancel)) return 0;
  // Without a system record the cancel is not counted but still takes effect.
  if (const std::int32_t system = services::stmtpool::system_record(); system != 0)
    mdrinc(&w(system, exec::sys::st_cancel_count));
  return st::cancelled;
}

// Holds id and names by value, so that the list of tables outlasts the transaction in which it was
// read.
struct TableName {
  std::int32_t id = 0;
  Name schema;
  Name name;
};

// The indexes the table's check would take up: all of them, or those marked not consistent.
std::int32_t indexes_to_check(std::int32_t usr, std::int32_t table, std::int32_t index_option,
                              std::int32_t* count) {
  *count = 0;
  // The first call starts the catalog scan and mode 0 asks for its next row. A positive result is
  // the end of the scan, a negative one a failure.
  for (std::int32_t mode = first_call;; mode = 0) {
    Status s(usr, mode);
    if (index_option == st::dirty_indexes) {
      std::int32_t constraint = 0;
      ddgdi1_c(s.data(), table, &constraint);
    } else {
      namespace tk = pr::table_key;
      std::array<std::int32_t, tk::words> key{};
      key[tk::table] = table;
      ddgxt1(s.data(), key.data());
    }
    if (s.result() > 0) return 0;
    if (s.result() < 0) return s.result();
    ++*count;
  }
}

// Reads the table once, row by row. The number of rows goes to *rows, the extremes to the low and
// high areas, and the counts and samples to the column records, which must have their samples by
// now. The caller provides the transaction.
std::int32_t scan(std::int32_t usr, const Name& schema, const Name& name, std::int32_t first_column,
                  std::int32_t index_option, const std::int32_t* areas, std::int32_t* rows, std::int32_t* index_work) {
  namespace bt = pr::records::base_table;
  namespace td = pr::table_descriptor;
  std::array<std::int32_t, bt::words> access{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, access.data());
    if (s.result() == no_row) return pr::code::inconsistent;
    if (s.result() != 0) return s.result();
  }
  // Bounds the two fills below and later decides whether a column lies inside the row.
  const std::int32_t length = std::clamp(access[bt::record_length], 0, td::max_record_length);
  std::uint8_t* low = bytes_at(areas[area::low]);
  std::uint8_t* high = bytes_at(areas[area::high]);
  std::uint8_t* row = bytes_at(areas[area::row]);
  // Opposite starting points, so that the first value found counts as both the lowest and the
  // highest. A column that holds NULLs alone keeps these bytes; its distinct count is 0, and
  // `write_figures` then does not look at them.
  std::fill_n(low, length, 0xff);
  std::fill_n(high, length, 0x00);
  *rows = 0;
  *index_work = 0;
  const std::array<std::int32_t, td::words> descriptor{access[bt::databank], access[bt::id], 1,
                                                       access[bt::key_length], access[bt::record_length]};
  for (std::int32_t mode = read_rows;; mode = 0) {
    Status s(usr, mode);
    ddggr1(s.data(), descriptor.data(), row);
    if (s.result() > 0) return 0;
    if (s.result() < 0) return s.result();
    // Asked at the first row, while *rows is still 0: later rows do not repeat the catalog scan,
    // and an empty table reports no index work.
    if (*rows == 0 && index_option != st::no_index_work) {
      std::int32_t count = 0;
      if (const std::int32_t r = indexes_to_check(usr, access[bt::id], index_option, &count); r != 0) return r;
      *index_work = count > 0 ? 1 : 0;
    }
    // Asked at each row, so that a cancel takes effect in the middle of a large table. The scan's
    // result then keeps `gather_table` from writing figures.
    if (const std::int32_t r = cancel_mark(usr); r != 0) return r;
    ++*rows;
    for (std::int32_t c = first_column; c != 0; c = w(c, cs::link)) {
      const std::int32_t offset = w(c, cs::offset);
      const std::int32_t n = w(c, cs::internal_length);
      // A column that does not lie wholly within the row is left out: in a row of 100 bytes, 8
      // bytes at offset 96 would reach past its end.
      if (offset < 0 || n <= 0 || offset + n > length) continue;
      if (row[offset] == null_indicator) continue;
      ++w(c, cs::non_null);
      const std::uint8_t* value = row + offset;
      const auto bytes = static_cast<std::size_t>(n);
      // The stored forms are compared as unsigned bytes over the whole internal length; nothing is
      // converted for it.
      if (std::memcmp(value, high + offset, bytes) > 0) std::memcpy(high + offset, value, bytes);
      if (std::memcmp(value, low + offset, bytes) < 0) std::memcpy(low + offset, value, bytes);
      // Adds the value's hash to the column's sample, which may raise the sample's level.
      ddccc2(&c, row);
    }
  }
}

// --- Writing the figures ------------------------------------------------------------------------

// The column's extreme at `value` as the 16 characters of COLUMN_LOW_VALUE or
// COLUMN_HIGH_VALUE: false when it cannot be shown.
bool value_text(std::int32_t c, const std::uint8_t* value, std::uint8_t* text) {
  // The text behind the NULL indicator, cut to 16 characters or filled up with blanks: an internal
  // length of 11 gives 10 characters and 6 blanks.
  if (w(c, cs::kind) == cs::string_kind) {
    const std::int32_t n = std::clamp(w(c, cs::internal_length) - 1, 0, value_bytes);
    std::fill_n(text, value_bytes, ' ');
    std::memcpy(text, value + 1, static_cast<std::size_t>(n));
    return true;
  }
  // A result from -4 to 0 lets the converted value stand. One outside this range makes the column
  // go without its figures.
  const auto accepted = [](std::int32_t status) { return status >= -4 && status <= 0; };
  std::array<std::uint8_t, 32> number{};
  // The number passes through a form with precision 9 before it becomes text, and a value that
  // does not go into it is refused at that first step.
  const std::array<std::int32_t, 3> target{0, text_precision, 0};
  const std::array<std::int32_t, 3> source{0, w(c, cs::comparison_length), 0};
  std::int32_t status = 0;
  mdrmvx(&status, number.data(), target.data(), value, source.data());
  if (!accepted(status)) return false;
  status = 0;
  mdrccx_c(&status, text, 0, value_bytes, 0, number.data(), target.data());
  return accepted(status);
}

// Writes in the transaction that is open and neither commits nor rolls back, which is left to
// `gather_table`. The first failure ends the writing. Without gathering the same rows are written,
// with -1 as the number of rows.
std::int32_t write_figures(std::int32_t usr, std::int32_t table, std::int32_t key_constraint, bool gathered,
                           std::int32_t rows, const Columns& columns, const std::vector<std::int32_t>& indexes,
                           const std::int32_t* areas) {
  namespace sr = pr::records::statistics;
  const std::uint8_t* low = bytes_at(areas[area::low]);
  const std::uint8_t* high = bytes_at(areas[area::high]);
  const std::int32_t cardinality = gathered ? rows : -1;
  const auto put = [&](std::int32_t mode, std::array<std::int32_t, sr::words>& figures,
                       const std::array<std::uint8_t, sr::buffer_bytes>& buffer) {
    Status s(usr, mode);
    ddust1(s.data(), figures.data(), buffer.data());
    return unexpected(s.result());
  };
  {
    std::array<std::int32_t, sr::words> figures{table, key_constraint, cardinality, -1, 0, 0};
    const std::array<std::uint8_t, sr::buffer_bytes> buffer{};
    if (const std::int32_t r = put(sr::of_table, figures, buffer); r != 0) return r;
  }
  for (const std::int32_t c : columns.records()) {
    // Starts with -1 for the distinct values, which stays if the column was not gathered or one of
    // its extremes cannot be shown as text.
    std::array<std::int32_t, sr::words> figures{table, key_constraint, cardinality, -1, 0, w(c, cs::name_length)};
    std::array<std::uint8_t, sr::buffer_bytes> buffer{};
    std::memcpy(buffer.data() + sr::column_name_at, &w(c, cs::name), static_cast<std::size_t>(w(c, cs::name_length)));
    const std::int32_t offset = w(c, cs::offset);
    // The order of the tests matters: a distinct count above 0 shows that the low and high areas
    // hold values of this column and not the bytes they were started with. Both extremes must
    // convert before the two counts are entered.
    if (gathered && w(c, cs::distinct) > 0 &&
        value_text(c, low + offset, buffer.data() + sr::low_value_at) &&
        value_text(c, high + offset, buffer.data() + sr::high_value_at)) {
      figures[sr::column_cardinality] = w(c, cs::distinct);
      figures[sr::non_null] = w(c, cs::non_null);
    }
    if (const std::int32_t r = put(sr::of_column, figures, buffer); r != 0) return r;
  }
  for (const std::int32_t index : indexes) {
    // An index has the row count also in the place where the table and its columns start with -1.
    std::array<std::int32_t, sr::words> figures{table, index, cardinality, cardinality, 0, 0};
    const std::array<std::uint8_t, sr::buffer_bytes> buffer{};
    if (const std::int32_t r = put(sr::of_index, figures, buffer); r != 0) return r;
  }
  return 0;
}

// --- One table ------------------------------------------------------------------------------------

std::int32_t gather_table(std::int32_t usr, bool gathering, const TableName& table, std::int32_t index_option,
                          const std::int32_t* areas, std::int32_t* index_work) {
  *index_work = 0;
  // Works in three stages: the catalog is read in the caller's transaction, the rows in one that
  // is rolled back, and the figures are written in another. After the first commit the exits begin
  // a transaction again for the caller, unless beginning one is what failed.
  Columns columns;
  if (const std::int32_t r = columns.read(usr, table.id); r != 0) return r;
  // The constraints are listed now, because the commit below ends the transaction that their scan
  // runs in.
  std::vector<std::int32_t> indexes;
  std::int32_t key_constraint = 0;
  {
    namespace bt = pr::records::base_table;
    std::array<std::int32_t, bt::words> access{};
    Status s(usr);
    ddgtx1_c(s.data(), table.schema.bytes.data(), table.schema.length, table.name.bytes.data(), table.name.length,
             access.data());
    if (s.result() != 0) return unexpected(s.result());
    key_constraint = access[bt::key_constraint];
  }
  for (std::int32_t mode = first_call;; mode = 0) {
    namespace tk = pr::table_key;
    std::array<std::int32_t, tk::words> key{};
    key[tk::table] = table.id;
    Status s(usr, mode);
    ddgxt1(s.data(), key.data());
    if (s.result() == no_row) break;
    if (s.result() != 0) return s.result();
    indexes.push_back(key[tk::constraint]);
  }
  // The caller's transaction ends here, so an error from now on cannot simply be returned but goes
  // through after_begin.
  if (const std::int32_t c = commit(usr); c != 0) return after_begin(usr, c);
  std::int32_t rows = 0;
  if (gathering) {
    if (const std::int32_t r = columns.start_samples(); r != 0) return after_begin(usr, r);
    // The catalog's row reader runs in a transaction: one of its own, which only reads.
    if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
    const std::int32_t r = scan(usr, table.schema, table.name, columns.first(), index_option, areas, &rows, index_work);
    // Done whether the scan succeeded or not, as it changed nothing. Its results are in the pool
    // and in `rows` and outlast the transaction.
    rollback(usr);
    if (r != 0) return after_begin(usr, r);
    for (const std::int32_t c : columns.records()) {
      // Sample count times 2^level, worked out in 64 bits because the shift can pass the 32-bit
      // range. It is then capped by the number of non-NULL values: 40 hashes at level 3 give 320,
      // but 250 if the column has 250 such values.
      const std::int64_t estimate =
          rows == 0 ? 0 : static_cast<std::int64_t>(w(c, cs::sample_count)) << w(c, cs::level);
      w(c, cs::distinct) = static_cast<std::int32_t>(std::min<std::int64_t>(estimate, w(c, cs::non_null)));
    }
  }
  // A conflict repeats the writing and not the scan: the figures gathered above are written again
  // as they are. Another failure ends the loop at once.
  for (std::int32_t attempt = 1;; ++attempt) {
    if (const std::int32_t b = begin_ddl(usr); b != 0) return b;
    std::int32_t r = write_figures(usr, table.id, key_constraint, gathering, rows, columns, indexes, areas);
    // Takes back the figures written before the failure, so that the table is not left with a
    // mixture of old and new ones.
    if (r != 0) {
      rollback(usr);
    } else {
      // The commit can report the conflict too, so its result decides about another attempt just
      // as that of the writing does.
      r = commit(usr);
    }
    if (r == 0 || r != write_conflict || attempt == write_attempts) return r == 0 ? begin_ddl(usr) : after_begin(usr, r);
  }
}

// --- The index check ----------------------------------------------------------------------------

constexpr std::int32_t thread_failure = -19080;  // "Thread initialization failure"
constexpr std::int32_t write_access = 3;
constexpr std::int32_t base_table_kind = 1;
constexpr std::int32_t cache_reads = 2;  // reads see the transaction's own changes
// Put into X's status word before duiii1_c is called, to say which of the two scans is to be set
// up.
constexpr std::int32_t table_phase = 0;
constexpr std::int32_t index_phase = 1;
// The status that the finding half of a repair step leaves when there is nothing more to mend.
constexpr std::int32_t scan_end = 100;
// The status after duiii1_c when no index marked dirty is left.
constexpr std::int32_t none_dirty = 4;
constexpr std::int32_t plain_begin = 1;
constexpr std::int32_t changed_use = 3;
// A lasting conflict must not hold the statement for ever: a step, and the mark of an index
// as consistent, are tried as often as the figures are.
constexpr std::int32_t check_attempts = write_attempts;

// The table's access block, open for writing while the check runs, and the block of the
// index being walked.
class CheckedTable {
 public:
  // Opens the databank for the session and then the table in it. A failure of either is kept in
  // opened_, which the user of the object must ask for before working with t() or x().
  CheckedTable(std::int32_t usr, const std::array<std::int32_t, pr::records::base_table::words>& access)
      : usr_(usr), lid_(access[pr::records::base_table::databank]) {
    namespace bt = pr::records::base_table;
    namespace tda = exec::tda;
    std::int32_t dcb = 0;
    opened_ = open_for_session(usr_, write_access, lid_, &dcb);
    if (opened_ != 0) return;
    // Looks for the session's own entry of the databank just opened, recognised by its dcb. The
    // search may end at 0, which `start_statement` allows for.
    for (use_ = w(usr_, exec::usr_block::trs); use_ != 0 && w(use_, exec::trs::dcb) != dcb;)
      use_ = w(use_, exec::trs::next);
    const std::int32_t length = std::max(access[bt::record_length], 1);
    const std::int32_t key = std::max(access[bt::key_length], 0);
    // The lengths are in bytes and the blocks in words, hence the division by 4; the words added
    // take up the remainder. The second block needs room for the key besides the record.
    t_.assign(static_cast<std::size_t>(tda::key_area + length / 4 + 8), 0);
    x_.assign(static_cast<std::size_t>(tda::key_area + (length + key) / 4 + 16), 0);
    t_[tda::access_mode] = write_access;
    t_[tda::table_kind] = base_table_kind;
    t_[tda::lid] = lid_;
    t_[tda::handle_second] = access[bt::id];
    t_[tda::key_length] = access[bt::key_length];
    t_[tda::record_length] = access[bt::record_length];
    std::array<std::int32_t, exec::ocr::words> control{};
    control[exec::ocr::state] = exec::ocr::stepwise;
    control[exec::ocr::tname] = access[bt::id];
    std::array<std::int32_t, 2> h{0, usr_};
    dsotd2(h.data(), t_.data(), control.data());
    // The databank is already open at this point and has to be closed here, because the destructor
    // does nothing once opened_ is not 0.
    if (h[0] != 0) {
      close_for_session(usr_, 0, lid_);
      opened_ = h[0];
      return;
    }
    t_[tda::transaction_flag] = cache_reads;
    t_[tda::row_buffer_words] = tda::row_buffer_size(length);
  }
  CheckedTable(const CheckedTable&) = delete;
  CheckedTable& operator=(const CheckedTable&) = delete;
  // Closes in reverse order, the table before its databank. Nothing is done if the constructor
  // failed, as it has then cleaned up after itself.
  ~CheckedTable() {
    if (opened_ != 0) return;
    std::array<std::int32_t, exec::ocr::words> control{};
    t_[exec::tda::status] = 1;
    std::array<std::int32_t, 2> h{0, usr_};
    dsctd2(h.data(), t_.data(), control.data());
    close_for_session(usr_, 0, lid_);
  }
  // The start of a step as a statement of its own that changes the table: a new cursor order
  // number for its changes, and the session's use of the databank marked changed, so that
  // the commit writes it.
  void start_statement() {
    dstpsetcon2_c(usr_, dstpinccon2_c(usr_) + 1);
    // Takes the greater of the two, so that a status already beyond this one is not lowered.
    if (use_ != 0) w(use_, exec::trs::status) = std::max(w(use_, exec::trs::status), changed_use);
  }
  std::int32_t opened() const { return opened_; }
  // The blocks get their size in the constructor and keep it, so these pointers stay good as long
  // as the object lives.
  std::int32_t* t() { return t_.data(); }
  std::int32_t* x() { return x_.data(); }

 private:
  std::int32_t usr_;
  std::int32_t lid_;
  std::int32_t opened_ = 0;
  std::int32_t use_ = 0;  // the session's TRS entry of the databank
  std::vector<std::int32_t> t_;
  std::vector<std::int32_t> x_;
};

// One step in a transaction of its own, as a statement of its own: the step's failure (the
// transaction rolled back), else the commit's result.
template <class Step>
std::int32_t in_own_transaction(std::int32_t usr, CheckedTable& table, Step step) {
  // If the transaction cannot be begun, the step is not run and there is nothing to roll back.
  std::array<std::int32_t, 4> b{plain_begin, usr, 0, 0};
  dsbtr3(b.data());
  if (b[0] != 0) return b[0];
  // Comes after the begin and before the step, so that the new order number is in force for the
  // step's changes.
  table.start_statement();
  if (const std::int32_t r = step(); r != 0) {
    rollback(usr);
    return r;
  }
  return commit(usr);
}

using RepairScan = void (*)(std::int32_t*, std::int32_t*, std::int32_t*, std::intptr_t);

// One repair step in a transaction of its own: the next entry to mend, found by `find` and
// mended by `mend`; *done once the scan has nothing left.
std::int32_t repair_step(std::int32_t usr, CheckedTable& table, RepairScan find, RepairScan mend,
                         std::int32_t* session, std::intptr_t thread, bool* done) {
  // Finding and mending share one transaction, so the mend works on what was just found there.
  // *done may be set although the commit fails afterwards; a caller that starts over has to clear
  // it.
  std::int32_t* x = table.x();
  return in_own_transaction(usr, table, [&] {
    find(x, table.t(), session, thread);
    if (x[exec::tda::status] == scan_end) {
      *done = true;
      return 0;
    }
    if (x[exec::tda::status] != 0) return x[exec::tda::status];
    mend(x, table.t(), session, thread);
    return x[exec::tda::status];
  });
}

// The table phase: every index entry that a row lacks is made, one row per transaction.
std::int32_t add_missing_entries(std::int32_t usr, CheckedTable& table, std::int32_t* session, std::intptr_t thread) {
  std::int32_t* x = table.x();
  // The status word is this call's input and is overwritten by the scans, so it is set anew before
  // duiii1_c each time.
  x[exec::tda::status] = table_phase;
  duiii1_c(x, table.t(), session, thread);
  // A failure, a conflict included, ends this phase. The entries made before it are committed and
  // stay.
  for (bool done = false; !done;) {
    if (const std::int32_t r = repair_step(usr, table, duiit1_c, duiif1_c, session, thread, &done); r != 0) return r;
  }
  return 0;
}

// The index phase of the dirty index that X was pointed at: its entries whose row is missing
// or different are deleted, one per transaction, until the index is verified. A conflict
// walks the index again from its start.
std::int32_t remove_stale_entries(std::int32_t usr, CheckedTable& table, std::int32_t* session, std::intptr_t thread) {
  std::int32_t* x = table.x();
  std::int32_t conflicts = 0;
  for (bool done = false; !done;) {
    const std::int32_t r = repair_step(usr, table, duiiv1_c, duiic1_c, session, thread, &done);
    // Nine conflicts lead to a new start and the tenth is returned. `done` is cleared because the
    // conflict may come from the commit of the very step that reached the end of the index.
    if (r == write_conflict && ++conflicts < check_attempts) {
      done = false;
      x[exec::tda::status] = index_phase;
      duiii1_c(x, table.t(), session, thread);
      // After the new start there may be no index marked dirty any more, and then nothing is left
      // to verify.
      if (x[exec::tda::status] == none_dirty) return 0;
      if (x[exec::tda::status] < 0) return x[exec::tda::status];
      continue;
    }
    if (r != 0) return r;
  }
  return 0;
}

// A hook that `mark_consistent` calls after the catalog has been changed, within the same
// transaction, so that a result other than 0 from it rolls the mark back. Null means that there is
// none.
statistics_seam::ConsistencyMark consistency_mark = nullptr;

// IS_CONSISTENT "YES" for the constraint, in a transaction of its own: 0, or the last failure
// once the attempts are spent (a positive commit result kept as a conflict).
std::int32_t mark_consistent(std::int32_t usr, CheckedTable& table, std::int32_t constraint) {
  std::int32_t r = 0;
  for (std::int32_t attempt = 0; attempt < check_attempts; ++attempt) {
    r = in_own_transaction(usr, table, [&] {
      Status s(usr);
      ddsic1_c(s.data(), constraint);
      if (const std::int32_t failed = unexpected(s.result()); failed != 0) return failed;
      return consistency_mark != nullptr ? consistency_mark(constraint) : 0;
    });
    if (r == 0) return 0;
    // Negative results other than a conflict are final. A positive one goes round again like a
    // conflict.
    if (r != write_conflict && r < 0) return r;
  }
  // A positive result is not passed on as it is: a 2 left by the last attempt is returned as
  // -10001.
  return r < 0 ? r : write_conflict;
}

// Mends a table's indexes in two passes. First the entries that rows lack are added; then, index
// by index, entries without a matching row are deleted and the index is marked consistent. Entered
// with a transaction open and normally left with a new one, while the repairs run in short ones of
// their own.
std::int32_t check_indexes(std::int32_t usr, const Name& schema, const Name& name, std::int32_t index_option) {
  namespace bt = pr::records::base_table;
  std::array<std::int32_t, bt::words> access{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, access.data());
    if (s.result() == no_row) return pr::code::inconsistent;
    if (s.result() != 0) return s.result();
  }
  CheckedTable table(usr, access);
  if (table.opened() != 0) return table.opened();
  // 0 asks for the dirty indexes and 1 for the others as well. The answer comes back in the status
  // word: a count, 0 when there is nothing to check, or a negative failure. In the last two cases
  // the caller's transaction is still open.
  duidc1_c(table.t(), index_option == st::dirty_indexes ? 0 : 1);
  const std::int32_t count = table.t()[exec::tda::status];
  if (count <= 0) return count;
  // The repair scans walk the indexes marked dirty: checking all of them marks them all.
  if (index_option != st::dirty_indexes) {
    if (const std::int32_t* tcb = exec::rowlayer::record(table.t()[exec::tda::control_record]); tcb != nullptr) {
      for (const std::int32_t i : exec::rowlayer::table_indexes(tcb)) exec::rowlayer::record(i)[exec::icb::dirty] = 1;
    }
  }
  // Each repair step begins a transaction of its own, so the caller's is ended first. From here on
  // errors go through after_begin.
  rollback(usr);
  const std::intptr_t thread = exec::rowlayer::current_thread_record();
  if (thread == 0) return after_begin(usr, thread_failure);
  std::int32_t* session = &w(usr, exec::usr_block::trv_cond);
  if (const std::int32_t r = add_missing_entries(usr, table, session, thread); r != 0) return after_begin(usr, r);
  // Each turn deals with one index: X is pointed at one still marked dirty, its entries are
  // walked, and its constraint is marked. The loop ends when duiii1_c finds no more.
  for (;;) {
    std::int32_t* x = table.x();
    x[exec::tda::status] = index_phase;
    duiii1_c(x, table.t(), session, thread);
    if (x[exec::tda::status] == none_dirty) break;
    if (x[exec::tda::status] < 0) return after_begin(usr, x[exec::tda::status]);
    const std::int32_t* index = exec::rowlayer::record(x[exec::tda::control_record]);
    // Read before the walk, because a conflict in `remove_stale_entries` sets X up again.
    const std::int32_t constraint = index != nullptr ? index[exec::icb::constraint_sysid] : 0;
    if (const std::int32_t r = remove_stale_entries(usr, table, session, thread); r != 0) return after_begin(usr, r);
    // Reached when the walk has ended without a failure, so an index whose repair broke off does
    // not get the mark.
    if (const std::int32_t r = mark_consistent(usr, table, constraint); r != 0) return after_begin(usr, r);
  }
  // Takes the place of the transaction ended above, so that `run` can go on to the next table.
  return begin_ddl(usr);
}

// --- The statement ------------------------------------------------------------------------------

bool unopened_databank(std::int32_t r) { return r >= first_unopened && r <= last_unopened; }

// The tables of one schema, or of all schemas when `schema` is empty.
std::int32_t list_tables(std::int32_t usr, const Name& schema, std::vector<TableName>& out) {
  for (std::int32_t mode = first_call;; mode = 0) {
    TableName t;
    // Set anew for each call: with an empty schema the call fills in that of the table it found,
    // and this name must not narrow the next call.
    t.schema = schema;
    Status s(usr, mode);
    ddgtl1(s.data(), t.schema.bytes.data(), &t.schema.length, t.name.bytes.data(), &t.name.length, &t.id);
    if (s.result() > 0) return 0;
    if (s.result() < 0) return s.result();
    out.push_back(t);
  }
}

// The schemas the ident owns and their tables.
std::int32_t tables_of_ident(std::int32_t usr, const Name& ident, std::vector<TableName>& out) {
  // The schemas are read to the end before the first table scan starts, so that one catalog scan
  // does not run inside the other.
  std::vector<Name> schemas;
  for (std::int32_t mode = first_call;; mode = 0) {
    Name schema;
    Status s(usr, mode);
    ddgos1_c(s.data(), ident.bytes.data(), ident.length, schema.bytes.data(), &schema.length);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    schemas.push_back(schema);
  }
  for (const Name& schema : schemas) {
    if (const std::int32_t r = list_tables(usr, schema, out); r != 0) return r;
  }
  return 0;
}

// A table name decides first, then the ident; with both empty all schemas are meant. In table
// scope the `ident` argument of `run` holds the schema's name.
enum class Scope { table, ident, all };

// Finds out which tables are meant, checks the right to them and lists them. It then takes one
// after another through ddust2_c for the figures and, where the scan reported index work, through
// ddcli2_c. What was derived from the old figures is released at the end.
std::int32_t run(std::int32_t usr, std::int32_t* area, bool gathering, const Name& ident, const Name& table_name,
                 std::int32_t index_option) {
  if (services::stmtpool::system_record() == 0) return invalid_system;
  // 0 means that the privilege is held, a positive result that it is not. The refusal waits until
  // ownership is known, because an owner may go ahead without the privilege.
  const std::int32_t held = privilege_test(usr, area, statistics_privilege, st::no_privilege);
  if (held < 0) return held;
  const Scope scope = !table_name.empty() ? Scope::table : !ident.empty() ? Scope::ident : Scope::all;
  const Name current = ident_name(area);
  std::vector<TableName> tables;
  bool owned = false;
  if (scope == Scope::table) {
    TableName t;
    t.schema = ident;
    t.name = table_name;
    std::int32_t kind = 0;
    Status s(usr);
    ddgtb1(s.data(), t.schema.bytes.data(), &t.schema.length, t.name.bytes.data(), &t.name.length, &t.id, &kind);
    if (s.result() == no_row) return st::missing;
    if (s.result() != 0) return s.result();
    // A view reached through a synonym is refused in the same way as one named directly.
    if (kind == pr::records::table_found::view || kind == pr::records::table_found::view_by_synonym) return st::view;
    Name owner;
    Status o(usr);
    ddgso1_c(o.data(), t.schema.bytes.data(), t.schema.length, owner.bytes.data(), &owner.length);
    if (o.result() < 0) return o.result();
    // If no owner is found `owned` stays false, and the statement then depends on the privilege.
    owned = o.result() == 0 && owner.same_as(current);
    tables.push_back(t);
  } else if (scope == Scope::ident) {
    owned = ident.same_as(current);
  }
  // For all schemas `owned` is still false here, so that scope needs the privilege itself.
  if (held != 0 && !owned) return st::no_privilege;
  // Whether the ident exists is asked after the right was tested: without the privilege, naming an
  // unknown ident other than oneself gives no_privilege and not `missing`.
  if (scope == Scope::ident) {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    Name found;
    Status s(usr);
    ddgid1(s.data(), nullptr, ident.bytes.data(), &ident.length, &id, found.bytes.data(), &found.length, &kind);
    if (s.result() == no_row) return st::missing;
    if (s.result() != 0) return s.result();
    if (const std::int32_t r = tables_of_ident(usr, ident, tables); r != 0) return r;
  } else if (scope == Scope::all) {
    if (const std::int32_t r = list_tables(usr, Name{}, tables); r != 0) return r;
  }
  // One set of areas serves the tables in turn; `scan` gives the low and high buffers their
  // starting bytes again for each.
  const WorkAreas areas;
  if (!areas.ok()) return pool_exhausted;
  // An index left inconsistent must not pass as success; the other tables still get their
  // figures and their checks.
  std::int32_t check_failure = 0;
  for (const TableName& t : tables) {
    std::int32_t index_work = 0;
    Status s(usr, gathering ? st::gather : 1);
    ddust2_c(s.data(), t.schema.bytes.data(), t.schema.length, t.name.bytes.data(), t.name.length, t.id, index_option,
             areas.data(), &index_work);
    // A table whose databank cannot be opened is passed over and the rest go on. Another failure
    // ends the statement, while the tables done before keep the figures already committed.
    if (s.result() != 0 && !unopened_databank(s.result())) return s.result();
    // The check comes after the figures are committed, so that a failure in it does not take them
    // back. index_work is found out during the scan and stays 0 without gathering.
    if (s.result() == 0 && gathering && index_work != 0) {
      Status c(usr);
      ddcli2_c(c.data(), t.schema.bytes.data(), t.schema.length, t.name.bytes.data(), t.name.length, index_option);
      // The first failure is kept for the end of the statement; a later one does not replace it.
      if (check_failure == 0) check_failure = c.result();
    }
    // Releases table by table when the scope is limited. For all schemas one release after the
    // loop takes its place.
    if (scope != Scope::all) {
      Status d(usr);
      dddra2_c(d.data(), t.id);
    }
  }
  if (scope == Scope::all) {
    std::int32_t view = 0;
    Status d(usr);
    dddas1_c(d.data(), &view, 0);
    dstixfreeall2_c(0);
    dstipfreeall2_c(0);
    dsdipfreeall2_c(0);
  }
  // Reached after a failed index check as well, as the figures have changed by then.
  services::stmtpool::outdate_sql_entries();
  return check_failure;
}

}  // namespace tavik::dictionary::executors::statistics_steps

// The hook stays in force for later statements until it is set again; null takes it away.
void tavik::dictionary::executors::statistics_seam::set_consistency_mark(ConsistencyMark mark) {
  statistics_steps::consistency_mark = mark;
}

namespace stat_steps = tavik::dictionary::executors::statistics_steps;
namespace ex = tavik::dictionary::executors;

// status[0] is the mode on entry and status[1] the session. The mode is read into `gathering`
// before `execute` gets the status array.
TAVIK_API void v82_ddust3(std::int32_t* status, const std::uint8_t* ident, const std::int32_t* ident_length,
                          const std::uint8_t* table, const std::int32_t* table_length,
                          const std::int32_t* index_option) {
  const bool gathering = status[0] == ex::statistics::gather;
  const auto i = ex::Name::of(ident, ident_length);
  const auto t = ex::Name::of(table, table_length);
  // The body below dereferences both names and the option, so it must not run when this is false.
  const bool valid = i && t && index_option != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return stat_steps::run(status[1], area, gathering, *i, *t, *index_option);
  });
}

// Handles one table. status[0] comes in as the mode and goes out as the result. Names that cannot
// be taken over end the call before a transaction is touched.
TAVIK_API void ddust2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t table_id,
                        std::int32_t index_option, const std::int32_t* areas, std::int32_t* index_work) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(table, table_length);
  if (!s || !n) {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
    return;
  }
  const stat_steps::TableName t{table_id, *s, *n};
  status[0] = stat_steps::gather_table(status[1], status[0] == ex::statistics::gather, t, index_option, areas,
                                       index_work);
}

// The scan alone, without the transactions and the writing around it. The caller begins the
// transaction, passes the address of the first column record, with its sample in place, and finds
// the results in those records and in the areas.
TAVIK_API void ddstc2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t columns,
                        std::int32_t index_option, const std::int32_t* areas, std::int32_t* rows,
                        std::int32_t* index_work) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(table, table_length);
  if (!s || !n) {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
    return;
  }
  status[0] = stat_steps::scan(status[1], *s, *n, columns, index_option, areas, rows, index_work);
}

// Takes the address of a column record and a row. The column must not be NULL in that row: this is
// not tested here, and its bytes would be hashed like a value.
TAVIK_API void ddccc2(const std::int32_t* column, const std::uint8_t* row) {
  stat_steps::sample(*column, stat_steps::hash_of(stat_steps::hashed_bytes(*column, row)));
}

// The sample's hash for a value given on its own. A negative length counts as 0, and an empty
// value hashes to 0.
TAVIK_API void ddhcv2(std::int32_t* hash, const std::uint8_t* value, const std::int32_t* length) {
  *hash = static_cast<std::int32_t>(
      stat_steps::hash_of({value, static_cast<std::size_t>(std::max(*length, 0))}));
}

// Once there is an index to check, the caller's transaction is replaced by another, so a catalog
// scan begun before this call cannot be continued after it.
TAVIK_API void ddcli2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t index_option) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(table, table_length);
  if (!s || !n) {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
    return;
  }
  status[0] = stat_steps::check_indexes(status[1], *s, *n, index_option);
}

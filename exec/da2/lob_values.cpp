// LOB values in statements: ILB stores a short character or binary value (at most 15000
// bytes) as a new LOB of the target table's databank and leaves its LOB column value in the
// data area; MLO assigns one LOB column value to another.
//
// A LOB column value is 12 bytes of LOB id (three words) followed by the LOB's length, an
// internal decimal number of as many digits as the column's declared maximum has; the
// length's first byte is the value's NULL indicator. An empty value has id 0, 0, 0 and
// length 0 and no LOB behind it. The LOB's pages are chosen, allocated and written by the
// storage kernel (kernel/dklobs/lob_storage.h); each run of consecutive pages becomes one
// LOB directory record through the row access layer.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_support.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/row_access_layer.h"
#include "exec/da2/run.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/nchar_functions.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"

namespace tavik::exec {
namespace {

namespace pl = kernel::page_list;
namespace lb = kernel::lob_block;

constexpr std::int32_t lob_id_bytes = 12;
constexpr std::int32_t longest_literal = 15000;  // bytes of a value ILB takes
constexpr std::int32_t nchar_bytes = 3;
// "String literal too long" and "Character or binary string too long".
constexpr std::int32_t literal_too_long = -12121;
constexpr std::int32_t string_too_long = -10451;
// The NFC normalisation ran out of room.
constexpr std::int32_t normalization_no_room = 1;

using fn::Desc;

// The length of a LOB column value at `at` with the declared maximum (low, high words).
Desc length_desc(std::int32_t at, std::int32_t low, std::int32_t high) {
  return {at + lob_id_bytes, dglpr1_c(high, low), 0};
}

void set_null_lob(std::uint8_t* bytes, std::int32_t at, std::int32_t low, std::int32_t high) {
  std::memset(bytes + at, dec_null_byte, static_cast<std::size_t>(lob_id_bytes + dglbl1_c(high, low)));
}

// The page list in the SQL pool, freed with its owner.
class PageList {
 public:
  explicit PageList(std::int32_t words) : words_(words) {
    if (dbdyn2 != nullptr) dgspc2_c(dbdyn2, &index_, 4 * words);
  }
  ~PageList() {
    if (index_ != 0) dgspc2_c(dbdyn2, &index_, 0);
  }
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;
  std::int32_t index() const { return index_; }
  std::int32_t* words() const { return pool_record(index_); }
  void clear() const { std::fill(words(), words() + words_, 0); }

 private:
  std::int32_t words_;
  std::int32_t index_ = 0;
};

// After a failed write, only the pages from pair `from` on are the kernel's to free (the
// runs before them have their directory records): they move to the front of the list,
// which dkflx1 then frees.
void release_unrecorded(std::int32_t* block, std::int32_t* list, std::int32_t from) {
  std::int32_t k = 0;
  for (std::int32_t i = from; list[pl::pair_words * i + pl::page] != pl::end_page; ++i, ++k) {
    list[pl::pair_words * k + pl::page] = list[pl::pair_words * i + pl::page];
    list[pl::pair_words * k + pl::page_bytes] = list[pl::pair_words * i + pl::page_bytes];
  }
  list[pl::pair_words * k + pl::page] = pl::end_page;
  block[lb::status] = 0;
  dkflx1(block);
}

// Pairs i and i + 1 of the list: consecutive pages of one size.
bool continues_run(const std::int32_t* list, std::int32_t i) {
  const std::int32_t* a = list + pl::pair_words * i;
  const std::int32_t* b = a + pl::pair_words;
  return b[pl::page] != pl::end_page && b[pl::page_bytes] == a[pl::page_bytes] &&
         b[pl::page] == a[pl::page] + a[pl::page_bytes] / kernel::lob_small_page_bytes;
}

}  // namespace
}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

namespace tavik::exec {

void create_lob(std::int32_t* status, std::int32_t* tda, std::int32_t databank, const std::int32_t* lob_id,
                std::int64_t total, const std::uint8_t* data, std::int32_t length, std::int32_t page_list,
                std::int32_t* session, std::intptr_t thread) {
  std::int32_t* list = pool_record(page_list);
  std::array<std::int32_t, lb::words> block{};
  block[lb::databank_id] = databank;
  block[lb::page_list] = page_list;
  block[lb::length_high] = static_cast<std::int32_t>(total >> 32);
  block[lb::length_low] = static_cast<std::int32_t>(total & 0xFFFFFFFF);
  dkalo1(block.data());
  if (const std::int32_t s = block[lb::status]; s < 0) {
    status[0] = s + err::kernel_band;
    return release_unrecorded(block.data(), list, 0);
  }
  std::copy(lob_id, lob_id + lb::lob_id_words, block.begin() + lb::lob_id);
  block[lb::status] = 0;
  block[lb::position_low] = 1;
  block[lb::byte_count] = length;
  dkplo1(block.data(), data);
  if (const std::int32_t s = block[lb::status]; s < 0) {
    status[0] = s + err::kernel_band;
    return release_unrecorded(block.data(), list, 0);
  }
  const RowAccessLayer& du = row_access_layer();
  std::array<std::int32_t, lob_run_row::words> row{};
  std::copy(lob_id, lob_id + lb::lob_id_words, row.begin() + lob_run_row::lob_id);
  row[lob_run_row::databank_id] = databank;
  std::int32_t first = 0;
  for (std::int32_t sequence = 1; list[pl::pair_words * first + pl::page] != pl::end_page; ++sequence) {
    std::int32_t last = first;
    while (continues_run(list, last)) ++last;
    row[lob_run_row::run_sequence] = sequence;
    row[lob_run_row::first_page] = list[pl::pair_words * first + pl::page];
    row[lob_run_row::page_bytes] = list[pl::pair_words * first + pl::page_bytes];
    row[lob_run_row::page_count] = last - first + 1;
    du.duinslobdir1_c(status, tda, session, thread, row.data());
    if (status[0] != 0) return release_unrecorded(block.data(), list, first);
    first = last + 1;
  }
  status[0] = 0;
}

}  // namespace tavik::exec

TAVIK_API void dailb1_c(std::int32_t* status, std::int32_t* tda, std::int32_t databank, const std::int32_t* lob_id,
                        const std::uint8_t* data, std::int32_t length, std::int32_t page_list, std::int32_t* session,
                        std::intptr_t thread) {
  create_lob(status, tda, databank, lob_id, length, data, length, page_list, session, thread);
}

TAVIK_API void dailb2_c(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* session,
                        std::intptr_t thread) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t t = ins[1], result = ins[2], low = ins[3], high = ins[4], source = ins[5];
  const std::int32_t size = ins[8] == nchar_bytes ? nchar_bytes : 1;
  if (bytes[source] == indicator_null) {
    set_null_lob(bytes, result, low, high);
    return fn::next(ins, pc);
  }
  std::int32_t n = dagcl1(data_area, ins + 6);
  if (n < 0) return daerr2_c(ins, data_area, pc, n);
  if (n > longest_literal / size) return daerr2_c(ins, data_area, pc, literal_too_long);
  const bool bounded = high == 0 && low > 0;
  if (bounded && n > low) return daerr2_c(ins, data_area, pc, string_too_long);
  const Desc length = length_desc(result, low, high);
  std::int32_t status[2] = {0, -1};
  if (n == 0) {
    std::memset(bytes + result, 0, lob_id_bytes);
    mdrcxi_c(status, bytes, length.data(), 0);
    return fn::continue_unless_below(ins, data_area, pc, status[0], 0, err::decimal_band);
  }
  std::int32_t* tda = data_area + tda::word_of(t, 0);
  const RowAccessLayer& du = row_access_layer();
  std::array<std::int32_t, lb::lob_id_words> id{};
  du.dugetlobid1(status, id.data(), tda);
  if (status[0] != 0) return daerr2_c(ins, data_area, pc, status[0]);
  std::vector<std::uint8_t> work(longest_literal);
  std::memcpy(work.data(), bytes + source + 1, static_cast<std::size_t>(n * size));
  if (size == nchar_bytes) {
    const std::int32_t s = ncharnormalize_c(work.data(), 0, longest_literal / nchar_bytes, &n);
    if (s == normalization_no_room) return daerr2_c(ins, data_area, pc, err::string_truncated);
    if (s < 0) return daerr2_c(ins, data_area, pc, err::nchar_band + s);
    if (bounded && n > low) return daerr2_c(ins, data_area, pc, string_too_long);
  }
  // Sized for the smallest LOB pages, so that any choice of pages the kernel makes fits.
  const std::int32_t data_bytes = n * size;
  const std::int32_t pages = data_bytes / kernel::lob_page::capacity(kernel::lob_small_page_bytes) + 1;
  const PageList list(pl::words(pages));
  if (list.index() == 0) return daerr2_c(ins, data_area, pc, err::pool_exhausted);
  for (std::int32_t copy = 0; copy < 2; ++copy) {
    if (copy == 1 && tda[tda::lob_test] <= 0) break;
    const std::int32_t databank = du.lob_databank(tda, copy);
    if (databank == 0) {
      if (copy == 1) break;
      return daerr2_c(ins, data_area, pc, err::not_implemented);
    }
    list.clear();
    dailb1_c(status, tda, databank, id.data(), work.data(), data_bytes, list.index(), session, thread);
    if (status[0] != 0) return daerr2_c(ins, data_area, pc, status[0]);
  }
  mdrcxi_c(status, bytes, length.data(), n);
  if (status[0] != 0) return daerr2_c(ins, data_area, pc, err::decimal_band + status[0]);
  std::memcpy(bytes + result, id.data(), lob_id_bytes);
  fn::next(ins, pc);
}

TAVIK_API void damlo2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t result = ins[1], source = ins[4];
  if (bytes[source + lob_id_bytes] == indicator_null) {
    set_null_lob(bytes, result, ins[2], ins[3]);
    return fn::next(ins, pc);
  }
  const Desc target = length_desc(result, ins[2], ins[3]);
  const Desc from = length_desc(source, ins[5], ins[6]);
  std::int32_t status = 0;
  mdrmvx(&status, bytes, target.data(), bytes, from.data());
  if (status < 0) return daerr2_c(ins, data_area, pc, err::length_field_band + status);
  if (status > 0) {
    set_null_lob(bytes, result, ins[2], ins[3]);
  } else {
    std::memmove(bytes + result, bytes + source, lob_id_bytes);
  }
  fn::next(ins, pc);
}

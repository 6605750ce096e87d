#include "server/requests/lob_pieces.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "compiler/front/driver/compile_records.h"
#include "exec/da2/function_handlers.h"
#include "exec/da2/mae_codes.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "server/requests/row_payload.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"
#include "types/cast/type_codes.h"

namespace tavik::server::requests::lob_pieces {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sdl = exec::section_descriptor;
namespace dsc = compiler::descriptor;
namespace tda = exec::tda;
namespace pl = kernel::page_list;
namespace lb = kernel::lob_block;
namespace lp = exec::lob_part;
using services::stmtpool::w;

// The request record ahead of the payload: status, session, statement.
constexpr std::int32_t request_words = 3;
constexpr std::int32_t record_status = 0;
constexpr std::int32_t record_usr = 1;
constexpr std::int32_t record_stm = 2;
// A national character LOB counts three bytes a character.
constexpr std::int32_t nclob_bytes = 3;
// dugetlobdir1: no run of that number.
constexpr std::int32_t no_such_run = 100;
// The directory is read with the transaction's own changes seen, and every cursor's.
constexpr std::int32_t own_changes_view = 2;
constexpr std::int32_t every_cursor = INT32_MAX;
constexpr std::int32_t lob_small_page = kernel::lob_small_page_bytes;

std::int64_t joined(const std::int32_t* p, std::int32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(p[high])) << 32) |
                                   static_cast<std::uint32_t>(p[high + 1]));
}
void split(std::int32_t* p, std::int32_t high, std::int64_t v) {
  p[high] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
  p[high + 1] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

// Pages of a LOB of `total` bytes on the smallest LOB pages: no choice of pages the kernel
// makes, and no run the directory records for it, has more.
std::int64_t page_bound(std::int64_t total) {
  return std::max<std::int64_t>(total / kernel::lob_page::capacity(lob_small_page) + 1, 1);
}

// The segment table of a LOB of `total` bytes: a page list in the SQL pool, freed with its owner.
class SegmentTable {
 public:
  explicit SegmentTable(std::int64_t total) {
    const std::int64_t words = pl::pair_words * page_bound(total) + pl::pair_words;
    if (words <= INT32_MAX / 4 && dbdyn2 != nullptr) dgspa2_c(dbdyn2, &index_, static_cast<std::int32_t>(4 * words));
    if (index_ < 0) index_ = 0;  // the pool refused
    if (index_ != 0) std::fill_n(pool_record(index_), words, 0);
  }
  ~SegmentTable() {
    if (index_ != 0) dgspa2_c(dbdyn2, &index_, 0);
  }
  SegmentTable(const SegmentTable&) = delete;
  SegmentTable& operator=(const SegmentTable&) = delete;
  std::int32_t index() const { return index_; }

 private:
  std::int32_t index_ = 0;
};

// The statement descriptor of a frame: its shared-pool entry's, else the frame's own.
std::int32_t descriptor_of(std::int32_t frame) {
  if (const std::int32_t e = w(frame, com::shp); e != 0 && w(e, exec::shp::snd) != 0) return w(e, exec::shp::snd);
  return w(frame, com::snd);
}

struct LobParameter {
  std::int32_t type = 0;      // host type code, its magnitude
  std::int64_t maximum = 0;   // the declared maximum in bytes
};

constexpr bool lob_type(std::int32_t t) {
  return t == host_type::blob || t == host_type::clob || t == host_type::nclob;
}

// The n-th (1-based) input parameter (put) or result item (get) of the frame, when it is a
// LOB; the descriptor's counts are checked against its size.
std::optional<LobParameter> lob_parameter(std::int32_t frame, bool input, std::int32_t n) {
  const std::int32_t d = descriptor_of(frame);
  if (d == 0 || n < 1) return std::nullopt;
  const std::int32_t size = w(d, dsc::size_words / 4);
  const std::int32_t results = w(d, dsc::result_count / 4);
  const std::int32_t parameters = w(d, dsc::parameter_count / 4);
  if (results < 0 || parameters < 0 || n > (input ? parameters : results)) return std::nullopt;
  const std::int64_t k = (input ? std::int64_t{results} : 0) + n - 1;
  const std::int64_t at = dsc::header_bytes / 4 + k * dsc::item::words;
  if (at + dsc::item::words > size) return std::nullopt;
  const auto item = [&](std::int32_t word) { return w(d, static_cast<std::int32_t>(at) + word); };
  const std::int32_t type = std::abs(item(dsc::item::client_type));
  if (!lob_type(type)) return std::nullopt;
  // The maximum's low word is the item's length, its high word the scale.
  const std::int64_t maximum = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(item(dsc::item::scale))) << 32) |
      static_cast<std::uint32_t>(item(dsc::item::length)));
  return LobParameter{type, maximum};
}

// A total beyond the parameter's declared maximum (three bytes a character for NCLOB).
bool too_long(const LobParameter& p, std::int64_t total) {
  const std::int64_t unit = p.type == host_type::nclob ? nclob_bytes : 1;
  return p.maximum >= 0 && p.maximum <= INT64_MAX / unit && total > unit * p.maximum;
}

void record_error(std::int32_t usr, std::int32_t error) { w(usr, ub::rvec_rcode) = error; }

// An error of the LOB's table: its ids go with it.
void record_table_error(std::int32_t usr, std::int32_t error, const std::int32_t* t) {
  w(usr, ub::rvec_rcode) = error;
  w(usr, ub::rvec_lid) = t[tda::lid];
  w(usr, ub::rvec_tname) = t[tda::handle_second];
  w(usr, ub::rvec_seqno) = -1;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_duplicate];
}

// Fills the segment table with the pages of the LOB's runs, read from the directory of
// `dcb` (0: the table's) in run order: 0, the read's error, -19115 when the LOB has no run,
// -19118 when its runs hold more pages than its length can need.
std::int32_t read_segments(std::int32_t usr, std::int32_t* t, const std::int32_t* lob_id, std::int32_t dcb,
                           std::int32_t segment_table, std::int64_t total) {
  std::int32_t* list = pool_record(segment_table);
  const std::int64_t room = page_bound(total);
  const std::int32_t view = w(usr, ub::transaction_view);
  const std::int32_t order = w(usr, ub::cursor_order_number);
  w(usr, ub::transaction_view) = own_changes_view;
  w(usr, ub::cursor_order_number) = every_cursor;
  std::array<std::int32_t, lp::words> part{};
  std::copy_n(lob_id, piece::lob_id_words, part.begin() + lp::id);
  part[lp::dcb] = dcb;
  std::int64_t pairs = 0;
  std::int32_t error = 0;
  for (std::int32_t run = 1; error == 0; ++run) {
    part[lp::part] = run;
    std::int32_t status = 0;
    dugetlobdir1(&status, t, &w(usr, ub::trv_cond), part.data());
    if (status == no_such_run) break;
    if (status != 0) {
      error = status;
      break;
    }
    const std::int32_t bytes = part[lp::piece_bytes];
    const std::int32_t count = part[lp::pieces];
    if (bytes < lob_small_page || bytes % lob_small_page != 0 || count < 1 || pairs + count > room) {
      error = code::length_disagrees;
      break;
    }
    for (std::int32_t i = 0; i < count; ++i, ++pairs) {
      list[pl::pair_words * pairs + pl::page] = part[lp::first_page] + i * (bytes / lob_small_page);
      list[pl::pair_words * pairs + pl::page_bytes] = bytes;
    }
  }
  list[pl::pair_words * pairs + pl::page] = pl::end_page;
  w(usr, ub::transaction_view) = view;
  w(usr, ub::cursor_order_number) = order;
  if (error == 0 && pairs == 0) error = code::not_in_directory;
  return error;
}

// Writes the payload's piece into copy `copy` of the LOB (0 the table's databank, 1 the log
// databank's): 0 or the error.
std::int32_t write_piece(std::int32_t usr, const std::int32_t* payload, const std::int32_t* lob_id,
                         std::int32_t segment_table, std::int32_t* t, std::intptr_t thread, std::int32_t copy) {
  const std::int32_t databank = exec::rowlayer::lob_databank_of(t, copy);
  if (databank == 0) return copy == 0 ? services::transactions::code::invalid_parameter : 0;
  const std::int64_t total = joined(payload, piece::total_high);
  const std::int64_t position = joined(payload, piece::position_high);
  const std::int32_t length = payload[piece::length_low];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload + piece::data);
  std::int32_t status[2] = {0, usr};
  if (position == 1) {
    std::fill_n(pool_record(segment_table), pl::pair_words * page_bound(total) + pl::pair_words, 0);
    exec::create_lob(status, t, databank, lob_id, total, bytes, length, segment_table, &w(usr, ub::trv_cond), thread);
    return status[0];
  }
  const std::int32_t dcb = copy == 0 ? 0 : exec::rowlayer::find_dcb(exec::lob_second_copy::lid);
  if (const std::int32_t e = read_segments(usr, t, lob_id, dcb, segment_table, total); e != 0) return e;
  std::array<std::int32_t, lb::words> block{};
  block[lb::databank_id] = databank;
  block[lb::page_list] = segment_table;
  std::copy_n(lob_id, lb::lob_id_words, block.begin() + lb::lob_id);
  split(block.data(), lb::position_high, position);
  block[lb::byte_count] = length;
  dkplo1(block.data(), bytes);
  return block[lb::status] < 0 ? block[lb::status] + exec::err::kernel_band : 0;
}

// --- 115 ---------------------------------------------------------------------------------------

std::int32_t put_piece(std::int32_t usr, std::int32_t s, std::int32_t* p, std::intptr_t thread) {
  const std::int32_t frame = w(s, stm::active_com);
  const std::int64_t total = joined(p, piece::total_high);
  const std::optional<LobParameter> parameter = lob_parameter(frame, true, p[piece::parameter]);
  if (!parameter) return code::no_lob_parameter;
  if (too_long(*parameter, total)) return code::string_too_long;
  std::int32_t t = 0;
  std::int32_t found[2] = {0, usr};
  dsfindlobtda2_c(found, &t, s);
  if (found[0] != 0) return found[0];
  std::int32_t* table = &w(t, 0);
  const SegmentTable segments(total);
  if (segments.index() == 0) return code::pool_exhausted;
  const bool first = joined(p, piece::position_high) == 1;
  const std::int32_t saved_order = w(usr, ub::cursor_order_number);
  if (first) {
    const std::int32_t tp = w(usr, ub::tp);
    w(usr, ub::cursor_order_number) = tp != 0 ? w(tp, exec::tp::cursor_order_counter) : 1;
    std::int32_t status[2] = {0, usr};
    dugetlobid1(status, p + piece::lob_id, table);
    if (status[0] != 0) {
      w(usr, ub::cursor_order_number) = saved_order;
      return status[0];
    }
  }
  std::int32_t error = 0;
  for (std::int32_t copy = 0; copy < 2 && error == 0; ++copy) {
    // The log databank keeps a second copy of the LOBs of a table whose area asks for one.
    if (copy == 1 && table[tda::lob_test] <= 0) break;
    error = write_piece(usr, p, p + piece::lob_id, segments.index(), table, thread, copy);
  }
  w(usr, ub::cursor_order_number) = saved_order;
  if (error != 0) {
    record_table_error(usr, error, table);
    return error;
  }
  // A LOB counts as incomplete from its first piece until the piece that reaches its total.
  const bool reaches_total = joined(p, piece::position_high) + p[piece::length_low] - 1 == total;
  if (first) {
    if (w(s, stm::tp) == 0) w(s, stm::lobs_not_completed) = 0;
    if (!reaches_total) ++w(s, stm::lobs_not_completed);
  } else if (reaches_total && w(s, stm::lobs_not_completed) > 0) {
    --w(s, stm::lobs_not_completed);
  }
  return 0;
}

void put(std::int32_t* r) {
  const std::int32_t usr = r[record_usr];
  const std::int32_t s = r[record_stm];
  std::int32_t* p = r + request_words;
  p[piece::used] = piece::header_words;
  if (!statement_open::session_statement(usr, s)) return dssec2(r);
  const auto answer = [&](std::int32_t e) {
    r[record_status] = e;
    if (e != 0) record_error(usr, e);
  };
  if (w(w(w(s, stm::active_com), com::sd), sdl::input_size) <= 0) return answer(code::no_lob_parameter);
  const std::int64_t total = joined(p, piece::total_high);
  const std::int64_t position = joined(p, piece::position_high);
  const std::int64_t length = joined(p, piece::length_high);
  if (position <= 0 || position > total || length < 0 || length > INT32_MAX || position + length - 1 > total) {
    return answer(code::out_of_bounds);
  }
  const std::intptr_t thread = exec::rowlayer::current_thread_record();
  if (thread == 0) {
    w(usr, ub::rvec_bitvec) = 0;
    return answer(code::no_thread_record);
  }
  std::int32_t started = 0;
  dstpimplstart2_c(&started, s, usr);
  if (started < 0) return answer(started);
  const std::int32_t error = put_piece(usr, s, p, thread);
  if (started > 0) {
    // A transaction begun for this piece alone ends with it: committed when the piece was
    // written, so that its directory rows stay for the later pieces and the row.
    namespace ek = services::transactions::end_kind;
    std::int32_t end[4] = {error == 0 ? ek::commit : ek::rollback_failure, usr, s, 0};
    dstpendtrans2(end);
    if (error == 0 && end[0] < 0) return answer(end[0]);
  }
  answer(error);
}

// --- 116 ---------------------------------------------------------------------------------------

std::int32_t get_piece(std::int32_t usr, std::int32_t s, std::int32_t* p) {
  const std::int32_t frame = w(s, stm::active_com);
  const std::int64_t total = joined(p, piece::total_high);
  const std::int64_t position = joined(p, piece::position_high);
  const std::int64_t length = joined(p, piece::length_high);
  if (position <= 0) return code::out_of_bounds;
  const std::optional<LobParameter> parameter = lob_parameter(frame, false, p[piece::parameter]);
  if (!parameter) return code::no_lob_parameter;
  if (too_long(*parameter, total)) return code::string_too_long;
  const std::int64_t remaining = total - position + 1;
  if (remaining < 0 || length < 0) return code::length_disagrees;
  std::int32_t t = 0;
  std::int32_t found[2] = {0, usr};
  dsfindtnametda2_c(found, &t, s, p[piece::table]);
  if (found[0] != 0) {
    constexpr std::string_view text = "DSGetLob3: no table area for the LOB's table";
    const std::array<std::int32_t, 2> pieces{static_cast<std::int32_t>(text.size()), 0};
    dgevl1_c(0, event_warning, text.data(), nullptr, pieces.data(), static_cast<std::int32_t>(pieces.size()));
    return found[0];
  }
  std::int32_t* table = &w(t, 0);
  // Never more than the reply's capacity holds.
  const std::int64_t room = 4 * (std::int64_t{p[piece::capacity]} - piece::header_words);
  const std::int64_t wanted = std::min(length, remaining);
  if (wanted > 0 && room <= 0) return row_payload::code::does_not_fit;
  const std::int32_t count = static_cast<std::int32_t>(std::min({wanted, room, std::int64_t{INT32_MAX}}));
  const SegmentTable segments(total);
  if (segments.index() == 0) return code::pool_exhausted;
  if (const std::int32_t e = read_segments(usr, table, p + piece::lob_id, 0, segments.index(), total); e != 0) {
    record_table_error(usr, e, table);
    return e;
  }
  std::int32_t delivered = 0;
  if (count > 0) {
    std::array<std::int32_t, lb::words> block{};
    block[lb::databank_id] = exec::rowlayer::lob_databank_of(table, 0);
    block[lb::page_list] = segments.index();
    std::copy_n(p + piece::lob_id, lb::lob_id_words, block.begin() + lb::lob_id);
    split(block.data(), lb::position_high, position);
    block[lb::byte_count] = count;
    dkglo1(block.data(), reinterpret_cast<std::uint8_t*>(p + piece::data));
    if (block[lb::status] < 0) {
      const std::int32_t e = block[lb::status] + exec::err::kernel_band;
      w(usr, ub::rvec_lid) = table[tda::lid];
      return e;
    }
    delivered = block[lb::byte_count];
  }
  split(p, piece::length_high, delivered);
  split(p, piece::position_high, remaining - delivered);
  p[piece::used] = piece::header_words + (delivered + 3) / 4;
  return 0;
}

void get(std::int32_t* r) {
  const std::int32_t usr = r[record_usr];
  const std::int32_t s = r[record_stm];
  std::int32_t* p = r + request_words;
  // A refusal delivers nothing: no bytes follow the header.
  const auto refuse = [&](std::int32_t e) {
    p[piece::used] = piece::header_words;
    split(p, piece::position_high, 0);
    split(p, piece::length_high, 0);
    r[record_status] = e;
  };
  if (!statement_open::session_statement(usr, s)) {
    refuse(0);
    return dssec2(r);
  }
  if (w(w(w(s, stm::active_com), com::sd), sdl::output_size) <= 0) {
    refuse(code::no_lob_parameter);
    return record_error(usr, code::no_lob_parameter);
  }
  if (const std::int32_t e = get_piece(usr, s, p); e != 0) {
    refuse(e);
    return record_error(usr, e);
  }
  r[record_status] = 0;
}

}  // namespace
}  // namespace tavik::server::requests::lob_pieces

TAVIK_API void dsputlob3(std::int32_t* r) { tavik::server::requests::lob_pieces::put(r); }

TAVIK_API void dsputlob2_c(std::int32_t* record, const std::int32_t* payload, const std::int32_t* lob_id,
                           std::int32_t segment_table, std::int32_t* tda, std::intptr_t thread) {
  namespace lp = tavik::server::requests::lob_pieces;
  record[0] = lp::write_piece(record[1], payload, lob_id, segment_table, tda, thread, 0);
}

TAVIK_API void dsgetlob3(std::int32_t* r) { tavik::server::requests::lob_pieces::get(r); }

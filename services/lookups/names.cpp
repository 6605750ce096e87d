// Names behind numbers (dstri2), column names (dstrc2) and the message parameters of an
// engine error (dsgsu2).
//
// Choices:
// - dstri2 sets the kind parameter of the domain statement NULL for a kind it does not name;
//   the statement then ends with 4, which answers 1.
// - dsgsu2 never writes past the room the text record names; a part that does not fit is cut.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/text_append.h"
#include "services/lookups/lookup_support.h"
#include "services/lookups/lookups.h"

namespace tavik::services::lookups {
namespace {

namespace ub = exec::usr_block;

// The internal statements the names are read with.
constexpr std::int32_t table_id = -251;
constexpr std::int32_t domain_id = -246;
constexpr std::int32_t column_id = -247;

// The databank statement's results.
namespace databank_result {
inline constexpr std::int32_t name = 1;
inline constexpr std::int32_t file = 3;
inline constexpr std::int32_t option = 5;
inline constexpr std::int32_t seqno = 6;
}  // namespace databank_result
// The domain statement's kind parameter for each kind of dstri2 (0: none).
std::int32_t domain_kind(std::int32_t kind) {
  // Kinds -4 and -7 run the statement with the same parameter. They differ only in what
  // other_names copies out: -7 also takes the raw bytes of result 5.
  switch (kind) {
    case -3: return 1;
    case -4: case -7: return 2;
    case -5: return 3;
    case -6: return 4;
    case -8: return 5;
    case -9: return 6;
    default: return 0;
  }
}

// Copies `value` blank-padded into `room` bytes at `to`.
void put(std::uint8_t* to, std::int32_t room, const std::optional<std::vector<std::uint8_t>>& value) {
  // The blanks go in first, so a NULL value leaves the whole field blank and a short one needs no
  // padding step. Three bytes in a room of 8 leave 5 blanks, and a longer value is cut at the
  // room.
  std::fill_n(to, room, ' ');
  if (value) std::copy_n(value->begin(), std::min<std::size_t>(value->size(), static_cast<std::size_t>(room)), to);
}

bool valid_system() { return sql_pool_system_record(dbdyn2) != 0; }

std::int32_t table_names(std::int32_t thr, std::int32_t number, std::uint8_t* out) {
  const std::int32_t stm = w(thr, exec::thr::stm_mos_table);
  if (stm == 0) return 1;
  InternalRun run(thr + exec::thr::usr_start, stm);
  if (run.integer(1, number) != 0 || run.start() != 0) return 1;
  put(out + names::first, names::name_bytes, run.varying(1));
  put(out + names::second, names::name_bytes, run.varying(3));
  return 0;
}

// A kind of 0 or more is a file's sequence number and selects one row; a negative kind takes no
// account of it.
std::int32_t databank_names(std::int32_t thr, std::int32_t kind, std::int32_t number, std::uint8_t* out) {
  const std::int32_t stm = w(thr, exec::thr::stm_mos_databank);
  if (stm == 0) return 1;
  InternalRun run(thr + exec::thr::usr_start, stm);
  if (run.integer(1, number) != 0 || run.null(2) != 0) return 1;
  bool found = false;
  for (std::int32_t r = run.start(); r == 0 && run.delivered(); r = run.next()) {
    // A NULL sequence number compares unequal to any kind, so such a row is skipped here too. With
    // kind 2 and rows numbered 0, 1 and 2, the first two are passed over and the third is copied.
    if (kind >= 0 && run.integer(databank_result::seqno) != kind) continue;
    put(out + names::first, names::name_bytes, run.varying(databank_result::name));
    put(out + names::second, names::file_bytes, run.varying(databank_result::file));
    if (const auto option = run.fixed(databank_result::option)) {
      std::copy(option->begin(), option->end(), out + names::option);
    }
    found = true;
    // Without a wanted number the loop runs on, and each later row overwrites the names of the one
    // before it.
    if (kind >= 0) break;
  }
  return found ? 0 : 1;
}

std::int32_t other_names(std::int32_t thr, std::int32_t kind, std::int32_t number, std::int32_t second,
                         std::uint8_t* out) {
  std::int32_t stm = 0;
  if (const std::int32_t r = thread_statement(thr, exec::thr::stm_mos_domain, domain_id, stm); r != 0) return r;
  InternalRun run(thr + exec::thr::usr_start, stm);
  const std::int32_t k = domain_kind(kind);
  // The three parameters are set in turn and the first failure stops the chain. Each one gets
  // either a value or an explicit NULL; only kinds -5 and -6 use the second number.
  std::int32_t moved = run.integer(1, number);
  if (moved == 0) moved = k != 0 ? run.integer(2, k) : run.null(2);
  if (moved == 0) moved = kind == -5 || kind == -6 ? run.integer(3, second) : run.null(3);
  if (moved != 0 || run.start() != 0) return 1;
  put(out + names::first, names::name_bytes, run.varying(1));
  // Fields that a kind does not fill keep the bytes the caller had there, so a caller must preset
  // them if it reads them.
  if (kind == -3 || kind == -4 || kind == -7 || kind == -9) put(out + names::second, names::name_bytes, run.varying(3));
  if (kind == -7 || kind == -9) {
    if (const auto type = run.fixed(5)) {
      std::copy_n(type->begin(), std::min<std::size_t>(type->size(), names::raw_bytes), out + names::raw);
    }
  }
  if (kind == -9) put(out + names::third, names::name_bytes, run.varying(6));
  return 0;
}

// --- Message parameters ---------------------------------------------------------------------

class Text {
 public:
  // The record's own length word is the only write position. A new Text on a record that already
  // holds text therefore continues behind it.
  explicit Text(std::int32_t* record)
      : record_(record), bytes_(reinterpret_cast<std::uint8_t*>(record) + text_record::text_byte) {}
  bool empty() const { return record_[text_record::length] <= 0; }
  // Called before a part, not after it, so the text neither starts nor ends with a separator on
  // this account.
  void separate() {
    if (!empty()) byte(text_record::separator);
  }
  void byte(std::uint8_t b) { append({&b, 1}); }
  void append(std::string_view s) {
    append({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  void append(std::span<const std::uint8_t> s) {
    // A reference into the record: adding to it below is what makes the appended bytes count.
    std::int32_t& length = record_[text_record::length];
    // A length already past the room must give 0 here, since a negative count would turn huge in
    // the cast to size_t. With room 70 and length 68, a part of 5 bytes adds 2; every later part
    // then adds none.
    const std::int32_t room = std::max(record_[text_record::room] - length, 0);
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(room)));
    std::copy_n(s.begin(), n, bytes_ + length);
    length += n;
  }
  void number(std::int32_t value) {
    std::array<std::uint8_t, 16> digits{};
    std::int32_t n = 0;
    dgcci1_c(digits.data(), &n, value);
    append({digits.data(), static_cast<std::size_t>(n)});
  }
  // A name up to its last non-blank; all of it when it is all blank.
  void name(std::span<const std::uint8_t> s) {
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::uint8_t b) { return b != ' '; });
    // The distance from the found position to rend counts the bytes up to and including the last
    // non-blank: "AB  " gives 2.
    append(last == s.rend() ? s : s.first(static_cast<std::size_t>(s.rend() - last)));
  }
  // Unlike name, an all-blank input adds nothing here, because the distance is then 0.
  void trimmed(std::span<const std::uint8_t> s) {
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::uint8_t b) { return b != ' '; });
    append(s.first(static_cast<std::size_t>(s.rend() - last)));
  }

 private:
  std::int32_t* record_;
  std::uint8_t* bytes_;
};

std::int32_t names_of(std::int32_t kind, std::int32_t number, std::array<std::uint8_t, names::bytes>& out) {
  // Word 0 carries the kind in and the result out, which is why it is read again after the call.
  std::array<std::int32_t, 3> request{kind, number, 0};
  // dstri2 can leave fields unwritten, so the blanks set here are what the callers then see.
  out.fill(' ');
  dstri2(request.data(), out.data());
  return request[0];
}

// Tries three forms in order: the catalog names, fixed text for databank 1, then the bare numbers.
// The sequence number is handed over as the kind, so 0 or more asks for that one file.
void databank_part(Text& text, const std::int32_t* v) {
  std::array<std::uint8_t, names::bytes> found{};
  if (names_of(v[error_vector::seqno], v[error_vector::lid], found) == 0) {
    text.name(std::span(found).subspan(names::first, names::name_bytes));
    text.byte(text_record::separator);
    text.name(std::span(found).subspan(names::second, names::file_bytes));
    return;
  }
  constexpr std::int32_t sysdb = 1;
  if (v[error_vector::lid] == sysdb) {
    text.append("SYSDB");
    text.byte(text_record::separator);
    text.append("sysdb92.dbf");
    text.append(" (Path: ");
    if (const std::int32_t system = sql_pool_system_record(dbdyn2); system != 0) {
      constexpr std::int32_t multidir_bytes = 500;
      // Bounds the stored length before it is used as a byte count: -1 becomes 0 and 600 becomes
      // 500.
      const std::int32_t length = std::clamp(w(system, exec::sys::mlen), 0, multidir_bytes);
      text.append({reinterpret_cast<const std::uint8_t*>(&w(system, exec::sys::multidir)),
                   static_cast<std::size_t>(length)});
    }
    text.append(")");
    return;
  }
  text.append("DBANKID=");
  text.number(v[error_vector::lid]);
  // A sequence number of -1 is left out: databank 7 gives "DBANKID=7", and with sequence number 2
  // "DBANKID=7, SEQNO=2".
  if (v[error_vector::seqno] != -1) {
    text.append(", SEQNO=");
    text.number(v[error_vector::seqno]);
  }
}

void table_part(Text& text, const std::int32_t* v) {
  std::array<std::uint8_t, names::bytes> found{};
  if (names_of(name_request::table, v[error_vector::tname], found) == 0) {
    text.trimmed(std::span(found).subspan(names::first, names::name_bytes));
    text.append(".");
    text.trimmed(std::span(found).subspan(names::second, names::name_bytes));
    return;
  }
  text.append("TABLEID=");
  text.number(v[error_vector::tname]);
}

void operation_part(Text& text, const std::int32_t* v) {
  std::array<std::uint8_t, 3> mnemonic{};
  std::array<std::int32_t, 2> status{};
  // Word 0 of the status decides: 0 means the mnemonic was filled in, anything else falls back to
  // the number.
  datop2_c(status.data(), mnemonic.data(), 0, v[error_vector::opcode]);
  if (status[0] == 0) {
    text.append(mnemonic);
    return;
  }
  text.append("OPCODE=");
  text.number(v[error_vector::opcode]);
}

}  // namespace
}  // namespace tavik::services::lookups

using namespace tavik::services::lookups;

TAVIK_API void dstri2(std::int32_t* request, std::uint8_t* out) {
  // The kind must be read before any result is stored, because both use the first word of the
  // request.
  const std::int32_t kind = request[name_request::kind];
  if (!valid_system()) {
    request[0] = code::invalid_system;
    return;
  }
  const std::int32_t thr = thread_record();
  if (thr == 0) {
    request[0] = code::no_thread_variable;
    return;
  }
  const std::int32_t number = request[name_request::number];
  std::int32_t r = 0;
  if (kind == name_request::table) {
    r = table_names(thr, number, out);
  } else if (kind >= name_request::last_file) {
    r = databank_names(thr, kind, number, out);
  } else {
    r = other_names(thr, kind, number, request[name_request::second], out);
  }
  // Every failed lookup ends as 1 here, including a code from thread_statement; only the two
  // checks above answer with codes of their own.
  request[0] = r == 0 ? 0 : 1;
}

TAVIK_API void dstrc2(std::int32_t* request, std::uint8_t* name) {
  namespace cr = column_request;
  const std::int32_t caller = request[cr::session];
  const std::int32_t thr = thread_record();
  if (thr == 0) {
    request[cr::result] = code::no_thread_variable;
    // The caller's session is optional, so its return code is touched only when an address above 0
    // was given.
    if (caller > 0) w(caller, tavik::exec::usr_block::rvec_rcode) = code::no_thread_variable;
    return;
  }
  if (!valid_system()) {
    request[cr::result] = code::invalid_system;
    return;
  }
  std::int32_t stm = 0;
  if (const std::int32_t r = thread_statement(thr, tavik::exec::thr::stm_mos_column, column_id, stm); r != 0) {
    request[cr::result] = r;
    return;
  }
  // The statement runs in the thread's internal session, not in the caller's, so its error words
  // have to be carried over separately.
  const std::int32_t session = thr + tavik::exec::thr::usr_start;
  InternalRun run(session, stm);
  std::int32_t r = run.integer(1, request[cr::table]);
  // Each step runs only if the one before it gave 0, so r ends as the first failure.
  if (r == 0) r = run.integer(2, request[cr::position]);
  if (r == 0) r = run.start();
  if (r == 0) {
    put(name, names::name_bytes, run.varying(1));
  } else if (r < 0 && caller > 0) {
    namespace ub = tavik::exec::usr_block;
    // Only a negative code copies the error words. A positive one is reported in the result word
    // alone, and the name stays unwritten.
    constexpr std::int32_t error_words = 12;
    std::copy_n(&w(session, ub::rvec_rcode), error_words, &w(caller, ub::rvec_rcode));
  }
  request[cr::result] = r;
}

TAVIK_API void dsgsu2(std::int32_t* record, const std::int32_t* vector) {
  namespace ev = error_vector;
  Text text(record);
  const std::int32_t parts = vector[ev::parts];
  // The parts come in this fixed order whatever the vector holds, and a later part is the first to
  // be cut when room runs out.
  if ((parts & ev::bit_databank) != 0) {
    text.separate();
    databank_part(text, vector);
  }
  if ((parts & ev::bit_table) != 0) {
    text.separate();
    table_part(text, vector);
  }
  if ((parts & ev::bit_opcode) != 0) {
    text.separate();
    operation_part(text, vector);
  }
  if ((parts & ev::bit_counter) != 0) {
    text.separate();
    text.number(vector[ev::counter]);
  }
}

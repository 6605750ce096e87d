// The stored statements (stored_statements.h).
//
// Choices:
// - The schema "SYSTEM" is accepted for an ident that does not own it only while the
//   database generator runs (start modes -242 and 242); at any other time any ident could
//   otherwise place statements among the system's.
// - A re-store writes no EXEC_STATEMENTS row: the statement has one.
// - A routine use's program is stored from its first word up to the length its section
//   header gives; a program whose length cannot be read (header words negative) is refused
//   with -19089.
// - The routine walk skips a called statement that is already on the chain of calls being
//   walked, so that a call cycle not marked recursive cannot make the walk endless.
// - A piece of a program or source read back is copied only up to the length the caller
//   asked for.
#include "dictionary/executors/stored_statements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <tuple>
#include <optional>
#include <span>
#include <vector>

#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/primitives/primitives.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/readers/catalog_query.h"
#include "dictionary/readers/package_layout.h"
#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "rows_images.h"
#include "runtime/pool/sql_pool.h"
#include "services/engine/engine.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::dictionary::statements {
namespace {

namespace pr = primitives;
namespace ex = executors;
namespace rows = img::rows;
namespace sd = exec::section_descriptor;
namespace wa = ddwork::work_area;
namespace sn = ddwork::slot_number;
using pr::Bytes;

// Each image belongs to one numbered work slot, and the two are passed together to pr::Call:
// store_image with store_statement, routine_use_image with store_routine_use, remove_image with
// remove_statement, length_image with statement_length, source_image with statement_source. The
// parameter and result numbers used at the call sites must agree with the image, so a change to
// one means a change to the other.
constexpr pr::Image store_image{rows::stmsct, rows::stm_n, rows::stmstg, rows::stm_m};
constexpr pr::Image routine_use_image{rows::sdpsct, rows::sdp_n, rows::sdpstg, rows::sdp_m};
constexpr pr::Image remove_image{rows::strsct, rows::str_n, rows::strstg, rows::str_m};
constexpr pr::Image length_image{rows::stmlsct, rows::stml_n, rows::stmlstg, rows::stml_m};
constexpr pr::Image source_image{rows::stmssct, rows::stms_n, rows::stmsstg, rows::stms_m};

constexpr std::int32_t statement_kind = 22;        // OBJECTS: "STATEMENT"
constexpr std::int32_t statement_usage_kind = 17;  // USAGE_PRIVILEGES: "STATEMENT"
constexpr std::int32_t grantable = 1;
constexpr std::string_view system_schema = "SYSTEM";
constexpr std::int32_t bytes_per_word = 4;
// The parameter and result counts of the thread's two statements.
constexpr std::int32_t statement_inputs = 10;
// These counts must match the highest numbers read_statement and read_routine use: inputs up to 10
// and outputs up to 6 for the first, inputs up to 5 and outputs up to 4 for the second. In
// read_statement the texts stand at 1, 3 and 5, so the input after a text is numbered two higher.
constexpr std::int32_t statement_outputs = 6;
constexpr std::int32_t routine_inputs = 5;
constexpr std::int32_t routine_outputs = 4;

// Records are numbered from 1 in the word pool, so word k (from 0) of record 101 is dbdyn2[100 +
// k]. The result is a reference into the shared pool: assigning to it changes the live record.
// Record 0 stands for none, so callers test for it first.
std::int32_t& pw(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

// --- The stored form ---------------------------------------------------------------------------

// A block of words as the bytes it is stored as: each word little-endian.
std::vector<std::uint8_t> stored_bytes(std::span<const std::int32_t> words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * bytes_per_word);
  for (const std::int32_t word : words) {
    // The shifts work on the unsigned value, so a negative word is split by its bit pattern. The
    // word 0x01020304 becomes the bytes 04 03 02 01 whatever the byte order of the machine.
    const auto u = static_cast<std::uint32_t>(word);
    for (std::int32_t b = 0; b < bytes_per_word; ++b) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
  return bytes;
}

// Writes `bytes` of the stored form into the word area from byte `at` on.
void put_stored(std::int32_t* area, std::int32_t at, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Byte 5 of the area falls in word 1 at shift 8. A piece may therefore begin or end in the
    // middle of a word.
    const std::int32_t byte = at + static_cast<std::int32_t>(i);
    auto& word = reinterpret_cast<std::uint32_t&>(area[byte / bytes_per_word]);
    const std::int32_t shift = 8 * (byte % bytes_per_word);
    // Just the eight bits of this byte are replaced and the other three bytes of the word stay as
    // they were. This lets the next piece complete a word that the last one left half written.
    word = (word & ~(0xFFU << shift)) | (static_cast<std::uint32_t>(bytes[i]) << shift);
  }
}

// The words of a program block: section header words 3 and 4 give its length; nullopt
// when they cannot.
std::optional<std::span<const std::int32_t>> program_block(const std::int32_t* program) {
  if (program == nullptr) return std::nullopt;
  // The sum is made in 64 bits, since two large header words could overflow 32 bits before the
  // check below sees them.
  const std::int64_t words = static_cast<std::int64_t>(program[sd::storage_offset]) + program[sd::storage_size];
  // The storage must begin at or after the end of the header, so a block is at least image_words
  // long. The byte length must fit 32 bits because remaining() and the stored length columns count
  // in int32: at four bytes a word the limit is 536,870,911 words.
  if (program[sd::storage_offset] < sd::image_words || program[sd::storage_size] < 0 ||
      words * bytes_per_word > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  // The span points into the caller's program and copies nothing, so the program must stay in
  // place while it is used.
  return std::span<const std::int32_t>(program, static_cast<std::size_t>(words));
}
// A descriptor: its first word is its length in words.
std::optional<std::span<const std::int32_t>> descriptor_block(const std::int32_t* descriptor) {
  // A missing descriptor is valid and gives an empty block, stored with length 0. It differs from
  // nullopt, which marks a descriptor whose length word cannot be right.
  if (descriptor == nullptr) return std::span<const std::int32_t>{};
  // The length counts its own word, so 1 is the smallest valid value. The division keeps the later
  // byte count within 32 bits.
  if (descriptor[0] < 1 || descriptor[0] > std::numeric_limits<std::int32_t>::max() / bytes_per_word) {
    return std::nullopt;
  }
  return std::span<const std::int32_t>(descriptor, static_cast<std::size_t>(descriptor[0]));
}

// Piece `piece` (from 1) of a stored block: up to 1,000 bytes.
Bytes piece_of(const std::vector<std::uint8_t>& bytes, std::int32_t piece) {
  // Piece 1 starts at byte 0 and piece 3 at byte 2,000. Piece must be 1 or more, as a 0 would wrap
  // round in the unsigned product.
  const std::size_t from = static_cast<std::size_t>(piece - 1) * piece_bytes;
  // A block that ended in an earlier piece gives an empty piece. The test also keeps the
  // subtraction below from going under zero.
  if (from >= bytes.size()) return {};
  return Bytes(bytes).subspan(from, std::min<std::size_t>(piece_bytes, bytes.size() - from));
}
std::int32_t remaining(const std::vector<std::uint8_t>& bytes, std::int32_t piece) {
  // The count includes the piece itself: 2,500 bytes give 2,500 for piece 1, then 1,500, 500 and
  // 0. Piece 1 therefore carries the full length, and 0 tells the writers that the block is
  // finished.
  return std::max(static_cast<std::int32_t>(bytes.size()) - (piece - 1) * piece_bytes, 0);
}

// --- Writers ------------------------------------------------------------------------------------

bool generator_running() {
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  // Without a system record there is no start mode to read, and record 0 must not reach pw().
  if (system == 0) return false;
  const std::int32_t mode = pw(system, exec::sys::mode);
  return mode == services::engine::start_mode::generator_new || mode == services::engine::start_mode::generator;
}

// Settles the schema, checks the right to it, draws an id, enters the object row and grants its
// usage, in that order, stopping at the first failure. The schema text and length are both input
// and output. The id is handed out at the very end, so a failure leaves *id and the work area's
// defined object unchanged.
std::int32_t enter_statement(std::int32_t usr, std::int32_t* area, std::uint8_t* schema_text,
                             std::int32_t* schema_length, const ex::Name& name, std::int32_t* id) {
  // ddccrstm3_c has already refused a schema name that cannot be read, so the empty fallback
  // stands for a caller who named no schema.
  ex::Name schema = ex::Name::of(schema_text, schema_length).value_or(ex::Name{});
  if (schema.empty()) {
    schema = ex::default_schema(area);
    // The caller learns which schema was chosen. Its area must have room for a whole name, and the
    // bytes after the new length are left as they were.
    std::copy_n(schema.bytes.begin(), schema.length, schema_text);
    *schema_length = schema.length;
  }
  // Inside a schema definition the ownership check is left out altogether.
  if (!ex::in_schema_definition(area)) {
    // A negative result is an error and goes back as it is, also while the generator runs. A
    // positive one says the ident does not own the schema, and the generator's exception applies
    // to that case alone.
    const std::int32_t r = ex::check_schema(usr, schema);
    if (r < 0) return r;
    if (r > 0 && !(generator_running() && schema.length == static_cast<std::int32_t>(system_schema.size()) &&
                   schema.is(system_schema))) {
      return code::not_owner;
    }
  }
  std::int32_t new_id = 0;
  if (const std::int32_t r = ex::new_id(usr, &new_id); r != 0) return r;
  // The insert is what finds a name already in use. Its duplicate result is turned into this
  // module's own code, and other results pass through.
  if (const std::int32_t r = ex::insert_object(usr, schema, name, statement_kind, new_id); r != 0) {
    return r == ex::duplicate ? code::name_taken : r;
  }
  const ex::Name ident = ex::ident_name(area);
  ex::Status s(usr);
  // The current ident, not the schema, receives the usage privilege, with the right to grant it on
  // and the system as grantor. The call has its own status block, so its result is read from
  // there.
  ddipr1_c(s.data(), statement_usage_kind, new_id, ident.bytes.data(), ident.length, ex::bytes_of(ex::system_grantor),
           ex::length_of(ex::system_grantor), grantable);
  if (s.result() != 0) return s.result();
  // store_compiled accepts a first store just for the id held here. ddccrstm3 must therefore run
  // before ddcinstm3, with the same work area.
  area[wa::defined_object] = new_id;
  *id = new_id;
  return 0;
}

// The rows of one statement: EXEC_STATEMENTS, program and descriptor pieces.
std::int32_t store_statement(std::int32_t usr, std::int32_t restore, std::int32_t id, std::int32_t mode,
                             const std::int32_t* program, const std::int32_t* descriptor, const std::uint8_t* source,
                             std::int32_t source_length) {
  const auto block = program_block(program);
  const auto desc = descriptor_block(descriptor);
  // The limit on characters is the largest int32 divided by the bytes of one character, so the
  // byte length of the text cannot overflow.
  const auto text = pr::text_of(source, source_length, std::numeric_limits<std::int32_t>::max() / national_bytes,
                                national_bytes);
  // Every argument is checked before the first row is written, so a refused call stores nothing.
  if (!block || !desc || !text || mode < first_mode || mode > last_mode) return pr::code::invalid_parameter;
  const std::vector<std::uint8_t> program_bytes = stored_bytes(*block);
  const std::vector<std::uint8_t> descriptor_bytes = stored_bytes(*desc);
  // A short source travels in the row itself. An empty or longer one is sent as null, while its
  // length still goes in parameter 5.
  const bool inline_source = source_length >= 1 && source_length <= inline_characters;
  for (std::int32_t piece = 1;; ++piece) {
    const std::int32_t program_rest = remaining(program_bytes, piece);
    const std::int32_t descriptor_rest = remaining(descriptor_bytes, piece);
    // Program and descriptor share the piece numbers, and the loop runs until both are used up.
    // With 2,500 program bytes and 1,200 descriptor bytes, pieces 1 to 3 are stored, piece 3 with
    // an empty descriptor part, and piece 4 ends the loop. Piece 1 is exempt from the test.
    if (piece > 1 && program_rest == 0 && descriptor_rest == 0) return 0;
    // Each run gets a fresh status block with the session in its second word, so a result left by
    // one piece cannot affect the next.
    std::array<std::int32_t, 2> s{0, usr};
    pr::Call call(s.data(), sn::store_statement, store_image);
    call.integer(1, id).integer(2, program[sd::program_type]);
    if (inline_source) {
      call.national(3, *text);
    } else {
      call.null(3);
    }
    call.integer(5, source_length).integer(6, mode).integer(7, stored_version);
    // These are the bytes left from this piece on, not the size of the piece. The row of piece 1
    // thus holds the full lengths.
    call.integer(8, program_rest).integer(9, descriptor_rest).integer(10, piece);
    call.binary(11, piece_of(descriptor_bytes, piece)).binary(12, piece_of(program_bytes, piece));
    call.integer(13, restore);
    // The first failing piece ends the store. The pieces before it are not taken back here.
    if (const std::int32_t r = call.run(); r != 0) return r;
  }
}

std::int32_t store_routine_use(std::int32_t usr, std::int32_t statement, std::int32_t mode, std::int32_t sequence,
                               std::int32_t level, std::int32_t routine, const std::int32_t* program) {
  const auto block = program_block(program);
  if (!block) return pr::code::invalid_parameter;
  const std::vector<std::uint8_t> bytes = stored_bytes(*block);
  // Piece 1 is stored whatever the length. Unlike store_statement, each row here carries the full
  // program length and not the rest.
  for (std::int32_t piece = 1; piece == 1 || remaining(bytes, piece) > 0; ++piece) {
    std::array<std::int32_t, 2> s{0, usr};
    pr::Call call(s.data(), sn::store_routine_use, routine_use_image);
    call.integer(1, statement).integer(2, sequence).integer(3, level).integer(4, routine);
    call.integer(5, mode).integer(6, stored_version).integer(7, piece);
    call.integer(8, static_cast<std::int32_t>(bytes.size())).binary(9, piece_of(bytes, piece));
    const std::int32_t r = call.run();
    // A taken program row: the routine's program is stored already.
    if (r == code::name_taken) return 0;
    if (r != 0) return r;
  }
  return 0;
}

// The statement object's program block, its storage and its call list.
const std::int32_t* program_of(std::int32_t stm) { return &pw(pw(stm, exec::stm::sd), 0); }
// The header gives the list's place as a word offset inside the section. Zero or less means the
// program calls nothing, and -1 tells the walk so.
std::int32_t list_start(std::int32_t stm) {
  const std::int32_t offset = pw(pw(stm, exec::stm::sd), sd::call_status);
  return offset > 0 ? offset : -1;
}

bool on_chain(std::int32_t called, std::int32_t current) {
  // The climb begins at the current statement itself, so a direct call to itself is found too. It
  // ends at a caller of 0, which record_routines sets in the top statement before it starts.
  for (std::int32_t s = current; s != 0; s = pw(s, exec::stm::calling_stm)) {
    if (s == called) return true;
  }
  return false;
}

// Records the routines the statement's program calls, directly or through other routines:
// a depth-first walk over the call lists, every use stored in mode 1.
std::int32_t record_routines(std::int32_t usr, std::int32_t statement, std::int32_t top) {
  namespace csd = exec::csd;
  namespace st = exec::stm;
  // Uses are numbered in the order the walk meets them, and the level is the depth of the call. If
  // the statement calls A and B, and A calls C, the rows are A (sequence 1, level 1), C (2, 2) and
  // B (3, 1).
  std::int32_t sequence = 0;
  std::int32_t level = 0;
  pw(top, st::status) = stored_status;
  // The top may still hold caller links from earlier. Clearing them makes it the root, so that
  // on_chain stops there.
  pw(top, st::calling_stm) = 0;
  pw(top, st::calling_csd) = 0;
  std::int32_t current = top;
  std::int32_t at = list_start(top);
  while (true) {
    // Read afresh on each pass, because the walk moves current both down into a called statement
    // and back up.
    const std::int32_t section = pw(current, st::sd);
    // A negative position means there is no call list. It has to be tested first, since the second
    // test would otherwise read a word in front of the section.
    if (at < 0 || pw(section, at + csd::type) == csd::end) {
      if (current == top) return 0;
      // Going back up needs no stack: the finished statement remembers the entry that called it,
      // and the next entry lies csd::words further on. The position must be read before current is
      // replaced by its caller.
      at = pw(current, st::calling_csd) + csd::words;
      current = pw(current, st::calling_stm);
      --level;
      continue;
    }
    const std::int32_t entry_at = at;
    // The position moves on before any of the skips below, so each continue goes to the next
    // entry.
    at += csd::words;
    bool repeated = false;
    // Entries of one list that name the same storage slot are calls of the same routine. With
    // slots 40, 52, 40 the third entry is passed over, so a routine called twice by one caller
    // gets one use from it.
    for (std::int32_t k = list_start(current); k < entry_at; k += csd::words) {
      repeated = repeated || pw(section, k + csd::csdstg) == pw(section, entry_at + csd::csdstg);
    }
    if (repeated) continue;
    // A recursive entry is recorded one level below the current one but not entered, so level
    // itself stays as it is. Its routine id comes from the call entry, and the program stored with
    // it is that of the current statement.
    if (pw(section, entry_at + csd::recursive) != 0) {
      ++sequence;
      const std::int32_t r = store_routine_use(usr, statement, first_mode, sequence, level + 1,
                                               pw(section, entry_at + csd::called_program), program_of(current));
      if (r != 0) return r;
      continue;
    }
    // The entry gives an offset from the caller's storage. The slot found there holds the called
    // statement, both the original one and the one now linked.
    const std::int32_t slot = pw(current, st::stg) + pw(section, entry_at + csd::csdstg);
    const std::int32_t called = pw(slot, csd::csdstg_original_stm);
    // An entry without a called statement leaves no row. One that is already being walked is
    // skipped too, before its caller links could be overwritten: the way back up depends on them.
    if (called <= 0 || on_chain(called, current)) continue;
    // A caller names its call entry by its word in the caller's section, as the execution
    // driver does.
    const std::int32_t previous_caller = pw(called, st::calling_stm);
    const std::int32_t previous_csd = pw(called, st::calling_csd);
    // If the called statement is already linked to this very entry, there is nothing to undo or to
    // set.
    if (previous_caller != current || previous_csd != entry_at) {
      // A statement has one caller at a time. When it was linked to another entry, the slot of
      // that old caller is cleared first, or two callers would both point to a statement that
      // knows just one of them.
      if (previous_csd > 0 && previous_caller > 0) {
        pw(pw(previous_caller, st::stg) + pw(pw(previous_caller, st::sd) + previous_csd, csd::csdstg),
           csd::csdstg_stm) = 0;
      }
      // These upward links are what the return step and on_chain follow, so they must be in place
      // before the walk goes down.
      pw(called, st::calling_csd) = entry_at;
      pw(called, st::calling_stm) = current;
    }
    pw(slot, csd::csdstg_stm) = called;
    ++level;
    std::int32_t routine = program_of(called)[sd::section_id];
    // A program header with section id 1 or less has no id of its own to be stored under, so a new
    // one is drawn. It goes into the row and is not written back to the header.
    if (routine <= 1) {
      if (const std::int32_t r = ex::new_id(usr, &routine); r != 0) return r;
    }
    ++sequence;
    if (const std::int32_t r = store_routine_use(usr, statement, first_mode, sequence, level, routine,
                                                 program_of(called));
        r != 0) {
      return r;
    }
    // The status is set once the use is stored, so a failed store leaves this statement's status
    // unchanged.
    pw(called, st::status) = stored_status;
    current = called;
    at = list_start(called);
  }
}

// Whether `stm` is a statement object of the session: inside the pool, on one of its levels,
// that level bound to a session.
bool session_statement(std::int32_t usr, std::int32_t stm) {
  namespace lvl = exec::lvl;
  // The record must be at least as long as a statement object before its level word is read. The
  // numbers are tested first because 0 or less names no record.
  if (usr <= 0 || stm <= 0 || sql_pool_record_words(dbdyn2, stm) < exec::stm::words) return false;
  const std::int32_t level = pw(stm, exec::stm::lvl);
  // The level is searched for in the session's own list and not taken on the word of the
  // statement, so a statement of another session gives false. A level that is found must also have
  // its session word set.
  for (std::int32_t l = pw(usr, exec::usr_block::lvl); l != 0; l = pw(l, lvl::next)) {
    if (l == level) return pw(l, lvl::usr) != 0;
  }
  return false;
}

// Takes three things from status: a re-store request in word 0, the session in word 1 and the
// compiled statement in word 2. The rows of the statement come first, then its source, then its
// routine uses.
std::int32_t store_compiled(std::int32_t* status, std::int32_t* area, std::int32_t id, std::int32_t mode,
                            const std::uint8_t* source, std::int32_t source_length,
                            const std::int32_t* descriptor) {
  const std::int32_t usr = status[1];
  const std::int32_t stm = status[2];
  const std::int32_t restore = std::max(status[0], 0);
  // A first store must be for the id that enter_statement just left in the work area. A re-store
  // concerns an older statement, so the id is not compared.
  if ((restore == 0 && id != area[wa::defined_object]) || mode < first_mode || mode > last_mode) {
    return pr::code::invalid_parameter;
  }
  // A re-store passes no descriptor, so its descriptor length is written as 0.
  if (const std::int32_t r = store_statement(usr, restore, id, mode, program_of(stm),
                                             restore != 0 ? nullptr : descriptor, source, source_length);
      r != 0) {
    return r;
  }
  // A re-store ends here with its program rows alone. So does a statement without source text:
  // neither its text nor its routine uses are recorded.
  if (source_length == 0 || restore != 0) return 0;
  ex::Status s(usr);
  // The text goes this way whatever its length, also when store_statement has already put a short
  // one into the row.
  ddiso1_c(s.data(), id, pr::source_type::statement, source, 0, source_length, nullptr, 0);
  if (s.result() != 0) return s.result();
  // This comes last because the walk changes caller links and statuses in the live statement
  // objects.
  return record_routines(usr, id, stm);
}

// --- Readers --------------------------------------------------------------------------------------

std::optional<Bytes> schema_argument(const std::uint8_t* text, std::int32_t length) { return pr::name_of(text, length); }

// A stored piece (output k) into a 1,000-byte area; zero bytes for none.
void take_piece(readers::CatalogQuery& q, std::int32_t k, std::uint8_t* target) {
  const auto bytes = q.bytes(k);
  // The whole target is cleared first, so a short or absent piece shows no bytes of the one
  // before. The target must have room for piece_bytes, however little is stored.
  std::fill_n(target, piece_bytes, std::uint8_t{0});
  if (bytes) std::copy_n(bytes->begin(), std::min<std::size_t>(bytes->size(), piece_bytes), target);
}

// The shared reader of a stored statement, on the thread's statement.
std::int32_t read_statement(std::int32_t* status, Bytes schema, Bytes name, std::int32_t mode, std::int32_t piece,
                            std::int32_t id, std::int32_t* results, std::uint8_t* descriptor_piece,
                            std::uint8_t* program_piece) {
  namespace rs = statement_results;
  std::array<std::uint8_t, ex::name_bytes> ident{};
  std::int32_t ident_length = 0;
  // The statement is read under the current ident, whose name is the first input. If it cannot be
  // found out, the read ends before a query is opened.
  ddcus2(status, ident.data(), &ident_length);
  if (status[0] != 0) return status[0];
  auto q = readers::CatalogQuery::obtain(status, reader_statement::stored_statement, statement_inputs,
                                         statement_outputs);
  if (!q) return status[0];
  q->varying(1, Bytes(ident.data(), static_cast<std::size_t>(ident_length)));
  // No schema is passed as null, which is not the same as an empty name.
  if (schema.empty()) {
    q->null(3);
  } else {
    q->varying(3, schema);
  }
  q->varying(5, name);
  q->integer(7, mode);
  q->integer(8, piece);
  q->integer(9, id);
  q->integer(10, stored_version);
  const std::int32_t r = q->open();
  // Any result other than 0 leaves the results and both piece areas untouched.
  if (r != 0) return r;
  // A null id falls back to the one the caller asked for, the other nulls to 0.
  results[rs::id] = q->integer(1).value_or(id);
  results[rs::type] = q->integer(2).value_or(0);
  results[rs::descriptor_length] = q->integer(3).value_or(0);
  results[rs::program_length] = q->integer(4).value_or(0);
  take_piece(*q, 5, descriptor_piece);
  take_piece(*q, 6, program_piece);
  // Asked after all six outputs are taken. The results are filled in by then, so the caller must
  // look at the code before using them.
  return q->inconsistent() ? pr::code::inconsistent : 0;
}

// Serves two kinds of question. ddgetsdrefinfo3 gives a statement and routine 0, and number is
// then the use's sequence; ddgetsdref3 gives statement 0 and a routine, and number is then a piece
// of its program.
std::int32_t read_routine(std::int32_t* status, std::int32_t statement, std::int32_t routine, std::int32_t number,
                          std::int32_t mode, std::int32_t* results, std::uint8_t* program_piece) {
  namespace rr = routine_results;
  auto q = readers::CatalogQuery::obtain(status, reader_statement::routine_use, routine_inputs,
                                         routine_outputs);
  if (!q) return status[0];
  q->integer(1, statement);
  q->integer(2, routine);
  q->integer(3, number);
  q->integer(4, mode);
  q->integer(5, stored_version);
  const std::int32_t r = q->open();
  if (r != 0) return r;
  results[rr::level] = q->integer(1).value_or(0);
  results[rr::routine] = q->integer(2).value_or(routine);
  results[rr::program_length] = q->integer(3).value_or(0);
  take_piece(*q, 4, program_piece);
  return q->inconsistent() ? pr::code::inconsistent : 0;
}

// Whether a caller's area can take `length` bytes: a length of 0 or more, an area for any.
bool area_fits(std::int32_t length, const std::int32_t* area) { return length >= 0 && (length == 0 || area != nullptr); }

// Copies `length` bytes of a stored block into `area`, piece by piece as `read` delivers them.
template <typename Read>
std::int32_t read_pieces(std::int32_t length, std::int32_t* area, Read read) {
  std::array<std::uint8_t, piece_bytes> piece{};
  // For a length of 2,300 the pieces 1, 2 and 3 go to bytes 0, 1,000 and 2,000, and the last
  // copies 300. A length of 0 reads nothing and succeeds.
  for (std::int32_t n = 1, at = 0; at < length; ++n, at += piece_bytes) {
    // A failing piece ends the copy, and the area keeps the pieces written before it.
    if (const std::int32_t r = read(n, piece.data()); r != 0) return r;
    put_stored(area, at, Bytes(piece).first(static_cast<std::size_t>(std::min(piece_bytes, length - at))));
  }
  return 0;
}

}  // namespace
}  // namespace tavik::dictionary::statements

namespace stmts = tavik::dictionary::statements;
namespace stex = tavik::dictionary::executors;
namespace stpr = tavik::dictionary::primitives;

// --- Writers -------------------------------------------------------------------------------------

TAVIK_API void ddccrstm3_c(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                           const std::uint8_t* name, std::int32_t name_length, std::int32_t* id) {
  const auto n = stex::Name::of(name, name_length);
  // The pointers are tested before the schema name is read through them. An empty schema is
  // allowed, as enter_statement fills in the default, but an empty statement name is not. The body
  // below uses *n, so it may run just when valid is true.
  const bool valid = n.has_value() && !n->empty() && schema != nullptr && schema_length != nullptr &&
                     stex::Name::of(schema, schema_length).has_value() && id != nullptr;
  stex::execute(status, valid, [&](std::int32_t* area) {
    return stmts::enter_statement(status[1], area, schema, schema_length, *n, id);
  });
}
// Each _c entry has a twin like this one that takes its numbers by reference and passes on their
// values. The twins do not test these pointers, so they must not be null.
TAVIK_API void ddccrstm3(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                         const std::uint8_t* name, const std::int32_t* name_length, std::int32_t* id) {
  ddccrstm3_c(status, schema, schema_length, name, *name_length, id);
}

TAVIK_API void ddcinstm3_c(std::int32_t* status, std::int32_t id, std::int32_t mode, const std::uint8_t* source,
                           std::int32_t source_length, const std::int32_t* descriptor) {
  // The statement number comes from the caller and is used to reach into the pool. It is checked
  // before anything else, and a number that fails goes to dssec2 without the store being tried.
  if (!stmts::session_statement(status[1], status[2])) {
    dssec2(status);
    return;
  }
  stex::execute(status, true, [&](std::int32_t* area) {
    return stmts::store_compiled(status, area, id, mode, source, source_length, descriptor);
  });
}
TAVIK_API void ddcinstm3(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::uint8_t* source, const std::int32_t* source_length,
                         const std::int32_t* descriptor) {
  ddcinstm3_c(status, *id, *mode, source, *source_length, descriptor);
}

TAVIK_API void ddstostm1_c(std::int32_t* status, std::int32_t id, std::int32_t mode, const std::int32_t* program,
                           const std::int32_t* descriptor, const std::uint8_t* source, std::int32_t source_length) {
  // Word 0 of the status is an input here: a positive value asks for a re-store, and zero or less
  // means a first store.
  const std::int32_t restore = std::max(status[0], 0);
  stex::execute(status, true, [&](std::int32_t*) {
    return stmts::store_statement(status[1], restore, id, mode, program, descriptor, source, source_length);
  });
}
TAVIK_API void ddstostm1(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::int32_t* program, const std::int32_t* descriptor, const std::uint8_t* source,
                         const std::int32_t* source_length) {
  ddstostm1_c(status, *id, *mode, program, descriptor, source, *source_length);
}

TAVIK_API void ddstosd1_c(std::int32_t* status, std::int32_t statement, std::int32_t mode, std::int32_t use_sequence,
                          std::int32_t use_level, std::int32_t routine, const std::int32_t* program) {
  // The mode is checked here because store_routine_use does not do so; its other caller,
  // record_routines, passes first_mode.
  stex::execute(status, mode >= stmts::first_mode && mode <= stmts::last_mode, [&](std::int32_t*) {
    return stmts::store_routine_use(status[1], statement, mode, use_sequence, use_level, routine, program);
  });
}
TAVIK_API void ddstosd1(std::int32_t* status, const std::int32_t* statement, const std::int32_t* mode,
                        const std::int32_t* use_sequence, const std::int32_t* use_level, const std::int32_t* routine,
                        const std::int32_t* program) {
  ddstosd1_c(status, *statement, *mode, *use_sequence, *use_level, *routine, program);
}

TAVIK_API void ddremstm1_c(std::int32_t* status, std::int32_t id, const std::uint8_t* schema,
                           std::int32_t schema_length, const std::int32_t* restrict_flag) {
  namespace sn = tavik::dictionary::ddwork::slot_number;
  // A session found a published statement by the text of its EXECUTE STATEMENT, which
  // names it as the session spelt it; once one is removed, no such entry may match again.
  bool removed = false;
  // With an id one statement is removed, and the schema and the restrict flag are not looked at.
  // With id 0 the statements of the schema are removed.
  if (id != 0) {
    stpr::Call call(status, sn::remove_statement, stmts::remove_image);
    removed = call.integer(1, id).null(2).null(4).run() == 0;
  } else {
    // One run a statement, each seeing what the runs before it removed, until the schema
    // holds none (1).
    const auto s = stmts::schema_argument(schema, schema_length);
    while (true) {
      stpr::Call call(status, sn::remove_statement, stmts::remove_image);
      // An unreadable or empty schema name is refused on the first pass, before anything is
      // removed.
      if (!stpr::accept(call, s.has_value() && !s->empty())) break;
      call.null(1).varying(2, *s);
      if (restrict_flag != nullptr) {
        call.integer(4, *restrict_flag);
      } else {
        call.null(4);
      }
      if (call.run() != 0) break;
      removed = true;
    }
  }
  // Done once after the loop, and also when a later run failed, since the statements removed
  // before it are gone from the catalog either way.
  if (removed) tavik::services::stmtpool::outdate_sql_entries();
}
TAVIK_API void ddremstm1(std::int32_t* status, const std::int32_t* id, const std::uint8_t* schema,
                         const std::int32_t* schema_length, const std::int32_t* restrict_flag) {
  ddremstm1_c(status, *id, schema, *schema_length, restrict_flag);
}

// --- Readers -------------------------------------------------------------------------------------

TAVIK_API void ddgetstmlen2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                              const std::uint8_t* name, std::int32_t name_length, std::int32_t* id,
                              std::int32_t* source_length, std::int32_t* modes) {
  // The call is set up before the names are checked, because a refusal is reported through it.
  stpr::Call call(status, tavik::dictionary::ddwork::slot_number::statement_length, stmts::length_image);
  const auto s = stpr::name_of(schema, schema_length);
  const auto n = stpr::name_of(name, name_length);
  if (!stpr::accept(call, s.has_value() && n.has_value())) return;
  // The name whose rights apply.
  std::array<std::uint8_t, stex::name_bytes> rights{};
  std::int32_t rights_length = 0;
  // A separate status block keeps the result of this lookup out of the caller's status until
  // finish() reports it.
  std::array<std::int32_t, 2> who{0, status[1]};
  ddlus2(who.data(), rights.data(), &rights_length);
  if (who[0] != 0) {
    call.finish(who[0]);
    return;
  }
  const stpr::Bytes rights_name(rights.data(), static_cast<std::size_t>(rights_length));
  // Without a schema the name whose rights apply also serves as the schema.
  call.varying(1, s->empty() ? rights_name : *s).varying(3, *n).varying(5, rights_name);
  // The three results are written on success alone, with 0 for a null.
  if (call.run() != 0) return;
  *id = call.integer(1).value_or(0);
  *source_length = call.integer(2).value_or(0);
  *modes = call.integer(3).value_or(0);
}
TAVIK_API void ddgetstmlen2(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                            const std::uint8_t* name, const std::int32_t* name_length, std::int32_t* id,
                            std::int32_t* source_length, std::int32_t* modes) {
  ddgetstmlen2_c(status, schema, *schema_length, name, *name_length, id, source_length, modes);
}

TAVIK_API void ddgetstmsou2_c(std::int32_t* status, std::int32_t id, std::uint8_t* target, std::int32_t length) {
  namespace lt = stpr::long_text;
  const std::int32_t usr = status[1];
  // The length counts characters, so the target needs length times national_bytes bytes. A null
  // target is accepted for length 0, which then succeeds without a read.
  if (length < 0 || (length > 0 && target == nullptr)) {
    status[0] = stpr::code::invalid_parameter;
    return;
  }
  std::int32_t done = 0;
  // Stored pieces are numbered from 1 and need not be full: the loop goes on by the characters
  // received, not by a fixed step.
  for (std::int32_t sequence = 1; done < length; ++sequence) {
    std::array<std::int32_t, 2> s{0, usr};
    stpr::Call call(s.data(), tavik::dictionary::ddwork::slot_number::statement_source, stmts::source_image);
    call.integer(1, id).integer(2, sequence);
    if (const std::int32_t r = call.run(); r != 0) {
      status[0] = r;
      return;
    }
    // The raw column has one indicator byte in front of its characters, with 0xFF for null. That
    // is why the copy below starts at byte 1 and the size check adds 1.
    const std::span<const std::uint8_t> stored = call.raw(1);
    // The stored count is held between 0 and the size of a piece before it is used for copying.
    const std::int32_t characters = std::clamp(call.integer(2).value_or(0), 0, lt::piece_characters);
    const std::int32_t taken = std::min(characters, length - done);
    // A piece that adds no characters must end the read, or the loop would never reach its length.
    // A piece whose bytes fall short of its count is refused as well, so the copy stays inside the
    // stored bytes.
    if (stored.empty() || stored[0] == 0xFF || taken == 0 ||
        stored.size() < static_cast<std::size_t>(1 + taken * stmts::national_bytes)) {
      status[0] = stpr::code::inconsistent;
      return;
    }
    std::copy_n(stored.begin() + 1, taken * stmts::national_bytes, target + done * stmts::national_bytes);
    done += taken;
  }
  status[0] = 0;
}
TAVIK_API void ddgetstmsou2(std::int32_t* status, const std::int32_t* id, std::uint8_t* target,
                            const std::int32_t* length) {
  ddgetstmsou2_c(status, *id, target, *length);
}

TAVIK_API void ddgetstm1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                           const std::uint8_t* name, std::int32_t name_length, std::int32_t mode, std::int32_t piece,
                           std::int32_t id, std::int32_t* results, std::uint8_t* descriptor_piece,
                           std::uint8_t* program_piece) {
  const auto s = stpr::name_of(schema, schema_length);
  // The name counts for piece 0 only, the lookup by name. For later pieces it is taken as empty,
  // whatever the caller passed, and the id identifies the statement.
  const auto n = stpr::name_of(name, piece == 0 ? name_length : 0);
  if (!s || !n || piece < 0) {
    status[0] = stpr::code::invalid_parameter;
    return;
  }
  status[0] = stmts::read_statement(status, *s, *n, mode, piece, id, results, descriptor_piece, program_piece);
}

TAVIK_API void ddgetstm1(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                         const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* mode,
                         const std::int32_t* piece, const std::int32_t* id, std::int32_t* results,
                         std::uint8_t* descriptor_piece, std::uint8_t* program_piece) {
  ddgetstm1_c(status, schema, *schema_length, name, *name_length, *mode, *piece, *id, results, descriptor_piece,
              program_piece);
}

TAVIK_API void ddgetsd1_c(std::int32_t* status, std::int32_t statement, std::int32_t routine, std::int32_t number,
                          std::int32_t mode, std::int32_t* results, std::uint8_t* program_piece) {
  status[0] = stmts::read_routine(status, statement, routine, number, mode, results, program_piece);
}
TAVIK_API void ddgetsd1(std::int32_t* status, const std::int32_t* statement, const std::int32_t* routine,
                        const std::int32_t* number, const std::int32_t* mode, std::int32_t* results,
                        std::uint8_t* program_piece) {
  ddgetsd1_c(status, *statement, *routine, *number, *mode, results, program_piece);
}

TAVIK_API void ddgetstminfo3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                               const std::uint8_t* name, std::int32_t name_length, std::int32_t mode,
                               std::int32_t* id, std::int32_t* type, std::int32_t* program_length,
                               std::int32_t* descriptor_length) {
  namespace rs = stmts::statement_results;
  std::array<std::int32_t, rs::words> results{};
  std::array<std::uint8_t, stmts::piece_bytes> descriptor{};
  std::array<std::uint8_t, stmts::piece_bytes> program{};
  // Piece 0 with id 0 finds the statement by its name. The two buffers are there because the
  // reader fills them, and their contents are not used.
  ddgetstm1_c(status, schema, schema_length, name, name_length, mode, 0, 0, results.data(), descriptor.data(),
              program.data());
  // The reader's codes for a wrong mode or version become the ones this entry gives out, and other
  // positive results become not_found. Negative errors pass unchanged, and the four outputs are
  // written for 0 alone.
  switch (status[0]) {
    case 0:
      *id = results[rs::id];
      *type = results[rs::type];
      *program_length = results[rs::program_length];
      *descriptor_length = results[rs::descriptor_length];
      break;
    case stmts::code::not_in_mode:
      status[0] = stmts::code::info_not_in_mode;
      break;
    case stmts::code::other_version:
      status[0] = stmts::code::info_other_version;
      break;
    default:
      if (status[0] > 0) status[0] = stmts::code::not_found;
  }
}
TAVIK_API void ddgetstminfo3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                             const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* mode,
                             std::int32_t* id, std::int32_t* type, std::int32_t* program_length,
                             std::int32_t* descriptor_length) {
  ddgetstminfo3_c(status, schema, *schema_length, name, *name_length, *mode, id, type, program_length,
                  descriptor_length);
}

TAVIK_API void ddgetstm3_c(std::int32_t* status, std::int32_t id, std::int32_t mode, std::int32_t program_length,
                           std::int32_t descriptor_length, std::int32_t* program, std::int32_t* descriptor) {
  namespace rs = stmts::statement_results;
  std::array<std::uint8_t, stmts::piece_bytes> descriptor_piece{};
  std::array<std::uint8_t, stmts::piece_bytes> program_piece{};
  // Both areas are checked before the first read, so a refusal leaves them unwritten.
  if (!stmts::area_fits(program_length, program) || !stmts::area_fits(descriptor_length, descriptor)) {
    status[0] = stpr::code::invalid_parameter;
    return;
  }
  // Rounds up to whole pieces of the longer block: 2,500 program bytes and 800 descriptor bytes
  // give (2,500 + 999) / 1,000 = 3. Two lengths of 0 give no pieces and a status of 0.
  const std::int32_t pieces = (std::max(program_length, descriptor_length) + stmts::piece_bytes - 1) / stmts::piece_bytes;
  for (std::int32_t n = 1; n <= pieces; ++n) {
    std::array<std::int32_t, rs::words> results{};
    ddgetstm1_c(status, nullptr, 0, nullptr, 0, mode, n, id, results.data(), descriptor_piece.data(),
                program_piece.data());
    if (status[0] != 0) {
      // A positive result means that no such piece is stored, which here counts as the statement
      // not being found. The areas may already hold earlier pieces.
      if (status[0] > 0) status[0] = stmts::code::not_found;
      return;
    }
    const std::int32_t at = (n - 1) * stmts::piece_bytes;
    for (const auto& [length, area, piece] : {std::tuple{program_length, program, &program_piece},
                                              std::tuple{descriptor_length, descriptor, &descriptor_piece}}) {
      // The shorter block may be complete already: with 800 descriptor bytes, piece 2 starts at
      // 1,000 and leaves the descriptor alone.
      if (at < length) {
        stmts::put_stored(area, at, stpr::Bytes(*piece).first(
                                        static_cast<std::size_t>(std::min(stmts::piece_bytes, length - at))));
      }
    }
  }
  status[0] = 0;
}
TAVIK_API void ddgetstm3(std::int32_t* status, const std::int32_t* id, const std::int32_t* mode,
                         const std::int32_t* program_length, const std::int32_t* descriptor_length,
                         std::int32_t* program, std::int32_t* descriptor) {
  ddgetstm3_c(status, *id, *mode, *program_length, *descriptor_length, program, descriptor);
}

TAVIK_API void ddgetsdrefinfo3_c(std::int32_t* status, std::int32_t statement, std::int32_t mode,
                                 std::int32_t use_sequence, std::int32_t* level, std::int32_t* routine,
                                 std::int32_t* program_length) {
  namespace rr = stmts::routine_results;
  std::array<std::int32_t, rr::words> results{};
  std::array<std::uint8_t, stmts::piece_bytes> piece{};
  // Routine 0 with a statement asks for a use by its sequence. The program piece that comes with
  // it is dropped, as its length is what the caller needs.
  ddgetsd1_c(status, statement, 0, use_sequence, mode, results.data(), piece.data());
  if (status[0] != 0) return;
  *level = results[rr::level];
  *routine = results[rr::routine];
  *program_length = results[rr::program_length];
}
TAVIK_API void ddgetsdrefinfo3(std::int32_t* status, const std::int32_t* statement, const std::int32_t* mode,
                               const std::int32_t* use_sequence, std::int32_t* level, std::int32_t* routine,
                               std::int32_t* program_length) {
  ddgetsdrefinfo3_c(status, *statement, *mode, *use_sequence, level, routine, program_length);
}

TAVIK_API void ddgetsdref3_c(std::int32_t* status, std::int32_t routine, std::int32_t mode,
                             std::int32_t program_length, std::int32_t* program) {
  namespace rr = stmts::routine_results;
  if (!stmts::area_fits(program_length, program)) {
    status[0] = stpr::code::invalid_parameter;
    return;
  }
  // Statement 0 with a routine asks for the program by piece number. Unlike ddgetstm3_c, this
  // passes a positive result on as it is.
  status[0] = stmts::read_pieces(program_length, program, [&](std::int32_t n, std::uint8_t* piece) {
    std::array<std::int32_t, rr::words> results{};
    ddgetsd1_c(status, 0, routine, n, mode, results.data(), piece);
    return status[0];
  });
}
TAVIK_API void ddgetsdref3(std::int32_t* status, const std::int32_t* routine, const std::int32_t* mode,
                           const std::int32_t* program_length, std::int32_t* program) {
  ddgetsdref3_c(status, *routine, *mode, *program_length, program);
}

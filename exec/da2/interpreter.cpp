// The MAE interpreter: entry, the dispatch loop, the ends of a run, error recording, the
// cancel and yield checks and the rebuilt older instructions (see interpreter.h, run.h).
//
// The loop keeps the position in a local and runs the short instructions in its own body;
// everything that writes the result vector (errors, exits, warnings) leaves the loop's fast
// path by setting the position to 1, where BEG reports the run's end.
#include "exec/da2/interpreter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "exec/da2/function_handlers.h"
#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/opcodes.h"
#include "exec/da2/row_access_layer.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_values.h"
#include "exec/datop2/program_check.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/tracer.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/varchar_prefix.h"

namespace tavik::exec {
namespace {

// Words of the connection and system records that other threads write or read: read and
// written without a lock, but never torn.
std::int32_t shared_load(std::int32_t& word) {
  return std::atomic_ref<std::int32_t>(word).load(std::memory_order_relaxed);
}
// Adds through plus_one, so a counter at 2147483647 goes on at -2147483648 instead of overflowing
// a signed word.
void shared_bump(std::int32_t& word) {
  std::atomic_ref<std::int32_t> w(word);
  w.store(plus_one(w.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

// Null while dbdyn2 is not set, so callers test the result before they count into the record.
std::int32_t* system_record() { return dbdyn2 != nullptr ? pool_record(sql_pool_system_record(dbdyn2)) : nullptr; }

// --- Handlers by opcode ------------------------------------------------------------------------
// Families whose handlers come with later work: the instruction stops the run.
void not_built(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  // No action is set here: daerr2_c records the code and puts the counter at 1, and BEG then turns
  // the record into the run's error end.
  daerr2_c(instruction, data_area, pc, err::not_implemented);
}
void invalid_opcode(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  daerr2_c(instruction, data_area, pc, err_invalid_program);
}
// Declared ahead of its body because the handler table takes its address, while the body itself
// looks up the table through handler_of.
void rebuilt(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// One entry per possible low opcode word; words beyond the table are invalid too.
constexpr std::size_t handler_slots = 256;
// Fills the table in three passes, each overriding the one before: every slot starts as
// invalid_opcode, the instruction table then marks its opcodes as rebuilt or not_built, and the
// list of handlers goes on top. The order matters, since an earlier pass run later would wipe out
// real handlers. Opcodes that the dispatch loop runs itself can keep not_built here, because the
// loop's own case catches them before the table is asked.
constexpr std::array<Handler*, handler_slots> make_handler_table() {
  std::array<Handler*, handler_slots> t{};
  t.fill(invalid_opcode);
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    switch (instruction_info(op).execution) {
      // A refused opcode keeps invalid_opcode from the fill, so at run time it ends like a word
      // that is no opcode at all.
      case Execution::refused: break;
      case Execution::rebuilt: t[static_cast<std::size_t>(op)] = rebuilt; break;
      default: t[static_cast<std::size_t>(op)] = not_built; break;
    }
  }
  // A new handler needs its entry here. Without one, an opcode that reaches the table stops the
  // run with not_implemented, or as an invalid program when its row says refused.
  const std::pair<std::int32_t, Handler*> built[] = {
      {op::add, daari2}, {op::sub, daari2}, {op::mul, daari2}, {op::div, dadiv2}, {op::cin, dacin2},
      {op::cni, dacni2}, {op::mv2, damv22}, {op::dta, dadta2}, {op::dtc, dadtc2}, {op::dtd, dadtd2},
      {op::dtt, dadtt2}, {op::cbf, dacbf2}, {op::cbt, dacbt2}, {op::cnf, dacnf2}, {op::cnt, dacnt2},
      {op::ipr, daipr2}, {op::agb, daagb2},
      // Character, national character and collation-aware string handlers (RMC and IMC run
      // in the loop: they need the data area's size).
      {known_opcode("SUS"), dasus2}, {known_opcode("PST"), dapst2}, {known_opcode("REP"), darep2},
      {known_opcode("TAL"), datal2}, {known_opcode("CHL"), dachl2}, {known_opcode("ASC"), daasc2},
      {known_opcode("CHR"), dachr2}, {known_opcode("SNX"), dasnx2}, {known_opcode("TCH"), datch2},
      {known_opcode("THC"), dathc2}, {known_opcode("TRL"), datrl2}, {known_opcode("COC"), dacoc2},
      {known_opcode("COV"), dacov2}, {known_opcode("MTV"), damtv2}, {known_opcode("MVW"), damvw2},
      {known_opcode("MPV"), dampv2}, {known_opcode("MPW"), dampw2}, {known_opcode("MTP"), damtp2},
      {known_opcode("MTW"), damtw2}, {known_opcode("CCU"), daccu2}, {known_opcode("CCW"), daccw2},
      {known_opcode("CUC"), dacuc2}, {known_opcode("CUW"), dacuw2}, {known_opcode("MTU"), damtu2},
      {known_opcode("MUV"), damuv2}, {known_opcode("MUS"), damus2}, {known_opcode("MUW"), damuw2},
      {known_opcode("CCN"), daccn2}, {known_opcode("CNC"), dacnc2}, {known_opcode("IFU"), daifu2},
      {known_opcode("UFI"), daufi2}, {known_opcode("USU"), dausu2}, {known_opcode("PSU"), dapsu2},
      {known_opcode("REU"), dareu2}, {known_opcode("TAU"), datau2}, {known_opcode("UNL"), daunl2},
      {known_opcode("VDT"), davdt2}, {known_opcode("CXF"), dacxf2}, {known_opcode("CXT"), dacxt2},
      {known_opcode("MXF"), damxf2}, {known_opcode("MXT"), damxt2}, {known_opcode("RMX"), darmx2},
      {known_opcode("IMX"), daimx2},
      {known_opcode("POX"), dapox2}, {known_opcode("RPX"), darpx2}, {known_opcode("TRX"), datrx2},
      {known_opcode("ULX"), daulx2}, {known_opcode("APX"), daapx2},
      // Numeric, datetime, set-function, key-bound and LOB handlers (AGH, ILB, CC2, CN2 and RP2 run
      // in the loop: they need the run).
      {known_opcode("MOD"), damod2}, {known_opcode("NFC"), danfc2}, {known_opcode("TRN"), datrn2},
      {known_opcode("TRU"), datru2}, {known_opcode("TRG"), datrg2}, {known_opcode("TRT"), datrt2},
      {known_opcode("SRS"), dasrs2}, {known_opcode("SIV"), dasiv2}, {known_opcode("SDV"), dasdv2},
      {known_opcode("SZV"), daszv2}, {known_opcode("TDC"), datdc2}, {known_opcode("TCD"), datcd2},
      {known_opcode("TDD"), datdd2}, {known_opcode("TDN"), datdn2}, {known_opcode("TND"), datnd2},
      {known_opcode("DTW"), dadtw2}, {known_opcode("SFB"), dasfb2}, {known_opcode("SFH"), dasfh2},
      {known_opcode("SFE"), dasfe2}, {known_opcode("SVB"), dasvb2}, {known_opcode("SVH"), dasvh2},
      {known_opcode("SVE"), dasve2}, {known_opcode("SBX"), dasbx2}, {known_opcode("SHX"), dashx2},
      {known_opcode("SEX"), dasex2}, {known_opcode("SBF"), dasbf2}, {known_opcode("SBT"), dasbt2},
      {known_opcode("SNF"), dasnf2}, {known_opcode("SNT"), dasnt2}, {known_opcode("SPF"), daspf2},
      {known_opcode("SPT"), daspt2}, {known_opcode("SXF"), dasxf2}, {known_opcode("SXT"), dasxt2},
      {known_opcode("CPF"), dacpf2}, {known_opcode("CPT"), dacpt2}, {known_opcode("SKP"), daskp2},
      {known_opcode("ISN"), daisn2}, {known_opcode("ISP"), daisp2}, {known_opcode("MLO"), damlo2},
  };
  for (const auto& [op, handler] : built) t[static_cast<std::size_t>(op)] = handler;
  return t;
}
constexpr std::array<Handler*, handler_slots> handler_table = make_handler_table();

// The cast to unsigned lets one comparison cover both ends of the range: word 300 is beyond the
// 256 slots, and -1 becomes 4294967295 and is beyond them as well.
Handler* handler_of(std::int32_t word) {
  const auto slot = static_cast<std::uint32_t>(word);
  return slot < handler_slots ? handler_table[slot] : invalid_opcode;
}

// --- Rebuilt older instructions ------------------------------------------------------------------
// One word of an image: operand k of the older instruction, operand k less 1, or a fixed word.
struct Piece {
  enum Kind : std::uint8_t { operand, operand_less_one, fixed } kind;
  std::int32_t value;
};
constexpr Piece o(std::int32_t k) { return {Piece::operand, k}; }
constexpr Piece m(std::int32_t k) { return {Piece::operand_less_one, k}; }
constexpr Piece f(std::int32_t v) { return {Piece::fixed, v}; }

// words[k - 1] gives image word k, and the list must cover the extended instruction's whole length
// less the opcode. A place left out is value-initialized to operand 0, which would put the opcode
// word itself into the image, so a recipe that is too short does not fail by itself.
struct Recipe {
  std::int32_t older;
  std::array<Piece, 14> words;  // image words 1.. (the extended instruction's operands)
  bool moves_warning_resume;    // a warning exit's RVEC_PC moves to the older end as well
};

// 1 and 3 are the character kind of the extended instruction: CHAR and NCHAR.
constexpr std::array<Recipe, 29> recipes = {{
    {known_opcode("APC"), {o(1), o(2), f(-1), o(3), o(4), f(-1), f(1)}, false},
    {known_opcode("ACV"), {o(1), o(2), o(3), o(4), o(5), o(6), f(1)}, false},
    {known_opcode("AUV"), {o(1), o(2), o(3), o(4), o(5), o(6), f(3)}, false},
    {known_opcode("MCF"), {o(1), o(2), o(3), f(-1), o(4), f(1), f(0), o(5)}, false},
    {known_opcode("MCT"), {o(1), o(2), o(3), f(-1), o(4), f(1), f(0), o(5)}, false},
    {known_opcode("MVF"), {o(1), o(2), o(3), o(4), o(5), f(1), f(0), o(6)}, false},
    {known_opcode("MVT"), {o(1), o(2), o(3), o(4), o(5), f(1), f(0), o(6)}, false},
    {known_opcode("MUF"), {o(1), o(2), o(3), o(4), o(5), f(3), f(0), o(6)}, false},
    {known_opcode("MUT"), {o(1), o(2), o(3), o(4), o(5), f(3), f(0), o(6)}, false},
    {known_opcode("CUF"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), f(3), f(0), o(8)}, false},
    {known_opcode("CUT"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), f(3), f(0), o(8)}, false},
    {known_opcode("SCF"), {o(1), o(2), o(3), o(4), o(5), f(1), f(0), o(6), o(7)}, false},
    {known_opcode("SCT"), {o(1), o(2), o(3), o(4), o(5), f(1), f(0), o(6), o(7)}, false},
    {known_opcode("SUF"), {o(1), o(2), o(3), o(4), o(5), f(3), f(0), o(6), o(7)}, false},
    {known_opcode("SUT"), {o(1), o(2), o(3), o(4), o(5), f(3), f(0), o(6), o(7)}, false},
    {known_opcode("IMV"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), o(9), f(1)}, false},
    {known_opcode("IMU"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), o(9), f(3)}, false},
    {known_opcode("RMV"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), o(9), f(1)}, false},
    {known_opcode("RMU"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), o(9), f(3)}, false},
    {known_opcode("POS"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), f(1), f(0)}, false},
    {known_opcode("POU"), {o(1), o(2), o(3), o(4), o(5), o(6), o(7), o(8), f(3), f(0)}, false},
    {known_opcode("RPL"), {o(3), o(4), o(5), o(6), o(7), o(8), o(9), o(10), o(11), o(12), o(13), o(14), f(1), o(1)}, false},
    {known_opcode("RPU"), {o(3), o(4), o(5), o(6), o(7), o(8), o(9), o(10), o(11), o(12), o(13), o(14), f(3), o(1)}, false},
    {known_opcode("SCH"), {o(1), o(4), o(5), o(6), m(7), f(-1), o(8), m(9), f(-1), f(1), o(2)}, false},
    {known_opcode("SOH"), {o(1), o(4), o(5), o(6), m(7), o(8), o(9), m(10), o(11), f(1), o(2)}, false},
    {op::tlu, {o(1), o(2), o(3), o(4), f(3)}, true},
    {known_opcode("TRM"), {o(1), o(4), f(1), f(-1), o(5), o(6), o(7), f(1), o(2)}, false},
    {known_opcode("TRV"), {o(1), o(4), o(5), o(6), o(7), o(8), o(9), f(1), o(2)}, false},
    {known_opcode("TVU"), {o(1), o(4), o(5), o(6), o(7), o(8), o(9), f(3), o(2)}, false},
}};
// One recipe for each rebuilt row of the instruction table.
static_assert(std::all_of(recipes.begin(), recipes.end(), [](const Recipe& r) {
  return instruction_info(r.older).execution == Execution::rebuilt;
}));
// Together with the check above, this makes the build fail when a row is marked rebuilt without a
// recipe being added, provided no opcode is listed twice. The lookups in rebuild_image and
// run_rebuilt lean on it, as they use the recipe without a null test.
static_assert([] {
  std::size_t rows = 0;
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) rows += instruction_info(op).execution == Execution::rebuilt;
  return rows;
}() == recipes.size());

// Null for an opcode that is not rebuilt. The callers dereference the result at once, so they may
// be given rebuilt opcodes only.
const Recipe* recipe_of(std::int32_t op) {
  for (const Recipe& r : recipes) {
    if (r.older == op) return &r;
  }
  return nullptr;
}

// The extended handler comes from the same table, so an older instruction whose extended form has
// no handler there stops with not_implemented like the extended one would.
void rebuilt(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  run_rebuilt(instruction, data_area, pc, handler_of(instruction_info(instruction[0]).rebuilt_as));
}

// --- Inline instructions -------------------------------------------------------------------------
// A service exit: the action, its argument and the resume position, then a normal finish.
void service_exit(Run& run, std::int32_t action, std::int32_t arg, std::int32_t resume) {
  // The resume position has to be in the result vector before finish: daprc2 takes the caller's
  // counter from rvec::pc, not from run.pc. If finish finds an error left by the row layer,
  // stop_at_beg overwrites all three words and the service is not asked for.
  run.rvec(rvec::action) = action;
  run.rvec(rvec::arg) = arg;
  run.rvec(rvec::pc) = resume;
  finish(run);
}

// BEG reached at run time: an error, a warning or the collation exit was recorded.
void stop_at_position_1(Run& run) {
  // Position 1 is reached in three ways, told apart in this order. danotfoundcollation2_c has set
  // the action to load_collation, which is a normal finish; a yield has parked an error in the
  // connection record; or the error is in the result vector itself. The collation test comes first
  // because that exit records no error code and would otherwise be taken for an invalid program.
  if (run.rvec(rvec::action) == action::load_collation) return finish(run);
  // An error parked by yield comes back here, since start_run has reset these same words in the
  // vector. Clearing the parked code afterwards makes it count once; left in place, it would
  // replace the outcome of a later run on this connection that ends at BEG.
  if (std::int32_t* c = run.connection; c != nullptr && c[cha::lv_damae2_rcode] != 0) {
    run.rvec(rvec::action) = c[cha::lv_damae2_action];
    run.rvec(rvec::rcode) = c[cha::lv_damae2_rcode];
    run.rvec(rvec::bitvec) = c[cha::lv_damae2_bitvec];
    run.rvec(rvec::arg) = c[cha::lv_damae2_arg];
    c[cha::lv_damae2_rcode] = 0;
  }
  // Still no code means that nothing was recorded: the program itself branched to position 1, or
  // the caller entered there with nothing parked. Either way it is reported as an invalid program
  // rather than as an error with code 0.
  if (run.rvec(rvec::rcode) == 0) daerr2_c(run.code, run.words, &run.pc, err_invalid_program);
  // daerr2_c leaves the action alone, and start_run has set it to end, so without this line the
  // caller would read an error as a normal end.
  run.rvec(rvec::action) = action::error;
  run.rvec(rvec::arg) = 0;
  daprc2(run.status, run.words, run.caller_pc);
}

// After a row instruction: cancel, yield or count it. True when the run returned.
bool row_interrupted(Run& run, std::int32_t pc) {
  std::int32_t* c = run.connection;
  // Compares with the keys start_run took from the request, so a cancel of another request number
  // does not match this run. Cancel is tested before yield and wins when both are set; it also
  // replaces an error that the row instruction has just recorded, because stop_at_beg writes its
  // own code over it.
  if (shared_load(c[cha::reqno_cancel]) == run.cancel_key) {
    stop_at_beg(run, err::cancel);
    return true;
  }
  if (shared_load(c[cha::interrupt_reqno]) == run.yield_key) {
    // pc is the position after the row instruction, so the resumed run does not repeat it. When
    // the instruction failed, pc is 1, and yield then parks the error for the next call.
    yield(run, pc);
    return true;
  }
  shared_bump(c[cha::dbk_count]);
  return false;
}

// JMC with a connection record, against the request layer's current words. True when the
// run returned (a yield); a cancel is recorded for JMC itself and reported at BEG.
bool checked_jump(Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  std::int32_t* c = run.connection;
  // Unlike the row instructions, which use the keys fixed at the start of the run, this reads the
  // request number and the mode again on each jump.
  const std::int32_t reqno = shared_load(c[cha::reqno]);
  const std::int32_t mode = shared_load(c[cha::interrupt_mode]);
  if (shared_load(c[cha::reqno_cancel]) == reqno && mode != interrupt_none) {
    // Recorded before the jump is added, so rvec::pc holds the position of the JMC and not its
    // target. The counter is then 1, and returning false sends the loop to BEG, which does the
    // reporting.
    daerr2_c(instruction, run.words, pc, err::cancel);
    if (std::int32_t* s = system_record()) mdrinc(&s[sys::st_cancel_count]);
    return false;
  }
  *pc += instruction[1];
  // The jump has been taken by now, so a yield below resumes at the target. Modes that do not
  // allow a yield leave before the jump is counted.
  if (mode != interrupt_cancel_and_yield) return false;
  shared_bump(c[cha::jmc_count]);
  if (shared_load(c[cha::interrupt_reqno]) != reqno) return false;
  yield(run, *pc);
  return true;
}

// --- Tracing ---------------------------------------------------------------------------------------
// The session's trace block when one of its traces is on, else null: a run without a trace
// pays one test of a local per instruction.
std::int32_t* active_trace(const Run& run) {
  const std::int32_t index = run.session[usr::traceflags];
  std::int32_t* block = pool_record(index);
  // The size is tested before the flags are read: a record shorter than trace::words would have
  // the scan below run past its end.
  if (block == nullptr || sql_pool_record_words(dbdyn2, index) < trace::words) return nullptr;
  // The flags are a run of adjacent words, r_trace to print_next inclusive, and one that is not 0
  // is enough. run_loop asks once before its first instruction, so a trace switched on later shows
  // from the next call on.
  const bool on = std::any_of(block + trace::r_trace, block + trace::print_next + 1, [](std::int32_t w) { return w != 0; });
  return on ? block : nullptr;
}

void trace_instruction(const Run& run, std::int32_t* block, std::int32_t pc) {
  std::int32_t event_log[listing::header_words] = {};
  // Positions count from 1, so the program from here to its end is size - pc + 1 words: with 100
  // words and pc 98, the three words 98, 99 and 100. The data area's size is passed in words as
  // well, hence the division by 4.
  dttrc2_c(run.code + (pc - 1), run.program.size() - pc + 1, run.words, run.program.storage().data_bytes / 4, pc,
           block, event_log);
}

}  // namespace

// --- Outcome words -------------------------------------------------------------------------------
std::int32_t OutcomeWords::read(const std::int32_t* code, std::int32_t position) const {
  // The run's own copy goes before the program's word, so a run sees the outcome it wrote itself,
  // and the program's initial value until then.
  for (const auto& [at, value] : words_) {
    if (at == position) return value;
  }
  return code[position - 1];
}

std::int32_t& OutcomeWords::slot(const std::int32_t* code, std::int32_t position) {
  for (auto& [at, value] : words_) {
    if (at == position) return value;
  }
  // The first use copies the program's word, so a handler that reads its outcome before writing
  // finds what the program holds. Use the returned reference for one handler call and no longer: a
  // later slot call may append to words_ and move the entries.
  return words_.emplace_back(position, code[position - 1]).second;
}

// --- Rebuilt instructions -------------------------------------------------------------------------
std::int32_t rebuild_image(const std::int32_t* instruction, std::int32_t* image) {
  const std::int32_t older = instruction[0];
  const Recipe* recipe = recipe_of(older);
  const std::int32_t extended_length = instruction_info(instruction_info(older).rebuilt_as).length;
  // The image keeps the older opcode, so that daerr2_c, which reads the opcode from the
  // instruction it is given, reports the instruction that is really in the program.
  image[0] = older;
  for (std::int32_t k = 1; k < extended_length; ++k) {
    const Piece& p = recipe->words[static_cast<std::size_t>(k - 1)];
    // For SCH the fifth piece is m(7), so an operand 7 of 12 becomes image word 5 with the value
    // 11, while the sixth piece, f(-1), puts -1 into image word 6 whatever the instruction holds.
    image[k] = p.kind == Piece::fixed ? p.value : instruction[p.value] - (p.kind == Piece::operand_less_one ? 1 : 0);
  }
  return extended_length;
}

void run_rebuilt(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, Handler* handler) {
  std::array<std::int32_t, image_words> image{};
  const std::int32_t extended_length = rebuild_image(instruction, image.data());
  const std::int32_t older_length = instruction_info(instruction[0]).length;
  // Kept before the call, because the handler overwrites the counter and the ends below are
  // reckoned from the instruction's own position.
  const std::int32_t position = *pc;
  handler(image.data(), data_area, pc);
  // The handler works on the image and steps over the extended length, but the program holds the
  // shorter or longer older instruction. With lengths 9 and 7 at position 40, the handler leaves
  // 49 and the next instruction is at 47. The 1 left after an error cannot equal such an end and
  // stays.
  if (*pc == position + extended_length) *pc = position + older_length;
  // Here the handler may also have stored a resume position for a warning exit, which the caller
  // would take from the result vector, so it needs the same correction. An error stores the
  // instruction's own position there, which does not match.
  if (recipe_of(instruction[0])->moves_warning_resume && data_area[rvec::pc] == position + extended_length) {
    data_area[rvec::pc] = position + older_length;
  }
}

// --- Ends of a run -------------------------------------------------------------------------------
void stop_at_beg(Run& run, std::int32_t code) {
  // The counter goes to 1 first, so the error is recorded with position 1 and the program's first
  // opcode rather than with the instruction that happened to be running. Whatever code and action
  // the vector held before are overwritten.
  run.pc = 1;
  daerr2_c(run.code, run.words, &run.pc, code);
  run.rvec(rvec::action) = action::error;
  run.rvec(rvec::arg) = 0;
  daprc2(run.status, run.words, run.caller_pc);
}

void finish(Run& run) {
  // The row layer is ended before the result is copied out, because ending it can itself leave an
  // error: a negative TRV_COND turns the normal finish into an error end, while 0 or a positive
  // value lets it stand.
  row_access_layer().duetc1_c(run.session, run.thread);
  if (const std::int32_t left = run.session[usr::trv_cond]; left < 0) return stop_at_beg(run, left);
  daprc2(run.status, run.words, run.caller_pc);
}

void yield(Run& run, std::int32_t position) {
  row_access_layer().duetc1_c(run.session, run.thread);
  if (const std::int32_t left = run.session[usr::trv_cond]; left < 0) return stop_at_beg(run, left);
  // Only the first status word is written and the result vector is not copied, so the caller
  // learns of a yield from the status and resumes through its counter, set below to the position
  // handed in.
  run.status[0] = err::yield;
  if (std::int32_t* s = system_record()) shared_bump(s[sys::requeue_count]);
  *run.caller_pc = position;
  if (position == 1) {
    // The next call resets the result vector; its BEG restores and reports the error.
    std::int32_t* c = run.connection;
    // These are the four words start_run resets; without the copies the error would be gone when
    // the run is resumed. The connection needs no null test, because the callers of yield in the
    // row check and in the checked jump have one already.
    c[cha::lv_damae2_action] = run.rvec(rvec::action);
    c[cha::lv_damae2_rcode] = run.rvec(rvec::rcode);
    c[cha::lv_damae2_bitvec] = run.rvec(rvec::bitvec);
    c[cha::lv_damae2_arg] = run.rvec(rvec::arg);
  }
}

// --- Entry ------------------------------------------------------------------------------------------
Run::Run(const MaeProgram& p, std::int32_t* status_record, std::int32_t* data_area, std::int32_t* counter,
         const std::uint8_t* name, std::int32_t* session_record)
    : program(p),
      code(p.code()),
      words(data_area),
      bytes(reinterpret_cast<std::uint8_t*>(data_area)),
      status(status_record),
      caller_pc(counter),
      user_name(name),
      session(session_record) {}

bool start_run(Run& run) {
  // Every error path goes to position 1 and counts on finding BEG there, so a program that starts
  // with anything else is turned away before the loop. False means that the outcome is already in
  // the caller's status and counter.
  if (run.code[0] != op::beg) {
    run.pc = 1;
    daerr2_c(run.code, run.words, &run.pc, err::invalid_program);
    run.rvec(rvec::action) = action::error;
    run.rvec(rvec::arg) = 0;
    daprc2(run.status, run.words, run.caller_pc);
    return false;
  }
  run.pc = *run.caller_pc;
  // The result vector lives in the data area and still holds the last call's outcome, so an old
  // error code would otherwise be reported at BEG. The action starts as end, and whatever ends the
  // run in another way has to set it.
  run.rvec(rvec::action) = action::end;
  run.rvec(rvec::rcode) = 0;
  run.rvec(rvec::bitvec) = 0;
  run.rvec(rvec::arg) = 0;
  // The constant area is where the program was checked to have it.
  if (run.program.storage().constant_word != 0) run.words[constant_area_word] = run.program.storage().constant_word;
  // May be null. The run then has no cancel or yield check and no place for a parked error, and
  // each use in the loop tests for it.
  run.connection = pool_record(run.session[usr::cha]);
  if (std::int32_t* c = run.connection) {
    const std::int32_t mode = shared_load(c[cha::interrupt_mode]);
    const std::int32_t reqno = shared_load(c[cha::reqno]);
    // -1 stands for a check that the mode does not allow. With request 57 in cancel-only mode the
    // cancel key is 57 and the yield key -1; in cancel-and-yield mode both are 57.
    run.cancel_key = mode == interrupt_cancel_and_yield || mode == interrupt_cancel_only ? reqno : -1;
    run.yield_key = mode == interrupt_cancel_and_yield ? reqno : -1;
  }
  std::int32_t thread_status[2] = {0, -1};
  mdrthg_c(thread_status, &run.thread, 1);
  if (thread_status[0] != 0) {
    stop_at_beg(run, err::thread_init);
    return false;
  }
  row_access_layer().duitc1_c(run.thread);
  // A resume position that starts no instruction is reported like an invalid opcode.
  if (!run.program.is_instruction_start(run.pc)) {
    run.pc = 1;
    // True is returned all the same: with the error recorded and the counter at 1, the loop's
    // first instruction is BEG, which reports it.
    daerr2_c(run.code, run.words, &run.pc, err_invalid_program);
  }
  return true;
}

// --- The dispatch loop -------------------------------------------------------------------------------
void run_loop(Run& run) {
  const std::int32_t* const code = run.code;
  std::int32_t* const words = run.words;
  std::uint8_t* const bytes = run.bytes;
  // The local is the counter that counts during the loop, and run.pc is brought up to date only on
  // the way out. A case that leaves the loop stores it first, and one that calls a handler passes
  // the local's address.
  std::int32_t pc = run.pc;
  std::int32_t* const trace_block = active_trace(run);
  for (;;) {
    // Positions count from 1. Nothing here holds pc to the program's size: each instruction has to
    // leave it at the start of another.
    const std::int32_t* const ins = code + (pc - 1);
    if (trace_block != nullptr) [[unlikely]] trace_instruction(run, trace_block, pc);
    const std::int32_t op = ins[0];
    switch (op) {
      // Program control.
      case op::beg:
        run.pc = pc;
        return stop_at_position_1(run);
      case op::end:
        run.rvec(rvec::rcode) = ins[1];
        run.rvec(rvec::return_status) = ins[1] == 1 ? return_status::end_one : return_status::end_other;
        run.pc = pc;
        // Resume position 0 goes to the caller's counter, as there is nothing left to continue
        // with.
        return service_exit(run, action::end, run.rvec(rvec::arg), 0);
      case op::exi:
      case op::exn: {
        const bool exn = op == op::exn;
        run.rvec(rvec::rcode) = exn ? 1 : 0;
        run.rvec(rvec::return_status) = exn ? return_status::exn : return_status::exi;
        run.pc = pc;
        // The operand is relative to this instruction, so the next call continues at pc + ins[1].
        return service_exit(run, action::suspend, run.rvec(rvec::arg), pc + ins[1]);
      }

      // Moves.
      case op::mvc:
        // With dn 5 and sn 3, four bytes are moved, the indicator and three of data, and the last
        // two of the target's six are filled.
        move_padded(bytes, ins, dscsp2_byte(sp::blank_byte));
        pc += instruction_info(op::mvc).length;
        break;
      case op::mvp:
        move_padded(bytes, ins, dscsp2_byte(sp::zero_fill_byte));
        pc += instruction_info(op::mvp).length;
        break;
      case op::mvb:
        // The test keeps a length of 0 or below from becoming a huge size_t in the cast. memmove
        // is used because the two places may overlap.
        if (ins[3] > 0) std::memmove(bytes + ins[1], bytes + ins[2], static_cast<std::size_t>(ins[3]));
        pc += instruction_info(op::mvb).length;
        break;
      case op::snv:
        if (ins[2] > 0) std::memset(bytes + ins[1], dscsp2_byte(sp::null_fill_byte), static_cast<std::size_t>(ins[2]));
        pc += instruction_info(op::snv).length;
        break;
      case op::mvn: {
        const std::int32_t target[3] = {ins[1], ins[2], -1};
        const std::int32_t source[3] = {ins[3], ins[4], -1};
        std::int32_t status = 0;
        mdrmvx(&status, bytes, target, bytes, source);
        // A status of -1 still counts as done; from -2 down it is an error, and -5 for instance is
        // reported as decimal_band - 5. The counter must not have moved yet, since daerr2_c
        // records it as the failing position.
        if (status < -1) {
          daerr2_c(ins, words, &pc, err::decimal_band + status);
        } else {
          pc += instruction_info(op::mvn).length;
        }
        break;
      }
      case op::cvi:
        mdrcvi_c(bytes, ins[1], ins[2]);
        pc += instruction_info(op::cvi).length;
        break;
      case op::sic:
        words[rvec::counter] = plus_one(words[rvec::counter]);
        pc += instruction_info(op::sic).length;
        break;
      case op::mtc: run_mtc(run, ins, &pc); break;
      case op::mcw: run_mcw(run, ins, &pc); break;
      case op::muc: run_muc(run, ins, &pc); break;
      case op::sun: run_sun(run, ins, &pc); break;
      case op::uop: run_uop(run, ins, &pc); break;
      case op::sdt: run_sdt(run, ins, &pc); break;
      case op::ras: run_ras(run, ins, &pc); break;
      case op::ran: run_ran(run, ins, &pc); break;

      // Compare and branch, jumps.
      case op::ccf:
      case op::cct: {
        const bool holds = relation_holds(ins[1], mdrcmc_c(bytes, ins[2], ins[3], bytes, ins[4], ins[5]));
        // One comparison serves both opcodes: CCT branches when the relation holds (true == true)
        // and CCF when it does not (false == false). Falling through uses CCF's length for both,
        // so the two must stay equally long.
        pc += holds == (op == op::cct) ? ins[6] : instruction_info(op::ccf).length;
        break;
      }
      case op::tvf:
      case op::tvt: {
        const std::int32_t r = mdrtnv_c(bytes, ins[2]);
        const bool holds =
            dscsp2[static_cast<std::size_t>(sp::cell(sp::null_test_table, sp::indicator_classes, ins[1], r))] == 0;
        // Built like CCF and CCT: TVT branches when the null test holds, TVF when it does not.
        pc += holds == (op == op::tvt) ? ins[3] : instruction_info(op::tvf).length;
        break;
      }
      case op::jmp: pc += ins[1]; break;
      case op::jmc:
        if (run.connection == nullptr) {
          pc += ins[1];
        } else if (checked_jump(run, ins, &pc)) {
          return;
        }
        break;
      case op::tfn:
        pc += words[rvec::bitvec] == dscsu2[su::class_null_left_out] ? ins[1]
                                                                     : instruction_info(op::tfn).length;
        break;
      // Word k of an instruction at pc is at position pc + k, so operand 8 is at pc + 8: for pc 21
      // that is position 29, which slot reads as code[28], the same word as ins[8]. CC2 and CN2
      // keep their outcome in the same way.
      case op::nn2: dann22(ins, words, &pc, &run.outcomes.slot(code, pc + 8)); break;
      case op::cc2: dacc22(ins, words, &pc, &run.outcomes.slot(code, pc + 8)); break;
      case op::cn2: dacn22(ins, words, &pc, &run.outcomes.slot(code, pc + 8)); break;
      case op::rp2: key_start_from_chain(run, ins, &pc); break;

      // Compound statements and diagnostics.
      case op::bcs: run_bcs(run, ins, &pc); break;
      case op::sca: run_sca(run, ins, &pc); break;
      case op::jca: run_jca(run, ins, &pc); break;
      case op::sdc:
        run_sdc(run, ins);
        pc += instruction_info(op::sdc).length;
        break;
      case op::sdi:
        run.pc = pc;
        // Kind 1 leaves the run to have the diagnostics cleared and comes back behind the
        // instruction; the other kinds are done in the loop without an exit.
        if (ins[1] == 1) return service_exit(run, action::clear_diagnostics, words[rvec::arg], pc + 3);
        run_sdi_item(run, ins);
        pc += instruction_info(op::sdi).length;
        break;
      case op::see:
        run.pc = pc;
        // The code comes from the data word at index ins[2]. This is an error action that goes
        // through finish, so unlike an error reported at BEG it gives the caller a position behind
        // the instruction to resume at.
        words[rvec::rcode] = words[ins[2]];
        return service_exit(run, action::error, ins[1], pc + 3);

      // Service exits.
      case op::cal: run.pc = pc; return service_exit(run, action::call_routine, ins[1], pc + 2);
      case op::stm: run.pc = pc; return service_exit(run, action::statement, pc, pc + 3);
      case op::str: run.pc = pc; return service_exit(run, action::start_transaction, words[rvec::arg], pc + 1);
      case op::etr: run.pc = pc; return service_exit(run, action::end_transaction, ins[1], pc + 2);
      case op::opn: run.pc = pc; return service_exit(run, action::open_cursor, ins[1], pc + 2);
      case op::clo: run.pc = pc; return service_exit(run, action::close_cursor, ins[1], pc + 2);
      case op::ecs: run.pc = pc; return service_exit(run, action::end_compound, ins[1] + 1, pc + 2);
      case op::lea: run.pc = pc; return service_exit(run, action::leave, ins[1], pc + 2);
      case op::smk: run.pc = pc; return service_exit(run, action::set_mark, ins[1], pc + 2);
      case op::rmk: run.pc = pc; return service_exit(run, action::rollback_to_mark, ins[1], pc + 2);
      case op::seq: run.pc = pc; return service_exit(run, action::sequence, pc + 1, pc + 4);
      case op::cac: run.pc = pc; return service_exit(run, action::service_19, ins[1], pc + 2);
      case op::brk: run.pc = pc; return service_exit(run, action::debugger_break, 0, pc);
      case op::gdi: run.pc = pc; return service_exit(run, action::get_diagnostics, pc + 1, pc + 6);
      case op::gdc: run.pc = pc; return service_exit(run, action::get_diagnostics, pc + 1, pc + 7);

      // Row access. The checked ones are followed by the cancel and yield check whether
      // they succeeded, branched or failed.
      case op::ign: case op::igp: case op::lsr: case op::pfu: case op::srt: case op::rsk:
      case op::ref: case op::wfr: case op::mpr:
        run_row_instruction(run, ins, &pc);
        break;
      case op::gnr: case op::gpr: case op::gur: case op::gnx: case op::gpx: case op::gux:
      case op::ins: case op::ind: case op::upd: case op::del: case op::dla: case op::drp:
      case op::loa: case op::mrg: case op::fms:
        run_row_instruction(run, ins, &pc);
        // pc already shows how the instruction ended: its next position, a branch target, or 1
        // after an error. True means that the run has ended in a cancel or a yield.
        if (run.connection != nullptr && row_interrupted(run, pc)) return;
        break;
      case op::age: daage2_c(ins, words, &pc, run.session, run.thread); break;
      case op::agh:
        run_group_change(run, ins, &pc);
        break;
      case known_opcode("ISN"): case known_opcode("ISP"): case known_opcode("SKP"):
        // The operands are tested before the handler runs, because a handler gets no run and so
        // cannot hold its places to the data area's size.
        if (key_places_inside(run, ins)) {
          handler_of(op)(ins, words, &pc);
        } else {
          daerr2_c(ins, words, &pc, err::invalid_program);
        }
        break;
      // Called from the loop because the Handler signature has no room for the session and the
      // thread context.
      case known_opcode("ILB"): dailb2_c(ins, words, &pc, run.session, run.thread); break;
      // A run-time pattern's length prefix is data: held to the data area.
      case known_opcode("RMC"): case known_opcode("IMC"):
        str::compile_prefixed_pattern(ins, words, &pc, run.program.storage().data_bytes);
        break;

      // Handlers, rebuilt instructions and words that are no opcode.
      default: handler_of(op)(ins, words, &pc); break;
    }
  }
}

}  // namespace tavik::exec

// --- Exported routines ---------------------------------------------------------------------------------
using namespace tavik::exec;

TAVIK_API void damae2(std::int32_t* status, const MaeProgram* program, std::int32_t* data_area, std::int32_t* pc,
                      const std::uint8_t* user_name, std::int32_t* session) {
  // A Run lives for one call. What has to outlast it is in the data area, the session and the
  // connection record, and the counter is both the position to start at and the place where the
  // next one is returned.
  Run run(*program, status, data_area, pc, user_name, session);
  if (start_run(run)) run_loop(run);
}

TAVIK_API void daerr2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t code) {
  const std::int32_t op = instruction[0];
  data_area[rvec::rcode] = code;
  data_area[rvec::opcode] = op;
  // Taken before the counter is set to 1 at the end, so a caller must not have advanced it: this
  // is the position that reaches the caller through daprc2.
  data_area[rvec::pc] = *pc;
  // Row instructions report their table: operand 1 names the TDA, operand 2 for GNX and GPX.
  std::int32_t tda_operand = 0;
  std::int32_t condition_class = dscsu2[su::class_table];
  switch (op) {
    case op::ign: case op::igp: case op::gnr: case op::gpr: case op::gur: case op::lsr:
    case op::pfu: case op::loa: case op::srt: case op::agb: case op::agh: case op::age:
      tda_operand = 1;
      break;
    case op::ins: case op::upd: case op::del: case op::drp: case op::dla:
      tda_operand = 1;
      // Only for these changing instructions does a duplicate key get a class of its own; any
      // other code keeps the table class.
      if (code == err::duplicate_key || code == err::duplicate_index_key) condition_class = dscsu2[su::class_duplicate];
      break;
    case op::gnx: case op::gpx:
      tda_operand = 2;
      break;
    default:
      // Without a table operand the table words of the vector are not written and keep what they
      // held, so the class is what tells a reader not to use them.
      condition_class = dscsu2[su::class_no_table];
      break;
  }
  if (tda_operand != 0) {
    const std::int32_t w = instruction[tda_operand];
    data_area[rvec::lid] = data_area[tda::word_of(w, tda::lid)];
    data_area[rvec::seqno] = -1;
    data_area[rvec::tname] = data_area[tda::word_of(w, tda::handle_second)];
  }
  data_area[rvec::bitvec] = condition_class;
  *pc = 1;
}

TAVIK_API void danotfoundcollation2_c(std::int32_t code, std::int32_t collation, std::int32_t* data_area,
                                      const std::int32_t* instruction, std::int32_t* pc) {
  // Only a collation that is not loaded becomes a service exit; any other code is an ordinary
  // error of the instruction.
  if (code != tavik::exec::err::collation_not_loaded) return daerr2_c(instruction, data_area, pc, code);
  data_area[rvec::action] = action::load_collation;
  data_area[rvec::arg] = collation;
  // The instruction's own position is the resume position, so once the collation is loaded the
  // same instruction runs again from its start. The counter then goes to 1, where BEG sees the
  // action and finishes without an error.
  data_area[rvec::pc] = *pc;
  *pc = 1;
}

TAVIK_API void daprc2(std::int32_t* status, const std::int32_t* data_area, std::int32_t* pc) {
  // Copies the whole result vector, which starts at the data area's first word. The caller's
  // counter is then set from rvec::pc, so it is the resume position after a service exit and the
  // recorded position after an error.
  std::copy(data_area, data_area + rvec::words, status);
  *pc = data_area[rvec::pc];
}

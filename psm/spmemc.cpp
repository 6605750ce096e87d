#include "psm/spmemc.h"

#include <algorithm>
#include <array>
#include <csetjmp>

#include "compiler/front/driver/compile_driver.h"
#include "dictionary/ddwork/dd_work.h"
#include "exec/records/request_layout.h"
#include "psm/psm_records.h"
#include "psm/spcom3.h"
#include "psm/spdlk3.h"
#include "psm_tables.h"
#include "runtime/pool/sql_pool.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"
#include "types/collation/nchar_functions.h"

namespace tavik::psm {

namespace {
thread_local CompileUndo* memc_current_undo = nullptr;
// A record of the chain of kept result descriptors.
namespace memc_kept {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t block = 1;
inline constexpr std::int32_t bytes = 8;
}  // namespace memc_kept
}  // namespace

// The entry's own helpers.
std::int32_t memc_level_of(std::int32_t session);
std::uint8_t* memc_path_of(std::int32_t level);
void memc_undo(const CompileUndo& undo, std::int32_t* result);

// The session's current level, or 0 when the request names no session.
std::int32_t memc_level_of(std::int32_t session) {
  if (session <= 0 || dbdyn2 == nullptr) return 0;
  return pool_record(session)[exec::usr_block::lvl];
}

std::uint8_t* memc_path_of(std::int32_t level) {
  return reinterpret_cast<std::uint8_t*>(pool_record(level) + exec::lvl::path);
}

// After the trap: the session as it was before the compile, the pool's chunks given back.
void memc_undo(const CompileUndo& undo, std::int32_t* result) {
  for (std::int32_t block : {undo.program, undo.descriptor}) pool_free(block);
  if (undo.program != 0) result[result::program] = result[result::data_area] = 0;
  if (undo.descriptor != 0) result[result::descriptor] = 0;
  // The rollback first: ending a transaction sets the next one's mode to the session's, and
  // the mode the session had before the compile has to win.
  if (undo.transaction_begun != 0) {
    std::array<std::int32_t, 2> status{1, undo.session};
    ddetr3(status.data());
    status = {1, undo.session};
    dsetr3(status.data());
  }
  if (undo.level != 0) std::copy_n(undo.path, exec::lvl::path_bytes, memc_path_of(undo.level));
  if (undo.mode_saved != 0) {
    std::int32_t ignored = 0;
    dstpsetmode2_c(undo.session, undo.mode, &ignored);
  }
}

void undo_keep_blocks(std::int32_t program, std::int32_t descriptor) {
  if (memc_current_undo == nullptr) return;
  memc_current_undo->program = program;
  memc_current_undo->descriptor = descriptor;
}

void keep_statement_descriptor(MemPool* pool, std::int32_t block) {
  if (memc_current_undo == nullptr || block == 0) return;
  const std::int32_t r = new_record(pool, memc_kept::bytes);
  wr(pool, r, memc_kept::block, block);
  wr(pool, r, memc_kept::next, memc_current_undo->statement_descriptors);
  memc_current_undo->statement_descriptors = r;
}

void drop_statement_descriptor(MemPool* pool, std::int32_t block) {
  if (memc_current_undo == nullptr) return;
  std::int32_t* link = &memc_current_undo->statement_descriptors;
  while (*link != 0 && rd(pool, *link, memc_kept::block) != block) {
    link = address(pool, *link, memc_kept::next);
  }
  if (*link != 0) *link = free_record(pool, *link);
}

bool free_kept_statement_descriptors(MemPool* pool) {
  if (memc_current_undo == nullptr) return false;
  // The chain's own records go back with the compile pool.
  for (std::int32_t r = memc_current_undo->statement_descriptors; r != 0; r = rd(pool, r, memc_kept::next)) {
    pool_free(rd(pool, r, memc_kept::block));
  }
  memc_current_undo->statement_descriptors = 0;
  return true;
}

CompileUndo* compile_undo() { return memc_current_undo; }

void set_compile_undo(CompileUndo* undo) { memc_current_undo = undo; }

void undo_keep_mode(std::int32_t previous) {
  if (memc_current_undo == nullptr || memc_current_undo->mode_saved != 0) return;
  memc_current_undo->mode_saved = 1;
  memc_current_undo->mode = previous;
}

void undo_transaction_begun() {
  if (memc_current_undo != nullptr) memc_current_undo->transaction_begun = 1;
}

Scanner* spscn3(Scanner** handle, MemPool* pool) {
  *handle = ScnCreate(pool, &psmlex);
  return *handle;
}

Parser* spprs3(Parser** handle, MemPool* pool) {
  *handle = PrsCreate(pool, &psmgrm);
  return *handle;
}

void sphok3(Scanner* scanner, Parser* parser) {
  ScnHook(scanner, psmhook);
  ScnPrivate(scanner, reinterpret_cast<std::intptr_t>(parser));
}

std::int32_t psmhook(Scanner* scanner, std::intptr_t parser, std::int32_t token) {
  return psm_token_hook(scanner, reinterpret_cast<Parser*>(parser), token);
}

void spnor3_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t room, std::int32_t length,
              std::int32_t* result) {
  *result = normalizeToNFC(buffer + 3 * static_cast<std::ptrdiff_t>(offset), room, length);
}

}  // namespace tavik::psm

void spdis5(std::int32_t* result, const std::uint8_t* text, std::int32_t* position, const std::int32_t* length,
            const std::int32_t* parameter_types, const std::int32_t* request, const std::uint8_t* name,
            const std::int32_t* name_length) {
  if (dbdyn2 == nullptr) {
    result[tavik::psm::result::status] = tavik::psm::status_pool_exhausted;
    return;
  }
  // Everything the trap path reads lives in this frame's trivially destructible records.
  namespace psm = tavik::psm;
  // The embedded statements go through the SQL front end one by one: its memory pool takes
  // its blocks from the SQL pool for the first of them only.
  const tavik::compiler::KeptCompileBlocks kept_blocks;
  // The front end reads the description of a column they name from the catalog once for all.
  const tavik::compiler::KeptColumnDescriptions kept_columns;
  // The catalog's answers to the table and column lookups, kept for the compile.
  psm::CatalogAnswers catalog_answers;
  tavik::MemPool pool;
  psm::open_compile_pool(pool, psm::compile_chunk_words);
  psm::CompileUndo undo;
  undo.session = request[psm::request::session];
  undo.level = psm::memc_level_of(undo.session);
  if (undo.level != 0) std::copy_n(psm::memc_path_of(undo.level), tavik::exec::lvl::path_bytes, undo.path);
  psm::CompileUndo* const outer = psm::compile_undo();
  psm::set_compile_undo(&undo);
  std::int32_t* volatile words = result;
  // setjmp stands alone as the controlling expression: its value may not be stored.
  if (setjmp(pool.recovery) != 0) {
    words[psm::result::status] = psm::status_pool_exhausted;
    psm::memc_undo(undo, words);
  } else {
    std::int32_t used = 0;
    psm::spdis4(&pool, result, text + 3 * static_cast<std::ptrdiff_t>(*position), &used, *length, parameter_types, request,
           name, name_length != nullptr ? *name_length : 0);
    *position += used;
  }
  psm::set_compile_undo(outer);
  psm::set_pool_closing(&pool, false);  // the trap may have left the clean-up half-way
  psm::close_compile_pool(pool);
}

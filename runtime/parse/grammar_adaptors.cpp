// By-reference adaptors of the grammar drivers and the SOUNDEX field adaptor.
#include "runtime/parse/grammar_adaptors.h"

#include <cstring>

#include "runtime/parse/symbol_table.h"
#include "runtime/text/sqlstate_soundex.h"

namespace {

// The text goes out as a counted field: no terminator is written, and the buffer needs room for
// error_text_copy_max bytes. A text of 100 characters yields a length of 80.
void copy_error_text(const char* text, char* buffer, std::int32_t* length) {
  auto n = static_cast<std::int32_t>(std::strlen(text));
  if (n > tavik::error_text_copy_max) n = tavik::error_text_copy_max;
  std::memcpy(buffer, text, static_cast<std::size_t>(n));
  *length = n;
}

}  // namespace

void grpcr3(tavik::Parser** parser, tavik::MemPool* pool, const tavik::PrsTableSet* tables) {
  *parser = PrsCreate(pool, tables);
}

void grscr3(tavik::Scanner** scanner, tavik::MemPool* pool, const tavik::ScnTableSet* tables) {
  *scanner = ScnCreate(pool, tables);
}

void grpde3(tavik::Parser** parser) { PrsDestroy(*parser); }
void grsde3(tavik::Scanner** scanner) { ScnDestroy(*scanner); }

void grper3(tavik::Parser** parser, tavik::Scanner** scanner, tavik::ErrRecord** chain) {
  *chain = PrsError(*parser, *scanner);
}

void grene3(tavik::ErrRecord** record, tavik::ErrRecord** next) { *next = ErrNext(*record); }

void greto3(tavik::ErrRecord** record, std::int32_t* offset, std::int32_t* length) {
  *offset = ErrOffset(*record);
  *length = ErrLength(*record);
}

void gresl3(tavik::ErrRecord** record, char* buffer, std::int32_t* length) {
  copy_error_text(ErrString(*record), buffer, length);
}

void gresr3(tavik::ErrRecord** record, char* buffer, std::int32_t* length) {
  copy_error_text(ErrRepair(*record), buffer, length);
}

void grsbu3(tavik::Scanner** scanner, const char* buffer) { ScnBuffer(*scanner, buffer); }
void grssi3(tavik::Scanner** scanner, const std::int32_t* length) { ScnSize(*scanner, *length); }
void grsun3(tavik::Scanner** scanner) { ScnUniChar(*scanner); }

std::int32_t grppa3(tavik::Parser** parser, const std::int32_t* token, std::int32_t* result) {
  *result = PrsParse(*parser, *token);
  return *result;
}

std::int32_t grsca3(tavik::Scanner** scanner, std::int32_t* token) {
  *token = ScnScan(*scanner);
  return *token;
}

std::int32_t grsli3(tavik::Scanner** scanner, std::int32_t* line) {
  *line = ScnLineno(*scanner);
  return *line;
}

std::int32_t grsof3(tavik::Scanner** scanner, std::int32_t* offset) {
  *offset = ScnOffset(*scanner);
  return *offset;
}

std::int32_t grsle3(tavik::Scanner** scanner, std::int32_t* length) {
  *length = ScnLength(*scanner);
  return *length;
}

std::int32_t grhas3_c(const char* base, std::int32_t offset, std::int32_t length, std::int32_t n) {
  return SymHash(base + offset, length, n);
}

// k counts from the entry at the stack pointer: 0 is that entry, -1 the one below it.
void grpva3_c(tavik::Parser* parser, std::int32_t k, std::intptr_t value) {
  PrsStack(parser)[PrsStkptr(parser) + k] = value;
}

std::intptr_t grgva3_c(tavik::Parser* parser, std::int32_t k) {
  std::intptr_t* entry = PrsStack(parser) + PrsStkptr(parser) + k;
  // The value is read before the slot is zeroed, so it is handed over once: a second call for the
  // same k returns 0 unless something was stored in between.
  const std::intptr_t value = *entry;
  *entry = 0;
  return value;
}

// 1-based position of the entry that k = 0 names in grpva3_c and grgva3_c.
std::int32_t grpss3(tavik::Parser** parser) { return PrsStkptr(*parser) + 1; }

std::int32_t tavik::uncleared_word_record(std::int32_t* base, MemPool* pool, std::int32_t bytes) {
  auto* block = static_cast<std::int32_t*>(MemAlloc(pool, nullptr, bytes));
  // The word index must fit a 32-bit word: pools drawing on the word space at base do;
  // a block elsewhere in a 64-bit address space cannot be named and counts as no room.
  const std::ptrdiff_t words = block - base;
  // INT32_MAX itself is refused because the index returned is words + 1, which would overflow.
  if (words < 0 || words >= INT32_MAX) {
    // Nothing names the block yet, so it goes back to the pool before the jump; otherwise it would
    // stay allocated until the pool is destroyed.
    MemFree(pool, block);
    std::longjmp(pool->recovery, tavik::mem_trap_exhausted);
  }
  return static_cast<std::int32_t>(words + 1);
}

// A positive byte count makes a zeroed record; any other count frees the record *index names and
// moves *index to the one it links to. A freeing call needs *index to name a live record, so a
// loop that frees a chain must stop once *index is 0.
void grmem3_c(std::int32_t* base, tavik::MemPool* pool, std::int32_t* index, std::int32_t bytes) {
  if (bytes > 0) {
    *index = tavik::uncleared_word_record(base, pool, bytes);
    // Zeroing also sets the link word to 0, so a new record ends its chain.
    std::memset(base + (*index - 1), 0, static_cast<std::size_t>(bytes));
    return;
  }
  // The link is read before the free, since the pool may write its own free-list links over the
  // first words of the data.
  std::int32_t* block = base + (*index - 1);
  *index = block[0];
  MemFree(pool, block);
}

void grsdx3_c(char* target, std::int32_t target_offset, const char* source,
              std::int32_t source_offset, std::int32_t length) {
  // The code is built in a local buffer and six bytes of it are copied, so the byte after the
  // field in target keeps its value.
  char code[7];
  soundex(code, source + source_offset, length);
  std::memcpy(target + target_offset, code, 6);
}

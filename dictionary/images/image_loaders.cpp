// Loaders of precompiled statement images (image_loaders.h): both share one load and
// differ in the session they run as, the level record of the statement, the old-release
// adjustment and the code the opener receives.
#include "dictionary/images/image_loaders.h"

#include <span>
#include <utility>

#include "dictionary/images/opener_seam.h"
#include "runtime/pool/sql_pool.h"
#include "services/images/image_expansion.h"
#include "services/images/image_layout.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::images {
namespace {

Opener opener = nullptr;  // nullptr: dsost3

inline constexpr std::int32_t err_invalid_system_id = -19040;
inline constexpr std::int32_t err_pool_exhausted = -11002;
inline constexpr std::int32_t access_without_databanks = -1;

enum class Loader { generator, old_release };

// Word k of the pool record at index r.
std::int32_t& pool_word(std::int32_t* pool, std::int32_t r, std::int32_t k) { return pool[r - 1 + k]; }

void release(std::int32_t* pool, std::int32_t record) {
  if (record != 0) dgspc2_c(pool, &record, 0);
}

// Moves the table entries of an older release's catalog (negative databank id) to this
// release's ids. The permanent table list is walked up to its end word, within the section;
// an entry naming no whole table entry inside the storage is left alone.
void adjust_old_release(std::span<std::int32_t> image, std::int32_t n) {
  const std::span<std::int32_t> storage = image.subspan(static_cast<std::size_t>(n));
  for (std::int64_t at = image[sd::permanent_start]; at >= 0 && at < n; ++at) {
    const std::int64_t e = image[static_cast<std::size_t>(at)];
    if (e < 0) break;
    if (e + entry::words > static_cast<std::int64_t>(storage.size())) continue;
    std::int32_t* tda = &storage[static_cast<std::size_t>(e)];
    if (tda[entry::databank] < 0) {
      tda[entry::databank] += entry::old_release_shift;
      tda[entry::table_id] += entry::old_release_shift;
    }
  }
}

void load(Loader loader, std::int32_t* context, const std::int16_t* section, std::int32_t n,
          const std::int32_t* storage, std::int32_t m) {
  std::int32_t* pool = dbdyn2;
  std::int32_t system_record = 0;
  if (loader == Loader::generator) {
    system_record = sql_pool_system_record(pool);
    if (system_record == 0) {
      context[context::code] = err_invalid_system_id;
      return;
    }
  }

  const std::int64_t image_bytes = (static_cast<std::int64_t>(n) + m) * word_bytes;
  std::int32_t image = 0;
  std::int32_t statement = 0;
  if (n > sd::words && m >= 0 && image_bytes <= INT32_MAX) {
    dgspa2_c(pool, &image, static_cast<std::int32_t>(image_bytes));
  }
  if (image != 0) dgspc2_c(pool, &statement, stm::bytes);
  if (image == 0 || statement == 0) {
    release(pool, image);
    context[context::code] = err_pool_exhausted;
    return;
  }

  const std::span<std::int32_t> words(&pool_word(pool, image, 0),
                                      static_cast<std::size_t>(n) + static_cast<std::size_t>(m));
  expand_image(std::span(section, static_cast<std::size_t>(n)), storage, words);

  if (loader == Loader::generator) context[context::session] = system_record + system_usr_start;
  pool_word(pool, statement, stm::sd) = image;
  pool_word(pool, statement, stm::pgm) = image + words[sd::program_start];
  pool_word(pool, statement, stm::stg) = image + words[sd::storage_offset];
  pool_word(pool, statement, stm::lvl) = loader == Loader::generator
                                             ? system_record + system_lvl_start
                                             : pool_word(pool, context[context::session], usr_lvl);
  pool_word(pool, statement, stm::status) = stm::status_loaded;
  if (loader == Loader::old_release) adjust_old_release(words, n);

  if (loader == Loader::generator) context[context::code] = access_without_databanks;
  context[context::statement] = statement;
  (opener != nullptr ? opener : dsost3)(context);
  if (context[context::code] < 0) {
    release(pool, statement);
    release(pool, image);
    context[context::statement] = 0;
    if (loader == Loader::generator) context[context::session] = 0;
  }
}

}  // namespace

Opener set_opener(Opener replacement) { return std::exchange(opener, replacement); }

}  // namespace tavik::images

void uglds3_c(std::int32_t* context, const std::int16_t* section, std::int32_t n, const std::int32_t* storage,
              std::int32_t m) {
  tavik::images::load(tavik::images::Loader::generator, context, section, n, storage, m);
}

void ucldu2_c(std::int32_t* context, const std::int16_t* section, std::int32_t n, const std::int32_t* storage,
              std::int32_t m) {
  tavik::images::load(tavik::images::Loader::old_release, context, section, n, storage, m);
}

// The loads of the system tables (see system_tables.h).
#include "tools/sysdbmake/system_tables.h"

#include <optional>
#include <string>

#include "runtime/text/number_field.h"
#include "sysdbmake_images.h"
#include "tools/sysdbmake/catalog_seed.h"
#include "tools/sysdbmake/create_request.h"
#include "tools/sysdbmake/image_statement.h"
#include "tools/sysdbmake/loaders.h"
#include "tools/sysdbmake/progress.h"
#include "tools/sysdbmake/seed.h"

namespace tavik::sysdbmake {
namespace {

namespace images = tavik::img::sysdbmake;

// Selects by enumerator name, not by position, so reordering Loader cannot pair a loader with
// another loader's images. The four values of a case share one prefix and must stay in the order
// ImagePair expects.
ImagePair loader_image(Loader loader) {
  switch (loader) {
    case Loader::tables: return {images::tabsct, images::tab_n, images::tabstg, images::tab_m};
    case Loader::table_constraints: return {images::taxsct, images::tax_n, images::taxstg, images::tax_m};
    case Loader::key_column_usage: return {images::kcusct, images::kcu_n, images::kcustg, images::kcu_m};
    case Loader::columns: return {images::colsct, images::col_n, images::colstg, images::col_m};
    case Loader::users: return {images::usesct, images::use_n, images::usestg, images::use_m};
    case Loader::schemata: return {images::schsct, images::sch_n, images::schstg, images::sch_m};
    case Loader::objects: return {images::objsct, images::obj_n, images::objstg, images::obj_m};
    case Loader::character_sets: return {images::chssct, images::chs_n, images::chsstg, images::chs_m};
    case Loader::onerow: return {images::onesct, images::one_n, images::onestg, images::one_m};
    case Loader::table_privileges: return {images::tprsct, images::tpr_n, images::tprstg, images::tpr_m};
    case Loader::column_privileges: return {images::cprsct, images::cpr_n, images::cprstg, images::cpr_m};
    case Loader::usage_privileges: return {images::uprsct, images::upr_n, images::uprstg, images::upr_m};
    case Loader::message: return {images::messct, images::mes_n, images::messtg, images::mes_m};
    case Loader::function: return {images::funsct, images::fun_n, images::funstg, images::fun_m};
    case Loader::severity: return {images::sevsct, images::sev_n, images::sevstg, images::sev_m};
    case Loader::server_info: return {images::srvsct, images::srv_n, images::srvstg, images::srv_m};
    case Loader::sql_languages: return {images::sqlsct, images::sql_n, images::sqlstg, images::sql_m};
    case Loader::sql_conformance: return {images::consct, images::con_n, images::constg, images::con_m};
    case Loader::fips_features: return {images::ffesct, images::ffe_n, images::ffestg, images::ffe_m};
    case Loader::fips_sizing: return {images::fszsct, images::fsz_n, images::fszstg, images::fsz_m};
    case Loader::type_info: return {images::typsct, images::typ_n, images::typstg, images::typ_m};
    case Loader::table_types: return {images::tbtsct, images::tbt_n, images::tbtstg, images::tbt_m};
    case Loader::databanks: return {images::dbksct, images::dbk_n, images::dbkstg, images::dbk_m};
  }
  // Reached only by a value that matches no case; the caller then passes an empty pair to Open.
  return {};
}

// One loader through its image: load and open, the load loop, release.
std::int32_t run_image_loader(Loader loader, const LoadInput& input) {
  // A new statement for each call, so no loader works on the one its predecessor used.
  ImageStatement statement;
  std::int32_t result = statement.Open(loader_image(loader));
  // The load loop runs only on a statement that opened.
  if (result == 0) result = RunLoader(loader, input, statement);
  // Release runs on every path, after a failed Open or load too.
  const std::int32_t released = statement.Release();
  // The earliest failure wins: a load result of 5 with a release result of 7 returns 5, while a
  // clean load with that release returns 7.
  return result != 0 ? result : released;
}

}  // namespace

// Builds a table of record lengths indexed by table id minus one, from the first and third fields
// of the seed's tables section. A missing section is read as empty text, and rows that do not
// parse are skipped without an error.
std::vector<std::int32_t> SeedRecordLengths(std::span<const std::uint8_t> seed) {
  std::vector<std::int32_t> lengths;
  SeedRows rows(SeedSectionText(seed, SeedSection::tables).value_or(std::string_view{}), ',');
  std::vector<std::string_view> fields;
  while (rows.Next(3, fields)) {
    // Guards the access to fields[2] below.
    if (fields.size() < 3) continue;
    std::int32_t id = 0, length = 0, status = 0;
    // The fields are views with no terminator, so the length is passed along with the pointer.
    mdrcic_c(&id, reinterpret_cast<const std::uint8_t*>(fields[0].data()), 0, static_cast<std::int32_t>(fields[0].size()),
             &status);
    // Ids start at 1; an id of 0 would turn id - 1 into a huge index after the cast.
    if (status != 0 || id < 1) continue;
    mdrcic_c(&length, reinterpret_cast<const std::uint8_t*>(fields[2].data()), 0,
             static_cast<std::int32_t>(fields[2].size()), &status);
    if (status != 0) continue;
    // Grows only, so rows may come in any id order and gaps read as 0. Id 1 followed by id 4 with
    // length 120 gives four entries, with 0 at indexes 1 and 2 and 120 at index 3. A repeated id
    // overwrites the earlier length.
    if (lengths.size() < static_cast<std::size_t>(id)) lengths.resize(static_cast<std::size_t>(id), 0);
    lengths[static_cast<std::size_t>(id - 1)] = length;
  }
  return lengths;
}

}  // namespace tavik::sysdbmake

// Runs the loaders in the order of kLoaderSteps and stops at the first failure, reporting its
// result and step text. On success status and length are both 0 and step_text is left untouched.
void uglbt4(std::int32_t* status, char* step_text, std::int32_t* step_text_length) {
  using namespace tavik::sysdbmake;
  *status = 0;
  *step_text_length = 0;
  // Computed once and kept in a local that outlives the loop, since every step gets the same
  // input.
  const std::vector<std::int32_t> record_lengths = SeedRecordLengths(CatalogSeed());
  const LoadInput input{.seed = CatalogSeed(), .record_lengths = record_lengths, .databank_files = {}};
  for (const LoaderStep& step : kLoaderSteps) {
    const std::int32_t result = run_image_loader(step.loader, input);
    if (result != 0) {
      // copy writes no terminator, so the caller must rely on the length and provide room for the
      // longest step text.
      step.step_text.copy(step_text, step.step_text.size());
      *step_text_length = static_cast<std::int32_t>(step.step_text.size());
      *status = result;
      // Nothing here undoes the steps that already ran.
      return;
    }
    // Called after each successful step except sql_conformance; a failed step has already
    // returned.
    if (step.loader != Loader::sql_conformance) ugpbt3();
  }
}

// Runs the databanks loader alone, with the four file names as its input and no record lengths.
void ugfil3(const char* sysdb, const char* transdb, const char* logdb, const char* sqldb, std::int32_t* status) {
  using namespace tavik::sysdbmake;
  // The names are fixed-width fields: each pointer must have kFileNameBytes readable bytes, and
  // any padding stays in the view.
  const auto file = [](const char* field) { return std::string_view(field, kFileNameBytes); };
  const LoadInput input{.seed = CatalogSeed(),
                        .record_lengths = {},
                        .databank_files = {file(sysdb), file(transdb), file(logdb), file(sqldb)}};
  *status = run_image_loader(Loader::databanks, input);
}

// The system-table loaders: each inserts the rows of one system table from one section of
// the catalog seed through an insert statement of the generator's own, row by row, and
// ends its load loop with one execution whose first parameter is NULL. This file turns
// seed rows into the statement's parameters; the statement itself (an image loaded into
// the engine, or a test's recorder) sits behind LoadStatement.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavik::sysdbmake {

// A loader's insert statement. Parameters are numbered from 1; a VARCHAR parameter takes
// two numbers (value and length), so the one after it is numbered two higher. Every call
// returns the engine's status: 0 done, negative an error.
class LoadStatement {
 public:
  virtual ~LoadStatement() = default;
  virtual std::int32_t SetNumber(std::int32_t parameter, std::int32_t value) = 0;
  virtual std::int32_t SetChar(std::int32_t parameter, std::string_view text) = 0;
  virtual std::int32_t SetVarchar(std::int32_t parameter, std::string_view text) = 0;
  // `numbers` is 2 for a VARCHAR parameter, which NULL sets as a whole.
  virtual std::int32_t SetNull(std::int32_t parameter, std::int32_t numbers) = 0;
  virtual std::int32_t Execute() = 0;
};

// The loaders, in the order the creation runs them, and the DATABANKS rows loaded after.
enum class Loader : std::int32_t {
  tables,
  table_constraints,
  key_column_usage,
  columns,
  users,
  schemata,
  objects,
  character_sets,
  onerow,
  table_privileges,
  column_privileges,
  usage_privileges,
  message,
  function,
  severity,
  server_info,
  sql_languages,
  sql_conformance,
  fips_features,
  fips_sizing,
  type_info,
  table_types,
  databanks,
};

struct LoaderStep {
  Loader loader;
  // What the creation reports when the loader fails.
  std::string_view step_text;
};

// The system-table loaders in their order (the DATABANKS rows are not among them).
extern const std::array<LoaderStep, 22> kLoaderSteps;

// What the loaders take besides the seed.
struct LoadInput {
  // The catalog seed text.
  std::span<const std::uint8_t> seed;
  // Record lengths of the system tables, entry table id - 1 (0 where no base table).
  std::span<const std::int32_t> record_lengths;
  // File names of the four system databanks, SYSDB first (trailing blanks are dropped).
  std::array<std::string_view, 4> databank_files;
};

// Runs one loader's load loop on `statement`: every row of its section, then the closing
// execution. 0 or the first failing status. A conversion failure writes "Convert error
// for " and the loader's message name on the terminal (where the loader has one).
std::int32_t RunLoader(Loader loader, const LoadInput& input, LoadStatement& statement);

}  // namespace tavik::sysdbmake

// A loader's insert statement in the engine: a precompiled image of the generator's own,
// loaded into the SQL pool as the system's session, opened once and run once a row.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/sysdbmake/loaders.h"

namespace tavik::sysdbmake {

// One image pair: the section table (n 16-bit words) and the storage table (m words
// after expansion).
struct ImagePair {
  const std::int16_t* section;
  std::int32_t n;
  const std::int32_t* storage;
  std::int32_t m;
};

class ImageStatement final : public LoadStatement {
 public:
  ImageStatement() = default;
  ImageStatement(const ImageStatement&) = delete;
  ImageStatement& operator=(const ImageStatement&) = delete;
  // Releases the statement when it is still loaded.
  ~ImageStatement() override;

  // Loads and opens the image: 0 or the failing status.
  std::int32_t Open(const ImagePair& image);
  // Releases the statement: 0 or the failing status.
  std::int32_t Release();

  std::int32_t SetNumber(std::int32_t parameter, std::int32_t value) override;
  std::int32_t SetChar(std::int32_t parameter, std::string_view text) override;
  std::int32_t SetVarchar(std::int32_t parameter, std::string_view text) override;
  std::int32_t SetNull(std::int32_t parameter, std::int32_t numbers) override;
  std::int32_t Execute() override;

 private:
  // The execution record: status, session, statement, and what a run reports.
  std::int32_t record_[6] = {};
};

}  // namespace tavik::sysdbmake

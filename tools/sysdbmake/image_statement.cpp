// A loader's insert statement in the engine (see image_statement.h).
#include "tools/sysdbmake/image_statement.h"

#include "dictionary/images/image_loaders.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/moves/value_moves.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::sysdbmake {
namespace {

namespace er = tavik::server::requests::driver::execution_record;

const std::uint8_t* image_text_bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

ImageStatement::~ImageStatement() { Release(); }

// Releasing first lets one object be opened again with another image. If the load succeeds and the
// opening fails, the statement stays in the record, so a later Release or the destructor frees it.
std::int32_t ImageStatement::Open(const ImagePair& image) {
  Release();
  record_[er::status] = 0;
  uglds3_c(record_, image.section, image.n, image.storage, image.m);
  if (record_[er::status] != 0) return record_[er::status];
  dsopi3_c(record_, record_[er::session]);
  return record_[er::status];
}

std::int32_t ImageStatement::Release() {
  if (record_[er::statement] == 0) return 0;
  // The release works on a block of its own, so the record's status word stays as it was. The
  // statement word is cleared even when the release fails, which makes a second Release return 0
  // without another engine call.
  std::int32_t block[3] = {0, record_[er::session], record_[er::statement]};
  dsrst3(block);
  record_[er::statement] = 0;
  return block[0];
}

std::int32_t ImageStatement::SetNumber(std::int32_t parameter, std::int32_t value) {
  std::int32_t status[2] = {};
  dsmsi2_c(status, record_[er::statement], parameter, value);
  return status[0];
}

std::int32_t ImageStatement::SetChar(std::int32_t parameter, std::string_view text) {
  std::int32_t status[2] = {};
  dsmscl2_c(status, record_[er::statement], parameter, image_text_bytes(text), 0, static_cast<std::int32_t>(text.size()));
  return status[0];
}

std::int32_t ImageStatement::SetVarchar(std::int32_t parameter, std::string_view text) {
  std::int32_t status[2] = {};
  dsmsv2_c(status, record_[er::statement], parameter, image_text_bytes(text), 0, static_cast<std::int32_t>(text.size()));
  return status[0];
}

// A VARCHAR takes two consecutive numbers, so SetNull(4, 2) sets 4 and 5. The loop stops at the
// first failing move and returns its status; a count of 0 does nothing and returns 0.
std::int32_t ImageStatement::SetNull(std::int32_t parameter, std::int32_t numbers) {
  std::int32_t status[2] = {};
  for (std::int32_t k = 0; k < numbers && status[0] == 0; ++k) dsmsn2_c(status, record_[er::statement], parameter + k);
  return status[0];
}

std::int32_t ImageStatement::Execute() {
  // Clears what the previous row's run left, so the value returned belongs to this run.
  record_[er::status] = 0;
  dsexe3(record_);
  return record_[er::status];
}

}  // namespace tavik::sysdbmake

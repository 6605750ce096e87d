/*
 * Turns a routine id back into a compiled program. The catalog text is gathered piece by piece
 * together with its schema, and both go to spdis5 with the caller's request record switched to
 * generating. The three request words changed for that are put back before the outcome is judged,
 * so the caller gets them back after a failed compile too. A catalog error returns before the
 * request is touched; a failed compile has its blocks freed and leaves just its status in the
 * result.
 */
#include "server/requests/routine_program.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "dictionary/compreaders/compiler_readers.h"
#include "exec/records/request_layout.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::routine_program {
namespace {

constexpr std::size_t routine_name_bytes = 128;
constexpr std::int32_t national_width = 3;
// Reader status that ends the read loop; it is not passed on as an error.
constexpr std::int32_t reader_not_found = 1;

struct RoutineText {
  std::vector<std::uint8_t> text;  // three bytes a character
  std::array<std::uint8_t, routine_name_bytes> schema{};
  std::int32_t schema_length = 0;
};

// The routine's whole text and its schema; 0 or the error.
std::int32_t read_routine(std::int32_t usr, std::int32_t routine, RoutineText* out) {
  std::array<std::uint8_t, exec::lvl::path_bytes> path{};
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(national_width * read_characters));
  // Positions count characters, not bytes. A text of 9000 characters is read at 0, 4000 and 8000;
  // the third piece delivers 1000, fewer than asked, and ends the loop.
  for (std::int32_t first = 0;; first += read_characters) {
    std::int32_t st[2] = {0, usr};
    std::int32_t delivered = 0;
    std::int32_t path_length = 0;
    ddlps2_c(st, routine, first, read_characters, piece.data(), &delivered, path.data(), &path_length,
             out->schema.data(), &out->schema_length);
    if (st[0] == reader_not_found) break;
    if (st[0] != 0) return st[0];
    // Bounds the copy below to what `piece` can hold.
    delivered = std::clamp(delivered, 0, read_characters);
    out->text.insert(out->text.end(), piece.begin(), piece.begin() + national_width * delivered);
    if (delivered < read_characters) break;
  }
  out->schema_length = std::clamp<std::int32_t>(out->schema_length, 0, routine_name_bytes);
  // A first read that finds nothing also ends here, with empty text and the positive no_text.
  return out->text.empty() ? no_text : 0;
}

// Whether `name` is the session's current name (its level's NAME, blank-padded).
bool current_name(std::int32_t usr, const std::uint8_t* name, std::int32_t length) {
  const std::int32_t* user = pool_record(usr);
  const std::int32_t level = user != nullptr ? user[exec::usr_block::lvl] : 0;
  // Without a level no name matches, so the caller switches debugging off.
  if (level == 0) return false;
  const auto* own = reinterpret_cast<const std::uint8_t*>(pool_record(level) + exec::lvl::name);
  std::int32_t own_length = routine_name_bytes;
  while (own_length > 0 && own[own_length - 1] == ' ') --own_length;
  return own_length == length && std::equal(own, own + length, name);
}

}  // namespace
}  // namespace tavik::server::requests::routine_program

void dqpsm2_c(std::int32_t* status, std::int32_t* result, std::int32_t* request, std::int32_t routine) {
  namespace rp = tavik::server::requests::routine_program;
  namespace rq = tavik::psm::request;
  namespace rs = tavik::psm::result;
  const std::int32_t usr = status[1];
  // Cleared before the read, so a catalog error leaves no stale block numbers in the result.
  std::fill_n(result, rs::words, 0);
  rp::RoutineText source;
  if (const std::int32_t read = rp::read_routine(usr, routine, &source); read != 0) {
    status[0] = read;
    return;
  }
  const std::array<std::int32_t, 3> kept{request[rq::kind], request[rq::scroll], request[rq::debugging]};
  request[rq::kind] = rq::kind_generate;
  request[rq::scroll] = 0;
  request[rq::routine_identifier] = routine;
  // Another owner's routine is not stepped through by this session's debugger.
  if (!rp::current_name(usr, source.schema.data(), source.schema_length)) request[rq::debugging] = 0;
  std::int32_t position = 0;
  // The compiler is given characters: 12000 bytes are 4000.
  const auto length = static_cast<std::int32_t>(source.text.size() / rp::national_width);
  const std::array<std::int32_t, 1> no_types{0};
  spdis5(result, source.text.data(), &position, &length, no_types.data(), request, source.schema.data(),
         &source.schema_length);
  request[rq::kind] = kept[0];
  request[rq::scroll] = kept[1];
  request[rq::debugging] = kept[2];
  if (result[rs::status] < 0) {
    // A failed compile hands nothing over: what it left is given back here.
    tavik::services::stmtpool::free_chain(result[rs::called_objects]);
    for (const std::int32_t block : {result[rs::program], result[rs::descriptor]}) {
      if (block != 0) tavik::pool_free(block);
    }
    // Saved first, because the fill wipes the status word along with the freed block numbers.
    const std::int32_t failed = result[rs::status];
    std::fill_n(result, rs::words, 0);
    result[rs::status] = failed;
  }
  // A positive compile status counts as success here and stays readable in the result.
  status[0] = result[rs::status] < 0 ? result[rs::status] : 0;
}

// The LOB directory table of a databank: opened with the databank (unless the open asks
// not to) and closed with it. Its TCB stays in DCB LOBDIR_TCB while the databank is open,
// and for LOGDB also in SYS LOGDB_LOBDIR_TCB, where the row access layer finds the
// directory of the LOBs' second copies.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/lob_directory.h"
#include "services/databanks/databanks.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::databanks::lob_tables {
namespace {

namespace tda = exec::tda;
namespace ocr = exec::ocr;
namespace dcb = exec::dcb;
namespace sys = exec::sys;

constexpr std::int32_t logdb = 3;
constexpr std::int32_t shared_write = 3;  // the directory's access mode
constexpr std::int32_t invalid_system = -19040;
constexpr std::int32_t severity_warning = 2;
constexpr std::string_view open_source = "DSOpnLobdir2";

using stmtpool::w;

// A TDA over the directory table with room for one entry.
std::vector<std::int32_t> directory_tda() {
  return std::vector<std::int32_t>(static_cast<std::size_t>(tda::key_area + exec::lob_entry::words + 4), 0);
}

// Sets the directory TCB of the DCB, and for LOGDB that of the system record.
void record_directory(std::int32_t d, std::int32_t directory) {
  w(d, dcb::lobdir_tcb) = directory;
  if (w(d, dcb::lid) == logdb) w(stmtpool::system_record(), sys::logdb_lobdir_tcb) = directory;
}

}  // namespace
}  // namespace tavik::services::databanks::lob_tables

using namespace tavik;
using namespace tavik::services::databanks::lob_tables;

TAVIK_API void dsopnlobdir2_c(std::int32_t* status, std::int32_t d, std::int32_t tname) {
  status[0] = 0;
  if (w(d, dcb::lobdir_tcb) != 0) return;
  std::vector<std::int32_t> t = directory_tda();
  t[tda::access_mode] = shared_write;
  t[tda::lid] = w(d, dcb::lid);
  t[tda::table_kind] = kernel::lob_directory::table_type;
  t[tda::handle_second] = tname;
  t[tda::key_length] = exec::lob_entry::key_bytes;
  t[tda::record_length] = exec::lob_entry::bytes;
  std::array<std::int32_t, ocr::words> control{};
  control[ocr::state] = ocr::at_once;
  control[ocr::trans_mode] = w(d, dcb::trans_mode);
  control[ocr::dcb] = d;
  duopt1(t.data(), control.data());
  if (const std::int32_t r = t[tda::status]; r != 0) {
    status[0] = r;
    dsevl2_c(reinterpret_cast<const std::uint8_t*>(open_source.data()),
             static_cast<std::int32_t>(open_source.size()), r, severity_warning);
    exec::rowlayer::close_until_done(t.data(), control.data());
    return;
  }
  record_directory(d, t[tda::control_record]);
}

TAVIK_API void dsclslobdir2_c(std::int32_t* status, std::int32_t d) {
  status[0] = 0;
  if (services::stmtpool::system_record() == 0) {
    status[0] = invalid_system;
    return;
  }
  const std::int32_t directory = w(d, dcb::lobdir_tcb);
  if (directory == 0) return;
  std::vector<std::int32_t> t = directory_tda();
  t[tda::control_record] = directory;
  t[tda::access_mode] = shared_write;
  std::copy(&w(directory, exec::tcb::lid), &w(directory, exec::tcb::reclen) + 1, t.begin() + tda::lid);
  std::array<std::int32_t, ocr::words> control{};
  control[ocr::state] = ocr::close;
  status[0] = exec::rowlayer::close_until_done(t.data(), control.data());
  record_directory(d, 0);
}

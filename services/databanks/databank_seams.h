// What a databank open asks of services that are not built yet: the catalog rows of the
// databank (internal statement STM_MOS_DATABANK) and its LOB directory table. Each is a
// stand-in marked STUB; the owners replace the bodies in databank_seams.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavik::services::databanks {

struct CatalogRow {
  std::string databank_name;  // up to 128 characters
  std::string file_name;      // up to 256 characters
  char option = 'N';          // one of "NTLWS"; S a shadow
  std::int32_t seqno = 0;
  bool shadow_in_use = false;  // the flag "Y" that opens a shadow with option code 6
  bool offline = false;
  std::int32_t lobdir_tname = 0;  // 0 when the databank has no LOB directory table
};

// STUB: the catalog rows of databank `lid` (with `master_seqno` when the open re-reads the
// catalog); 0 or the statement's error. Until the internal statement STM_MOS_DATABANK runs
// through the statement objects, the rows come from register_catalog_rows.
std::int32_t read_catalog_rows(std::int32_t lid, std::optional<std::int32_t> master_seqno,
                               std::vector<CatalogRow>& rows);
// Registers the rows answered for `lid`; an empty list removes them.
void register_catalog_rows(std::int32_t lid, std::vector<CatalogRow> rows);

// STUB: opens the LOB directory table `tname` of the databank of `dcb` (dsopnlobdir2_c);
// 0 or the error. Answers 0 and opens nothing.
std::int32_t open_lob_directory(std::int32_t dcb, std::int32_t tname);
// STUB: closes it again (dsclslobdir2_c). Does nothing.
void close_lob_directory(std::int32_t dcb);

}  // namespace tavik::services::databanks

// What the databank services ask of services that are not built yet: a databank's LOB
// directory table and the table definitions of the catalog (dsltd2). Each is a stand-in
// marked STUB; the owners replace the bodies in databank_seams.cpp.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::services::databanks {

// STUB: opens the LOB directory table `tname` of the databank of `dcb` (dsopnlobdir2_c);
// 0 or the error. Answers 0 and opens nothing.
std::int32_t open_lob_directory(std::int32_t dcb, std::int32_t tname);
// STUB: closes it again (dsclslobdir2_c). Does nothing.
void close_lob_directory(std::int32_t dcb);

// STUB (dsltd2 in databank_seams.cpp): until the catalog lookups run STM_MOS_TABLEX, the
// table definition records (the row layer's format) come from here, by TNAME; an empty
// record removes one.
void register_table_definition(std::int32_t tname, std::vector<std::int32_t> definition);

}  // namespace tavik::services::databanks

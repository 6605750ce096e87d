// What the databank services ask of services that are not built yet: a databank's LOB
// directory table. Each is a stand-in marked STUB; the owners replace the bodies in
// databank_seams.cpp.
#pragma once

#include <cstdint>

namespace tavik::services::databanks {

// STUB: opens the LOB directory table `tname` of the databank of `dcb` (dsopnlobdir2_c);
// 0 or the error. Answers 0 and opens nothing.
std::int32_t open_lob_directory(std::int32_t dcb, std::int32_t tname);
// STUB: closes it again (dsclslobdir2_c). Does nothing.
void close_lob_directory(std::int32_t dcb);

}  // namespace tavik::services::databanks

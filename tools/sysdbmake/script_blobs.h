// The seven catalog scripts as blobs built into the program (see script_blob.h), generated
// at build time from the sources in scripts/.
#pragma once

#include "tools/sysdbmake/script_blob.h"

namespace tavik::sysdbmake {

extern const BuiltScript kinfschScript;  // INFORMATION_SCHEMA
extern const BuiltScript kodbschScript;  // the ODBC catalog views
extern const BuiltScript ktavschScript;  // the TAVIK compatibility schema
extern const BuiltScript kinsschScript;  // info_schem
extern const BuiltScript kfipschScript;  // fips_documentation
extern const BuiltScript kinfcolScript;  // the collations
extern const BuiltScript kxstatmScript;  // the stored statements

}  // namespace tavik::sysdbmake

// Installs the row access layer's routines into the interpreter's table of row routines
// (exec/da2/row_access_layer.h); the engine start calls it once, before the first run.
#pragma once

namespace tavik::exec::rowlayer {

void install_row_layer();

}  // namespace tavik::exec::rowlayer

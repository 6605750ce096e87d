// Installs the row access layer's routines into the interpreter's table of row routines
// (exec/da2/row_access_layer.h); the engine start (dsosy2) calls it before the bootstrap
// tables open, at every start of the process: installing the same routines again is harmless.
#pragma once

namespace tavik::exec::rowlayer {

void install_row_layer();

}  // namespace tavik::exec::rowlayer

// The walk's table of analysers (analysers.h): the built routines, replaceable by tests.
#include "compiler/front/semantic/analysers.h"

namespace tavik::compiler::analysis {

AnalyserTable& analysers() {
  static AnalyserTable table = routines;
  return table;
}

}  // namespace tavik::compiler::analysis

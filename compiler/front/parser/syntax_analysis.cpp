// Syntax analysis of one attempt: the scanner and the parser over the 8-bit statement,
// with the syntax-analysis record in the phase work area.
#include "compiler/front/parser/syntax_analysis.h"

#include <new>

#include "compiler/front/parser/parser.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"

using namespace tavik::compiler;

void qqsyna(CompileContext* context, std::int32_t* root, const std::uint8_t* text) {
  if (!stubs::run_syntax_hook(*context)) {
    // The record is left uninitialised: the scanner and the parser set what they use.
    ::new (context->phase_work_area) parser::SyntaxRecord;
    qfscin(context, text);
    qfpars(context);
  }
  set_area_word(*context, context->current_area, ws::header_user, context->root);
  *root = context->root;
}

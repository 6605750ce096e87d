// Token codes of the rewriter's generated tables (escape_clauses.tokens), with checks
// that the anchor codes are the ones the callers and the spacing rule rely on. Internal.
#pragma once

#include "nas_tables.h"

namespace tavik::nas {

static_assert(nas_tok_LPAREN == 2 && nas_tok_RBRACE == 18, "operator codes 2..18");
static_assert(nas_tok_IDENT == 27 && nas_tok_OTHER == 29 && nas_tok_UNTERM_S == 36,
              "token class codes 19..36");
static_assert(nas_tok_ABS == 37 && nas_tok_YEAR == 173, "keyword codes 37..173");
static_assert(nas_tok_SIGNAL == 174, "SIGNAL follows the keywords");

// Kind of the clause {? = CALL ...}: the code of the "?" that opens it.
inline constexpr std::int32_t result_call_kind = nas_tok_QMARK;

}  // namespace tavik::nas

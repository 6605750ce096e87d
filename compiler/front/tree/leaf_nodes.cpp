// Constructors of names, texts, values, data types, statistics, routine calls, trigger
// nodes and object-reference records.
#include "compiler/front/tree/leaf_nodes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/node_builder.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;

// Allocates n + 1 bytes in the current area: the first n from `from`, then a zero byte and
// the rest of the allocator's 4-byte granule cleared. That rest is at most four bytes, so one
// word ending at the granule's end clears it, written before the n bytes that may overlap it:
// a store where a call would clear a few bytes. A size past 32 bits goes to the allocator as
// the largest word: no workspace holds it, so it restarts the compilation like any other
// allocation that does not fit.
std::int32_t filled_bytes(CompileContext& c, const std::uint8_t* from, std::int64_t n) {
  const std::int64_t bytes = n + 1;
  const std::int32_t at = workspace_allocate(
      c, static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max())));
  std::uint8_t* to = workspace_bytes(c, at);
  constexpr std::int32_t zero_word = 0;
  const std::int64_t granule_end = (bytes + 3) / 4 * 4;
  std::memcpy(to + granule_end - 4, &zero_word, sizeof zero_word);
  if (n > 0) std::memcpy(to, from, static_cast<std::size_t>(n));
  return at;
}

}  // namespace

// --- Names -------------------------------------------------------------------------------------

std::int32_t qqcid(CompileContext* ctx, const std::int32_t* pos, std::int32_t text) {
  const std::int32_t node = build_node(*ctx, identifier::size_words, {{identifier::text, text}});
  set_position(*ctx, node, identifier::position, pos);
  return node;
}

std::int32_t qqcsnm(CompileContext* ctx, const std::int32_t* pos, std::int32_t text,
                    std::int32_t second_text) {
  const std::int32_t node = build_node(*ctx, simple_name::size_words,
                                       {{simple_name::text, text}, {simple_name::second_text, second_text}});
  set_position(*ctx, node, simple_name::position, pos);
  return node;
}

std::int32_t qqcnm(CompileContext* ctx, const std::int32_t* pos, std::int32_t qualifier, std::int32_t name) {
  const std::int32_t node =
      build_node(*ctx, qualified_name::size_words,
                 {{qualified_name::qualifier, qualifier}, {qualified_name::name, name}});
  set_position(*ctx, node, qualified_name::position, pos);
  return node;
}

std::int32_t qqccnm(CompileContext* ctx, std::int32_t table, std::int32_t column) {
  return build_node(*ctx, column_name::size_words,
                    {{column_name::table, table}, {column_name::column, column}});
}

void qqrrnm(CompileContext* ctx, std::uint8_t* names, std::int32_t qualified) {
  constexpr std::int32_t field = table_ref::name_field_bytes;
  std::memset(names, 0, table_ref::name_block_bytes);
  if (qualified == 0) return;
  const std::int32_t parts[2] = {get_word(*ctx, qualified, qualified_name::qualifier),
                                 get_word(*ctx, qualified, qualified_name::name)};
  for (std::int32_t p = 0; p < 2; ++p) {
    if (parts[p] == 0) continue;
    char* out = reinterpret_cast<char*>(names) + 2 * p * field;
    qqrstr(ctx, out, field, get_word(*ctx, parts[p], simple_name::text));
    qqrstr(ctx, out + field, field, get_word(*ctx, parts[p], simple_name::second_text));
  }
}

// --- Texts and values ----------------------------------------------------------------------------

std::int32_t qqcstr(CompileContext* ctx, const std::uint8_t* text, std::int32_t offset, std::int32_t length) {
  length = std::max(length, 0);
  return filled_bytes(*ctx, length > 0 ? text + offset : nullptr, length);
}

std::int32_t qqcdat(CompileContext* ctx, const std::uint8_t* block) {
  std::int32_t length;
  std::memcpy(&length, block + data_value::length, sizeof length);
  const std::int64_t bytes = std::int64_t{std::max(length, 0)} + data_value::first_byte;
  return filled_bytes(*ctx, block, bytes);
}

std::int32_t tavik::compiler::padded_data_value(CompileContext& c, std::span<const std::uint8_t> prefix,
                                                std::uint8_t pad, std::int32_t length) {
  length = std::max(length, 0);
  const std::int32_t bytes = length + data_value::first_byte;
  const std::int32_t at = workspace_allocate(c, bytes + 1);
  std::uint8_t* to = workspace_bytes(c, at);
  std::memcpy(to + data_value::length, &length, sizeof length);
  const std::size_t n = std::min(prefix.size(), static_cast<std::size_t>(length));
  std::memcpy(to + data_value::first_byte, prefix.data(), n);
  std::memset(to + data_value::first_byte + n, pad, static_cast<std::size_t>(length) - n);
  // The zero byte after the value and the rest of the allocator's granule, as qqcdat clears them.
  std::memset(to + bytes, 0, static_cast<std::size_t>((bytes + 1 + 3) / 4 * 4 - bytes));
  return at;
}

std::int32_t qqctyp(CompileContext* ctx, std::int32_t code, std::int32_t length, std::int32_t scale,
                    std::int32_t subcode) {
  namespace dt = data_type;
  return build_node(*ctx, dt::size_words,
                    {{dt::code, code}, {dt::length, length}, {dt::scale, scale}, {dt::subcode, subcode}});
}

std::int32_t qqcmsc(CompileContext* ctx, std::int32_t domain_id, std::int32_t subcode,
                    std::int32_t cardinality, double low, double high) {
  namespace cs = column_stats;
  // The word qqdbal may skip to reach the boundary belongs to the area, and a stored view
  // image holds the whole area: it is cleared like every word a node leaves unset.
  const std::int32_t used = ctx->current_area != 0 ? area_word(*ctx, ctx->current_area, ws::header_used) : 0;
  const std::int32_t node = qqdbal(ctx, cs::size_bytes);
  if (node > used) std::memset(workspace_bytes(*ctx, used), 0, static_cast<std::size_t>(node - used));
  std::uint8_t* at = workspace_bytes(*ctx, node);
  std::memcpy(at + cs::low_byte, &low, sizeof low);
  std::memcpy(at + cs::high_byte, &high, sizeof high);
  set_word(*ctx, node, cs::subcode, subcode);
  set_word(*ctx, node, cs::domain_id, domain_id);
  set_word(*ctx, node, cs::cardinality, cardinality);
  return node;
}

// --- Catalog objects -------------------------------------------------------------------------------

std::int32_t qqccal(CompileContext* ctx, std::int32_t routine, std::int32_t detail_1, std::int32_t detail_2,
                    std::int32_t detail_3, std::int32_t parameter_count) {
  namespace rc = routine_call;
  return build_node(*ctx, rc::size_words,
                    {{rc::routine, routine},
                     {rc::detail_1, detail_1},
                     {rc::detail_2, detail_2},
                     {rc::detail_3, detail_3},
                     {rc::parameter_count, parameter_count}});
}

std::int32_t qqcref(CompileContext* ctx, std::int32_t id, std::int32_t kind, const std::uint8_t* name,
                    std::int32_t offset, std::int32_t length) {
  namespace orf = object_ref;
  const std::int32_t node = build_node(*ctx, orf::size_bytes / 4, {{orf::id, id}, {orf::kind, kind}});
  length = std::clamp(length, 0, orf::name_max);
  if (length > 0) {
    std::memcpy(qqwsad(ctx, node) + orf::name_byte, name + offset, static_cast<std::size_t>(length));
  }
  return node;
}

std::int32_t qqctrg(CompileContext* ctx, const std::int32_t* description) {
  const std::int32_t node = build_node(*ctx, trigger::size_words, {});
  for (std::int32_t i = 0; i < trigger::description_words; ++i) {
    set_word(*ctx, node, trigger::description + i, description[i]);
  }
  return node;
}

// Stored syntax trees and their copy. A view definition or a check constraint is kept in
// the catalog as the byte image of one work-space area holding exactly its tree; qqcrel
// moves a tree between two areas of the statement workspace (a new definition gathered
// into a fresh bottom area before it is stored, a stored image read into a top area and
// brought into the statement's area). The copy defines which words are node references:
// every word it follows is rebuilt as a reference into the destination, every other word
// is carried over unchanged.
//
// The copy is non-recursive: it works on the compile context's traversal stack above the
// caller's entries, with a private result stack of 512 references. Failures leave the
// phase through the compiler's error exits (-11107, -19258, -19220, -19207, -19244, -19245)
// with the destination area partly filled.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/workspace_layout.h"
#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// Copies the tree of class root_class rooted at root_node of the source area into the
// destination area and stores the copy's root offset (relative to the destination area)
// at *result; the destination area is current on return. A substitute other than 0 is an
// expression node of the destination area that stands in for every kind 28 (VALUE) node
// of the source. The source nodes' copy slots are left set.
TAVIK_API void qqcrel(tavik::compiler::CompileContext* context, std::int32_t destination_area,
                      std::int32_t source_area, std::int32_t root_class, std::int32_t root_node,
                      std::int32_t substitute, std::int32_t* result);
// Forgets every entry of the copy map, so that the next copy starts from an empty map.
TAVIK_API void qswini(tavik::compiler::CompileContext* context, std::uint8_t* map);

namespace tavik::compiler::stored {

// Copy classes of the roots that callers pass (the class table of the copy names the rest).
inline constexpr std::int32_t class_expression = 1;
inline constexpr std::int32_t class_statement = 4;

// --- Stored image ------------------------------------------------------------------------
// The image is the area from its header (workspace_layout.h) to its used bytes, and a
// slack of 12 bytes: its length is used + 12. The header's used word holds the used bytes
// and its user word the root node's offset; every reference inside is an offset from the
// image's first byte. Images are stored under version 60 of the tree layouts.
inline constexpr std::int32_t image_slack_bytes = 12;
inline constexpr std::int32_t minimum_image_bytes = ws::header_bytes + image_slack_bytes;
inline constexpr std::int32_t tree_version = 60;

// The longest string (its terminator included) that a copy carries.
inline constexpr std::int32_t string_buffer_bytes = 15'004;

// The copy of qqcrel for a stored image read into the source area: every reference it
// follows must be a multiple of 4 inside [16, used) with its node inside too, every
// string at most string_buffer_bytes long, no copy slot set, and no list or chain of
// statements may lead back to itself. False when the image breaks a check; the
// destination area then holds a partial copy that nothing refers to.
bool copy_image(CompileContext& context, std::int32_t destination_area, std::int32_t source_area,
                std::int32_t root_class, std::int32_t root_node, std::int32_t substitute, std::int32_t used,
                std::int32_t& result);

// Whether the expression tree holds a subquery (of a scalar value, EXISTS, IN or a
// quantified comparison) anywhere, following the operands the copy follows.
bool holds_subquery(CompileContext& c, std::int32_t expression);

}  // namespace tavik::compiler::stored

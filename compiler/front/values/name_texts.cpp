// Writing names of the syntax tree out as text.
#include "compiler/front/values/name_texts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;

constexpr std::int32_t part_chars = 128;     // a name part is never written longer
// Must stay at least part_chars + 1, the size handed to qqrstr for a part and its zero byte.
constexpr std::int32_t scratch_bytes = 132;  // the buffer each part goes through

// Appends the text to the buffer's zero-terminated contents without passing its size.
void append(char* buffer, std::int32_t size, const char* text) {
  // The buffer must already hold a terminated text; qmrnms ensures this by storing a zero before
  // any part is written.
  const auto used = static_cast<std::int32_t>(std::strlen(buffer));
  // One byte is kept for the terminator. With size 10 and "ABC" present, room is 6, so "DEFGHIJK"
  // is cut to "DEFGHI" and the zero goes to index 9.
  const auto room = size - 1 - used;
  const auto n = std::min(room, static_cast<std::int32_t>(std::strlen(text)));
  // A full buffer or an empty text changes nothing, so a name that does not fit is cut silently.
  if (n <= 0) return;
  std::memcpy(buffer + used, text, static_cast<std::size_t>(n));
  buffer[used + n] = '\0';
}

// Appends the string node's text, at most 128 characters of it.
void append_part(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t text) {
  std::array<char, scratch_bytes> part;
  qqrstr(ctx, part.data(), part_chars + 1, text);
  append(buffer, size, part.data());
}

void identifier_text(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  if (node == 0) return;
  const std::int32_t text = get_word(*ctx, node, identifier::text);
  if (text == 0) return;
  // A longer identifier is cut where it lies, so that every later reader sees the same name.
  std::uint8_t* bytes = qqwsad(ctx, text);
  // The scan stops after 129 bytes, enough to tell 128 characters, which stay untouched, from a
  // longer text. The cut changes the tree itself, not just the output.
  if (strnlen(reinterpret_cast<const char*>(bytes), part_chars + 1) > part_chars) bytes[part_chars] = 0;
  append_part(ctx, buffer, size, text);
}

// Gives the first text alone, or both joined as "A@B" when the second reference is not 0.
void simple_name_text(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  if (node == 0) return;
  append_part(ctx, buffer, size, get_word(*ctx, node, simple_name::text));
  const std::int32_t second = get_word(*ctx, node, simple_name::second_text);
  if (second == 0) return;
  append(buffer, size, "@");
  append_part(ctx, buffer, size, second);
}

void qualified_name_text(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  if (node == 0) return;
  const std::int32_t qualifier = get_word(*ctx, node, qualified_name::qualifier);
  // Tested here although simple_name_text accepts 0, because the dot must disappear along with the
  // qualifier.
  if (qualifier != 0) {
    simple_name_text(ctx, buffer, size, qualifier);
    append(buffer, size, ".");
  }
  simple_name_text(ctx, buffer, size, get_word(*ctx, node, qualified_name::name));
}

// The table reference is itself a qualified name, so the full form is "Q.T.C", and "T.C" when the
// table has no qualifier.
void column_name_text(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  if (node == 0) return;
  const std::int32_t table = get_word(*ctx, node, column_name::table);
  if (table != 0) {
    qualified_name_text(ctx, buffer, size, table);
    append(buffer, size, ".");
  }
  identifier_text(ctx, buffer, size, get_word(*ctx, node, column_name::column));
}

}  // namespace

void qmrnms(CompileContext* ctx, std::int32_t mode, std::int32_t node, char* buffer, std::int32_t size) {
  if (size < 1) return;
  // Done before the mode is looked at, so an unknown mode or a node of 0 leaves an empty text. A
  // size below 1 leaves the buffer untouched.
  buffer[0] = '\0';
  switch (mode) {
    case name_mode::identifier:
      return identifier_text(ctx, buffer, size, node);
    case name_mode::simple_name:
      return simple_name_text(ctx, buffer, size, node);
    case name_mode::qualified_name:
      return qualified_name_text(ctx, buffer, size, node);
    case name_mode::column_name:
      return column_name_text(ctx, buffer, size, node);
    default:
      return;
  }
}

// The shorthands take the node last, whereas qmrnms takes it before the buffer.
void qmrids(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  qmrnms(ctx, name_mode::identifier, node, buffer, size);
}

void qmrsns(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  qmrnms(ctx, name_mode::simple_name, node, buffer, size);
}

void qmrns(CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node) {
  qmrnms(ctx, name_mode::qualified_name, node, buffer, size);
}

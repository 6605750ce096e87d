// The shared routines of the executors: messages for adapter statuses, privilege items,
// the schema check inside CREATE SCHEMA, and the stored sources and trees of definitions.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/encodings.h"

namespace tavik::compiler::ddl {

std::int32_t node_word(CompileContext& c, std::int32_t node, std::int32_t word) { return get_word(c, node, word); }

// Node offsets count bytes and a word has four, so word 2 of a node lies at node + 8. The pointer
// leads into the work space itself, not to a copy.
const std::int32_t* node_position(CompileContext& c, std::int32_t node, std::int32_t word) {
  return reinterpret_cast<const std::int32_t*>(qqwsad(&c, node + 4 * word));
}

void report(CompileContext& c, const std::int32_t* position, std::int32_t code, std::int32_t severity,
            const ParameterList& items) {
  qqlilo(&c, position, module_tag, code, severity, items.data(), 0, items.length());
}

void report(CompileContext& c, const std::int32_t* position, std::int32_t code, std::int32_t severity) {
  report(c, position, code, severity, ParameterList{});
}

namespace {

constexpr std::int32_t conventions_national_bytes = 3;

// The name of the ident whose rights apply.
std::array<char, name_field_bytes + 1> current_ident(CompileContext& c) {
  std::array<char, name_field_bytes + 1> name{};
  qqddus(&c, reinterpret_cast<std::uint8_t*>(name.data()));
  name.back() = '\0';
  return name;
}

// Appends the 8-bit text between double quotes, an inner quote doubled, so that the
// stored statement names exactly this object when it is compiled again.
void append_quoted(std::array<char, 2 * 2 * name_field_bytes + 64>& out, std::size_t& used, std::string_view name) {
  out[used++] = '"';
  for (char ch : name) {
    if (ch == '"') out[used++] = '"';
    out[used++] = ch;
  }
  out[used++] = '"';
}

}  // namespace
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;

// A status below 1 is itself the message code and is reported at the position. A positive one has
// no message of its own and goes to qqsyer as an internal error: status 7 yields the routine's
// name, the separator, N, a tab and 7.
void qrlilo(CompileContext* context, const std::int32_t* position, std::int32_t status) {
  if (status < 1) {
    report(*context, position, status, severity_transaction);
    return;
  }
  // Two items: the routine and the status in decimal.
  std::array<char, 64> tag{};
  constexpr std::string_view routine = "QRT: qrlilo";
  std::size_t used = routine.copy(tag.data(), routine.size());
  tag[used++] = parameter_separator;
  tag[used++] = 'N';
  tag[used++] = '\t';
  used = static_cast<std::size_t>(std::to_chars(tag.data() + used, tag.data() + tag.size(), status).ptr - tag.data());
  qqsyer(context, tag.data(), 0, static_cast<std::int32_t>(used), msg::unexpected_return);
}

// Items are added in the order ident, privilege, object, and a null or empty privilege or object
// is left out. The caller's buffer must hold the whole list and its terminator, which is copied
// too because privilege_refused measures the result with strlen.
void qrprem(CompileContext* context, const char* privilege, const char* object, char* items) {
  ParameterList list;
  list.add('I', current_ident(*context).data());
  if (privilege != nullptr && *privilege != '\0') list.add('M', privilege);
  if (object != nullptr && *object != '\0') list.add('A', object);
  std::memcpy(items, list.data(), static_cast<std::size_t>(list.length()) + 1);
}

std::int32_t qrcusr(CompileContext* context, const char* schema) {
  CompileContext& c = *context;
  if (schema == nullptr || *schema == '\0' || c.schema_definition_open == 0 ||
      std::strcmp(schema, c.schema_name.data()) == 0)
    return 1;
  ParameterList items;
  items.add('I', schema);
  report(c, c.driver_position.data(), msg::no_schema, severity_refusal, items);
  return 0;
}

void qrcchk(CompileContext* context, std::int32_t* status, std::int32_t* object_id, char* table,
            const std::uint8_t* condition, std::int32_t condition_bytes) {
  CompileContext& c = *context;
  *status = 0;
  // Fills in the schema in the caller's own pair, so a caller that needs the pair unchanged passes
  // a copy, as store_check does. The schema being created goes before the current ident.
  if (table[0] == '\0') {
    if (c.schema_definition_open != 0) {
      std::strcpy(table, c.schema_name.data());
    } else {
      std::strcpy(table, current_ident(c).data());
    }
  }
  std::array<char, 2 * 2 * name_field_bytes + 64> prefix{};
  std::size_t used = 0;
  for (char ch : std::string_view("alter table ")) prefix[used++] = ch;
  append_quoted(prefix, used, table);
  prefix[used++] = '.';
  append_quoted(prefix, used, table + pair_name_offset);
  for (char ch : std::string_view(" add check(")) prefix[used++] = ch;

  // The source is stored with three bytes per character, and the condition arrives in that form
  // already. For S.T the prefix has 30 characters, so 90 bytes; a condition of 15 bytes and the
  // closing parenthesis bring the total to 108 bytes, or 36 characters.
  const auto prefix_bytes = static_cast<std::int32_t>(used) * conventions_national_bytes;
  const std::int32_t total = prefix_bytes + condition_bytes + conventions_national_bytes;
  if (condition_bytes < 0 || total > text_buffer_bytes) {
    // The source must be stored whole: a check that does not fit is refused.
    report(c, c.driver_position.data(), msg::invalid_construction, severity_refusal);
    *status = msg::invalid_construction;
    return;
  }
  auto* buffer = static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, text_buffer_bytes));
  constexpr std::int32_t eight_bit_format = 1;
  mdrmnt_c(buffer, 0, prefix_bytes, reinterpret_cast<const std::uint8_t*>(prefix.data()), 0,
           static_cast<std::int32_t>(used), eight_bit_format);
  std::memcpy(buffer + prefix_bytes, condition, static_cast<std::size_t>(condition_bytes));
  const std::array<std::uint8_t, 3> close = {0, 0, ')'};
  std::memcpy(buffer + prefix_bytes + condition_bytes, close.data(), close.size());

  std::int32_t answer = 0;
  qqdcod(&c, &answer, object_id, tree_code_kind, total / conventions_national_bytes, 0, buffer, nullptr);
  // Freed before the answer is looked at, because qqlabt leaves this frame by a long jump.
  MemFree(&c.pool, buffer);
  if (answer < 0) qqlabt(&c, answer);
  if (answer > 0) qrlilo(&c, c.driver_position.data(), answer);
}

void qrcast(CompileContext* context, std::int32_t* status, std::int32_t* object_id, std::int32_t text_flag,
            std::int32_t tree) {
  CompileContext& c = *context;
  *status = 0;
  std::int32_t previous = 0;
  std::int32_t last_bottom = 0;
  std::int32_t last_used = 0;
  const std::uint8_t* image = nullptr;
  std::int32_t image_bytes = 0;
  if (tree != 0) {
    // The state of the area chain is saved before the new area is opened, so that it can be put
    // back once the image is stored.
    previous = qqwsrb(&c);
    last_bottom = c.last_bottom_area;
    last_used = c.last_bottom_used;
    // The tree is copied into an area of its own, so that one contiguous block can be handed over
    // as the image.
    const std::int32_t area = qqwsop(&c);
    std::int32_t copy = 0;
    qqcrel(&c, area, previous, text_flag != 0 ? stored::class_expression : stored::class_statement, tree, 0, &copy);
    set_area_word(c, area, ws::header_user, copy);
    // Area offsets start at 1, hence the subtraction.
    image = c.workspace_base + area - 1;
    image_bytes = area_word(c, area, ws::header_used) + stored::image_slack_bytes;
  }
  const std::uint8_t* text = nullptr;
  std::int32_t text_chars = 0;
  // The source text is fetched when there is no tree, or when the text flag is 0 outside a private
  // recompile. store_check passes 1 because qrcchk has stored the check's source already.
  if (tree == 0 || (c.compile_mode != mode_private_recompile && text_flag == 0)) qqgsrc(&c, &text, &text_chars);

  std::int32_t answer = 0;
  // Must come before the area is unlinked, since the image still points into it.
  qqdcod(&c, &answer, object_id, tree_code_kind, text_chars, image_bytes, text, image);
  if (tree != 0) {
    // The copied area leaves the chain again.
    set_area_word(c, last_bottom, ws::header_next, 0);
    c.last_bottom_area = last_bottom;
    c.last_bottom_used = last_used;
    qqwswb(&c, previous);
  }
  constexpr std::int32_t duplicate = 1;
  // A duplicate is accepted when no text was sent along; with text it is reported like other
  // positive answers.
  if (answer == 0 || (answer == duplicate && text_chars == 0)) return;
  if (answer < 0) qqlabt(&c, answer);
  qrlilo(&c, c.driver_position.data(), answer);
}

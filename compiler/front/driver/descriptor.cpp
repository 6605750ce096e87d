// The result and parameter descriptor and the host-variable type list.
#include "compiler/front/driver/descriptor.h"

#include <array>
#include <csetjmp>
#include <cstring>

#include "compiler/front/driver/compile_records.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"

namespace {

using namespace tavik::compiler;
namespace d = descriptor;
namespace k = expr::kind_code;

// Statement types whose statement node is a cursor specification with result rows.
constexpr bool has_result_rows(std::int32_t type) { return type == 1 || type == 2 || type == 57 || type == 58; }
constexpr std::int32_t enter_statement_type = 42;
// ENTER's operands: a host variable stands for an ident of at most 128 characters, then a
// password of at most 18.
constexpr std::array<std::int32_t, 2> enter_lengths = {128, 18};

// A text of the tree: its address and length.
struct Text {
  const void* bytes = nullptr;
  std::int32_t length = 0;
};

// A zero handle gives the empty Text: a null address and length 0, which put then skips. Otherwise
// the length is found by strlen, so the string must end in a zero byte, and that byte is not
// counted.
Text string_text(CompileContext& c, std::int32_t string) {
  if (string == 0) return {};
  const auto* bytes = qqwsad(&c, string);
  return {bytes, static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(bytes)))};
}

// Unlike string_text, the length comes from the value's own length word, so the bytes need no
// terminator and may contain zeros. A literal without a value node gives the empty Text.
Text literal_text(CompileContext& c, std::int32_t literal) {
  const std::int32_t value = get_word(c, literal, expr::literal::value);
  if (value == 0) return {};
  return {qqwsad(&c, value) + data_value::first_byte, get_word(c, value, data_value::length)};
}

// A list is a chain of cells, each holding an element and the next cell. Cell 0 ends the chain, so
// an empty list is simply handle 0 and the loops below need no separate test for it.
std::int32_t next_cell(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_next); }
std::int32_t element(CompileContext& c, std::int32_t cell) { return get_word(c, cell, ws::cell_element); }

// --- The block in the SQL pool --------------------------------------------------------------

// Writes bytes at an offset of the block.
void put(std::int32_t handle, std::int32_t offset, const void* bytes, std::int32_t length) {
  // An absent name arrives with a null address and length 0, and a block that is exactly full has
  // no tail to zero. Both are dropped here, so callers write without testing.
  if (length > 0) dscop2(&handle, &offset, bytes, &length);
}

// A block of `words` words; the bytes from `used` to its end are zeroed, since the reader
// copies whole words.
std::int32_t allocate(CompileContext& c, std::int32_t words, std::int32_t used) {
  const std::int32_t bytes = 4 * words;
  std::int32_t handle = 0;
  dsaps2(&handle, &bytes);
  // The jump leaves this function and its caller at once, so callers use the handle without
  // testing it. Keep objects with non-trivial destructors out of the frames it crosses, since
  // longjmp may not skip them.
  if (handle == 0) std::longjmp(c.pool.recovery, tavik::mem_trap_exhausted);
  constexpr std::array<std::uint8_t, 4> zeros{};
  // Only four zero bytes are at hand, so a caller may leave at most 4 bytes unused. qmcpsn leaves
  // 1 to 4 and qmcpse 0 to 3; a looser size rule would read past the array.
  put(handle, used, zeros.data(), bytes - used);
  return handle;
}

// Filled completely before the block is allocated, because the size depends on the counts and name
// lengths. Here items must equal results plus parameters; the two lengths are in bytes.
struct Header {
  std::int32_t size_words;
  std::int32_t items;
  std::int32_t statement_type;
  std::int32_t offset;
  std::int32_t length;
  std::int32_t results;
  std::int32_t parameters;
  std::int32_t names_length;
  std::int32_t tail_length;
};

void put_header(std::int32_t handle, const Header& h) {
  // The array starts zeroed, which is what fills the header words at bytes 28, 32 and 64; they are
  // not assigned below.
  std::array<std::int32_t, d::header_bytes / 4> words{};
  auto at = [&](std::int32_t byte) -> std::int32_t& { return words[static_cast<std::size_t>(byte / 4)]; };
  at(d::size_words) = h.size_words;
  // Counts the header and items but not the names. With three items it is (68 + 36 x 3) / 4 = 44
  // words.
  at(d::fixed_words) = (d::header_bytes + d::item::bytes * h.items) / 4;
  at(d::size_words_2) = h.size_words;
  at(d::version) = d::version_value;
  at(d::item_words) = d::item_words_value;
  at(d::word_20) = d::word_20_value;
  at(d::word_24) = d::word_24_value;
  at(d::statement_type) = h.statement_type;
  at(d::text_offset) = h.offset;
  at(d::text_length) = h.length;
  at(d::result_count) = h.results;
  at(d::parameter_count) = h.parameters;
  at(d::names_length) = h.names_length;
  at(d::tail_length) = h.tail_length;
  put(handle, 0, words.data(), d::first_part_bytes);
  put(handle, d::first_part_bytes, &at(d::first_part_bytes), d::header_bytes - d::first_part_bytes);
}

using Item = std::array<std::int32_t, d::item::words>;

// The type words of an item: client type, length, scale.
void set_type(CompileContext& c, Item& item, std::int32_t type, std::int32_t value) {
  std::array<std::int32_t, data_type::size_words> words{};
  // With type 0 the words stay zero, and so do the length and scale. The nullable and non-negative
  // words are still read from the value, so value must be a real node even then.
  if (type != 0) {
    for (std::int32_t w = 0; w < data_type::size_words; ++w) words[static_cast<std::size_t>(w)] = get_word(c, type, w);
  }
  item[d::item::client_type] =
      qqtycv(words.data(), get_word(c, value, expr::nullable), get_word(c, value, expr::non_negative));
  item[d::item::length] = words[data_type::length];
  item[d::item::scale] = words[data_type::scale];
}

// --- qmcpsn ------------------------------------------------------------------------------------

// The result items of a query statement and its FOR UPDATE OF list.
struct ResultList {
  std::int32_t items = 0;
  std::int32_t for_update = 0;
};

// Finds the lists that qmcpsn walks twice. Anything other than a cursor specification with rows
// yields two empty lists, and the descriptor then holds parameters only.
ResultList result_list(CompileContext& c, std::int32_t root) {
  if (root == 0 || !has_result_rows(c.statement_type)) return {};
  const std::int32_t cursor = get_word(c, root, stmt::root::statement);
  if (cursor == 0 || get_word(c, cursor, stmt::kind) != stmt::kind_code::cursor_spec) return {};
  const std::int32_t analysed = get_word(c, cursor, stmt::cursor_spec::select_items);
  // The analysed select list takes precedence over the one in the query. No FOR UPDATE OF list
  // goes with it, so its columns do not get the for_update_of flag.
  if (analysed != 0) return {analysed, 0};
  // The columns of a UNION are those of its first query specification.
  std::int32_t query = get_word(c, cursor, stmt::cursor_spec::query);
  // UNIONs nest, so the left operand may be a query expression itself. The loop goes down until it
  // meets another kind of node or 0.
  while (query != 0 && get_word(c, query, stmt::kind) == stmt::kind_code::query_expression) {
    query = get_word(c, query, stmt::query_expression::left);
  }
  if (query == 0) return {};
  return {get_word(c, query, stmt::query_spec::select_list), get_word(c, cursor, stmt::cursor_spec::update_columns)};
}

Text alias_of(CompileContext& c, std::int32_t item) { return string_text(c, get_word(c, item, select_item::alias)); }
Text name_of_parameter(CompileContext& c, std::int32_t node) {
  return string_text(c, get_word(c, node, expr::host::name));
}

// A result item: its type, name and, for a column or CAST, what the client may know of it.
Item result_item(CompileContext& c, std::int32_t item, std::int32_t for_update, std::int32_t name_offset,
                 std::int32_t name_length) {
  Item out{};
  std::int32_t value = get_word(c, item, select_item::word_2);
  const std::int32_t holder = get_word(c, item, select_item::holder);
  // The holder supplies the type only once its analysis word is no longer -1; until then the
  // value's own type is used. Nullability is taken from the value in both cases.
  const bool holder_typed = holder != 0 && get_word(c, holder, expr::analysis_16) != -1;
  set_type(c, out, get_word(c, holder_typed ? holder : value, expr::data_type), value);
  out[d::item::name_offset] = name_offset;
  out[d::item::name_length] = name_length;
  std::int32_t flags = name_length == 0 ? d::item_flag::unnamed : 0;

  // A value that stands for a view column describes that column.
  const std::int32_t replaced = get_word(c, value, expr::replaced_column);
  // This must follow set_type: the type and nullability describe the selected value itself, while
  // only the table, ordinal, domain and flags come from the replaced column.
  if (replaced != 0) value = replaced;
  const std::int32_t kind = get_word(c, value, expr::kind);
  if (kind == k::column) {
    const std::int32_t ordinal = get_word(c, value, expr::column::ordinal);
    out[d::item::table_id] = get_word(c, value, expr::column::table_id);
    out[d::item::ordinal] = ordinal;
    const std::int32_t stats = get_word(c, value, expr::column::statistics);
    const std::int32_t domain = stats != 0 ? get_word(c, stats, column_stats::domain_id) : 0;
    // A domain id of zero or below is not passed on; the item's word then stays 0, as it does for
    // a column without statistics.
    if (domain > 0) out[d::item::domain] = domain;
    flags += get_word(c, value, expr::column::updatable) > 0 ? d::item_flag::updatable_column : d::item_flag::column;
    // An updatable column found in this list gets 20 + 10 = 30, or 31 if it is also unnamed.
    // Leaving at the first match keeps a column listed twice from adding 10 again, which would
    // spoil the sum.
    for (std::int32_t cell = for_update; cell != 0; cell = next_cell(c, cell)) {
      if (get_word(c, element(c, cell), expr::column::ordinal) == ordinal) {
        flags += d::item_flag::for_update_of;
        break;
      }
    }
  } else if (kind == k::cast) {
    out[d::item::domain] = get_word(c, value, expr::cast::analysis_26);
  }
  out[d::item::flags] = flags;
  return out;
}

// The table, ordinal and flag words stay zero, so an empty parameter name shows only as name
// length 0; the unnamed flag is set for result items alone.
Item parameter_item(CompileContext& c, std::int32_t node, std::int32_t name_offset, std::int32_t name_length) {
  Item out{};
  set_type(c, out, get_word(c, node, expr::data_type), node);
  out[d::item::name_offset] = name_offset;
  out[d::item::name_length] = name_length;
  out[d::item::domain] = get_word(c, node, expr::host::analysis_25);
  return out;
}

// The statement's length: up to the separator, or the whole text given.
std::int32_t statement_length(const CompileContext& c, std::int32_t length) {
  return c.consumed_length == consumed_to_end ? length : c.consumed_length;
}

}  // namespace

void qmcpsn(CompileContext* context, std::int32_t* handle, std::int32_t root, std::int32_t offset,
            std::int32_t length) {
  CompileContext& c = *context;
  const ResultList results = result_list(c, root);
  // Without a root both lists are empty, and the block holds just the header and the tail name.
  const std::int32_t parameters = root != 0 ? get_word(c, root, stmt::root::host_variables) : 0;

  // Check and count both lists before anything is allocated.
  Header h{};
  // This pass and the writing pass below must visit the same cells and take the same name lengths.
  // The block is sized from this one, so a name counted differently there would shift the tail or
  // overrun the block.
  for (std::int32_t cell = results.items; cell != 0; cell = next_cell(c, cell)) {
    const std::int32_t item = element(c, cell);
    if (get_word(c, item, select_item::kind) != select_item::kind_code::value) {
      internal_error(c, "QMN: qmcpsn", err::select_item);
    }
    ++h.results;
    h.names_length += alias_of(c, item).length;
  }
  for (std::int32_t cell = parameters; cell != 0; cell = next_cell(c, cell)) {
    const std::int32_t node = element(c, cell);
    if (get_word(c, node, expr::kind) != k::host_variable) internal_error(c, "QMN: qmcpsn", err::host_expression);
    ++h.parameters;
    // The count has just been raised, so the numbers must run 1, 2, 3 in list order. Items are
    // written in that order and carry no number, so a reader can tell parameters apart only by
    // position.
    if (get_word(c, node, expr::host::number) != h.parameters) {
      internal_error(c, "QMN: qmcpsn", err::host_number_mismatch);
    }
    h.names_length += name_of_parameter(c, node).length;
  }
  h.items = h.results + h.parameters;
  h.tail_length = static_cast<std::int32_t>(std::strlen(c.tail_name.data()));
  const std::int32_t names = d::header_bytes + d::item::bytes * h.items;
  const std::int32_t total = names + h.names_length + h.tail_length;
  // Always leaves at least one zero byte after the tail name. Three items put the names at 68 +
  // 108 = 176; with 10 name bytes and a tail of 5 the total is 191, giving 48 words (192 bytes). A
  // total of 192 would give 49 words.
  h.size_words = total / 4 + 1;
  h.statement_type = c.statement_type;
  h.offset = offset;
  h.length = statement_length(c, length);

  *handle = allocate(c, h.size_words, total);
  put_header(*handle, h);
  std::int32_t at = d::header_bytes;
  // Runs on through both loops, so parameter names follow the result names directly. At the end it
  // equals names_length, which is where the tail name goes.
  std::int32_t name_offset = 0;
  for (std::int32_t cell = results.items; cell != 0; cell = next_cell(c, cell)) {
    const std::int32_t item = element(c, cell);
    const Text name = alias_of(c, item);
    const Item words = result_item(c, item, results.for_update, name_offset, name.length);
    put(*handle, at, words.data(), d::item::bytes);
    put(*handle, names + name_offset, name.bytes, name.length);
    at += d::item::bytes;
    name_offset += name.length;
  }
  for (std::int32_t cell = parameters; cell != 0; cell = next_cell(c, cell)) {
    const std::int32_t node = element(c, cell);
    const Text name = name_of_parameter(c, node);
    const Item words = parameter_item(c, node, name_offset, name.length);
    put(*handle, at, words.data(), d::item::bytes);
    put(*handle, names + name_offset, name.bytes, name.length);
    at += d::item::bytes;
    name_offset += name.length;
  }
  put(*handle, names + name_offset, c.tail_name.data(), h.tail_length);
}

// Builds the ENTER descriptor, which always has two items. Operands are first classified and their
// texts measured, then the block is allocated, and last the items are written with results ahead
// of parameters.
void qmcpse(CompileContext* context, std::int32_t* handle, std::int32_t root, std::int32_t offset,
            std::int32_t length) {
  CompileContext& c = *context;
  const std::int32_t enter = root != 0 ? get_word(c, root, stmt::root::statement) : 0;
  std::array<std::int32_t, 2> operands{};
  if (enter != 0) operands = {get_word(c, enter, stmt::enter::ident), get_word(c, enter, stmt::enter::password)};
  std::array<bool, 2> host{};
  std::array<Text, 2> texts{};
  Header h{};
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::int32_t node = operands[i];
    if (node == 0) {
      // A missing operand counts as a result, so results plus parameters stays 2. Its item keeps
      // zero type words.
      ++h.results;
      continue;
    }
    host[i] = get_word(c, node, expr::kind) == k::host_variable;
    if (host[i]) {
      texts[i] = name_of_parameter(c, node);
      // Stores the type in the tree node itself. It has to happen before the second loop, where
      // set_type reads the node's type word to fill the item.
      set_word(c, node, expr::data_type, qqctyp(&c, ctype::character, enter_lengths[i], -1, 0));
      ++h.parameters;
    } else {
      if (get_word(c, node, expr::kind) == k::literal) texts[i] = literal_text(c, node);
      ++h.results;
    }
  }
  h.items = 2;
  const std::int32_t names = d::header_bytes + d::item::bytes * h.items;
  const std::int32_t total = names + texts[0].length + texts[1].length;
  // Rounds up without a spare word, unlike qmcpsn. With no texts the total is 68 + 72 = 140,
  // giving 35 words and nothing to zero; a total of 141 gives 36 words and 3 zero bytes.
  h.size_words = (total - 1) / 4 + 1;
  h.statement_type = c.statement_type;
  h.offset = offset;
  h.length = statement_length(c, length);

  *handle = allocate(c, h.size_words, total);
  put_header(*handle, h);
  std::array<Item, 2> items{};
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::int32_t node = operands[i];
    if (node != 0) set_type(c, items[i], get_word(c, node, expr::data_type), node);
    items[i][d::item::name_offset] = i == 0 ? 0 : texts[0].length;
    items[i][d::item::name_length] = texts[i].length;
  }
  // Results come before parameters.
  const bool swap = host[0] && !host[1];
  put(*handle, d::header_bytes, items[swap ? 1 : 0].data(), d::item::bytes);
  put(*handle, d::header_bytes + d::item::bytes, items[swap ? 0 : 1].data(), d::item::bytes);
  put(*handle, names, texts[0].bytes, texts[0].length);
  put(*handle, names + texts[0].length, texts[1].bytes, texts[1].length);
}

namespace {

// The compiler type of an entry of the caller's host-variable list.
std::int32_t host_list_type(CompileContext& c, std::int32_t host) {
  const std::int32_t type = compiler_type_of_host(host);
  if (type == 0) internal_error(c, "QMN: qqrhva", err::host_type);
  return type;
}

// Appends the decimal text of the value and its terminating zero byte.
void append_number(CompileContext& c, std::int32_t value) {
  // For 42 the buffer holds nine spaces, "42" and a zero, so first becomes 9 and 12 - 9 = 3 bytes
  // are appended. Keeping the zero separates neighbouring numbers: without it 1, 23 and 12, 3
  // would give the same key. Eleven characters also fit the lowest 32-bit value with its sign.
  constexpr std::int32_t digits = 11;  // qqcois writes 11 right-aligned characters and a zero
  std::array<std::uint8_t, digits + 1> text{};
  qqcois(&c, text.data(), 0, value);
  std::int32_t first = 0;
  while (first < digits - 1 && text[static_cast<std::size_t>(first)] == ' ') ++first;
  append_key(c, text.data() + first, digits + 1 - first);
}

}  // namespace

void qqshva(CompileContext* context) {
  CompileContext& c = *context;
  // A null list adds nothing to the key. The type goes in as the compiler's code rather than the
  // caller's, so host types that map to the same compiler type give equal key text.
  for (const std::int32_t* v = c.host_variables; v != nullptr && v[0] >= 1; v += host_variable_words) {
    append_number(c, host_list_type(c, v[0]));
    append_number(c, v[1]);
    append_number(c, v[2]);
    c.key_item_count += host_variable_words;
  }
}

// Looks up the n-th host variable, counted from 1. Returns 1 with the type filled in, or 0 with
// the type untouched when there is no list, n is below 1 or the list is shorter than n.
std::int32_t qqrhva(CompileContext* context, std::int32_t* type, std::int32_t n) {
  CompileContext& c = *context;
  const std::int32_t* v = c.host_variables;
  if (v == nullptr || n < 1) return 0;
  // The list has no count, so each triple passed over is tested for the end mark. For n = 3 the
  // loop steps over two triples, and the test after it covers the third; indexing straight to it
  // could read beyond the end.
  for (std::int32_t i = 1; i < n; ++i, v += host_variable_words) {
    if (v[0] < 1) return 0;
  }
  if (v[0] < 1) return 0;
  type[data_type::code] = host_list_type(c, v[0]);
  type[data_type::length] = v[1];
  type[data_type::scale] = v[2];
  type[data_type::subcode] = 0;
  return 1;
}

// CREATE INDEX and CREATE SYNONYM. The index's columns are checked as a whole before the
// catalog is asked, so that one statement reports every faulty column.
#include "compiler/ddlexec/create_index.h"

#include <array>
#include <string_view>

#include "compiler/ddlexec/executor_support.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/tree/clause_layout.h"

namespace tavik::compiler::ddl {
namespace create_index_exec {

using namespace support;
namespace ci = stmt::create_index;
namespace cs = stmt::create_synonym;

namespace index_code {
constexpr std::int32_t index_exists = -12559;
constexpr std::int32_t table_unknown = -12501;
constexpr std::int32_t not_a_column = -12540;
constexpr std::int32_t key_row_too_long = -12565;
constexpr std::int32_t too_many_columns = -12544;
constexpr std::int32_t cannot_create_unique = -12591;
constexpr std::int32_t unique_in_null_databank = -12552;
constexpr std::int32_t index_schema_differs = -12622;
constexpr std::int32_t lob_in_key = -12639;
constexpr std::int32_t collation_not_character = -12636;
constexpr std::int32_t collation_unknown = -12632;
constexpr std::int32_t duplicate_column = -12511;
// This code and target_unknown are used by qrecsy alone; the codes above them belong to the index
// path.
constexpr std::int32_t name_taken = -12560;
constexpr std::int32_t target_unknown = -12200;
}  // namespace index_code

using Words = std::array<std::int32_t, list_capacity>;

// The index's columns as the catalog takes them. False after every faulty column was reported.
struct IndexColumns {
  std::int32_t count = 0;
  // Slots of list_entry_bytes each, zeroed here because read_columns writes at most
  // list_entry_bytes - 1 bytes into a slot and adds no terminator; the zero left at the end closes
  // the name.
  NameArray names{};
  Words descending{};
  // 0 stands for a column without a COLLATE clause, so a lookup that yields the id 0 can be
  // treated as a failure.
  Words collations{};
};

// Walks the list once and fills slot k of the three arrays for element k. A faulty column clears
// ok but the walk goes on: (A, B COLLATE NOPE, A) yields -12632 at B, then -12511 at the second A.
// Only a list that is too long ends the work at once, with out.count still 0.
bool read_columns(CompileContext& c, std::int32_t root, IndexColumns& out) {
  bool ok = true;
  const std::int32_t list = get_word(c, root, ci::columns);
  // The loop below writes into arrays of list_capacity entries without testing k, so this check
  // has to come first. A list of exactly list_capacity columns passes.
  if (element_count(c, list) > list_capacity) {
    refuse(c, statement_start(c, root), index_code::too_many_columns, 'N', "CREATE INDEX");
    return false;
  }
  std::size_t k = 0;
  for_each_element(c, list, [&](std::int32_t element) {
    const std::string_view name = text_of(c, get_word(c, element, index_column::name));
    name.substr(0, list_entry_bytes - 1).copy(out.names.data() + k * list_entry_bytes, list_entry_bytes - 1);
    if (const std::int32_t collation_node = get_word(c, element, index_column::collation); collation_node != 0) {
      Pair collation = read_pair(c, collation_node);
      // qqddcl gets the pair through a non-const pointer, so the name as written is kept apart for
      // the message.
      const Pair wanted = collation;
      std::array<std::int32_t, reader::collation_record::words> record{};
      qqddcl(&c, reinterpret_cast<std::uint8_t*>(collation.data()), record.data());
      out.collations[k] = record[reader::collation_record::id];
      if (out.collations[k] == 0) {
        refuse(c, at(c, element), index_code::collation_unknown, 'O', shown(wanted));
        ok = false;
      }
    }
    out.descending[k] = get_word(c, element, index_column::direction);
    // Only earlier columns are compared, so the message falls on the repetition and not on the
    // first use. The break limits it to one message per repeated column: (A, A, A) gives two.
    for (std::size_t j = 0; j < k; ++j) {
      if (!same_name(out.names.data() + j * list_entry_bytes, name)) continue;
      refuse(c, at(c, element), index_code::duplicate_column);
      ok = false;
      break;
    }
    // Faulty columns are counted too, which keeps every later column in the slot of its list
    // position.
    ++k;
  });
  out.count = static_cast<std::int32_t>(k);
  return ok;
}

}  // namespace create_index_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
namespace cie = tavik::compiler::ddl::create_index_exec;
namespace index_code = tavik::compiler::ddl::create_index_exec::index_code;
using namespace tavik::compiler::ddl::support;

// Both names must pass qrcusr and the columns must be read without fault before the transaction
// opens; any failure up to there returns with the dictionary untouched.
void qrecin(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace ci = stmt::create_index;
  const std::int32_t index_node = get_word(c, root, ci::name);
  const std::int32_t table_node = get_word(c, root, ci::table);
  const Pair index = read_pair(c, index_node);
  if (qrcusr(&c, index.data()) == 0) return;
  const Pair table = read_pair(c, table_node);
  if (qrcusr(&c, table.data()) == 0) return;
  cie::IndexColumns columns;
  if (!cie::read_columns(c, root, columns)) return;
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    // qqdcix is handed these copies through non-const pointers; index and table stay as read for
    // the messages.
    Pair index_name = index;
    Pair table_name = table;
    std::int32_t unique = get_word(c, root, ci::unique);
    cie::Words marks{};
    std::int32_t status = 0;
    std::int32_t index_id = 0;
    qqdcix(&c, &status, &index_id, index_name.data(), table_name.data(), &unique, columns.count,
           columns.names.data(), columns.descending.data(), columns.collations.data(), marks.data());
    const std::int32_t* at_index = at(c, index_node);
    switch (status) {
      case 0: break;
      case 1: refuse(c, at_index, index_code::index_exists, 'L', shown(index)); break;
      case 2: refuse(c, at(c, table_node), index_code::table_unknown, 'A', shown(table)); break;
      case 3: {
        // One message for each column the catalog marked.
        bool any = false;
        std::size_t k = 0;
        for_each_element(c, get_word(c, root, ci::columns), [&](std::int32_t element) {
          // The increment stands in the test so that k also moves past unmarked columns. For (A,
          // B, C), marks of 1, 0, 1 refuse A and C.
          if (marks[k++] == 0) return;
          any = true;
          refuse(c, at(c, element), index_code::not_a_column, 'E', text_of(c, get_word(c, element, index_column::name)));
        });
        // A status 3 without any mark still needs a message, or the statement would fail silently.
        if (!any) refuse(c, start, index_code::not_a_column);
        break;
      }
      case 4: refuse(c, start, index_code::key_row_too_long); break;
      // The same message as the capacity check in read_columns, here for a list that fitted the
      // arrays but was refused by the catalog.
      case 5: refuse(c, start, index_code::too_many_columns, 'N', "CREATE INDEX"); break;
      case 6: refuse(c, start, index_code::cannot_create_unique); break;
      case 7: refuse(c, at_index, index_code::unique_in_null_databank, 'A', shown(table)); break;
      case 8: refuse(c, start, index_code::index_schema_differs); break;
      case 9: refuse(c, at_index, msg::no_schema, 'I', object_schema(c, index)); break;
      case 10: refuse(c, start, index_code::lob_in_key); break;
      case 11: refuse(c, start, index_code::collation_not_character); break;
      default: unexpected(c, start, status);
    }
    // The status also decides the outcome of the transaction: after a nonzero one nothing is
    // committed.
    return status;
  });
}

// Only the synonym's own name goes through qrcusr; an unknown target is learnt from status 2 of
// qqdcsy and reported at the target's node.
void qrecsy(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cs = stmt::create_synonym;
  const std::int32_t synonym_node = get_word(c, root, cs::name);
  const std::int32_t target_node = get_word(c, root, cs::table);
  const Pair synonym = read_pair(c, synonym_node);
  if (qrcusr(&c, synonym.data()) == 0) return;
  const Pair target = read_pair(c, target_node);
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    qqdcsy(&c, &status, synonym.data(), target.data());
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, synonym_node), index_code::name_taken, 'A', shown(synonym)); break;
      case 2: refuse(c, at(c, target_node), index_code::target_unknown, 'A', shown(target)); break;
      case 3: refuse(c, at(c, synonym_node), msg::no_schema, 'I', object_schema(c, synonym)); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}

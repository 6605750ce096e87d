// The optimizer's trace (trace.h). The file belongs to one compile at a time
// (compiler/front/workspace/trace_file.h); a file that cannot be opened safely is not written.
#include "compiler/optgen/optimizer/trace.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/trace_file.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/access_paths.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/blocks.h"
#include "compiler/optgen/optimizer/join_order.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/solutions.h"

using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;

namespace {

namespace tc_tr = tavik::compiler::table_ref;
namespace tc_st = tavik::compiler::stmt;

// The table name's text in a table-reference node: the third of its name fields.
constexpr std::int32_t trace_name_byte = 2 * tc_tr::name_field_bytes;
// A minimum, not a limit: qoprgl pads shorter lists up to this many members and still prints
// longer ones in full.
constexpr std::int32_t trace_members_shown = 5;

// Fetches the handle on each call, so it sees whatever qoopdu last stored there; null means that
// no trace is being written.
std::FILE* trace_out() { return tavik::compiler::trace_handle(); }

using TraceGroupList = std::array<std::int32_t, opt::group_limit + 1>;

// Tells trace_condition which of an entry's three conditions it is printing, and so which ordering
// call the group list gets.
enum class TraceOrder { start, skip, scan };

// Turns one set of predicate records into a printed cell: the records give a group set, qorsgp
// derives the merged set from it, and qogsgl lists that set in the counted form that qoprgl reads.
// The caller must pass the order that matches the records it took from the entry.
void trace_condition(CompileContext& c, const opt::SolutionEntry& e, const std::uint8_t* records, TraceOrder order) {
  opt::GroupSet groups;
  opt::GroupSet merged;
  qofsgs(&c, records, groups.data());
  qorsgp(&c, groups.data(), merged.data());
  TraceGroupList list;
  qogsgl(&c, merged.data(), list.data());
  // Exactly one of these three calls runs, and it must come before qoprgl, which prints the groups
  // in list order. Start and skip also depend on the entry's access path record and SCO; scan
  // works from the list alone.
  if (order == TraceOrder::start) qosost(&c, list.data(), e.record, e.sco);
  if (order == TraceOrder::skip) qososk(&c, list.data(), e.record, e.sco);
  if (order == TraceOrder::scan) qososc(&c, list.data());
  qoprgl(&c, list.data());
  qodsgp(&c, merged.data());
}

// The member pointer lets one loop print any float column of the entries. Each cell is ten
// characters and a space, matching the integer cells. The handle is not tested here, so the caller
// must already know that the file is open.
void trace_floats(const char* label, const opt::SolutionEntry* entries, std::int32_t n, float opt::SolutionEntry::*field) {
  std::fputs(label, trace_out());
  for (std::int32_t i = 0; i < n; ++i) std::fprintf(trace_out(), "%10.5f ", static_cast<double>(entries[i].*field));
}

}  // namespace

// Acquires the trace before touching the shared handle. If the open fails, the handle stays null
// and the other writers do nothing, but the trace is still held, so qocldu has to be called in
// that case too.
void qoopdu(CompileContext* c) {
  tavik::compiler::acquire_trace(c);
  std::FILE*& file = tavik::compiler::trace_handle();
  // The handle is a reference to shared state: a file still open in it is closed first, because
  // the assignment below would lose the only pointer to it here.
  if (file != nullptr) std::fclose(file);
  file = tavik::compiler::open_trace_file(c->trace_file.data(), true);
  if (file == nullptr) return;
  std::fputs(" \n \n    The optimizer solutions :\n    =======================\n \n", file);
  if (c->keep_from_order_flag != 0) std::fputs("    Original FROM list order used\n\n", file);
}

// The release stands outside the test on purpose: it pairs with the acquire in qoopdu, which
// happens whether or not a file could be opened.
void qocldu() {
  if (std::FILE* file = trace_out(); file != nullptr) std::fputs("\n\n    =========================\n \n", file);
  tavik::compiler::release_trace(nullptr);
}

// Prints the value only from 0.0001 upwards: 0.5 gives "text = 0.500000", while zero or a negative
// value gives the text alone. A caller with nothing to report can therefore pass 0.
void qoadmp(const char* text, float value) {
  std::FILE* file = trace_out();
  if (file == nullptr) return;
  if (value >= 0.0001F) {
    std::fprintf(file, "\n%s = %f\n", text, static_cast<double>(value));
  } else {
    std::fprintf(file, "\n%s\n", text);
  }
}

// Slot 0 of the list holds the count and the group numbers follow from slot 1. Groups are set
// apart by a space and members of one group by a plus sign: groups {3} and {4, 7} print " 3 4+7",
// then two pads and a closing space, which makes 11 characters, the width of a table cell. Numbers
// of two digits or more than five members widen the cell.
void qoprgl(CompileContext* c, const std::int32_t* groups) {
  std::FILE* file = trace_out();
  if (file == nullptr) return;
  const opt::WorkArea& w = opt::work_area(*c);
  std::int32_t printed = 0;
  for (std::int32_t i = 1; i <= groups[0]; ++i) {
    bool first = true;
    opt::for_each_member(*c, w.groups[static_cast<std::size_t>(groups[i])].members.data(), [&](std::int32_t m) {
      std::fprintf(file, first ? " %d" : "+%d", m);
      first = false;
      ++printed;
    });
  }
  for (; printed < trace_members_shown; ++printed) std::fputs("  ", file);
  std::fputs(" ", file);
}

// Prints a heading chosen by statement kind, then a table with one column per entry and one row
// per property, so every row is its own loop over the entries. Cells are 11 characters wide, and a
// new row must keep that width to stay aligned.
void qodump(CompileContext* c, std::int32_t uses_temporary, std::int32_t order_possible, const opt::SolutionEntry* entries,
            std::int32_t n, std::int32_t kind, float read_cost, float read_card) {
  std::FILE* file = trace_out();
  if (file == nullptr) return;
  const opt::WorkArea& w = opt::work_area(*c);
  const std::int32_t level = w.header.current_level;
  const std::int32_t query = opt::current_level(*c).query_node;
  switch (kind) {
    case opt::statement_kind::select:
      if (level == 0) {
        std::fprintf(file, "\nSELECT statement : WS adress = %d :\n", query);
        const std::int32_t statement = w.header.select_statement;
        if (statement != 0 && get_word(*c, statement, tc_st::cursor_spec::order_by) != 0) {
          // When the order is not possible without a temporary table, uses_temporary is not looked
          // at.
          if (order_possible == 0) {
            std::fputs("\nThis ORDER BY is NOT possible without a temporary table.\n", file);
          } else {
            std::fputs("\nThis ORDER BY is possible without a temporary table ", file);
            std::fputs(uses_temporary != 0 ? "but uses one.\n" : "and does NOT use one.\n", file);
          }
        }
      } else {
        std::fprintf(file, "\nSELECT subquery : Level = %d, WS adress = %d :\n", level, query);
      }
      break;
    case opt::statement_kind::update: std::fprintf(file, "\nUPDATE statement : WS adress = %d :\n", query); break;
    case opt::statement_kind::insert: std::fprintf(file, "\nINSERT statement : WS adress = %d :\n", query); break;
    case opt::statement_kind::delete_: std::fprintf(file, "\nDELETE statement : WS adress = %d :\n", query); break;
    default: break;
  }
  std::fputs("\n Table name : ", file);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t node = w.scos[static_cast<std::size_t>(entries[i].sco)].table_reference;
    std::array<char, tc_tr::name_field_bytes + 1> name{};
    const auto* text = reinterpret_cast<const char*>(qqwsad(c, node)) + trace_name_byte;
    // The buffer is zeroed and one byte longer than the field, so a name that fills the whole
    // field without a terminator still ends properly.
    for (std::size_t k = 0; k < static_cast<std::size_t>(tc_tr::name_field_bytes) && text[k] != '\0'; ++k) name[k] = text[k];
    std::fprintf(file, "%10s ", name.data());
  }
  std::fputs("\n SCO number : ", file);
  for (std::int32_t i = 0; i < n; ++i) std::fprintf(file, "%10d ", entries[i].sco);
  std::fputs("\nCardinality : ", file);
  for (std::int32_t i = 0; i < n; ++i) std::fprintf(file, "%10d ", entries[i].rows);
  // An insert has no access path, condition or predicate rows; it goes straight from the
  // cardinalities to the closing cost line.
  if (kind != opt::statement_kind::insert) {
    std::fputs("\nAccess path :", file);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t* path = opt::access_path_record(*c, entries[i].record);
      const std::int32_t index = path[ap::index_id];
      switch (path[ap::kind]) {
        case opt::path_kind::primary: std::fputs("      Prim ", file); break;
        case opt::path_kind::secondary: std::fprintf(file, " Sec : %4d", index); break;
        case opt::path_kind::foreign: std::fprintf(file, " For : %4d", index); break;
        case opt::path_kind::unique: std::fprintf(file, " Unq : %4d", index); break;
        case opt::path_kind::alternate: std::fprintf(file, " Alt : %4d", index); break;
        case opt::path_kind::internal_primary: std::fputs("  Int prim ", file); break;
        default: break;
      }
    }
    std::fputs("\n Read order :", file);
    for (std::int32_t i = 0; i < n; ++i) std::fputs(entries[i].read_order == 0 ? "       Asc " : "      Desc ", file);
    std::fputs("\n Start cond : ", file);
    for (std::int32_t i = 0; i < n; ++i) trace_condition(*c, entries[i], entries[i].start.data(), TraceOrder::start);
    std::fputs("\n Unique row : ", file);
    for (std::int32_t i = 0; i < n; ++i) std::fputs(entries[i].unique_row != 0 ? " Yes       " : " No        ", file);
    std::fputs("\n  Skip cond : ", file);
    for (std::int32_t i = 0; i < n; ++i) trace_condition(*c, entries[i], entries[i].skip.data(), TraceOrder::skip);
    std::fputs("\n  Scan cond : ", file);
    for (std::int32_t i = 0; i < n; ++i) trace_condition(*c, entries[i], entries[i].scan.data(), TraceOrder::scan);
    trace_floats("\n         SF : ", entries, n, &opt::SolutionEntry::sf);
    trace_floats("\n     Accost : ", entries, n, &opt::SolutionEntry::accost);
    trace_floats("\n     Facost : ", entries, n, &opt::SolutionEntry::facost);
    // The applied predicate records of every entry, printed row by row.
    std::int32_t most = 0;
    // Slot 0 receives the count, hence the extra element. The first pass only finds the longest
    // list, which sets the number of predicate blocks.
    std::array<std::int32_t, opt::record_limit + 1> list{};
    for (std::int32_t i = 0; i < n; ++i) {
      qostol(c, entries[i].applied.data(), list.data());
      most = std::max(most, list[0]);
    }
    for (std::int32_t k = 1; k <= most; ++k) {
      std::fprintf(file, "\n\n --> Pred%2d : ", k);
      std::array<std::int32_t, opt::sco_limit> row{};
      for (std::int32_t i = 0; i < n; ++i) {
        // The list is fetched again because the buffer is shared by all entries and holds only the
        // last one fetched.
        qostol(c, entries[i].applied.data(), list.data());
        // -1 marks an entry with fewer predicates, printed as a blank cell. With lists of 3 and 1
        // records, three blocks are printed and the second column is blank in blocks 2 and 3.
        row[static_cast<std::size_t>(i)] = k <= list[0] ? list[static_cast<std::size_t>(k)] : -1;
      }
      for (std::int32_t i = 0; i < n; ++i) {
        if (row[static_cast<std::size_t>(i)] < 0) std::fputs("           ", file);
        else std::fprintf(file, "%10d ", row[static_cast<std::size_t>(i)]);
      }
      // Selectivity and cost are looked up by group, not by record, so records of the same group
      // show the same cost.
      const auto group_of = [&](std::int32_t record) { return w.records[static_cast<std::size_t>(record)].group; };
      std::fputs("\n         SF : ", file);
      for (std::int32_t i = 0; i < n; ++i) {
        if (row[static_cast<std::size_t>(i)] < 0) std::fputs("           ", file);
        else std::fprintf(file, "%10.5f ", static_cast<double>(qosggp(c, group_of(row[static_cast<std::size_t>(i)]))));
      }
      std::fputs("\n       Cost : ", file);
      for (std::int32_t i = 0; i < n; ++i) {
        if (row[static_cast<std::size_t>(i)] < 0) std::fputs("           ", file);
        else std::fprintf(file, "%10.5f ", static_cast<double>(w.groups[static_cast<std::size_t>(group_of(row[static_cast<std::size_t>(i)]))].cost));
      }
    }
  }
  // A read cost of exactly 0 still prints both figures; only a negative one, such as -1, leaves
  // the cardinality alone.
  if (read_cost >= 0.0F) {
    std::fprintf(file, "\n\nRead cost = %10.5f, Read card. = %10.5f\n\n", static_cast<double>(read_cost), static_cast<double>(read_card));
  } else {
    std::fprintf(file, "\n\nCard. = %10.5f\n\n", static_cast<double>(read_card));
  }
}

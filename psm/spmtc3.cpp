#include "psm/spmtc3.h"

#include <algorithm>
#include <array>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spdlk3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm {

namespace {

namespace mtc_t = symbol_type;

// Statement node kinds the matching tells apart.
constexpr std::int32_t mtc_cursor_query = 139;
constexpr std::int32_t mtc_select_into = 137;
constexpr std::int32_t mtc_evaluation = 138;
constexpr std::int32_t mtc_scalar_subquery = 31;
constexpr std::int32_t mtc_insert = 140;
constexpr std::int32_t mtc_update = 141;
constexpr std::int32_t mtc_delete = 142;
constexpr std::int32_t mtc_positioned_update = 143;
constexpr std::int32_t mtc_positioned_delete = 144;

// Words of a name reference beyond spatt3.h's: its text length, embedded-SQL depth and
// query term where it was read. The clause code stands in the role word until matched.
constexpr std::int32_t mtc_length = 3;
constexpr std::int32_t mtc_depth = 5;
constexpr std::int32_t mtc_term = 6;
// Words of the statement attribute (kind 4).
constexpr std::int32_t mtc_references = 15;
constexpr std::int32_t mtc_not_compiled = 17;
constexpr std::int32_t mtc_old_table_used = 21;
constexpr std::int32_t mtc_new_table_used = 22;

constexpr std::int32_t mtc_most_parts = 4;  // a name of more parts names nothing
constexpr std::int32_t mtc_field_lookup = 4;
constexpr std::int32_t mtc_variable_lookup = 2;
constexpr std::int32_t mtc_label_lookup = 11;
constexpr std::int32_t mtc_column_lookup = 29;

const std::uint8_t* mtc_name(MemPool* pool, std::int32_t s) {
  return reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name));
}

bool mtc_same_name(MemPool* pool, std::int32_t a, std::int32_t b) {
  const std::int32_t n = rd(pool, a, symbol::name_length);
  return n == rd(pool, b, symbol::name_length) &&
         std::equal(mtc_name(pool, a), mtc_name(pool, a) + n, mtc_name(pool, b));
}

// Frees a reference taken off its chain, and its symbol when nothing else uses it.
void mtc_release(MemPool* pool, std::int32_t ccb, std::int32_t r) {
  wr(pool, r, attribute::next, 0);
  std::int32_t scratch = 0;
  spdal3_c(&scratch, pool, ccb, r, item_attribute, 0);
}

void mtc_put_after(MemPool* pool, std::int32_t q, std::int32_t r) {
  wr(pool, r, attribute::next, rd(pool, q, attribute::next));
  wr(pool, q, attribute::next, r);
}

std::int32_t mtc_new_reference(std::int32_t* status, MemPool* pool, std::int32_t source, std::int32_t s,
                               std::int32_t role) {
  std::int32_t r = 0;
  spbat3_c(status, pool, source, attribute::reference, &r, s);
  if (*status != 0) return 0;
  wr(pool, r, attribute::role, role);
  return r;
}

// The table a table reference's symbol stands for: a correlation name its own table.
std::int32_t mtc_real_table(MemPool* pool, std::int32_t s) {
  if (rd(pool, s, symbol::type) != mtc_t::correlation) return s;
  return rd(pool, rd(pool, s, symbol::attributes), attribute::symbol);
}

// The table a usage entry names: a column's is its qualifier.
std::int32_t mtc_entry_table(MemPool* pool, std::int32_t s) {
  return rd(pool, s, symbol::type) == mtc_t::column ? symbol_qualifier(pool, s) : mtc_real_table(pool, s);
}

// The parts of a name, first part first; their count (0 for a name of too many parts).
std::int32_t mtc_parts(MemPool* pool, std::int32_t s, std::array<std::int32_t, mtc_most_parts>& parts) {
  std::array<std::int32_t, mtc_most_parts> reversed{};
  std::int32_t n = 0;
  for (std::int32_t p = s; p != 0; p = symbol_qualifier(pool, p)) {
    if (n == mtc_most_parts) return 0;
    reversed[static_cast<std::size_t>(n++)] = p;
  }
  for (std::int32_t i = 0; i < n; ++i)
    parts[static_cast<std::size_t>(i)] = reversed[static_cast<std::size_t>(n - 1 - i)];
  return n;
}

std::int32_t mtc_lookup(MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t routine,
                        std::int32_t block, std::int32_t lookup_class) {
  const auto n = static_cast<std::size_t>(std::max(rd(pool, s, symbol::name_length), 0));
  return find_stored_symbol(pool, ccb, {mtc_name(pool, s), n}, routine, block, lookup_class);
}

// The column of the table named like s: a column symbol already in the table, else s itself
// when the dictionary knows the column (its identifier then the table's); 0 when none.
std::int32_t mtc_column(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s,
                        std::int32_t table, std::int32_t table_id) {
  // A column symbol of the table is one of the name that the compile qualified with it.
  const auto length = static_cast<std::size_t>(std::max(rd(pool, s, symbol::name_length), 0));
  if (may_be_qualified(pool, ccb, {mtc_name(pool, s), length}, table)) {
    if (const std::int32_t known = mtc_lookup(pool, ccb, s, table, 0, mtc_column_lookup); known != 0)
      return known;
  }
  // A name as written is asked of the catalog directly: every name reference of every
  // statement of a routine is tried against each table of its statement.
  if (const std::int32_t type = rd(pool, s, symbol::type); type == mtc_t::column || type == mtc_t::sql_name) {
    const std::int32_t found = find_column(pool, ccb, s, table_id);
    if (found < 0) *status = found;
    return found == 0 ? s : 0;
  }
  std::array<std::uint8_t, key_bytes> key{};
  key.fill(' ');
  const std::int32_t n = std::clamp(rd(pool, s, symbol::name_length), 0, name_bytes);
  std::copy_n(mtc_name(pool, s), n, key.begin());
  const std::int32_t saved = rd(pool, s, symbol::identifier);
  std::int32_t probe = s;
  spddl3_c(status, pool, ccb, &probe, key.data(), table_id, 0);
  if (*status < 0) return 0;
  if (*status > 0) {
    *status = 0;
    wr(pool, s, symbol::identifier, saved);
    return 0;
  }
  return s;
}

// The fields of a ROW variable's type consumed by the remaining parts; 0 when one is missing.
std::int32_t mtc_row_field(MemPool* pool, std::int32_t variable, const std::int32_t* parts,
                           std::int32_t left) {
  std::int32_t s = variable;
  for (std::int32_t i = 0; i < left; ++i) {
    std::int32_t type = 0;
    spgsa3_c(pool, s, attribute::data_type, &type);
    if (type == 0 || rd(pool, type, attribute::type_code) != attribute::row_type_code) return 0;
    std::int32_t next = 0;
    for (std::int32_t a = rd(pool, type, attribute::type_fields); a != 0 && next == 0;
         a = rd(pool, a, attribute::next)) {
      if (rd(pool, a, attribute::kind) != attribute::reference) continue;
      if (mtc_same_name(pool, rd(pool, a, attribute::symbol), parts[i]))
        next = rd(pool, a, attribute::symbol);
    }
    if (next == 0) return 0;
    s = next;
  }
  return s;
}

// Whether a `*` after table reference r on its chain, of r's query level, covers table s.
bool mtc_star_covers(MemPool* pool, std::int32_t r, std::int32_t s) {
  for (std::int32_t a = rd(pool, r, attribute::next); a != 0; a = rd(pool, a, attribute::next)) {
    const std::int32_t star = rd(pool, a, attribute::symbol);
    if (rd(pool, star, symbol::type) != mtc_t::asterisk || rd(pool, a, mtc_depth) != rd(pool, r, mtc_depth) ||
        rd(pool, a, mtc_term) != rd(pool, r, mtc_term)) {
      continue;
    }
    std::int32_t differ = 0;
    const std::int32_t qualifier = symbol_qualifier(pool, star);
    if (qualifier != 0) spclb2_c(pool, qualifier, s, &differ);
    if (differ == 0) return true;
  }
  return false;
}

struct MtcStatement {
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t node;
  std::int32_t q;
  std::int32_t kind;
  bool query;
  bool cursor_query;           // the query of a cursor or a FOR statement, not a subquery of an expression
  std::int32_t routine_chain;  // head word of the routine's usages; 0 when no routine symbol
  bool target_filed = false;   // the usage-12 reference of the statement's target table

  std::int32_t get(std::int32_t r, std::int32_t k) const { return rd(pool, r, k); }
  void set(std::int32_t r, std::int32_t k, std::int32_t v) const { wr(pool, r, k, v); }
  bool positioned() const { return kind == mtc_positioned_update || kind == mtc_positioned_delete; }

  // The usage of a table or column of the statement for a reference at depth d.
  std::int32_t table_usage(std::int32_t d) const {
    if (query || d > 1) return usage::read;
    if (kind == mtc_insert) return usage::inserted;
    if (kind == mtc_delete || kind == mtc_positioned_delete) return usage::deleted;
    return usage::updated;
  }

  // The table written first in the statement (the chain holds them last first).
  std::int32_t first_table() const {
    std::int32_t last = 0;
    for (std::int32_t r = get(ccb, ccb::table_references); r != 0; r = get(r, attribute::next)) last = r;
    return last == 0 ? 0 : get(last, attribute::symbol);
  }

  // Files r as a usage of the routine unless an entry of the same symbol and usage is there.
  void file_usage(std::int32_t r) const {
    if (routine_chain == 0 ||
        spcol3_c(pool, get(r, attribute::symbol), get(routine_chain, 0), get(r, attribute::role)) != 0) {
      mtc_release(pool, ccb, r);
      return;
    }
    set(r, attribute::next, get(routine_chain, 0));
    set(routine_chain, 0, r);
  }

  void file_target(std::int32_t* status, std::int32_t source, std::int32_t table) {
    if (target_filed || table == 0) return;
    const std::int32_t r = mtc_new_reference(status, pool, source, table, usage::target_table);
    if (*status != 0) return;
    mtc_put_after(pool, q, r);
    target_filed = true;
  }

  void names(std::int32_t* status);
  void name(std::int32_t* status, std::int32_t r);
  void tables(std::int32_t* status);
  void table(std::int32_t* status, std::int32_t r);
  void query_table(std::int32_t* status, std::int32_t r, std::int32_t table);
};

void MtcStatement::names(std::int32_t* status) {
  while (*status == 0) {
    const std::int32_t r = get(ccb, ccb::name_references);
    if (r == 0) return;
    set(ccb, ccb::name_references, get(r, attribute::next));
    set(r, attribute::next, 0);
    name(status, r);
  }
}

void MtcStatement::name(std::int32_t* status, std::int32_t r) {
  const std::int32_t provisional = get(r, attribute::symbol);
  const std::int32_t written_as = get(provisional, symbol::type);
  const std::int32_t clause_code = get(r, attribute::role);
  std::int32_t found = 0;
  std::int32_t type = 0;
  std::int32_t table = 0;
  spmtc2_c(status, pool, ccb, r, get(ccb, ccb::table_references), query ? 0 : kind, &found, &type, &table);
  if (*status < 0) return mtc_release(pool, ccb, r);
  if (*status == 1) {
    // Reported already; the name is not filed as a usage it is not.
    *status = 0;
    set(q, mtc_not_compiled, 1);
    return mtc_release(pool, ccb, r);
  }
  std::int32_t r_named = r;
  if (found == 0) {
    if (type != mtc_t::column) {
      spbqd3_c(pool, ccb, status_not_a_name, r);
      set(q, mtc_not_compiled, 1);
    }
    const std::int32_t s = get(r, attribute::symbol);
    if (s == provisional) {
      // The name becomes what it was resolved to: a column keeps its table as qualifier.
      std::int32_t chain = get(s, symbol::attributes);
      set(s, symbol::attributes, 0);
      if (chain != 0) spdal3_c(status, pool, ccb, chain, item_attribute, 0);
      if (*status != 0) return mtc_release(pool, ccb, r);
      if (type == mtc_t::column && table != 0) {
        const std::int32_t qualifier =
            mtc_new_reference(status, pool, get(r, attribute::source), table, usage::column_table);
        if (*status != 0) return mtc_release(pool, ccb, r);
        set(s, symbol::attributes, qualifier);
        note_qualifier(pool, ccb, s, table);
      }
      if (written_as == mtc_t::sql_name) {
        set(s, symbol::type, type);
        spisy2_c(pool, ccb, s);
      }
    }
  } else {
    const std::int32_t source = get(r, attribute::source);
    const std::int32_t length = get(r, mtc_length);
    const std::int32_t depth = get(r, mtc_depth);
    mtc_release(pool, ccb, r);
    if (get(found, symbol::type) == mtc_t::alias) return;
    r_named = mtc_new_reference(status, pool, source, found, 1);
    if (*status != 0) return;
    set(r_named, mtc_length, length);
    set(r_named, mtc_depth, depth);
  }

  const std::int32_t s = get(r_named, attribute::symbol);
  if (get(s, symbol::type) != mtc_t::column) {
    set(r_named, attribute::role, 1);  // a value reference, its clause code no longer needed
    mtc_put_after(pool, q, r_named);
    set(q, mtc_references, get(q, mtc_references) + 1);
    return;
  }
  const bool updating = kind == mtc_update || kind == mtc_positioned_update;
  if (clause_code == clause::for_update_of || updating) {
    set(r_named, attribute::role, usage::updated);
  } else if (query || get(r_named, mtc_depth) > 1) {
    set(r_named, attribute::role, usage::read);
  } else if (kind == mtc_insert) {
    set(r_named, attribute::role, usage::inserted);
  } else if (kind == mtc_delete) {
    set(r_named, attribute::role, usage::deleted);
  }
  const std::int32_t source = get(r_named, attribute::source);
  file_usage(r_named);
  const bool target = written_as == mtc_t::column && (kind == mtc_positioned_update ||
                                                      (cursor_query && clause_code == clause::for_update_of));
  if (!target) return;
  const std::int32_t column = mtc_new_reference(status, pool, source, s, usage::target_column);
  if (*status != 0) return;
  mtc_put_after(pool, q, column);
  const std::int32_t first = first_table();
  const bool transition = first != 0 && get(first, symbol::type) == mtc_t::transition_table;
  std::int32_t target_table = transition ? first : symbol_qualifier(pool, s);
  if (target_table == 0) target_table = table;
  if (target_filed) return;
  // The table follows the first target column.
  const std::int32_t r12 = mtc_new_reference(status, pool, source, target_table, usage::target_table);
  if (*status != 0) return;
  mtc_put_after(pool, column, r12);
  target_filed = true;
}

void MtcStatement::tables(std::int32_t* status) {
  while (*status == 0) {
    const std::int32_t r = get(ccb, ccb::table_references);
    if (r == 0) return;
    table(status, r);
    // The reference stays on the chain while it is filed, so that the `*` after it is seen.
    if (get(ccb, ccb::table_references) == r) {
      set(ccb, ccb::table_references, get(r, attribute::next));
      set(r, attribute::next, 0);
      mtc_release(pool, ccb, r);
    }
  }
}

// Files the first table reference of the chain; it leaves the chain when it is kept.
void MtcStatement::table(std::int32_t* status, std::int32_t r) {
  const auto keep = [&] { set(ccb, ccb::table_references, get(r, attribute::next)); };
  const std::int32_t depth = get(r, mtc_depth);
  const bool top = depth <= 1;
  const std::int32_t usage_code = table_usage(depth);
  const std::int32_t s = get(r, attribute::symbol);
  const std::int32_t type = get(s, symbol::type);
  const std::int32_t real = mtc_real_table(pool, s);
  if (const std::int32_t trigger = get(ccb, ccb::trigger); trigger != 0 && real != 0) {
    if (real == get(trigger, trigger_attribute::old_table_symbol)) {
      set(q, mtc_old_table_used, 1);
      set(ccb, ccb::old_table_used, 1);
    }
    if (real == get(trigger, trigger_attribute::new_table_symbol)) {
      set(q, mtc_new_table_used, 1);
      set(ccb, ccb::new_table_used, 1);
    }
  }
  if (type == mtc_t::asterisk || real == 0) return;
  // Takes r off the chain to file it in `role`: a correlation name's table in its place.
  const auto filed_as = [&](std::int32_t role) {
    keep();
    set(r, attribute::next, 0);
    std::int32_t filed = r;
    if (type == mtc_t::correlation) {
      filed = mtc_new_reference(status, pool, get(r, attribute::source), real, role);
      mtc_release(pool, ccb, r);
      if (*status != 0) return 0;
    }
    set(filed, attribute::role, role);
    return filed;
  };
  // A transition table, bare or under a correlation name, is no table of the catalog: it
  // is filed for the statement alone.
  if (get(real, symbol::type) == mtc_t::transition_table) {
    if (!top || (query && !cursor_query)) return;
    if (const std::int32_t filed = filed_as(usage::target_table); filed != 0) mtc_put_after(pool, q, filed);
    return;
  }
  if (top && (positioned() || cursor_query)) file_target(status, get(r, attribute::source), real);
  if (*status != 0) return;
  if (top && !query) {
    if (const std::int32_t filed = filed_as(usage_code); filed != 0) file_usage(filed);
    return;
  }
  query_table(status, r, real);
}

// A table of a query or subquery: filed once per usage, a column entry widened to the
// table when a `*` of the same level covers it.
void MtcStatement::query_table(std::int32_t* status, std::int32_t r, std::int32_t table) {
  const std::int32_t usage_code = usage::read;
  std::int32_t entry = 0;
  for (std::int32_t e = routine_chain == 0 ? 0 : get(routine_chain, 0); e != 0 && entry == 0;
       e = get(e, attribute::next)) {
    if (get(e, attribute::kind) == attribute::reference && get(e, attribute::role) == usage_code &&
        mtc_entry_table(pool, get(e, attribute::symbol)) == table) {
      entry = e;
    }
  }
  if (routine_chain == 0) return;
  if (entry == 0) {
    const std::int32_t filed = mtc_new_reference(status, pool, get(r, attribute::source), table, usage_code);
    if (*status != 0) return;
    set(filed, attribute::next, get(routine_chain, 0));
    set(routine_chain, 0, filed);
    return;
  }
  const std::int32_t named = get(entry, attribute::symbol);
  if (get(named, symbol::type) != mtc_t::column || !mtc_star_covers(pool, r, get(r, attribute::symbol)))
    return;
  // Widened: the entry names the table, and the entries of its other columns go.
  set(named, symbol::uses, get(named, symbol::uses) - 1);
  std::int32_t scratch = 0;
  if (get(named, symbol::uses) < 1) spdal3_c(&scratch, pool, ccb, named, item_symbol, 0);
  set(entry, attribute::symbol, table);
  set(table, symbol::uses, get(table, symbol::uses) + 1);
  for (std::int32_t before = routine_chain; get(before, 0) != 0;) {
    const std::int32_t e = get(before, 0);
    const std::int32_t s = get(e, attribute::symbol);
    if (e != entry && get(e, attribute::kind) == attribute::reference &&
        get(e, attribute::role) == usage_code && get(s, symbol::type) == mtc_t::column &&
        symbol_qualifier(pool, s) == table) {
      set(before, 0, get(e, attribute::next));
      mtc_release(pool, ccb, e);
      continue;
    }
    before = e;
  }
}

}  // namespace

void spmtc2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t reference,
              std::int32_t tables, std::int32_t change, std::int32_t* found, std::int32_t* type,
              std::int32_t* table) {
  *status = 0;
  *found = 0;
  *type = 0;
  *table = 0;
  const std::int32_t s = rd(pool, reference, attribute::symbol);
  const std::int32_t clause_code = rd(pool, reference, attribute::role);
  std::array<std::int32_t, mtc_most_parts> parts{};
  const std::int32_t n = mtc_parts(pool, s, parts);
  if (n > 0 && n < mtc_most_parts) {
    if (clause_code == clause::order_by) {
      for (std::int32_t a = rd(pool, ccb, ccb::alias_list); a != 0; a = rd(pool, a, attribute::next)) {
        const std::int32_t alias = rd(pool, a, attribute::symbol);
        if (n == 1 && mtc_same_name(pool, alias, s)) {
          *found = alias;
          *type = mtc_t::alias;
          return;
        }
      }
    }
    *type = mtc_t::column;
    const std::int32_t qualifier = n > 1 ? parts[static_cast<std::size_t>(n - 2)] : 0;
    // The values an INSERT inserts, its VALUES list or its query's select list, cannot name
    // the columns of the table it inserts into, the first table of its text: such a name is
    // the routine's variable or parameter (only its column list names those columns).
    std::int32_t inserted = 0;
    if (change == mtc_insert && clause_code == clause::select_list &&
        rd(pool, s, symbol::type) != mtc_t::column) {
      for (std::int32_t t = tables; t != 0; t = rd(pool, t, attribute::next)) {
        if (inserted == 0 || rd(pool, t, attribute::source) < rd(pool, inserted, attribute::source))
          inserted = t;
      }
    }
    for (std::int32_t t = tables; t != 0; t = rd(pool, t, attribute::next)) {
      if (t == inserted) continue;
      if (clause_code == clause::select_list && (rd(pool, t, mtc_depth) > rd(pool, reference, mtc_depth) ||
                                                 rd(pool, t, mtc_term) != rd(pool, reference, mtc_term))) {
        continue;
      }
      const std::int32_t named = rd(pool, t, attribute::symbol);
      const std::int32_t named_type = rd(pool, named, symbol::type);
      if (named_type != mtc_t::table && named_type != mtc_t::correlation &&
          named_type != mtc_t::transition_table)
        continue;
      std::int32_t t_symbol = 0;
      std::int32_t t_id = 0;
      spgta3_c(status, pool, ccb, named, qualifier, &t_symbol, &t_id);
      if (*status < 0) return;
      *status = 0;
      if (t_symbol == 0 || t_id <= 0) continue;
      const std::int32_t column = mtc_column(status, pool, ccb, s, t_symbol, t_id);
      if (*status != 0) return;
      if (column == 0) continue;
      if (column != s) {
        // The column is known already: the reference names it, the provisional name goes.
        wr(pool, reference, attribute::symbol, column);
        wr(pool, column, symbol::uses, rd(pool, column, symbol::uses) + 1);
        wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
        std::int32_t scratch = 0;
        if (rd(pool, s, symbol::uses) < 1) spdal3_c(&scratch, pool, ccb, s, item_symbol, 0);
      }
      *table = t_symbol;
      return;
    }
  }
  if (rd(pool, s, symbol::type) == mtc_t::column) {
    spbqd3_c(pool, ccb, status_not_a_column, reference);
    *status = 1;
    return;
  }
  *type = mtc_t::variable;
  if (n == 0) return;
  const std::int32_t routine = rd(pool, ccb, ccb::current_routine);
  const std::int32_t block = rd(pool, ccb, ccb::current_block);
  const std::int32_t first = parts[0];
  if (n == 1) {
    *found = mtc_lookup(pool, ccb, first, routine, block, mtc_variable_lookup);
    return;
  }
  std::int32_t variable = 0;
  std::int32_t used = 1;
  if (const std::int32_t label = mtc_lookup(pool, ccb, first, routine, block, mtc_label_lookup); label != 0) {
    variable = mtc_lookup(pool, ccb, parts[1], rd(pool, label, symbol::routine),
                          rd(pool, label, symbol::block), mtc_field_lookup);
    used = 2;
  } else {
    variable = mtc_lookup(pool, ccb, first, routine, block, mtc_variable_lookup);
  }
  if (variable == 0) return;
  *found = used == n ? variable : mtc_row_field(pool, variable, parts.data() + used, n - used);
}

void spmtc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t node, std::int32_t q) {
  *status = 0;
  const std::int32_t kind = rd(pool, node, node::kind);
  const bool query = kind == mtc_cursor_query || kind == mtc_select_into || kind == mtc_evaluation ||
                     kind == mtc_scalar_subquery;
  const std::int32_t routine = rd(pool, ccb, ccb::routine_symbol);
  MtcStatement m{pool,
                 ccb,
                 node,
                 q,
                 kind,
                 query,
                 kind == mtc_cursor_query && node == rd(pool, ccb, ccb::latest_statement),
                 routine == 0 ? 0 : routine + symbol::attributes};
  m.names(status);
  if (*status == 0) m.tables(status);
}

}  // namespace tavik::psm

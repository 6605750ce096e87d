/*
 * Resolves the names held by parser symbols to catalog identifiers and hangs what the catalog says
 * about them on those symbols. spbdo3_c has spgob3_c turn a symbol into blank-padded keys and
 * passes them to spddl3_c, which calls the dictionary reader for the symbol's type and stores the
 * identifier. Stored routines also get a description, parameters and result items. The readers
 * return a negative status for a failure and a positive one for "no such object", and the two are
 * kept apart throughout. While a CatalogAnswers object is alive on the thread, table and column
 * answers are reused from it.
 */
#include "psm/spdlk3.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/dictionary/dictionary_readers.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"

namespace tavik::psm {

namespace {

namespace dlk_t = symbol_type;
namespace rf = compiler::reader::routine_facts;
using compiler::dictionary_readers;

// One byte more than the longest built-in name, CHARACTER_LENGTH with 16, so CHARACTER_LENGTHS
// differs in the 17th byte and does not match. A name added to the table must fit in this width,
// because the copy of an entry is not cut.
constexpr std::int32_t dlk_builtin_name_bytes = 17;
// The markers are negative so that they cannot equal a real argument count.
constexpr std::int32_t dlk_any_arity = -1;  // "two or more"
constexpr std::int32_t dlk_zero_or_one = -2;

// `arity` is an exact argument count or one of the negative markers; `node` is what spmap3_c
// returns for the function. Since a function's code is its position, inserting or moving an entry
// changes the codes of those after it: COALESCE is 8 and MOD is 30 now.
struct DlkBuiltin {
  std::string_view name;
  std::int32_t arity;
  std::int32_t node;
};
// The built-in functions of the language; a function's code is its place from 1.
constexpr std::array<DlkBuiltin, 44> dlk_builtins = {{
    {"ABS", 1, 37},           {"ASCII_CHAR", 1, 38},   {"ASCII_CODE", 1, 39},   {"BIT_LENGTH", 1, 42},
    {"CEILING", 1, 45},       {"CHARACTER_LENGTH", 1, 46}, {"CHAR_LENGTH", 1, 46}, {"COALESCE", dlk_any_arity, 0},
    {"CURRENT_PROGRAM", 0, 123}, {"DACOS", 1, 53},     {"DASIN", 1, 54},        {"DATAN", 1, 55},
    {"DATAN2", 2, 56},        {"DAYOFWEEK", 1, 57},    {"DAYOFYEAR", 1, 58},    {"DCOS", 1, 59},
    {"DCOT", 1, 60},          {"DDEGREES", 1, 61},     {"DEXP", 1, 62},         {"DLOG", 1, 63},
    {"DLOG10", 1, 64},        {"DPOWER", 1, 65},       {"DRADIANS", 1, 66},     {"DSIN", 1, 67},
    {"DSQRT", 1, 68},         {"DTAN", 1, 69},         {"FLOOR", 1, 71},        {"IRAND", dlk_zero_or_one, 72},
    {"LOWER", 1, 73},         {"MOD", 2, 74},          {"NULLIF", 2, 0},        {"OCTET_LENGTH", 1, 76},
    {"PASTE", 4, 77},         {"REPEAT", 2, 79},       {"REPLACE", 3, 80},      {"ROUND", 2, 81},
    {"SIGN", 1, 82},          {"SOUNDEX", 1, 83},      {"TAIL", 1, 85},         {"TRUNCATE", 2, 87},
    {"UNICODE_CHAR", 1, 40},  {"UNICODE_CODE", 1, 41}, {"UPPER", 1, 88},        {"WEEK", 1, 89},
}};

// COALESCE accepts 2 or more arguments, IRAND 0 or 1, and a plain arity such as MOD's 2 just that
// number.
bool dlk_arity_fits(std::int32_t arity, std::int32_t arguments) {
  if (arity == dlk_any_arity) return arguments >= 2;
  if (arity == dlk_zero_or_one) return arguments == 0 || arguments == 1;
  return arguments == arity;
}

// The built-in's code (1..44) for the first 17 characters of the name, blank-padded; 0.
std::int32_t dlk_builtin_code(const std::uint8_t* name, std::int32_t length) {
  std::array<char, dlk_builtin_name_bytes> wanted{};
  wanted.fill(' ');
  // The clamp cuts a long name to 17 bytes and makes a negative length copy nothing, which leaves
  // all blanks and matches no entry.
  std::copy_n(name, std::clamp(length, 0, dlk_builtin_name_bytes), wanted.begin());
  for (std::size_t k = 0; k < dlk_builtins.size(); ++k) {
    std::array<char, dlk_builtin_name_bytes> entry{};
    entry.fill(' ');
    std::copy(dlk_builtins[k].name.begin(), dlk_builtins[k].name.end(), entry.begin());
    if (entry == wanted) return static_cast<std::int32_t>(k) + 1;
  }
  return 0;
}

// The SQL path of the compiling session's level, along which unqualified names resolve;
// empty without a level.
std::span<const std::uint8_t> dlk_path(MemPool* pool, std::int32_t ccb) {
  const std::int32_t level = rd(pool, ccb, ccb::level_record);
  if (level <= 0) return {};
  // The span looks straight into the pool; nothing is copied here.
  return {reinterpret_cast<const std::uint8_t*>(address(pool, level, exec::lvl::path)),
          exec::lvl::path_bytes};
}

// The key's name and schema as the readers take them: 128-byte buffers and lengths.
struct DlkNames {
  // Both copied whole from the key.
  std::array<std::uint8_t, name_bytes> name;
  std::array<std::uint8_t, name_bytes> schema;
  std::int32_t name_length = 0;
  std::int32_t schema_length = 0;
  // The key is the name field followed by the schema field, each name_bytes wide and blank-padded,
  // as spgob3_c lays it out. The copies are writable because the readers take non-const buffers
  // and pointers to the lengths.
  explicit DlkNames(const std::uint8_t* key) {
    std::copy_n(key, name_bytes, name.begin());
    std::copy_n(key + name_bytes, name_bytes, schema.begin());
    name_length = trimmed_length(name.data(), name_bytes);
    schema_length = trimmed_length(schema.data(), name_bytes);
  }
};

std::int32_t dlk_session(MemPool* pool, std::int32_t ccb) { return rd(pool, ccb, ccb::session); }

// True when no code is being generated or the routine is an implicit one. It selects the status
// value handed in to the routine and sequence lookups, and so how those readers search.
bool dlk_lenient(MemPool* pool, std::int32_t ccb) {
  return rd(pool, ccb, ccb::generate) == 0 || rd(pool, ccb, ccb::implicit_routine) != 0;
}

// A data-type attribute of a type read from the catalog.
std::int32_t dlk_type(std::int32_t* status, MemPool* pool, std::int32_t code, std::int32_t length,
                      std::int32_t scale) {
  constexpr std::int32_t usage_word = 4;
  constexpr std::int32_t usage_read = 3;
  std::int32_t a = 0;
  // The type code goes in when the attribute is created. On failure the result is 0 and *status is
  // set, so callers must test the status before they link the attribute.
  spbat3_c(status, pool, 0, attribute::data_type, &a, code);
  if (*status != 0) return 0;
  wr(pool, a, attribute::type_length, length);
  wr(pool, a, attribute::type_scale, scale);
  wr(pool, a, usage_word, usage_read);
  return a;
}

// A reference to a new symbol of the name read from the catalog, appended to s's list.
std::int32_t dlk_named(std::int32_t* status, MemPool* pool, std::int32_t s, const std::uint8_t* name,
                       std::int32_t length, std::int32_t type) {
  static constexpr std::uint8_t blank[] = {' '};
  std::int32_t named = 0;
  // A name of length 0, as an unnamed result item may have, is stored as a single blank so that
  // the symbol still has a name of one byte.
  if (length > 0) {
    make_stored_symbol(status, pool, &named, name, length, 0, 0, type);
  } else {
    make_stored_symbol(status, pool, &named, blank, 1, 0, 0, type);
  }
  if (*status != 0) return 0;
  // The symbol is reached from s through this reference. The symbol itself is returned, so that
  // the caller can hang attributes on it.
  std::int32_t reference = 0;
  spbat3_c(status, pool, 0, attribute::reference, &reference, named);
  if (*status != 0) return 0;
  spale3_c(pool, s + symbol::attributes, reference);
  return named;
}

// A stored routine's description, parameters and result items on the symbol.
void dlk_routine(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s, const std::int32_t* facts) {
  namespace k13 = attribute;
  constexpr std::int32_t called_routine = 184;
  constexpr std::int32_t class_word = 3, parameters_word = 4, results_word = 8, named_results_word = 9;
  const std::int32_t id = facts[rf::id];
  std::int32_t d = 0;
  // The description attribute is created and appended first, so it precedes the parameters and
  // result items on the symbol's list. A failure further down leaves what was already appended in
  // place.
  spbat3_c(status, pool, 0, k13::routine, &d, 0);
  if (*status != 0) return;
  spale3_c(pool, s + symbol::attributes, d);
  wr(pool, ccb, called_routine, id);
  wr(pool, s, symbol::block, facts[rf::details]);
  const std::int32_t results = facts[rf::result_count];
  // The class starts as 2 for a routine with results and 1 for one without; the result loop below
  // raises it to 3 if an item numbered 0 exists.
  wr(pool, d, class_word, results > 0 ? 2 : 1);
  wr(pool, d, parameters_word, facts[rf::parameter_count]);
  wr(pool, d, 5, facts[7]);
  wr(pool, d, 6, facts[6]);
  wr(pool, d, 10, facts[2]);
  wr(pool, d, 11, facts[3]);
  wr(pool, d, 21, facts[8]);
  wr(pool, d, 22, facts[9]);
  wr(pool, d, results_word, results);

  const compiler::DictionaryReaders& readers = dictionary_readers();
  std::array<std::uint8_t, 2 * name_bytes> name{};
  for (std::int32_t n = 1; n <= facts[rf::parameter_count]; ++n) {
    namespace pw = compiler::reader::parameter;
    std::array<std::int32_t, pw::words> parameter{};
    std::int32_t length = 0;
    // The readers take a two-word status: the first word is the status in and out, the second the
    // session. It is built anew for each call, so no old status is carried in.
    std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
    readers.ddlpp2_c(st.data(), id, n, parameter.data(), name.data(), &length);
    if (st[0] < 0) {
      *status = status_dictionary_read;
      return;
    }
    // A positive status means there is no parameter of this number: the loop ends early and this
    // is not an error.
    if (st[0] != 0) break;
    const std::int32_t p = dlk_named(status, pool, s, name.data(), std::clamp(length, 0, name_bytes), dlk_t::parameter);
    if (*status != 0) return;
    std::int32_t mode = 0;
    spbat3_c(status, pool, 0, attribute::parameter_mode, &mode, parameter[pw::mode]);
    if (*status != 0) return;
    const std::int32_t type = dlk_type(status, pool, parameter[pw::type], parameter[pw::size], parameter[pw::decimals]);
    if (*status != 0) return;
    // The parameter's own list becomes mode, then type. Both are linked only after both were
    // created.
    wr(pool, mode, attribute::next, type);
    wr(pool, p, symbol::attributes, mode);
  }
  std::int32_t read = 0;
  bool named = false;
  // Result items may be numbered from 0 or from 1, so the loop tries 0 and stops once `results`
  // items were read. With 2 results it reads 0 and 1, or misses 0 and reads 1 and 2.
  for (std::int32_t n = 0; n <= results && read < results; ++n) {
    namespace rt = compiler::reader::result_type;
    std::array<std::int32_t, rt::words> type{};
    std::int32_t length = 0;
    std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
    readers.ddlpc2_c(st.data(), id, n, type.data(), name.data(), &length);
    if (st[0] < 0) {
      *status = status_dictionary_read;
      return;
    }
    if (st[0] != 0) {
      if (n == 0) continue;  // numbered from 1
      break;
    }
    ++read;
    if (n == 0) wr(pool, d, class_word, 3);
    length = std::clamp(length, 0, name_bytes);
    // One item with a name that is not blank is enough for the named-results word to be set after
    // the loop.
    if (trimmed_length(name.data(), length) > 0) named = true;
    const std::int32_t a = dlk_type(status, pool, type[rt::type], type[rt::size], type[rt::decimals]);
    if (*status != 0) return;
    // Each item adds a pair to the routine symbol's list, its type first and then the reference to
    // its result column; keep this order when changing the loop.
    spale3_c(pool, s + symbol::attributes, a);
    dlk_named(status, pool, s, name.data(), length, dlk_t::result_column);
    if (*status != 0) return;
  }
  // The word receives the count of all results, not of the named ones, and is left as created when
  // no item has a name.
  if (named) wr(pool, d, named_results_word, results);
}

// The reader's answer to whether the table has a column of the name: its status.
std::int32_t dlk_read_column(MemPool* pool, std::int32_t ccb, std::uint8_t* name, std::int32_t* name_length,
                             std::int32_t table_id) {
  namespace r = compiler::reader;
  // Only the status is of interest here; the ordinal, entry and texts are buffers the reader needs
  // and are dropped.
  std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
  std::array<std::int32_t, r::column_entry::words> entry{};
  std::array<std::uint8_t, r::low_high::size_bytes> low_high{};
  std::int32_t ordinal = 0;
  std::int32_t chars = 0;
  dictionary_readers().ddlca2_c(st.data(), table_id, name, name_length, &ordinal, entry.data(),
                                compiler::reader_default_text(), &chars, low_high.data());
  return st[0];
}

// One reader call by kind of object; the reader's status.
std::int32_t dlk_read(MemPool* pool, std::int32_t ccb, std::int32_t type, DlkNames& n, std::int32_t table_id,
                      std::int32_t* id, std::int32_t* kind) {
  namespace r = compiler::reader;
  const compiler::DictionaryReaders& readers = dictionary_readers();
  // `id` and `kind` are written even when the status says failure or not found, so callers must
  // look at the result first. `kind` is set for tables only.
  std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
  switch (type) {
    case dlk_t::domain: {
      std::array<std::int32_t, r::domain_facts::words> facts{};
      std::int32_t chars = 0;
      readers.ddlda2(st.data(), n.schema.data(), &n.schema_length, n.name.data(), &n.name_length, id,
                     facts.data(), compiler::reader_default_text(), &chars);
      break;
    }
    case dlk_t::collation: {
      std::array<std::int32_t, r::collation_record::words> record{};
      readers.ddlcs2(st.data(), n.schema.data(), &n.schema_length, n.name.data(), &n.name_length, record.data());
      *id = record[r::collation_record::id];
      break;
    }
    case dlk_t::table: {
      std::array<std::int32_t, r::table_facts::words> facts{};
      readers.ddlta2(st.data(), n.schema.data(), &n.schema_length, n.name.data(), &n.name_length, kind, facts.data());
      *id = facts[r::table_facts::id];
      break;
    }
    case dlk_t::column:
    case dlk_t::sql_name:
      *id = table_id;
      // A column has no identifier of its own here: it gets that of its table, and the reader only
      // confirms that the name exists in it.
      return dlk_read_column(pool, ccb, n.name.data(), &n.name_length, table_id);
    case dlk_t::sequence: {
      std::array<std::int32_t, r::sequence_facts::words> facts{};
      // For sequences the incoming status word is an input that selects the kind of search, so it
      // must be set before the call.
      st[0] = dlk_lenient(pool, ccb) ? r::sequence_by_name : r::sequence_by_name_system;
      readers.ddlse2(st.data(), n.schema.data(), &n.schema_length, n.name.data(), &n.name_length, facts.data());
      *id = facts[r::sequence_facts::id];
      break;
    }
    default:
      break;
  }
  return st[0];
}

}  // namespace

// Turns a built-in's code into its node: 30 (MOD) gives 74. A result of 0 does not prove a bad
// code, because COALESCE (8) and NULLIF (31) have node 0 as well.
std::int32_t spmap3_c(std::int32_t code) {
  return code >= 1 && code <= static_cast<std::int32_t>(dlk_builtins.size())
             ? dlk_builtins[static_cast<std::size_t>(code - 1)].node
             : 0;
}

void splpr3_c(std::int32_t* status, std::int32_t symbol_type, std::uint8_t* schema, std::int32_t schema_length,
              std::uint8_t* name, std::int32_t name_length, std::int32_t* description) {
  // The caller puts the argument count into the description beforehand. It is read here, before a
  // reader can overwrite the record.
  const std::int32_t arguments = description[rf::parameter_count];
  // Only a function written without a schema can be a built-in. MOD with 2 arguments gets
  // identifier 30 and never reaches the catalog; MOD with 3 is first looked up there as a stored
  // function.
  const std::int32_t builtin =
      symbol_type == dlk_t::function && schema_length == 0 ? dlk_builtin_code(name, name_length) : 0;
  if (builtin != 0 && dlk_arity_fits(dlk_builtins[static_cast<std::size_t>(builtin - 1)].arity, arguments)) {
    description[rf::id] = builtin;
    status[0] = 0;
    return;
  }
  const compiler::DictionaryReaders& readers = dictionary_readers();
  // The readers take the lengths by pointer, so they get local copies.
  std::int32_t schema_bytes = schema_length;
  std::int32_t name_bytes_in = name_length;
  description[rf::id] = 0;
  if (symbol_type == dlk_t::function) {
    readers.ddlfu2(status, schema, &schema_bytes, name, &name_bytes_in, description);
  } else {
    readers.ddlpr2(status, schema, &schema_bytes, name, &name_bytes_in, description);
  }
  // When the catalog has no such function, MOD with 3 arguments ends as identifier 30 and status
  // 0. For other names `builtin` is 0, so the identifier is 0 and the positive status stays. A
  // negative status passes through unchanged.
  if (status[0] > 0) {
    // A built-in name with another argument count: the semantic checks report the count.
    description[rf::id] = builtin;
    if (builtin != 0) status[0] = 0;
  }
}

// Fills `key` with the name and schema of the object to look up and, for a column, `column_key`
// with the column's name. *table_id is written for columns only, so the caller must initialise it.
void spgob3_c(std::int32_t* status, MemPool* pool, std::int32_t, std::int32_t symbol_index, std::uint8_t* key,
              std::uint8_t* column_key, std::int32_t* table_id) {
  *status = 0;
  std::int32_t s = symbol_index;
  // Both keys are blanked in full first: the names are copied without padding, and a name or
  // schema that is absent has to read as blanks.
  std::fill_n(column_key, name_bytes, ' ');
  std::fill_n(key, key_bytes, ' ');
  const auto name_of = [pool](std::int32_t symbol, std::uint8_t* field) {
    const std::int32_t n = std::clamp(rd(pool, symbol, symbol::name_length), 0, name_bytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address(pool, symbol, symbol::name));
    if (bytes != nullptr) std::copy_n(bytes, n, field);
  };
  if (rd(pool, s, symbol::type) == dlk_t::column) {
    name_of(s, column_key);
    // A column already tied to a table needs no table name: the identifier is passed on and `key`
    // stays blank.
    if (const std::int32_t id = rd(pool, s, symbol::identifier); id != 0) {
      *table_id = id;
      return;
    }
    // Without an identifier, the column's first attribute must be the reference to its table.
    // Anything else is an internal error, not a name that could not be found.
    const std::int32_t first = rd(pool, s, symbol::attributes);
    if (first == 0 || rd(pool, first, attribute::kind) != attribute::reference) {
      internal_error("SPGOB3: No table qualifier for column");
      *status = status_internal;
      return;
    }
    // From here on s is the table, so the code below writes the table's name and schema into
    // `key`, not the column's.
    s = rd(pool, first, attribute::symbol);
    *table_id = rd(pool, s, symbol::identifier);
  }
  name_of(s, key);
  const std::int32_t schema = symbol_qualifier(pool, s);
  // An unqualified name leaves the schema half blank, which DlkNames turns into a schema length
  // for the reader.
  if (schema != 0 && rd(pool, schema, symbol::type) == dlk_t::schema) name_of(schema, key + name_bytes);
}

// Looks up the object named by `key` and records its identifier on the symbol. *status ends as 0
// when found, 1 when not, status_dictionary_read when the reader failed, or the status of building
// a routine's description. Symbol types outside the switch return 0 with nothing changed.
void spddl3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* symbol_index, const std::uint8_t* key,
              std::int32_t table_id, std::int32_t arguments) {
  *status = 0;
  const std::int32_t s = *symbol_index;
  const std::int32_t type = rd(pool, s, symbol::type);
  const auto not_found = [&] {
    // The -1 tells "looked up and not there" from 0, "not looked up yet". spgta3_c relies on it
    // and does not ask the catalog about such a symbol again.
    wr(pool, s, symbol::identifier, -1);
    *status = 1;
  };
  switch (type) {
    case dlk_t::procedure:
    case dlk_t::function: {
      DlkNames n(key);
      std::array<std::int32_t, rf::words> facts{};
      // splpr3_c takes the argument count from this word, to match built-ins before it calls a
      // reader.
      facts[rf::parameter_count] = arguments;
      std::array<std::int32_t, 2> st{dlk_lenient(pool, ccb) ? 1 : 0, dlk_session(pool, ccb)};
      splpr3_c(st.data(), type, n.schema.data(), n.schema_length, n.name.data(), n.name_length, facts.data());
      if (st[0] < 0) {
        *status = status_dictionary_read;
        return;
      }
      if (st[0] > 0 || facts[rf::id] == 0) {
        not_found();
        return;
      }
      wr(pool, s, symbol::identifier, facts[rf::id]);
      // Built-ins have just their code as identifier; only identifiers from first_stored_routine
      // up have a catalog description to read.
      if (facts[rf::id] >= first_stored_routine) dlk_routine(status, pool, ccb, s, facts.data());
      return;
    }
    case dlk_t::domain:
    case dlk_t::collation:
    case dlk_t::table:
    case dlk_t::column:
    case dlk_t::sql_name:
    case dlk_t::sequence: {
      // These presets hold if the reader fails: a table is then already marked -1. A collation
      // that is not found keeps 0 and reports status 1, unlike the other objects, which get -1.
      if (type == dlk_t::collation) wr(pool, s, symbol::identifier, 0);
      if (type == dlk_t::table) wr(pool, s, symbol::identifier, -1);
      std::int32_t id = 0;
      std::int32_t kind = 0;
      CatalogAnswers* const answers = type == dlk_t::table ? CatalogAnswers::current() : nullptr;
      const std::span<const std::uint8_t, key_bytes> table_key(key, key_bytes);
      const std::span<const std::uint8_t> path = dlk_path(pool, ccb);
      std::int32_t result = 0;
      // The cache serves tables only. For other types `answers` is null and the reader is always
      // called.
      if (answers == nullptr || !answers->find_table(table_key, path, &id, &kind)) {
        // The names are trimmed only for the catalog: a table answered already needs the key alone.
        DlkNames n(key);
        result = dlk_read(pool, ccb, type, n, table_id, &id, &kind);
        // Only tables that were found are kept; a missing table or a reader failure is asked again
        // next time.
        if (answers != nullptr && result == 0) answers->keep_table(table_key, path, id, kind);
      }
      if (result < 0) {
        *status = status_dictionary_read;
        return;
      }
      if (result > 0) {
        if (type == dlk_t::collation) {
          *status = 1;
        } else {
          not_found();
        }
        return;
      }
      wr(pool, s, symbol::identifier, id);
      // For a table symbol the block word holds the kind of table, which a cached answer supplies
      // as well.
      if (type == dlk_t::table) wr(pool, s, symbol::block, kind);
      return;
    }
    default:
      return;
  }
}

// Tells whether the table has a column of the symbol's name: 0 if it has, 1 if not,
// status_dictionary_read if the reader failed. Only on 0 is the symbol changed.
std::int32_t find_column(MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t table_id) {
  std::array<std::uint8_t, name_bytes> name;
  name.fill(' ');
  const std::int32_t n = std::clamp(rd(pool, s, symbol::name_length), 0, name_bytes);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name)), n, name.begin());
  std::int32_t length = trimmed_length(name.data(), n);
  CatalogAnswers* const answers = CatalogAnswers::current();
  // `asked` is a view of the `name` buffer, not a copy. After the reader has run, only its size
  // may still be used.
  const std::span<const std::uint8_t> asked(name.data(), static_cast<std::size_t>(length));
  // -1 stands for "not known", whether there is no cache or the cache has no such entry.
  std::int32_t answer = answers != nullptr ? answers->find_column(table_id, asked) : -1;
  if (answer < 0) {
    // The reader may write into the name it is given: the answer is kept under a copy.
    const std::array<std::uint8_t, name_bytes> key = name;
    const std::int32_t result = dlk_read_column(pool, ccb, name.data(), &length, table_id);
    // A failure returns before the answer is kept, so it cannot be mistaken later for a missing
    // column. Both "yes" and "no" are kept, unlike for tables.
    if (result < 0) return status_dictionary_read;
    answer = result > 0 ? 1 : 0;
    if (answers != nullptr) answers->keep_column(table_id, {key.data(), asked.size()}, answer);
  }
  // With the identifier set, spgob3_c can later take its short way for this column without
  // following the table reference.
  if (answer == 0) wr(pool, s, symbol::identifier, table_id);
  return answer;
}

namespace {
// One pointer per thread to the innermost live CatalogAnswers; null means answers are not kept.
thread_local CatalogAnswers* dlk_catalog_answers = nullptr;
}  // namespace

// A new object becomes the current one and remembers the one it replaces. Objects must therefore
// be destroyed in reverse order and on the thread that made them, or the pointer would be left at
// the wrong object.
CatalogAnswers::CatalogAnswers() : outer_(dlk_catalog_answers) { dlk_catalog_answers = this; }

// Its answers go with it, and the enclosing object, if there is one, takes over again with its
// own.
CatalogAnswers::~CatalogAnswers() { dlk_catalog_answers = outer_; }

CatalogAnswers* CatalogAnswers::current() { return dlk_catalog_answers; }

// A linear search over the filled slots. The lengths must agree before the bytes are compared, so
// A does not match a kept AB.
std::int32_t CatalogAnswers::find_column(std::int32_t table_id, std::span<const std::uint8_t> name) const {
  for (std::size_t k = 0; k < column_count_; ++k) {
    const Column& a = columns_[k];
    if (a.table_id == table_id && static_cast<std::size_t>(a.length) == name.size() &&
        std::equal(name.begin(), name.end(), a.name.begin())) {
      return a.answer;
    }
  }
  return -1;
}

void CatalogAnswers::keep_column(std::int32_t table_id, std::span<const std::uint8_t> name,
                                 std::int32_t answer) {
  // When the slots are used up the answer is simply not kept, and later questions go to the
  // catalog. Nothing is evicted, and duplicates are not looked for: callers keep an answer only
  // after find_column missed.
  if (column_count_ == column_slots || name.size() > name_bytes) return;
  Column& a = columns_[column_count_++];
  a.table_id = table_id;
  a.answer = answer;
  a.length = static_cast<std::int32_t>(name.size());
  std::copy(name.begin(), name.end(), a.name.begin());
}

bool CatalogAnswers::find_table(std::span<const std::uint8_t, key_bytes> key,
                                std::span<const std::uint8_t> path, std::int32_t* id,
                                std::int32_t* kind) const {
  for (std::size_t k = 0; k < table_count_; ++k) {
    const Table& t = tables_[k];
    // The path belongs to the key because an unqualified name can mean another table under another
    // path. This form of std::equal also compares the lengths, so an empty path matches only an
    // entry kept with an empty one.
    if (std::equal(key.begin(), key.end(), t.key.begin()) &&
        std::equal(path.begin(), path.end(), t.path.begin(), t.path.begin() + t.path_length)) {
      *id = t.id;
      *kind = t.kind;
      return true;
    }
  }
  return false;
}

void CatalogAnswers::keep_table(std::span<const std::uint8_t, key_bytes> key,
                                std::span<const std::uint8_t> path, std::int32_t id, std::int32_t kind) {
  // A path longer than the slot's buffer would overrun it, so such an answer is dropped, as it is
  // when the table is full.
  if (table_count_ == table_slots || path.size() > exec::lvl::path_bytes) return;
  Table& t = tables_[table_count_++];
  t.id = id;
  t.kind = kind;
  t.path_length = static_cast<std::int32_t>(path.size());
  std::copy(key.begin(), key.end(), t.key.begin());
  std::copy(path.begin(), path.end(), t.path.begin());
}

void spgta3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t a, std::int32_t b,
              std::int32_t* table, std::int32_t* table_id) {
  *status = 0;
  *table = 0;
  *table_id = 0;
  // With a second name given, the two must agree. If they differ the result is table 0 and
  // identifier 0 with status 0, so callers have to test *table and not just the status.
  if (b != 0) {
    std::int32_t differ = 0;
    spclb2_c(pool, a, b, &differ);
    if (differ != 0) return;
  }
  // A correlation name stands for what it names, and a transition name, bare or under a
  // correlation name, for the trigger's table.
  std::int32_t t = a;
  // The correlation is resolved before the transition test, so that a correlation name over a
  // transition name takes both steps and ends at the subject table.
  if (rd(pool, t, symbol::type) == dlk_t::correlation)
    t = rd(pool, rd(pool, t, symbol::attributes), attribute::symbol);
  if (t != 0) {
    const std::int32_t type = rd(pool, t, symbol::type);
    if (type == dlk_t::transition_row || type == dlk_t::transition_table)
      t = rd(pool, ccb, ccb::subject_table);
  }
  *table = t;
  if (t == 0) return;
  // Only identifier 0 starts a lookup. A table found earlier, or marked -1 as missing, is answered
  // from the symbol.
  if (rd(pool, t, symbol::identifier) == 0) {
    std::array<std::uint8_t, key_bytes> key{};
    std::array<std::uint8_t, name_bytes> column_key{};
    std::int32_t ignored = 0;
    spgob3_c(status, pool, ccb, t, key.data(), column_key.data(), &ignored);
    if (*status == 0) spddl3_c(status, pool, ccb, &t, key.data(), 0, 0);
    // Only failures leave here. A table that is not found goes on with status 1, and *table_id
    // becomes the -1 that spddl3_c stored.
    if (*status < 0) return;
  }
  *table_id = rd(pool, t, symbol::identifier);
}

// Makes a variable from a column of the first referenced table: type, null option and, where
// needed, collation come from the dictionary. *reference receives a reference to the variable. If
// a routine is being compiled, the column is also recorded as used on the routine's list, once per
// column.
void spgca3_c(std::int32_t* status, std::int32_t* reference, MemPool* pool, std::int32_t ccb, const std::uint8_t* name,
              std::int32_t name_length, std::int32_t* flag, std::int32_t position) {
  namespace r = compiler::reader;
  constexpr std::int32_t binary_collation = 136;  // the default order: no collation reference
  constexpr std::int32_t role_used_column = 3;
  *reference = 0;
  const std::int32_t table = rd(pool, rd(pool, ccb, ccb::table_references), attribute::symbol);
  const std::int32_t table_id = rd(pool, table, symbol::identifier);
  std::array<std::int32_t, r::column_entry::words> entry{};
  // The column's name as the dictionary gives it back: a column fetched by number has no
  // name of its own on entry.
  std::array<std::uint8_t, name_bytes> column_name{};
  std::int32_t length = std::clamp(name_length, 0, name_bytes);
  std::copy_n(name, length, column_name.begin());
  {
    std::array<std::uint8_t, r::low_high::size_bytes> low_high{};
    auto& column = column_name;
    std::int32_t chars = 0;
    std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
    // `flag` is handed to the reader as the column's ordinal, and `length` is updated to that of
    // the name given back.
    dictionary_readers().ddlca2_c(st.data(), table_id, column.data(), &length, flag, entry.data(),
                                  compiler::reader_default_text(), &chars, low_high.data());
    *status = st[0];
    if (*status != 0) return;
  }

  std::int32_t column = 0;
  // Undoes the variable after a later step failed. The deletion reports into `scratch`, so the
  // caller still sees the status of the step that failed.
  const auto fail = [&] {
    std::int32_t scratch = 0;
    if (column != 0) spdal3_c(&scratch, pool, ccb, column, item_symbol, 0);
  };
  const std::int32_t type = dlk_type(status, pool, entry[r::column_entry::type], entry[r::column_entry::size],
                                     entry[r::column_entry::decimals]);
  if (*status != 0) return;
  // dlk_type has set word 4 to 3; it is put back to 0 for a variable's type.
  wr(pool, type, 4, 0);
  wr(pool, type, attribute::type_result, entry[r::column_entry::null_option] != 0 ? 1 : 2);
  make_stored_symbol(status, pool, &column, column_name.data(), std::clamp(length, 0, name_bytes),
                     rd(pool, ccb, ccb::current_routine), rd(pool, ccb, ccb::current_block), dlk_t::variable);
  // The type is not linked to a symbol yet, so it is released by itself; fail() would do nothing,
  // as `column` is still 0.
  if (*status != 0) {
    std::int32_t t = type;
    spdat3_c(pool, ccb, &t);
    return;
  }
  wr(pool, column, symbol::attributes, type);

  const std::int32_t collation_id = entry[r::column_entry::collation_id];
  // Columns without a collation, or with the default one, skip this part and carry only their
  // type.
  if (collation_id != 0 && collation_id != binary_collation) {
    // The lookup goes by identifier: it is put in the record's first word and the names go in
    // empty, for the reader to fill.
    std::array<std::uint8_t, name_bytes> schema_name{}, collation_name{};
    std::int32_t schema_length = 0, collation_length = 0;
    std::array<std::int32_t, r::collation_record::words> record{collation_id};
    std::array<std::int32_t, 2> st{0, dlk_session(pool, ccb)};
    dictionary_readers().ddlcs2(st.data(), schema_name.data(), &schema_length, collation_name.data(),
                                &collation_length, record.data());
    // A collation that is not found is an error too, and its positive status is returned as it is.
    if (st[0] != 0) {
      *status = st[0] < 0 ? status_dictionary_read : st[0];
      fail();
      return;
    }
    // The catalog's schema name is its stored form already: looked up byte for byte.
    std::int32_t schema = find_stored_symbol(
        pool, ccb, {schema_name.data(), static_cast<std::size_t>(std::clamp(schema_length, 0, name_bytes))},
        0, 0, 36);
    // An existing schema symbol is shared; only a newly made one is passed to spisy2_c.
    if (schema == 0) {
      make_stored_symbol(status, pool, &schema, schema_name.data(), schema_length, 0, 0, dlk_t::module_schema);
      if (*status != 0) return fail();
      spisy2_c(pool, ccb, schema);
    }
    std::int32_t collation = 0;
    make_stored_symbol(status, pool, &collation, collation_name.data(), collation_length, collation_id, 0,
                       dlk_t::collation);
    if (*status != 0) return fail();
    std::int32_t qualifier = 0, used = 0;
    spbat3_c(status, pool, position, attribute::reference, &qualifier, schema);
    if (*status != 0) return fail();
    // The collation's reference to its schema is marked as a qualifier and becomes its attribute
    // list; note_qualifier records the same pair. A second reference, to the collation, then goes
    // on the variable.
    wr(pool, qualifier, attribute::role, role::qualifier);
    wr(pool, collation, symbol::attributes, qualifier);
    note_qualifier(pool, ccb, collation, schema);
    spbat3_c(status, pool, position, attribute::reference, &used, collation);
    if (*status != 0) return fail();
    spale3_c(pool, column + symbol::attributes, used);
  }

  spbat3_c(status, pool, position, attribute::reference, reference, column);
  if (*status != 0) return fail();

  const std::int32_t routine = rd(pool, ccb, ccb::routine_symbol);
  // Nothing more to do outside a routine, or when spcol3_c already finds the column among those
  // the routine uses.
  if (routine == 0 || spcol3_c(pool, column, rd(pool, routine, symbol::attributes), role_used_column) != 0) return;
  std::int32_t use = 0;
  // The usage record gets a column symbol of its own, carrying the table's identifier and
  // qualified by the table; the variable made above is not reused.
  make_stored_symbol(status, pool, &use, name, std::clamp(name_length, 0, name_bytes), table_id, 0, dlk_t::column);
  if (*status != 0) return fail();
  std::int32_t of_table = 0, used = 0;
  spbat3_c(status, pool, position, attribute::reference, &of_table, table);
  if (*status != 0) return fail();
  wr(pool, of_table, attribute::role, role::qualifier);
  wr(pool, use, symbol::attributes, of_table);
  note_qualifier(pool, ccb, use, table);
  spbat3_c(status, pool, position, attribute::reference, &used, use);
  if (*status != 0) return fail();
  wr(pool, used, attribute::role, role_used_column);
  // The record is put at the head of the routine's list. The old head has to be stored as its
  // successor before the head is replaced, or the rest of the list would be lost.
  wr(pool, used, attribute::next, rd(pool, routine, symbol::attributes));
  wr(pool, routine, symbol::attributes, used);
}

// Looks up one symbol in the catalog from start to end: spgob3_c makes the keys, spddl3_c does the
// lookup. `arguments` matters for procedures and functions only.
void spbdo3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t symbol_index,
              std::int32_t arguments) {
  // spgob3_c blanks both keys before it writes the names.
  std::array<std::uint8_t, key_bytes> key;
  std::array<std::uint8_t, name_bytes> column_key;
  // Must start at 0, since spgob3_c sets it for columns only.
  std::int32_t table_id = 0;
  spgob3_c(status, pool, ccb, symbol_index, key.data(), column_key.data(), &table_id);
  if (*status != 0) return;
  std::int32_t s = symbol_index;
  if (rd(pool, s, symbol::type) == dlk_t::column) {
    // For a column the lookup key is the column's own name with a blank schema half, and the table
    // is given by table_id. The key from spgob3_c names the table and would search for the wrong
    // thing.
    std::array<std::uint8_t, key_bytes> by_column{};
    std::fill(by_column.begin(), by_column.end(), ' ');
    std::copy(column_key.begin(), column_key.end(), by_column.begin());
    spddl3_c(status, pool, ccb, &s, by_column.data(), table_id, arguments);
  } else {
    spddl3_c(status, pool, ccb, &s, key.data(), table_id, arguments);
  }
}

}  // namespace tavik::psm

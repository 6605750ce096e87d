// The system-table loaders (see loaders.h).
#include "tools/sysdbmake/loaders.h"

#include <optional>
#include <string>
#include <vector>

#include "runtime/term/terminal_api.h"
#include "runtime/text/number_field.h"
#include "tools/sysdbmake/ident_passwords.h"
#include "tools/sysdbmake/seed.h"
#include "types/decimal/decimal_display.h"

namespace tavik::sysdbmake {

// The steps in the order of this table, with the line of text that goes with each.
// Loader::databanks has no entry here, although RunLoader accepts it. The size is part of the
// type: a new step needs the 22 raised, and a size larger than the list would leave
// value-initialized steps at the end.
const std::array<LoaderStep, 22> kLoaderSteps = {{
    {Loader::tables, "loading TABLES: "},
    {Loader::table_constraints, "loading TABLE_CONSTRAINTS: "},
    {Loader::key_column_usage, "loading KEY_COLUMN_USAGE: "},
    {Loader::columns, "loading COLUMNS: "},
    {Loader::users, "loading USERS: "},
    {Loader::schemata, "loading SCHEMATA: "},
    {Loader::objects, "loading OBJECTS: "},
    {Loader::character_sets, "loading CHARACTER_SETS: "},
    {Loader::onerow, "loading ONEROW: "},
    {Loader::table_privileges, "loading TABLE_PRIVILEGES: "},
    {Loader::column_privileges, "loading COLUMN_PRIVILEGES: "},
    {Loader::usage_privileges, "loading USAGE_PRIVILEGES: "},
    {Loader::message, "loading MESSAGE: "},
    {Loader::function, "loading FUNCTION: "},
    {Loader::severity, "loading SEVERITY: "},
    {Loader::server_info, "loading SERVER_INFO: "},
    {Loader::sql_languages, "loading SQL_LANGUAGES: "},
    {Loader::sql_conformance, "loading SQL_CONFORMANCE: "},
    {Loader::fips_features, "loading FIPS_FEATURES: "},
    {Loader::fips_sizing, "loading FIPS_SIZING: "},
    {Loader::type_info, "loading TYPE_INFO: "},
    {Loader::table_types, "loading TABLE_TYPES: "},
}};

namespace {

// How a seed field becomes a parameter.
enum class FieldKind {
  number,             // a number, required
  number_or_null,     // a number, NULL when empty
  text,               // a CHAR parameter
  text_or_null,       // a CHAR parameter, NULL when empty
  varchar,            // a VARCHAR parameter (two numbers)
  varchar_or_null,    // a VARCHAR parameter, NULL when empty
  comma_text_or_null  // TYPE_INFO's suffix and parameter texts, VARCHAR (see set_loader_field)
};

// The parameter is the first number the field occupies. A VARCHAR kind also takes the next number,
// so the spec after it must skip one: in OBJECTS the VARCHAR at 3 is followed by a field at 5.
struct FieldSpec {
  FieldKind kind;
  std::int32_t parameter;
};

// A loader whose row fields map one by one onto parameters.
struct PlainLoader {
  // The position in `fields` is the position in the seed row. The list must not be empty and its
  // first entry must be parameter 1, because the end of the load takes its NULL width from that
  // entry and sets parameter 1.
  SeedSection section;
  std::vector<FieldSpec> fields;
  // The name a conversion failure names, or empty when the loader writes no line.
  std::string_view message_name;
};

constexpr std::string_view kConvertError = "Convert error for ";

// TYPE_INFO's literal suffix and creation parameters: ',' separates seed fields, so a seed value of
// two words joined by '.' within its first 20 characters means a ','.
constexpr std::size_t kCommaTextLength = 30;
// Compared with the zero-based index of the '.', so indexes 0 to 19 count and 20 does not.
constexpr std::size_t kCommaSearchLength = 20;

void write_loader_line(std::string_view text) { mdrwtt_c(0, text.data(), static_cast<std::int32_t>(text.size())); }

// Hands the status back unchanged, so a caller can write the line and leave in one return
// statement. It serves failed parameter moves as well as failed conversions, and the line is the
// same for both.
std::int32_t report_convert_error(std::string_view message_name, std::int32_t status) {
  if (!message_name.empty()) write_loader_line(std::string(kConvertError) + std::string(message_name));
  return status;
}

struct Converted {
  std::int32_t value = 0;
  std::int32_t status = 0;
};

// The field is a view into a longer text with no terminator of its own, so its length goes along
// with the pointer. The value is to be used only when the status is 0; callers test that first.
Converted convert_number(std::string_view field) {
  Converted c;
  mdrcic_c(&c.value, reinterpret_cast<const std::uint8_t*>(field.data()), 0, static_cast<std::int32_t>(field.size()),
           &c.status);
  return c;
}

// How many parameter numbers a NULL must cover for this kind: both numbers of a VARCHAR, one for
// the rest.
std::int32_t numbers_of(FieldKind kind) {
  return kind == FieldKind::varchar || kind == FieldKind::varchar_or_null || kind == FieldKind::comma_text_or_null ? 2
                                                                                                               : 1;
}

// Sets one field; the status of the conversion or of the move.
std::int32_t set_loader_field(LoadStatement& statement, const FieldSpec& spec, std::string_view field) {
  // An empty field of a required kind does not become NULL: a number goes to the conversion, whose
  // status then decides, and a text is set with length 0.
  const bool null_allowed = spec.kind == FieldKind::number_or_null || spec.kind == FieldKind::text_or_null ||
                            spec.kind == FieldKind::varchar_or_null || spec.kind == FieldKind::comma_text_or_null;
  if (field.empty() && null_allowed) return statement.SetNull(spec.parameter, numbers_of(spec.kind));
  switch (spec.kind) {
    case FieldKind::number:
    case FieldKind::number_or_null: {
      const Converted c = convert_number(field);
      // A failed conversion returns before the move, so the parameter does not receive a value
      // from a bad field.
      return c.status != 0 ? c.status : statement.SetNumber(spec.parameter, c.value);
    }
    case FieldKind::text:
    case FieldKind::text_or_null:
      return statement.SetChar(spec.parameter, field);
    case FieldKind::varchar:
    case FieldKind::varchar_or_null:
      return statement.SetVarchar(spec.parameter, field);
    case FieldKind::comma_text_or_null: {
      // The text is cut to 30 characters before the search, and just the first '.' is looked at.
      // In "precision.scale" it stands at index 9, below 20, so the parameter receives
      // "precision,scale"; a first '.' at index 20 or later stays as it is.
      std::string text(field.substr(0, kCommaTextLength));
      const std::size_t point = text.find('.');
      if (point != std::string::npos && point < kCommaSearchLength) text[point] = ',';
      return statement.SetVarchar(spec.parameter, text);
    }
  }
  return 0;
}

// A section that the seed does not yield is treated as an empty text, not as an error.
std::string_view section_text(const LoadInput& input, SeedSection section) {
  return SeedSectionText(input.seed, section).value_or(std::string_view{});
}

// The end of every load loop: parameter 1 NULL ends the load, the execution's status is
// the loader's result.
std::int32_t close_load(LoadStatement& statement, std::int32_t first_numbers) {
  statement.SetNull(1, first_numbers);
  return statement.Execute();
}

// Runs a loader that is fully described by its field list: one execution for a seed row, then the
// closing one. Any nonzero status of a field ends the load at once, without the closing execution.
// An execution ends it only with a negative status; a positive one lets the load go on.
std::int32_t run_plain_loader(const PlainLoader& loader, const LoadInput& input, LoadStatement& statement) {
  SeedRows rows(section_text(input, loader.section), ',');
  std::vector<std::string_view> fields;
  while (rows.Next(loader.fields.size(), fields)) {
    for (std::size_t i = 0; i < loader.fields.size(); ++i) {
      // A row may have fewer fields than the list. The missing ones count as empty, so they become
      // NULL where the kind allows it.
      const std::string_view field = i < fields.size() ? fields[i] : std::string_view{};
      const std::int32_t status = set_loader_field(statement, loader.fields[i], field);
      if (status != 0) return report_convert_error(loader.message_name, status);
    }
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, numbers_of(loader.fields.front().kind));
}

// Gives the description of a loader that needs no code of its own, or null for the others, which
// RunLoader then dispatches itself. The descriptions are function statics: built at the first call
// and kept, so the returned pointer stays valid after the call.
const PlainLoader* plain_loader(Loader loader) {
  using K = FieldKind;
  static const PlainLoader tables{SeedSection::tables, {{K::number, 1}, {K::number, 2}, {K::number, 3}}, "TABLES"};
  static const PlainLoader table_constraints{
      SeedSection::table_constraints,
      {{K::number, 1}, {K::number, 2}, {K::text, 3}, {K::number, 4}, {K::number, 5}, {K::number, 6}, {K::number, 7}},
      "TABLE_CONSTRAINTS"};
  // The VARCHAR name takes numbers 1 and 2, so the next field starts at 3 and the closing NULL
  // covers two numbers.
  static const PlainLoader users{SeedSection::users, {{K::varchar, 1}, {K::number, 3}, {K::text, 4}}, "USERS"};
  static const PlainLoader schemata{
      SeedSection::schemata, {{K::number, 1}, {K::number, 2}, {K::varchar_or_null, 3}}, "SCHEMATA"};
  static const PlainLoader objects{
      SeedSection::objects, {{K::number, 1}, {K::text, 2}, {K::varchar, 3}, {K::varchar, 5}}, "OBJECTS"};
  static const PlainLoader usage_privileges{
      SeedSection::usage_privileges,
      {{K::number, 1}, {K::text, 2}, {K::varchar, 3}, {K::varchar, 5}, {K::text, 7}},
      "USAGE_PRIVILEGES"};
  static const PlainLoader message{
      SeedSection::message, {{K::number, 1}, {K::number, 2}, {K::number, 3}, {K::number, 4}, {K::text, 5}},
      "TAVIK_MESSAGE"};
  static const PlainLoader function{
      SeedSection::function, {{K::number, 1}, {K::number, 2}, {K::text, 3}}, "TAVIK_FUNCTION"};
  static const PlainLoader severity{SeedSection::severity,
                                    {{K::number, 1},
                                     {K::number, 2},
                                     {K::number, 3},
                                     {K::text, 4},
                                     {K::text_or_null, 5},
                                     {K::text_or_null, 6},
                                     {K::text_or_null, 7}},
                                    "TAVIK_SEVERITY"};
  static const PlainLoader fips_features{
      SeedSection::fips_features,
      {{K::number, 1}, {K::text, 2}, {K::text, 3}, {K::text, 4}, {K::text, 5}, {K::varchar_or_null, 6}},
      "FIPS_FEATURES"};
  // The empty name means that a failure returns its status without writing a line; TABLE_TYPES
  // does the same.
  static const PlainLoader fips_sizing{SeedSection::fips_sizing,
                                       {{K::number, 1},
                                        {K::text, 2},
                                        {K::number_or_null, 3},
                                        {K::number_or_null, 4},
                                        {K::number_or_null, 5},
                                        {K::varchar_or_null, 6}},
                                       ""};
  // The four texts are VARCHAR parameters, so each takes two numbers.
  static const PlainLoader type_info{SeedSection::type_info,
                                     {{K::number, 1},
                                      {K::text, 2},
                                      {K::number, 3},
                                      {K::varchar_or_null, 4},
                                      {K::comma_text_or_null, 6},
                                      {K::comma_text_or_null, 8},
                                      {K::number, 10},
                                      {K::number, 11},
                                      {K::number, 12},
                                      {K::number_or_null, 13},
                                      {K::number, 14},
                                      {K::number_or_null, 15},
                                      {K::varchar_or_null, 16},
                                      {K::number_or_null, 18},
                                      {K::number_or_null, 19},
                                      {K::number, 20},
                                      {K::number_or_null, 21},
                                      {K::number_or_null, 22},
                                      {K::number_or_null, 23},
                                      {K::number_or_null, 24},
                                      {K::number, 25},
                                      {K::text_or_null, 26},
                                      {K::number, 27},
                                      {K::number, 28}},
                                     "TYPEINFO"};
  static const PlainLoader table_types{SeedSection::table_types, {{K::text, 1}}, ""};
  switch (loader) {
    case Loader::tables: return &tables;
    case Loader::table_constraints: return &table_constraints;
    case Loader::users: return &users;
    case Loader::schemata: return &schemata;
    case Loader::objects: return &objects;
    case Loader::usage_privileges: return &usage_privileges;
    case Loader::message: return &message;
    case Loader::function: return &function;
    case Loader::severity: return &severity;
    case Loader::fips_features: return &fips_features;
    case Loader::fips_sizing: return &fips_sizing;
    case Loader::type_info: return &type_info;
    case Loader::table_types: return &table_types;
    default: return nullptr;
  }
}

// KEY_COLUMN_USAGE: fields table id, key type, constraint id, column name, uniqueness,
// ascending; the ordinal position counts the columns of one constraint from 1.
std::int32_t load_key_column_usage(const LoadInput& input, LoadStatement& statement) {
  constexpr std::string_view name = "KEY_COLUMN_USAGE";
  SeedRows rows(section_text(input, SeedSection::key_column_usage), ',');
  std::vector<std::string_view> f;
  // Empty until the first row, so no real id compares equal to them and the first ordinal is 1
  // whatever its ids are.
  std::optional<std::int32_t> table, constraint;
  std::int32_t ordinal = 0;
  while (rows.Next(6, f)) {
    // Pads a short row with empty fields, so that f[0] to f[5] can be read without further checks.
    f.resize(6);
    const Converted t = convert_number(f[0]);
    if (t.status != 0) return report_convert_error(name, t.status);
    const Converted k = convert_number(f[2]);
    if (k.status != 0) return report_convert_error(name, k.status);
    // Both ids must match the previous row to go on counting. Rows with table 3 and constraints 7,
    // 7, 8 get the ordinals 1, 2, 1.
    ordinal = t.value == table && k.value == constraint ? ordinal + 1 : 1;
    table = t.value;
    constraint = k.value;
    // The braces run all the moves, in the order written, before the loop looks at the first
    // status. A failing move does not hold back those after it, and the first nonzero status in
    // the list is the one returned. The VARCHAR at 4 also takes 5.
    for (const std::int32_t status :
         {statement.SetNumber(1, t.value), statement.SetChar(6, f[1]), statement.SetNumber(2, k.value),
          statement.SetNumber(3, ordinal), statement.SetVarchar(4, f[3]), statement.SetChar(7, f[4]),
          statement.SetChar(8, f[5]), statement.SetNumber(9, 0)}) {
      if (status != 0) return report_convert_error(name, status);
    }
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, 1);
}

// The class of a COLUMNS row's data type, taken from the type text's beginning.
enum class ColumnClass { national, character, binary, timestamp, numeric };

// Looks at the beginning alone, so "CHARACTER" and "CHARACTER VARYING" share a class. A type that
// matches none of the beginnings, even an empty one, is laid out as numeric; a new kind of type
// needs a test here.
ColumnClass column_class(std::string_view type) {
  if (type.starts_with("NATIONAL")) return ColumnClass::national;
  if (type.starts_with("CHAR")) return ColumnClass::character;
  if (type.starts_with("BINA")) return ColumnClass::binary;
  if (type.starts_with("TIMESTAMP")) return ColumnClass::timestamp;
  return ColumnClass::numeric;
}

// The seed's character sets and collations: ISO8BIT and its collation, UTF32 and
// UCS_BASIC.
constexpr std::int32_t kIso8bitCharacterSet = 135;
constexpr std::int32_t kIso8bitCollation = 136;
constexpr std::int32_t kUtf32CharacterSet = 139;
constexpr std::int32_t kUcsBasicCollation = 140;

// COLUMNS: fields table id, column name, data type text, length, nullability. The loader
// derives the descriptors and the internal layout of the record from the type and length.
std::int32_t load_columns(const LoadInput& input, LoadStatement& statement) {
  constexpr std::string_view name = "COLUMNS";
  SeedRows rows(section_text(input, SeedSection::columns), ',');
  std::vector<std::string_view> f;
  std::optional<std::int32_t> table;
  std::int32_t ordinal = 0, offset = 0, prefix_position = 0;
  while (rows.Next(5, f)) {
    f.resize(5);
    const Converted t = convert_number(f[0]);
    if (t.status != 0) return report_convert_error(name, t.status);
    const Converted length = convert_number(f[3]);
    if (length.status != 0) return report_convert_error(name, length.status);
    if (t.value != table) {
      table = t.value;
      ordinal = 0;
      offset = 0;
      // Table ids count from 1 and the lengths from 0, so table 1 reads record_lengths[0]. An id
      // of 0 wraps to a huge index here, which is why the next line tests the id before the index.
      // A table without a length starts from 0.
      const auto index = static_cast<std::size_t>(t.value) - 1;
      prefix_position = t.value >= 1 && index < input.record_lengths.size() ? input.record_lengths[index] : 0;
    }
    ++ordinal;
    const std::int32_t n = length.value;
    const std::string_view type = f[2];
    // The whole type text must match here, unlike the class test, which needs just its beginning.
    const bool varying = type == "CHARACTER VARYING" || type == "NATIONAL CHARACTER VARYING";
    // Parameters 6 to 11, 16 and 17 and the internal length, by class; -1 stands for NULL.
    struct Descriptors {
      std::int32_t char_length, octet_length, precision, scale, radix, datetime_precision, collation, character_set,
          internal_length;
    } d{};
    switch (column_class(type)) {
      case ColumnClass::national:
        // Four octets a character are reported, but three a character plus one are laid out: for n
        // = 10 the octet length is 40 and the internal length 31.
        d = {n, 4 * n, -1, -1, -1, -1, kUcsBasicCollation, kUtf32CharacterSet, 3 * n + 1};
        break;
      case ColumnClass::character:
        d = {n, n, -1, -1, -1, -1, kIso8bitCollation, kIso8bitCharacterSet, n + 1};
        break;
      case ColumnClass::binary:
        d = {n, n, -1, -1, -1, -1, 0, 0, n + 1};
        break;
      case ColumnClass::timestamp:
        // The seed's length is the fractional precision here. The division drops the remainder: n
        // = 6 gives 12 and n = 3 gives 10.
        d = {-1, -1, -1, -1, -1, n, 0, 0, (n + 18) / 2};
        break;
      case ColumnClass::numeric:
        // The length is the precision, with scale 0 and radix 10. For n = 10 the internal length
        // is 7, and for n = 5 it is 9 / 2 = 4. Collation and character set are 0 and go in as the
        // number 0, not as NULL.
        d = {-1, -1, n, 0, 10, -1, 0, 0, (n + 4) / 2};
        break;
    }
    // The test is for below 0, not for 0, because 0 is a real value: the scale of a numeric column
    // must arrive as 0.
    auto number_or_null = [&](std::int32_t parameter, std::int32_t value) {
      return value < 0 ? statement.SetNull(parameter, 1) : statement.SetNumber(parameter, value);
    };
    std::int32_t prefix_status = 0;
    if (varying) {
      // These positions run down from the record length while the offsets run up from 0. The
      // subtraction comes before the move, so with a record length of 100 and two columns for
      // which dgvbl1_c gives 2, the positions are 98 and 96.
      prefix_position -= dgvbl1_c(n);
      prefix_status = statement.SetNumber(15, prefix_position);
    } else {
      prefix_status = statement.SetNull(15, 1);
    }
    // Parameter 14 takes the offset before this column's length is added. As in KEY_COLUMN_USAGE
    // all moves run before the first status is tested, and the prefix move made above is judged in
    // its place among them.
    for (const std::int32_t status :
         {statement.SetNumber(1, t.value), statement.SetVarchar(2, f[1]), statement.SetNumber(4, ordinal),
          statement.SetChar(5, type), number_or_null(6, d.char_length), number_or_null(7, d.octet_length),
          number_or_null(8, d.precision), number_or_null(9, d.scale), number_or_null(10, d.radix),
          number_or_null(11, d.datetime_precision), statement.SetChar(12, f[4]),
          statement.SetNumber(13, d.internal_length), statement.SetNumber(14, offset), prefix_status,
          statement.SetNumber(16, d.collation), statement.SetNumber(17, d.character_set)}) {
      if (status != 0) return report_convert_error(name, status);
    }
    // The next column of the table starts where this one ends: after a numeric column of length 10
    // at offset 0, it starts at 7.
    offset += d.internal_length;
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, 1);
}

// TABLE_PRIVILEGES: SYSTEM (granted by _SYSTEM) and SYSADM (by SYSTEM) on every table, the
// two tables everyone reads, and the tables the dictionary ident reads.
std::int32_t load_table_privileges(const LoadInput& input, LoadStatement& statement) {
  constexpr std::string_view name = "TABLE_PRIVILEGES";
  SeedRows rows(section_text(input, SeedSection::tables), ',');
  std::vector<std::string_view> f;
  // Moves one row and runs the statement. The statuses of the moves are dropped; the caller sees
  // that of the execution.
  auto grant = [&](std::int32_t table, std::string_view grantee, std::string_view grantor) {
    statement.SetNumber(1, table);
    statement.SetVarchar(2, grantee);
    statement.SetVarchar(4, grantor);
    return statement.Execute();
  };
  while (rows.Next(2, f)) {
    const Converted t = convert_number(f[0]);
    if (t.status != 0) return report_convert_error(name, t.status);
    // Two executions for a table, SYSTEM's first. A negative status ends the load without the
    // closing execution.
    for (const auto& [grantee, grantor] : {std::pair{kSystemIdent, kSystemGrantor}, std::pair{kAdministratorIdent, kSystemIdent}}) {
      const std::int32_t status = grant(t.value, grantee, grantor);
      if (status < 0) return status;
    }
  }
  // These rows go in whatever their status: the closing execution reports the load.
  for (const std::int32_t table : {57, 58}) grant(table, kPublicGroup, kSystemIdent);
  for (const std::int32_t table : {11, 15, 16, 18, 22, 25, 27, 12}) grant(table, kDictionaryIdent, kSystemIdent);
  return close_load(statement, 1);
}

// COLUMN_PRIVILEGES: the same two grants on every column, and the one column each of the
// two tables everyone reads.
std::int32_t load_column_privileges(const LoadInput& input, LoadStatement& statement) {
  constexpr std::string_view name = "COLUMN_PRIVILEGES";
  SeedRows rows(section_text(input, SeedSection::columns), ',');
  std::vector<std::string_view> f;
  auto grant = [&](std::int32_t table, std::string_view column, std::string_view grantee, std::string_view grantor) {
    statement.SetNumber(1, table);
    statement.SetVarchar(2, column);
    statement.SetVarchar(4, grantee);
    statement.SetVarchar(6, grantor);
    return statement.Execute();
  };
  while (rows.Next(3, f)) {
    f.resize(3);
    const Converted t = convert_number(f[0]);
    if (t.status != 0) return report_convert_error(name, t.status);
    for (const auto& [grantee, grantor] : {std::pair{kSystemIdent, kSystemGrantor}, std::pair{kAdministratorIdent, kSystemIdent}}) {
      const std::int32_t status = grant(t.value, f[1], grantee, grantor);
      if (status < 0) return status;
    }
  }
  // As with the table grants, the statuses of these two rows are dropped. The column names are
  // literals and must match the names the seed gives these tables' columns.
  grant(57, "M", kPublicGroup, kSystemIdent);
  grant(58, "C", kPublicGroup, kSystemIdent);
  return close_load(statement, 1);
}

// SERVER_INFO: attribute and value; a failed move of the attribute ends the rows early and
// the closing execution still reports the load.
std::int32_t load_server_info(const LoadInput& input, LoadStatement& statement) {
  SeedRows rows(section_text(input, SeedSection::server_info), ',');
  std::vector<std::string_view> f;
  while (rows.Next(2, f)) {
    f.resize(2);
    if (statement.SetVarchar(1, f[0]) != 0) break;
    // Unlike the attribute, a failed move of the value returns its status at once, and the closing
    // execution is not run.
    if (const std::int32_t status = statement.SetVarchar(3, f[1]); status != 0) return status;
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  // Parameter 1 is a VARCHAR here, so the NULL covers numbers 1 and 2.
  return close_load(statement, 2);
}

// SQL_LANGUAGES: an ordinal counted from 1 and six texts; the moves are not checked.
std::int32_t load_sql_languages(const LoadInput& input, LoadStatement& statement) {
  SeedRows rows(section_text(input, SeedSection::sql_languages), ',');
  std::vector<std::string_view> f;
  std::int32_t ordinal = 0;
  while (rows.Next(7, f)) {
    f.resize(7);
    statement.SetNumber(1, ++ordinal);
    for (std::size_t i = 0; i < f.size(); ++i) {
      // Seven VARCHAR parameters of two numbers each follow the ordinal: index 0 goes to 2, index
      // 1 to 4 and index 6 to 14.
      const auto parameter = static_cast<std::int32_t>(2 + 2 * i);
      // Conformance, integrity and implementation may be missing.
      if (f[i].empty() && i >= 2 && i <= 4) {
        statement.SetNull(parameter, 2);
      } else {
        statement.SetVarchar(parameter, f[i]);
      }
    }
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, 1);
}

// SQL_CONFORMANCE: fields separated by '\'. A row with a second field is a sub-feature of
// the feature row before it, whose name it repeats.
std::int32_t load_sql_conformance(const LoadInput& input, LoadStatement& statement) {
  SeedRows rows(section_text(input, SeedSection::sql_conformance), '\\');
  std::vector<std::string_view> f;
  // What a sub-feature would get as its feature name if no feature row came before it.
  std::string feature_name = " ";
  while (rows.Next(7, f)) {
    f.resize(7);
    const bool sub_feature = !f[1].empty();
    // The moves are chained: after the first failure the later ones are skipped and that status is
    // kept to the end of the row, where it is returned without a message line.
    std::int32_t status = statement.SetChar(1, f[0]);
    if (status == 0) status = statement.SetChar(2, sub_feature ? f[1] : std::string_view(" "));
    if (status == 0) status = statement.SetChar(3, sub_feature ? "SUBFEATURE" : "FEATURE");
    if (status == 0) status = statement.SetChar(4, f[2]);
    // Must come before parameter 5 is set, so that a feature row carries its own name and not that
    // of the previous feature.
    if (!sub_feature) feature_name = std::string(f[3]);
    if (status == 0) status = statement.SetVarchar(5, feature_name);
    if (status == 0) status = statement.SetVarchar(7, sub_feature ? f[3] : std::string_view(" "));
    if (status == 0) status = statement.SetChar(9, f[4]);
    for (std::int32_t parameter : {10, 11}) {
      // Parameters 10 and 11 come from f[5] and f[6], and an empty field becomes NULL.
      const std::string_view field = f[static_cast<std::size_t>(parameter - 5)];
      if (status == 0) status = field.empty() ? statement.SetNull(parameter, 1) : statement.SetChar(parameter, field);
    }
    if (status != 0) return status;
    status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, 1);
}

// DATABANKS: number, name and type from the seed, the file name from the command line.
std::int32_t load_databanks(const LoadInput& input, LoadStatement& statement) {
  constexpr std::string_view name = "DATABANKS";
  SeedRows rows(section_text(input, SeedSection::databanks), ',');
  std::vector<std::string_view> f;
  while (rows.Next(3, f)) {
    f.resize(3);
    const Converted number = convert_number(f[0]);
    if (number.status != 0) return report_convert_error(name, number.status);
    // Keeps the index into databank_files within bounds: with three files the numbers 1 to 3 pass,
    // while 0 and 4 end the load with field_missing.
    if (number.value < 1 || number.value > static_cast<std::int32_t>(input.databank_files.size())) {
      return report_convert_error(name, field_missing);
    }
    std::string_view file = input.databank_files[static_cast<std::size_t>(number.value - 1)];
    // Cuts the trailing blanks. For a name of blanks alone the search gives npos, and npos + 1
    // wraps to 0, which leaves an empty name.
    file = file.substr(0, file.find_last_not_of(' ') + 1);
    for (const std::int32_t status : {statement.SetNumber(1, number.value), statement.SetVarchar(2, f[1]),
                                      statement.SetVarchar(4, file), statement.SetChar(6, f[2])}) {
      if (status != 0) return report_convert_error(name, status);
    }
    const std::int32_t status = statement.Execute();
    if (status < 0) return status;
  }
  return close_load(statement, 1);
}

}  // namespace

// Tries the descriptions first and then the loaders with code of their own. The statement must
// already be open with the image that belongs to this loader, since the parameter numbers are
// fixed here. A load that runs to its end returns the status of its closing execution.
std::int32_t RunLoader(Loader loader, const LoadInput& input, LoadStatement& statement) {
  if (const PlainLoader* plain = plain_loader(loader)) return run_plain_loader(*plain, input, statement);
  switch (loader) {
    case Loader::key_column_usage: return load_key_column_usage(input, statement);
    case Loader::columns: return load_columns(input, statement);
    // Their rows are constants of their statements.
    case Loader::character_sets:
    // One execution without parameters is the whole load, so there is no closing NULL, and the
    // status comes back as it is, positive ones included.
    case Loader::onerow: return statement.Execute();
    case Loader::table_privileges: return load_table_privileges(input, statement);
    case Loader::column_privileges: return load_column_privileges(input, statement);
    case Loader::server_info: return load_server_info(input, statement);
    case Loader::sql_languages: return load_sql_languages(input, statement);
    case Loader::sql_conformance: return load_sql_conformance(input, statement);
    case Loader::databanks: return load_databanks(input, statement);
    // A value with neither a description nor a case runs nothing and counts as success, so a new
    // loader must be added to one of the two switches.
    default: return 0;
  }
}

}  // namespace tavik::sysdbmake

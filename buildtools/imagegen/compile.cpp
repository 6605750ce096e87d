// imagegen: compiles one image source into its section table and run-coded storage table.
//
// Layout of an image (services/images/image_layout.h): the 20-word descriptor, the five
// lists each with its end word, the program; the storage's run-time words, each table's
// entry and record buffer (permanent tables, then work tables), then the fields in the
// order they are declared. With B the storage bytes in use (to the end of the last record
// or field), the storage has m = ceil(B / 4) words and descriptor words 4 and 5 hold
// floor(B / 4).
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <span>

#include "buildtools/imagegen/imagegen.h"
#include "buildtools/imagegen/lines.h"
#include "exec/datop2/instruction_set.h"
#include "exec/datop2/program_check.h"
#include "exec/records/statement_area_layout.h"
#include "services/images/image_expansion.h"
#include "services/images/image_layout.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_binary.h"

namespace imagegen {
namespace {

namespace img = tavik::images;
namespace exec = tavik::exec;

constexpr std::int32_t section_low = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t section_high = std::numeric_limits<std::int16_t>::max();

// The instructions that read the constant area through data-area word 12, which in an image
// is the first table entry's first word: images keep constants in fields.
constexpr bool reads_constant_area(std::int32_t op) {
  return op == exec::op::mv2 || op == exec::op::cc2 || op == exec::op::cn2 || op == exec::op::rp2;
}

const Table* catalog_table(const Catalog& catalog, std::string_view name) {
  const auto it = std::ranges::find(catalog.tables, name, &Table::name);
  return it == catalog.tables.end() ? nullptr : &*it;
}

const Column* find_column(const Table& table, std::string_view name) {
  const auto it = std::ranges::find(table.columns, name, &Column::name);
  return it == table.columns.end() ? nullptr : &*it;
}

struct TableUse {
  std::string alias;
  const Table* table = nullptr;  // nullptr for a work table; an index table's base table
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t entry_word = 0;  // storage word of the table entry
  std::int32_t index = 0;       // the UNIQUE or INDEX constraint's sysid of an index table
};

struct Field {
  std::string name;
  Column layout;            // type, size, value bytes and length field, offsets from the field start
  bool input = false;       // starts as NULL
  std::int32_t offset = 0;  // byte offset in the storage
  std::vector<std::uint8_t> initial;  // a constant's value bytes; empty for other fields
};

// Relation codes of the compare instructions.
struct Relation {
  std::string_view spelling;
  std::int32_t code;
};
constexpr Relation relations[] = {{"=", 1}, {">=", 2}, {"<=", 3}, {">", 4}, {"<", 5}, {"<>", 6}};

// VALUE.length: a varying value's length field.
constexpr std::string_view length_suffix = ".length";

constexpr std::int32_t null_test_is_null = 1;
constexpr std::int32_t null_test_is_not_null = 2;

enum class ValueClass { number, text, bytes };

// A parameter or output entry (its number is its place in the list): the value it names.
struct Entry {
  std::string value;  // ALIAS.COLUMN or a field name
  bool length_field = false;
};

struct Instruction {
  std::int32_t op = 0;
  std::vector<std::string> operands;
  std::int32_t line = 0;
};

class ImageCompiler {
 public:
  ImageCompiler(std::string_view text, const std::string& file, const Catalog& catalog)
      : lines_(text, file), file_(file), catalog_(catalog) {}

  Image run() {
    read();
    lay_out_storage();
    std::vector<std::int32_t> storage = initial_storage();
    std::vector<std::int32_t> section = build_section();
    check_section(section);
    image_.n = static_cast<std::int32_t>(section.size());
    image_.m = static_cast<std::int32_t>(storage.size());
    image_.section.assign(section.begin(), section.end());
    image_.storage_runs = run_code(storage);
    check_runs(storage);
    return image_;
  }

 private:
  [[noreturn]] void fail_image(const std::string& message) const {
    throw InputError(file_ + ": image " + image_.name + ": " + message);
  }

  // --- Reading ---------------------------------------------------------------------------
  void read() {
    bool in_program = false;
    while (lines_.next()) {
      const std::vector<std::string>& w = lines_.words();
      if (image_.name.empty() && w[0] != "image") lines_.fail("the source starts with its image line");
      if (in_program) {
        read_statement(w);
      } else if (w[0] == "image") {
        read_image_line(w);
      } else if (w[0] == "table") {
        if (w.size() != 3) lines_.fail("table ALIAS CATALOG_TABLE expected");
        const Table* t = catalog_table(catalog_, w[2]);
        if (t == nullptr) lines_.fail("no catalog table " + w[2]);
        add_table(w[1], TableUse{w[1], t, t->key_length, t->record_length, 0, 0});
      } else if (w[0] == "index") {
        if (w.size() != 3) lines_.fail("index ALIAS CONSTRAINT_SYSID expected");
        add_table(w[1], index_table(w[1], lines_.number(w[2])));
      } else if (w[0] == "work") {
        if (w.size() != 6 || w[2] != "key" || w[4] != "record")
          lines_.fail("work ALIAS key K record R expected");
        add_table(w[1], TableUse{w[1], nullptr, lines_.number(w[3]), lines_.number(w[5]), 0, 0});
      } else if (w[0] == "field") {
        if (w.size() < 3) lines_.fail("field NAME TYPE expected");
        add_field(w[1], w, 2, false);
      } else if (w[0] == "constant") {
        read_constant(w);
      } else if (w[0] == "input" || w[0] == "output") {
        read_parameter(w);
      } else if (w[0] == "program") {
        in_program = true;
        program_.push_back({exec::op::beg, {}, 0});
      } else {
        lines_.fail("unknown declaration " + w[0]);
      }
    }
    if (!in_program) fail_image("no program");
  }

  void read_image_line(const std::vector<std::string>& w) {
    if (!image_.name.empty()) lines_.fail("one image per source");
    if (w.size() != 6 || w[2] != "group" || (w[4] != "slot" && w[4] != "id")) {
      lines_.fail("image NAME group GROUP slot N|id N expected");
    }
    image_.name = w[1];
    image_.group = w[3];
    image_.key_kind = w[4] == "slot" ? ImageKey::slot : ImageKey::id;
    image_.key = lines_.number(w[5]);
  }

  // The index table of a UNIQUE or INDEX constraint, laid out by the catalog's rule.
  TableUse index_table(const std::string& alias, std::int32_t sysid) const {
    for (const Table& t : catalog_.tables) {
      for (const tavik::catgen::Constraint& k : t.indexes) {
        if (k.sysid != sysid) continue;
        const tavik::catgen::IndexLayout layout = tavik::catgen::index_layout(t, k);
        return TableUse{alias, &t, layout.key_length, layout.record_length, 0, sysid};
      }
    }
    lines_.fail("no UNIQUE or INDEX constraint " + std::to_string(sysid));
  }

  void add_table(const std::string& alias, TableUse use) {
    if (find_table(alias) != nullptr || find_field(alias) != nullptr)
      lines_.fail("name " + alias + " used twice");
    if (use.record_length < 1 || use.key_length < 0)
      lines_.fail("table " + alias + ": bad key or record length");
    (use.table != nullptr ? permanent_ : temporary_).push_back(std::move(use));
  }

  void add_field(const std::string& name, const std::vector<std::string>& w, std::size_t type_at,
                 bool input) {
    if (find_table(name) != nullptr || find_field(name) != nullptr)
      lines_.fail("name " + name + " used twice");
    // The type is read as the one column of a catalog table by the catalog's own reader, so
    // fields and columns share one layout.
    std::string definition = "table 1 F\n  F";
    for (std::size_t i = type_at; i < w.size(); ++i) definition += " " + w[i];
    definition += "\n  primary key 2 (F)\nend\n";
    Catalog one;
    try {
      one = tavik::catgen::read_catalog(definition, file_);
    } catch (const tavik::catgen::DefinitionError&) {
      lines_.fail("bad type of field " + name);
    }
    fields_.push_back(Field{name, one.tables[0].columns[0], input, 0, {}});
  }

  // constant NAME INTEGER|SMALLINT|BIGINT NUMBER, or constant NAME CHARACTER(n) TEXT (the
  // rest of the line, its words joined by single blanks, blank padded; in double quotes
  // exactly as written).
  void read_constant(const std::vector<std::string>& w) {
    if (w.size() < 4) lines_.fail("constant NAME TYPE VALUE expected");
    const auto close = std::ranges::find(w, ")");
    const auto type_end = close != w.end() ? close + 1 : w.begin() + 3;
    if (type_end == w.end()) lines_.fail("constant NAME TYPE VALUE expected");
    const std::vector<std::string> type(w.begin(), type_end);
    add_field(w[1], type, 2, false);
    Field& f = fields_.back();
    const std::string value = constant_text(std::span(type_end, w.end()));
    if (value_class(f.layout) == ValueClass::number) {
      f.initial.assign(static_cast<std::size_t>(f.layout.internal_length), 0);
      const std::int32_t desc[3] = {0, precision(f.layout), 0};
      std::int32_t status = 0;
      mdrcxi_c(&status, f.initial.data(), desc, lines_.number(value));
      if (status != 0) lines_.fail("constant " + value + " does not fit its type");
    } else if (f.layout.column_class == tavik::catgen::ColumnClass::character && !f.layout.varying) {
      if (static_cast<std::int32_t>(value.size()) > f.layout.length)
        lines_.fail("constant " + value + " is too long");
      f.initial.assign(static_cast<std::size_t>(f.layout.internal_length), ' ');
      f.initial[0] = tavik::exec::indicator_present;
      std::ranges::copy(value, f.initial.begin() + 1);
    } else {
      lines_.fail("constants are numbers or CHARACTER(n) texts");
    }
  }

  // A constant's value words as one text. The word split drops runs of blanks and sets
  // ( ) and , apart, so a text holding them is taken in double quotes from the line itself.
  std::string constant_text(std::span<const std::string> words) const {
    if (words.front().starts_with('"')) {
      const std::string_view line = lines_.line_text();
      const std::size_t open = line.find('"');
      const std::size_t close = line.rfind('"');
      if (close == open || line.find_first_not_of(" \t\r", close + 1) != std::string_view::npos)
        lines_.fail("a quoted text ends with its closing quote");
      return std::string(line.substr(open + 1, close - open - 1));
    }
    std::string value;
    for (const std::string& word : words) {
      if (word == "(" || word == ")" || word == ",")
        lines_.fail("a text with ( ) or , is written in double quotes");
      value += (value.empty() ? "" : " ") + word;
    }
    return value;
  }

  // input K ALIAS.COLUMN | input K NAME TYPE (and output alike). A varying value takes two
  // numbers: the value and its length field.
  void read_parameter(const std::vector<std::string>& w) {
    const bool input = w[0] == "input";
    if (w.size() < 3) lines_.fail(w[0] + " NUMBER VALUE expected");
    std::vector<Entry>& list = input ? inputs_ : outputs_;
    const std::int32_t number = lines_.number(w[1]);
    if (number != static_cast<std::int32_t>(list.size()) + 1) {
      lines_.fail(w[0] + " " + w[1] + " out of order: " + std::to_string(list.size() + 1) + " comes next");
    }
    if (w.size() > 3) add_field(w[2], w, 3, input);
    const Column* c = resolve_column(w[2]);
    if (c == nullptr) lines_.fail("no column or field " + w[2]);
    list.push_back({w[2], false});
    if (c->length_field >= 0) list.push_back({w[2], true});
  }

  void read_statement(const std::vector<std::string>& w) {
    Instruction in{0, {}, 0};
    const std::string& head = w[0];
    if (w.size() == 1 && head.size() > 1 && head.back() == ':') {
      const std::string label = head.substr(0, head.size() - 1);
      if (!labels_.emplace(label, program_.size()).second) lines_.fail("label " + label + " defined twice");
      return;
    }
    auto expect = [&](std::size_t words, const char* form) {
      if (w.size() != words) lines_.fail(std::string(form) + " expected");
    };
    if (head == "insert" || head == "update" || head == "delete") {
      expect(4, "insert|update|delete TABLE else LABEL");
      if (w[2] != "else") lines_.fail("insert|update|delete TABLE else LABEL expected");
      in.op = exec::opcode_of(head == "insert" ? "INS" : head == "update" ? "UPD" : "DEL");
      in.operands = {w[1], "@" + w[3]};
    } else if (head == "end") {
      expect(2, "end CODE");
      in.op = exec::op::end;
      in.operands = {w[1]};
    } else if (head == "jump") {
      expect(2, "jump LABEL");
      in.op = exec::op::jmp;
      in.operands = {"@" + w[1]};
    } else if (head == "deliver") {
      expect(1, "deliver");
      in.op = exec::op::exi;
      in.operands = {"@+"};
    } else if (head == "count") {
      expect(1, "count");
      in.op = exec::opcode_of("SIC");
    } else if (const std::string_view row = row_mnemonic(head); !row.empty()) {
      const bool branches = exec::instruction_info(exec::opcode_of(row)).branch != 0;
      if (branches) {
        expect(4, "lookup|next|previous TABLE else LABEL");
        if (w[2] != "else") lines_.fail(head + " TABLE else LABEL expected");
      } else {
        expect(2, "first|last|load|sort TABLE");
      }
      in.op = exec::opcode_of(row);
      in.operands = {table_name(w[1])};
      if (branches) in.operands.push_back("@" + w[3]);
    } else if (head == "if") {
      in = read_if(w);
    } else if (head == "move") {
      expect(4, "move VALUE to VALUE");
      if (w[2] != "to") lines_.fail("move VALUE to VALUE expected");
      in = read_move(w[1], w[3]);
    } else if (head == "null") {
      expect(2, "null VALUE");
      in.op = exec::opcode_of("SNV");
      in.operands = {w[1], std::to_string(value(w[1]).internal_length)};
    } else if (head == "add" || head == "subtract" || head == "multiply") {
      in = read_arithmetic(w);
    } else if (head == "increment") {
      expect(2, "increment VALUE");
      if (value_class(value(w[1])) != ValueClass::number) lines_.fail("increment needs a number");
      in.op = exec::opcode_of("SIV");
      in.operands = {w[1], std::to_string(precision(value(w[1])))};
    } else {
      in.op = exec::opcode_of(head);
      if (in.op == 0) lines_.fail("unknown statement or mnemonic " + head);
      in.operands.assign(w.begin() + 1, w.end());
    }
    const std::string mnemonic(exec::instruction_info(in.op).mnemonic);
    if (exec::is_refused(in.op)) lines_.fail(mnemonic + " is refused by the machine");
    if (reads_constant_area(in.op)) {
      lines_.fail(mnemonic +
                  " reads the constant area through data-area word 12, which an image does not "
                  "have; keep the constant in a field and compare with CCF, CNF or CBF");
    }
    if (static_cast<std::int32_t>(in.operands.size()) != exec::instruction_info(in.op).length - 1) {
      lines_.fail(mnemonic + " takes " + std::to_string(exec::instruction_info(in.op).length - 1) +
                  " operands");
    }
    in.line = lines_.line();
    program_.push_back(std::move(in));
  }

  // --- Structured statements ---------------------------------------------------------------
  static std::string_view row_mnemonic(std::string_view head) {
    if (head == "lookup") return "GUR";  // fetch by the key in the record buffer
    if (head == "first") return "IGN";   // start a forward scan
    if (head == "last") return "IGP";    // start a backward scan
    if (head == "next") return "GNR";
    if (head == "previous") return "GPR";
    if (head == "load") return "LOA";
    if (head == "sort") return "SRT";
    return {};
  }

  const std::string& table_name(const std::string& alias) const {
    if (find_table(alias) == nullptr) lines_.fail("no table " + alias);
    return alias;
  }

  const Column& value(const std::string& name) const {
    const Column* c = resolve_column(name);
    if (c == nullptr) lines_.fail("no column or field " + name);
    return *c;
  }

  static ValueClass value_class(const Column& c) {
    switch (c.column_class) {
      case tavik::catgen::ColumnClass::numeric:
        return ValueClass::number;
      case tavik::catgen::ColumnClass::character:
      case tavik::catgen::ColumnClass::national:
        return ValueClass::text;
      default:
        return ValueClass::bytes;
    }
  }

  // The characters or bytes of a text or byte value: a varying one's maximum, a fixed one's
  // length.
  static std::int32_t maximum(const Column& c) { return c.varying ? c.length : c.internal_length - 1; }
  static std::string length_operand(const std::string& name, const Column& c) {
    return c.varying ? name + std::string(length_suffix) : "-1";
  }

  // A number's precision is its length in the catalog's terms.
  static std::int32_t precision(const Column& c) { return c.length; }

  // The size operand of a value: precision of a number, characters of a text (its bytes
  // after the indicator), bytes otherwise.
  static std::string size_of(const Column& c) {
    switch (value_class(c)) {
      case ValueClass::number:
        return std::to_string(precision(c));
      case ValueClass::text:
        return std::to_string(c.internal_length - 1);
      case ValueClass::bytes:
        return std::to_string(c.internal_length);
    }
    return {};
  }

  // if A REL B else|then LABEL; if A is [not] null else|then LABEL. "else" branches when the
  // condition does not hold (false or unknown), "then" when it holds.
  Instruction read_if(const std::vector<std::string>& w) {
    Instruction in{0, {}, 0};
    const bool null_test = w.size() >= 5 && w[2] == "is";
    const std::size_t tail = w.size() - 2;
    if (w.size() < 5 || (w[tail] != "else" && w[tail] != "then")) {
      lines_.fail("if A REL B else|then LABEL or if A is [not] null else|then LABEL expected");
    }
    const bool on_true = w[tail] == "then";
    const std::string target = "@" + w.back();
    if (null_test) {
      const bool is_not = w.size() == 7 && w[3] == "not" && w[4] == "null";
      if (!is_not && !(w.size() == 6 && w[3] == "null"))
        lines_.fail("if A is [not] null else|then LABEL expected");
      value(w[1]);
      in.op = exec::opcode_of(on_true ? "TVT" : "TVF");
      in.operands = {std::to_string(is_not ? null_test_is_not_null : null_test_is_null), w[1], target};
      return in;
    }
    if (w.size() != 6) lines_.fail("if A REL B else|then LABEL expected");
    const auto rel = std::ranges::find(relations, w[2], &Relation::spelling);
    if (rel == std::end(relations)) lines_.fail("unknown relation " + w[2]);
    const Column& a = value(w[1]);
    const Column& b = value(w[3]);
    if (value_class(a) != value_class(b)) lines_.fail(w[1] + " and " + w[3] + " do not compare");
    const std::string code = std::to_string(rel->code);
    if (a.varying || b.varying) {
      // Byte by byte over the current lengths, a fixed value at its full length: blank
      // padding of a fixed text counts, so names compare exactly.
      if (a.column_class == tavik::catgen::ColumnClass::national ||
          b.column_class == tavik::catgen::ColumnClass::national)
        lines_.fail("national varying values do not compare");
      in.op = exec::opcode_of(on_true ? "CPT" : "CPF");
      in.operands = {code, w[1], std::to_string(maximum(a)), length_operand(w[1], a)};
      in.operands.insert(in.operands.end(),
                         {w[3], std::to_string(maximum(b)), length_operand(w[3], b), target});
      return in;
    }
    switch (value_class(a)) {
      case ValueClass::number:
      case ValueClass::text:
        in.op = exec::opcode_of(value_class(a) == ValueClass::number ? (on_true ? "CNT" : "CNF")
                                                                     : (on_true ? "CCT" : "CCF"));
        in.operands = {code, w[1], size_of(a), w[3], size_of(b), target};
        break;
      case ValueClass::bytes:
        if (a.internal_length != b.internal_length) lines_.fail(w[1] + " and " + w[3] + " differ in length");
        in.op = exec::opcode_of(on_true ? "CBT" : "CBF");
        in.operands = {code, w[1], w[3], std::to_string(a.internal_length), target};
        break;
    }
    return in;
  }

  // move SOURCE to TARGET: numbers by MVN (to the target's precision), texts by MVC (blank
  // padded), anything else of one length by MVB. A varying value's length field is not moved.
  Instruction read_move(const std::string& source, const std::string& target) {
    const Column& from = value(source);
    const Column& to = value(target);
    if (value_class(from) != value_class(to)) lines_.fail("cannot move " + source + " to " + target);
    switch (value_class(from)) {
      case ValueClass::number:
        return {exec::opcode_of("MVN"), {target, size_of(to), source, size_of(from)}, 0};
      case ValueClass::text:
        return {exec::opcode_of("MVC"), {target, size_of(to), source, size_of(from)}, 0};
      case ValueClass::bytes:
        if (from.internal_length != to.internal_length)
          lines_.fail(source + " and " + target + " differ in length");
        return {exec::opcode_of("MVB"), {target, source, std::to_string(from.internal_length)}, 0};
    }
    return {};
  }

  // add A to B, subtract A from B, multiply B by A: B := B op A in B's precision; a lost
  // digit stops the program.
  Instruction read_arithmetic(const std::vector<std::string>& w) {
    const std::string& head = w[0];
    const std::string_view joint = head == "add" ? "to" : head == "subtract" ? "from" : "by";
    if (w.size() != 4 || w[2] != joint)
      lines_.fail(head + " VALUE " + std::string(joint) + " VALUE expected");
    const std::string& operand = head == "multiply" ? w[3] : w[1];
    const std::string& target = head == "multiply" ? w[1] : w[3];
    if (value_class(value(operand)) != ValueClass::number || value_class(value(target)) != ValueClass::number)
      lines_.fail(head + " needs numbers");
    const std::string_view mnemonic = head == "add" ? "ADD" : head == "subtract" ? "SUB" : "MUL";
    return {
        exec::opcode_of(mnemonic),
        {std::to_string(dec_loss_report), target, size_of(value(target)), operand, size_of(value(operand))},
        0};
  }

  // --- Names -----------------------------------------------------------------------------
  const TableUse* find_table(std::string_view alias) const {
    for (const auto* list : {&permanent_, &temporary_}) {
      const auto it = std::ranges::find(*list, alias, &TableUse::alias);
      if (it != list->end()) return &*it;
    }
    return nullptr;
  }

  const Field* find_field(std::string_view name) const {
    const auto it = std::ranges::find(fields_, name, &Field::name);
    return it == fields_.end() ? nullptr : &*it;
  }

  // The layout of ALIAS.COLUMN or of a field (offsets from the record or field start).
  const Column* resolve_column(const std::string& name) const {
    if (name.ends_with(length_suffix))
      return length_value(name.substr(0, name.size() - length_suffix.size()));
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
      const Field* f = find_field(name);
      return f == nullptr ? nullptr : &f->layout;
    }
    const TableUse* t = find_table(name.substr(0, dot));
    if (t == nullptr || t->table == nullptr) return nullptr;  // a work table's columns have no names
    if (t->index != 0) return index_column(*t, name.substr(dot + 1));
    return find_column(*t->table, name.substr(dot + 1));
  }

  // A column of an index table's key at its place in the index record: the index columns one
  // after the other, then the primary key's columns; a varying index column's length field
  // where the index record carries it, behind the key (catgen::index_layout). A scan of the
  // index is positioned by the bytes of its leading fixed-length columns; the other columns
  // let a program look at an entry before it fetches the base row. A primary-key column's
  // length field is not named (no catalog key is varying).
  const Column* index_column(const TableUse& t, std::string_view column) const {
    const auto k = std::ranges::find(t.table->indexes, t.index, &tavik::catgen::Constraint::sysid);
    if (k == t.table->indexes.end()) return nullptr;
    const tavik::catgen::IndexLayout layout = tavik::catgen::index_layout(*t.table, *k);
    const auto place = [&](const Column& c, std::int32_t offset, std::int32_t length_field) {
      Column& placed = index_columns_[t.alias + "." + c.name];
      placed = c;
      placed.offset = offset;
      placed.length_field = length_field;
      return &placed;
    };
    std::int32_t offset = 0;
    for (const int pos : k->columns) {
      const Column& c = t.table->columns[static_cast<std::size_t>(pos)];
      if (c.name == column) return place(c, offset, c.varying ? carried_length_field(layout, c) : -1);
      offset += c.internal_length;
    }
    // The primary key lies at the start of the table record, so its bytes follow in place.
    for (const int pos : t.table->primary_key.columns) {
      const Column& c = t.table->columns[static_cast<std::size_t>(pos)];
      if (c.name == column && !c.varying) return place(c, offset + c.offset, -1);
    }
    return nullptr;
  }

  // Where the index record carries the length field of varying index column `c`: the items
  // of role 2 follow the key in the layout's order.
  static std::int32_t carried_length_field(const tavik::catgen::IndexLayout& layout, const Column& c) {
    constexpr std::int32_t carried = 2;
    std::int32_t at = layout.key_length;
    for (const tavik::catgen::IndexItem& item : layout.items) {
      if (item.role != carried) continue;
      if (item.offset == c.length_field) return at;
      at += item.length;
    }
    return -1;
  }

  // The length field of a varying value as a number of the digits of its maximum length.
  const Column* length_value(const std::string& name) const {
    const Column* c = resolve_column(name);
    if (c == nullptr || c->length_field < 0) return nullptr;
    Column& n = length_values_[name];
    n.name = name + std::string(length_suffix);
    n.column_class = tavik::catgen::ColumnClass::numeric;
    n.length = static_cast<std::int32_t>(std::to_string(c->length).size());
    n.internal_length = c->length_field_size;
    return &n;
  }

  // Byte offset in the storage of a value (or its length field) named by ALIAS.COLUMN or a
  // field name; nullopt when the name names none.
  std::optional<std::int32_t> value_offset(const std::string& name, bool length_field) const {
    if (!length_field && name.ends_with(length_suffix))
      return value_offset(name.substr(0, name.size() - length_suffix.size()), true);
    const Column* c = resolve_column(name);
    if (c == nullptr || (length_field && c->length_field < 0)) return std::nullopt;
    const std::size_t dot = name.find('.');
    const std::int32_t base =
        dot == std::string::npos
            ? find_field(name)->offset
            : img::word_bytes * (find_table(name.substr(0, dot))->entry_word + img::entry::words);
    return base + (length_field ? c->length_field : c->offset);
  }

  // --- Storage -----------------------------------------------------------------------------
  void lay_out_storage() {
    std::int32_t word = img::runtime_words;
    std::int32_t end_byte = img::word_bytes * word;
    for (auto* list : {&permanent_, &temporary_}) {
      for (TableUse& t : *list) {
        t.entry_word = word;
        const std::int32_t buffer = word + img::entry::words;
        end_byte = img::word_bytes * buffer + t.record_length;
        word = buffer + (t.record_length + img::word_bytes - 1) / img::word_bytes;
      }
    }
    std::int32_t next = img::word_bytes * word;
    for (Field& f : fields_) {
      f.offset = next;
      next += field_bytes(f);
      end_byte = next;
    }
    used_bytes_ = end_byte;
  }

  static std::int32_t field_bytes(const Field& f) {
    return f.layout.length_field >= 0 ? f.layout.length_field + f.layout.length_field_size
                                      : f.layout.internal_length;
  }

  std::vector<std::int32_t> initial_storage() const {
    const std::int32_t m = (used_bytes_ + img::word_bytes - 1) / img::word_bytes;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m) * img::word_bytes, 0);
    auto fill = [&](std::int32_t from, std::int32_t count) {
      std::fill_n(bytes.begin() + from, count, img::null_fill);
    };
    fill(0, img::runtime_words * img::word_bytes);  // run-time words -1
    std::vector<std::int32_t> words(static_cast<std::size_t>(m), 0);
    for (const Field& f : fields_) {
      if (f.input) fill(f.offset, field_bytes(f));
      std::ranges::copy(f.initial, bytes.begin() + f.offset);
    }
    for (const auto* list : {&permanent_, &temporary_}) {
      for (const TableUse& t : *list)
        fill(img::word_bytes * (t.entry_word + img::entry::words), t.record_length);
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
      std::uint32_t v = 0;
      for (std::size_t b = 0; b < img::word_bytes; ++b)
        v |= static_cast<std::uint32_t>(bytes[k * img::word_bytes + b]) << (8 * b);
      words[k] = static_cast<std::int32_t>(v);
    }
    for (const auto* list : {&permanent_, &temporary_}) {
      for (const TableUse& t : *list) {
        std::int32_t* e = &words[static_cast<std::size_t>(t.entry_word)];
        const bool work = t.table == nullptr;
        e[img::entry::access] = work ? img::entry::access_work : img::entry::access_write;
        e[img::entry::databank] = img::entry::system_databank;
        e[img::entry::kind] = work           ? img::entry::kind_work
                              : t.index != 0 ? img::entry::kind_index
                                             : img::entry::kind_base;
        e[img::entry::table_id] = work ? 0 : t.index != 0 ? t.index : t.table->sysid;
        if (t.index != 0) e[img::entry::base_table] = t.table->sysid;
        e[img::entry::key_length] = t.key_length;
        e[img::entry::record_length] = t.record_length;
      }
    }
    return words;
  }

  // --- Section -----------------------------------------------------------------------------
  std::vector<std::int32_t> build_section() {
    std::vector<std::int32_t> s(img::sd::words, 0);
    s[img::sd::section_id] = 0;
    s[img::sd::program_type] = img::sd::image_program_type;
    s[img::sd::storage_size] = used_bytes_ / img::word_bytes;
    s[img::sd::constant_size] = used_bytes_ / img::word_bytes;
    s[img::sd::read_set_offset] = 0;
    s[img::sd::compound_stack] = img::sd::none;
    s[img::sd::compound_hierarchy] = img::sd::none;
    s[img::sd::call_status] = img::sd::none;
    auto table_list = [&](std::int32_t start_word, const std::vector<TableUse>& tables) {
      s[static_cast<std::size_t>(start_word)] = static_cast<std::int32_t>(s.size());
      s[static_cast<std::size_t>(start_word) + 1] = static_cast<std::int32_t>(tables.size());
      for (const TableUse& t : tables) s.push_back(t.entry_word);
      s.push_back(img::list_end);
    };
    auto parameter_list = [&](std::int32_t start_word, const std::vector<Entry>& entries) {
      s[static_cast<std::size_t>(start_word)] = static_cast<std::int32_t>(s.size());
      s[static_cast<std::size_t>(start_word) + 1] = static_cast<std::int32_t>(entries.size());
      for (const Entry& e : entries) {
        const Column* c = resolve_column(e.value);
        s.push_back(*value_offset(e.value, e.length_field));
        s.push_back(e.length_field ? c->length_field_size : c->internal_length);
      }
      s.push_back(img::list_end);
    };
    table_list(img::sd::permanent_start, permanent_);
    table_list(img::sd::temporary_start, temporary_);
    table_list(img::sd::dynamic_start, {});
    parameter_list(img::sd::input_start, inputs_);
    parameter_list(img::sd::output_start, outputs_);
    s[img::sd::program_start] = static_cast<std::int32_t>(s.size());
    s[img::sd::storage_offset] = 0;  // n, set below

    const std::vector<std::int32_t> code = assemble();
    s.insert(s.end(), code.begin(), code.end());
    s[img::sd::storage_offset] = static_cast<std::int32_t>(s.size());
    return s;
  }

  std::vector<std::int32_t> assemble() {
    std::vector<std::int32_t> positions;  // 1-based program position of each instruction
    std::int32_t p = 1;
    for (const Instruction& in : program_) {
      positions.push_back(p);
      p += exec::instruction_info(in.op).length;
    }
    std::vector<std::int32_t> code;
    for (std::size_t i = 0; i < program_.size(); ++i) {
      const Instruction& in = program_[i];
      code.push_back(in.op);
      for (const std::string& operand : in.operands) code.push_back(operand_value(operand, i, positions));
    }
    // The engine's own load check: every branch and return point on an instruction,
    // runnable opcodes, operands inside the storage.
    const std::int32_t m = (used_bytes_ + img::word_bytes - 1) / img::word_bytes;
    const exec::ProgramCheck check =
        exec::check_program(std::span<const std::int32_t>(code), {m * img::word_bytes, 0});
    if (check.code != 0) {
      const auto at = std::ranges::upper_bound(positions, check.position) - positions.begin() - 1;
      fail_image("line " + std::to_string(program_[static_cast<std::size_t>(at)].line) + ": program word " +
                 std::to_string(check.position) + " (" +
                 std::string(exec::instruction_info(program_[static_cast<std::size_t>(at)].op).mnemonic) +
                 ") fails the machine's load check: a branch off an instruction, an operand outside the "
                 "storage or a program that runs past its end");
    }
    return code;
  }

  std::int32_t operand_value(const std::string& operand, std::size_t i,
                             const std::vector<std::int32_t>& positions) {
    const std::string where = "line " + std::to_string(program_[i].line) + ": operand " + operand + " of " +
                              std::string(exec::instruction_info(program_[i].op).mnemonic);
    if (operand == "@+") {  // the next instruction
      return exec::instruction_info(program_[i].op).length;
    }
    if (operand.starts_with('@')) {
      const auto label = labels_.find(operand.substr(1));
      if (label == labels_.end()) fail_image(where + ": no label " + operand.substr(1));
      const std::int32_t target = label->second < positions.size()
                                      ? positions[label->second]
                                      : positions.back() + exec::instruction_info(program_.back().op).length;
      return target - positions[i];
    }
    if (const TableUse* t = find_table(operand)) return t->entry_word + 1;  // the 1-based TDA index
    if (const auto offset = value_offset(operand, false)) return *offset;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), value);
    if (error != std::errc() || end != operand.data() + operand.size())
      fail_image(where + ": not a number or name");
    return value;
  }

  // --- Checks ------------------------------------------------------------------------------
  void check_section(const std::vector<std::int32_t>& section) const {
    for (std::size_t k = 0; k < section.size(); ++k) {
      if (section[k] < section_low || section[k] > section_high) {
        fail_image("section word " + std::to_string(k) + " holds " + std::to_string(section[k]) +
                   ", outside -32768..32767; a larger value belongs in a storage field");
      }
    }
  }

  void check_runs(const std::vector<std::int32_t>& storage) const {
    std::int64_t produced = 0;
    for (std::size_t k = 0; k < image_.storage_runs.size();) {
      const std::int32_t c = image_.storage_runs[k];
      produced += c < 0 ? -static_cast<std::int64_t>(c) : c;
      k += 1 + (c > 0 ? static_cast<std::size_t>(c) : c < 0 ? 1 : 0);
    }
    std::vector<std::int32_t> expanded(storage.size());
    img::expand_storage(image_.storage_runs.data(), expanded);
    if (produced != image_.m || expanded != storage)
      fail_image("the storage table does not expand to its m words");
  }

  LineReader lines_;
  std::string file_;
  const Catalog& catalog_;
  Image image_;
  std::vector<TableUse> permanent_;
  std::vector<TableUse> temporary_;
  std::vector<Field> fields_;
  std::vector<Entry> inputs_;
  std::vector<Entry> outputs_;
  std::vector<Instruction> program_;
  std::map<std::string, std::size_t> labels_;            // label -> index of the instruction it precedes
  mutable std::map<std::string, Column> length_values_;  // VALUE.length as numbers, by VALUE
  mutable std::map<std::string, Column> index_columns_;  // ALIAS.COLUMN of index tables
  std::int32_t used_bytes_ = 0;
};

}  // namespace

std::vector<std::int32_t> run_code(const std::vector<std::int32_t>& words) {
  std::vector<std::int32_t> runs;
  std::vector<std::int32_t> literal;
  auto flush = [&] {
    if (literal.empty()) return;
    runs.push_back(static_cast<std::int32_t>(literal.size()));
    runs.insert(runs.end(), literal.begin(), literal.end());
    literal.clear();
  };
  for (std::size_t k = 0; k < words.size();) {
    std::size_t same = 1;
    while (k + same < words.size() && words[k + same] == words[k]) ++same;
    if (same >= 3) {
      flush();
      runs.push_back(-static_cast<std::int32_t>(same));
      runs.push_back(words[k]);
    } else {
      literal.insert(literal.end(), words.begin() + static_cast<std::ptrdiff_t>(k),
                     words.begin() + static_cast<std::ptrdiff_t>(k + same));
    }
    k += same;
  }
  flush();
  return runs;
}

Image compile_image(std::string_view text, const std::string& file, const Catalog& catalog) {
  return ImageCompiler(text, file, catalog).run();
}

}  // namespace imagegen

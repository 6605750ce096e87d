// Load-time check of MAE programs: the operand tokens of the instruction table decoded
// once at compile time, and the walk over a program that holds every operand to them.
#include "exec/datop2/program_check.h"

#include <algorithm>
#include <array>
#include <utility>

#include "exec/datop2/instruction_set.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"

namespace tavik::exec {
namespace {

inline constexpr std::int32_t most_operands = longest_instruction - 1;
inline constexpr std::int64_t word_bytes = 4;
inline constexpr std::int64_t lob_id_bytes = 12;
inline constexpr std::int32_t national_char_bytes = 3;
// RP2's operands and the words of the CC2/CN2 entries it walks.
inline constexpr std::int32_t rp2_chain_head = 1;
inline constexpr std::int32_t rp2_target_length = 5;
inline constexpr std::int32_t rp2_chain_end = 7;
inline constexpr std::int32_t rp2_entry_value = 2;     // the entry's value offset: the key target
inline constexpr std::int32_t rp2_entry_next = 7;      // offset to the next entry, 0 at the last
inline constexpr std::int32_t fold_national_upper = 4;  // TRL functions on NCHAR values
inline constexpr std::int32_t fold_national_lower = 5;
inline constexpr std::int32_t cvi_largest = 65535;
inline constexpr std::int32_t set_max = 1;  // set-function kinds whose accumulator is bytes
inline constexpr std::int32_t set_min = 2;
// The concatenations and their operands: the first value (offset, maximum, length field,
// which APC has not) and the second value's maximum.
inline constexpr std::int32_t op_apc = known_opcode("APC");
inline constexpr std::int32_t op_apx = known_opcode("APX");
inline constexpr std::int32_t op_acv = known_opcode("ACV");
inline constexpr std::int32_t op_auv = known_opcode("AUV");
inline constexpr std::int32_t concat_first = 1;
inline constexpr std::int32_t concat_first_maximum = 2;
inline constexpr std::int32_t concat_first_field = 3;
inline constexpr std::int32_t concat_second_maximum = 5;
inline constexpr std::int32_t apc_second_maximum = 4;
inline constexpr std::int64_t scan_position_words = 2;  // ISN, ISP
inline constexpr std::int64_t key_bound_words = 10;     // key bound record of the S.. compares and SKP
// Error reports of AGH and AGE read table context at their group-buffer word as at a TDA.
inline constexpr std::int64_t group_slot_words = std::max(tda::lid, tda::handle_second) + 1;

// The instructions after which a run never goes on to the next position: they end the call
// (END, suspensions, service exits, stops) or always branch. A program ends with one of
// them, or a run would go on past the code.
constexpr bool ends_runs(std::int32_t op) {
  constexpr std::array<std::string_view, 27> mnemonics = {
      "BEG", "END", "EXI", "EXN", "JMP", "JMC", "JCA", "NN2", "CC2", "CN2", "RP2", "SEE", "CAL", "CAC",
      "OPN", "CLO", "STR", "ETR", "STM", "LEA", "SMK", "RMK", "SEQ", "BRK", "GDI", "GDC", "ECS"};
  return std::ranges::find(mnemonics, instruction_info(op).mnemonic) != mnemonics.end();
}

// The same by opcode, looked up once per program instead of searched by mnemonic.
constexpr std::array<bool, opcode_count> ending_opcodes = [] {
  std::array<bool, opcode_count> table{};
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op)
    table[static_cast<std::size_t>(op - 1)] = ends_runs(op);
  return table;
}();

constexpr bool never_runs_on(std::int32_t op) { return ending_opcodes[static_cast<std::size_t>(op - 1)]; }

// One decoded operand token.
struct OperandSpec {
  Operand kind = Operand::literal;
  std::int32_t size_operand = 0;  // 1-based operand number of the size, 0 none
  std::int32_t low = 0;           // 'j': lowest code; 'f': bytes
  std::int32_t high = 0;          // 'j': highest code
  bool optional = false;          // -1 means "not given"
};

struct InstructionOperands {
  std::array<OperandSpec, most_operands> specs{};
  std::int32_t count = 0;
  bool tokens_sound = true;
  // What the walk needs of the row beyond the tokens: whether an operand makes its 'c' and 'y'
  // values NCHAR, and the operands that have a check at all (1-based, in order).
  bool sets_unit = false;
  std::array<std::int8_t, most_operands> checked{};
  std::int32_t checked_count = 0;
  bool concatenation = false;  // APC, APX, ACV, AUV: the first value's room is checked too
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int32_t read_number(std::string_view text, std::size_t& at) {
  std::int32_t value = 0;
  while (at < text.size() && is_digit(text[at])) value = value * 10 + (text[at++] - '0');
  return value;
}

constexpr bool is_sized(Operand kind) {
  switch (kind) {
    case Operand::bytes: case Operand::text: case Operand::national: case Operand::number:
    case Operand::accumulator: case Operand::length_field:
    case Operand::lob_value:
    case Operand::constant_text: case Operand::constant_number: case Operand::constant_bytes:
      return true;
    default:
      return false;
  }
}

constexpr bool is_known(Operand kind) {
  constexpr std::string_view letters = "ijnpmeqQubraHNTvfycgxAlBkKhtsGSRw";
  return letters.find(static_cast<char>(kind)) != std::string_view::npos;
}

constexpr bool is_size(Operand kind) {
  return kind == Operand::count || kind == Operand::precision || kind == Operand::maximum ||
         kind == Operand::length_or_precision;
}

// Kinds the operand walk checks; the others are plain numbers, or RP2's words that its chain
// check reads.
constexpr bool has_check(Operand kind) {
  switch (kind) {
    case Operand::code:
    case Operand::cvi_value:
    case Operand::branch:
    case Operand::return_point:
    case Operand::chain_head:
    case Operand::value:
    case Operand::fixed:
    case Operand::bytes:
    case Operand::text:
    case Operand::national:
    case Operand::number:
    case Operand::accumulator:
    case Operand::length_field:
    case Operand::lob_value:
    case Operand::constant_text:
    case Operand::constant_number:
    case Operand::constant_bytes:
    case Operand::tda:
    case Operand::slot:
    case Operand::group_slot:
    case Operand::scan_position:
    case Operand::key_bound:
    case Operand::data_word:
      return true;
    default:
      return false;
  }
}

constexpr InstructionOperands decode(const InstructionInfo& row) {
  InstructionOperands out;
  const std::string_view text = row.operands;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') { ++at; continue; }
    if (out.count == most_operands) { out.tokens_sound = false; return out; }
    OperandSpec spec;
    spec.kind = static_cast<Operand>(text[at++]);
    if (spec.kind == Operand::fixed) {
      spec.low = read_number(text, at);
    } else if (spec.kind == Operand::code) {
      spec.low = read_number(text, at);
      if (at < text.size() && text[at] == ':') ++at;
      spec.high = read_number(text, at);
    } else {
      spec.size_operand = read_number(text, at);
    }
    if (at < text.size() && text[at] == '?') { spec.optional = true; ++at; }
    if (at < text.size() && text[at] != ' ') { out.tokens_sound = false; return out; }
    out.specs[static_cast<std::size_t>(out.count++)] = spec;
    if (spec.kind == Operand::char_kind || spec.kind == Operand::fold_function) out.sets_unit = true;
    if (has_check(spec.kind))
      out.checked[static_cast<std::size_t>(out.checked_count++)] = static_cast<std::int8_t>(out.count);
  }
  return out;
}

constexpr std::array<InstructionOperands, opcode_count> decode_table() {
  std::array<InstructionOperands, opcode_count> table{};
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    InstructionOperands& row = table[static_cast<std::size_t>(op - 1)];
    row = decode(instruction_info(op));
    row.concatenation = op == op_apc || op == op_apx || op == op_acv || op == op_auv;
  }
  return table;
}

constexpr std::array<InstructionOperands, opcode_count> operand_table = decode_table();

// The tokens agree with the rows: one per operand word, sizes where sized kinds need them,
// and the branch column naming a branch operand.
constexpr bool operand_table_is_sound() {
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    const InstructionInfo& row = instruction_info(op);
    const InstructionOperands& ops = operand_table[static_cast<std::size_t>(op - 1)];
    if (!ops.tokens_sound || ops.count != row.length - 1) return false;
    for (std::int32_t k = 1; k <= ops.count; ++k) {
      const OperandSpec& spec = ops.specs[static_cast<std::size_t>(k - 1)];
      if (!is_known(spec.kind)) return false;
      if (is_sized(spec.kind) != (spec.size_operand != 0)) return false;
      if (spec.size_operand != 0) {
        if (spec.size_operand > ops.count || spec.size_operand == k) return false;
        const Operand size = ops.specs[static_cast<std::size_t>(spec.size_operand - 1)].kind;
        if (spec.kind != Operand::lob_value && !is_size(size)) return false;
      }
      if (spec.kind == Operand::branch && row.branch != k && row.branch != branch_varies) return false;
    }
    if (row.branch > 0) {
      const Operand kind = ops.specs[static_cast<std::size_t>(row.branch - 1)].kind;
      if (kind != Operand::branch && kind != Operand::item_pointer) return false;
    }
  }
  return true;
}
static_assert(operand_table_is_sound());

constexpr Operand operand_kind(std::int32_t op, std::int32_t k) {
  return operand_table[static_cast<std::size_t>(op - 1)].specs[static_cast<std::size_t>(k - 1)].kind;
}
static_assert(operand_kind(op::rp2, rp2_chain_head) == Operand::chain_head &&
              operand_kind(op::rp2, rp2_target_length) == Operand::key_target_length &&
              operand_kind(op::rp2, rp2_chain_end) == Operand::chain_end);
static_assert(operand_kind(op_apx, concat_first) == Operand::text &&
              operand_kind(op_apx, concat_first_maximum) == Operand::maximum &&
              operand_kind(op_apx, concat_first_field) == Operand::length_field &&
              operand_kind(op_apx, concat_second_maximum) == Operand::maximum &&
              operand_kind(op_acv, concat_first_field) == Operand::length_field &&
              operand_kind(op_acv, concat_second_maximum) == Operand::maximum &&
              operand_kind(op_auv, concat_first) == Operand::national &&
              operand_kind(op_auv, concat_second_maximum) == Operand::maximum &&
              operand_kind(op_apc, concat_first_maximum) == Operand::maximum &&
              operand_kind(op_apc, apc_second_maximum) == Operand::maximum);
static_assert(operand_kind(op::cc2, rp2_entry_value) == Operand::text &&
              operand_kind(op::cn2, rp2_entry_value) == Operand::number &&
              operand_kind(op::cc2, rp2_entry_next) == Operand::branch &&
              operand_kind(op::cn2, rp2_entry_next) == Operand::branch);

// Decimal digits of n (1..10), 0 for a negative n; likewise for 64-bit maxima.
constexpr std::int64_t digits_of(std::int64_t n) {
  if (n < 0) return 0;
  std::int64_t digits = 1;
  while (n >= 10) { n /= 10; ++digits; }
  return digits;
}

constexpr std::int64_t number_bytes(std::int64_t precision) { return std::max<std::int64_t>(precision, 0) / 2 + 2; }
constexpr std::int64_t length_field_bytes(std::int64_t maximum) { return (digits_of(maximum) + 4) / 2; }

// The checks of one program, positions 1-based like the interpreter's counter.
template <class Word>
class ProgramChecker {
 public:
  ProgramChecker(std::span<const Word> code, const ProgramStorage& storage, std::vector<bool> room = {})
      : code_(code),
        storage_(storage),
        size_(static_cast<std::int64_t>(code.size())),
        starts_(std::move(room)) {}

  ProgramCheck run(std::vector<bool>* starts_out) {
    // Every run writes the result vector and reads the constant-area word.
    if (storage_.data_bytes < data_area_header_bytes) return refuse(1);
    if (size_ == 0 || word(1) != op::beg) return refuse(1);
    starts_.assign(static_cast<std::size_t>(size_), false);
    std::int64_t last = 1;
    for (std::int64_t p = 1; p <= size_;) {
      const std::int32_t op = word(p);
      if (!is_runnable(op)) return refuse(p);
      const std::int64_t length = instruction_info(op).length;
      if (p + length - 1 > size_) return refuse(p);
      starts_[static_cast<std::size_t>(p - 1)] = true;
      last = p;
      p += length;
    }
    if (!never_runs_on(word(last))) return refuse(last);
    for (std::int64_t p = 1; p <= size_; p += instruction_info(word(p)).length) {
      if (!operands_sound(p)) return refuse(p);
    }
    if (starts_out != nullptr) *starts_out = std::move(starts_);
    return {};
  }

 private:
  static ProgramCheck refuse(std::int64_t position) {
    return {err_invalid_program, static_cast<std::int32_t>(position)};
  }

  std::int32_t word(std::int64_t position) const { return code_[static_cast<std::size_t>(position - 1)]; }

  bool is_start(std::int64_t position) const {
    return position >= 1 && position <= size_ && starts_[static_cast<std::size_t>(position - 1)];
  }

  bool in_data(std::int64_t offset, std::int64_t bytes) const {
    return offset >= 0 && bytes >= 0 && offset + bytes <= storage_.data_bytes;
  }

  bool in_constants(std::int64_t offset, std::int64_t bytes) const {
    if (storage_.constant_word < 1 || offset < 0) return false;
    return in_data(word_bytes * (storage_.constant_word - 1) + offset, bytes);
  }

  // A record of `words` words at a 1-based word index.
  bool record_in_data(std::int64_t index, std::int64_t words) const {
    return index >= 1 && in_data(word_bytes * (index - 1), word_bytes * words);
  }

  bool operands_sound(std::int64_t p) const {
    const std::int32_t op = word(p);
    const InstructionOperands& ops = operand_table[static_cast<std::size_t>(op - 1)];
    auto operand = [&](std::int32_t k) -> std::int64_t { return word(p + k); };

    // Characters of the instruction's 'c' and 'y' values: 1 byte, or 3 for NCHAR.
    std::int64_t unit = 1;
    for (std::int32_t k = 1; ops.sets_unit && k <= ops.count; ++k) {
      const Operand kind = ops.specs[static_cast<std::size_t>(k - 1)].kind;
      if (kind == Operand::char_kind && operand(k) != 1) unit = national_char_bytes;
      if (kind == Operand::fold_function &&
          (operand(k) == fold_national_upper || operand(k) == fold_national_lower)) {
        unit = national_char_bytes;
      }
    }

    for (std::int32_t i = 0; i < ops.checked_count; ++i) {
      const std::int32_t k = ops.checked[static_cast<std::size_t>(i)];
      const OperandSpec& spec = ops.specs[static_cast<std::size_t>(k - 1)];
      const std::int64_t v = operand(k);
      if (spec.optional && v == -1) continue;
      const std::int64_t size = spec.size_operand != 0 ? operand(spec.size_operand) : 0;
      const std::int64_t count = std::max<std::int64_t>(size, 0);
      bool sound = true;
      switch (spec.kind) {
        case Operand::code: sound = v >= spec.low && v <= spec.high; break;
        case Operand::cvi_value: sound = v >= -1 && v <= cvi_largest; break;
        case Operand::branch:
        case Operand::return_point: sound = is_start(p + v); break;
        case Operand::chain_head: sound = rp2_chain_sound(p); break;
        case Operand::value: sound = in_data(v, 1); break;
        case Operand::fixed: sound = in_data(v, spec.low); break;
        case Operand::bytes: sound = in_data(v, count * unit); break;
        case Operand::text: sound = in_data(v, count * unit + 1); break;
        case Operand::national: sound = in_data(v, count * national_char_bytes + 1); break;
        case Operand::number: sound = in_data(v, number_bytes(size)); break;
        case Operand::accumulator:
          sound = in_data(v, operand(1) == set_max || operand(1) == set_min ? count : number_bytes(size));
          break;
        case Operand::length_field: sound = v == -1 || in_data(v, length_field_bytes(size)); break;
        case Operand::lob_value: {
          const std::int64_t maximum = static_cast<std::int64_t>(
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(operand(spec.size_operand + 1))) << 32 |
              static_cast<std::uint32_t>(size));
          sound = in_data(v, lob_id_bytes + length_field_bytes(maximum));
          break;
        }
        case Operand::constant_text: sound = in_constants(v, count + 1); break;
        case Operand::constant_number: sound = in_constants(v, number_bytes(size)); break;
        case Operand::constant_bytes: sound = in_constants(v, count); break;
        case Operand::tda: sound = record_in_data(v, tda::header_words); break;
        case Operand::slot: sound = record_in_data(v, 1); break;
        case Operand::group_slot: sound = record_in_data(v, group_slot_words); break;
        case Operand::scan_position: sound = record_in_data(v, scan_position_words); break;
        case Operand::key_bound: sound = record_in_data(v, key_bound_words); break;
        case Operand::data_word: sound = v >= 0 && in_data(word_bytes * v, word_bytes); break;
        default:
          break;  // not in the checked list (has_check)
      }
      if (!sound) return false;
    }
    return !ops.concatenation || concatenation_sound(p, unit);
  }

  // A concatenation appends in place behind its first value. A fixed first value (APC's
  // always; APX's, ACV's and AUV's when the first length field is -1) grows by up to the
  // second value's maximum, so its area must hold both maxima; a varying first value is
  // the result, and the handler holds the total to its maximum. For APC, APX, ACV and AUV only.
  bool concatenation_sound(std::int64_t p, std::int64_t unit) const {
    const std::int32_t op = word(p);
    const bool fixed_form = op == op_apc;
    if (!fixed_form && word(p + concat_first_field) != -1) return true;
    const std::int64_t second = word(p + (fixed_form ? apc_second_maximum : concat_second_maximum));
    const std::int64_t characters =
        std::max<std::int64_t>(word(p + concat_first_maximum), 0) + std::max<std::int64_t>(second, 0);
    const std::int64_t bytes = op == op_auv ? national_char_bytes : unit;
    return in_data(word(p + concat_first), characters * bytes + 1);
  }

  // RP2: the embedded CC2/CN2 entries lie after RP2 and before its end, each reached forward from
  // the one before, and the bytes it fills at the first entry's value lie in the data area.
  bool rp2_chain_sound(std::int64_t p) const {
    const std::int64_t end = p + word(p + rp2_chain_end);
    if (end <= p || !is_start(end)) return false;
    const std::int64_t first = p + word(p + rp2_chain_head);
    for (std::int64_t entry = first;;) {
      if (entry <= p || entry >= end || !is_start(entry)) return false;
      const std::int32_t entry_op = word(entry);
      if (entry_op != op::cc2 && entry_op != op::cn2) return false;
      if (entry == first &&
          !in_data(word(entry + rp2_entry_value), std::max<std::int64_t>(word(p + rp2_target_length), 0))) {
        return false;
      }
      const std::int64_t next = word(entry + rp2_entry_next);
      if (next == 0) return true;
      if (next < 0) return false;
      entry += next;
    }
  }

  std::span<const Word> code_;
  const ProgramStorage& storage_;
  std::int64_t size_;
  std::vector<bool> starts_;
};

}  // namespace

ProgramCheck check_program(std::span<const std::int32_t> code, const ProgramStorage& storage,
                           std::vector<bool>* starts, std::vector<bool> room) {
  return ProgramChecker<std::int32_t>(code, storage, std::move(room)).run(starts);
}

ProgramCheck check_program(std::span<const std::int16_t> code, const ProgramStorage& storage,
                           std::vector<bool>* starts) {
  return ProgramChecker<std::int16_t>(code, storage).run(starts);
}

}  // namespace tavik::exec

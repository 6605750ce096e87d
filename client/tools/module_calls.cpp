/*
 * Runs SQL statements through the host-language interface and returns their SQLCODE. Operands
 * become a counted parameter list and a separate address list; the control record is then set and
 * the interface call made. Control record, SQLSTATE and SQLCA belong to the module object, so a
 * later statement overwrites them.
 */
#include "client/tools/module_calls.h"

#include <cstring>

#include "client/hli/dispatcher.h"
#include "client/hli/registration.h"

namespace tavik::tools {

namespace {
constexpr std::array<std::int32_t, 5> tool_program_area{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER,
                                                        TAVIK_SQLCA_BYTES, 0};

constexpr std::int32_t get_diagnostics_code = 75;
// Shared by all module objects.
std::uint64_t statement_counter = 0;

std::int32_t sqlca_word(const std::uint8_t* sqlca, std::int32_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, sqlca + at, 4);
  return value;
}
}  // namespace

std::uint64_t statements_run() { return statement_counter; }

CallOutcome ModuleCalls::run(std::int32_t code, std::int32_t* area, std::initializer_list<Operand> operands,
                             hli::StatementShape* shape) {
  // Fixed capacity: a statement of the module never allocates.
  std::array<std::int32_t, 1 + 4 * most_operands> params{};
  std::array<void*, most_operands> addresses{};
  std::int32_t hosts = 0;
  params[0] = 0;
  for (const Operand& o : operands) {
    if (params[0] == static_cast<std::int32_t>(most_operands)) break;
    // Word 0 is the count and each entry takes four words, so the third operand starts at word 9.
    std::int32_t* entry = params.data() + 1 + 4 * params[0];
    entry[0] = o.kind;
    entry[1] = o.type;
    entry[2] = o.length;
    entry[3] = o.fourth;
    ++params[0];
    // An operand of type 0 takes no address slot, so the address list can be shorter than the
    // parameter list.
    if (o.type != 0) {
      ++hosts;
      dbaxv4(addresses.data(), &hosts, o.address);
    }
  }
  return run_list(code, area, params.data(), addresses.data(), shape);
}

CallOutcome ModuleCalls::run_list(std::int32_t code, std::int32_t* area, const std::int32_t* params,
                                  void* const* addresses, hli::StatementShape* shape) {
  // Zeroed statement area for callers that pass none; it lasts only for this call.
  std::array<std::int32_t, 4> own_area{};
  std::int32_t* statement_area = area == nullptr ? own_area.data() : area;
  start(code);
  hli::run_and_copy_outcome(control_.data(), sqlstate_.data(), statement_area, params, addresses,
                            tool_program_area.data(), sqlca_.data(), shape);
  CallOutcome outcome;
  // The control record holds the statement's status even where the SQLCA was not written.
  outcome.sqlcode = control_[1];
  outcome.row_count = sqlca_word(sqlca_.data(), TAVIK_SQLCA_ROW_COUNT);
  return outcome;
}

// Leaves the SQLCA as an earlier statement left it, and passes a null area on unchanged.
std::int32_t ModuleCalls::run_status(std::int32_t code, std::int32_t* area, const std::int32_t* params,
                                     void* const* addresses) {
  start(code);
  dbapi4(control_.data(), sqlstate_.data(), area, params, addresses);
  return control_[1];
}

// Counts before the statement runs, so failed ones count too.
void ModuleCalls::start(std::int32_t code) {
  control_[0] = code;
  if (code != get_diagnostics_code) ++statement_counter;
}

void OperandList::add(const Operand& o) {
  params_.insert(params_.end(), {o.kind, o.type, o.length, o.fourth});
  ++params_[0];
  if (o.type != 0) {
    // The slot must exist before dbaxv4 gets its number; growing may move the list, so fetch
    // addresses() again after an add.
    addresses_.push_back(nullptr);
    const auto n = static_cast<std::int32_t>(addresses_.size());
    dbaxv4(addresses_.data(), &n, o.address);
  }
}

}  // namespace tavik::tools

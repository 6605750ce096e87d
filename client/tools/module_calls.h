// How the tool services reach the engine: as a precompiled module does, through one
// statement control record per module, the statement entry dbapi4 and the status call
// dbget4. A call's operands are parameter entries (kind, host type, length, fourth word),
// each with its host variable, whose addresses go into the address list through dbaxv4.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "client/hli/sqlca.h"

namespace tavik::hli {
struct StatementShape;
}  // namespace tavik::hli

namespace tavik::tools {

// Parameter kinds and host types of the operands the tool services pass.
namespace operand {
inline constexpr std::int32_t statement_text = 6;
inline constexpr std::int32_t sqlda = 19;
inline constexpr std::int32_t user = 38;
inline constexpr std::int32_t password = 39;
inline constexpr std::int32_t database = 40;
inline constexpr std::int32_t connection = 41;
inline constexpr std::int32_t fixed_text = 1;   // blank-padded bytes
inline constexpr std::int32_t wide_text = -10;  // four-byte characters ended by a zero character
inline constexpr std::int32_t sqlda_type = -902;
inline constexpr std::int32_t output_variable = 53;
inline constexpr std::int32_t integer = 4;  // of the entry's length in bytes
}  // namespace operand

struct Operand {
  std::int32_t kind = 0;
  std::int32_t type = 0;
  std::int32_t length = 0;
  std::int32_t fourth = 0;
  void* address = nullptr;
};

inline constexpr std::size_t most_operands = 8;

// The outcome of one statement as the SQLCA gives it.
struct CallOutcome {
  std::int32_t sqlcode = 0;
  std::int32_t row_count = 0;
};

// Counts the statements the tool services ran, GET DIAGNOSTICS aside: the diagnostics of
// the last statement change when it changes.
std::uint64_t statements_run();

// One module: its control record keeps the module number the interface gives it.
class ModuleCalls {
 public:
  // Runs statement code `code` on the statement area (four words) with the operands; with
  // `shape`, also reads the shape of the area's statement after it.
  CallOutcome run(std::int32_t code, std::int32_t* area, std::initializer_list<Operand> operands,
                  hli::StatementShape* shape = nullptr);
  // The same with a parameter list and address list the caller keeps (word 0 the count). The
  // statement, the copy of its outcome into the SQLCA and the shape take the interface lock once.
  CallOutcome run_list(std::int32_t code, std::int32_t* area, const std::int32_t* params,
                       void* const* addresses, hli::StatementShape* shape = nullptr);
  // The same for a statement whose status is all its caller wants, a fetch row after row:
  // the control record holds the status, so the status call that fills the SQLCA and takes
  // the interface lock a second time is left out. `area` is the statement area.
  std::int32_t run_status(std::int32_t code, std::int32_t* area, const std::int32_t* params,
                          void* const* addresses);
  // The SQLSTATE of the last statement (five characters).
  const std::array<char, 5>& sqlstate() const { return sqlstate_; }

 private:
  // Sets the control record for statement code `code` and counts the statement.
  void start(std::int32_t code);

  std::array<std::int32_t, 5> control_{};
  std::array<char, 5> sqlstate_{};
  std::array<std::uint8_t, TAVIK_SQLCA_BYTES> sqlca_{};
};

// A parameter list with its address list, kept by its owner from statement to statement so
// that a fetch or an execution allocates nothing.
class OperandList {
 public:
  void clear() {
    params_.assign(1, 0);
    addresses_.clear();
  }
  void add(const Operand& o);
  const std::int32_t* params() const { return params_.data(); }
  void* const* addresses() const { return addresses_.data(); }

 private:
  std::vector<std::int32_t> params_{0};
  std::vector<void*> addresses_;
};

}  // namespace tavik::tools

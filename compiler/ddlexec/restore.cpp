// RESTORE. The catalog takes the time bounds as the timestamp texts written and converts
// them itself; the executor only makes sure each is a timestamp before asking it.
#include "compiler/ddlexec/restore.h"

#include <array>
#include <string_view>

#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/executor_support.h"
#include "compiler/front/tree/expression_layout.h"

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;

namespace {

namespace rs_codes {
constexpr std::int32_t databank_unknown = -12523;  // "Databank <%> does not exist"
constexpr std::int32_t invalid_datetime = -12280;  // "Invalid datetime literal"
constexpr std::int32_t converter_failed = -19280;
}  // namespace rs_codes

constexpr std::int32_t rs_timestamp_type = 12;
constexpr std::int32_t rs_timestamp_bytes = 23;

// True when the bound's text is a timestamp; reports it at the bound when not. A converter
// failure that says nothing about the text is an internal error: a silent rollback would
// look like success.
bool rs_bound_ok(CompileContext& c, std::int32_t bound, std::string_view text) {
  std::array<std::uint8_t, 32> value{};
  std::int32_t status = 0;
  std::int32_t fraction = 0;
  qqmtdc(&status, value.data(), rs_timestamp_bytes, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
         static_cast<std::int32_t>(text.size()), &fraction, rs_timestamp_type, 0);
  if (status >= 0) return true;
  if (status == -1 || status == -2 || status == -3 || status == -7 || status == -9) {
    refuse(c, at(c, bound, expr::position), rs_codes::invalid_datetime);
    return false;
  }
  static constexpr std::string_view tag = "QRT: qreres";
  qqsyer(&c, tag.data(), 0, static_cast<std::int32_t>(tag.size()), rs_codes::converter_failed);
  return false;
}

}  // namespace

void qreres(CompileContext* context, std::int32_t, std::int32_t root) {
  CompileContext& c = *context;
  namespace rs = stmt::restore;
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    const SimpleName databank = simple_name_of(c, get_word(c, root, rs::databank));
    const CountedText file = counted_text_of(c, get_word(c, root, rs::location));
    std::array<std::int32_t, 2> bounds{};
    if (const std::int32_t range = get_word(c, root, rs::range); range != 0) {
      if (get_word(c, range, expr::kind) == expr::kind_code::and_) {
        bounds = {get_word(c, range, expr::binary::left), get_word(c, range, expr::binary::right)};
      } else {
        bounds[0] = range;
      }
    }
    std::array<std::string_view, 2> texts{};
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      if (bounds[k] == 0) continue;
      texts[k] = literal_bytes(c, bounds[k]);
      if (!rs_bound_ok(c, bounds[k], texts[k])) return refused;
    }
    std::int32_t status = 0;
    std::int32_t file_length = file.length;
    std::array<std::int32_t, 2> lengths{static_cast<std::int32_t>(texts[0].size()),
                                        static_cast<std::int32_t>(texts[1].size())};
    qqdres(&c, &status, databank.data(), file.bytes, &file_length,
           reinterpret_cast<const std::uint8_t*>(texts[0].data()), &lengths[0],
           reinterpret_cast<const std::uint8_t*>(texts[1].data()), &lengths[1]);
    switch (status) {
      case 0: break;
      case 1: refuse(c, start, rs_codes::databank_unknown, 'J', databank.data()); break;
      case 2: refuse(c, start, msg::no_privilege); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}

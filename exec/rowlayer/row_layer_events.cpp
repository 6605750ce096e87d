// The row access layer's events, posted through the engine services' event posting (see
// the header): the only call of the row layer upwards.
#include "exec/rowlayer/row_layer_events.h"

#include "services/messages/messages.h"

namespace tavik::exec::rowlayer {

std::int32_t post_event(std::string_view source, std::int32_t code, std::int32_t severity) {
  return dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()),
                  static_cast<std::int32_t>(source.size()), code, severity);
}

}  // namespace tavik::exec::rowlayer

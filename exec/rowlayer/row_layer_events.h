// Events the row access layer posts to the event log: a warning or error that names the
// layer's routine and the code it met, with the code's built-in message texts. They go
// through the engine services' event posting (`dsevl2_c`), the one call of the row layer
// upwards.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavik::exec::rowlayer {

// Posts one event of `severity` (runtime/text/event_log.h codes) for `code`, met in the
// routine `source` ("DUASS1", "DUDEL1"); answers the event log's result.
std::int32_t post_event(std::string_view source, std::int32_t code, std::int32_t severity);

}  // namespace tavik::exec::rowlayer

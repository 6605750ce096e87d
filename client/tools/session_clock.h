// The start of the tool's session: the last successful connect of the tool services.
#pragma once

namespace tavik::tools {

void session_started();
// Whole seconds since the session started (since the first use when no connect was seen).
long long session_seconds();

}  // namespace tavik::tools

// Diagnostics of the stream client: one line each to the debugger output.
#pragma once

namespace client {

void Trace(const char* text);
void TraceNumber(unsigned value);

} // namespace client

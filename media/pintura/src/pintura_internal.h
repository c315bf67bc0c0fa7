// What the library's own tests look at besides the exports.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

// Exported beside the DRAW_* entry points for the library's tests.
#define PINTURA_TEST_API __attribute__((visibility("default")))

namespace pintura {

// Log lines go here instead of the debugger output (null: back to the debugger output).
typedef void (*TraceSink)(const char* line);
PINTURA_TEST_API void SetTraceSink(TraceSink sink);
// How often the global overlay has been put on the screen.
PINTURA_TEST_API uint32_t GlobalOverlayShows();
// The version export's build code of a date in the compiler's "Mmm dd yyyy" form.
PINTURA_TEST_API DWORD BuildDateCodeOf(const char* date);

} // namespace pintura

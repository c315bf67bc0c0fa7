// Turning a baud code and a line mode into serial-port settings.
#pragma once

#include "platform/win32/serial.h"

namespace pcomm {

DWORD RateOf(int baud); // 0 when the code names no rate the line can run at

// Sets rate, data bits, parity and stop bits; false (settings untouched) for an unknown rate.
bool ApplyLine(int baud, int mode, DCB& dcb);

} // namespace pcomm

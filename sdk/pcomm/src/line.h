// Turning a baud code and a line mode into terminal settings.
#pragma once

#include <termios.h>

namespace pcomm {

speed_t SpeedOf(int baud); // 0 when the code has no terminal speed

// Sets speed, data bits, parity and stop bits; false (settings untouched) for an unknown rate.
bool ApplyLine(int baud, int mode, termios& tio);

} // namespace pcomm

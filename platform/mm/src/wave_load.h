// Reading WAV data (a file or memory) into 16-bit PCM of at most two channels, for the command
// strings and PlaySound.
#pragma once

#include "platform/mm/mmsystem.h"

#include <SDL.h>

#include <vector>

namespace mm {

// Takes and closes rw; false when it holds no WAV data that can be converted.
bool LoadWave(SDL_RWops* rw, WAVEFORMATEX* format, std::vector<BYTE>* samples);

} // namespace mm

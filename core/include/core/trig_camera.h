// What a linkage (TrigParam) says about one camera slot.
#pragma once

#include "core/nvr_records.h"

// Takes the camera of `slot` out of a linkage: its pop-up place (the cameras after it move up), the
// mail picture, the linked recording and its PTZ action. True when the linkage named the camera.
bool TrigForgetCamera(TrigParam& trig, int slot);

// Takes alarm output `output` out of a linkage: its bit in the outputs switched on and in those
// switched off. True when the linkage named the output.
bool TrigForgetRelay(TrigParam& trig, int output);

// Processor features, as the processor reports them (the cpuid instruction): MMX, SSE, SSE2 and
// 3DNow!. FALSE for any other feature and on processors that do not report theirs.
#pragma once

#include "platform/win32/types.h"

#define PF_MMX_INSTRUCTIONS_AVAILABLE 3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE 6
#define PF_3DNOW_INSTRUCTIONS_AVAILABLE 7
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10
BOOL IsProcessorFeaturePresent(DWORD feature);

namespace win32::testing {
// The processor's answer to a cpuid leaf (eax, ebx, ecx, edx); false when the leaf is not there.
using CpuidSource = bool (*)(unsigned leaf, unsigned registers[4]);
// Answers the feature queries from `source` instead of the processor; null: the processor again.
void SetCpuidSource(CpuidSource source);
} // namespace win32::testing

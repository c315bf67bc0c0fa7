/* Device network SDK: an addition of ours for callers that know the frame rate a camera is set to.
 * Only the code that opens live streams needs it, so it stays out of ombra_sdk.h. */
#ifndef OMBRA_PACE_H
#define OMBRA_PACE_H

#include "sdk/ombra/ombra_sdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The gap between frames, in seconds, that the camera of a live stream is set to (0: a frame a second
 * or more). The stream then counts as broken only after three such gaps without data, and never
 * before 15 s. 1 on success, 0 for an unknown handle. */
OMBRA_API int OMBRA_SetRealPlayFrameInterval(int32_t handle, uint32_t seconds);

#ifdef __cplusplus
}
#endif

#endif /* OMBRA_PACE_H */

// Display library: views that show decoded pictures in windows (a window's client area or a
// rectangle of it), with off-screen or overlay picture surfaces in eight picture formats, a draw
// function over the picture, and one global overlay shared by the views of one window. Every export
// returns 0 or one of the DRAW_ERR_* codes.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"

// The exports of the shared library; everything else in it stays hidden.
#if defined(PINTURA_BUILD)
#define DRAW_API extern "C" __attribute__((visibility("default")))
#else
#define DRAW_API extern "C"
#endif

#define DRAW_OK 0u
#define DRAW_ERR_LIST 0xDD000001u
#define DRAW_ERR_ALLOC 0xDD000002u
#define DRAW_ERR_EXCEPTION 0xDD000003u
#define DRAW_ERR_PARAM 0xDD000004u
#define DRAW_ERR_STATE 0xDD000005u
#define DRAW_ERR_MONITOR 0xDD000006u
#define DRAW_ERR_LOAD_DDRAW 0xDD000007u
#define DRAW_ERR_NO_DDRAW7 0xDD000008u
#define DRAW_ERR_DDRAW 0xDD000009u
#define DRAW_ERR_CREATE_OVERLAY 0xDD00000Au
#define DRAW_ERR_CREATE_OFFSCREEN 0xDD00000Bu
#define DRAW_ERR_BLT 0xDD00000Cu
#define DRAW_ERR_SHOW_OVERLAY 0xDD00000Du
#define DRAW_ERR_CREATE_FRONT 0xDD00000Eu
#define DRAW_ERR_GLOBAL_OVERLAY 0xDD00000Fu
#define DRAW_ERR_EXISTS 0xDD000010u
#define DRAW_ERR_PIC_TYPE 0xDD000011u
#define DRAW_ERR_DRIVER 0xDD000012u

// Picture types
#define PIC_YV12 1 // Y, then V, then U; chroma planes half width and height
#define PIC_UYVY 2
#define PIC_YUY2 3
#define PIC_I420 4  // Y, then U, then V
#define PIC_RGB32 5 // 32-bit words 0x00RRGGBB
#define PIC_RGB565 6
#define PIC_RGB555 7
#define PIC_RGB24 8 // bytes B G R

// Surface types
#define SF_OFFSCREEN 1
#define SF_OVERLAY 2

typedef struct {
    INT nWidth;
    INT nHeight;
    INT nPitch;
    INT nUVPitch;
    INT nPicType;
    INT nBytesPer2Pixel;
} DRAW_IMG_FORMAT;
static_assert(sizeof(DRAW_IMG_FORMAT) == 24);

typedef struct {
    INT nWidth;
    INT nHeight;
    INT nPitch;
    INT nUVPitch;
    INT nPicType;
    INT nBytesPer2Pixel;
    INT nSurType;
    BYTE* pSurface; // the surface memory; it stays in place while the surface exists
} DRAW_SURFACE_INFO;

typedef struct {
    const BYTE* pY; // first plane, or the packed picture
    const BYTE* pU; // Cb plane of planar types; null: it follows the previous plane
    const BYTE* pV; // Cr plane; null: it follows the previous plane
    INT nLineSize;  // source bytes per line of packed types
} DRAW_IMAGE;

typedef void* DRAW_HANDLE;
// Called with the view's id, a device context over the picture and the user value, on the thread
// that displays, inside the view's lock: it must not call this view's exports.
typedef void(CALLBACK* DRAW_FUN)(INT nViewId, HDC dc, INT nUser);

DRAW_API DWORD DRAW_Init(INT* devNum);
DRAW_API DWORD DRAW_GetVersion(WORD* ver, DWORD* build);
DRAW_API DWORD DRAW_CheckCaps(DWORD devNum, DWORD* capBase, DWORD* capExtend);
DRAW_API DWORD DRAW_GetDeviceInfo(DWORD devNum, char* driverDescription, DWORD* despSize, char* driverName,
                                  DWORD* nameSize, HMONITOR* hhMonitor);
DRAW_API DWORD DRAW_SetDstColorKey(COLORREF colorKey);
DRAW_API DWORD DRAW_CreateGlobalOverlay(HWND hWnd, INT nPicType);
DRAW_API DWORD DRAW_SetGlobalOverlayRect(const RECT* pSrcClientRect, const RECT* pDecClientRect);
DRAW_API DWORD DRAW_AllocView(INT nViewId, DRAW_HANDLE* hhView);
DRAW_API DWORD DRAW_RegisterDrawFun(DRAW_HANDLE hView, DRAW_FUN drawFun, INT nUser);
DRAW_API DWORD DRAW_SetVerticalBlank(DRAW_HANDLE hView, BOOL bEnable);
DRAW_API DWORD DRAW_CreateSurface(DRAW_HANDLE hView, HWND hWnd, BOOL bFlip, const DRAW_IMG_FORMAT* imgFormat,
                                  INT nSurType, const RECT* pRect);
DRAW_API DWORD DRAW_SetDisplaySrcRect(DRAW_HANDLE hView, const RECT* pRect);
DRAW_API DWORD DRAW_SetDisplayDstRect(DRAW_HANDLE hView, const RECT* pRect);
DRAW_API DWORD DRAW_GetViewDeviceNum(DRAW_HANDLE hView, INT* devNum);
DRAW_API DWORD DRAW_GetBackSurface(DRAW_HANDLE hView, DRAW_SURFACE_INFO* surInfo);
DRAW_API DWORD DRAW_Display(DRAW_HANDLE hView, const DRAW_IMAGE* img, BOOL bCopy);
DRAW_API DWORD DRAW_FillColor(DRAW_HANDLE hView, COLORREF color);
DRAW_API DWORD DRAW_RefreshBackSurface(DRAW_HANDLE hView);
DRAW_API DWORD DRAW_RestoreAllSurface(DRAW_HANDLE hView);
DRAW_API DWORD DRAW_GetGlobalOverlaySurface(DRAW_SURFACE_INFO* surInfo);
DRAW_API DWORD DRAW_GetViewNumOnGlobalOverlay(INT* viewNumOnGo);
DRAW_API DWORD DRAW_RefreshGlobalOverlay();
DRAW_API DWORD DRAW_ReleaseSurface(DRAW_HANDLE hView);
DRAW_API DWORD DRAW_FreeView(DRAW_HANDLE hView);
DRAW_API DWORD DRAW_ReleaseGlobalOverlay();
DRAW_API DWORD DRAW_Release();

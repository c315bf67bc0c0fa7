// CImageList: a C++ object over an image list handle, including the drag image.
#pragma once

#include "platform/gui/imagelist.h"
#include "platform/mfc/dc.h"

// Wraps an image list handle in an object and forwards its calls to the ImageList_ functions with
// that handle. Create makes a list and hands it to Attach, after which the drawing and editing
// calls work on m_hImageList. A drag starts from one list through BeginDrag, but the later steps
// are static because they act on the program's single drag image. The usual order is BeginDrag,
// DragEnter, DragMove as the pointer moves, DragLeave and EndDrag.
class CWnd;

class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    // Destruction goes through DeleteImageList, so a list that must outlive this object has to be
    // detached first.
    ~CImageList() override { DeleteImageList(); }
    // Copying is disabled because two objects holding one handle would both try to delete it.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    static CImageList* PASCAL FromHandle(HIMAGELIST list);
    static CImageList* PASCAL FromHandlePermanent(HIMAGELIST list);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();

    // The new handle goes to Attach unchecked, so a failed creation arrives there as null and the
    // return value is Attach's.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        return Attach(ImageList_Create(cx, cy, flags, initial, grow));
    }
    // From a bitmap resource of cx-wide images; maskColor CLR_NONE for no mask.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF maskColor) {
        return Create(MAKEINTRESOURCE(bitmapId), cx, grow, maskColor);
    }
    BOOL Create(LPCSTR bitmapName, int cx, int grow, COLORREF maskColor);
    BOOL DeleteImageList();

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL SetImageCount(UINT count) { return ImageList_SetImageCount(m_hImageList, count); }
    int Add(CBitmap* image, CBitmap* mask) {
        // A null bitmap pointer becomes a null handle rather than being dereferenced; the mask may
        // be left out this way.
        return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                             mask ? static_cast<HBITMAP>(*mask) : nullptr);
    }
    int Add(CBitmap* image, COLORREF maskColor) {
        return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, maskColor);
    }
    // Index -1 makes ImageList_ReplaceIcon append the icon, and the new index is returned, or -1
    // on failure.
    int Add(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    BOOL Replace(int index, CBitmap* image, CBitmap* mask) {
        return ImageList_Replace(m_hImageList, index, image ? static_cast<HBITMAP>(*image) : nullptr,
                                 mask ? static_cast<HBITMAP>(*mask) : nullptr);
    }
    int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    // The icon is a new one that belongs to the caller, who must release it with DestroyIcon.
    HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }

    BOOL Draw(CDC* dc, int index, POINT p, UINT style) {
        return ImageList_Draw(m_hImageList, index, dc ? dc->m_hDC : nullptr, p.x, p.y, style);
    }
    BOOL DrawEx(CDC* dc, int index, POINT p, SIZE size, COLORREF background, COLORREF foreground,
                UINT style) {
        return ImageList_DrawEx(m_hImageList, index, dc ? dc->m_hDC : nullptr, p.x, p.y, size.cx, size.cy,
                                background, foreground, style);
    }

    // The drag image (one at a time for the program).
    BOOL BeginDrag(int index, CPoint hotspot) {
        // The hotspot is measured from the image's top left corner, not from the screen or a
        // window.
        return ImageList_BeginDrag(m_hImageList, index, hotspot.x, hotspot.y);
    }
    static BOOL PASCAL DragEnter(CWnd* lock, CPoint p);
    static BOOL PASCAL DragMove(CPoint p) { return ImageList_DragMove(p.x, p.y); }
    static BOOL PASCAL DragLeave(CWnd* lock);
    static BOOL PASCAL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
    static void PASCAL EndDrag() { ImageList_EndDrag(); }
};

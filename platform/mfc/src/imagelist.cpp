/*
 * Wraps image list handles in objects and keeps a map from each attached handle to the object
 * holding it. A handle lookup tries that map first and falls back to a temporary wrapper. Loading
 * a bitmap attaches the new handle, and destroying detaches it first.
 */
#include "platform/mfc/imagelist.h"

#include "afx_state.h"
#include "platform/mfc/app.h"

IMPLEMENT_DYNCREATE(CImageList, CObject)

namespace {
AfxHandleMap<HIMAGELIST, CImageList>& Permanent() {
    static AfxHandleMap<HIMAGELIST, CImageList> map;
    return map;
}
} // namespace

CImageList* PASCAL CImageList::FromHandlePermanent(HIMAGELIST list) {
    return Permanent().Find(list);
}

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST list) {
    if (!list)
        return nullptr;
    if (CImageList* permanent = FromHandlePermanent(list))
        return permanent;
    return AfxTempObject(AfxState().tempImageLists, list, &CImageList::m_hImageList);
}

void PASCAL CImageList::DeleteTempMap() {
    AfxDeleteTempMaps();
}

BOOL CImageList::Attach(HIMAGELIST list) {
    // The map insertion is tested last, so an object refused for a null handle, or because it
    // already holds one, leaves no entry behind.
    if (!list || m_hImageList || !Permanent().Add(list, this))
        return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    Permanent().Remove(list, this);
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::Create(LPCSTR bitmapName, int cx, int grow, COLORREF maskColor) {
    return Attach(ImageList_LoadBitmap(AfxGetResourceHandle(), bitmapName, cx, grow, maskColor));
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    // Detach clears the map entry and the member first, so neither refers to the handle once it is
    // destroyed.
    return ImageList_Destroy(Detach());
}

BOOL PASCAL CImageList::DragEnter(CWnd* lock, CPoint p) {
    return ImageList_DragEnter(AfxSafeHwnd(lock), p.x, p.y);
}

BOOL PASCAL CImageList::DragLeave(CWnd* lock) {
    return ImageList_DragLeave(AfxSafeHwnd(lock));
}

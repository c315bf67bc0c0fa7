/*
 * Colours the rows of a report list and lets tree items be dragged out, either with a drag image
 * or as OLE text. In the image variant the press records its time, the begin-drag notification
 * builds the image and takes the mouse capture, moves shift the image, and the release ends the
 * drag and posts the item's data to the parent.
 */
#include "ui/dragtrees.h"

// ---- alarm list ----

IMPLEMENT_DYNAMIC(CRedListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CRedListCtrl, CListCtrlEx)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnRowCustomDraw)
END_MESSAGE_MAP()

void CRedListCtrl::OnRowCustomDraw(NMHDR* nm, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    *result = CDRF_DODEFAULT;
    // The item stage below comes only because the control-wide stage asks for it with
    // CDRF_NOTIFYITEMDRAW.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const int row = static_cast<int>(draw->nmcd.dwItemSpec);
        draw->clrTextBk = row % 2 == 0 ? kRedListEven : kRedListOdd;
        // The signed cast matters: item data of -1 counts as plain, not as a huge flagged value.
        draw->clrText = static_cast<int>(GetItemData(row)) > 0 ? kRedListFlagged : kRedListPlain;
    }
}

// ---- drag tree ----

BEGIN_MESSAGE_MAP(CDragTreeCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CDragTreeCtrl::~CDragTreeCtrl() {
    delete m_pDragImage;
}

// Times are the input's own (the message time), so that the delay is measured between the press
// and the move that starts the drag.
void CDragTreeCtrl::OnLButtonDown(UINT, CPoint) {
    m_dwLastDown = static_cast<DWORD>(::GetMessageTime());
    Default();
}

void CDragTreeCtrl::OnBeginDrag(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // Unsigned subtraction survives the tick counter's wrap: a press at 0xFFFFFFF0 and a move at
    // 0x10 give 32 ms.
    if (static_cast<DWORD>(::GetMessageTime()) - m_dwLastDown < kMinDragDelay)
        return;
    auto* tree = reinterpret_cast<NMTREEVIEW*>(nm);
    HIMAGELIST image = reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(tree->itemNew.hItem)));
    if (!image)
        return;
    // An image is still here if an earlier drag never saw its release.
    delete m_pDragImage;
    m_pDragImage = new CImageList;
    // From here the CImageList owns the handle, and deleting the object destroys it.
    m_pDragImage->Attach(image);
    m_bDragging = TRUE;
    m_hDragItem = tree->itemNew.hItem;
    SelectItem(m_hDragItem);
    CWnd* parent = GetParent();
    CRect own;
    GetWindowRect(&own);
    CRect inParent = own;
    parent->ScreenToClient(&inParent);
    m_pDragImage->BeginDrag(0, CPoint(-inParent.left, -inParent.top));
    CPoint p = tree->ptDrag;
    parent->ClientToScreen(&p);
    p -= own.TopLeft();
    CImageList::DragEnter(parent, p);
    // Capture brings moves and the release here even outside the tree.
    SetCapture();
}

void CDragTreeCtrl::OnMouseMove(UINT, CPoint p) {
    if (m_bDragging) {
        CImageList::DragMove(p);
        m_ptLast = p;
    }
    Default();
}

void CDragTreeCtrl::OnLButtonUp(UINT, CPoint p) {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_bDragging) {
        m_bDragging = FALSE;
        CImageList::DragLeave(this);
        CImageList::EndDrag();
        delete m_pDragImage;
        m_pDragImage = nullptr;
        SelectDropTarget(nullptr);
        m_ptLast = p;
        // Must run before m_hDragItem is cleared below. The message is posted, so the parent
        // handles it after the drag state has been reset.
        GetParent()->PostMessage(WM_DRAGTREE_DROPPED, GetItemData(m_hDragItem), 0);
    }
    m_hDragItem = nullptr;
    Invalidate();
    Default();
}

// ---- OLE drag tree ----

BEGIN_MESSAGE_MAP(CTreeCtrlEx, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
END_MESSAGE_MAP()

void CTreeCtrlEx::OnBeginDrag(NMHDR* nm, LRESULT* result) {
    *result = 0;
    DragValueAsText(static_cast<int>(GetItemData(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem)));
}

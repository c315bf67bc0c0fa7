/*
 * Wraps GDI objects and device contexts in C++ objects that either own their handle or merely
 * stand for it. Owning wrappers get the handle through Attach and give it up through Detach or a
 * delete call. FromHandle instead hands out temporary wrappers, kept in the maps of AfxState()
 * until DeleteTemps drops them. The window DC classes at the end acquire their DC in the
 * constructor and must detach it before the CDC destructor runs.
 */
#include "platform/mfc/dc.h"

#include "afx_state.h"
#include "platform/mfc/imagelist.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/app.h"
#include "platform/mfc/wnd.h"

// Runtime classes

AFX_IMPLEMENT_RUNTIMECLASS(CGdiObject, CObject, 0xFFFF, CGdiObject::CreateObject)
CObject* PASCAL CGdiObject::CreateObject() {
    return new CGdiObject;
}
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)

void AfxDeleteTempMaps() {
    AfxState().DeleteTemps();
}

// Each wrapper loses its handle before it goes, because the handle belongs to someone else; ~CDC,
// for one, would delete a DC it still held. Pointers obtained from FromHandle must not be kept
// across this call.
void AfxThreadState::DeleteTemps() {
    AfxDropTemps(tempWnds, [](CWnd& wnd) { wnd.m_hWnd = nullptr; });
    for (auto& [key, wnd] : tempTypedWnds) {
        wnd->m_hWnd = nullptr;
        delete wnd;
    }
    tempTypedWnds.clear();
    AfxDropTemps(tempDCs, [](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
    AfxDropTemps(tempGdi, [](CGdiObject& object) { object.m_hObject = nullptr; });
    AfxDropTemps(tempMenus, [](CMenu& menu) { menu.m_hMenu = nullptr; });
    AfxDropTemps(tempImageLists, [](CImageList& list) { list.m_hImageList = nullptr; });
}

// CGdiObject

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ handle) {
    if (!handle)
        return nullptr;
    // The reference points into the map, so the assignments below store the wrapper there. Asking
    // again for the same handle returns the same wrapper until the maps are dropped.
    CGdiObject*& temp = AfxState().tempGdi[handle];
    if (!temp) {
        // The temporary object has the class of the handle's kind so that callers may cast it.
        switch (::GetObjectType(handle)) {
        case OBJ_PEN:
            temp = new CPen;
            break;
        case OBJ_BRUSH:
            temp = new CBrush;
            break;
        case OBJ_FONT:
            temp = new CFont;
            break;
        case OBJ_BITMAP:
            temp = new CBitmap;
            break;
        case OBJ_REGION:
            temp = new CRgn;
            break;
        default:
            temp = new CGdiObject;
            break;
        }
        temp->m_hObject = handle;
    }
    return temp;
}

// Drops the temporary wrappers of every kind, not just the GDI ones.
void PASCAL CGdiObject::DeleteTempMap() {
    AfxDeleteTempMaps();
}

// Takes over the handle even when it fails because an object is already held, so the caller must
// not use or delete the handle after that. A null handle gives FALSE, which lets the creation
// methods pass a failed GDI call straight through.
BOOL CGdiObject::Attach(HGDIOBJ handle) {
    if (!handle)
        return FALSE;
    if (m_hObject) { // already holds an object: keep it, do not leak the new one
        ::DeleteObject(handle);
        return FALSE;
    }
    m_hObject = handle;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ handle = m_hObject;
    // A flag left set would make DeleteObject treat the next attached handle as shared and never
    // free it.
    m_stock = false;
    m_hObject = nullptr;
    return handle;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    if (m_stock) { // shared: let go without deleting
        m_stock = false;
        m_hObject = nullptr;
        return TRUE;
    }
    // Detach runs first, so the wrapper ends up empty even if GDI refuses the deletion.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) {
    // Stock objects are shared; the object holds the handle without deleting it.
    HGDIOBJ stock = ::GetStockObject(index);
    if (!stock)
        return FALSE;
    m_hObject = stock;
    m_stock = true;
    return TRUE;
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(*bitmap))) : FALSE;
}

BOOL CBrush::CreateSysColorBrush(int index) {
    // The colour is read once, so a later change of system colours does not reach this brush.
    return Attach(::CreateSolidBrush(::GetSysColor(index)));
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    // Still in tenths of a point here; CreatePointFontIndirect converts it to pixels.
    lf.lfHeight = pointSize;
    if (face) {
        // Stops one short of the array so that the zeroed last element remains as terminator;
        // longer names are cut.
        for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i)
            lf.lfFaceName[i] = face[i];
    }
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
    LOGFONT lf = *font;
    // The attribute DC is preferred for measuring, then the output DC. With neither, the screen DC
    // is borrowed and released below.
    HDC hdc = dc ? dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC : nullptr;
    const bool screen = hdc == nullptr;
    if (screen)
        hdc = ::GetDC(nullptr);
    // The divisor is 72 points per inch times 10, and adding 360 rounds to nearest. For example,
    // 80 (8 points) at 96 dpi gives (7680 + 360) / 720 = 11, stored as -11.
    const int dpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (screen && hdc)
        ::ReleaseDC(nullptr, hdc);
    // Tenths of a point to pixels of character height (negative: the em height).
    lf.lfHeight =
        -static_cast<LONG>((static_cast<long long>(font->lfHeight) * (dpi > 0 ? dpi : 96) + 360) / 720);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::LoadBitmap(LPCSTR name) {
    return Attach(::LoadBitmap(AfxGetResourceHandle(), name));
}

// Returns the size recorded with SetBitmapDimensionEx, not the pixel size; it is zero if none was
// set.
CSize CBitmap::GetBitmapDimension() const {
    SIZE s{};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &s);
    return s;
}

// CDC

CDC::~CDC() {
    if (m_hDC)
        ::DeleteDC(Detach());
}

CBrush* PASCAL CDC::GetHalftoneBrush() {
    // Built on the first call and then shared by all callers, so none of them may delete it. The
    // brush keeps its own copy of the pattern, so the bitmap can go at once.
    static CBrush* brush = [] {
        static const WORD pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        auto* made = new CBrush;
        HBITMAP bits = ::CreateBitmap(8, 8, 1, 1, pattern);
        made->Attach(::CreatePatternBrush(bits));
        ::DeleteObject(bits);
        return made;
    }();
    return brush;
}

CDC* PASCAL CDC::FromHandle(HDC dc) {
    if (!dc)
        return nullptr;
    CDC*& temp = AfxState().tempDCs[dc];
    if (!temp) {
        temp = new CDC;
        temp->m_hDC = temp->m_hAttribDC = dc;
    }
    return temp;
}

void PASCAL CDC::DeleteTempMap() {
    AfxDeleteTempMaps();
}

BOOL CDC::Attach(HDC dc) {
    // Unlike CGdiObject::Attach, a refusal leaves the passed DC untouched and still the caller's
    // to free.
    if (!dc || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const {
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

namespace {
// The cast relies on two things: GDI returns the previous object of the same kind as the one
// selected, and FromHandle builds a wrapper of the class for that kind. The result is a temporary
// wrapper, good for restoring the old object soon afterwards.
template <class T> T* SelectAs(HDC dc, CGdiObject* object) {
    HGDIOBJ old = ::SelectObject(dc, object ? object->m_hObject : nullptr);
    return old && old != HGDI_ERROR ? static_cast<T*>(CGdiObject::FromHandle(old)) : nullptr;
}
} // namespace

CPen* CDC::SelectObject(CPen* pen) {
    return SelectAs<CPen>(m_hDC, pen);
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return SelectAs<CBrush>(m_hDC, brush);
}
CFont* CDC::SelectObject(CFont* font) {
    return SelectAs<CFont>(m_hDC, font);
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return SelectAs<CBitmap>(m_hDC, bitmap);
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return SelectAs<CGdiObject>(m_hDC, object);
}

// Opaque text output with no text fills the rectangle with the background colour, so no brush is
// needed. The DC keeps that background colour afterwards.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left edges stop one pixel short, leaving the top-right and bottom-left corners
    // to the other colour. For a 10 by 5 box at 0,0 the top edge covers x 0 to 8, and the right
    // edge is column 9 over all five rows.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

int CDC::GetTextFace(CString& face) const {
    const int n = ::GetTextFace(m_hDC, LF_FACESIZE, face.GetBuffer(LF_FACESIZE));
    // Sets the string's length from the terminator GDI wrote into the raw buffer.
    face.ReleaseBuffer();
    return n;
}

// Window DCs

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(AfxSafeHwnd(wnd)) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    // A DC from BeginPaint is ended, not deleted; emptying the wrapper keeps ~CDC, which runs
    // next, from calling DeleteDC on it.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(AfxSafeHwnd(wnd)) {
    Attach(::GetDC(m_hWnd));
}

// Detach both supplies the handle to release and leaves nothing for ~CDC to delete.
CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(AfxSafeHwnd(wnd)) {
    // This DC covers the whole window including its frame and caption, with the origin at the
    // window's corner.
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

// GDI objects and device contexts.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/text.h"

class CWnd;

// Base of the GDI wrappers below. It holds one handle, and its destructor calls DeleteObject, so
// an object that owns its handle must outlive every use of that handle by a device context.
class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override { DeleteObject(); }
    // A copy would hold the same handle, and both destructors would then try to delete it. Pass
    // these objects by pointer or reference.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    // Lets the object stand directly in calls that take a GDI handle. Derived classes add a
    // conversion to their own handle type, which calls such as ::FillRgn rely on.
    operator HGDIOBJ() const { return m_hObject; }
    // Gives null while nothing is attached. The object itself must exist, since the member is read
    // through this.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // Temporary object for a handle (freed when the thread is idle); the object does not own it.
    static CGdiObject* PASCAL FromHandle(HGDIOBJ handle);
    static void PASCAL DeleteTempMap();
    // The inline Create methods of the derived classes hand their new handle straight to this
    // method and return its result, so that result is how a caller learns whether creation worked.
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);
    // Returns the number of bytes written, or 0 on failure, so callers can test it as a success
    // flag. With a null buffer GDI returns the size needed instead.
    int GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }
    UINT GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
    // Makes no GDI call; the result just tells whether a handle is held.
    BOOL UnrealizeObject() { return m_hObject != nullptr; }

private:
    bool m_stock = false;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor cannot pass on the BOOL from CreatePen, so code that must notice a failure
    // should check the handle or use the default constructor and call CreatePen itself.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    static CPen* PASCAL FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    BOOL CreatePenIndirect(LPLOGPEN pen) { return Attach(::CreatePenIndirect(pen)); }
    int GetLogPen(LOGPEN* pen) const { return GetObject(sizeof(LOGPEN), pen); }
};

class CBitmap;

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Explicit, so that a plain number or colour is not silently turned into a temporary brush
    // where a CBrush is expected.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    static CBrush* PASCAL FromHandle(HBRUSH brush) {
        return static_cast<CBrush*>(CGdiObject::FromHandle(brush));
    }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
    // System colour brushes are shared: the object does not delete them.
    BOOL CreateSysColorBrush(int index);
    int GetLogBrush(LOGBRUSH* brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont* PASCAL FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
    // A positive height asks for a cell height, a negative one for a character height without
    // internal leading, and 0 for the default. With height -16 the characters themselves are
    // matched to 16 logical units.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
        return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline,
                                   strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                                   face));
    }
    // Size in tenths of a point for the DC's (or the screen's) resolution.
    BOOL CreatePointFont(int pointSize, LPCSTR face, class CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* font, class CDC* dc = nullptr);
    int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap* PASCAL FromHandle(HBITMAP bitmap) {
        return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap));
    }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // The rows in bits must be padded to whole 16-bit words. A monochrome row 17 pixels wide
    // therefore takes 4 bytes, not 3.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    // Pass the DC of the target screen or window. A fresh memory DC holds a monochrome bitmap, so
    // a bitmap made compatible with it would be monochrome too.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    // From the resources of the current resource module (AfxSetResourceHandle).
    BOOL LoadBitmap(LPCSTR name);
    // MAKEINTRESOURCE packs the number into a pointer value, so the id must fit in 16 bits. The
    // call then goes to the name overload, which does the loading.
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    // Here count is a number of bytes, not pixels, and the result is the number of bytes copied, 0
    // on failure.
    DWORD GetBitmapBits(DWORD count, LPVOID bits) const {
        return static_cast<DWORD>(
            ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(count), bits));
    }
    DWORD SetBitmapBits(DWORD count, const void* bits) {
        return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits));
    }
    CSize GetBitmapDimension() const;
};

// The Create methods make a new region handle. CombineRgn, CopyRgn, SetRectRgn and OffsetRgn
// change the region already held, so one of the Create methods or Attach has to come first.
class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn* PASCAL FromHandle(HRGN region) { return static_cast<CRgn*>(CGdiObject::FromHandle(region)); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    // The right and bottom edges lie outside the region: CreateRectRgn(0, 0, 10, 10) contains the
    // point (9, 9) but not (10, 10).
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreateEllipticRgnIndirect(LPCRECT r) {
        return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
    }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode) {
        return Attach(::CreatePolygonRgn(points, count, fillMode));
    }
    // Stores the result in this object's existing region, which may also be one of the sources. An
    // empty region made with CreateRectRgn(0, 0, 0, 0) will do as the target. Leave b null just
    // for RGN_COPY, which reads a alone; the other modes need both. The result is the kind of
    // region produced, or ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr,
                            mode);
    }
    // Copies the shape, not the handle, so both objects keep their own region and can be destroyed
    // in either order. The source must not be null.
    int CopyRgn(const CRgn* source) { return ::CombineRgn(*this, *source, nullptr, RGN_COPY); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    void SetRectRgn(LPCRECT r) { ::SetRectRgn(*this, r->left, r->top, r->right, r->bottom); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT p) { return ::OffsetRgn(*this, p.x, p.y); }
    int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(*this, rect); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
    BOOL RectInRegion(LPCRECT rect) const { return ::RectInRegion(*this, rect); }
    // Compares shape and position, not handles, so two separate regions can be equal. The argument
    // is dereferenced and must not be null.
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, *other); }
};

// Thin wrapper over a device context handle: the inline methods forward to the GDI function of the
// same or a similar name on m_hDC. Selecting an object does not pass its ownership to the DC, so
// keep the selected object alive, and select the previous one back before it is destroyed.
class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override; // deletes an attached DC (CClientDC and the like release theirs first)
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // The inline queries below, such as GetTextColor and GetDeviceCaps, read m_hDC and not this
    // handle.
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* PASCAL FromHandle(HDC dc);
    // A brush of alternating pixels (a 50 % checker), shared by the process; inverted with PATINVERT
    // it draws the tracking lines and rectangles of drags.
    static CBrush* PASCAL GetHalftoneBrush();
    static void PASCAL DeleteTempMap();
    BOOL Attach(HDC dc);
    HDC Detach();
    CWnd* GetWindow() const;

    // With a null dc the memory DC matches the screen. It starts with a bitmap of one monochrome
    // pixel, so select a real bitmap before drawing to it.
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
        return Attach(::CreateDC(driver, device, output, init));
    }
    BOOL DeleteDC();
    // Returns a number that identifies the saved state, or 0 on failure. Pass it to RestoreDC to
    // come back to this state.
    int SaveDC() { return ::SaveDC(m_hDC); }
    // A positive value names a state returned by SaveDC, and states saved after it are dropped as
    // well. A negative value counts back from the top, so -1 restores the latest one.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    // Objects: the previous object comes back as a temporary object.
    CGdiObject* SelectStockObject(int index);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    // Works on raw handles and creates no wrapper, so it suits code that just has to put an old
    // object back.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // A null region removes the clipping. GDI works on a copy, so the region may be changed or
    // deleted afterwards without effect on the DC. Its coordinates are device units, unlike those
    // of IntersectClipRect, which are logical.
    int SelectClipRgn(CRgn* region) {
        return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr);
    }
    // Combines the region with the current clipping according to mode. A null region is valid just
    // with RGN_COPY, where it resets the clipping.
    int SelectClipRgn(CRgn* region, int mode) {
        return ::ExtSelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr, mode);
    }
    // Unlike the other overloads this gives back the kind of clip region, not the previous object,
    // because a region is copied into the DC and there is nothing to select back.
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) {
        return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom);
    }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }
    // The result comes from FromHandle and may be a temporary object, so use it at once and do not
    // store the pointer.
    CPen* GetCurrentPen() const {
        return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
    }
    CBrush* GetCurrentBrush() const {
        return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
    }
    CFont* GetCurrentFont() const {
        return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
    }
    CBitmap* GetCurrentBitmap() const {
        return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
    }

    // Attributes
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    // After choosing HALFTONE, call SetBrushOrg as well, or patterned brushes can come out
    // misaligned.
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }
    CPoint SetBrushOrg(int x, int y) {
        // Cleared first so that a failed call gives (0, 0) instead of uninitialised values. The
        // other methods that return a point or size through a local do the same.
        POINT old{};
        ::SetBrushOrgEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    // Viewport coordinates are device units. In MM_TEXT, SetViewportOrg(10, 20) makes the logical
    // point (0, 0) appear at device point (10, 20).
    CPoint SetViewportOrg(int x, int y) {
        POINT old{};
        ::SetViewportOrgEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return p;
    }
    // Moves the origin relative to where it stands, so repeated calls add up. The returned old
    // origin can be passed to SetViewportOrg to undo the move.
    CPoint OffsetViewportOrg(int dx, int dy) {
        POINT old{};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
        return old;
    }
    // Window coordinates are logical units and shift the drawing the opposite way to the viewport
    // origin. In MM_TEXT with the viewport at (0, 0), SetWindowOrg(100, 0) puts logical x 100 at
    // device x 0, which scrolls the contents left.
    CPoint SetWindowOrg(int x, int y) {
        POINT old{};
        ::SetWindowOrgEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const {
        POINT p{};
        ::GetWindowOrgEx(m_hDC, &p);
        return p;
    }
    void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
    // Treats the rectangle as two points, (left, top) and (right, bottom), which relies on RECT
    // laying out its four members in that order. With viewport origin (10, 20) in MM_TEXT, the
    // corner (15, 25) becomes (5, 5). If an axis is flipped, the result can have top greater than
    // bottom.
    void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
    void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
    void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }

    // Pixels, lines and shapes
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
    CPoint MoveTo(int x, int y) {
        POINT old{};
        ::MoveToEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // Draws up to the end point but not the point itself, then makes it the current position. From
    // (0, 0), LineTo(5, 0) covers x 0 to 4, so joined segments do not paint the shared pixel
    // twice.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
    CPoint GetCurrentPosition() const {
        POINT p{};
        ::GetCurrentPositionEx(m_hDC, &p);
        return p;
    }
    // Neither uses nor moves the current position, unlike LineTo.
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    // The points of the polygons follow one another in a single array, and counts has one entry
    // for each polygon. With counts {3, 4} and polygons 2, points must hold 7 entries.
    BOOL PolyPolygon(const POINT* points, const INT* counts, int polygons) {
        return ::PolyPolygon(m_hDC, points, counts, polygons);
    }
    // Outlines with the selected pen and fills with the selected brush. The right and bottom edges
    // are left out: Rectangle(0, 0, 10, 10) covers pixels 0 to 9 each way.
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT r, POINT p) {
        return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, p.x, p.y);
    }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
    // The two extra points give the directions of the radials from the centre and need not lie on
    // the ellipse. The curve runs from the first to the second, counterclockwise by default.
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    void FillRect(LPCRECT rect, CBrush* brush) {
        ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
    }
    // Fills with one colour through the background colour, which stays set to it afterwards.
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // The border is drawn with the brush, not the selected pen, and is one logical unit wide.
    void FrameRect(LPCRECT rect, CBrush* brush) {
        ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
    }
    void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
    // Drawn by XOR, so a second call with the same rectangle removes it. Calls must therefore be
    // paired, with nothing repainted in between.
    void DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
    // The rectangle is not const because BF_ADJUST in flags shrinks it to the area inside the
    // edge.
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return ::DrawIcon(m_hDC, p.x, p.y, icon); }
    BOOL DrawFrameControl(LPRECT rect, UINT type, UINT state) {
        return ::DrawFrameControl(m_hDC, rect, type, state);
    }
    // Region and brush are both dereferenced and must not be null, while FillRect accepts a null
    // brush pointer and passes on a null handle.
    BOOL FillRgn(CRgn* region, CBrush* brush) { return ::FillRgn(m_hDC, *region, *brush); }
    BOOL FrameRgn(CRgn* region, CBrush* brush, int w, int h) {
        return ::FrameRgn(m_hDC, *region, *brush, w, h);
    }
    BOOL PaintRgn(CRgn* region) { return ::PaintRgn(m_hDC, *region); }
    BOOL InvertRgn(CRgn* region) { return ::InvertRgn(m_hDC, *region); }

    // Blits
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    // Source pixels whose colour equals key are not drawn. The source DC is dereferenced, so
    // unlike in BitBlt it must not be null.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT key) {
        return ::TransparentBlt(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, key);
    }
    // With AC_SRC_ALPHA the source colours must already be multiplied by their alpha: full red 255
    // at alpha 128 is stored as 128. The source DC must not be null.
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                    BLENDFUNCTION blend) {
        return ::AlphaBlend(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, blend);
    }
    BOOL GradientFill(TRIVERTEX* vertices, ULONG count, void* mesh, ULONG meshCount, DWORD mode) {
        return ::GradientFill(m_hDC, vertices, count, mesh, meshCount, mode);
    }

    // Text (GBK)
    BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOut(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT length, LPINT dx) {
        return ::ExtTextOut(m_hDC, x, y, options, rect, text, length, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, LPINT dx) {
        return ::ExtTextOut(m_hDC, x, y, options, rect, text, static_cast<UINT>(text.GetLength()), dx);
    }
    // With DT_CALCRECT nothing is drawn and rect is resized to fit the text, so a caller can
    // measure first and draw with a second call. The result is the text height.
    int DrawText(LPCSTR text, int length, LPRECT rect, UINT format) {
        return ::DrawText(m_hDC, text, length, rect, format);
    }
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
    }
    // Measures with the font selected at the time, so select the font before measuring. Line
    // breaks and tabs are not laid out; use DrawText with DT_CALCRECT for text of several lines.
    CSize GetTextExtent(LPCSTR text, int length) const {
        SIZE s{};
        ::GetTextExtentPoint32(m_hDC, text, length, &s);
        return s;
    }
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(LPTEXTMETRIC metrics) const { return ::GetTextMetrics(m_hDC, metrics); }
    int GetTextFace(CString& face) const;
};

// BeginPaint/EndPaint around the object's life.
class CPaintDC : public CDC {
public:
    // Meant for use while handling WM_PAINT. BeginPaint marks the update region as valid; without
    // it the window would go on receiving WM_PAINT.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // EndPaint needs the structure that BeginPaint filled, so it lives as long as the object. Its
    // rcPaint bounds the area to repaint and lets a painter skip the rest.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

// GetDC/ReleaseDC of the client area (CClientDC) or the whole window (CWindowDC).
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    // Kept because ReleaseDC needs the window as well as the DC.
    HWND m_hWnd;
};

// Its origin is the top left corner of the whole window, so (0, 0) falls on the frame and not on
// the client area as with CClientDC.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};

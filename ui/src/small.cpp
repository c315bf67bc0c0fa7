/*
 * Holds a set of small helpers, largely independent of each other. CWnd_AP paints through OnDraw,
 * and CGifShowWnd builds on it to own an animation holder. CExtendFileDialog checks a chosen file
 * name against a rule pool. CPictureFile reads a file through CBinFile, or copies a block of
 * memory, and lets OLE decode it. CWndDropTarget turns drag and drop callbacks into window
 * messages, and the address functions read an IP field and filter its input.
 */
#include "ui/small.h"

#include <cstring>

// ---- drawing window base ----

IMPLEMENT_DYNAMIC(CWnd_AP, CWnd)

BEGIN_MESSAGE_MAP(CWnd_AP, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CWnd_AP::OnPaint() {
    // Creating the CPaintDC validates the area; without it WM_PAINT would keep coming, even if
    // OnDraw draws nothing.
    CPaintDC dc(this);
    OnDraw(&dc);
}

// ---- rule-file dialog ----

CString RuleNameOf(const CString& fileName) {
    // Cuts at the last dot: "a.b.txt" gives "a.b", and a name without a dot gives an empty string.
    const int dot = fileName.ReverseFind('.');
    return dot < 0 ? CString() : fileName.Left(dot);
}

// A name of 31 characters passes and one of 32 does not. The slot is taken last, so a refused name
// uses up none, and *slot is written only once both name checks have passed.
RuleFileCheck CheckRuleFile(const CString& fileName, IPosRulePool& pool, int* slot) {
    const CString name = RuleNameOf(fileName);
    if (name.GetLength() > 31)
        return RULE_NAME_TOO_LONG;
    if (pool.IsRuleNameInUse(name))
        return RULE_NAME_IN_USE;
    *slot = pool.TakeFreeRuleSlot();
    return *slot < 0 ? RULE_POOL_FULL : RULE_FILE_OK;
}

IMPLEMENT_DYNAMIC(CExtendFileDialog, CFileDialog)

BOOL CExtendFileDialog::OnFileNameOK() {
    // TRUE keeps the dialog open for another name and FALSE lets it close; without a pool, names
    // are not checked.
    if (!m_pRulePool)
        return FALSE;
    switch (CheckRuleFile(GetFileName(), *m_pRulePool, &m_nRuleIndex)) {
    case RULE_NAME_TOO_LONG:
        AfxMessageBox(7070, MB_ICONINFORMATION | MB_RIGHT);
        return TRUE;
    case RULE_NAME_IN_USE:
        AfxMessageBox(7071, MB_ICONINFORMATION | MB_YESNO | MB_RIGHT);
        return TRUE;
    case RULE_POOL_FULL:
        AfxMessageBox(7072, MB_ICONINFORMATION | MB_RIGHT);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- binary file and picture loader ----

BOOL CBinFile::Open(LPCSTR path, int mode) {
    // Mode 0 creates or empties the file for writing and 1 opens an existing one for reading; with
    // any other mode the handle stays invalid and the answer is FALSE.
    Close();
    if (mode == 0)
        m_file = ::CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    else if (mode == 1)
        m_file = ::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file != INVALID_HANDLE_VALUE;
}

BOOL CBinFile::Read(void* data, UINT n) {
    DWORD done = 0;
    // A short read counts as a failure: asking for 100 bytes of an 80-byte file gives FALSE.
    return m_file != INVALID_HANDLE_VALUE && ::ReadFile(m_file, data, n, &done, nullptr) && done == n;
}

BOOL CBinFile::Write(const void* data, UINT n) {
    DWORD done = 0;
    return m_file != INVALID_HANDLE_VALUE && ::WriteFile(m_file, data, n, &done, nullptr) && done == n;
}

long CBinFile::GetLength() {
    if (m_file == INVALID_HANDLE_VALUE)
        return -1;
    // Finds the length by seeking to the end, then puts the file pointer back so that a following
    // Read is not disturbed.
    const DWORD here = ::SetFilePointer(m_file, 0, nullptr, FILE_CURRENT);
    const DWORD end = ::SetFilePointer(m_file, 0, nullptr, FILE_END);
    ::SetFilePointer(m_file, static_cast<LONG>(here), nullptr, FILE_BEGIN);
    return static_cast<long>(end);
}

void CBinFile::Close() {
    if (m_file != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

int CPictureFile::LoadBlock(int bytes) {
    IStream* stream = nullptr;
    // FALSE leaves the memory with this object when the stream is released; Free gives it back.
    if (FAILED(::CreateStreamOnHGlobal(m_hMem, FALSE, &stream)) || !stream)
        return 0;
    void* picture = nullptr;
    const HRESULT hr = ::OleLoadPicture(stream, bytes, FALSE, IID_IPicture, &picture);
    stream->Release();
    if (FAILED(hr) || !picture)
        return 0;
    m_pPicture = static_cast<IPicture*>(picture);
    return GetHandle();
}

int CPictureFile::LoadFile(LPCSTR path) {
    Free();
    CBinFile file;
    if (!file.Open(path, 1))
        return 0;
    const long length = file.GetLength();
    if (length <= 0)
        return 0;
    // CreateStreamOnHGlobal needs movable memory, hence the lock while the file is read in.
    m_hMem = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length));
    if (!m_hMem)
        return 0;
    void* data = ::GlobalLock(m_hMem);
    const BOOL read = data && file.Read(data, static_cast<UINT>(length));
    ::GlobalUnlock(m_hMem);
    file.Close();
    if (!read)
        return 0;
    return LoadBlock(static_cast<int>(length));
}

int CPictureFile::LoadMemory(const void* data, int bytes) {
    Free();
    if (!data || bytes <= 0)
        return 0;
    m_hMem = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes));
    if (!m_hMem)
        return 0;
    void* block = ::GlobalLock(m_hMem);
    if (!block)
        return 0;
    std::memcpy(block, data, static_cast<size_t>(bytes));
    ::GlobalUnlock(m_hMem);
    return LoadBlock(bytes);
}

namespace {
int HimetricToPixels(long himetric, int pixelsPerInch) {
    // Adding half an inch's worth of units before the division rounds to the nearest pixel: at
    // 2540 units to the inch, 1000 units at 96 pixels per inch are 37.8 and give 38. The 64-bit
    // product keeps large sizes from overflowing.
    const long long scaled = static_cast<long long>(himetric) * pixelsPerInch;
    return static_cast<int>((scaled + HIMETRIC_INCH / 2) / HIMETRIC_INCH);
}
int ScreenPixelsPerInch(int index) {
    HDC screen = ::GetDC(nullptr);
    const int ppi = ::GetDeviceCaps(screen, index);
    ::ReleaseDC(nullptr, screen);
    return ppi;
}
} // namespace

int CPictureFile::GetWidth() const {
    OLE_XSIZE_HIMETRIC width = 0;
    if (!m_pPicture || FAILED(m_pPicture->get_Width(&width)))
        return 0;
    return HimetricToPixels(width, ScreenPixelsPerInch(LOGPIXELSX));
}

int CPictureFile::GetHeight() const {
    OLE_YSIZE_HIMETRIC height = 0;
    if (!m_pPicture || FAILED(m_pPicture->get_Height(&height)))
        return 0;
    return HimetricToPixels(height, ScreenPixelsPerInch(LOGPIXELSY));
}

BOOL CPictureFile::Render(HDC dc, int x, int y, int cx, int cy) const {
    if (!m_pPicture)
        return FALSE;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    m_pPicture->get_Width(&width);
    m_pPicture->get_Height(&height);
    // -1 asks for the picture's natural size on the screen.
    if (cx == -1)
        cx = GetWidth();
    if (cy == -1)
        cy = GetHeight();
    // OLE measures the source from the bottom up, so it starts at the full height and runs by a
    // negative one; otherwise the picture would come out upside down.
    return SUCCEEDED(m_pPicture->Render(dc, x, y, cx, cy, 0, height, width, -height, nullptr));
}

int CPictureFile::DrawFile(LPCSTR path, HDC dc) {
    // After a failed load there is no picture, so Render draws nothing and 0 is returned.
    const int handle = LoadFile(path);
    Render(dc, 0, 0, -1, -1);
    return handle;
}

int CPictureFile::GetHandle() const {
    OLE_HANDLE handle = 0;
    if (!m_pPicture || FAILED(m_pPicture->get_Handle(&handle)))
        return 0;
    return static_cast<int>(handle);
}

int CPictureFile::GetCurDC() const {
    HDC dc = nullptr;
    if (!m_pPicture || FAILED(m_pPicture->get_CurDC(&dc)))
        return 0;
    return dc ? 1 : 0;
}

void CPictureFile::Free() {
    // Clearing both members lets Free run again, as each load does first.
    if (m_pPicture)
        m_pPicture->Release();
    m_pPicture = nullptr;
    if (m_hMem)
        ::GlobalFree(m_hMem);
    m_hMem = nullptr;
}

// ---- drop target ----

IMPLEMENT_DYNAMIC(COleDropInfo, CObject)

namespace {
// Views keep the platform's own drag handling.
bool IsView(CWnd* wnd) {
    // Looked up by name at run time; if the class is not found, no window counts as a view.
    const CRuntimeClass* view = CRuntimeClass::FromName("CView");
    return view && wnd && wnd->IsKindOf(view);
}
} // namespace

DROPEFFECT CWndDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    if (IsView(wnd))
        return COleDropTarget::OnDragEnter(wnd, data, keyState, point);
    // info lives on the stack, so the window may use it only while it handles the message. Its
    // answer is not used here: a window that is no view shows the copy effect.
    COleDropInfo info(data, keyState, static_cast<DROPEFFECT>(-1), 0, point);
    wnd->SendMessage(WM_OLE_DRAGENTER, reinterpret_cast<WPARAM>(&info), 0);
    return DROPEFFECT_COPY;
}

DROPEFFECT CWndDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    if (IsView(wnd))
        return COleDropTarget::OnDragOver(wnd, data, keyState, point);
    COleDropInfo info(data, keyState, static_cast<DROPEFFECT>(-1), 0, point);
    wnd->SendMessage(WM_OLE_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0);
    return DROPEFFECT_COPY;
}

void CWndDropTarget::OnDragLeave(CWnd* wnd) {
    if (IsView(wnd)) {
        COleDropTarget::OnDragLeave(wnd);
        return;
    }
    wnd->SendMessage(WM_OLE_DRAGLEAVE, 0, 0);
}

DROPEFFECT CWndDropTarget::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                                    DROPEFFECT dropList, CPoint point) {
    if (IsView(wnd))
        return COleDropTarget::OnDropEx(wnd, data, dropDefault, dropList, point);
    COleDropInfo info(data, 0, dropDefault, dropList, point);
    // Here the window's answer counts: -1 makes MFC go on to OnDrop.
    return static_cast<DROPEFFECT>(wnd->SendMessage(WM_OLE_DROPEX, reinterpret_cast<WPARAM>(&info), 0));
}

BOOL CWndDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT dropEffect, CPoint point) {
    if (IsView(wnd))
        return COleDropTarget::OnDrop(wnd, data, dropEffect, point);
    COleDropInfo info(data, 0, dropEffect, 0, point);
    return static_cast<BOOL>(wnd->SendMessage(WM_OLE_DROP, reinterpret_cast<WPARAM>(&info), 0));
}

// ---- address field ----

AddressEntry ReadAddressField(HWND dialog, int id, DWORD* address) {
    *address = 0;
    const HWND control = ::GetDlgItem(dialog, id);
    if (!control)
        return AddressEntry::Blank;
    // The control answers with the number of filled fields: 0 is blank, 4 is complete, and 2, as
    // for a half-typed address, is incomplete.
    const auto filled = ::SendMessage(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(address));
    return filled == 0   ? AddressEntry::Blank
           : filled == 4 ? AddressEntry::Complete
                         : AddressEntry::Incomplete;
}

BOOL IsPasteOrMenuInput(const MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == 'V' && (::GetKeyState(VK_CONTROL) & 0x8000))
        return TRUE;
    return msg->message == WM_RBUTTONDOWN;
}

BOOL CNoPasteIPAddressCtrl::PreTranslateMessage(MSG* msg) {
    // TRUE swallows the message, so the control sees neither Ctrl+V nor the right button press.
    return IsPasteOrMenuInput(msg) || CIPAddressCtrl::PreTranslateMessage(msg);
}

// ---- animation window ----

CGifAnimThread::CGifAnimThread(CDC* dc, int pictureId)
    : m_nPictureId(pictureId), m_pDC(dc), m_hStop(::CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

void CGifAnimThread::Stop() {
    // The thread has to end before its device context and stop event are destroyed. With the
    // members cleared, a second call does nothing.
    if (m_hThread) {
        ::SetEvent(m_hStop);
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    delete m_pDC;
    m_pDC = nullptr;
    if (m_hStop)
        ::CloseHandle(m_hStop);
    m_hStop = nullptr;
}

IMPLEMENT_DYNAMIC(CGifShowWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CGifShowWnd, CWnd_AP)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CGifShowWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL CGifShowWnd::Load(int id) {
    Stop();
    CClientDC* dc = new CClientDC(this); // released when the holder deletes it
    if (!dc->m_hDC) {
        delete dc;
        return FALSE;
    }
    m_pThread = new CGifAnimThread(dc, id);
    return TRUE;
}

BOOL CGifShowWnd::Stop() {
    if (m_pThread) {
        delete m_pThread;
        m_pThread = nullptr;
        Invalidate();
    }
    return TRUE;
}

void CGifShowWnd::OnDestroy() {
    // Deleted while the window still exists, since the holder's device context belongs to it.
    delete m_pThread;
    m_pThread = nullptr;
    CWnd_AP::OnDestroy();
}

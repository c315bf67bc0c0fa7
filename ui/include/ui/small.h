// Small toolkit classes: the drawing window base, the rule-file dialog's name check, the picture
// loader with its binary file, the drop target that turns drag and drop into window messages, the
// paste-proof address field and the animation window.
#pragma once

#include "ui/toolkit.h"

#include "platform/gui/ole.h"

#include <atomic>

// Window base that paints through a virtual OnDraw (the base draws nothing).
class CWnd_AP : public CWnd {
    DECLARE_DYNAMIC(CWnd_AP)
public:
    virtual void OnDraw(CDC* dc) {}

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The point-of-sale rule slots the rule-file dialog checks against (the application provides them).
class IPosRulePool {
public:
    virtual ~IPosRulePool() = default;
    // Whether a rule slot in use carries this name (case-sensitive).
    virtual bool IsRuleNameInUse(const CString& name) const = 0;
    // A free slot index, reserved for the caller, or -1 when none is left.
    virtual int TakeFreeRuleSlot() = 0;
};

// The outcome of checking a rule file's name before the dialog closes.
enum RuleFileCheck { RULE_FILE_OK, RULE_NAME_TOO_LONG, RULE_NAME_IN_USE, RULE_POOL_FULL };
// The rule name: the file name without its last extension ("" without a dot).
CString RuleNameOf(const CString& fileName);
// Checks the name and, when it is acceptable, reserves a slot into *slot.
RuleFileCheck CheckRuleFile(const CString& fileName, IPosRulePool& pool, int* slot);

class CExtendFileDialog : public CFileDialog {
    DECLARE_DYNAMIC(CExtendFileDialog)
public:
    CExtendFileDialog(BOOL open, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                      DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                      CWnd* parent = nullptr)
        : CFileDialog(open, defExt, fileName, flags, filter, parent) {}
    // Non-zero keeps the dialog open: the name is refused (the user has been told why).
    BOOL OnFileNameOK() override;

    int m_nFlag = 0;
    int m_nRuleIndex = -1;
    IPosRulePool* m_pRulePool = nullptr;
};

// A binary file through the kernel layer (so that program paths and drive letters work).
class CBinFile {
public:
    ~CBinFile() {}
    BOOL Open(LPCSTR path, int mode); // 0 write, 1 read
    BOOL Read(void* data, UINT n);
    BOOL Write(const void* data, UINT n);
    long GetLength();
    void Close();

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

class CPictureFile {
public:
    virtual ~CPictureFile() { Free(); }
    int LoadFile(LPCSTR path);
    int LoadMemory(const void* data, int bytes);
    int GetWidth() const;
    int GetHeight() const;
    BOOL Render(HDC dc, int x, int y, int cx, int cy) const;
    int DrawFile(LPCSTR path, HDC dc);
    int GetHandle() const;
    int GetCurDC() const;
    void Free();

private:
    int LoadBlock(int bytes);
    IPicture* m_pPicture = nullptr;
    HGLOBAL m_hMem = nullptr;
};

class COleDropInfo : public CObject {
    DECLARE_DYNAMIC(COleDropInfo)
public:
    COleDropInfo() = default;
    COleDropInfo(COleDataObject* data, DWORD keyState, DROPEFFECT effect, DROPEFFECT effectList, CPoint point)
        : m_pDataObject(data), m_dwKeyState(keyState), m_dropEffect(effect), m_dropEffectList(effectList),
          m_point(point) {}
    COleDataObject* m_pDataObject = nullptr;
    DWORD m_dwKeyState = 0;
    DROPEFFECT m_dropEffect = static_cast<DROPEFFECT>(-1);
    DROPEFFECT m_dropEffectList = 0;
    CPoint m_point;
};

enum : UINT {
    WM_OLE_DRAGENTER = 3000,
    WM_OLE_DRAGOVER = 3001,
    WM_OLE_DROP = 3002,
    WM_OLE_DROPEX = 3003,
    WM_OLE_DRAGLEAVE = 3004,
};

// Drag and drop over a plain window becomes messages 3000-3004 to it; a view keeps its own handling.
class CWndDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                        CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT dropEffect, CPoint point) override;
};

// What an address field holds: nothing, all four numbers, or only some of them (never to be sent).
enum class AddressEntry { Blank, Complete, Incomplete };
// Reads the address field `id` of `dialog`; *address gets the four numbers (0 where blank).
[[nodiscard]] AddressEntry ReadAddressField(HWND dialog, int id, DWORD* address);

// The input that paste-proof fields swallow: the right button (no context menu) and Ctrl+V.
BOOL IsPasteOrMenuInput(const MSG* msg);

// An address field that refuses pasting: Ctrl+V and right-button presses are swallowed.
class CNoPasteIPAddressCtrl : public CIPAddressCtrl {
public:
    BOOL PreTranslateMessage(MSG* msg) override;
};

// The holder of an animation: the DC it draws on, the picture id and a stop event for its thread.
class CGifAnimThread {
public:
    CGifAnimThread(CDC* dc, int pictureId);
    ~CGifAnimThread() { Stop(); }
    CGifAnimThread(const CGifAnimThread&) = delete;
    CGifAnimThread& operator=(const CGifAnimThread&) = delete;
    void Stop();

    int m_nPictureId;

private:
    CDC* m_pDC;
    HANDLE m_hStop;
    HANDLE m_hThread = nullptr; // no animation thread is started; Stop ends one that runs
};

// A child window meant to show an animation; it shows its background only.
class CGifShowWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CGifShowWnd)
public:
    ~CGifShowWnd() override { delete m_pThread; }
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    BOOL Load(int id);
    BOOL Stop();

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CGifAnimThread* m_pThread = nullptr;
};

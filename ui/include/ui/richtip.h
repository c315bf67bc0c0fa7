// The rich tooltip as the editable list uses it: the operations the list calls, so that the list can
// work with the toolkit's rich (HTML) tooltip window or with the plain tooltip below.
#pragma once

#include "ui/toolkit.h"

class IRichToolTip {
public:
    virtual ~IRichToolTip() = default;
    // Creates the pop-up tip over the parent; FALSE when the window cannot be made.
    virtual BOOL Create(CWnd* parent, BOOL balloon) = 0;
    virtual BOOL IsCreated() const = 0;
    virtual void SetToolBehaviour(DWORD flags) = 0;
    virtual void SetNotify(BOOL notify) = 0;
    virtual void SetDelayTime(DWORD kind, UINT milliseconds) = 0;
    virtual void SetMaxTipWidth(int pixels) = 0;
    // Adds the tool of a window, or replaces its text when it exists; an empty text shows no tip.
    virtual void AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, DWORD behaviour) = 0;
    // Lets the tip see a message of its parent before it is dispatched.
    virtual void RelayEvent(MSG* msg) = 0;
    virtual void Destroy() = 0;
};

// The rich tip drawn as a plain multi-line tooltip (the standard tooltip control), used until the
// owner hands the list a rich tooltip of its own.
class CPlainRichToolTip : public IRichToolTip {
public:
    BOOL Create(CWnd* parent, BOOL balloon) override;
    BOOL IsCreated() const override { return m_tip.m_hWnd != nullptr; }
    void SetToolBehaviour(DWORD flags) override { m_behaviour = flags; }
    void SetNotify(BOOL notify) override { m_notify = notify; }
    void SetDelayTime(DWORD kind, UINT milliseconds) override;
    void SetMaxTipWidth(int pixels) override;
    void AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, DWORD behaviour) override;
    void RelayEvent(MSG* msg) override;
    void Destroy() override;
    HWND GetSafeHwnd() const { return m_tip.m_hWnd; }

private:
    CToolTipCtrl m_tip;
    CString m_text;
    HWND m_tool = nullptr;
    DWORD m_behaviour = 0;
    BOOL m_notify = FALSE;
};

// The rich tooltip as the editable list uses it: the operations the list calls, so that an owner (or a
// test) can hand the list a tip of its own; the list makes the one below when it has none.
#pragma once

#include "ui/menus/tooltip.h"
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
    // Adds the tool of a window, or replaces its text when it exists; the text is plain text, and an
    // empty one shows no tip.
    virtual void AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, DWORD behaviour) = 0;
    // Lets the tip see a message of its parent before it is dispatched.
    virtual void RelayEvent(MSG* msg) = 0;
    virtual void Destroy() = 0;
    // Takes a shown (or pending) tip off the screen at once.
    virtual void Hide() {}
};

// The rich tip on the rich tooltip. The list hands plain text: cell texts (camera and device names,
// which remote clients can set) and the owner's captions. It is escaped here, so that nothing of it
// becomes markup (no "<" opens a tag), and its line breaks stay line breaks.
class CListRichToolTip : public IRichToolTip {
public:
    BOOL Create(CWnd* parent, BOOL balloon) override;
    BOOL IsCreated() const override { return m_tip.GetSafeHwnd() != nullptr; }
    void SetToolBehaviour(DWORD flags) override { m_tip.SetToolBehaviour(flags); }
    void SetNotify(BOOL notify) override { m_tip.SetNotify(notify); }
    void SetDelayTime(DWORD kind, UINT milliseconds) override { m_tip.SetDelayTime(kind, int(milliseconds)); }
    void SetMaxTipWidth(int pixels) override { m_tip.SetMaxTipWidth(pixels); }
    void AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, DWORD behaviour) override;
    void RelayEvent(MSG* msg) override;
    void Destroy() override;
    void Hide() override;
    CPPToolTip& Tip() { return m_tip; }

private:
    CPPToolTip m_tip;
};

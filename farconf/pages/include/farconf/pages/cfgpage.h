// The page interface of the main configuration window: the window creates, places, shows, loads,
// checks and saves its pages through it without knowing their classes.
#pragma once

#include "farconf/kit/paneltitle.h"
#include "farconf/kit/skindialog.h"
#include "ui/listctrlex.h"
#include "ui/skinscroll.h"

namespace farconf {

class CCfgPage {
public:
    virtual ~CCfgPage() = default;
    // Fills the controls from the page's copy of its records.
    virtual bool RefreshPage() = 0;
    // Sends the page's edits; the cache takes them on result 1 only. The page reports failures.
    virtual bool SaveToServer() = 0;
    // Fetches the page's records into the cache and the page's copy; false (reported) on failure.
    virtual bool LoadFromServer() = 0;
    // 1 when the page's edits are to be saved (the user agreed), anything else otherwise.
    virtual int AskSaveChanges() = 0;
    virtual bool ValidateInput() = 0;
    virtual void EnableCtrls(bool enable) = 0;
    virtual void MovePage(const CRect& rect, bool repaint) = 0;
    virtual void MovePage(int x, int y, int width, int height, bool repaint) {
        MovePage(CRect(x, y, x + width, y + height), repaint);
    }
    virtual void ShowPage(int show) = 0;
    virtual bool CreatePage(CWnd* parent) = 0;
    virtual void DestroyPage() = 0;
};

// Stretches a page's control to 10 pixels from the right and bottom of a page of cx x cy (a list's
// skinned scroll frame, which stands in its place, and the list fills it).
void FitToPage(CWnd& control, int cx, int cy);
// Wraps a list in skinned scroll bars drawn with Farconf's own scroll-bar sheet; the frame, or null
// when it cannot be made.
CSkinScrollWnd* SkinFarconfScrollBars(CWnd& list);

// The header text of a list's column; empty when there is no such column.
CString ColumnText(CListCtrl& list, int column);
// Widens every column of a list that is narrower than its header's text: a skinned list measures
// with the font its header draws with, a plain one with its header's font.
void FitColumnsToHeaders(CListCtrlEx& list);
void FitColumnsToHeaders(CListCtrl& list);
// The header of a skinned list in Farconf's look: Farconf's own pictures, each caption 2 pixels
// inside its column.
void UseFarconfListHeader(CListCtrlEx& list);

// The common page: a child dialog of its own template on the grey background, with the window
// operations of the interface; the pages add their records.
class CCfgPageDialog : public CGreyDialog, public CCfgPage {
public:
    explicit CCfgPageDialog(UINT templateId);
    void MovePage(const CRect& rect, bool repaint) override;
    using CCfgPage::MovePage;
    void ShowPage(int show) override;
    bool CreatePage(CWnd* parent) override;
    void DestroyPage() override;
    // Enables or disables the listed controls.
    void EnableIds(std::initializer_list<UINT> ids, bool enable);

protected:
    // Makes static `control` the page's caption band with the title and description strings.
    void SetUpTitle(UINT control, UINT title, UINT second);
    // The caption band keeps its left edge and height and ends 10 pixels before the page's right.
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

    UINT m_templateId;
    CPanelTitle m_title;
};

} // namespace farconf

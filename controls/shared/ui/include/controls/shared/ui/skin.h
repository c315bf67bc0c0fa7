// The panels' pictures: a control module's own bitmaps, its bitmap buttons and its bar pieces.
#pragma once

#include "platform/gui/resource.h"
#include "platform/mfc/mfc.h"

namespace ctl {

// A module's picture table, registered under a module handle of its own while the object lives (a
// function-local static of the module: registered on first use, removed when the module unloads).
class CModulePictures {
public:
    explicit CModulePictures(const gui::ResourceTable* table);
    ~CModulePictures();
    CModulePictures(const CModulePictures&) = delete;
    CModulePictures& operator=(const CModulePictures&) = delete;
    HINSTANCE Module() const { return reinterpret_cast<HINSTANCE>(const_cast<CModulePictures*>(this)); }
};

// A button drawn from a module's pictures: normal, pressed and (optionally) disabled looks; the hand
// cursor over it.
class CSkinButton : public CBitmapButton {
public:
    BOOL CreateButton(CWnd* parent, UINT id, const CRect& r);
    // Takes the looks (0: none) and repaints when they changed; false when the normal look is missing.
    bool SetLook(HINSTANCE module, UINT up, UINT down, UINT disabled = 0);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_look[3] = {};
};

// A panel's top and bottom bars, each a left end, a middle stretched across and a right end.
struct PanelBars {
    UINT top[3];
    UINT bottom[3];
};
void DrawPanelBars(CDC& dc, HINSTANCE module, const PanelBars& bars, int width, int height);
// The bars behind a child of the panel, into the child's device context: its text then goes on
// the bar (answer WM_CTLCOLORSTATIC with this and the hollow brush).
void DrawPanelBarsBehind(CDC& dc, HINSTANCE module, const PanelBars& bars, CWnd& panel, HWND child);
// The panels' title font: 20 high, 8 wide, heaviest weight.
BOOL CreateTitleFont(CFont& font);

} // namespace ctl

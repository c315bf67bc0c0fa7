// A live-video pop-up of a camera point: the camera's main stream in a play window.
#pragma once

#include "liveview/panes/preview_play.h"
#include "ui/dlgui.h"

#include <memory>

class CEmapPreview : public CDlgUI {
public:
    enum { IDD = 606 };
    CEmapPreview();
    ~CEmapPreview() override;
    BOOL Create(CWnd* owner);
    // True when the live view of the slot runs (at once when it runs already).
    BOOL StartPreview(LONG slot, LONG channel);
    void StopPreview(LONG slot, LONG channel);
    BOOL InUse() const { return m_hWnd && IsWindowVisible(); }
    BOOL IsPlaying() const { return m_playing; }
    LONG Slot() const { return m_slot; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    CStatic m_play;
    std::unique_ptr<CPreviewPlay> m_player;
    LONG m_slot = -1, m_channel = -1, m_streamSlot = -1;
    BOOL m_playing = FALSE;
};

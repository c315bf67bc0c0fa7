// The button bar of a live preview pane as the pane and the panel drive it: the bar window over the
// selected pane (a child of the panel), joined to the pane of its number in the live view's table.
#pragma once

#include "liveview/widgets/campane.h"
#include "liveview/widgets/liveapp.h"

class CDlgPrwPane;

class CPaneButtonBar : public IPaneButtonBar, public CCamPaneHost {
public:
    explicit CPaneButtonBar(CWnd* panel);
    ~CPaneButtonBar() override;

    // IPaneButtonBar
    CWnd* BarWnd() override { return &m_bar; }
    void SetPaneNumber(int pane) override { m_bar.m_nPane = pane; }
    void SetTitle(const char* title) override;
    void SetCamera(LONG device, LONG channel) override;
    void UpdateButtons(BOOL showing) override { m_bar.UpdateButtons(showing); }
    void EnablePtzButton(BOOL enable) override { m_bar.EnablePtzButton(enable); }
    void EnableRecSnapButtons(BOOL enable) override { m_bar.EnableRecSnapButtons(enable); }
    void DisablePtz(BOOL disable) override { m_bar.DisablePtz(disable); }
    void SetRecordFace(BOOL recording) override;
    void ResetZoomFace() override;
    BOOL IsExtracting() override { return m_bar.m_bExtracting != 0; }
    BOOL IsClipOpen() override { return m_bar.m_bPlayRow; }
    void CancelExtract() override { m_bar.CancelExtraction(); }
    const char* ClipFile() override { return m_bar.m_strClipFile; }
    void ClearClipFile() override { m_bar.m_strClipFile.Empty(); }
    void PauseClip() override { m_bar.PauseClip(); }

    // Ends the pane's instant playback when the user may not play its camera back; live video
    // comes back only when the user may watch it.
    void EndUnplayableClip(CLiveServices& services);

    // CCamPaneHost
    CWnd* PaneWnd() override;
    CWnd* VideoWnd() override;
    void StopPreview(int device, int channel) override;
    BOOL IsCurrentPane() override { return m_bar.m_nPane == LiveApp().m_nCurPane; }
    BOOL OpenClip(LPCSTR path, CDlgCamPane*) override;

    CDlgCamPane& Bar() { return m_bar; }

private:
    CDlgPrwPane* Pane();
    CDlgCamPane m_bar;
};

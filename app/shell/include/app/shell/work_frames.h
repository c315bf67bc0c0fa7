// The working frames docked in the main frame's tab bar: main console (the live view's CPrimView),
// secondary preview, playback, e-map, configuration and TV wall. Each is a skinned frame with its tab
// pictures; the frames other than the main console carry the docked flag that the view commands set.
#pragma once

#include "config/system/cfg_center.h"
#include "liveview/page/primview.h"
#include "emap/ui/emap_frame.h"
#include "playback/page/playback_dlg.h"
#include "liveview/second/secview_frame.h"
#include "tvwall/ui/wall_frame.h"
#include "ui/frameui.h"

class CWorkFrame : public CFrameUI {
public:
    explicit CWorkFrame(int kind) : m_kind(kind) {}
    int Kind() const { return m_kind; }
    // The empty client area in the frames' background colour.
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    int m_kind;
};

// The docked flag of a frame (null for the main console, which has none).
LONG* DockedFlag(CFrameUI* frame);

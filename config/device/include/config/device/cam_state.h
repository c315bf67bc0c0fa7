// The state window of the station (template 207): every configured camera with its connection,
// recording, motion, video-loss and tamper state, every alarm input with its alarm and switch
// state, every alarm output with its state. Refreshed every 2 s and kept current by the engine's
// notifications; a click switches a network alarm output, or flips a network input's switch flag.
#pragma once

#include "core/nvr_records.h"
#include "engine/config_limits.h"
#include "ui/skinscroll.h"

class CDlgCamState : public CDialog {
public:
    enum {
        IDD = 207,
        IDC_CAMERA_CAPTION = 1383,
        IDC_CAMERAS = 1195,
        IDC_INPUT_CAPTION = 1384,
        IDC_INPUTS = 1331,
        IDC_OUTPUT_CAPTION = 1385,
        IDC_OUTPUTS = 1334,
        IDT_REFRESH = 1103,
    };
    // Notifications a host forwards to the window.
    enum {
        WM_INPUT_ADDED = 1145,
        WM_INPUT_REMOVED = 1146,
        WM_CAMERA_REMOVED = 1147,
        WM_CAMERA_ADDED = 1149,
        WM_OUTPUT_ADDED = 1150,
        WM_OUTPUT_REMOVED = 1151,
        WM_ALARM_BEGIN = 1152,
        WM_ALARM_END = 1153,
    };
    // Images of the camera list, the alarm input list and the alarm output list.
    enum CameraImage {
        kConnected,
        kNotConnected,
        kMotion,
        kNoMotion,
        kVideoLost,
        kVideoPresent,
        kRecording,
        kNotRecording,
        kTamper,
        kNoTamper
    };
    enum InputImage {
        kInput,
        kInputOff,
        kInputIdle,
        kInputOneLamp,
        kInputTwoLamps,
        kInputAlarm,
        kSwitchOff,
        kSwitchOn
    };
    enum OutputImage { kOutput, kOutputOff, kOutputSwitchOff, kOutputSwitchOn };

    explicit CDlgCamState(CWnd* parent = nullptr);
    ~CDlgCamState() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // One refresh, as the 2-second timer does it.
    void Refresh();
    // The image of a row's column (-1 when the row or column is not there).
    static int ImageAt(CListCtrl& list, int row, int column);

    // The device calls, replaced by tests.
    static int (*s_pfnGetAlarmOut)(LONG login, BYTE* states4);
    static int (*s_pfnSetAlarmOut)(LONG index, BOOL on);

    CListCtrl m_listCamera, m_listAlarmIn, m_listAlarmOut;
    BOOL m_bConnected[MAX_DEV_SLOTS]{};
    BOOL m_bRecording[MAX_DEV_SLOTS]{};
    BOOL m_bAlarmInActive[MAX_ALARM_INPUTS]{};
    BOOL m_bAlarmOutOn[MAX_ALARM_OUTPUTS]{};

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    afx_msg void OnClickAlarmInList(NMHDR* nm, LRESULT* result);
    afx_msg void OnClickAlarmOutList(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnCameraAdded(WPARAM slot, LPARAM camera);
    afx_msg LRESULT OnCameraRemoved(WPARAM slot, LPARAM camera);
    afx_msg LRESULT OnInputAdded(WPARAM, LPARAM index);
    afx_msg LRESULT OnInputRemoved(WPARAM, LPARAM index);
    afx_msg LRESULT OnOutputAdded(WPARAM, LPARAM index);
    afx_msg LRESULT OnOutputRemoved(WPARAM, LPARAM index);
    afx_msg LRESULT OnAlarmBegin(WPARAM, LPARAM key);
    afx_msg LRESULT OnAlarmEnd(WPARAM, LPARAM key);
    DECLARE_MESSAGE_MAP()

private:
    void AddCamera(const NvrDevRecord& d, int slot, int camera);
    void AddInput(int index);
    void AddOutput(int index);
    void Alarm(LPARAM key, bool begin);
    CImageList m_imgCamera, m_imgAlarmIn, m_imgAlarmOut;
    CSkinScrollWnd* m_scroll[3]{};
    CRITICAL_SECTION m_lockLists;
    CBrush m_brush;
};

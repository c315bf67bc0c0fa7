// The e-map's top-level frame (a tab of the main frame or a floating window) holding the main
// dialog, and its entry for alarms: the engine's alarm linkage reaches it through
// CEmapAlarmForward, which carries each e-map mark to the frame's thread.
#pragma once

#include "emap/ui/emap_dialog.h"
#include "engine/alarm.h"
#include "ui/frameui.h"

#include <atomic>

enum : UINT { EMAP_WM_ALARM = 0xFBB }; // lparam: new EMAP_ALARM_INFO, deleted by the frame

class CEmapFrame : public CFrameUI {
public:
    CEmapFrame();
    ~CEmapFrame() override;
    // On the UI thread: raises the e-map and makes the elements of the alarm's source flash; false
    // when the alarm does not concern the e-map (no dialog, no map, no element, other kind).
    BOOL OnEmapAlarm(LONG kind, LONG source, LONG channel, const EMAP_ALARM_INFO* info);
    // 0 hides the live pop-ups, 1 closes them, 2 shows again those in use.
    virtual void ShowPreviewWnds(int mode);
    CEmapNew& Dialog() { return m_dialog; }
    LONG m_bDocked = 0;
    // The application shows the frame's tab (or brings the floating frame to the front).
    static void (*s_pfnRaise)(CEmapFrame* frame);
    // Whether the logged-in user holds the e-map right (null: the e-map is open to everyone).
    static BOOL (*s_pfnEditRight)();
    // Without the right the dialog shows the maps and their alarms but takes no input, and an edit
    // the last user left open ends, its positions kept; with it the dialog takes input again.
    void ApplyEditRight();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg LRESULT OnAlarmMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CEmapNew m_dialog;
    BOOL m_created = FALSE;
};

// The alarm services the program installs in the engine: e-map marks are posted to the e-map
// frame's window; everything else goes to the inner services when there are some.
class CEmapAlarmForward : public IAlarmServices {
public:
    explicit CEmapAlarmForward(IAlarmServices* inner = nullptr) : m_inner(inner) {}
    void SetInner(IAlarmServices* inner) { m_inner = inner; }
    void SetFrameWindow(HWND frame) { m_frame.store(frame); }

    void EmapAlarm(LONG kind, LONG index, LONG channel, const StoredOleTime& time) override;
    void PostMail(const AlarmMailItem& item) override;
    int SendTestMail(const MailInfoRecord& settings) override;
    bool SmsReady() override;
    void QueueSms(const char* phone, const char* text) override;
    void UploadAlarm(const AlarmCentreEvent& event) override;
    void StartAlarmUpload(DWORD address, DWORD port) override;
    void StopAlarmUpload() override;
    bool StartSms(const SysEquipRecord& equipment) override;
    void StopSms() override;

private:
    IAlarmServices* m_inner;
    std::atomic<HWND> m_frame{nullptr};
};

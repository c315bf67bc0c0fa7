// The camera tree of the live view page: a tree grid (control 1567) with the root "摄像机", the
// analog-channel branch, the IP-channel branch and the group branch, a camera row per device slot
// and a row per preview group. Every second it shows which network cameras stream, by which cause
// they record and whether they have an alarm. A double click puts a camera into the current pane or
// shows a branch or a group; dragging a row hands its value to a pane in the private camera drag
// format; a right click opens the preview and record menu.
//
// Only cameras the current user may watch are listed (ApplyRightsToTree follows a user change);
// cameras of disabled devices are listed greyed and cannot be selected or started.
//
// The tree reads the application through CCameraTreeSource and reaches the panels and panes through
// CCameraTreeHost, both supplied by the live page.
#pragma once

#include "liveview/widgets/camera_drag.h"
#include "ui/supergrid.h"

#include <map>

enum : UINT {
    IDC_CAMERA_TREE = 1567,
    TIMER_CAMERA_STATUS = 1057,
    IDR_CAMERA_MENU = 955,
    ID_CAMERA_PREVIEW = 32928,
    ID_CAMERA_RECORD = 32929,
    // Posted to a panel.
    WM_PANEL_SHOW_GROUPS = 0x475,
    WM_PANEL_SHOW_ANALOG = 0x690,
    WM_PANEL_SHOW_IP = 0x691,
    WM_PANEL_SHOW_CAMERA = 0x692,
};

// Image list indexes.
enum CameraTreeImage {
    CAM_IMG_ONLINE = 0,
    CAM_IMG_OFFLINE = 1,
    CAM_IMG_GROUPS = 2,
    CAM_IMG_GROUP_FLAGGED = 3,
    CAM_IMG_GROUP = 4,
    CAM_IMG_ALARM_BIT0 = 5,
    CAM_IMG_ALARM_OTHER = 7,
    CAM_IMG_RECORD_MANUAL = 9,
    CAM_IMG_ALARM_BIT1 = 11,
    CAM_IMG_DISABLED = 14,
    CAM_IMG_RECORD_SCHEDULE = 15,
    CAM_IMG_RECORD_MOTION = 16,
    CAM_IMG_RECORD_ALARM = 17,
};
// The record icon of a record type (1 schedule, 2 motion, 4 manual, 8 alarm); -1 for others.
int RecordTypeImage(LONG type);
// The alarm icon of a camera's alarm bits: bit 0, else bit 1, else the other icon; -1 for none.
int AlarmBitsImage(LONG bits);

// One device slot as the tree shows it.
struct CameraSlotView {
    BOOL used = FALSE;
    BOOL local = FALSE; // a capture-card channel of the PC
    BOOL disabled = FALSE;
    int cameras = 0;
    CString name;
    BOOL connected = FALSE; // the main stream delivers data
    BOOL recordOn = FALSE;
    LONG alarmBits = 0;
};
struct GroupView {
    BOOL used = FALSE;
    BOOL flag = FALSE;
    CString name;
};

// What the tree reads of the application.
class CCameraTreeSource {
public:
    virtual ~CCameraTreeSource() = default;
    virtual int AnalogChannels() = 0;
    virtual int IpChannels() = 0;
    virtual int GroupCount() = 0;
    virtual CameraSlotView Slot(int device) = 0;
    virtual GroupView Group(int index) = 0;
};

// What the tree reaches of the live page: the panels and their panes.
class CCameraTreeHost {
public:
    virtual ~CCameraTreeHost() = default;
    // Posts to the main view's panel, or the second monitor's (nothing when it does not exist).
    virtual void PostToPanel(BOOL second, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int CurrentPane() = 0;
    // Every pane of both panels that shows the camera stops it.
    virtual void StopCameraInPanes(int device, int camera) = 0;
    virtual void RenameInPanes(int device, int camera, const CString& name) = 0;
    // The camera is shown in a pane of the main panel's current layout.
    virtual BOOL IsShown(int device, int camera) = 0;
    // The menu's preview command: stops the camera where it is shown, else starts it in the current
    // pane.
    virtual void TogglePreview(int device, int camera) = 0;
    // Removes the device from the camera slots of every flagged preview group in use.
    virtual void RemoveFromGroups(int device) = 0;
    // Starts the device's camera 0 in the first pane of the main panel's layout that shows nothing;
    // FALSE when every pane shows a camera.
    virtual BOOL StartInFreePane(int device) { return FALSE; }
};

class CCameraTree : public CSuperGridCtrl {
public:
    CCameraTree();
    ~CCameraTree() override;

    // Columns, images and rows; FALSE when a row could not be made.
    BOOL Init(CCameraTreeSource* source, CCameraTreeHost* host);
    BOOL Build();
    void AddCamera(int device, int camera);
    // The branch labels count the channels in use again.
    void CountBranches();
    void DeleteCamera(int device, int camera);
    BOOL OnCameraRenamed(int device);
    void OnCameraDisabled(int device);
    void ApplyRightsToTree();
    int OnSetGroup_NewGroup(int group);
    int OnAddCameraToView(int group);
    int OnDeleteGroup(int group);
    // One status refresh (timer 1057); TRUE when a row changed.
    BOOL RefreshStatus();
    // What a double click on the row does.
    void ActivateRow(int row);
    void OnSelectCurrentCamera(int device, BOOL local);
    // The preview and record menu's states for a camera row: checked and enabled per item.
    void MenuStates(int device, BOOL* shown, BOOL* canPreview, BOOL* recording, BOOL* canRecord);
    void RunMenuCommand(UINT command, int device, int camera);
    // A camera waiting for a free pane: started at once when a pane is free, else remembered (once
    // per device, and not when a pane shows it already).
    void QueueCamera(DWORD value, int device);
    // The device of a remembered camera (removed from the waiting ones), -1 when none waits.
    int PopQueuedCamera();

    // The node of a camera (under the branch of its kind) or of a group; null when absent.
    CTreeNode* FindCamera(int device, int camera);
    CTreeNode* FindGroup(int group);

    // The row tooltip (the page's rich tip): the row's first-column text, placed below the row's label.
    CString RowTipText(int row);
    CPoint RowTipPlace(int row); // screen coordinates
    // The row whose icon, label or state icon lies under a point of the client area; -1 when none.
    int TipRowAt(CPoint client);

    CTreeNode* m_pAnalogRoot = nullptr;
    CTreeNode* m_pIpRoot = nullptr;
    CTreeNode* m_pGroupRoot = nullptr;
    CImageList m_imgCamera;
    CRITICAL_SECTION m_csCameraTree;
    int m_online[kCameraItemSlots] = {};
    int m_recordIcon[kCameraItemSlots] = {};
    LONG m_recordType[kCameraItemSlots] = {};
    LONG m_alarm[kCameraItemSlots] = {};

protected:
    afx_msg void OnBeginDragRow(NMHDR* nm, LRESULT* result);
    afx_msg void OnDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    CTreeNode* MakeBranch(CTreeNode** branch, UINT textId, int count, int image, int kind);
    CTreeNode* InsertCameraRow(int device, int camera, int image);
    BOOL MayWatch(int device);
    void ResetCaches(int device);
    void RemoveNode(CTreeNode* node);
    void SetRowLook(CTreeNode* node, BOOL locked);
    int HitRow(CPoint client);

    CCameraTreeSource* m_source = nullptr;
    CCameraTreeHost* m_host = nullptr;
    std::map<int, DWORD> m_waitingCameras; // device slot -> row value
};

// The tree's view of the application object and the engine.
class CAppCameraSource : public CCameraTreeSource {
public:
    int AnalogChannels() override;
    int IpChannels() override;
    int GroupCount() override;
    CameraSlotView Slot(int device) override;
    GroupView Group(int index) override;
};

// The alarm-output tree of the live view page: a check-box tree (control 1487) with the root
// "报警输出开/关" and one row per configured alarm output, ticked while it is on. Ticking a row switches its
// output on, unticking switches it off (a failed switch-off leaves it ticked with the "on" icon), ticking the
// root switches every output; the engine's reports of outputs switched by the relay linkage follow.
#pragma once

#include "ui/trees.h"

enum : UINT {
    IDC_ALARMOUT_TREE = 1487,
    IDS_ALARMOUT_ROOT = 4007,
    IDS_ALARMOUT_DEFAULT_NAME = 3398, // "报警输出%02d": an output's default name without its address
    IDB_ALARMOUT_STATES = 940,
    // Posted by the engine: wParam the output, lParam 3 switched on, 1 switched off.
    WM_ALARMOUT_STATE = 0x69E,
    // Posted by the main window when the outputs were reconfigured.
    WM_ALARMOUT_RECONFIGURED = 0x49E,
};
inline constexpr int kAlarmOutputs = 96;
// Images: the root, an output that is off, one that is on.
enum { ALARMOUT_IMG_ROOT = 5, ALARMOUT_IMG_OFF = 6, ALARMOUT_IMG_ON = 4 };

// The configured outputs: TRUE with the name when output `index` is in use.
class CAlarmOutSource {
public:
    virtual ~CAlarmOutSource() = default;
    virtual BOOL Output(int index, CString* name) = 0;
    // TRUE while the output is on, as the station last switched it.
    virtual BOOL IsOn(int index) = 0;
};
// The outputs of the application object.
class CAppAlarmOutSource : public CAlarmOutSource {
public:
    BOOL Output(int index, CString* name) override;
    BOOL IsOn(int index) override;
};

// The name a row shows: an output that keeps the default name it was added with ("[address]" and the
// Chinese "alarm output NN", whatever the language) is named in the language's own words; a name the
// operator gave stays as it is.
CString AlarmOutputShownName(const CString& stored);

class CAlarmOutTree : public CNotifyTreeCtrl {
public:
    CAlarmOutTree();
    ~CAlarmOutTree() override;

    // Image lists and rows.
    void Init(CAlarmOutSource* source);
    void BuildAlarmOutTree();
    // A box changed (item data of the row, -1 for the root): switch the outputs.
    LRESULT OnSetAlarmOut(int data);
    // The engine switched an output: 3 on, 1 off.
    LRESULT OnAlarmOutState(int index, int state);

    HTREEITEM FindOutput(int index);

    CImageList m_imgAlarmOut;
    CImageList m_imgAlarmOutState;
    CRITICAL_SECTION m_csAlarmOutTree;
    HTREEITEM m_hRoot = nullptr;

protected:
    void ShowState(HTREEITEM item, BOOL on);
    CAlarmOutSource* m_source = nullptr;
};

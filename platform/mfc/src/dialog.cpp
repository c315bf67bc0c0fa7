/*
 * Moves values between a window's controls and program variables, and runs dialogs. UpdateData
 * gives DoDataExchange a CDataExchange; the DDX functions then copy in the direction of
 * m_bSaveAndValidate, and the DDV functions test what was just read. A failed check throws through
 * CDataExchange::Fail, and UpdateData returns the focus to the control recorded last, so a DDV
 * call has to follow the DDX call of its control. CDialog fills its controls on WM_INITDIALOG and
 * reads them back on OK; DoModal runs its own message loop until EndDialog sets m_ended.
 */
#include "platform/mfc/dialog.h"

#include "platform/mfc/app.h"
#include "platform/mfc/controls.h"

#include "platform/gui/modal.h"
#include "platform/gui/texts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// CWnd data exchange

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        // Variables are written as the calls run and nothing is rolled back, so after a FALSE
        // result the fields exchanged before the failing one already hold the new input.
        DoDataExchange(&dx);
        return TRUE;
    } catch (const CUserException&) {
        // The check has told the user; back to the control that failed.
        if (HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(dx.m_idLastControl))) {
            ::SetFocus(control);
            if (dx.m_bEditLastControl)
                ::SendMessage(control, EM_SETSEL, 0, -1);
        }
        return FALSE;
    }
}

int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id) {
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            return id;
    }
    return 0;
}

// CDataExchange

HWND CDataExchange::PrepareCtrl(int id) {
    // Null when the dialog has no such control; DDX_Radio and DDX_Control test for that. The id is
    // recorded in either case, and both UpdateData and DDV_MaxChars go by it.
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears the flag; the other way round a rejected edit field
    // would get the focus without its text selected.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    throw CUserException();
}

namespace {

CString ControlText(HWND control) {
    CString text;
    const int length = ::GetWindowTextLength(control);
    ::GetWindowText(control, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
    return text;
}

// Reads a whole number of the control (spaces around allowed); false when it is not one or out of range.
bool ReadInteger(HWND control, long long minValue, long long maxValue, long long* value) {
    CString text = ControlText(control);
    text.Trim();
    if (text.IsEmpty())
        return false;
    char* end = nullptr;
    errno = 0;
    // strtoll stops at the first character it cannot use, so "12a" leaves end at the 'a' and is
    // refused. A number too large for long long sets errno, which is why errno is cleared first.
    // With the limits 0 and 255, " 42 " is trimmed and gives 42, while "300" and "-1" give false.
    const long long v = std::strtoll(text.GetString(), &end, 10);
    if (errno != 0 || *end != '\0' || v < minValue || v > maxValue)
        return false;
    *value = v;
    return true;
}

bool ReadReal(HWND control, double* value) {
    CString text = ControlText(control);
    text.Trim();
    if (text.IsEmpty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.GetString(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void Tell(LPCSTR text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Shared by the integer overloads of DDX_Text: T supplies the accepted range, the message and the
// print format. For BYTE the range is 0 to 255, so "300" leads to the EnterPositiveInteger message
// and Fail, and value keeps its old content.
template <typename T> void ExchangeInteger(CDataExchange* dx, int id, T& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long v = 0;
        if (!ReadInteger(control, static_cast<long long>(std::numeric_limits<T>::min()),
                         static_cast<long long>(std::numeric_limits<T>::max()), &v)) {
            Tell(gui::BuiltInText(std::numeric_limits<T>::is_signed ? gui::BuiltIn::EnterInteger
                                                                    : gui::BuiltIn::EnterPositiveInteger));
            dx->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char text[32];
        if constexpr (std::numeric_limits<T>::is_signed) {
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        } else {
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
        }
        ::SetWindowText(control, text);
    }
}

template <typename T> void ExchangeReal(CDataExchange* dx, int id, T& value, int digits) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double v = 0;
        // The text is read as double even for a float, so the size is compared before narrowing:
        // 1e39 is a valid double but lies above the float maximum of about 3.4e38.
        if (!ReadReal(control, &v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
            Tell(gui::BuiltInText(gui::BuiltIn::EnterNumber));
            dx->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char text[64];
        // digits counts significant digits and keeps conversion noise out of the control: the
        // float 0.1 widened to double prints as 0.1 with the 7 digits used for float, but would
        // print as 0.100000001490116 with 15.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        ::SetWindowText(control, text);
    }
}

// Tests a value that DDX has already stored, both limits included. A value out of range therefore
// stays in its variable although UpdateData returns FALSE.
template <typename T> void CheckRange(CDataExchange* dx, T value, T minValue, T maxValue) {
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString text;
    if constexpr (std::is_floating_point_v<T>) {
        text.Format(gui::BuiltInText(gui::BuiltIn::EnterNumberBetween), static_cast<double>(minValue),
                    static_cast<double>(maxValue));
    } else {
        text.Format(gui::BuiltInText(gui::BuiltIn::EnterIntegerBetween), static_cast<long long>(minValue),
                    static_cast<long long>(maxValue));
    }
    Tell(text);
    dx->Fail();
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = ControlText(control);
    } else {
        ::SetWindowText(control, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, LPSTR value, int size) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        ::GetWindowText(control, value, size);
    } else {
        ::SetWindowText(control, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    ExchangeInteger(dx, id, value);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    ExchangeInteger(dx, id, value);
}
void DDX_Text(CDataExchange* dx, int id, long& value) {
    ExchangeInteger(dx, id, value);
}
void DDX_Text(CDataExchange* dx, int id, short& value) {
    ExchangeInteger(dx, id, value);
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
    ExchangeInteger(dx, id, value);
}
void DDX_Text(CDataExchange* dx, int id, float& value) {
    ExchangeReal(dx, id, value, 7);
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
    ExchangeReal(dx, id, value, 15);
}

namespace {
// A number the control keeps: read with one message, written (as wParam, or lParam for sliders) with another.
void ExchangeValue(CDataExchange* dx, int id, int& value, UINT get, UINT set, bool setInLParam = false) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessage(control, get, 0, 0));
    } else if (setInLParam) {
        ::SendMessage(control, set, TRUE, value);
    } else {
        ::SendMessage(control, set, static_cast<WPARAM>(value), 0);
    }
}
} // namespace

void DDX_Check(CDataExchange* dx, int id, int& value) {
    ExchangeValue(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

// id has to name the first button of the group, because the walk goes forward from it. When
// saving, -1 remains if no button is checked; when loading, buttons that do not match are
// unchecked explicitly, as BM_SETCHECK does not clear the neighbours.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        value = -1;
    // The group runs from the first button to the next control with WS_GROUP.
    int index = 0;
    for (HWND button = control; button; button = ::GetWindow(button, GW_HWNDNEXT), ++index) {
        // The start button normally carries WS_GROUP itself, so it is left out of the test;
        // otherwise the loop would end at once.
        if (button != control && (::GetWindowLong(button, GWL_STYLE) & WS_GROUP))
            break;
        if (!(::SendMessage(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessage(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// -1 stands for no selection in both directions: CB_GETCURSEL answers CB_ERR, which is -1, and
// CB_SETCURSEL with -1 clears the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    ExchangeValue(dx, id, index, CB_GETCURSEL, CB_SETCURSEL);
}

namespace {
void ExchangeComboString(CDataExchange* dx, int id, CString& value, UINT findMessage) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const int sel = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
        if (sel != CB_ERR) {
            AfxGetListText(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, sel, value);
        } else {
            value = ControlText(control); // the edit part of a drop-down combo
        }
    } else {
        // Starting at -1 searches the list from its top. With CB_FINDSTRING a prefix is enough:
        // "Re" selects "Red".
        const LRESULT found = ::SendMessage(control, findMessage, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(value.GetString()));
        ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        // CB_SETCURSEL with CB_ERR has just cleared the selection and the edit part, so the text
        // is set after it; before it, the text would be wiped out.
        if (found == CB_ERR)
            ::SetWindowText(control, value);
    }
}
} // namespace

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    ExchangeComboString(dx, id, value, CB_FINDSTRING);
}
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
    ExchangeComboString(dx, id, value, CB_FINDSTRINGEXACT);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    ExchangeValue(dx, id, index, LB_GETCURSEL, LB_SETCURSEL);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const int sel = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
        AfxGetListText(control, LB_GETTEXTLEN, LB_GETTEXT, sel, value);
    } else {
        ::SendMessage(control, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(value.GetString()));
    }
}

// TBM_SETPOS takes the position in lParam and a redraw flag in wParam, hence the last argument.
void DDX_Slider(CDataExchange* dx, int id, int& value) {
    ExchangeValue(dx, id, value, TBM_GETPOS, TBM_SETPOS, true);
}

void DDX_IPAddress(CDataExchange* dx, int id, DWORD& address) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        ::SendMessage(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    } else {
        ::SendMessage(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
    }
}

namespace {
void ExchangeSystemTime(CDataExchange* dx, int id, SYSTEMTIME& st, bool* valid) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        *valid = ::SendMessage(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
    } else {
        ::SendMessage(control, DTM_SETSYSTEMTIME, *valid ? GDT_VALID : GDT_NONE,
                      reinterpret_cast<LPARAM>(&st));
    }
}
} // namespace

void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
    SYSTEMTIME st{};
    // When saving, the || stops before GetAsSystemTime and the old value is not converted. When
    // loading, a time that cannot be converted is sent as GDT_NONE.
    bool valid = dx->m_bSaveAndValidate || value.GetAsSystemTime(st);
    ExchangeSystemTime(dx, id, st, &valid);
    if (dx->m_bSaveAndValidate)
        value = valid ? CTime(st) : CTime();
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
    SYSTEMTIME st{};
    bool valid =
        dx->m_bSaveAndValidate || (value.GetStatus() == COleDateTime::valid && value.GetAsSystemTime(st));
    ExchangeSystemTime(dx, id, st, &valid);
    if (dx->m_bSaveAndValidate) {
        if (valid) {
            value = st;
        } else {
            value.SetStatus(COleDateTime::null);
        }
    }
}

// Ties an object to its control once, in whichever direction the first exchange runs; later passes
// see m_hWnd and return, which avoids subclassing twice. A missing control or a failed
// SubclassWindow ends the pass through Fail, without a message.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd)
        return;
    HWND item = dx->PrepareCtrl(id);
    if (!item || !control.SubclassWindow(item))
        dx->Fail();
}

void DDV_MinMaxInt(CDataExchange* dx, int v, int lo, int hi) {
    CheckRange(dx, v, lo, hi);
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT v, UINT lo, UINT hi) {
    CheckRange(dx, v, lo, hi);
}
void DDV_MinMaxLong(CDataExchange* dx, long v, long lo, long hi) {
    CheckRange(dx, v, lo, hi);
}
void DDV_MinMaxDWord(CDataExchange* dx, DWORD v, DWORD lo, DWORD hi) {
    CheckRange(dx, static_cast<unsigned long>(v), static_cast<unsigned long>(lo),
               static_cast<unsigned long>(hi));
}
void DDV_MinMaxShort(CDataExchange* dx, short v, short lo, short hi) {
    CheckRange(dx, static_cast<int>(v), static_cast<int>(lo), static_cast<int>(hi));
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE v, BYTE lo, BYTE hi) {
    CheckRange(dx, static_cast<UINT>(v), static_cast<UINT>(lo), static_cast<UINT>(hi));
}
void DDV_MinMaxFloat(CDataExchange* dx, float v, float lo, float hi) {
    CheckRange(dx, v, lo, hi);
}
void DDV_MinMaxDouble(CDataExchange* dx, double v, double lo, double hi) {
    CheckRange(dx, v, lo, hi);
}

// When loading it limits what can be typed, when saving it checks the length of the text read. The
// control is the one prepared last, so the call belongs directly after the DDX_Text of the same
// field.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
    if (!dx->m_bSaveAndValidate) {
        if (HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, static_cast<int>(dx->m_idLastControl))) {
            ::SendMessage(control, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
        }
        return;
    }
    if (value.GetLength() > maxChars) {
        CString text;
        text.Format(gui::BuiltInText(gui::BuiltIn::EnterAtMost), maxChars);
        Tell(text);
        dx->Fail();
    }
}

// CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    if (m_hWnd)
        DestroyWindow();
}

const DLGTEMPLATE* CDialog::FindTemplate(LPCSTR name) {
    if (!name)
        return nullptr;
    if (const DLGTEMPLATE* t = gui::FindDialogResource(AfxGetResourceHandle(), name))
        return t;
    return gui::FindDialogResource(nullptr, name);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    if (IS_INTRESOURCE(templateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    return CreateIndirect(FindTemplate(templateName), parent);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent) {
    if (!dialogTemplate)
        return FALSE;
    if (parent)
        m_pParentWnd = parent;
    // Cleared before the window exists: OnInitDialog runs during the creation and may call
    // EndDialog, and DoModal relies on m_ended keeping that.
    m_ended = false;
    // No dialog procedure is passed, so the hook is what ties the new window to this object in
    // time for WM_INITDIALOG. The previous hook target is handed back afterwards, which allows
    // nested creations.
    CWnd* const outer = AfxHookWindowCreate(this);
    HWND hwnd = ::CreateDialogIndirectParam(AfxGetInstanceHandle(), dialogTemplate, AfxSafeHwnd(m_pParentWnd),
                                            nullptr, 0);
    AfxUnhookWindowCreate(outer);
    if (!hwnd) {
        if (m_hWnd)
            Detach();
        return FALSE;
    }
    return m_hWnd == hwnd;
}

// Keeps the pointer without copying the template, which must therefore stay valid until DoModal
// has run; DoModal prefers it to the template name.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent) {
    m_lpDialogTemplate = dialogTemplate;
    if (parent)
        m_pParentWnd = parent;
    return dialogTemplate != nullptr;
}

// Returns the value given to EndDialog, or -1 when none came: no template, a failed creation or a
// quit message.
INT_PTR CDialog::DoModal() {
    const DLGTEMPLATE* found = m_lpDialogTemplate ? m_lpDialogTemplate : FindTemplate(m_lpszTemplateName);
    if (!found)
        return -1;
    // Created hidden as a top-level window owned by the owner's top-level window, shown once set up.
    DLGTEMPLATE hidden = *found;
    hidden.style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    HWND parent = AfxSafeHwnd(m_pParentWnd);
    if (!parent)
        parent = AfxSafeHwnd(AfxGetMainWnd());
    HWND owner = gui::ModalOwner(parent);
    // An owner that is already disabled, for instance by an outer modal dialog, is left alone here
    // and also at the end.
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);

    const HWND activeBefore = ::GetActiveWindow();
    m_modal = true;
    m_nModalResult = -1;
    CWnd* const savedParent = m_pParentWnd;
    // CreateIndirect takes its parent from m_pParentWnd, so the computed owner stands in there
    // during the creation and the caller's parent is put back afterwards.
    m_pParentWnd = owner ? CWnd::FromHandle(owner) : nullptr;
    const BOOL created = CreateIndirect(&hidden, nullptr);
    m_pParentWnd = savedParent;

    if (created && !m_ended) {
        ::ShowWindow(m_hWnd, SW_SHOW);
        ::UpdateWindow(m_hWnd);
        HWND focus = ::GetFocus();
        if (!focus || !::IsChild(m_hWnd, focus))
            ::SendMessage(m_hWnd, WM_SETFOCUS, 0, 0);
        CWinThread* thread = AfxGetThread();
        MSG msg;
        while (m_hWnd && !m_ended) {
            if (!::GetMessage(&msg, nullptr, 0, 0)) {
                ::PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
                break;
            }
            const BOOL taken =
                thread ? thread->PreTranslateMessage(&msg) : CWnd::WalkPreTranslateTree(nullptr, &msg);
            if (!taken) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        }
    }
    // The owner is enabled before the dialog is hidden: while it is disabled the system cannot
    // activate it and would pick another window, perhaps of another program.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
        gui::ActivateAfterModal(activeBefore, m_hWnd, owner);
        DestroyWindow();
    }
    m_modal = false;
    return m_nModalResult;
}

// Records the result and ends the loop in DoModal, without destroying the window. A modal dialog
// is hidden by DoModal after its owner is enabled; a modeless one is hidden here and lives on
// until DestroyWindow.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_ended = true;
    if (!m_hWnd)
        return;
    ::EndDialog(m_hWnd, result);
    if (!m_modal)
        ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Keys of the dialog and its controls: Tab, arrows, Enter and Esc work the dialog.
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_hWnd)
        return FALSE;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    // TRUE means that IsDialogMessage has already processed the message, so the caller must not
    // translate or dispatch it again.
    return ::IsDialogMessage(m_hWnd, msg);
}

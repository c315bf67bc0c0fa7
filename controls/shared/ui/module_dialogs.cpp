/*
 * Builds the modules' dialogs in memory from a set of texts instead of from resource scripts, and
 * runs the shell's folder browser. A derived constructor passes the texts to CModuleDialog, adds
 * its controls with Item and finishes with Build; only then can DoModal or CreateModeless show the
 * dialog. The template holds bare pointers into the dialog object, so that object must outlive its
 * window. The property frame also owns its page and creates it while it initialises itself.
 */
#include "controls/shared/ui/module_dialogs.h"

#include "platform/gui/commdlg.h"

namespace ctl {

ModuleDialogTexts MakeModuleDialogTexts(const std::string& name, bool chinese) {
    ModuleDialogTexts t;
    if (chinese) {
        // 关于 %s 控件 / %s ActiveX 控件，1.0 版 / 网页客户端控件 / 确定 取消 应用 / 常规 / %s 控件属性
        t.aboutCaption = "\xB9\xD8\xD3\xDA " + name + " \xBF\xD8\xBC\xFE";
        // The literal is split before "1.0" because a hex escape takes every hex digit that
        // follows: joined, \xAC would swallow the 1.
        t.aboutName = name + " ActiveX \xBF\xD8\xBC\xFE\xA3\xAC"
                             "1.0 \xB0\xE6";
        t.aboutNote = "\xCD\xF8\xD2\xB3\xBF\xCD\xBB\xA7\xB6\xCB\xBF\xD8\xBC\xFE";
        t.ok = "\xC8\xB7\xB6\xA8";
        t.cancel = "\xC8\xA1\xCF\xFB";
        t.apply = "\xD3\xA6\xD3\xC3";
        t.pageCaption = "\xB3\xA3\xB9\xE6";
        // 此控件没有可在此处设置的属性。
        t.placeholder =
            "\xB4\xCB\xBF\xD8\xBC\xFE\xC3\xBB\xD3\xD0\xBF\xC9\xD4\xDA\xB4\xCB\xB4\xA6\xC9\xE8\xD6\xC3"
            "\xB5\xC4\xCA\xF4\xD0\xD4\xA1\xA3";
        t.sheetCaption = name + " \xBF\xD8\xBC\xFE\xCA\xF4\xD0\xD4";
    } else {
        t.aboutCaption = "About " + name + " Control";
        t.aboutName = name + " ActiveX Control, Version 1.0";
        t.aboutNote = "Web client control";
        t.ok = "OK";
        t.cancel = "Cancel";
        t.apply = "&Apply";
        t.pageCaption = "General";
        t.placeholder = "This control has no properties to set here.";
        t.sheetCaption = name + " Control Properties";
    }
    return t;
}

CModuleDialog::CModuleDialog(ModuleDialogTexts texts, CWnd* parent) : m_texts(std::move(texts)) {
    m_pParentWnd = parent;
    // Short texts can lie inside the std::string itself, so moving the strings would leave the
    // stored c_str() pointers dangling. The largest dialog here, the property frame, uses 5 of the
    // 16 places: four items and the caption.
    m_strings.reserve(16); // the template points into these texts: no reallocation
}

// Must follow the last Item call: it records the address and count of m_items as they are now, so
// a later item would not be counted and could move the array.
void CModuleDialog::Build(WORD id, const std::string& caption, DWORD style, short cx, short cy) {
    m_strings.push_back(caption);
    m_template = DLGTEMPLATE{};
    m_template.id = id;
    m_template.style = style | DS_SETFONT;
    m_template.cx = cx;
    m_template.cy = cy;
    m_template.caption = m_strings.back().c_str();
    m_template.pointSize = 9;
    m_template.items = m_items.data();
    m_template.itemCount = static_cast<WORD>(m_items.size());
    InitModalIndirect(&m_template, m_pParentWnd);
}

// Keeps its own copy of the text, so the caller's string may go away. className is stored as a
// bare pointer and must stay valid, as the window class literals do.
void CModuleDialog::Item(const char* className, const std::string& text, DWORD style, short x, short y,
                         short cx, short cy, WORD id) {
    m_strings.push_back(text);
    m_items.push_back(
        {className, m_strings.back().c_str(), style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id});
}

BOOL CModuleDialog::CreateModeless(CWnd* parent) {
    // Uses the template that Build filled in the constructor; `parent` here takes the place of the
    // one given at construction.
    return CreateIndirect(&m_template, parent);
}

CControlAboutDlg::CControlAboutDlg(ModuleDialogTexts texts, CWnd* parent)
    : CModuleDialog(std::move(texts), parent) {
    // The texts are read from m_texts because the parameter has already been moved into the base.
    // SS_NOPREFIX shows an ampersand in a control's name as it is instead of underlining the next
    // letter.
    Item(WC_STATIC, m_texts.aboutName, SS_LEFT | SS_NOPREFIX, 12, 10, 160, 8, 0xFFFF);
    Item(WC_STATIC, m_texts.aboutNote, SS_LEFT | SS_NOPREFIX, 12, 25, 160, 8, 0xFFFF);
    Item(WC_BUTTON, m_texts.ok, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 176, 7, 50, 14, IDOK);
    Build(IDD, m_texts.aboutCaption, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 233, 55);
}

IMPLEMENT_DYNAMIC(CControlPropPage, CDialog)

CControlPropPage::CControlPropPage(ModuleDialogTexts texts, CWnd* parent)
    : CModuleDialog(std::move(texts), parent) {
    Item(WC_STATIC, m_texts.placeholder, SS_CENTER, 7, 25, 236, 16, IDC_PLACEHOLDER);
    // Without WS_VISIBLE the page starts hidden; the frame shows it once it has been placed.
    Build(IDD, m_texts.pageCaption, WS_CHILD, 250, 62);
}

CControlPropSheet::CControlPropSheet(ModuleDialogTexts texts, CWnd* parent,
                                     std::unique_ptr<CControlPropPage> page)
    : CModuleDialog(std::move(texts), parent), m_page(std::move(page)) {
    Item(WC_TABCONTROL, "", WS_TABSTOP, 6, 6, 262, 84, IDC_TABS);
    Item(WC_BUTTON, m_texts.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 96, 50, 14, IDOK);
    Item(WC_BUTTON, m_texts.cancel, BS_PUSHBUTTON | WS_TABSTOP, 164, 96, 50, 14, IDCANCEL);
    Item(WC_BUTTON, m_texts.apply, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 218, 96, 50, 14, IDC_APPLY);
    Build(0, m_texts.sheetCaption, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 274, 116);
}

BOOL CControlPropSheet::OnInitDialog() {
    CModuleDialog::OnInitDialog();
    CWnd* tabs = GetDlgItem(IDC_TABS);
    // TRUE leaves the first focus to the dialog manager, here and at the end.
    if (!tabs)
        return TRUE;
    TCITEM item{};
    item.mask = TCIF_TEXT;
    // The cast only satisfies the structure's type: inserting a tab reads the text and does not
    // write to it.
    item.pszText = const_cast<char*>(m_texts.pageCaption.c_str());
    ::SendMessage(tabs->m_hWnd, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    // The page fills the tab's display area.
    CRect area;
    tabs->GetWindowRect(&area);
    // The page is a child of the frame, not of the tab control, so the rectangle must be in the
    // frame's client coordinates. TCM_ADJUSTRECT with FALSE then takes the tab strip and borders
    // off it.
    ScreenToClient(&area);
    ::SendMessage(tabs->m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(static_cast<RECT*>(&area)));
    // With a null page, or one that cannot be created, the frame still opens with an empty tab.
    if (m_page && m_page->CreateModeless(this))
        m_page->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(),
                             SWP_NOZORDER | SWP_SHOWWINDOW);
    return TRUE;
}

void RunAboutBox(const ControlTable& table, void* parent, bool chinese) {
    if (!parent)
        return;
    CControlAboutDlg dialog(MakeModuleDialogTexts(table.name, chinese),
                            CWnd::FromHandle(static_cast<HWND>(parent)));
    dialog.DoModal();
}

void RunPropertySheet(const ControlTable& table, void* parent, bool chinese,
                      std::unique_ptr<CControlPropPage> (*makePage)(ModuleDialogTexts texts)) {
    if (!parent)
        return;
    const ModuleDialogTexts texts = MakeModuleDialogTexts(table.name, chinese);
    // Frame and page each get a copy of the texts. Moving them into one argument could empty them
    // for the other, as the order in which arguments are evaluated is not fixed.
    CControlPropSheet sheet(texts, CWnd::FromHandle(static_cast<HWND>(parent)), makePage(texts));
    sheet.DoModal();
}

std::string BrowseForFolder(void* parent) {
    if (!parent)
        return {};
    // The shell writes the chosen folder's display name here and expects room for MAX_PATH
    // characters; the result comes from the ID list instead.
    char name[MAX_PATH] = {};
    BROWSEINFO info{};
    info.hwndOwner = static_cast<HWND>(parent);
    info.pidlRoot = nullptr;
    info.pszDisplayName = name;
    info.lpszTitle = "";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (!chosen)
        return {};
    char path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDList(chosen, path);
    // The caller owns the returned ID list, so it is freed whether or not the conversion worked,
    // but only after the path has been read from it. A failed conversion gives "", just like a
    // cancel.
    ILFree(chosen);
    return ok ? std::string(path) : std::string();
}

} // namespace ctl

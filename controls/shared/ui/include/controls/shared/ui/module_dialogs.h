// The two windows every control module carries beside its control: the About box (dialog 1, shown
// modally by the AboutBox method) and the property page (dialog 200, "General", an empty page with a
// placeholder text, shown in a property frame by the properties verb). Texts follow the control's
// language: Chinese or English.
#pragma once

#include "controls/shared/dispatch.h"

#include "platform/mfc/mfc.h"

#include <memory>
#include <string>
#include <vector>

namespace ctl {

struct ModuleDialogTexts {
    std::string aboutCaption; // "About Livara Control"
    std::string aboutName;    // "Livara ActiveX Control, Version 1.0"
    std::string aboutNote;
    std::string ok, cancel, apply;
    std::string pageCaption;  // string 200, "General"
    std::string placeholder;  // the page's only text
    std::string sheetCaption; // "Livara Control Properties"
};
// The control's name is the module's ("Livara"); the texts are in the program's multibyte code page.
ModuleDialogTexts MakeModuleDialogTexts(const std::string& controlName, bool chinese);

// A dialog whose template is built from the texts at run time.
class CModuleDialog : public CDialog {
public:
    // Modeless, for the gallery and tests; the modal run is DoModal().
    BOOL CreateModeless(CWnd* parent);
    const ModuleDialogTexts& Texts() const { return m_texts; }

protected:
    CModuleDialog(ModuleDialogTexts texts, CWnd* parent);
    void Build(WORD id, const std::string& caption, DWORD style, short cx, short cy);
    void Item(const char* className, const std::string& text, DWORD style, short x, short y, short cx,
              short cy, WORD id);

    ModuleDialogTexts m_texts;

private:
    std::vector<std::string> m_strings; // the templates' texts, kept while the template lives
    std::vector<gui::ResourceDialogItem> m_items;
    DLGTEMPLATE m_template{};
};

// Dialog 1: the control's name and version, a note and OK.
class CControlAboutDlg : public CModuleDialog {
public:
    enum { IDD = 1 };
    CControlAboutDlg(ModuleDialogTexts texts, CWnd* parent);
};

// Dialog 200: the empty page, a child of the property frame. Each control's page class derives from
// it (`CLivaraPropPage`, ...).
class CControlPropPage : public CModuleDialog {
    DECLARE_DYNAMIC(CControlPropPage)
public:
    enum { IDD = 200, IDC_PLACEHOLDER = 1000 };
    explicit CControlPropPage(ModuleDialogTexts texts, CWnd* parent = nullptr);
};

// The property frame: one tab with the page, OK, Cancel and Apply (greyed: the page changes nothing).
class CControlPropSheet : public CModuleDialog {
public:
    enum { IDC_TABS = 1001, IDC_APPLY = 0x3021 };
    // The frame shows `page`, made with the same texts.
    CControlPropSheet(ModuleDialogTexts texts, CWnd* parent, std::unique_ptr<CControlPropPage> page);
    BOOL OnInitDialog() override;
    CControlPropPage& Page() { return *m_page; }

private:
    std::unique_ptr<CControlPropPage> m_page;
};

// Modal over the host's window `parent`; nothing without one. Each control's AboutBox and
// ShowPropertyPages call these with its table, language and (for the frame) its page class.
void RunAboutBox(const ControlTable& table, void* parent, bool chinese);
void RunPropertySheet(const ControlTable& table, void* parent, bool chinese,
                      std::unique_ptr<CControlPropPage> (*makePage)(ModuleDialogTexts texts));
template <class Page> void RunPropertyPages(const ControlTable& table, void* parent, bool chinese) {
    RunPropertySheet(table, parent, chinese,
                     [](ModuleDialogTexts texts) -> std::unique_ptr<CControlPropPage> {
                         return std::make_unique<Page>(std::move(texts));
                     });
}
// The folder browser owned by `parent`: the computer's drives, file-system folders only, no title.
// The chosen folder's path, "" when cancelled or without a parent.
std::string BrowseForFolder(void* parent);

} // namespace ctl

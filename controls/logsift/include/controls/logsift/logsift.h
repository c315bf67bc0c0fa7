// Logsift, the log search control: a session on one device, the log search into the log list, the
// list's type texts, and its export as a workbook or a text file.
#pragma once

#include "controls/shared/common.h"
#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/session.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ctl {

const ControlTable& LogsiftTable();

// A report list as the exporter reads it: column titles and rows of cell texts.
struct LogList {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
};

// The log list's exporter: writes the list to `path`, "xls" (case-sensitive) as a workbook through
// the ODBC Excel driver (the table "LogShow", its column names in the first row), anything else as
// text lines written beside the target and renamed over it only when complete.
class CLogExporter {
public:
    bool Export(const LogList& list, const std::string& path) const;
};

class CDlgLogSearch; // the log search dialog: the log list, when the host gave a window

class CLogsiftCtrl : public Control {
public:
    void AboutBox() override;
    void ShowPropertyPages() override;
    explicit CLogsiftCtrl(HostSite site);
    ~CLogsiftCtrl() override;
    void AttachWindow() override;
    void Resize(int width, int height) override;
    void Destroy() override;

    const LogList& List() const { return m_list; }
    // The log list window (null without a host window).
    void* ListWindow() const;
    void FillLogList(const std::string& text);

protected:
    Variant Call(int dispid, const std::vector<Variant>& args) override;
    Variant Get(int dispid) override;
    void Put(int dispid, const Variant& value) override;

private:
    friend class CDlgLogSearch;
    void ShowList();
    bool SaveLogFile();
    std::string MinorText(const std::string& major, int minor, int disk, int channel) const;

    std::unique_ptr<CVidmesh23> m_vm;
    MarkupDocument m_doc;
    DeviceSession m_session;
    LanguageTable m_lang;
    LogList m_list;
    CLogExporter m_exporter;
    std::string m_url;
    int m_language = 1;
    int m_dialogUser = -1; // the dialog's copy of the user id, set by a complete login
    bool m_talk = false;
    std::unique_ptr<CDlgLogSearch> m_window;
};

} // namespace ctl

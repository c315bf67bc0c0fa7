#include "config/system/list_exporter.h"

#include "config/system/dialog_kit.h"

#include "platform/mfc/filedialog.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr UINT kCreateFailed = 2908;

std::string ChooseWithSaveDialog(CWnd* owner, const char* defaultName) {
    CFileDialog dialog(FALSE, ".csv", defaultName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Sheet file(*.csv)|*.csv|Text file(*.txt)|*.txt||", owner);
    dialog.m_ofn.lpstrTitle = "Export";
    return dialog.DoModal() == IDOK ? std::string(dialog.GetPathName()) : std::string();
}

} // namespace

std::string (*CListExporter::s_pfnChooseFile)(CWnd*, const char*) = &ChooseWithSaveDialog;

ExportTable CListExporter::ReadList(CListCtrl& list) {
    ExportTable table;
    CHeaderCtrl* header = list.GetHeaderCtrl();
    const int columns = header ? header->GetItemCount() : 0;
    for (int c = 0; c < columns; ++c) {
        char text[301] = {};
        LVCOLUMN column{};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text - 1;
        list.GetColumn(c, &column);
        table.headers.emplace_back(text);
    }
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c)
            cells.emplace_back(list.GetItemText(row, c));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::string CListExporter::SheetCell(const std::string& text) {
    std::string cell = "\"";
    for (char ch : text) {
        if (ch == '"')
            cell += '"';
        cell += ch;
    }
    return cell + "\"";
}

std::string CListExporter::SheetText(const ExportTable& table) {
    auto line = [&](const std::vector<std::string>& cells) {
        std::string out;
        bool first = true;
        for (size_t c = 0; c < table.headers.size(); ++c) {
            if (table.headers[c].empty())
                continue;
            if (!first)
                out += ',';
            first = false;
            out += SheetCell(c < cells.size() ? cells[c] : std::string());
        }
        return out + "\r\n";
    };
    std::string out = line(table.headers);
    for (const auto& row : table.rows)
        out += line(row);
    return out;
}

std::string CListExporter::PlainText(const ExportTable& table) {
    size_t width = 0;
    for (const std::string& h : table.headers)
        width = std::max(width, h.size());
    std::string out;
    for (const auto& row : table.rows) {
        for (size_t c = 0; c < table.headers.size(); ++c) {
            const std::string& h = table.headers[c];
            if (h.empty())
                continue;
            out += h + std::string(width - h.size(), ' ') + ":" + (c < row.size() ? row[c] : std::string()) +
                   "\r\n";
        }
        out += std::string(width, ' ') + "\r\n";
    }
    return out;
}

BOOL CListExporter::IsSheetPath(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos)
        return FALSE;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "csv";
}

void CListExporter::CreateFolders(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 1); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateDirectory(path.substr(0, at).c_str(), nullptr);
}

BOOL CListExporter::WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    HANDLE file = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok || !MoveFileEx(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFile(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}

int CListExporter::Export(CListCtrl& list, const char* defaultName) {
    if (list.GetItemCount() == 0)
        return EXPORT_NOTHING;
    const std::string path = s_pfnChooseFile ? s_pfnChooseFile(list.GetParent(), defaultName) : std::string();
    if (path.empty())
        return EXPORT_NOTHING;
    CreateFolders(path);
    const ExportTable table = ReadList(list);
    if (!WriteWhole(path, IsSheetPath(path) ? SheetText(table) : PlainText(table))) {
        InfoBox(kCreateFailed);
        return EXPORT_FAILED;
    }
    return EXPORT_DONE;
}

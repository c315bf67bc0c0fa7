/*
 * Saves the contents of a list control to a file the operator chooses. Export drives the whole
 * path: it asks for a name, makes the folders, removes an old file, reads the list into an
 * ExportTable and hands that to either the Excel or the text writer, depending on the file's
 * extension. Both writers leave out columns that have no header. The table holds copies of the
 * texts, so the writers do not touch the control.
 */
#include "config/system/list_exporter.h"

#include "config/system/dialog_kit.h"

#include "ui/listctrlex.h"
#include "platform/mfc/filedialog.h"
#include "platform/odbc/odbc.h"

#include <algorithm>

namespace {

constexpr UINT kDeleteFailed = 2907, kCreateFailed = 2908;

// The text file holds the list's texts as they are, in GBK without a byte-order mark; its type says so.
std::string ChooseWithSaveDialog(CWnd* owner, const char* defaultName) {
    // The workbook the Excel driver writes is an OOXML one, so its name ends in ".xlsx".
    CFileDialog dialog(FALSE, ".xlsx", defaultName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Excel file(*.xlsx)|*.xlsx|Text file, GBK(*.txt)|*.txt||", owner);
    dialog.m_ofn.lpstrTitle = "Export";
    // An empty string stands for a cancelled dialog, which Export treats as nothing to do.
    return dialog.DoModal() == IDOK ? std::string(dialog.GetPathName()) : std::string();
}

// A header as a column name: as it is, or in brackets when it holds a blank or a mark that would
// end the name inside a statement (the English headers have blanks).
std::string ColumnName(const std::string& header) {
    return header.find_first_of(" \t(),'[]") == std::string::npos ? header : "[" + header + "]";
}

} // namespace

// Export asks for the path through this pointer, so the save dialog can be replaced by another
// function; with a null pointer nothing is exported.
std::string (*CListExporter::s_pfnChooseFile)(CWnd*, const char*) = &ChooseWithSaveDialog;

ExportTable CListExporter::ReadList(CListCtrl& list) {
    ExportTable table;
    CHeaderCtrl* header = list.GetHeaderCtrl();
    // At most 100 columns are read, and none when the list has no header control.
    const int columns = std::min(header ? header->GetItemCount() : 0, 100);
    for (int c = 0; c < columns; ++c)
        table.headers.emplace_back(ListColumnText(list, c).GetString());
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c)
            cells.emplace_back(list.GetItemText(row, c));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// Builds one CREATE TABLE and one INSERT per row. Headers "Time" and "Log type" give the columns "
// Time TEXT,  [Log type] TEXT". The same headers are skipped in the names and in the values, which
// keeps the two lists matched.
CListExporter::Statements CListExporter::ExcelStatements(const ExportTable& table,
                                                         const std::string& tableName) {
    std::string columns, names;
    for (const std::string& header : table.headers) {
        if (header.empty())
            continue;
        const char* comma = columns.empty() ? "" : ", ";
        columns += comma + (" " + ColumnName(header) + " TEXT");
        names += comma + (" " + ColumnName(header) + " ");
    }
    Statements out;
    out.create = "CREATE TABLE " + tableName + " ( " + columns + " ) ";
    for (const auto& row : table.rows) {
        std::string values;
        for (size_t c = 0; c < table.headers.size(); ++c) {
            if (table.headers[c].empty())
                continue;
            // An empty string so far marks the first value, which takes no comma. A row with fewer
            // cells than headers is filled up with empty texts.
            values += (values.empty() ? " " : ",  ") + odbc::Literal(c < row.size() ? row[c] : std::string());
        }
        out.inserts.push_back("INSERT INTO " + tableName + "(" + names + ")" + " VALUES(" + values + ")");
    }
    return out;
}

// Writes one "header:value" line per cell and a line of blanks after each row. Headers are padded
// to the longest one, counted in bytes: with "Time" and "Content" the width is 7, so "Time" gets
// three blanks before its colon.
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

BOOL CListExporter::IsExcelPath(const std::string& path) {
    // The last dot counts. If it belongs to a folder name, the extension contains a separator and
    // matches neither type, so the file is written as text.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return FALSE;
    const std::string extension = path.substr(dot + 1);
    return extension == "xlsx" || extension == "xls";
}

std::string CListExporter::GetExcelDriver() {
    return odbc::FirstDriverContaining("Excel");
}

BOOL CListExporter::ExportExcel(const ExportTable& table, const std::string& path,
                                const std::string& tableName) {
    const Statements sql = ExcelStatements(table, tableName);
    // The table has to be created before rows can go into it, so that statement comes first.
    std::vector<std::string> statements{sql.create};
    statements.insert(statements.end(), sql.inserts.begin(), sql.inserts.end());
    return odbc::WriteWorkbook(GetExcelDriver(), path, statements, "list export");
}

// Creates each parent in turn: "C:\a\b\x.txt" tries "C:", "C:\a" and "C:\a\b". The file name has
// no separator after it and is left alone. Results are ignored since existing folders fail too; a
// folder that is really missing shows up when the file is written.
void CListExporter::CreateFolders(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 1); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateDirectory(path.substr(0, at).c_str(), nullptr);
}

// The bytes go to a ".part" file that takes the final name only after a complete write and flush,
// so a failure leaves no half-written file under the chosen name.
BOOL CListExporter::WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    HANDLE file = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    // Closed before the move, because the handle was opened without sharing and would block the
    // rename.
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
    // A file that cannot be deleted, for instance because another program holds it open, ends the
    // export before the list is read.
    if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFile(path.c_str())) {
        InfoBox(kDeleteFailed);
        return EXPORT_FAILED;
    }
    const ExportTable table = ReadList(list);
    // The default name also serves as the table name inside the workbook and goes into the
    // statements unquoted, so it has to be a plain identifier.
    if (IsExcelPath(path))
        return ExportExcel(table, path, defaultName) ? EXPORT_DONE : EXPORT_FAILED;
    if (!WriteWhole(path, PlainText(table))) {
        InfoBox(kCreateFailed);
        return EXPORT_FAILED;
    }
    return EXPORT_DONE;
}

// Writes the rows of a report list into a file the operator chooses: a workbook through the ODBC
// Excel driver (a path ending in ".xlsx" or ".xls", case-sensitive: a table named after the default name, the
// headers as its column names) or a text file with one "header:value" line per column. Columns with
// an empty header are left out of both.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>
#include <vector>

// What the list shows: the headers and the cells of each row.
struct ExportTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

class CListExporter {
public:
    enum { EXPORT_DONE = 0, EXPORT_FAILED = 1, EXPORT_NOTHING = 2 };
    virtual ~CListExporter() = default;

    // 0 written, 1 failed, 2 nothing done (no rows, or the choice cancelled).
    int Export(CListCtrl& list, const char* defaultName);

    // The save dialog: the chosen path, "" when cancelled. Tests replace it.
    static std::string (*s_pfnChooseFile)(CWnd* owner, const char* defaultName);

    static ExportTable ReadList(CListCtrl& list);
    // The text form, in the list's narrow encoding.
    static std::string PlainText(const ExportTable& table);
    // The statements that make the workbook's table and its rows.
    struct Statements {
        std::string create;
        std::vector<std::string> inserts;
    };
    static Statements ExcelStatements(const ExportTable& table, const std::string& tableName);
    // TRUE when the text after the path's last "." is exactly "xlsx" or "xls".
    static BOOL IsExcelPath(const std::string& path);
    // The first installed ODBC driver whose name holds "Excel"; "" when none.
    static std::string GetExcelDriver();
    static BOOL ExportExcel(const ExportTable& table, const std::string& path, const std::string& tableName);
    // Writes the bytes to `path` through a temporary file beside it; FALSE leaves `path` as it was.
    static BOOL WriteWhole(const std::string& path, const std::string& bytes);
    // Creates the folders of a path ("C:\a\b\f.xls": C:\a and C:\a\b); failures are left to the write.
    static void CreateFolders(const std::string& path);
};

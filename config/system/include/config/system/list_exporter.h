// Writes the rows of a report list into a file the operator chooses: a sheet (comma-separated
// values, every cell quoted) or a text file with one "header:value" line per column. Columns with an
// empty header are left out. The file is written beside its place under a temporary name and moved
// over it once complete, so that a failed export never leaves half a file.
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

    // 0 written, 1 failed (the operator told), 2 nothing done (no rows, or the choice cancelled).
    int Export(CListCtrl& list, const char* defaultName);

    // The save dialog: the chosen path, "" when cancelled. Tests replace it.
    static std::string (*s_pfnChooseFile)(CWnd* owner, const char* defaultName);

    static ExportTable ReadList(CListCtrl& list);
    // The two file forms, in the list's narrow encoding.
    static std::string SheetText(const ExportTable& table);
    static std::string PlainText(const ExportTable& table);
    // One quoted sheet cell: "a ""b"", c".
    static std::string SheetCell(const std::string& text);
    // TRUE when the path names a sheet (its extension is ".csv", any case).
    static BOOL IsSheetPath(const std::string& path);
    // Writes the bytes to `path` through a temporary file beside it; FALSE leaves `path` as it was.
    static BOOL WriteWhole(const std::string& path, const std::string& bytes);
    // Creates the folders of a path ("C:\a\b\f.csv": C:\a and C:\a\b); failures are left to the write.
    static void CreateFolders(const std::string& path);
};

// ODBC as the system uses it: the installer's list of drivers and a connection, opened by a
// connection string, that runs SQL statements. The one driver is the Excel driver: CREATE TABLE makes
// a worksheet, INSERT INTO adds a row to it, and closing the connection writes the workbook (an
// Office Open XML file whatever its name) with one worksheet per table, the column names in its
// first row and every value as text. Text is the program's multibyte code page; the workbook holds
// it as Unicode.
#pragma once

#include "platform/win32/types.h"

#include <memory>
#include <string>
#include <vector>

#define ODBC_EXCEL_DRIVER "Microsoft Excel Driver (*.xls)"

// The names of the installed drivers, each ended by a zero byte, the list by an empty name. FALSE
// when the buffer cannot hold the whole list (nothing is written then).
BOOL SQLGetInstalledDrivers(LPSTR buffer, WORD size, WORD* used);

namespace odbc {

// The first installed driver whose name holds `part` (case-sensitive), read from the installer's
// list in a buffer of 2000 bytes; "" when none does or the list cannot be read.
std::string FirstDriverContaining(const char* part);

// A text as a literal of a statement: between single quotes, a quote inside it doubled.
std::string Literal(const std::string& text);

// Makes a new workbook at `path` (a Windows path) through the Excel driver named `driver` and runs
// the statements in order; the first refused one ends the run, and what the earlier ones did stays
// in the workbook. FALSE when the driver is "", the connection does not open, a statement is
// refused or the workbook is not written; the reason goes to the debug output after `who`.
[[nodiscard]] bool WriteWorkbook(const std::string& driver, const std::string& path,
                                 const std::vector<std::string>& statements, const char* who);

} // namespace odbc

class CDatabase {
public:
    enum { openReadOnly = 0x0001, useCursorLib = 0x0002, openExclusive = 0x0004, noOdbcDialog = 0x0008 };

    CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;
    // Closes an open connection; what it holds is written, a failure is logged.
    virtual ~CDatabase();

    // "DRIVER={name};DBQ=path;CREATE_DB=\"path\";READONLY=FALSE;FIRSTROWHASNAMES=1": the driver must
    // be an installed one, DBQ a workbook that CREATE_DB makes anew (opening an existing workbook
    // is not supported) in a folder that exists. Values in braces or double quotes may hold ';'.
    [[nodiscard]] BOOL OpenEx(LPCSTR connect, DWORD options = 0);
    BOOL IsOpen() const;
    // FALSE when the statement is refused (syntax, unknown table or column, a read-only
    // connection); LastError() says why, and the tables keep what earlier statements did.
    [[nodiscard]] BOOL ExecuteSQL(LPCSTR sql);
    // Writes the workbook and ends the connection; FALSE (and no file) when it could not be written.
    [[nodiscard]] BOOL Close();
    const std::string& LastError() const;

private:
    struct Workbook;
    std::unique_ptr<Workbook> m_book;
    std::string m_error;
};

/*
 * Runs a small subset of SQL on tables held in memory and turns them into a workbook when the
 * connection ends. OpenEx parses the connection string and creates an empty file, ExecuteSQL
 * splits a statement into tokens, checks it and adds a table or a row, and Close writes a
 * temporary file and renames it over the empty one. m_book holds the tables and is non-null just
 * while the connection is open, so OpenEx must succeed before ExecuteSQL. odbc::WriteWorkbook runs
 * that sequence for a caller and reports failures from LastError().
 */
#include "platform/odbc/odbc.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/system.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The drivers the installer lists, in its order.
const char* const kDrivers[] = {ODBC_EXCEL_DRIVER};

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for the negative values
    // that bytes from 0x80 up have as a signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The connection string's keys (upper case) and values, braces and double quotes taken off.
std::optional<std::map<std::string, std::string>> ParseConnect(const std::string& text) {
    std::map<std::string, std::string> pairs;
    size_t at = 0;
    while (at < text.size()) {
        // Each round reads one pair and leaves `at` at the start of the next: `DRIVER={A;B};DBQ=x`
        // gives DRIVER the value A;B and DBQ the value x.
        const size_t equals = text.find('=', at);
        if (equals == std::string::npos) {
            // Trailing blanks and semicolons are accepted; other text without a '=' makes the
            // whole string invalid.
            if (text.find_first_not_of(" ;", at) != std::string::npos)
                return std::nullopt;
            break;
        }
        std::string key = text.substr(at, equals - at);
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        at = equals + 1;
        std::string value;
        if (at < text.size() && (text[at] == '{' || text[at] == '"')) {
            const char close = text[at] == '{' ? '}' : '"';
            const size_t end = text.find(close, at + 1);
            if (end == std::string::npos)
                return std::nullopt;
            value = text.substr(at + 1, end - at - 1);
            at = end + 1;
            // Only ';' or the end may follow a closed value, so `{A}B` is refused instead of being
            // cut to A.
            if (at < text.size() && text[at] != ';')
                return std::nullopt;
        } else {
            // For the last pair find gives npos, which min turns into the text's size.
            const size_t end = std::min(text.find(';', at), text.size());
            value = text.substr(at, end - at);
            at = end;
        }
        if (at < text.size())
            ++at; // the ';'
        // A key given twice keeps its last value.
        pairs[Upper(key)] = value;
    }
    return pairs;
}

// One token of a statement: a word (names and keywords), a quoted text or one of "(),".
struct Token {
    enum Kind { Word, Text, Mark, End } kind;
    std::string text;
};

// Reads a statement from left to right with m_at as its only state; at the end of the text each
// further Next() gives End again.
class Lexer {
public:
    explicit Lexer(const std::string& sql) : m_sql(sql) {}

    // nullopt: a quote or bracket left open.
    std::optional<Token> Next() {
        while (m_at < m_sql.size() && std::isspace(static_cast<unsigned char>(m_sql[m_at])))
            ++m_at;
        if (m_at == m_sql.size())
            return Token{Token::End, {}};
        const char c = m_sql[m_at];
        if (c == '(' || c == ')' || c == ',')
            return Token{Token::Mark, std::string(1, m_sql[m_at++])};
        if (c == '\'') { // '' inside stands for one quote
            std::string text;
            for (++m_at; m_at < m_sql.size(); ++m_at) {
                if (m_sql[m_at] != '\'') {
                    text += m_sql[m_at];
                } else if (m_at + 1 < m_sql.size() && m_sql[m_at + 1] == '\'') {
                    text += '\'';
                    // Skips the second quote of a pair, so 'it''s' yields it's; a lone quote takes
                    // the branch below and ends the text.
                    ++m_at;
                } else {
                    ++m_at;
                    return Token{Token::Text, text};
                }
            }
            return std::nullopt;
        }
        if (c == '[') {
            const size_t end = m_sql.find(']', m_at);
            if (end == std::string::npos)
                return std::nullopt;
            // A bracketed name becomes a Word without its brackets, so [Log type] can hold a blank
            // and still compares like a bare name.
            Token t{Token::Word, m_sql.substr(m_at + 1, end - m_at - 1)};
            m_at = end + 1;
            return t;
        }
        // A GBK trail byte is never a blank, a quote or one of the marks, so names may hold them.
        const size_t start = m_at;
        // A word also ends where a mark or quote touches it: VALUES('a' gives VALUES, the mark (
        // and the text a.
        while (m_at < m_sql.size() && !std::isspace(static_cast<unsigned char>(m_sql[m_at])) &&
               !std::strchr("(),'[", m_sql[m_at]))
            ++m_at;
        return Token{Token::Word, m_sql.substr(start, m_at - start)};
    }

private:
    // A reference, so the statement must outlive the lexer; ExecuteSQL keeps it in a local string.
    const std::string& m_sql;
    size_t m_at = 0;
};

// A row has one cell per column, in the order of `columns`; ExecuteSQL keeps to this when it adds
// one.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

// A worksheet name the workbook takes: 1 to 31 characters, none of []:*?/\.
bool ValidSheetName(const std::string& name) {
    // The length is counted in UTF-16 units, not GBK bytes: 20 Chinese characters take 40 bytes in
    // GBK but count as 20.
    const std::u16string wide = win32::GbkToWide(name);
    return !wide.empty() && wide.size() <= 31 && name.find_first_of("[]:*?/\\") == std::string::npos;
}

bool SameName(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

} // namespace

// With the one driver the list takes 32 bytes: 30 for the name, its zero byte and the zero byte of
// the empty name. *used counts both zeros and is set on success only.
BOOL SQLGetInstalledDrivers(LPSTR buffer, WORD size, WORD* used) {
    std::string list;
    for (const char* name : kDrivers)
        list.append(name).push_back('\0');
    list.push_back('\0');
    if (!buffer || list.size() > size)
        return FALSE;
    std::memcpy(buffer, list.data(), list.size());
    if (used)
        *used = static_cast<WORD>(list.size());
    return TRUE;
}

std::string odbc::FirstDriverContaining(const char* part) {
    char drivers[2000] = {};
    WORD used = 0;
    if (!SQLGetInstalledDrivers(drivers, sizeof drivers, &used))
        return {};
    // strlen + 1 steps over a name and its zero byte; the empty name that closes the list stops
    // the loop.
    for (const char* name = drivers; *name && name < drivers + used; name += std::strlen(name) + 1)
        if (std::strstr(name, part))
            return name;
    return {};
}

// Turns it's into 'it''s', which Lexer::Next reads back as it's.
std::string odbc::Literal(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Tables stay in the order of their creation, which becomes the order of the worksheets.
struct CDatabase::Workbook {
    std::string path; // the workbook, a Linux path
    bool readOnly = false;
    std::vector<Table> tables;

    // The pointer leads into `tables` and is valid only until another table is added.
    Table* Find(const std::string& name) {
        for (Table& t : tables)
            if (SameName(t.name, name))
                return &t;
        return nullptr;
    }
};

// Defined below Workbook because unique_ptr needs the complete type to delete it, and the header
// only declares it.
CDatabase::CDatabase() = default;

// Destroying m_book alone would drop the tables unwritten, so Close() runs here. A caller that
// must know the outcome calls Close() itself.
CDatabase::~CDatabase() {
    if (IsOpen() && !Close())
        OutputDebugString(("CDatabase: the workbook was not written: " + m_error + "\n").c_str());
}

const std::string& CDatabase::LastError() const {
    return m_error;
}

BOOL CDatabase::IsOpen() const {
    return m_book != nullptr;
}

// m_book is set last, so a refused open leaves the connection closed with the reason in m_error.
// Of `options` only openReadOnly has an effect.
BOOL CDatabase::OpenEx(LPCSTR connect, DWORD options) {
    if (IsOpen()) {
        m_error = "the connection is open";
        return FALSE;
    }
    const auto pairs = ParseConnect(connect ? connect : "");
    if (!pairs) {
        m_error = "bad connection string";
        return FALSE;
    }
    auto value = [&](const char* key) {
        const auto it = pairs->find(key);
        return it == pairs->end() ? std::string() : it->second;
    };
    if (value("DRIVER") != ODBC_EXCEL_DRIVER) {
        m_error = "no such driver: " + value("DRIVER");
        return FALSE;
    }
    const std::string dbq = value("DBQ"), create = value("CREATE_DB");
    // The values are compared as text once their quotes are off. A missing CREATE_DB reads as ""
    // and is refused.
    if (dbq.empty() || create != dbq) {
        m_error = "only a new workbook named by both DBQ and CREATE_DB is supported";
        return FALSE;
    }
    auto book = std::make_unique<Workbook>();
    book->path = win32::NativePath(dbq.c_str());
    // Writing needs READONLY=FALSE, in any letter case; without the key, or with another value,
    // the connection is read-only.
    book->readOnly = (options & openReadOnly) || Upper(value("READONLY")) != "FALSE";
    // The workbook exists from the connection on, as an empty file until it is written.
    std::FILE* file = book->path.empty() ? nullptr : std::fopen(book->path.c_str(), "wb");
    // fopen makes no folders, so a path in a missing folder fails here, before any statement runs.
    if (!file) {
        m_error = "cannot create " + dbq;
        return FALSE;
    }
    std::fclose(file);
    m_book = std::move(book);
    m_error.clear();
    return TRUE;
}

// The tables change only after the last check of a statement, so a refused one leaves them as they
// were.
BOOL CDatabase::ExecuteSQL(LPCSTR sql) {
    if (!IsOpen()) {
        m_error = "not connected";
        return FALSE;
    }
    const std::string statement = sql ? sql : "";
    Lexer lexer(statement);
    std::vector<Token> tokens;
    // The token list ends in one End token, and the code below never steps past it, which keeps
    // tokens[at] in range without size checks.
    for (;;) {
        const auto t = lexer.Next();
        if (!t) {
            m_error = "a quote or bracket is not closed";
            return FALSE;
        }
        tokens.push_back(*t);
        if (t->kind == Token::End)
            break;
    }
    size_t at = 0;
    // Steps forward only on a match, so a failed try leaves the token for the next one, as with
    // CREATE and then INSERT.
    auto word = [&](const char* keyword) {
        if (tokens[at].kind != Token::Word || Upper(tokens[at].text) != keyword)
            return false;
        ++at;
        return true;
    };
    auto mark = [&](char m) {
        if (tokens[at].kind != Token::Mark || tokens[at].text[0] != m)
            return false;
        ++at;
        return true;
    };
    auto name = [&](std::string& out) {
        if (tokens[at].kind != Token::Word)
            return false;
        out = tokens[at++].text;
        return true;
    };
    // "( item, item ... )" where `item` reads one element.
    auto list = [&](auto item) {
        if (!mark('('))
            return false;
        // At least one item is read, so `()` is refused, and so is a comma just before the closing
        // bracket.
        do {
            if (!item())
                return false;
        } while (mark(','));
        return mark(')');
    };
    auto refuse = [&](const std::string& why) {
        m_error = why + ": " + statement;
        return FALSE;
    };
    if (m_book->readOnly)
        return refuse("read-only connection");

    Table table;
    if (word("CREATE")) {
        if (!word("TABLE") || !name(table.name))
            return refuse("syntax error");
        const bool ok = list([&] {
            // The type must be present but is not kept, since each cell is written as text.
            std::string column, type;
            if (!name(column) || !name(type))
                return false;
            table.columns.push_back(column);
            return true;
        });
        if (!ok || tokens[at].kind != Token::End)
            return refuse("syntax error");
        if (!ValidSheetName(table.name))
            return refuse("not a worksheet name");
        if (m_book->Find(table.name))
            return refuse("the table exists");
        for (size_t i = 0; i < table.columns.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (SameName(table.columns[i], table.columns[j]))
                    return refuse("a column is named twice");
        m_book->tables.push_back(std::move(table));
        m_error.clear();
        return TRUE;
    }
    if (word("INSERT")) {
        std::string tableName;
        std::vector<std::string> names, values;
        if (!word("INTO") || !name(tableName))
            return refuse("syntax error");
        // The list of names is optional; without it `names` stays empty and takes the table's
        // columns further down.
        if (tokens[at].kind == Token::Mark && !list([&] {
                std::string n;
                if (!name(n))
                    return false;
                names.push_back(n);
                return true;
            }))
            return refuse("syntax error");
        if (!word("VALUES") || !list([&] {
                // Only quoted texts count as values; a bare number or NULL is a syntax error.
                if (tokens[at].kind != Token::Text)
                    return false;
                values.push_back(tokens[at++].text);
                return true;
            }) ||
            tokens[at].kind != Token::End)
            return refuse("syntax error");
        Table* target = m_book->Find(tableName);
        if (!target)
            return refuse("no such table");
        if (names.empty())
            names = target->columns;
        if (names.size() != values.size())
            return refuse("the values do not match the columns");
        // Cells start empty and are filled at the position of the named column: with columns
        // LogTime and User, naming only User fills index 1 and leaves index 0 empty.
        std::vector<std::string> row(target->columns.size());
        for (size_t i = 0; i < names.size(); ++i) {
            const auto column = std::find_if(target->columns.begin(), target->columns.end(),
                                             [&](const std::string& c) { return SameName(c, names[i]); });
            if (column == target->columns.end())
                return refuse("no such column");
            row[size_t(column - target->columns.begin())] = values[i];
        }
        target->rows.push_back(std::move(row));
        m_error.clear();
        return TRUE;
    }
    return refuse("unsupported statement");
}

BOOL CDatabase::Close() {
    if (!IsOpen())
        return TRUE;
    // Taking the workbook out of m_book first ends the connection whatever follows, so the
    // destructor does not try again after a failure.
    const std::unique_ptr<Workbook> book = std::move(m_book);
    // The temporary file lies beside the target, so the rename stays within one folder and
    // replaces the empty file in one step.
    const std::string temporary = book->path + ".part";
    lxw_workbook* workbook = workbook_new(temporary.c_str());
    bool ok = workbook != nullptr;
    for (const Table& table : book->tables) {
        if (!ok)
            break;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, win32::GbkToUtf8(table.name).c_str());
        ok = sheet != nullptr;
        // The first refused cell clears `ok`, which also ends the loops over rows and tables.
        auto put = [&](lxw_row_t row, const std::vector<std::string>& cells) {
            for (size_t c = 0; ok && c < cells.size(); ++c)
                ok = worksheet_write_string(sheet, row, lxw_col_t(c), win32::GbkToUtf8(cells[c]).c_str(),
                                            nullptr) == LXW_NO_ERROR;
        };
        if (ok)
            put(0, table.columns);
        // The column names take sheet row 0, so rows[0] goes to sheet row 1.
        for (size_t r = 0; ok && r < table.rows.size(); ++r)
            put(lxw_row_t(r + 1), table.rows[r]);
    }
    // Closing frees the workbook whatever it answers.
    const lxw_error closed = workbook ? workbook_close(workbook) : LXW_ERROR_MEMORY_MALLOC_FAILED;
    std::error_code error;
    if (ok && closed == LXW_NO_ERROR) {
        std::filesystem::rename(temporary, book->path, error);
        if (!error) {
            m_error.clear();
            return TRUE;
        }
    }
    // Built before the removals below, which reuse `error` and would overwrite the cause of a
    // failed rename.
    m_error = std::string("the workbook was not written: ") + (closed != LXW_NO_ERROR ? lxw_strerror(closed)
                                                               : error                ? error.message()
                                                                                      : "a cell was refused");
    std::filesystem::remove(temporary, error);
    // The empty file made by OpenEx goes too, so that a failure does not leave a workbook of zero
    // bytes.
    std::filesystem::remove(book->path, error);
    return FALSE;
}

bool odbc::WriteWorkbook(const std::string& driver, const std::string& path,
                         const std::vector<std::string>& statements, const char* who) {
    if (driver.empty())
        return false;
    auto report = [&](const std::string& why) {
        OutputDebugString((std::string(who) + ": " + why + "\n").c_str());
    };
    CDatabase db;
    // The path is quoted in CREATE_DB but bare in DBQ, where a ';' would end it early; OpenEx then
    // refuses the string.
    const std::string connect = "DRIVER={" + driver +
                                "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"" + path +
                                "\";DBQ=" + path;
    if (!db.OpenEx(connect.c_str(), CDatabase::noOdbcDialog)) {
        report(db.LastError());
        return false;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < statements.size(); ++i)
        ok = db.ExecuteSQL(statements[i].c_str());
    // Reported before Close(), which replaces the error text.
    if (!ok)
        report(db.LastError());
    // Runs after a refused statement too, so what the earlier ones added is written; `ok` still
    // makes the result false.
    if (!db.Close()) {
        report(db.LastError());
        return false;
    }
    return ok;
}

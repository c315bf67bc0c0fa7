// rescomp: compiles a resource folder into a C++ source of constant tables (gui/resource.h).
//
//   rescomp <folder> <output.cpp> <symbol> [--export] [--base <folder>]
//
// The folder holds UTF-8 text files and pictures:
//   *.str              string tables: "<id> <text>" per line; the text runs to the line end, or is a
//                      quoted string ("..." with \n \t \" \\) when it has edge spaces; '#' comments
//   *.menu             menus in indented form:
//                        menu 128
//                          popup "&File"
//                            item 100 "&Open\tCtrl+O" MF_CHECKED
//                            separator
//   *.dlg              dialog templates in indented form (positions in dialog units):
//                        dialog 101 "Caption"
//                          rect 0 0 200 100
//                          style WS_POPUP|WS_CAPTION|DS_MODALFRAME
//                          exstyle WS_EX_TOOLWINDOW
//                          font 9 "SimSun" [weight] [italic] [charset]
//                          class "name"
//                          control 1 Button "OK" 10 70 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP [exstyle]
//                      Controls are child windows and visible unless their style says ~WS_VISIBLE.
//   bitmap/ icon/ cursor/ rcdata/ custom/<TYPE>/
//                      files named by id ("133.bmp") or by name ("SPLASH.png"), embedded as they are.
// With --base the folder is a translation of the base folder: a dialog may be given by its caption
// and "text <control id> \"...\"" lines over the base's layout, and the base's dialogs and menus
// that the translation leaves out are taken as they stand.
// Texts become GBK (code page 936); a character GBK lacks is an error.
// The output defines extern "C" const gui::ResourceTable* <symbol>(); --export makes it visible
// from a shared library.
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    std::cerr << where << ": error: " << message << "\n";
    std::exit(1);
}

struct Line {
    std::string where; // file:line
    int indent = 0;
    std::vector<std::string> words; // quoted strings keep a leading '"' marker
};

bool IsQuoted(const std::string& word) {
    return !word.empty() && word[0] == '"';
}

std::string Unquote(const Line& line, const std::string& word) {
    if (!IsQuoted(word)) {
        Fail(line.where, "expected a quoted text, got '" + word + "'");
    }
    return word.substr(1);
}

// Reads a quoted string starting at text[at] == '"'; returns the position after the closing quote.
size_t ReadQuoted(const std::string& where, const std::string& text, size_t at, std::string* out) {
    ++at;
    while (at < text.size() && text[at] != '"') {
        char c = text[at++];
        if (c == '\\') {
            if (at >= text.size()) {
                break;
            }
            const char e = text[at++];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            if (e != 'n' && e != 't' && e != 'r' && e != '"' && e != '\\') {
                Fail(where, std::string("unknown escape \\") + e);
            }
        }
        out->push_back(c);
    }
    if (at >= text.size()) {
        Fail(where, "unterminated quoted text");
    }
    return at + 1;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Fail(file.string(), "cannot read");
    }
    std::vector<std::string> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        lines.push_back(text);
    }
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) {
        lines[0].erase(0, 3);
    }
    return lines;
}

// Splits the indented files into words; blank and '#' lines are skipped.
std::vector<Line> Tokenize(const fs::path& file) {
    std::vector<Line> result;
    const std::vector<std::string> lines = ReadLines(file);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        Line line;
        line.where = file.string() + ":" + std::to_string(n + 1);
        size_t at = 0;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            if (text[at] == '\t') {
                Fail(line.where, "indent with spaces, not tabs");
            }
            ++at;
        }
        line.indent = int(at);
        if (at == text.size() || text[at] == '#') {
            continue;
        }
        while (at < text.size()) {
            if (text[at] == ' ' || text[at] == '\t') {
                ++at;
            } else if (text[at] == '#') {
                break;
            } else if (text[at] == '"') {
                std::string word = "\"";
                at = ReadQuoted(line.where, text, at, &word);
                line.words.push_back(word);
            } else {
                const size_t end = text.find_first_of(" \t", at);
                line.words.push_back(
                    text.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? text.size() : end;
            }
        }
        result.push_back(line);
    }
    return result;
}

long Number(const std::string& where, const std::string& word, long low, long high) {
    char* end = nullptr;
    // Decimal, or hexadecimal with 0x; a leading zero does not make an id octal.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const long value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
    if (word.empty() || *end != '\0' || value < low || value > high) {
        Fail(where, "'" + word + "' is not a number in " + std::to_string(low) + ".." + std::to_string(high));
    }
    return value;
}

std::string Gbk(const std::string& where, const std::string& utf8) {
    const std::string gbk = win32::Utf8ToGbk(utf8);
    if (win32::GbkToUtf8(gbk) != utf8) {
        Fail(where, "text is not UTF-8 or has characters outside GBK: " + utf8);
    }
    return gbk;
}

// A resource name: a number, or a name kept in upper case.
struct Name {
    int id = 0;
    std::string name;
    bool operator<(const Name& other) const { return std::tie(name, id) < std::tie(other.name, other.id); }
};

Name MakeName(const std::string& where, const std::string& word) {
    Name result;
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        result.id = int(Number(where, word, 1, 65535));
    } else if (word.empty() ||
               word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") !=
                   std::string::npos) {
        Fail(where, "bad resource name '" + word + "'");
    } else {
        for (char c : word) {
            result.name.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return result;
}

// Style constants that resource files name.
const std::map<std::string, uint32_t>& Constants() {
    static const std::map<std::string, uint32_t> table = {
        // menus
        {"MF_GRAYED", 0x1},
        {"MF_DISABLED", 0x2},
        {"MF_CHECKED", 0x8},
        {"MF_MENUBARBREAK", 0x20},
        {"MF_MENUBREAK", 0x40},
        {"MF_OWNERDRAW", 0x100},
        {"MF_HELP", 0x4000},
        {"MF_RIGHTJUSTIFY", 0x4000},
        {"MFT_RADIOCHECK", 0x200},
        {"MF_DEFAULT", 0x1000},
        // windows
        {"WS_OVERLAPPED", 0},
        {"WS_POPUP", 0x80000000u},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_EX_DLGMODALFRAME", 0x1},
        {"WS_EX_NOPARENTNOTIFY", 0x4},
        {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_ACCEPTFILES", 0x10},
        {"WS_EX_TRANSPARENT", 0x20},
        {"WS_EX_TOOLWINDOW", 0x80},
        {"WS_EX_WINDOWEDGE", 0x100},
        {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTROLPARENT", 0x10000},
        {"WS_EX_STATICEDGE", 0x20000},
        {"WS_EX_APPWINDOW", 0x40000},
        {"WS_EX_LAYERED", 0x80000},
        // dialogs
        {"DS_ABSALIGN", 0x1},
        {"DS_SYSMODAL", 0x2},
        {"DS_3DLOOK", 0x4},
        {"DS_FIXEDSYS", 0x8},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_CONTROL", 0x400},
        {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000},
        // buttons
        {"BS_PUSHBUTTON", 0},
        {"BS_DEFPUSHBUTTON", 1},
        {"BS_CHECKBOX", 2},
        {"BS_AUTOCHECKBOX", 3},
        {"BS_RADIOBUTTON", 4},
        {"BS_3STATE", 5},
        {"BS_AUTO3STATE", 6},
        {"BS_GROUPBOX", 7},
        {"BS_AUTORADIOBUTTON", 9},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100},
        {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300},
        {"BS_MULTILINE", 0x2000},
        {"BS_FLAT", 0x8000},
        // edits
        {"ES_LEFT", 0},
        {"ES_CENTER", 1},
        {"ES_RIGHT", 2},
        {"ES_MULTILINE", 4},
        {"ES_UPPERCASE", 8},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // statics
        {"SS_LEFT", 0},
        {"SS_CENTER", 1},
        {"SS_RIGHT", 2},
        {"SS_ICON", 3},
        {"SS_BLACKRECT", 4},
        {"SS_GRAYRECT", 5},
        {"SS_WHITERECT", 6},
        {"SS_BLACKFRAME", 7},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_SUNKEN", 0x1000},
        // list and combo boxes
        {"LBS_NOTIFY", 1},
        {"LBS_SORT", 2},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_EXTENDEDSEL", 0x800},
        {"CBS_SIMPLE", 1},
        {"CBS_DROPDOWN", 2},
        {"CBS_DROPDOWNLIST", 3},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        // list views, trees, trackbars, progress bars
        {"LVS_REPORT", 1},
        {"LVS_LIST", 3},
        {"LVS_SINGLESEL", 4},
        {"LVS_SHOWSELALWAYS", 8},
        {"LVS_NOSORTHEADER", 0x8000},
        {"LVS_NOCOLUMNHEADER", 0x4000},
        {"TVS_HASBUTTONS", 1},
        {"TVS_HASLINES", 2},
        {"TVS_LINESATROOT", 4},
        {"TVS_SHOWSELALWAYS", 0x20},
        {"TBS_AUTOTICKS", 1},
        {"TBS_VERT", 2},
        {"TBS_NOTICKS", 0x10},
        {"PBS_SMOOTH", 1},
    };
    return table;
}

// "A|B|0x10|~C": or-ed constants and numbers; ~X removes X from the result.
uint32_t Style(const Line& line, const std::string& word, uint32_t base) {
    uint32_t set = base;
    uint32_t cleared = 0;
    std::stringstream parts(word);
    std::string part;
    while (std::getline(parts, part, '|')) {
        const bool clear = !part.empty() && part[0] == '~';
        if (clear) {
            part.erase(0, 1);
        }
        uint32_t value = 0;
        if (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
            value = uint32_t(Number(line.where, part, 0, 0xFFFFFFFFL));
        } else {
            auto it = Constants().find(part);
            if (it == Constants().end()) {
                Fail(line.where, "unknown constant '" + part + "'");
            }
            value = it->second;
        }
        (clear ? cleared : set) |= value;
    }
    return set & ~cleared;
}

// A node of an indented file with its children.
struct Node {
    Line line;
    std::vector<Node> children;
};

// Builds the tree from lines[at..] whose indent is deeper than the parent's.
std::vector<Node> Tree(const std::vector<Line>& lines, size_t& at, int parentIndent) {
    std::vector<Node> nodes;
    int indent = -1;
    while (at < lines.size() && lines[at].indent > parentIndent) {
        if (indent < 0) {
            indent = lines[at].indent;
        } else if (lines[at].indent != indent) {
            Fail(lines[at].where, "indent does not match the lines above");
        }
        Node node{lines[at++], {}};
        node.children = Tree(lines, at, indent);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::vector<Node> Tree(const std::vector<Line>& lines) {
    size_t at = 0;
    std::vector<Node> roots = Tree(lines, at, -1);
    for (const Node& root : roots) {
        if (root.line.indent != 0) {
            Fail(root.line.where, "a resource starts at the line start");
        }
    }
    return roots;
}

// ---- model ----

struct MenuItem {
    int depth;
    int id;
    uint32_t flags;
    std::string text;
};
struct Menu {
    Name name;
    std::vector<MenuItem> items;
};
struct DialogItem {
    std::string className, text;
    uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0, id = 0;
};
struct Dialog {
    Name name;
    std::string caption, className, fontFace;
    bool hasClass = false, hasFont = false;
    uint32_t style =
        0x80000000u | 0x00C00000u | 0x00080000u | 0x80u; // popup, caption, system menu, modal frame
    uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int pointSize = 0, weight = 0, italic = 0, charSet = 1;
    std::vector<DialogItem> items;
    // A translation gives only texts ("text <control id> \"...\"") over the base folder's layout.
    bool hasLayout = false;
    std::string where;
    struct Text {
        std::string where;
        int id;
        std::string text;
    };
    std::vector<Text> texts;
};
struct Data {
    int typeId = 0;
    std::string typeName;
    Name name;
    std::vector<unsigned char> bytes;
};

struct Resources {
    std::map<int, std::string> strings;
    std::vector<Menu> menus;
    std::vector<Dialog> dialogs;
    std::vector<Data> data;
};

void ReadStrings(const fs::path& file, Resources* out) {
    const std::vector<std::string> lines = ReadLines(file);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string where = file.string() + ":" + std::to_string(n + 1);
        const std::string& text = lines[n];
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') {
            continue;
        }
        const size_t idEnd = text.find_first_of(" \t", start);
        const int id = int(Number(where, text.substr(start, idEnd - start), 0, 65535));
        std::string value;
        const size_t textStart =
            idEnd == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", idEnd);
        if (textStart != std::string::npos && text[textStart] == '"') {
            const size_t end = ReadQuoted(where, text, textStart, &value);
            if (text.find_first_not_of(" \t", end) != std::string::npos) {
                Fail(where, "text after the closing quote");
            }
        } else if (textStart != std::string::npos) {
            value = text.substr(textStart);
        }
        if (!out->strings.emplace(id, Gbk(where, value)).second) {
            Fail(where, "string " + std::to_string(id) + " given twice");
        }
    }
}

void ReadMenuItems(const std::vector<Node>& nodes, int depth, Menu* menu) {
    for (const Node& node : nodes) {
        const Line& line = node.line;
        const std::string& kind = line.words[0];
        MenuItem item{depth, 0, 0, {}};
        size_t next = 0;
        if (kind == "separator" && line.words.size() == 1) {
            item.flags = 0x800;
            next = 1;
        } else if (kind == "popup" && line.words.size() >= 2) {
            item.flags = 0x10;
            item.text = Gbk(line.where, Unquote(line, line.words[1]));
            next = 2;
        } else if (kind == "item" && line.words.size() >= 3) {
            item.id = int(Number(line.where, line.words[1], 0, 65535));
            item.text = Gbk(line.where, Unquote(line, line.words[2]));
            next = 3;
        } else {
            Fail(line.where, "expected: item <id> \"text\" [flags] | popup \"text\" [flags] | separator");
        }
        for (; next < line.words.size(); ++next) {
            item.flags |= Style(line, line.words[next], 0);
        }
        if (!(item.flags & 0x10) && !node.children.empty()) {
            Fail(line.where, "only a popup has items");
        }
        menu->items.push_back(item);
        ReadMenuItems(node.children, depth + 1, menu);
    }
}

void ReadMenus(const fs::path& file, Resources* out) {
    for (const Node& root : Tree(Tokenize(file))) {
        const Line& line = root.line;
        if (line.words.size() != 2 || line.words[0] != "menu") {
            Fail(line.where, "expected: menu <id>");
        }
        Menu menu{MakeName(line.where, line.words[1]), {}};
        ReadMenuItems(root.children, 0, &menu);
        out->menus.push_back(menu);
    }
}

void ReadDialogs(const fs::path& file, Resources* out) {
    for (const Node& root : Tree(Tokenize(file))) {
        const Line& head = root.line;
        if (head.words.size() < 2 || head.words.size() > 3 || head.words[0] != "dialog") {
            Fail(head.where, "expected: dialog <id> [\"caption\"]");
        }
        Dialog dialog;
        dialog.where = head.where;
        dialog.name = MakeName(head.where, head.words[1]);
        if (head.words.size() == 3) {
            dialog.caption = Gbk(head.where, Unquote(head, head.words[2]));
        }
        for (const Node& child : root.children) {
            const Line& line = child.line;
            const std::vector<std::string>& w = line.words;
            if (!child.children.empty()) {
                Fail(child.children[0].line.where, "unexpected indent");
            }
            if (w[0] == "text" && w.size() == 3) {
                dialog.texts.push_back({line.where, int(Number(line.where, w[1], -1, 65535)) & 0xFFFF,
                                        Gbk(line.where, Unquote(line, w[2]))});
                continue;
            }
            dialog.hasLayout = true;
            if (w[0] == "rect" && w.size() == 5) {
                dialog.x = int(Number(line.where, w[1], -32768, 32767));
                dialog.y = int(Number(line.where, w[2], -32768, 32767));
                dialog.cx = int(Number(line.where, w[3], 0, 32767));
                dialog.cy = int(Number(line.where, w[4], 0, 32767));
            } else if (w[0] == "style" && w.size() == 2) {
                dialog.style = Style(line, w[1], 0);
            } else if (w[0] == "exstyle" && w.size() == 2) {
                dialog.exStyle = Style(line, w[1], 0);
            } else if (w[0] == "class" && w.size() == 2) {
                dialog.className = Gbk(line.where, Unquote(line, w[1]));
                dialog.hasClass = true;
            } else if (w[0] == "font" && w.size() >= 3 && w.size() <= 6) {
                dialog.pointSize = int(Number(line.where, w[1], 1, 72));
                dialog.fontFace = Gbk(line.where, Unquote(line, w[2]));
                dialog.weight = w.size() > 3 ? int(Number(line.where, w[3], 0, 1000)) : 0;
                dialog.italic = w.size() > 4 ? int(Number(line.where, w[4], 0, 1)) : 0;
                dialog.charSet = w.size() > 5 ? int(Number(line.where, w[5], 0, 255)) : 1;
                dialog.hasFont = true;
                dialog.style |= 0x40; // DS_SETFONT
            } else if (w[0] == "control" && (w.size() == 8 || w.size() == 9 || w.size() == 10)) {
                DialogItem item;
                item.id = int(Number(line.where, w[1], -1, 65535)) & 0xFFFF;
                item.className = w[2];
                item.text = Gbk(line.where, Unquote(line, w[3]));
                item.x = int(Number(line.where, w[4], -32768, 32767));
                item.y = int(Number(line.where, w[5], -32768, 32767));
                item.cx = int(Number(line.where, w[6], 0, 32767));
                item.cy = int(Number(line.where, w[7], 0, 32767));
                item.style = Style(line, w.size() > 8 ? w[8] : "0", 0x40000000u | 0x10000000u);
                item.exStyle = w.size() > 9 ? Style(line, w[9], 0) : 0;
                dialog.items.push_back(item);
            } else {
                Fail(line.where, "expected rect, style, exstyle, class, font, control or text");
            }
        }
        if (dialog.hasLayout && !dialog.texts.empty()) {
            Fail(dialog.texts[0].where, "a dialog gives either its layout or translated texts");
        }
        out->dialogs.push_back(dialog);
    }
}

enum class Kind { Bmp, Png, Jpeg, Ico, Cur, Other };

Kind Sniff(const std::vector<unsigned char>& b) {
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M')
        return Kind::Bmp;
    if (b.size() >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return Kind::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Kind::Jpeg;
    if (b.size() >= 6 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0)
        return Kind::Ico;
    if (b.size() >= 6 && b[0] == 0 && b[1] == 0 && b[2] == 2 && b[3] == 0)
        return Kind::Cur;
    return Kind::Other;
}

std::vector<fs::path> Files(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension)) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void ReadData(const fs::path& folder, int typeId, const std::string& typeName, Resources* out) {
    for (const fs::path& file : Files(folder, "")) {
        Data data;
        data.typeId = typeId;
        data.typeName = typeName;
        data.name = MakeName(file.string(), file.stem().string());
        std::ifstream in(file, std::ios::binary);
        data.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const Kind kind = Sniff(data.bytes);
        const bool fits = typeId == 2    ? kind == Kind::Bmp || kind == Kind::Png || kind == Kind::Jpeg
                          : typeId == 14 ? kind == Kind::Ico || kind == Kind::Png
                          : typeId == 12 ? kind == Kind::Cur || kind == Kind::Ico || kind == Kind::Png
                          : typeId == 241
                              ? data.bytes.size() >= 8 &&
                                    data.bytes.size() >= 8 + 2 * size_t(data.bytes[6] | (data.bytes[7] << 8))
                              : !data.bytes.empty();
        if (!fits) {
            Fail(file.string(), "not a picture of the folder's kind, or empty");
        }
        out->data.push_back(std::move(data));
    }
}

template <class T> void CheckUnique(const std::vector<T>& list, const std::string& what) {
    std::map<Name, int> seen;
    for (const T& entry : list) {
        if (seen[entry.name]++ != 0) {
            Fail(what, "resource " +
                           (entry.name.name.empty() ? std::to_string(entry.name.id) : entry.name.name) +
                           " given twice");
        }
    }
}

// A translation folder over its base folder: a dialog given as texts takes the base's layout with
// those texts; dialogs and menus the translation leaves out are the base's, so that every window
// loads from the translation. Strings are not filled in: the translation's table stands alone.
void Merge(const Resources& base, Resources* r) {
    for (Dialog& dialog : r->dialogs) {
        if (dialog.hasLayout) {
            continue;
        }
        auto it = std::find_if(base.dialogs.begin(), base.dialogs.end(), [&](const Dialog& d) {
            return !(d.name < dialog.name) && !(dialog.name < d.name);
        });
        if (it == base.dialogs.end()) {
            Fail(dialog.where, "a translated dialog that the base folder lacks");
        }
        Dialog merged = *it;
        merged.caption = dialog.caption;
        for (const Dialog::Text& text : dialog.texts) {
            auto item = std::find_if(merged.items.begin(), merged.items.end(),
                                     [&](const DialogItem& i) { return i.id == text.id; });
            if (item == merged.items.end()) {
                Fail(text.where, "the dialog has no control " + std::to_string(text.id));
            }
            item->text = text.text;
        }
        dialog = merged;
    }
    auto missing = [](const auto& list, const Name& name) {
        return std::none_of(list.begin(), list.end(),
                            [&](const auto& e) { return !(e.name < name) && !(name < e.name); });
    };
    for (const Dialog& dialog : base.dialogs) {
        if (missing(r->dialogs, dialog.name))
            r->dialogs.push_back(dialog);
    }
    for (const Menu& menu : base.menus) {
        if (missing(r->menus, menu.name))
            r->menus.push_back(menu);
    }
}

// ---- output ----

std::string Literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

std::string NameFields(const Name& name) {
    return std::to_string(name.id) + ", " + (name.name.empty() ? "nullptr" : Literal(name.name));
}

std::string Write(const Resources& r, const std::string& folder, const std::string& symbol, bool exported) {
    std::ostringstream o;
    o << "// Generated by rescomp from " << folder
      << "; do not edit.\n#include \"platform/gui/resource.h\"\n\nnamespace {\n\n";
    if (!r.strings.empty()) {
        o << "const gui::ResourceString kStrings[] = {\n";
        for (const auto& [id, text] : r.strings) {
            o << "    {" << id << ", " << text.size() << ", " << Literal(text) << "},\n";
        }
        o << "};\n\n";
    }
    for (size_t m = 0; m < r.menus.size(); ++m) {
        o << "const gui::ResourceMenuItem kMenu" << m << "[] = {\n";
        for (const MenuItem& item : r.menus[m].items) {
            o << "    {" << item.depth << ", " << item.id << ", 0x" << std::hex << item.flags << std::dec
              << "u, " << Literal(item.text) << "},\n";
        }
        if (r.menus[m].items.empty()) {
            o << "    {0, 0, 0, nullptr},\n";
        }
        o << "};\n";
    }
    if (!r.menus.empty()) {
        o << "const gui::ResourceMenu kMenus[] = {\n";
        for (size_t m = 0; m < r.menus.size(); ++m) {
            o << "    {" << NameFields(r.menus[m].name) << ", kMenu" << m << ", " << r.menus[m].items.size()
              << "},\n";
        }
        o << "};\n\n";
    }
    for (size_t d = 0; d < r.dialogs.size(); ++d) {
        if (r.dialogs[d].items.empty()) {
            continue;
        }
        o << "const gui::ResourceDialogItem kDialog" << d << "[] = {\n";
        for (const DialogItem& item : r.dialogs[d].items) {
            o << "    {" << Literal(item.className) << ", " << Literal(item.text) << ", 0x" << std::hex
              << item.style << "u, 0x" << item.exStyle << std::dec << "u, " << item.x << ", " << item.y
              << ", " << item.cx << ", " << item.cy << ", " << item.id << "},\n";
        }
        o << "};\n";
    }
    if (!r.dialogs.empty()) {
        o << "const gui::ResourceDialog kDialogs[] = {\n";
        for (size_t d = 0; d < r.dialogs.size(); ++d) {
            const Dialog& g = r.dialogs[d];
            o << "    {" << NameFields(g.name) << ", 0x" << std::hex << g.style << "u, 0x" << g.exStyle
              << std::dec << "u, " << g.x << ", " << g.y << ", " << g.cx << ", " << g.cy << ", "
              << Literal(g.caption) << ", " << (g.hasClass ? Literal(g.className) : "nullptr") << ", "
              << (g.hasFont ? Literal(g.fontFace) : "nullptr") << ", " << g.pointSize << ", " << g.weight
              << ", " << g.italic << ", " << g.charSet << ", "
              << (g.items.empty() ? std::string("nullptr") : "kDialog" + std::to_string(d)) << ", "
              << g.items.size() << "},\n";
        }
        o << "};\n\n";
    }
    for (size_t i = 0; i < r.data.size(); ++i) {
        o << "const unsigned char kBytes" << i << "[] = {";
        for (size_t b = 0; b < r.data[i].bytes.size(); ++b) {
            o << (b % 24 == 0 ? "\n    " : "") << int(r.data[i].bytes[b]) << ",";
        }
        o << "\n};\n";
    }
    if (!r.data.empty()) {
        o << "const gui::ResourceData kData[] = {\n";
        for (size_t i = 0; i < r.data.size(); ++i) {
            const Data& d = r.data[i];
            o << "    {" << d.typeId << ", " << (d.typeName.empty() ? "nullptr" : Literal(d.typeName)) << ", "
              << NameFields(d.name) << ", kBytes" << i << ", " << d.bytes.size() << "},\n";
        }
        o << "};\n\n";
    }
    auto table = [&](bool any, const char* name, size_t count) {
        return std::string(any ? name : "nullptr") + ", " + std::to_string(count);
    };
    o << "constexpr gui::ResourceTable kTable = {TAVO_RESOURCE_TABLE_VERSION, "
      << table(!r.strings.empty(), "kStrings", r.strings.size()) << ", "
      << table(!r.menus.empty(), "kMenus", r.menus.size()) << ", "
      << table(!r.dialogs.empty(), "kDialogs", r.dialogs.size()) << ", "
      << table(!r.data.empty(), "kData", r.data.size()) << "};\n\n} // namespace\n\n";
    o << "extern \"C\" " << (exported ? "__attribute__((visibility(\"default\"))) " : "")
      << "const gui::ResourceTable* " << symbol << "() { return &kTable; }\n";
    return o.str();
}

} // namespace

void ReadFolder(const fs::path& folder, Resources* r) {
    if (!fs::is_directory(folder)) {
        Fail(folder.string(), "not a folder");
    }
    for (const fs::path& file : Files(folder, ".str"))
        ReadStrings(file, r);
    for (const fs::path& file : Files(folder, ".menu"))
        ReadMenus(file, r);
    for (const fs::path& file : Files(folder, ".dlg"))
        ReadDialogs(file, r);
    ReadData(folder / "bitmap", 2, "", r);
    ReadData(folder / "icon", 14, "", r);
    ReadData(folder / "cursor", 12, "", r);
    ReadData(folder / "rcdata", 10, "", r);
    ReadData(folder / "toolbar", 241, "", r);
    if (fs::is_directory(folder / "custom")) {
        std::vector<fs::path> types;
        for (const auto& entry : fs::directory_iterator(folder / "custom")) {
            if (entry.is_directory())
                types.push_back(entry.path());
        }
        std::sort(types.begin(), types.end());
        for (const fs::path& type : types) {
            const Name typeName = MakeName(type.string(), type.filename().string());
            if (typeName.name.empty()) {
                Fail(type.string(), "a custom type is named by letters");
            }
            ReadData(type, 0, typeName.name, r);
        }
    }
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool exported = false;
    std::string base;
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--export") {
            exported = true;
        } else if (args[i] == "--base" && i + 1 < args.size()) {
            base = args[++i];
        } else {
            args.clear();
        }
    }
    if (args.size() < 3) {
        std::cerr << "usage: rescomp <folder> <output.cpp> <symbol> [--export] [--base <folder>]\n";
        return 2;
    }
    const fs::path folder = args[0];
    Resources r;
    ReadFolder(folder, &r);
    if (!base.empty()) {
        Resources baseResources;
        ReadFolder(base, &baseResources);
        Merge(baseResources, &r);
    } else {
        for (const Dialog& dialog : r.dialogs) {
            if (!dialog.hasLayout) {
                Fail(dialog.where, "a dialog without layout needs a base folder");
            }
        }
    }
    CheckUnique(r.menus, folder.string() + " (menus)");
    CheckUnique(r.dialogs, folder.string() + " (dialogs)");
    std::map<std::tuple<int, std::string, Name>, int> seen;
    for (const Data& d : r.data) {
        if (seen[{d.typeId, d.typeName, d.name}]++ != 0) {
            Fail(folder.string(), "picture or data " +
                                      (d.name.name.empty() ? std::to_string(d.name.id) : d.name.name) +
                                      " given twice");
        }
    }
    const std::string text = Write(r, folder.string(), args[2], exported);
    std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        Fail(args[1], "cannot write");
    }
    return 0;
}

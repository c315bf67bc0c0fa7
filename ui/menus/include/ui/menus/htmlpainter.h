// The rich text painter of the tooltips: lays out and draws a small HTML subset (text styles, fonts,
// colours, style classes, rules, breaks and tabs, tables, images from the program's resources,
// resource strings and links) into a device context. Every layout is measured once and then drawn.
//
// Markup from outside the program (camera and device names, anything a remote client can set) must
// go through CPPHtmlPainter::EscapeText before it is put into a tip. Images come only from the
// program's own resources (or the resource module the program sets); links open only http, https and
// mailto addresses, as one argument of the desktop's opener, never through a shell.
#pragma once

#include "ui/menus/drawmanager.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct CPPHtmlStyle {
    std::string name;
    int fontHeight = 16;
    int fontWeight = 400;
    BOOL italic = FALSE, underline = FALSE, strikeout = FALSE, overline = FALSE;
    std::string face = "Verdana";
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    COLORREF borderLight = 0, borderDark = 0;
    COLORREF backgroundMid = 0xFFFFFF, backgroundEnd = 0xFFFFFF;
    int backgroundMode = 1; // TRANSPARENT, OPAQUE
    int backgroundEffect = -1;
    std::string backgroundImage;
    int hAlign = 0; // left, center, right, justify
    int vAlign = 3; // top, middle, bottom, baseline
    int borderStyle = 0;
    int borderWidth = 0;
    int width = 0, height = 0;
    int textTransform = 0;
    int margin = 2;
    int padding = 0;
    int linkKind = 0; // none, shell open, message
    std::string linkTarget;
};

struct CPPHtmlLine {
    int width = 0;
    int height = 0;
    int descent = 0;
    int percent = 0;
    int align = 0;
    int blanks = 0;
    BOOL wrapped = FALSE;
};

struct CPPHtmlCell {
    int colSpan = 0, rowSpan = 0;
    int contentCx = 0, contentCy = 0;
    int neededCx = 0, neededCy = 0;
    BOOL fixed = FALSE;
};

struct CPPHtmlTable {
    int rows = 0, cols = 0;
    std::vector<CPPHtmlCell> cells; // rows * cols, row after row
    std::vector<int> widths, heights;
    std::vector<BOOL> fixedCols;
    CPPHtmlCell& Cell(int r, int c) { return cells[size_t(r) * size_t(cols) + size_t(c)]; }
};

struct CPPHtmlLink {
    RECT rect;
    int kind;
    int number;
    std::string target;
};

struct CPPHtmlAnimation {
    int frame = 0;
    int frames = 0;
    int tick = 0;
    int speed = 0;
};

class CPPHtmlPainter {
public:
    enum TagId {
        TAG_NONE = 0,
        TAG_BOLD,
        TAG_ITALIC,
        TAG_UNDERLINE,
        TAG_STRIKEOUT,
        TAG_FONT,
        TAG_HLINE,
        TAG_NEWLINE,
        TAG_TABULATION,
        TAG_LEFT,
        TAG_CENTER,
        TAG_RIGHT,
        TAG_JUSTIFY,
        TAG_BASELINE,
        TAG_TOP,
        TAG_VCENTER,
        TAG_BOTTOM,
        TAG_BITMAP,
        TAG_ICON,
        TAG_IMAGELIST,
        TAG_STRING,
        TAG_NEWSTYLE,
        TAG_SPAN,
        TAG_HYPERLINK,
    };
    static constexpr int kMaxTableDepth = 8;   // deeper tables are skipped
    static constexpr int kMaxFontHeight = 400; // pixels
    static constexpr int kMaxCount = 100;      // line breaks or tabs of one tag

    CPPHtmlPainter();
    virtual ~CPPHtmlPainter();
    CPPHtmlPainter(const CPPHtmlPainter&) = delete;
    CPPHtmlPainter& operator=(const CPPHtmlPainter&) = delete;

    // Data shown inside markup: every "<" doubled, so that it can open no tag.
    static std::string EscapeText(const std::string& text);

    void Measure(HDC dc, LPCSTR text, SIZE* out);
    void Draw(HDC dc, const RECT* rect);
    void DrawAt(HDC dc, LPCSTR text, const POINT* at);

    BOOL OnSetCursor(const POINT* client);
    void OnClick(const POINT* client);
    BOOL StepAnimation();

    void SetHotLinkNotify(HWND window, UINT message, LPARAM lParam);
    void SetLinkMessage(HWND window, UINT message, LPARAM lParam);
    void SetMaxWidth(int width) { m_maxWidth = std::max(width, 0); }
    int GetMaxWidth() const { return m_maxWidth; }
    void SetTabSize(int step) { m_tabStep = step > 0 ? step : 32; }
    void SetBreakOnNewLine(BOOL on) { m_breakOnNewLine = on; }
    void EnableColors(BOOL on) { m_colorsOn = on; }
    void SetDisabledColor(COLORREF c) { m_disabledColour = c; }
    void SetImageShadow(int dx, int dy, BYTE darkness, BOOL blur, int blurCx, int blurCy);
    CPPDrawManager& GetDrawManager() { return m_drawManager; }

    // Style sheet, classes and tables.
    void SetStyleSheet(LPCSTR text);
    void LoadStyleSheet(UINT id);
    const std::string& GetStyleSheet() const { return m_styleSheet; }
    void SetStyleClass(const std::string& name, const std::string& properties);
    const std::string* GetStyleClass(const std::string& name) const;
    void RemoveStyleClass(const std::string& name);
    void ApplyStyleClass(const std::string& name, CPPHtmlStyle& style);
    void ApplyProperties(std::string properties, CPPHtmlStyle& style);
    void SetTag(const std::string& name, int id, const std::string& styleName);
    void SetEntity(const std::string& entity, const std::string& replacement);
    void SetColorName(const std::string& name, COLORREF colour);
    int GetTagId(std::string name, std::string* styleName, BOOL* closing) const;

    // Values of the markup.
    int ParseLength(const std::string& value, int current, BOOL htmlSizes = FALSE) const;
    COLORREF ParseColor(const std::string& value, COLORREF current) const;
    COLORREF GetColorByName(const std::string& name, COLORREF current) const;
    std::string PrepareText(const std::string& text) const;

    // Images, strings and links.
    void SetImageList(HBITMAP bitmap, int cx, int cy, int count, COLORREF mask);
    void SetImageList(UINT bitmapId, int cx, int cy, int count, COLORREF mask);
    // The module "iddll" takes its resources from: given (not owned), or a library file loaded here.
    void SetResourceModule(HINSTANCE module);
    BOOL LoadResourceLibrary(LPCSTR file, DWORD flags = 0);
    void SetLinkCursor(HCURSOR cursor);
    HCURSOR GetLinkCursor() const { return m_linkCursor; }
    std::string LoadStringLine(UINT id, int line) const;
    // Lets "handle=" of the image tags name this bitmap or icon; no other handle is ever used.
    void TrustImageHandle(HANDLE handle) { m_trustedHandles.insert(handle); }
    void ForgetImageHandle(HANDLE handle) { m_trustedHandles.erase(handle); }
    std::string LoadStringResource(UINT id) const;
    // The string from a library file (loaded for the call), or from the resource module without one.
    std::string LoadStringFromLibrary(UINT id, LPCSTR file) const;
    // The system's status-bar font (copied to a static buffer); null when the system gives none.
    static const LOGFONT* GetSystemStatusFont();
    // Image loaders for the program: its resources, files, and library files (or the resource module).
    // Markup never reaches the file and library forms: its images come from resources and trusted
    // handles only.
    HBITMAP LoadBitmapResource(UINT id) const;
    HBITMAP LoadBitmapFile(LPCSTR file) const;
    HBITMAP LoadBitmapFromLibrary(UINT id, LPCSTR file) const;
    HICON LoadIconResource(UINT id, int cx, int cy) const;
    HICON LoadIconFile(LPCSTR file, int cx, int cy) const;
    HICON LoadIconFromLibrary(UINT id, LPCSTR file, int cx, int cy) const;

    // What the last layout recorded.
    const std::vector<CPPHtmlLine>& Lines() const { return m_lines; }
    const std::vector<CPPHtmlTable>& Tables() const { return m_tables; }
    const std::vector<CPPHtmlLink>& Links() const { return m_links; }
    int HotLink() const { return m_hotLink; }

    // Whether a link address may be opened: http, https or mailto.
    static bool IsOpenableLink(const std::string& target);

protected:
    // Opens an address that IsOpenableLink accepted; the desktop's opener gets it as one argument.
    virtual BOOL ShellOpen(const std::string& target);

private:
    struct Attribute {
        std::string name, value;
    };
    struct Image;

    SIZE DrawHtml(const std::string& text, RECT rect);
    SIZE DrawHtmlText(const std::string& text, RECT rect);
    SIZE DrawHtmlTable(const std::string& text, RECT rect, int depth);
    void DrawTableRow(const std::string& text, const RECT& inner, CPPHtmlTable& table, int row, int depth);
    void DrawTableCell(const std::string& text, RECT rect, CPPHtmlCell& cell, int depth);
    void CountTableCells(const std::string& text, int* rows, int* cols);
    std::pair<int, int> ParseTableAttributes(const std::string& params, CPPHtmlStyle& style, BOOL isTable);
    void DrawBackgroundImage(HDC dc, int x, int y, int cx, int cy, const std::string& image);
    SIZE LayoutBlocks(const std::string& text, size_t from, size_t to, RECT& rect, int depth, bool sumOnly);

    static size_t FindTag(const std::string& text, const char* name, size_t from);
    static size_t FindTableEnd(const std::string& text, size_t from);
    static size_t FindRowEnd(const std::string& text, size_t from);
    static size_t FindCellEnd(const std::string& text, size_t from);
    static bool ReadAttribute(const std::string& params, size_t& pos, Attribute& out);
    static std::string ReadValue(const std::string& text, size_t& pos);

    void ResetStyle(CPPHtmlStyle& style) const;
    BOOL StoreStyle(BOOL closing);
    void SelectStyleFont();
    void ApplyTag(int id, const std::string& name, const std::string& params);
    void ApplyFontTag(const std::string& params);
    int ParseBorderWidth(const std::string& value, int current) const;
    static void ParseTextDecoration(const std::string& value, CPPHtmlStyle& style);
    static void ParseFontFlags(const std::string& value, CPPHtmlStyle& style);
    static int ParseFontWeight(const std::string& value, int current);
    COLORREF Shown(COLORREF colour) const { return m_colorsOn ? colour : m_disabledColour; }

    int BeginLine(int x);
    void NewLine(int count);
    int TextTop(int y, int cy);
    int ImageTop(int y, int h);
    void Tabulate(int count);
    std::string WrapText(std::string& text, int lineWidth, int& available);
    bool LineAvailable() const;
    void AddLink(int left, int top, int right, int bottom);
    void DrawImageTag(int id, const std::string& params);
    void DrawStringTag(const std::string& params);
    void Place(int aw, int ah, int pw, int ph, int heightForTop, const std::function<void(int, int)>& paint);
    DWORD PaintStyle(DWORD style, DWORD hotStyle) const;
    int ReadCount(const std::string& params) const;
    int FindLink(const POINT& p) const;
    void NotifyHotLink();
    BOOL OpenLink(const std::string& target);

    void InitTags();
    void InitEntities();
    void InitColors();

    // Layout state.
    std::vector<CPPHtmlTable> m_tables;
    int m_tableCounter = -1;
    HWND m_hotWnd = nullptr;
    UINT m_hotMsg = 0;
    LPARAM m_hotParam = 0;
    HWND m_linkWnd = nullptr;
    UINT m_linkMsg = 0;
    LPARAM m_linkParam = 0;
    CPPHtmlStyle m_style;
    CPPHtmlLine m_line;
    CPPDrawManager m_drawManager;
    HIMAGELIST m_imageList = nullptr;
    int m_imageCx = 0, m_imageCy = 0;
    HINSTANCE m_resourceModule = nullptr;
    BOOL m_ownsResourceModule = FALSE;
    HCURSOR m_linkCursor = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    int m_oldBkMode = 0;
    COLORREF m_oldText = 0, m_oldBk = 0;
    BOOL m_colorsOn = TRUE;
    COLORREF m_disabledColour;
    RECT m_layout{};
    HDC m_dc = nullptr;
    std::string m_text;
    int m_mode = 0; // 1 measure, 0 draw
    int m_tabStep = 32;
    int m_maxWidth = 0;
    int m_lineIndex = 0;
    int m_hotLink = -2;
    int m_linkCounter = -1;
    int m_animCounter = -1;
    BOOL m_breakOnNewLine = TRUE;
    BOOL m_shadowBlur = TRUE;
    int m_shadowDx = 4, m_shadowDy = 4, m_shadowBlurCx = 7, m_shadowBlurCy = 7;
    BYTE m_shadowDarkness = 50;
    COLORREF m_shadowColour = 0x808080;
    TEXTMETRIC m_tm{};
    HFONT m_font = nullptr;
    std::string m_styleSheet;
    std::vector<CPPHtmlLine> m_lines;
    std::vector<CPPHtmlStyle> m_stack;
    std::vector<CPPHtmlLink> m_links;
    std::vector<CPPHtmlAnimation> m_animations;
    std::map<std::string, COLORREF> m_colours;
    std::map<std::string, std::string> m_classes;
    std::map<std::string, std::string> m_entities;
    std::map<std::string, std::pair<int, std::string>> m_tags;
    std::set<HANDLE> m_trustedHandles;

    // The text walk's pen and the current line's leftovers.
    int m_penX = 0, m_penY = 0;
    int m_lineWidth = 0;
    int m_widest = 0;
    int m_lineStartX = 0;
    int m_restWidth = 0, m_restBlanks = 0;
    int m_depth = 0;
    bool m_outOfLines = false; // a draw needed more lines than the measure recorded
};

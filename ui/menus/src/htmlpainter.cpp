/*
 * Holds the settings of an HTML text painter and translates markup attributes and style sheet text
 * into CPPHtmlStyle values and a GDI font. A style sheet is cut into named classes whose property
 * text is stored unparsed; it is read when a class is applied, so percentages and font-relative
 * lengths follow the style and font of that moment. Opening tags push the current style on a stack
 * and matching closing tags bring it back, after which the font has to be selected again. Unknown
 * names and malformed values mostly leave the style as it was.
 */
#include "ui/menus/htmlpainter.h"

#include "muldiv.h"

#include "platform/gui/imagelist.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

// Declared outside the unnamed namespace, because inside it the name would mean a separate object
// private to this source.
extern const char* const kDefaultStyleSheet;

namespace {

constexpr long long kMaxLength = 1 << 16; // pixels: larger lengths are taken as this

// Takes the wide type so that a product of length and resolution can be formed first and cut
// afterwards: 100000 becomes 65536.
int ClampLength(long long v) {
    return int(std::clamp(v, -kMaxLength, kMaxLength));
}

// Finds where a name starts; the dot lets class names such as ".note" begin with it. The cast is
// needed because the character functions are undefined for negative values.
bool IsAlnumDot(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.';
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

HCURSOR DefaultLinkCursor() {
    return LoadCursor(nullptr, IDC_HAND);
}

} // namespace

CPPHtmlPainter::CPPHtmlPainter() : m_disabledColour(GetSysColor(COLOR_BTNSHADOW)) {
    InitTags();
    InitEntities();
    InitColors();
    m_linkCursor = DefaultLinkCursor();
    SetImageShadow(4, 4, 50, TRUE, 7, 7);
    // Null selects the built-in sheet. Its colours and sizes are not evaluated here, just stored.
    SetStyleSheet(nullptr);
}

CPPHtmlPainter::~CPPHtmlPainter() {
    if (m_imageList != nullptr)
        ImageList_Destroy(m_imageList);
    // Frees the library if this object loaded it and leaves a module set from outside alone.
    SetResourceModule(nullptr);
}

std::string CPPHtmlPainter::EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Doubles each "<" and copies the rest as it is: "a<b" becomes "a<<b".
    for (char c : text) {
        out += c;
        if (c == '<')
            out += '<';
    }
    return out;
}

// ---- Settings ----

void CPPHtmlPainter::SetHotLinkNotify(HWND window, UINT message, LPARAM lParam) {
    m_hotWnd = window;
    // Without a window the message and its parameter are cleared as well, so nothing of an earlier
    // target remains.
    m_hotMsg = window != nullptr ? message : 0;
    m_hotParam = window != nullptr ? lParam : 0;
}

void CPPHtmlPainter::SetLinkMessage(HWND window, UINT message, LPARAM lParam) {
    m_linkWnd = window;
    m_linkMsg = window != nullptr ? message : 0;
    m_linkParam = window != nullptr ? lParam : 0;
}

void CPPHtmlPainter::SetImageShadow(int dx, int dy, BYTE darkness, BOOL blur, int blurCx, int blurCy) {
    m_shadowDx = std::clamp(dx, -CPPDrawManager::kMaxBlur, CPPDrawManager::kMaxBlur);
    m_shadowDy = std::clamp(dy, -CPPDrawManager::kMaxBlur, CPPDrawManager::kMaxBlur);
    m_shadowDarkness = std::min<BYTE>(darkness, 100);
    m_shadowBlur = blur;
    m_shadowBlurCx = std::clamp(blurCx, 1, CPPDrawManager::kMaxBlur);
    m_shadowBlurCy = std::clamp(blurCy, 1, CPPDrawManager::kMaxBlur);
    // Darkness is a percentage and the grey its complement: 0 gives white, which darkens nothing,
    // and 100 gives black. DrawShadow uses such a value as the share of brightness that stays.
    const int g = MulDivI(255, 100 - m_shadowDarkness, 100) & 0xFF;
    m_shadowColour = RGB(g, g, g);
}

void CPPHtmlPainter::SetImageList(HBITMAP bitmap, int cx, int cy, int count, COLORREF mask) {
    // The old list goes even when the new arguments are unusable, so a null bitmap is the way to
    // clear the list.
    if (m_imageList != nullptr)
        ImageList_Destroy(m_imageList);
    m_imageList = nullptr;
    if (bitmap == nullptr || cx <= 0 || cy <= 0)
        return;
    m_imageList = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, count, 1);
    // The image list copies the pixels, so the caller keeps the bitmap and has to delete it, as
    // the overload with a resource id does.
    if (m_imageList != nullptr)
        ImageList_AddMasked(m_imageList, bitmap, mask);
    m_imageCx = cx;
    m_imageCy = cy;
}

void CPPHtmlPainter::SetImageList(UINT bitmapId, int cx, int cy, int count, COLORREF mask) {
    HBITMAP b = static_cast<HBITMAP>(
        LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    SetImageList(b, cx, cy, count, mask);
    if (b != nullptr)
        DeleteObject(b);
}

void CPPHtmlPainter::SetResourceModule(HINSTANCE module) {
    // A module is freed just when LoadResourceLibrary loaded it; one handed in directly is
    // borrowed and must outlive its use here.
    if (m_ownsResourceModule && m_resourceModule != nullptr)
        FreeLibrary(m_resourceModule);
    m_resourceModule = module;
    m_ownsResourceModule = FALSE;
}

BOOL CPPHtmlPainter::LoadResourceLibrary(LPCSTR file, DWORD flags) {
    if (file == nullptr)
        return FALSE;
    HMODULE module = LoadLibraryEx(file, nullptr, flags);
    if (module == nullptr)
        return FALSE;
    SetResourceModule(module);
    // Must follow SetResourceModule, which clears the flag; set earlier, it would be lost and the
    // library would stay loaded.
    m_ownsResourceModule = TRUE;
    return TRUE;
}

namespace {
// A library file loaded for one call, or the painter's resource module when no file is named.
class LibraryFor {
public:
    // A named file that fails to load gives a null module and not the fallback, so the caller gets
    // nothing instead of a resource with the same id from elsewhere. m_loaded is declared first
    // because m_module is initialised from it.
    LibraryFor(LPCSTR file, HINSTANCE fallback)
        : m_loaded(file != nullptr && *file ? LoadLibraryEx(file, nullptr, 0) : nullptr),
          m_module(file != nullptr && *file ? m_loaded : fallback) {}
    ~LibraryFor() {
        if (m_loaded != nullptr)
            FreeLibrary(m_loaded);
    }
    LibraryFor(const LibraryFor&) = delete;
    LibraryFor& operator=(const LibraryFor&) = delete;
    HINSTANCE get() const { return m_module; }

private:
    HMODULE m_loaded;
    HINSTANCE m_module;
};

std::string LoadGrowing(HINSTANCE module, UINT id) {
    if (id == 0 || module == nullptr)
        return {};
    std::vector<char> buffer(256);
    for (;;) {
        const int n = LoadString(module, id, buffer.data(), int(buffer.size()));
        // LoadString cuts a long text without an error, so a result close to the buffer size is
        // taken as cut and read again with 256 bytes more. With 256 bytes, 253 characters are
        // accepted and 254 are not. The margin is two because a double-byte character that does
        // not fit can leave a byte unused.
        if (n < int(buffer.size()) - 2)
            return std::string(buffer.data(), size_t(std::max(n, 0)));
        buffer.resize(buffer.size() + 256);
    }
}
} // namespace

const LOGFONT* CPPHtmlPainter::GetSystemStatusFont() {
    // The result points to this one static object, so the next call overwrites it; copy it to keep
    // it. Null means the metrics could not be read.
    static LOGFONT status;
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    status = metrics.lfStatusFont;
    return &status;
}

std::string CPPHtmlPainter::LoadStringFromLibrary(UINT id, LPCSTR file) const {
    // The library may be unloaded on return; the text has been copied into the string by then.
    LibraryFor library(file, m_resourceModule);
    return LoadGrowing(library.get(), id);
}

HBITMAP CPPHtmlPainter::LoadBitmapResource(UINT id) const {
    return id == 0 ? nullptr
                   : static_cast<HBITMAP>(
                         LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
}

HBITMAP CPPHtmlPainter::LoadBitmapFile(LPCSTR file) const {
    return file == nullptr || !*file
               ? nullptr
               : static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, 0x2050));
}

HBITMAP CPPHtmlPainter::LoadBitmapFromLibrary(UINT id, LPCSTR file) const {
    LibraryFor library(file, m_resourceModule);
    if (id == 0 || library.get() == nullptr)
        return nullptr;
    // LoadImage creates a bitmap of its own, which outlives the library and belongs to the caller.
    return static_cast<HBITMAP>(LoadImage(library.get(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
}

HICON CPPHtmlPainter::LoadIconResource(UINT id, int cx, int cy) const {
    return id == 0 ? nullptr
                   : static_cast<HICON>(
                         LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, cx, cy, 0));
}

HICON CPPHtmlPainter::LoadIconFile(LPCSTR file, int cx, int cy) const {
    return file == nullptr || !*file
               ? nullptr
               : static_cast<HICON>(LoadImage(nullptr, file, IMAGE_ICON, cx, cy, LR_LOADFROMFILE));
}

HICON CPPHtmlPainter::LoadIconFromLibrary(UINT id, LPCSTR file, int cx, int cy) const {
    LibraryFor library(file, m_resourceModule);
    if (id == 0 || library.get() == nullptr)
        return nullptr;
    // The icon is not shared, so the caller has to destroy it. A width or height of 0 takes the
    // size stored in the resource.
    return static_cast<HICON>(LoadImage(library.get(), MAKEINTRESOURCE(id), IMAGE_ICON, cx, cy, 0));
}

void CPPHtmlPainter::SetLinkCursor(HCURSOR cursor) {
    m_linkCursor = cursor != nullptr ? cursor : DefaultLinkCursor();
}

std::string CPPHtmlPainter::LoadStringResource(UINT id) const {
    return LoadGrowing(AfxGetResourceHandle(), id);
}

std::string CPPHtmlPainter::LoadStringLine(UINT id, int line) const {
    const std::string all = LoadStringResource(id);
    size_t start = 0;
    for (int i = 0; i < line; ++i) {
        const size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            return {};
        start = nl + 1;
    }
    if (start > all.size())
        return {};
    const size_t nl = all.find('\n', start);
    return all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
}

// ---- Style sheet, classes, tags ----

void CPPHtmlPainter::SetStyleSheet(LPCSTR text) {
    // The new sheet replaces all classes, including those added one by one through SetStyleClass.
    m_classes.clear();
    // Null means the default sheet, but an empty text means no classes at all.
    m_styleSheet = text != nullptr ? text : kDefaultStyleSheet;
    const std::string& s = m_styleSheet;
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && !IsAlnumDot(s[pos]))
            ++pos;
        if (pos >= s.size())
            break;
        // The name ends at the first space or brace, and whatever stands between it and the brace
        // is passed over. ".note { color: red }" stores " color: red " under ".note". A rule
        // without its closing brace ends the scan, and the classes before it stay.
        const size_t nameEnd = s.find_first_of(" {", pos);
        if (nameEnd == std::string::npos)
            break;
        const std::string name = s.substr(pos, nameEnd - pos);
        const size_t open = s.find('{', nameEnd);
        if (open == std::string::npos)
            break;
        const size_t close = s.find('}', open);
        if (close == std::string::npos)
            break;
        if (close > open + 1)
            SetStyleClass(name, s.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
}

void CPPHtmlPainter::LoadStyleSheet(UINT id) {
    const std::string text = LoadStringResource(id);
    // A missing resource gives an empty text and so an empty sheet, not the default one.
    SetStyleSheet(text.c_str());
}

void CPPHtmlPainter::SetStyleClass(const std::string& name, const std::string& properties) {
    // Names are stored in lower case and looked up the same way, so their case does not matter. A
    // second definition replaces the first; the two are not merged.
    m_classes[Lower(name)] = properties;
}

const std::string* CPPHtmlPainter::GetStyleClass(const std::string& name) const {
    auto it = m_classes.find(Lower(name));
    // The pointer leads into the class table, so use it before the class is changed or removed.
    return it != m_classes.end() ? &it->second : nullptr;
}

void CPPHtmlPainter::RemoveStyleClass(const std::string& name) {
    m_classes.erase(Lower(name));
}

void CPPHtmlPainter::ApplyStyleClass(const std::string& name, CPPHtmlStyle& style) {
    // An unknown class changes nothing, and a known one changes just the properties it names, so
    // classes can be applied one over another.
    if (const std::string* p = GetStyleClass(name))
        ApplyProperties(*p, style);
}

void CPPHtmlPainter::SetTag(const std::string& name, int id, const std::string& styleName) {
    m_tags[name] = {id, styleName};
}

void CPPHtmlPainter::SetEntity(const std::string& entity, const std::string& replacement) {
    m_entities[entity] = replacement;
}

void CPPHtmlPainter::SetColorName(const std::string& name, COLORREF colour) {
    m_colours[name] = colour;
}

int CPPHtmlPainter::GetTagId(std::string name, std::string* styleName, BOOL* closing) const {
    styleName->clear();
    *closing = !name.empty() && name[0] == '/';
    if (*closing)
        name.erase(0, 1);
    auto it = m_tags.find(name);
    if (it == m_tags.end())
        return TAG_NONE;
    *styleName = it->second.second;
    return it->second.first;
}

std::string CPPHtmlPainter::ReadValue(const std::string& s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
    // Without a colon the property has no value, and pos stays on the character found there for
    // the caller to go on from.
    if (pos >= s.size() || s[pos] != ':')
        return {};
    ++pos;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == ';'))
        ++pos;
    // Quotes let a value contain semicolons. If the closing quote is missing, the rest of the text
    // is dropped, so no property is read from the middle of a broken value.
    if (pos < s.size() && s[pos] == '"') {
        const size_t close = s.find('"', pos + 1);
        if (close == std::string::npos) {
            pos = s.size();
            return {};
        }
        std::string v = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return v;
    }
    const size_t end = std::min(s.find(';', pos), s.size());
    std::string v = s.substr(pos, end - pos);
    pos = end;
    return v;
}

bool CPPHtmlPainter::ReadAttribute(const std::string& p, size_t& pos, Attribute& out) {
    // Moves to the next name, over spaces and stray punctuation; false means the end of the text.
    // For src="a b" width=20, the first call gives src with "a b" and the second width with 20.
    while (pos < p.size() && !IsAlnumDot(p[pos]))
        ++pos;
    if (pos >= p.size())
        return false;
    const size_t nameEnd = std::min(p.find_first_of(" =", pos), p.size());
    out.name = p.substr(pos, nameEnd - pos);
    out.value.clear();
    pos = nameEnd;
    while (pos < p.size() && p[pos] == ' ')
        ++pos;
    // An attribute without an equals sign is still reported, with an empty value.
    if (pos < p.size() && p[pos] == '=') {
        while (pos < p.size() && (p[pos] == ' ' || p[pos] == '='))
            ++pos;
        if (pos < p.size() && (p[pos] == '"' || p[pos] == '\'')) {
            const char quote = p[pos];
            const size_t close = p.find(quote, pos + 1);
            // Without a closing quote the value runs to the end of the text. The limit on pos
            // below keeps it within the string for the next call.
            const size_t end = close == std::string::npos ? p.size() : close;
            out.value = p.substr(pos + 1, end - pos - 1);
            pos = std::min(end + 1, p.size());
        } else {
            const size_t end = std::min(p.find(' ', pos), p.size());
            out.value = p.substr(pos, end - pos);
            pos = std::min(end + 1, p.size());
        }
    }
    return true;
}

void CPPHtmlPainter::ApplyProperties(std::string text, CPPHtmlStyle& st) {
    // Names and values are compared in lower case. Font names are lowered too, which does no harm
    // because Windows matches them without regard to case.
    text = Lower(text);
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && !IsAlnumDot(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        // The name holds at least the character found above, so each turn moves forward and the
        // loop ends even on malformed text. An unknown property has its value read and dropped.
        const size_t nameEnd = std::min(text.find_first_of(" :", pos), text.size());
        const std::string name = text.substr(pos, nameEnd - pos);
        pos = nameEnd;
        const std::string v = ReadValue(text, pos);
        if (name == "font-size") {
            // Percentages refer to the present height: 150% of 12 gives 18. The lower limit of 1
            // matters because GDI takes a height of 0 as a request for its default size.
            st.fontHeight = std::clamp(ParseLength(v, st.fontHeight, TRUE), 1, kMaxFontHeight);
        } else if (name == "font-family") {
            if (!v.empty())
                st.face = v;
        } else if (name == "font-style") {
            if (v.empty() || v == "normal")
                st.italic = FALSE;
            else if (v == "italic" || v == "oblique")
                st.italic = TRUE;
        } else if (name == "font-weight") {
            st.fontWeight = ParseFontWeight(v, st.fontWeight);
        } else if (name == "text-align") {
            if (v.empty() || v == "left")
                st.hAlign = 0;
            else if (v == "center")
                st.hAlign = 1;
            else if (v == "right")
                st.hAlign = 2;
        } else if (name == "text-transform") {
            static const char* const kinds[] = {"none", "uppercase", "lowercase", "capitalize"};
            for (int i = 0; i < 4; ++i)
                if (v == kinds[i] || (i == 0 && v.empty()))
                    st.textTransform = i;
        } else if (name == "color") {
            st.text = Shown(ParseColor(v, st.text));
        } else if (name == "background-color") {
            if (v.empty() || v == "transparent" || !m_colorsOn) {
                st.backgroundMode = TRANSPARENT;
            } else {
                st.backgroundMode = OPAQUE;
                st.background = ParseColor(v, st.background);
            }
        } else if (name == "text-decoration") {
            ParseTextDecoration(v, st);
        } else if (name == "vertical-align") {
            if (v.empty() || v == "baseline")
                st.vAlign = 3;
            else if (v == "middle" || v == "vcenter")
                st.vAlign = 1;
            else if (v == "top")
                st.vAlign = 0;
            else if (v == "bottom")
                st.vAlign = 2;
        } else if (name == "border-color") {
            st.borderLight = Shown(ParseColor(v, st.borderLight));
            // One colour for both edges gives a flat border instead of a raised or sunken one.
            st.borderDark = st.borderLight;
        } else if (name == "border-width" || name == "size") {
            // Width and style are kept in step, since PaintBorder draws nothing if either is 0: a
            // width of 0 switches the style off, and a width without a style becomes a solid line.
            st.borderWidth = std::clamp(ParseBorderWidth(v, st.borderWidth), 0, CPPDrawManager::kMaxBlur);
            if (st.borderWidth == 0)
                st.borderStyle = 0;
            else if (st.borderStyle == 0)
                st.borderStyle = 1;
        } else if (name == "border-style") {
            const struct {
                const char* word;
                // These are the style numbers that CPPDrawManager draws, so both sides must change
                // together.
                int style;
            } styles[] = {{"none", 0}, {"", 0}, {"solid", 1}, {"dotted", 3}, {"dashed", 2}, {"double", 6}};
            for (const auto& s : styles)
                if (v == s.word)
                    st.borderStyle = s.style;
            // The other half of the rule for widths: a style named without a width gets 1 pixel.
            if (st.borderStyle != 0 && st.borderWidth == 0)
                st.borderWidth = 1;
        } else if (name == "margin") {
            st.margin = std::clamp(ParseLength(v, st.margin), 0, int(kMaxLength));
        } else if (name == "padding") {
            st.padding = std::clamp(ParseLength(v, st.padding), 0, int(kMaxLength));
        }
    }
}

void CPPHtmlPainter::ParseTextDecoration(const std::string& value, CPPHtmlStyle& st) {
    const std::string v = value.empty() ? "none" : value;
    size_t pos = 0;
    while (pos < v.size()) {
        const size_t end = std::min(v.find_first_of(" ,", pos), v.size());
        const std::string word = v.substr(pos, end - pos);
        // Words act in order and add up, and "none" clears what came before: "none underline"
        // leaves the underline, "underline none" leaves nothing.
        if (word == "none")
            st.underline = st.strikeout = st.overline = FALSE;
        else if (word == "underline")
            st.underline = TRUE;
        else if (word == "line-through")
            st.strikeout = TRUE;
        else if (word == "overline")
            st.overline = TRUE;
        pos = end + 1;
    }
}

void CPPHtmlPainter::ParseFontFlags(const std::string& value, CPPHtmlStyle& st) {
    bool on = true;
    for (char c : value) {
        switch (c) {
        case '-':
            on = false;
            // Skips the reset after the switch, so the sign holds until the next known letter and
            // for that letter alone: "b-iu" sets bold, clears italic and sets underline.
            continue;
        case '+':
            on = true;
            continue;
        case 'b':
            st.fontWeight = on ? 700 : 400;
            break;
        case 'i':
            st.italic = on;
            break;
        case 'u':
            st.underline = on;
            break;
        case 's':
            st.strikeout = on;
            break;
        case 'o':
            st.overline = on;
            break;
        default:
            continue;
        }
        on = true;
    }
}

int CPPHtmlPainter::ParseFontWeight(const std::string& v, int) {
    if (v.empty() || v == "normal")
        return 400;
    if (v == "bold")
        return 700;
    if (v == "bolder")
        return 900;
    if (v == "lighter")
        return 100;
    // A word that is not a number gives 0, which lets the font mapper choose the weight.
    return std::clamp(std::atoi(v.c_str()), 0, 1000);
}

int CPPHtmlPainter::ParseBorderWidth(const std::string& v, int current) const {
    // The words scale the present width: from 4, thin gives 3 and thick gives 5.
    if (v == "thin")
        return MulDivI(75, current, 100);
    if (v == "thick")
        return MulDivI(125, current, 100);
    if (v == "medium")
        return current;
    return ParseLength(v, current);
}

int CPPHtmlPainter::ParseLength(const std::string& value, int current, BOOL htmlSizes) const {
    if (value.empty())
        return current;
    std::string v = value;
    if (v[0] == '+' || v[0] == '-')
        v.erase(0, 1);
    if (v.empty())
        return current;
    // A percentage refers to the caller's current value: 50% of 20 gives 10.
    if (v.back() == '%')
        return MulDivI(current, std::clamp(std::atoll(v.c_str()), -kMaxLength, kMaxLength), 100);
    // The number is limited before it is multiplied by a font height or a resolution, so the wide
    // product cannot overflow.
    const long long n = std::clamp(std::atoll(v.c_str()), -kMaxLength, kMaxLength);
    const std::string unit = v.size() >= 2 ? v.substr(v.size() - 2) : std::string();
    if (unit == "px")
        return ClampLength(n);
    if (unit == "ex" || unit == "em") {
        SIZE x{0, 0};
        if (unit == "ex" && m_dc != nullptr)
            GetTextExtentPoint32(m_dc, "x", 1, &x);
        // The em height comes from the metrics that SelectStyleFont read last, so a changed font
        // must be selected before lengths that depend on it are parsed.
        return ClampLength(n * (unit == "ex" ? x.cy : m_tm.tmHeight));
    }
    if (unit == "in" || unit == "cm" || unit == "mm" || unit == "pt" || unit == "pc") {
        // Outside painting the screen DC stands in, and it is released just in that case, as m_dc
        // belongs to someone else.
        HDC dc = m_dc != nullptr ? m_dc : GetDC(nullptr);
        // Dots per inch times the number. At 96 dpi, 12pt gives 1152 / 72 = 16 pixels, 1pc gives
        // 96 / 6 = 16, and 2cm gives 192 / 2.54, cut to 75.
        const long long dots = n * GetDeviceCaps(dc, LOGPIXELSY);
        if (m_dc == nullptr)
            ReleaseDC(nullptr, dc);
        if (unit == "in")
            return ClampLength(dots);
        if (unit == "cm")
            return ClampLength((long long)(double(dots) / 2.54));
        if (unit == "mm")
            return ClampLength((long long)(double(dots) / 25.4));
        return ClampLength(unit == "pt" ? dots / 72 : dots / 6);
    }
    const unsigned long long raw = std::strtoull(v.c_str(), nullptr, 0);
    long long r = (long long)std::min<unsigned long long>(raw, (unsigned long long)kMaxLength);
    static const int kHtmlSizes[] = {8, 10, 12, 14, 18, 24, 36};
    // The numbers 1 to 7 are the size steps of the HTML font tag: 3 becomes 12, while 8 and above
    // are taken as they are. This applies just when the caller asks for it, so a margin of 3 stays
    // 3.
    if (htmlSizes && r >= 1 && r <= 7)
        r = kHtmlSizes[r - 1];
    return int(r);
}

COLORREF CPPHtmlPainter::ParseColor(const std::string& v, COLORREF current) const {
    if (v.empty())
        return current;
    if (v[0] == '#') {
        // The form must be "#" and six hex digits; a shorter one such as "#fff" leaves the current
        // colour. "#ff8000" gives RGB(255, 128, 0).
        if (v.size() != 7 || !std::all_of(v.begin() + 1, v.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            return current;
        const unsigned long rgb = std::strtoul(v.c_str() + 1, nullptr, 16);
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    if (v[0] >= '0' && v[0] <= '9')
        return COLORREF(std::strtoul(v.c_str(), nullptr, 0));
    return GetColorByName(v, current);
}

COLORREF CPPHtmlPainter::GetColorByName(const std::string& name, COLORREF current) const {
    // With colours off, any name gives the disabled colour, even an unknown one.
    if (!m_colorsOn)
        return m_disabledColour;
    auto it = m_colours.find(name);
    return it != m_colours.end() ? it->second : current;
}

std::string CPPHtmlPainter::PrepareText(const std::string& text) const {
    std::string s = text;
    for (const auto& [entity, replacement] : m_entities) {
        std::string out;
        out.reserve(s.size());
        size_t pos = 0;
        // The search goes on behind each hit in the input, so a replacement is not searched again
        // for the same entity. A later entity does see the results of earlier ones.
        for (size_t hit; (hit = s.find(entity, pos)) != std::string::npos; pos = hit + entity.size())
            out.append(s, pos, hit - pos).append(replacement);
        out.append(s, pos, std::string::npos);
        s.swap(out);
    }
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Carriage returns are dropped, so "\r\n" gives a single "<br>". Line feeds and tabs
        // become tags if m_breakOnNewLine is set and vanish otherwise. This runs after the
        // entities, so it also covers line breaks that came from a replacement.
        if (c == '\r')
            continue;
        if (c == '\n' || c == '\t') {
            if (m_breakOnNewLine)
                out += c == '\n' ? "<br>" : "<t>";
            continue;
        }
        out += c;
    }
    return out;
}

void CPPHtmlPainter::ResetStyle(CPPHtmlStyle& style) const {
    style = CPPHtmlStyle();
}

BOOL CPPHtmlPainter::StoreStyle(BOOL closing) {
    BOOL done = FALSE;
    if (!closing) {
        // The caller sets m_style.name to the tag first and calls this before the tag changes the
        // style, so the copy holds the state to return to.
        m_stack.push_back(m_style);
        done = TRUE;
    } else if (!m_stack.empty() && m_stack.back().name == m_style.name) {
        m_style = m_stack.back();
        m_stack.pop_back();
        done = TRUE;
    }
    m_style.name.clear();
    return done;
}

void CPPHtmlPainter::SelectStyleFont() {
    if (m_dc == nullptr)
        return;
    LOGFONT lf{};
    lf.lfHeight = std::clamp(m_style.fontHeight, -kMaxFontHeight, kMaxFontHeight);
    lf.lfWeight = m_style.fontWeight;
    lf.lfItalic = BYTE(m_style.italic ? 1 : 0);
    lf.lfUnderline = BYTE(m_style.underline ? 1 : 0);
    lf.lfStrikeOut = BYTE(m_style.strikeout ? 1 : 0);
    lf.lfCharSet = DEFAULT_CHARSET;
    // The structure was zeroed and one byte is left out, so a long font name is cut but still ends
    // in a zero.
    std::strncpy(lf.lfFaceName, m_style.face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirect(&lf);
    // The new font must be selected before the old one is deleted, because GDI does not delete a
    // font in use. m_font then owns the new one.
    SelectObject(m_dc, font);
    if (m_font != nullptr)
        DeleteObject(m_font);
    m_font = font;
    // Refreshes the metrics that ParseLength uses for em lengths.
    GetTextMetrics(m_dc, &m_tm);
    SetBkMode(m_dc, m_style.backgroundMode);
    SetTextColor(m_dc, m_style.text);
    SetBkColor(m_dc, m_style.background);
}

// The painter's fixed tables: tags, entities, colour names and the default style sheet.
#include "ui/menus/htmlpainter.h"

namespace {

// Pairs a colour keyword with its value in the order web pages write it, red in the top byte. A
// Windows COLORREF keeps red in the low byte, so the number can't go into m_colours as it stands;
// InitColors takes it apart and rebuilds it.
struct NamedColour {
    const char* name;
    unsigned rgb; // 0xRRGGBB
};

// The colour keywords of the web's colour module, with "gray" spellings and "lightgrey".
const NamedColour kColours[] = {
    {"aqua", 0x00FFFF},
    {"black", 0x000000},
    {"blue", 0x0000FF},
    {"brown", 0xA52A2A},
    {"cyan", 0x00FFFF},
    {"gold", 0xFFD700},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"navy", 0x000080},
    {"olive", 0x808000},
    {"orange", 0xFFA500},
    {"pink", 0xFFC0CB},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"silver", 0xC0C0C0},
    {"snow", 0xFFFAFA},
    {"violet", 0xEE82EE},
    {"white", 0xFFFFFF},
    {"yellow", 0xFFFF00},
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"blanchedalmond", 0xFFEBCD},
    {"blueviolet", 0x8A2BE2},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"goldenrod", 0xDAA520},
    {"greenyellow", 0xADFF2F},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"oldlace", 0xFDF5E6},
    {"olivedrab", 0x6B8E23},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"wheat", 0xF5DEB3},
    {"whitesmoke", 0xF5F5F5},
    {"yellowgreen", 0x9ACD32},
};

// Names whose colour depends on the desktop settings, so the table holds an index for GetSysColor
// and not a colour. Names may share an index: buttonface and threedface both hold 15 and come out
// equal. A name also listed in kColours would replace the fixed colour, because InitColors reads
// this table second.
const struct {
    const char* name;
    int index;
} kSystemColours[] = {
    {"activeborder", 10},   {"activecaption", 2},    {"appworkspace", 12},
    {"background", 1},      {"buttonface", 15},      {"buttonhighlight", 20},
    {"buttonshadow", 16},   {"buttontext", 18},      {"captiontext", 9},
    {"graytext", 17},       {"highlight", 13},       {"highlighttext", 14},
    {"inactiveborder", 11}, {"inactivecaption", 3},  {"inactivecaptiontext", 19},
    {"infobackground", 24}, {"infotext", 23},        {"menu", 4},
    {"menutext", 7},        {"scrollbar", 0},        {"threeddarkshadow", 21},
    {"threedface", 15},     {"threedhighlight", 20}, {"threedlightshadow", 22},
    {"threedshadow", 16},   {"window", 5},           {"windowframe", 6},
    {"windowtext", 8},
};

} // namespace

// A const object at namespace scope has internal linkage in C++ unless it was declared extern
// first. This declaration gives the pointer external linkage, so code in another source file can
// refer to it; without it such a reference would not link.
extern const char* const kDefaultStyleSheet;
// The compiler joins the adjacent literals into one string, so a rule must carry its own line
// break and closing brace. The selectors from body to small include the names that InitTags
// registers as TAG_NEWSTYLE; renaming one here without the other parts the tag from its default
// rule.
const char* const kDefaultStyleSheet =
    "body {font-size: 10pt; color:black; font-family:Verdana}\r\n"
    "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}\r\n"
    "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}\r\n"
    "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}\r\n"
    "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}\r\n"
    "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}\r\n"
    "code {color:#990000; font-family:Arial}\r\n"
    "a:link {text-decoration:none; color:blue}\r\n"
    "a:hover {text-decoration:underline; color:blue}\r\n"
    "sub {font-size:65%; vertical-align:bottom}\r\n"
    "sup {font-size:65%; vertical-align:top}\r\n"
    "big {font-size:125%}\r\n"
    "small {font-size:75%}\r\n"
    ".cpp-comment {color:green; font-style:italic}\r\n";

// Fills m_tags in two passes: first tags with an id and style word of their own, then tags that
// just switch to a style named after themselves. Assigning through the key means that a name
// listed twice keeps its last entry, and a second call writes the same entries again.
void CPPHtmlPainter::InitTags() {
    // Several spellings can lead to one id: "i" and "em" both give TAG_ITALIC. The raw characters
    // "\n" and "\t" are keys as well, so a line break or tab in the text can be looked up like the
    // tags "br" and "t".
    const struct {
        const char* name;
        int id;
        const char* style;
    } tags[] = {
        {"b", TAG_BOLD, "bold"},
        {"i", TAG_ITALIC, "italic"},
        {"em", TAG_ITALIC, "italic"},
        {"u", TAG_UNDERLINE, "underline"},
        {"s", TAG_STRIKEOUT, "strikeout"},
        {"strike", TAG_STRIKEOUT, "strikeout"},
        {"font", TAG_FONT, "font"},
        {"hr", TAG_HLINE, ""},
        {"br", TAG_NEWLINE, ""},
        {"\n", TAG_NEWLINE, ""},
        {"t", TAG_TABULATION, ""},
        {"\t", TAG_TABULATION, ""},
        {"left", TAG_LEFT, "left"},
        {"center", TAG_CENTER, "center"},
        {"right", TAG_RIGHT, "right"},
        {"justify", TAG_JUSTIFY, "justify"},
        {"baseline", TAG_BASELINE, "baseline"},
        {"top", TAG_TOP, "top"},
        {"vcenter", TAG_VCENTER, "vcenter"},
        {"middle", TAG_VCENTER, "vcenter"},
        {"bottom", TAG_BOTTOM, "vcenter"},
        {"bmp", TAG_BITMAP, ""},
        {"icon", TAG_ICON, ""},
        {"ilst", TAG_IMAGELIST, ""},
        {"string", TAG_STRING, ""},
        {"span", TAG_SPAN, "span"},
        {"a", TAG_HYPERLINK, "link"},
    };
    for (const auto& t : tags)
        m_tags[t.name] = {t.id, t.style};
    // For these tags the name doubles as the style. "h1" is stored as TAG_NEWSTYLE with style
    // "h1", which is the selector of its rule in kDefaultStyleSheet. A new tag of this kind needs
    // both an entry here and a rule there to have a default look.
    for (const char* name :
         {"body", "h1", "h2", "h3", "h4", "h5", "h6", "code", "pre", "big", "small", "sub", "sup"})
        m_tags[name] = {TAG_NEWSTYLE, name};
}

// The keys keep the leading ampersand and the closing semicolon, so a lookup must pass the whole
// entity, "&amp;" and not "amp".
void CPPHtmlPainter::InitEntities() {
    // The symbols as whole characters of the program's code page (GBK); those it lacks in ASCII.
    const struct {
        const char* entity;
        // The replacement may be longer than one byte: "&copy;" becomes the three characters
        // "(C)", and "&bull;" becomes two bytes that form a single GBK character. Code that
        // measures or splits the result must not assume one byte for each entity.
        const char* text;
    } entities[] = {
        {"&amp;", "&"},    {"&bull;", "\xa1\xa4"},  {"&copy;", "(C)"}, {"&euro;", "\x80"},
        {"&gt;", ">"},     {"&iquest;", "?"},       {"&lt;", "<<"},    {"&nbsp;", " "},
        {"&para;", "P"},   {"&pound;", "\xa1\xea"}, {"&quot;", "\""},  {"&reg;", "(R)"},
        {"&trade;", "TM"},
    };
    for (const auto& e : entities)
        m_entities[e.entity] = e.text;
}

// Puts the fixed keywords and the desktop colours into the same map, so a lookup by name needs no
// knowledge of which table a colour came from. Both loops store COLORREF values.
void CPPHtmlPainter::InitColors() {
    // The shifts pick out red, green and blue, and RGB packs them in COLORREF order. For orange,
    // 0xFFA500, they give 255, 165 and 0, stored as 0x00A5FF. Storing c.rgb directly would swap
    // red and blue.
    for (const NamedColour& c : kColours)
        m_colours[c.name] = RGB((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF);
    // GetSysColor already returns a COLORREF, so nothing is reordered here. The value is the one
    // in force at this moment; after a change of the desktop colours the map keeps the old ones
    // until this method runs again.
    for (const auto& c : kSystemColours)
        m_colours[c.name] = GetSysColor(c.index);
}

// Script pages: the text of a ".asp" file is sent as it stands, its "<% ... %>" blocks are run by
// the script interpreter while the page is sent.
#include "ej_internal.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

namespace webs {

namespace {

ej::ProcedureTable* g_procedures = nullptr; // while the module is open
int g_aspOpens = 0;

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Skips white space, then matches the word ignoring case: the position after it, or npos.
size_t SkipWord(const std::string& text, size_t pos, const char* word) {
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
    for (const char* w = word; *w; ++w, ++pos) {
        if (pos >= text.size() || std::tolower(static_cast<unsigned char>(text[pos])) !=
                                      std::tolower(static_cast<unsigned char>(*w))) {
            return std::string::npos;
        }
    }
    return pos;
}

int VykWebShow(int, Request* wp, std::vector<std::string>& argv) {
    if (argv.size() == 1) {
        return websWriteBlock(wp, argv[0].data(), int(argv[0].size())) < 0 ? -1 : 0;
    }
    std::string text; // the arguments joined by spaces, written at once
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += argv[i];
    }
    return text.empty() || websWriteBlock(wp, text.data(), int(text.size())) >= 0 ? 0 : -1;
}

// A page cut into the text sent as it stands and the scripts between, each script ready to run.
struct Page {
    struct Piece {
        size_t textAt = 0, textLength = 0;     // the page text sent before the script
        std::unique_ptr<ej::TokenMemo> script; // none for an empty script
    };
    std::vector<Piece> pieces;
    size_t tailAt = 0;         // the text after the last script
    bool unterminated = false; // the last "<%" has no "%>": the text before it goes, then the error
};

Page Cut(const std::string& text) {
    Page page;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find("<%", pos);
        if (open == std::string::npos) {
            break;
        }
        Page::Piece piece;
        piece.textAt = pos;
        piece.textLength = open - pos;
        size_t start = open + 2;
        while (start < text.size() && IsSpace(text[start])) {
            ++start;
        }
        if (const size_t after = SkipWord(text, start, "language"); after != std::string::npos) {
            if (const size_t js = SkipWord(text, after, "=javascript"); js != std::string::npos) {
                start = js;
            }
        }
        const size_t close = text.find("%>", start);
        if (close == std::string::npos) {
            page.pieces.push_back(std::move(piece));
            page.unterminated = true;
            return page;
        }
        std::string script = text.substr(start, close - start);
        pos = close + 2;
        size_t lead = 0;
        while (lead < script.size() && IsSpace(script[lead])) {
            ++lead;
        }
        script.erase(0, lead);
        // A backslash before a line end continues the line.
        for (size_t i = 0; i < script.size(); ++i) {
            if (script[i] == '\\' && i + 1 < script.size() &&
                (script[i + 1] == '\r' || script[i + 1] == '\n')) {
                script[i] = ' ';
                for (size_t j = i + 1; j < script.size() && (script[j] == '\r' || script[j] == '\n'); ++j) {
                    script[j] = ' ';
                }
            }
        }
        if (!script.empty()) {
            piece.script = std::make_unique<ej::TokenMemo>(std::move(script));
        }
        page.pieces.push_back(std::move(piece));
    }
    page.tailAt = pos;
    return page;
}

// Pages held in memory by the file memory, cut once: an entry stands for the very text it was cut
// from (a changed file is read into a new text, and a text no longer held is never matched again).
struct CutPage {
    std::weak_ptr<const std::string> text;
    std::shared_ptr<Page> page;
};
std::unordered_map<const std::string*, CutPage> g_pages;
constexpr size_t kPagesMax = 64;

std::shared_ptr<Page> PageFor(const std::shared_ptr<const std::string>& text) {
    if (!text) {
        return nullptr;
    }
    if (const auto it = g_pages.find(text.get()); it != g_pages.end()) {
        if (it->second.text.lock() == text) {
            return it->second.page;
        }
        g_pages.erase(it);
    }
    if (g_pages.size() >= kPagesMax) {
        g_pages.clear(); // bounded: start over rather than track what was used last
    }
    auto page = std::make_shared<Page>(Cut(*text));
    g_pages[text.get()] = CutPage{text, page};
    return page;
}

} // namespace

int websAspOpen() {
    if (g_aspOpens > 0) {
        ++g_aspOpens;
        return 0;
    }
    g_procedures = new (std::nothrow) ej::ProcedureTable;
    if (!g_procedures || !g_procedures->IsOpen()) {
        delete g_procedures;
        g_procedures = nullptr;
        return -1;
    }
    ++g_aspOpens;
    return websAspDefine("VykWebShow", VykWebShow);
}

void websAspClose() {
    if (g_aspOpens > 0 && --g_aspOpens == 0) {
        g_pages.clear();
        delete g_procedures;
        g_procedures = nullptr;
    }
}

int websAspDefine(const std::string& name, AspProcedure routine) {
    if (!g_procedures) {
        return -1;
    }
    const bool defined =
        g_procedures->Define(name, [routine](int eid, void* user, std::vector<std::string>& argv) {
            return routine(eid, static_cast<Request*>(user), argv);
        });
    return defined ? 0 : -1;
}

int websAspRequest(Request* wp, const std::string& lpath) {
    wp->flags |= kHeaderDone;
    websSetEnv(wp); // only a script reads the request's variables
    const int eid = ej::OpenEngine(&wp->vars, g_procedures);
    if (eid < 0) {
        websError(wp, 200, "Can't create Ejscript engine");
        return -1;
    }
    ej::SetUserHandle(eid, wp);
    ej::SetStepBudget(eid, g_settings.scriptStepBudget);
    // Answers name the page by its URL; its place on the disk goes to the debug output only.
    const std::string name = wp->path;
    std::string read;
    if (!wp->content) { // a page too large to be held in memory
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(wp->docfd, &size)) {
            ej::CloseEngine(eid);
            OutputDebugString(("webs: can't stat " + lpath).c_str());
            websError(wp, 200, "Can't stat %s", name.c_str());
            return -1;
        }
        read.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(wp->docfd, read.data(), DWORD(read.size()), &got, nullptr) || got != read.size()) {
            ej::CloseEngine(eid);
            OutputDebugString(("webs: can't read " + lpath).c_str());
            websError(wp, 200, "Cant read %s", name.c_str());
            return -1;
        }
        CloseHandle(wp->docfd);
        wp->docfd = INVALID_HANDLE_VALUE;
    }
    // The request may end while the page runs: the text and its cut pieces are held until then.
    const std::shared_ptr<const std::string> held = wp->content;
    const std::string& text = held ? *held : read;
    std::shared_ptr<Page> cached = PageFor(held);
    Page once;
    if (!cached) {
        once = Cut(text);
    }
    Page& page = cached ? *cached : once;

    int rc = 0;
    bool stopped = false;
    for (Page::Piece& piece : page.pieces) {
        if (websWriteBlock(wp, text.data() + piece.textAt, int(piece.textLength)) < 0) {
            stopped = true;
            break;
        }
        if (&piece == &page.pieces.back() && page.unterminated) {
            OutputDebugString(("webs: unterminated script in " + lpath).c_str());
            websError(wp, 200, "Unterminated script in %s: \n", name.c_str());
            rc = -1;
            stopped = true;
            break;
        }
        if (!piece.script) {
            continue;
        }
        if (!ej::Eval(eid, *piece.script, nullptr)) {
            if (websValid(wp)) {
                // The page's script is never shown to the browser.
                websWrite(wp, "<h2><b>ASP Error</b></h2>\n</body></html>\n");
            }
            stopped = true;
            break;
        }
        if (!websValid(wp)) {
            stopped = true;
            break;
        }
    }
    if (!stopped && page.tailAt < text.size()) {
        websWriteBlock(wp, text.data() + page.tailAt, int(text.size() - page.tailAt));
    }
    ej::CloseEngine(eid);
    return rc;
}

} // namespace webs

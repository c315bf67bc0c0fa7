/*
 * Emulates a printer whose pages end up in a PDF file. A printer DC is a memory DC with a
 * page-sized bitmap selected, and a table maps the DC to its job. The program draws into that
 * bitmap; EndPage paints it as one image into the PDF surface, and cairo streams the bytes to the
 * job's file. The calls must run CreatePrinterDC or PrintDlg, StartDoc, then StartPage and EndPage
 * per page, then EndDoc or AbortDoc; a call out of turn gets SP_ERROR. One mutex guards the table
 * and its jobs.
 */
#include "platform/gui/print.h"
#include "platform/gui/print_queue.h"

#include "commdlg_internal.h"
#include "gdi_internal.h"
#include "platform/gui/commctrl.h"
#include "platform/win32/drives.h"
#include "platform/win32/win32.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using gui::BuiltIn;
using gui::BuiltInText;

namespace {

// The one printer: A4 portrait at 150 dots per inch.
constexpr int kDpi = 150;
constexpr int kWidthMm = 210;
constexpr int kHeightMm = 297;
// An inch is 25.4 mm, so multiplying by 10 and dividing by 254 stays in integers. The division
// truncates: 210 * 150 * 10 / 254 is 1240.16 and gives 1240.
constexpr int kWidth = kWidthMm * kDpi * 10 / 254;   // 1240
constexpr int kHeight = kHeightMm * kDpi * 10 / 254; // 1753
const char kDevice[] = "PDF";

// State of one printer DC. A non-null pdf means a document is open; handle and inPage count only
// during that time, and CloseDocument resets all three, so one DC can print several documents in
// turn.
struct Job {
    std::string output; // the file of documents that name none
    HBITMAP page = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    // While a document is open:
    std::string file;
    HANDLE handle = INVALID_HANDLE_VALUE;
    cairo_surface_t* pdf = nullptr;
    bool writeFailed = false;
    bool inPage = false;
    int id = 0;
};

struct Printers {
    std::mutex lock;
    // StartDoc hands cairo the address of a Job in here, so the container must keep its elements
    // in place while others come and go, as std::map does.
    std::map<HDC, Job> jobs;
    int nextId = 1;
};
// The table is allocated once and never deleted, so it stays usable even while static objects are
// destroyed at exit.
Printers& Table() {
    static Printers* p = new Printers;
    return *p;
}

// Cairo's stream callback, called whenever the PDF surface has bytes to put out. A short write
// counts as a failure, and writeFailed remembers it so that EndPage and CloseDocument can report
// it later.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* job = static_cast<Job*>(closure);
    DWORD written = 0;
    if (!WriteFile(job->handle, data, length, &written, nullptr) || written != length) {
        job->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Closes the open document; keeps the file only when asked and everything was written.
bool CloseDocument(Job& job, bool keep) {
    bool ok = true;
    if (job.pdf != nullptr) {
        // Finishing writes the rest of the PDF through WriteToFile, so it must come before the
        // handle is closed. The status is read afterwards to catch errors of these last writes,
        // and before destroy releases the surface.
        cairo_surface_finish(job.pdf);
        ok = cairo_surface_status(job.pdf) == CAIRO_STATUS_SUCCESS && !job.writeFailed;
        cairo_surface_destroy(job.pdf);
        job.pdf = nullptr;
    }
    if (job.handle != INVALID_HANDLE_VALUE) {
        // The file was opened without sharing, so it has to be closed before DeleteFile can remove
        // it.
        CloseHandle(job.handle);
        job.handle = INVALID_HANDLE_VALUE;
        if (!keep || !ok) {
            DeleteFile(job.file.c_str());
        }
    }
    job.inPage = false;
    return ok;
}

// Drops the jobs of printer DCs deleted with DeleteDC (their document, if any, is abandoned).
void PurgeDeleted(Printers& t) {
    for (auto it = t.jobs.begin(); it != t.jobs.end();) {
        if (gui::LookupDC(it->first) == nullptr) {
            CloseDocument(it->second, false);
            DeleteObject(it->second.page);
            it = t.jobs.erase(it);
        } else {
            ++it;
        }
    }
}

// The file the dialog offers: print.pdf at the root of the first drive, else in the current folder.
std::string DefaultOutput() {
    const std::vector<win32::DriveEntry> drives = win32::DriveTable();
    if (!drives.empty()) {
        return std::string(1, drives.front().letter) + ":\\print.pdf";
    }
    char folder[MAX_PATH] = "";
    GetCurrentDirectory(sizeof folder, folder);
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    return path + "print.pdf";
}

// The print dialog.
struct PrintDialog {
    // The caller's structure: the dialog reads its flags, page limits and owner window, while the
    // answers go into the fields below until PrintDlg copies them back.
    LPPRINTDLG pd = nullptr;
    std::string output;
    WORD from = 1;
    WORD to = 1;
    WORD copies = 1;
    bool pages = false;
};

int ReadNumber(HWND dialog, int id, bool* ok) {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &translated, FALSE);
    *ok = translated && value <= 0xFFFF;
    return int(value);
}

// Makes the From and To fields usable only while the Pages button is checked. It reads the
// button's state, so it must run after that state has changed.
void EnableRange(HWND dialog) {
    const bool pages = IsDlgButtonChecked(dialog, IDC_PRINT_PAGES) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, IDC_PRINT_FROM), pages);
    EnableWindow(GetDlgItem(dialog, IDC_PRINT_TO), pages);
}

// Reads the fields; a bad one is told to the user and gets the focus.
bool Accept(HWND dialog, PrintDialog* d) {
    char file[MAX_PATH] = "";
    GetDlgItemText(dialog, IDC_PRINT_FILE, file, sizeof file);
    std::string output = file;
    // Trailing spaces are cut first, so a name made only of spaces is refused as empty.
    while (!output.empty() && output.back() == ' ') {
        output.pop_back();
    }
    auto refuse = [dialog](int id, BuiltIn text) {
        MessageBox(dialog, BuiltInText(text), BuiltInText(BuiltIn::Print), MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, id));
        return false;
    };
    if (output.empty()) {
        return refuse(IDC_PRINT_FILE, BuiltIn::PrintNoFile);
    }
    bool ok = false;
    const int copies = ReadNumber(dialog, IDC_PRINT_COPIES, &ok);
    if (!ok || copies < 1 || copies > 999) {
        return refuse(IDC_PRINT_COPIES, BuiltIn::PrintCopiesRange);
    }
    const bool pages = IsDlgButtonChecked(dialog, IDC_PRINT_PAGES) == BST_CHECKED;
    if (pages) {
        bool fromOk = false;
        bool toOk = false;
        const int from = ReadNumber(dialog, IDC_PRINT_FROM, &fromOk);
        const int to = ReadNumber(dialog, IDC_PRINT_TO, &toOk);
        // Both ends must be numbers inside the caller's limits and in order. With limits 1 and 5,
        // 2 to 4 passes, while 4 to 2 and 2 to 6 are refused.
        if (!fromOk || !toOk || from < d->pd->nMinPage || to > d->pd->nMaxPage || from > to) {
            char message[256];
            std::snprintf(message, sizeof message, BuiltInText(BuiltIn::PrintPageRange), int(d->pd->nMinPage),
                          int(d->pd->nMaxPage));
            MessageBox(dialog, message, BuiltInText(BuiltIn::Print), MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, fromOk ? IDC_PRINT_TO : IDC_PRINT_FROM));
            return false;
        }
        // The answers are stored only after the checks have passed, so a refused attempt leaves
        // the PrintDialog as it was.
        d->from = WORD(from);
        d->to = WORD(to);
    }
    d->pages = pages;
    d->copies = WORD(copies);
    d->output = output;
    return true;
}

INT_PTR CALLBACK PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG stores the pointer that RunDialog passed as the dialog
    // parameter.
    auto* d = reinterpret_cast<PrintDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<PrintDialog*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SendDlgItemMessage(dialog, IDC_PRINT_PRINTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kDevice));
        SendDlgItemMessage(dialog, IDC_PRINT_PRINTER, CB_SETCURSEL, 0, 0);
        SetDlgItemText(dialog, IDC_PRINT_FILE, d->output.c_str());
        SetDlgItemInt(dialog, IDC_PRINT_FROM, d->from, FALSE);
        SetDlgItemInt(dialog, IDC_PRINT_TO, d->to, FALSE);
        SetDlgItemInt(dialog, IDC_PRINT_COPIES, d->copies, FALSE);
        // PD_NOPAGENUMS wins over PD_PAGENUMS: the dialog then starts on All and the Pages button
        // is disabled.
        const bool noPages = (d->pd->Flags & PD_NOPAGENUMS) != 0;
        CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_PAGES,
                         !noPages && (d->pd->Flags & PD_PAGENUMS) ? IDC_PRINT_PAGES : IDC_PRINT_ALL);
        EnableWindow(GetDlgItem(dialog, IDC_PRINT_PAGES), !noPages);
        EnableRange(dialog);
        SetFocus(GetDlgItem(dialog, IDC_PRINT_FILE));
        SendDlgItemMessage(dialog, IDC_PRINT_FILE, EM_SETSEL, 0, -1);
        // FALSE tells the dialog manager to keep the focus set above instead of moving it to the
        // first control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (Accept(dialog, d)) {
                // The dialog ends only when Accept took every field; otherwise it stays open for
                // the user to correct the entry.
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_PRINT_ALL:
        case IDC_PRINT_PAGES:
            EnableRange(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

bool RunDialog(PrintDialog& d) {
    // The captions are held in local strings because the item table takes their c_str pointers,
    // which must stay valid until the dialog has closed.
    const std::string printer = BuiltInText(BuiltIn::PrinterName);
    const std::string file = BuiltInText(BuiltIn::PrintToFile);
    const std::string range = BuiltInText(BuiltIn::PrintRange);
    const std::string all = BuiltInText(BuiltIn::PrintAll);
    const std::string pages = BuiltInText(BuiltIn::PrintPages);
    const std::string fromText = BuiltInText(BuiltIn::PrintFrom);
    const std::string toText = BuiltInText(BuiltIn::PrintTo);
    const std::string copies = BuiltInText(BuiltIn::PrintCopies);
    const std::string ok = BuiltInText(BuiltIn::Print);
    const std::string cancel = BuiltInText(BuiltIn::Cancel);
    const std::string caption = BuiltInText(BuiltIn::Print);
    // The order of the items is also the tab order. WS_GROUP on All starts the radio group and
    // WS_GROUP on the From label ends it, so the two buttons exclude each other and nothing else.
    std::vector<DIALOGITEMTEMPLATE> items = {
        {WC_STATIC, printer.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 9, 55, 10, 0xFFFF},
        {WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 64, 7, 150, 60,
         IDC_PRINT_PRINTER},
        {WC_STATIC, file.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 27, 55, 10, 0xFFFF},
        {WC_EDIT, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 64, 25, 150, 13,
         IDC_PRINT_FILE},
        {WC_BUTTON, range.c_str(), BS_GROUPBOX | WS_VISIBLE, 0, 7, 44, 130, 58, 0xFFFF},
        {WC_BUTTON, all.c_str(), BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 14, 56, 100, 10,
         IDC_PRINT_ALL},
        {WC_BUTTON, pages.c_str(), BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 14, 70, 100, 10, IDC_PRINT_PAGES},
        {WC_STATIC, fromText.c_str(), SS_LEFT | WS_GROUP | WS_VISIBLE, 0, 14, 86, 24, 10, 0xFFFF},
        {WC_EDIT, "", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 38, 84, 30, 13, IDC_PRINT_FROM},
        {WC_STATIC, toText.c_str(), SS_LEFT | WS_VISIBLE, 0, 74, 86, 24, 10, 0xFFFF},
        {WC_EDIT, "", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 98, 84, 30, 13, IDC_PRINT_TO},
        {WC_STATIC, copies.c_str(), SS_LEFT | WS_VISIBLE, 0, 146, 56, 40, 10, 0xFFFF},
        {WC_EDIT, "", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 186, 54, 28, 13, IDC_PRINT_COPIES},
        {WC_BUTTON, ok.c_str(), BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 222, 7, 51, 14,
         IDOK},
        {WC_BUTTON, cancel.c_str(), BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 222, 25, 51, 14, IDCANCEL},
    };
    return gui::RunCommonDialog(d.pd->hwndOwner, caption, 280, 110, items, PrintDialogProc,
                                reinterpret_cast<LPARAM>(&d)) == IDOK;
}

} // namespace

// Creates the DC and registers its job. The device name must match kDevice exactly, including
// case; a null or empty output falls back to DefaultOutput.
HDC CreatePrinterDC(LPCSTR device, LPCSTR output) {
    if (device == nullptr || std::string(device) != kDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return nullptr;
    }
    // A 32-bit page bitmap, whatever the screen's depth.
    auto bitmap = gui::MakeBitmap(kWidth, kHeight, 32);
    HBITMAP page = static_cast<HBITMAP>(gui::InsertObject(bitmap));
    Job job;
    job.output = output != nullptr && *output != '\0' ? output : DefaultOutput();
    job.page = page;
    job.oldBitmap = SelectObject(dc, page);
    // The page starts out white, so drawing done before the first StartPage also meets blank
    // paper; StartPage clears it again.
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // This is the one place where jobs of deleted DCs are cleaned up, so an abandoned document
    // stays open until the next printer DC is created.
    PurgeDeleted(t);
    t.jobs[dc] = std::move(job);
    return dc;
}

BOOL PrintDlg(LPPRINTDLG pd) {
    if (pd == nullptr || pd->lStructSize < sizeof(PRINTDLG)) {
        return FALSE;
    }
    PrintDialog d;
    d.pd = pd;
    d.output = DefaultOutput();
    // Zero means not given. From 3 and To 0 with a maximum of 10 offers 3 to 10; all zeros offers
    // 1 to 1; From 5 and To 2 is raised to 5 to 5.
    d.from = pd->nFromPage != 0 ? pd->nFromPage : pd->nMinPage;
    d.to = pd->nToPage != 0 ? pd->nToPage : pd->nMaxPage;
    if (d.from == 0) {
        d.from = 1;
    }
    if (d.to < d.from) {
        d.to = d.from;
    }
    d.copies = pd->nCopies != 0 ? pd->nCopies : 1;
    // With PD_RETURNDEFAULT no dialog is shown, and the caller's flags, pages and copies stay as
    // they were.
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        if (!RunDialog(d)) {
            // On cancel the caller's structure has not been changed yet.
            return FALSE;
        }
        pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION);
        if (d.pages) {
            pd->Flags |= PD_PAGENUMS;
            pd->nFromPage = d.from;
            pd->nToPage = d.to;
        }
        pd->nCopies = d.copies;
    }
    pd->hDevMode = nullptr;
    pd->hDevNames = nullptr;
    pd->hDC = nullptr;
    // The chosen file name reaches the caller only through this DC, as its job's output. An
    // information context gets the same full printer DC.
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd->hDC = CreatePrinterDC(kDevice, d.output.c_str());
        if (pd->hDC == nullptr) {
            return FALSE;
        }
    }
    return TRUE;
}

// Opens the output file and a PDF surface on it, and returns a positive job number. A DC that
// already has an open document is refused; a file name in info takes precedence over the job's
// own.
int StartDoc(HDC dc, const DOCINFO* info) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.jobs.find(dc);
    if (it == t.jobs.end() || gui::LookupDC(dc) == nullptr || it->second.pdf != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    Job& job = it->second;
    job.file = info != nullptr && info->lpszOutput != nullptr && *info->lpszOutput != '\0' ? info->lpszOutput
                                                                                           : job.output;
    // CREATE_ALWAYS empties an existing file of that name at once, so a document that later fails
    // or is aborted does not bring the old contents back.
    job.handle = CreateFile(job.file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (job.handle == INVALID_HANDLE_VALUE) {
        return SP_ERROR;
    }
    job.writeFailed = false;
    // PDF sizes are in points, 72 to the inch: 210 mm becomes about 595.3 and 297 mm about 841.9.
    job.pdf = cairo_pdf_surface_create_for_stream(WriteToFile, &job, kWidthMm * 72.0 / 25.4,
                                                  kHeightMm * 72.0 / 25.4);
    // Cairo returns a surface object even on failure, so the status is tested rather than the
    // pointer. CloseDocument then releases it and removes the new file.
    if (cairo_surface_status(job.pdf) != CAIRO_STATUS_SUCCESS) {
        CloseDocument(job, false);
        return SP_ERROR;
    }
    if (info != nullptr && info->lpszDocName != nullptr) {
        // Cairo expects metadata in UTF-8, while the document name arrives as GBK.
        cairo_pdf_surface_set_metadata(job.pdf, CAIRO_PDF_METADATA_TITLE,
                                       win32::GbkToUtf8(info->lpszDocName).c_str());
    }
    job.id = t.nextId++;
    return job.id;
}

int StartPage(HDC dc) {
    {
        Printers& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.jobs.find(dc);
        if (it == t.jobs.end() || it->second.pdf == nullptr || it->second.inPage) {
            return SP_ERROR;
        }
        it->second.inPage = true;
    }
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    return 1;
}

int EndPage(HDC dc) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.jobs.find(dc);
    gui::DeviceContext* c = gui::LookupDC(dc);
    if (it == t.jobs.end() || c == nullptr || !c->target || it->second.pdf == nullptr || !it->second.inPage) {
        return SP_ERROR;
    }
    Job& job = it->second;
    // Cleared before the painting, so the page counts as ended even if writing it fails, and the
    // next StartPage is accepted.
    job.inPage = false;
    // A copy of the page: the PDF surface may read its sources only when the page is written out.
    cairo_surface_t* source = c->target->surface;
    // Completes pending drawing on the page bitmap before its pixels are read.
    cairo_surface_flush(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cc = cairo_create(copy);
    cairo_set_source_surface(cc, source, 0, 0);
    // SOURCE replaces the pixels instead of blending them, and the RGB24 copy carries no alpha, so
    // the page goes out opaque.
    cairo_set_operator(cc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cc);
    cairo_destroy(cc);
    cairo_t* cr = cairo_create(job.pdf);
    // Maps page pixels to points with a factor of 72 / 150 = 0.48, so 1240 pixels span 595.2
    // points, nearly the full page width.
    cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_set_source_surface(cr, copy, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && !job.writeFailed;
    cairo_destroy(cr);
    // Drops only this function's reference; cairo holds its own for as long as the PDF surface
    // needs the image.
    cairo_surface_destroy(copy);
    return ok ? 1 : SP_ERROR;
}

// Finishes the PDF and closes the file before the queue gets its name, so the queue finds it
// complete. A page still open is not written, because only EndPage paints into the PDF.
int EndDoc(HDC dc) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.jobs.find(dc);
    if (it == t.jobs.end() || it->second.pdf == nullptr) {
        return SP_ERROR;
    }
    if (!CloseDocument(it->second, true))
        return SP_ERROR;
    // With a printer queue configured the finished PDF goes to it; its refusal is the document's.
    return gui::HandToPrintQueue(it->second.file) ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.jobs.find(dc);
    if (it == t.jobs.end() || it->second.pdf == nullptr) {
        return SP_ERROR;
    }
    // Passing false deletes the partly written file. The DC keeps its job and can start another
    // document.
    CloseDocument(it->second, false);
    return 1;
}

namespace gui {

// Gives the default file set when the DC was created, not a name passed to StartDoc. An empty
// string means the DC is not in the printer table.
std::string PrinterOutput(HDC dc) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.jobs.find(dc);
    return it == t.jobs.end() ? std::string() : it->second.output;
}

// Answers device queries for printer DCs. False means that the DC is not a printer or the index is
// not handled here, and value is then left untouched.
bool PrinterDeviceCaps(HDC dc, int index, int* value) {
    Printers& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.jobs.find(dc) == t.jobs.end()) {
        return false;
    }
    switch (index) {
    case HORZRES:
    // The physical and printable sizes are equal and the offsets below are zero, so the whole
    // sheet can be printed on, without margins.
    case PHYSICALWIDTH:
        *value = kWidth;
        return true;
    case VERTRES:
    case PHYSICALHEIGHT:
        *value = kHeight;
        return true;
    case LOGPIXELSX:
    case LOGPIXELSY:
        *value = kDpi;
        return true;
    case HORZSIZE:
        *value = kWidthMm;
        return true;
    case VERTSIZE:
        *value = kHeightMm;
        return true;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        *value = 0;
        return true;
    default:
        return false;
    }
}

} // namespace gui

// Printing to the PDF printer, and the print dialog driven with synthetic input.
#include "fixture.h"
#include "platform/gui/print.h"
#include "platform/win32/test_drives.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace ctltest;

namespace {

// Binary mode keeps the PDF bytes unchanged. A file that cannot be opened comes back as an empty
// string, which the callers' page counts and header check then reject.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Page objects of a PDF: "/Type /Page" not followed by 's' (that is the page tree).
int PdfPages(const std::string& pdf) {
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
        // "/Type /Page" has 11 characters, so at + 11 is the one behind it. The size test comes
        // first: a match at the very end has no next character and counts as a page.
        if (at + 11 >= pdf.size() || pdf[at + 11] != 's') {
            ++pages;
        }
    }
    return pages;
}

// Draws a page: a frame and a line of text.
void DrawPage(HDC dc, const char* text) {
    Rectangle(dc, 100, 100, 600, 400);
    // The length is in bytes: a text of two double-byte characters counts as 4.
    TextOut(dc, 120, 120, text, int(std::strlen(text)));
}

// Tests name their output on E: and read the same file back through drive, the folder's native
// path. The folder is mapped before the drive table is reloaded.
class PrintTest : public ControlsTest {
protected:
    win32::testing::TempProgramFolder home;
    std::string drive;
    void SetUp() override {
        ControlsTest::SetUp();
        drive = home.MapFolder('E');
        win32::ReloadDriveTable();
    }
};

TEST_F(PrintTest, TwoPagesGoToThePdfFile) {
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    // PD_RETURNDEFAULT answers for the default printer without showing the dialog, so no input has
    // to be injected here.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&pd));
    HDC dc = pd.hDC;
    ASSERT_NE(dc, nullptr);
    // The three values agree: 210 mm / 25.4 * 150 dots per inch = 1240 pixels.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1240);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 150);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);

    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "pictures";
    doc.lpszOutput = "E:\\out.pdf";
    ASSERT_GT(StartDoc(dc, &doc), 0);
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR); // one document at a time
    for (const char* text : {"Gate 1", "\xc7\xb0\xc3\xc5"}) {
        ASSERT_GT(StartPage(dc), 0);
        DrawPage(dc, text);
        EXPECT_EQ(GetPixel(dc, 100, 250), RGB(0, 0, 0));     // the frame
        EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 255, 255)); // the page is white
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_EQ(EndPage(dc), SP_ERROR); // no page open
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);

    const std::string pdf = ReadFile(drive + "/out.pdf");
    // rfind from position 0 can match at the start only, which makes this a prefix test.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

TEST_F(PrintTest, AbortRemovesTheFileAndBadCallsFail) {
    HDC dc = CreatePrinterDC("PDF", "E:\\aborted.pdf");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(gui::PrinterOutput(dc), "E:\\aborted.pdf");
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(gui::PrinterOutput(memory), ""); // not a printer
    DeleteDC(memory);
    EXPECT_EQ(CreatePrinterDC("Other", nullptr), nullptr);
    EXPECT_EQ(StartPage(dc), SP_ERROR); // no document
    // Without a DOCINFO the document goes to the path given to CreatePrinterDC.
    ASSERT_GT(StartDoc(dc, nullptr), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(GetFileAttributes("E:\\aborted.pdf"), INVALID_FILE_ATTRIBUTES);
    // A folder that does not exist: StartDoc fails.
    DOCINFO doc{};
    // The same DC is used again after the abort, and lpszOutput now names another path than its
    // own.
    doc.cbSize = sizeof doc;
    doc.lpszOutput = "E:\\missing\\x.pdf";
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);
    DeleteDC(dc);

    HDC screen = CreateCompatibleDC(nullptr);
    EXPECT_EQ(StartDoc(screen, nullptr), SP_ERROR); // not a printer
    EXPECT_NE(GetDeviceCaps(screen, LOGPIXELSX), 150);
    DeleteDC(screen);
}

// The dialog: a bad page range is refused with a message, then the file and the range are taken and
// documents go to that file.
TEST_F(PrintTest, DialogTakesTheFileAndThePages) {
    // The timer callback is a plain function pointer and cannot capture, so what it shares with
    // the steps is static. Statics outlive a run of the test, hence the resets below.
    static std::vector<std::function<bool()>> steps;
    static size_t step = 0;
    static int ticks = 0;
    static HWND dialog = nullptr;
    step = 0;
    ticks = 0;
    auto press = [](UINT vk) {
        gui::InjectKey(vk, true);
        gui::InjectKey(vk, false);
    };
    steps = {
        [] {
            HWND active = GetActiveWindow();
            // The dialog is recognised by its file field. Until it is active the step answers
            // false and is tried again on the next tick.
            if (active == nullptr || GetDlgItem(active, IDC_PRINT_FILE) == nullptr)
                return false;
            dialog = active;
            return true;
        },
        [press] {
            SetDlgItemText(dialog, IDC_PRINT_FILE, "E:\\chosen.pdf");
            SendDlgItemMessage(dialog, IDC_PRINT_ALL, BM_CLICK, 0, 0);
            SendDlgItemMessage(dialog, IDC_PRINT_PAGES, BM_CLICK, 0, 0);
            SetDlgItemText(dialog, IDC_PRINT_FROM, "2");
            SetDlgItemText(dialog, IDC_PRINT_TO, "9"); // beyond the last page
            SetFocus(GetDlgItem(dialog, IDC_PRINT_FILE));
            press(VK_RETURN);
            return true;
        },
        [] { return GetActiveWindow() != dialog && GetActiveWindow() != nullptr; }, // the message
        [press] {
            press(VK_RETURN);
            return true;
        },
        [] { return GetActiveWindow() == dialog; },
        [press] {
            // Just the last page is corrected. The file and the first page must have survived the
            // refusal, which the 2 and the path checked at the end show.
            SetDlgItemText(dialog, IDC_PRINT_TO, "3");
            SetFocus(GetDlgItem(dialog, IDC_PRINT_FILE));
            press(VK_RETURN);
            return true;
        },
    };
    // PrintDlg does not return until the dialog closes, so the steps run from a timer that the
    // dialog's own message loop serves.
    SetTimer(parent, 9, 10, [](HWND owner, UINT, UINT_PTR id, DWORD) {
        // After 1000 ticks of 10 ms, about ten seconds, Escape is sent on every tick until
        // PrintDlg returns, so a stuck step fails the test instead of hanging it.
        if (++ticks > 1000) {
            gui::InjectKey(VK_ESCAPE, true);
            gui::InjectKey(VK_ESCAPE, false);
            return;
        }
        // At most one step is taken per tick, which lets the dialog handle the injected keys
        // before the next step looks at its state.
        if (step < steps.size() && steps[step]())
            ++step;
        if (step >= steps.size())
            KillTimer(owner, id);
    });
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = parent;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    const BOOL chosen = PrintDlg(&pd);
    // Still needed when the dialog closed before the last step, as after the Escape keys; the
    // callback would otherwise go on running.
    KillTimer(parent, 9);
    ASSERT_TRUE(chosen) << "stopped at step " << step;
    EXPECT_EQ(step, steps.size());
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 3);
    EXPECT_EQ(pd.nCopies, 1);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(gui::PrinterOutput(pd.hDC), "E:\\chosen.pdf");
    ASSERT_GT(StartDoc(pd.hDC, nullptr), 0);
    ASSERT_GT(StartPage(pd.hDC), 0);
    ASSERT_GT(EndPage(pd.hDC), 0);
    ASSERT_GT(EndDoc(pd.hDC), 0);
    DeleteDC(pd.hDC);
    EXPECT_EQ(PdfPages(ReadFile(drive + "/chosen.pdf")), 1);
}

} // namespace

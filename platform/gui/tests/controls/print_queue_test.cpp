// A finished print document handed to a CUPS queue through lp (a stand-in lp on PATH here), and the
// PDF read back with poppler's tools.
#include "platform/gui/print.h"
#include "platform/gui/print_queue.h"
#include "platform/win32/paths.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class PrintQueue : public ::testing::Test {
protected:
    void SetUp() override {
        bin = home.Path() + "/bin";
        mkdir(bin.c_str(), 0755);
        // The stand-in lp: records its arguments, then ends with LP_EXIT.
        std::ofstream lp(bin + "/lp");
        lp << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << home.Path() << "/lp.args\"\nexit ${LP_EXIT:-0}\n";
        lp.close();
        chmod((bin + "/lp").c_str(), 0755);
        oldPath = std::getenv("PATH");
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        home.MapFolder('P');
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("TAVO_PRINTER");
        unsetenv("LP_EXIT");
    }
    // One page with a black block; EndDoc's answer.
    int Print(const char* file) {
        HDC dc = CreatePrinterDC("PDF", file);
        DOCINFO doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = "picture";
        EXPECT_GT(StartDoc(dc, &doc), 0);
        StartPage(dc);
        PatBlt(dc, 100, 100, 600, 400, BLACKNESS);
        EndPage(dc);
        const int r = EndDoc(dc);
        DeleteDC(dc);
        return r;
    }
    std::string Args() {
        std::ifstream in(home.Path() + "/lp.args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    win32::testing::TempProgramFolder home;
    std::string bin;
    std::string oldPath;
};

} // namespace

TEST_F(PrintQueue, FinishedDocumentsGoToTheConfiguredQueue) {
    // No queue: the PDF is the output and lp is not asked.
    EXPECT_EQ(Print("P:\\a.pdf"), 1);
    EXPECT_EQ(Args(), "");
    setenv("TAVO_PRINTER", "office", 1);
    EXPECT_EQ(gui::ConfiguredPrintQueue(), "office");
    EXPECT_EQ(Print("P:\\b.pdf"), 1);
    const std::string native = win32::NativePath("P:\\b.pdf");
    EXPECT_EQ(Args(), "-d\noffice\n--\n" + native + "\n");
    // The PDF reads back as one A4 page with the block on it.
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") == 0) {
        const std::string info = Capture("pdfinfo '" + native + "' 2>&1");
        EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        const std::string pgm = Capture("pdftoppm -r 10 -gray '" + native + "' | head -c 100000");
        EXPECT_NE(pgm.find('\0'), std::string::npos); // black pixels
    }
}

TEST_F(PrintQueue, ARefusedJobFailsTheDocument) {
    setenv("TAVO_PRINTER", "office", 1);
    setenv("LP_EXIT", "1", 1);
    EXPECT_EQ(Print("P:\\c.pdf"), SP_ERROR);
    std::string error;
    EXPECT_FALSE(gui::HandToPrintQueue("P:\\c.pdf", &error));
    EXPECT_NE(error.find("office"), std::string::npos);
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(gui::HandToPrintQueue("P:\\c.pdf", &error));
}

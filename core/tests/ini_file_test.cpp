/*
 * Checks the ini access and the path helpers against real files in a temporary folder. The ini
 * tests compare the exact bytes of the file after each group of writes, then store a whole device
 * record and read it back, including the cases that must be refused. The path test sets the
 * process-wide program path and clears it again, so that later tests do not see it.
 */
#include "core/path_helpers.h"
#include "platform/win32/profile.h"
#include "core/records.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The Windows form of a test path: backslashes.
std::string WinPath(const std::string& native) {
    std::string p = native;
    for (char& c : p) {
        if (c == '/')
            c = '\\';
    }
    return p;
}

} // namespace

TEST(IniFile, FileFormatAndLookups) {
    TestFolder dir;
    const std::string file = WinPath(dir / "cfg.ini");
    CIniFile ini(file.c_str(), 260);
    const LONG value = 0x04030201;
    ASSERT_TRUE(ini.WriteInt("section_cfg_device", "key_devcount", 3));
    ASSERT_TRUE(ini.WriteStruct("section_cfg_net", "key_net", &value, sizeof(value)));
    ASSERT_TRUE(ini.WriteInt("section_cfg_device", "key_Dev0", -1));
    // Names match without regard to case; the value is replaced in place and the first spelling
    // stays.
    ASSERT_TRUE(ini.WriteInt("SECTION_CFG_DEVICE", "KEY_DEVCOUNT", 2));
    // The LONG is stored low byte first, 01 02 03 04, and the sum of these bytes is 0A. key_Dev0
    // joins the first section although another section was written in between.
    EXPECT_EQ(TestFolder::ReadFile(dir / "cfg.ini"),
              "[section_cfg_device]\r\nkey_devcount=2\r\nkey_Dev0=-1\r\n"
              "[section_cfg_net]\r\nkey_net=010203040A\r\n");

    EXPECT_EQ(ini.GetInt("Section_Cfg_Device", "key_devcount", 0), 2);
    EXPECT_EQ(ini.GetInt("section_cfg_device", "key_Dev0", 0), -1);
    EXPECT_EQ(ini.GetInt("section_cfg_device", "missing", 7), 7);
    // Structure values: upper-case hex bytes, then the low byte of their sum.
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
    ASSERT_TRUE(ini.WriteStruct("s", "k", bytes, 3));
    // 0x01 + 0xAB + 0xFF is 0x1AB, so the check byte is AB.
    EXPECT_EQ(ini.GetString("s", "k", ""), "01ABFFAB");
    EXPECT_EQ(ini.GetString("section_cfg_device", "missing", "Read LastConfig File Failed"),
              "Read LastConfig File Failed");

    // A file written by hand in the usual layout: blanks around names, LF line ends, comments.
    TestFolder::WriteFile(dir / "hand.ini", 0);
    {
        // Binary mode keeps the bare LF line ends, and the enclosing block closes the stream so
        // the text is on disk before it is read.
        std::ofstream out(dir / "hand.ini", std::ios::binary);
        out << "; layout\n[Last Config]\n  CuShowWindow  = 2 \nPreviewMode =\"4\"\n\n[Other]\nx=1";
    }
    CIniFile hand(WinPath(dir / "hand.ini").c_str(), 20);
    EXPECT_EQ(hand.GetInt("Last Config", "CuShowWindow", 0), 2);
    // The surrounding quotes are not part of the value.
    EXPECT_EQ(hand.GetString("Last Config", "PreviewMode", ""), "4");
    ASSERT_TRUE(hand.WriteInt("Last Config", "SystemLock", 1));
    ASSERT_TRUE(hand.WriteInt("Other", "y", 2));
    // A new key goes after the last filled line of its section, ahead of the blank line. New lines
    // end in CRLF while the old LF ends stay, and "x=1", which had no line end, gets one before
    // "y=2" is added.
    EXPECT_EQ(TestFolder::ReadFile(dir / "hand.ini"),
              "; layout\n[Last Config]\n  CuShowWindow  = 2 \nPreviewMode =\"4\"\nSystemLock=1\r\n\n"
              "[Other]\nx=1\r\ny=2\r\n");
}

TEST(IniFile, StructRoundTripAndRejection) {
    TestFolder dir;
    CIniFile ini(WinPath(dir / "backup.ini").c_str(), 260);
    auto dev = std::make_unique<NvrDevRecord>();
    dev->IsUsed = 1;
    std::strcpy(dev->DevIP, "192.168.1.64");
    std::strcpy(dev->Camera.CameraName, "\xC3\xC5\xBF\xDA"); // GBK text
    dev->Camera.Param.MoveDetect.Trig.Preset[3] = 9;
    ASSERT_TRUE(ini.WriteStruct("section_cfg_device", "key_Dev0", dev.get(), sizeof(NvrDevRecord)));

    auto back = std::make_unique<NvrDevRecord>();
    ASSERT_TRUE(ini.GetStruct("section_cfg_device", "key_Dev0", back.get(), sizeof(NvrDevRecord)));
    // Compares every byte, so padding must survive the trip as well.
    EXPECT_EQ(std::memcmp(back.get(), dev.get(), sizeof(NvrDevRecord)), 0);

    // Another size is refused and leaves the buffer alone.
    CPrwGroup group;
    EXPECT_FALSE(ini.GetStruct("section_cfg_device", "key_Dev0", &group, sizeof(group)));
    // -1 is the value the group had before the call.
    EXPECT_EQ(group.GroupID, -1);
    EXPECT_FALSE(ini.GetStruct("section_cfg_device", "missing", back.get(), sizeof(NvrDevRecord)));

    // A damaged checksum is refused.
    std::string text = ini.GetString("section_cfg_device", "key_Dev0", "");
    EXPECT_EQ(text.size(), 259u); // cut to the read buffer
    // The read size must exceed the full text: two hex digits for each byte of the record, two for
    // the checksum, and the terminator.
    CIniFile wide(ini.GetPath().c_str(), 20000);
    text = wide.GetString("section_cfg_device", "key_Dev0", "");
    ASSERT_EQ(text.size(), 2 * sizeof(NvrDevRecord) + 2);
    // Changes the last checksum digit whatever it was, so the data no longer matches it.
    text[text.size() - 1] = text[text.size() - 1] == '0' ? '1' : '0';
    ASSERT_TRUE(ini.WriteString("section_cfg_device", "key_Dev1", text.c_str()));
    EXPECT_FALSE(ini.GetStruct("section_cfg_device", "key_Dev1", back.get(), sizeof(NvrDevRecord)));
}

TEST(PathHelpers, ProgramDirFileNamePartAndFolders) {
    SetAppProgramPath("C:\\Prog\\app.exe");
    char dir[MAX_PATH];
    EXPECT_EQ(GetProgramDir(dir), 1);
    EXPECT_STREQ(dir, "C:\\Prog\\");
    EXPECT_EQ(GetModuleDir(dir), 1);
    EXPECT_STREQ(dir, "C:\\Prog\\");
    // Null empties the shared path again.
    SetAppProgramPath(nullptr);

    EXPECT_EQ(GetFileNamePart("C:\\a\\b.bmp"), "\\b.bmp");
    EXPECT_EQ(GetFileNamePart("b.bmp"), "");

    TestFolder root;
    const std::string target = WinPath(root / "a\\b");
    EXPECT_EQ(CreateMultiDir(target.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "a" / "b"));
    // A second run finds each folder in place and still succeeds.
    EXPECT_EQ(CreateMultiDir(target.c_str()), 1);
    EXPECT_TRUE(CreateDirIfMissing(WinPath(root / "a").c_str()));
    EXPECT_TRUE(CreateDirIfMissing(WinPath(root / "c").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "c"));

    TestFolder::WriteFile(root / "f.txt", 3);
    EXPECT_EQ(DeleteFileByName(WinPath(root / "f.txt").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "f.txt"));
    // The file is already gone, yet the result is again 1; it does not tell whether anything was
    // deleted.
    EXPECT_EQ(DeleteFileByName(WinPath(root / "f.txt").c_str()), 1);
}

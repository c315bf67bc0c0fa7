/*
 * Supplies the GUI's built-in strings in Chinese or English. Two parallel UTF-8 tables are
 * converted on first use into one cached GBK table per language, and a process-wide language
 * setting picks the table for each lookup. The language can also be guessed from a module's file
 * name, but that guess is only returned; it takes effect when passed to the setter.
 */
#include "platform/gui/texts.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string>

namespace gui {
namespace {

// Sizes both tables. An extra string fails to compile, but a missing one leaves a null pointer at
// the end, so a new BuiltIn value needs an entry at the same position in both.
constexpr size_t kCount = size_t(BuiltIn::Count);

// UTF-8, in the order of BuiltIn.
constexpr std::array<const char*, kCount> kEnglish = {
    "OK",
    "Cancel",
    "&Abort",
    "&Retry",
    "&Ignore",
    "&Yes",
    "&No",
    "Error",
    "&Restore",
    "&Move",
    "&Size",
    "Mi&nimize",
    "Ma&ximize",
    "&Close\tAlt+F4",
    "Su",
    "Mo",
    "Tu",
    "We",
    "Th",
    "Fr",
    "Sa",
    "Today:",
    "Folder",
    "Local Disk",
    "File",
    "%s File",
    "My Computer",
    "\r\nThe drive cannot be found.\r\nSelect a drive and try again.",
    "\r\nFile not found.\r\nCheck the file name and try again.",
    "\r\nPath does not exist.\r\nCheck the path and try again.",
    " already exists.\r\nDo you want to replace it?",
    "Name",
    "Size",
    "Type",
    "Modified",
    "Look &in:",
    "Up One Level",
    "Create New Folder",
    "New Folder",
    "File &name:",
    "Files of &type:",
    "Open",
    "Save As",
    "&Open",
    "&Save",
    "Browse for Folder",
    "Confirm Save As",
    "Home Folder",
    "File System",
    "Print",
    "&Name:",
    "Output &file:",
    "Print range",
    "&All",
    "Pa&ges",
    "&from:",
    "&to:",
    "Number of &copies:",
    "Enter the name of the output file.",
    "The number of copies must be between 1 and 999.",
    "The page range is outside %d - %d.",
    "Please enter an integer.",
    "Please enter a positive integer.",
    "Please enter a number.",
    "Please enter a number between %g and %g.",
    "Please enter an integer between %lld and %lld.",
    "Please enter no more than %d characters.",
};

// Format placeholders agree with the English entries in type and order, so the same arguments fit
// either language.
constexpr std::array<const char*, kCount> kChinese = {
    "确定",
    "取消",
    "中止(&A)",
    "重试(&R)",
    "忽略(&I)",
    "是(&Y)",
    "否(&N)",
    "错误",
    "还原(&R)",
    "移动(&M)",
    "大小(&S)",
    "最小化(&N)",
    "最大化(&X)",
    "关闭(&C)\tAlt+F4",
    "日",
    "一",
    "二",
    "三",
    "四",
    "五",
    "六",
    "今天:",
    "文件夹",
    "本地磁盘",
    "文件",
    "%s 文件",
    "我的电脑",
    "\r\n找不到文件。\r\n请选择一个磁盘，然后重试。",
    "\r\n找不到文件。\r\n请检查文件名是否正确，然后重试。",
    "\r\n路径不存在。\r\n请检查路径是否正确，然后重试。",
    " 已存在。\r\n要替换它吗?",
    "名称",
    "大小",
    "类型",
    "修改时间",
    "查找范围(&I):",
    "向上一级",
    "新建文件夹",
    "新建文件夹",
    "文件名(&N):",
    "文件类型(&T):",
    "打开",
    "另存为",
    "打开(&O)",
    "保存(&S)",
    "浏览文件夹",
    "确认另存为",
    "主文件夹",
    "文件系统",
    "打印",
    "打印机(&N):",
    "输出文件(&F):",
    "页码范围",
    "全部(&A)",
    "页码(&G)",
    "从(&F):",
    "到(&T):",
    "份数(&C):",
    "请输入输出文件名。",
    "份数必须在 1 和 999 之间。",
    "页码超出范围（%d - %d）。",
    "请输入整数。",
    "请输入正整数。",
    "请输入数字。",
    "请输入 %g 和 %g 之间的数字。",
    "请输入 %lld 和 %lld 之间的整数。",
    "请输入不超过 %d 个字符。",
};

std::atomic<Language> g_language{Language::Chinese};

} // namespace

// The returned pointer stays valid after a language change, because both tables are kept and never
// modified once built.
const char* BuiltInText(BuiltIn text) {
    const size_t i = size_t(text);
    // Count itself and anything beyond it yield an empty string, not null.
    if (i >= kCount) {
        return "";
    }
    // Converted to GBK once per language.
    static const auto tables = [] {
        std::array<std::array<std::string, kCount>, 2> out;
        for (size_t k = 0; k < kCount; ++k) {
            out[0][k] = win32::Utf8ToGbk(kChinese[k]);
            // Plain ASCII has the same bytes in GBK, so no conversion is needed.
            out[1][k] = kEnglish[k];
        }
        return out;
    }();
    return tables[g_language.load() == Language::English ? 1 : 0][i].c_str();
}

void SetTextLanguage(Language language) {
    g_language = language;
}

Language TextLanguage() {
    return g_language;
}

// Judges by the last three letters before the first dot: "C:\app\resenu.dll" becomes "RESENU",
// whose "ENU" gives English, while "res.enu.dll" is cut to "RES" and gives Chinese.
Language LanguageOfModule(HINSTANCE module) {
    if (module == nullptr || module == GetModuleHandle(nullptr)) {
        return Language::Chinese;
    }
    char path[MAX_PATH] = "";
    if (GetModuleFileName(module, path, sizeof path) == 0) {
        return Language::Chinese;
    }
    std::string name = path;
    // Without a separator, npos + 1 wraps to 0 and the whole name is kept.
    name = name.substr(name.find_last_of("\\/") + 1);
    name = name.substr(0, name.find('.'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // On a shorter name size() - 3 would wrap around and substr would throw.
    if (name.size() >= 3) {
        const std::string code = name.substr(name.size() - 3);
        if (code == "ENU" || code == "ENG" || code == "ENA" || code == "ENC") {
            return Language::English;
        }
    }
    return Language::Chinese;
}

} // namespace gui

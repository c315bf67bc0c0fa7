/*
 * Checks COM start-up, the conversion of GBK text to BSTR and back, and the variant conversions
 * and copies. The conversion table converts each value to its target type and then to text, so
 * that one column of strings can describe results of different types.
 */
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

namespace {

TEST(Ole, StartUpAndBstrRoundTrip) {
    EXPECT_TRUE(AfxOleInit());
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE); // already initialised on this thread
    // A CoInitialize that returns S_FALSE still counts and has to be paired with its own
    // CoUninitialize.
    CoUninitialize();

    const CString text("\xD6\xD0\xCE\xC4 ok");
    BSTR b = text.AllocSysString();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u); // two Chinese characters, a blank and two letters
    // The byte length leaves out the terminator: 5 units of 2 bytes.
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(b[0], u'\u4e2d');
    EXPECT_EQ(CString(b), text);
    SysFreeString(b);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Ole, VariantConversions) {
    struct Case {
        COleVariant from;
        VARTYPE to;
        HRESULT hr;
        const char* text; // the result as text (through VT_BSTR) when hr is S_OK
    } cases[] = {
        {COleVariant(42), VT_BSTR, S_OK, "42"},
        {COleVariant("  17 "), VT_I4, S_OK, "17"},
        {COleVariant("12x"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {COleVariant(2.5), VT_I4, S_OK, "2"}, // halves to even
        {COleVariant(3.5), VT_I4, S_OK, "4"},
        {COleVariant(300), VT_UI1, DISP_E_OVERFLOW, nullptr},
        {COleVariant(-1), VT_UI4, DISP_E_OVERFLOW, nullptr},
        {COleVariant(0.25), VT_BSTR, S_OK, "0.25"},
        {COleVariant(5), VT_BOOL, S_OK, "-1"},
        {COleVariant(COleDateTime(2026, 1, 2, 3, 4, 5)), VT_BSTR, S_OK, "2026-01-02 03:04:05"},
        {COleVariant("2026-01-02 03:04:05"), VT_DATE, S_OK, "2026-01-02 03:04:05"},
    };
    for (const Case& c : cases) {
        COleVariant out;
        EXPECT_EQ(VariantChangeType(out, c.from, 0, c.to), c.hr) << c.text;
        // A failed conversion has no result to compare.
        if (c.hr != S_OK)
            continue;
        EXPECT_EQ(out.vt, c.to);
        COleVariant asText;
        // The boolean made from 5 is VARIANT_TRUE, which is -1 as a number, hence the text "-1".
        ASSERT_EQ(VariantChangeType(asText, out, 0, VT_BSTR), S_OK);
        EXPECT_EQ(CString(asText.bstrVal), c.text);
    }

    COleVariant copy(COleVariant("abc"));
    COleVariant other;
    other = copy;
    // Each variant frees its string on destruction, so a shared pointer would be freed twice.
    EXPECT_NE(other.bstrVal, copy.bstrVal); // its own string
    EXPECT_EQ(CString(other.bstrVal), "abc");
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    COleVariant out;
    EXPECT_EQ(VariantChangeType(out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

} // namespace

#include "netsvc/sms.h"
#include "peer_process.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

SmsRequest Request(const char* destination, const char* text, BYTE coding) {
    SmsRequest r{};
    std::strcpy(r.destination, destination);
    std::strncpy(r.userData, text, sizeof r.userData - 1);
    r.codingScheme = coding;
    return r;
}

std::string Encode(const char* sca, const SmsRequest& r) {
    CGsmModem modem;
    modem.SetServiceCentre(sca);
    std::string hex;
    modem.EncodePdu(r, hex);
    return hex;
}

} // namespace

TEST(SmsPdu, EncodingCases) {
    // Odd destination: 'F' fill, the length counts real digits; the service centre likewise.
    EXPECT_EQ(Encode("12345", Request("123", "hi", 4)), "04912143F5"
                                                        "1100"
                                                        "03"
                                                        "92"
                                                        "21F3"
                                                        "00"
                                                        "04"
                                                        "00"
                                                        "02"
                                                        "6869");
    // No service centre: 01 91 and no digits.
    EXPECT_EQ(Encode("", Request("12", "", 4)).substr(0, 4), "0191");
    // Ten Chinese characters in UCS-2: 20 octets.
    std::string gbk;
    for (int i = 0; i < 10; ++i)
        gbk += "\xB1\xA8";
    const std::string ucs2 = Encode("8613800100500", Request("8613912345678", gbk.c_str(), 8));
    std::string units;
    for (int i = 0; i < 10; ++i)
        units += "62A5";
    EXPECT_EQ(ucs2.substr(ucs2.size() - 42), "14" + units);
    // Seven-bit packing: "hellohello" is the textbook E8329BFD4697D9EC37.
    const std::string seven = Encode("", Request("1", "hellohello", 0));
    EXPECT_EQ(seven.substr(seven.size() - 20), "0AE8329BFD4697D9EC37");
    // Destinations that are not 1..15 digits give no PDU.
    for (const char* bad : {"", "12a4", "+123", "1234567890123456"}) {
        SmsRequest r = Request("", "x", 8);
        std::memcpy(r.destination, bad, std::min<size_t>(std::strlen(bad), 16));
        EXPECT_EQ(Encode("1", r), "") << bad;
    }
}

// Long texts are cut to what one PDU holds: 70 UCS-2 characters, 140 bytes, 160 septets.
TEST(SmsPdu, LongTextsAreCutToOnePdu) {
    struct Case {
        BYTE coding;
        const char* unit;
        size_t count;
        const char* length;
        size_t octets;
    };
    const Case cases[] = {
        {8, "\xB1\xA8", 79, "8C", 140}, // 79 GBK characters (158 bytes)
        {8, "a", 159, "8C", 140},
        {4, "a", 159, "8C", 140},
        {0, "a", 159, "9F", 140}, // 159 septets fit in 140 octets
    };
    for (const Case& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.count; ++i)
            text += c.unit;
        const std::string hex = Encode("8613800100500", Request("8613912345678", text.c_str(), c.coding));
        const size_t header = hex.size() - 2 * c.octets - 2;
        EXPECT_EQ(hex.substr(header, 2), c.length) << int(c.coding);
        EXPECT_LE(hex.size() / 2, 176u);
    }
}

// A fake modem on a pty: the service starts it, reads the service centre, sends the queued
// messages as PDUs and counts the modem's error answers.
TEST(SmsService, SendsPdusToAModemOnAPty) {
    const fs::path log = fs::temp_directory_path() / ("netsvc_modem_" + std::to_string(getpid()) + ".log");
    fs::remove(log);
    PeerProcess modem({"/usr/bin/python3", NETSVC_TEST_DIR "/peers/fake_modem.py", log.string()});
    ASSERT_EQ(modem.FirstLine().rfind("/dev/pts/", 0), 0u) << modem.FirstLine();
    setenv("TAVO_COM7", modem.FirstLine().c_str(), 1);

    CSmsService service;
    service.replyTimeout = 1500;
    SmsRequest r = Request("8613912345678", "test", 8);
    EXPECT_FALSE(service.QueueMessage(&r)) << "no port open";
    ASSERT_TRUE(service.Open("COM7", 9600, 0, 8, 0));
    EXPECT_TRUE(service.GetPortState());
    EXPECT_TRUE(service.QueueMessage(&r));
    EXPECT_TRUE(service.SendSms("+8613900000000", "refused"));
    EXPECT_TRUE(service.SendSms("8613911111111", "plain error"));
    EXPECT_TRUE(service.SendSms("8613922222222", "never answered"));
    EXPECT_FALSE(service.SendSms("139-1234", "not a number"));
    EXPECT_TRUE(tavo::test::WaitFor([&] { return service.delivered + service.failed >= 4; }));
    EXPECT_EQ(service.delivered, 1);
    EXPECT_EQ(service.failed, 3);
    EXPECT_TRUE(service.Stop());
    service.Close();

    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    // The length after AT+CMGS counts the octets after the service centre part.
    const std::string pdu = "0891683108100005F0"
                            "1100"
                            "0D"
                            "92"
                            "683119325476F8"
                            "00"
                            "08"
                            "00"
                            "08"
                            "0074006500730074";
    EXPECT_EQ(first, std::to_string(pdu.size() / 2 - 9) + " " + pdu);
    unsetenv("TAVO_COM7");
}

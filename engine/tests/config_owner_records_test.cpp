// The configuration owner's system records: a refused write leaves memory as it was, a saved one
// changes it and is what the next start loads.
#include "engine/config_owner.h"

#include "config_change.h"
#include "engine/app_object.h"
#include "temp_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Settings are changed through ConfigOwner() and then looked for in theApp, in the owner's copies
// and in the database rows. A table of changes is run through RefuseThenSave, which first has the
// database refuse the write and then lets it pass, and a reload shows that the rows hold the same
// values. Further tests cover keys out of range, group counting and the life of one POS source.
// The last three run writers against a reader on another thread, using records whose fields must
// agree, so that a half-written one would show.
constexpr int kSlot = 4;
constexpr DWORD kDiskFull = 6; // the first exception kind the station keeps

// Each entry pairs a setter call with a check of memory. The value set must differ from what a
// fresh load gives, because RefuseThenSave expects the check to fail after the refused write. The
// closures capture the owner itself through the reference, not the local name, so they stay usable
// after the return.
std::vector<Change> Changes() {
    CConfigOwner& o = ConfigOwner();
    return {
        {"templates", "RecSchedTemplate",
         [&o] {
             // The setter takes the whole set of ten, so the current ones are copied and a single
             // field of one template is changed.
             RecSchedTemplateInfo t[10];
             std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), t);
             t[3].PreRecordTime = 17;
             return o.SetSchedTemplates(t);
         },
         [] { return theApp.m_SchedTemplate[3].PreRecordTime == 17; }},
        {"system", "System",
         [&o] {
             // Starting from the record in memory keeps its other fields as they are, since the
             // setter replaces the whole record.
             SystemParamRecord s = theApp.m_SysParam;
             s.LogSaveDays = 77;
             return o.SetSystemParam(s);
         },
         [] { return theApp.m_SysParam.LogSaveDays == 77; }},
        {"network", "Net",
         [&o] {
             NetRecord n = theApp.m_NetParam;
             n.ClientPort = 8123;
             return o.SetNetParam(n);
         },
         [] { return theApp.m_NetParam.ClientPort == 8123; }},
        {"ddns", "DDNS",
         [&o] {
             DdnsConfig d = theApp.m_Ddns;
             std::strcpy(d.dnsUser, "station");
             return o.SetDdns(d);
         },
         [] { return std::strcmp(theApp.m_Ddns.dnsUser, "station") == 0; }},
        {"exception", "ExcptInfo",
         [&o] {
             // Copying slot 0 also carries over its type, which must stay the same: the owner
             // refuses a record of another kind for the slot.
             ExcptInfoRecord e = theApp.m_Excpt[0];
             e.Enable = 1;
             e.Trig.AudioIndex = 3;
             return o.SetException(0, e);
         },
         [] { return theApp.m_Excpt[0].type == kDiskFull && theApp.m_Excpt[0].Trig.AudioIndex == 3; }},
        {"mail", "MailInfo",
         [&o] {
             MailInfoRecord m = theApp.m_Mail;
             std::strcpy(m.SMTPAdr, "smtp.example");
             return o.SetMail(m);
         },
         [] { return std::strcmp(theApp.m_Mail.SMTPAdr, "smtp.example") == 0; }},
        {"equipment", "SysEquip",
         [&o] {
             SysEquipRecord e = theApp.m_sysEquip;
             std::strcpy(e.smsPhoneNum1, "5550100");
             return o.SetSysEquip(e);
         },
         [] { return std::strcmp(theApp.m_sysEquip.smsPhoneNum1, "5550100") == 0; }},
        {"short keys", "ShortKey",
         [&o] {
             LONG keys[16];
             // The keys alternate 0, 1, 0, 1, so the check of keys 2 and 3 wants two different
             // values and no uniform default can pass it.
             for (int i = 0; i < 16; ++i)
                 keys[i] = i % 2;
             return o.SetShortKeys(keys);
         },
         [] { return theApp.m_ShortKey[2] == 0 && theApp.m_ShortKey[3] == 1; }},
        {"preview group", "PrevGroup",
         [&o] {
             // The group count is checked along with the name. It reaches 1 only if no other group
             // is in use, which the fresh database of each test provides.
             CPrwGroup g;
             g.Used = 1;
             g.GroupID = 6;
             std::strcpy(g.GroupName, "Yard");
             g.Wnd[0] = kSlot;
             return o.SetPreviewGroup(6, g);
         },
         [] { return std::strcmp(theApp.m_PrwGroup[6].GroupName, "Yard") == 0 && theApp.m_GroupCount == 1; }},
        {"picture levels", "CameraView", [&o] { return o.SetCameraColor(kSlot, 11, 22, 33, 44); },
         [] {
             // Four different levels, so two arguments swapped on the way would be noticed: 11
             // must arrive as brightness, 22 as contrast, 33 as hue and 44 as saturation.
             const CameraViewCfg& v = theApp.m_Dev[kSlot].Camera.Param.CameraView;
             return v.Brightness == 11 && v.Contrast == 22 && v.Hue == 33 && v.Saturation == 44;
         }},
    };
}

class ConfigRecordsTest : public ::testing::Test {
protected:
    // The database has to be ready before LoadConfig reads it, and the reset first drops what an
    // earlier test left in theApp.
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.ResetConfig();
        theApp.LoadConfig();
        // The slot is marked as used in memory only; no device row is written, so a later reload
        // does not bring the camera back.
        theApp.m_Dev[kSlot].IsUsed = 1;
        // The camera's view row, which the picture levels update.
        ASSERT_EQ(ConfigOwner().SetCameraView(kSlot, CameraViewCfg()), ConfigStatus::Ok);
    }
    void TearDown() override { theApp.ResetConfig(); }

    TempDatabase db_;
};

TEST_F(ConfigRecordsTest, ARefusedWriteLeavesMemoryAndASavedOneChangesIt) {
    for (const Change& c : Changes())
        RefuseThenSave(c);
    // Memory is cleared first, so whatever the checks find afterwards was read from the rows.
    theApp.ResetConfig();
    theApp.LoadConfig();
    // The table is built again for its checks alone; no setter is called in this pass.
    for (const Change& c : Changes()) {
        if (std::strcmp(c.table, "CameraView") != 0) { // the camera slot is not in the device table
            EXPECT_TRUE(c.applied()) << c.what << " after loading";
        }
    }
}

TEST_F(ConfigRecordsTest, GroupsCountAndUnknownKeysAreRefusedUnwritten) {
    CConfigOwner& o = ConfigOwner();
    CPrwGroup g;
    g.Used = 1;
    ASSERT_EQ(o.SetPreviewGroup(0, g), ConfigStatus::Ok);
    ASSERT_EQ(o.SetPreviewGroup(0, g), ConfigStatus::Ok) << "saved again: an update";
    ASSERT_EQ(o.SetPreviewGroup(1, g), ConfigStatus::Ok);
    // Three saves but two groups: saving group 0 a second time must not count it twice.
    EXPECT_EQ(theApp.m_GroupCount, 2);
    {
        // A refused delete keeps the group in use. Once the delete is stored, the count goes from
        // 2 to 1.
        tavo::test::RefusedWrites refused({"PrevGroup"});
        EXPECT_EQ(o.DeletePreviewGroup(1), ConfigStatus::SaveFailed);
        EXPECT_EQ(theApp.m_PrwGroup[1].Used, 1);
    }
    EXPECT_EQ(o.DeletePreviewGroup(1), ConfigStatus::Ok);
    EXPECT_EQ(theApp.m_PrwGroup[1].Used, 0);
    EXPECT_EQ(theApp.m_GroupCount, 1);

    // The nearest values outside the range at either end; MAX_PREVIEW_GROUPS is itself one past
    // the last group.
    for (int bad : {-1, int(MAX_PREVIEW_GROUPS)}) {
        EXPECT_EQ(o.SetPreviewGroup(bad, g), ConfigStatus::BadIndex);
        EXPECT_EQ(o.DeletePreviewGroup(bad), ConfigStatus::BadIndex);
    }
    EXPECT_EQ(o.SetCameraColor(MAX_DEV_SLOTS, 1, 1, 1, 1), ConfigStatus::BadIndex);
    // Slot 1 holds another kind than slot 0, so offering its record to slot 0 is refused although
    // the index is valid.
    ExcptInfoRecord other = theApp.m_Excpt[1];
    EXPECT_EQ(o.SetException(0, other), ConfigStatus::BadIndex) << "a slot keeps its kind";
    EXPECT_EQ(o.SetException(MAX_EXCEPTIONS, other), ConfigStatus::BadIndex);
}

TEST_F(ConfigRecordsTest, PosSourcesAreAddedReplacedAndClearedOnlyWhenStored) {
    CConfigOwner& o = ConfigOwner();
    // Builds a complete source under the fixed key 3, with only the name varying. The camera is
    // given as a bit: slot 4 is 1 << 4, or 16.
    const auto named = [](const char* name) {
        POS_BASIC p;
        p.POSID = 3;
        p.Used = 1;
        std::strcpy(p.POSName, name);
        p.ConnectCamera1 = 1u << kSlot;
        return p;
    };
    // Compares the whole name, so while the replacement is being refused, "till" in memory does
    // not pass for "till 2".
    const auto holds = [&o](const char* name) {
        const POS_BASIC p = o.PosSource(3);
        return p.Used == 1 && std::strcmp(p.POSName, name) == 0;
    };
    // The order matters: the second change replaces the row that the first one stored, which
    // exercises an update after an insert under the same key.
    for (const Change& c : std::vector<Change>{
             {"pos source added", "POSBasic", [&] { return o.SetPosSource(named("till")); },
              [&] { return holds("till"); }},
             {"pos source replaced", "POSBasic", [&] { return o.SetPosSource(named("till 2")); },
              [&] { return holds("till 2"); }},
         })
        RefuseThenSave(c);
    POS_BASIC stored[16];
    ASSERT_TRUE(g_NvrDatabase.GetNVRPOSBasic(stored));
    EXPECT_STREQ(stored[3].POSName, "till 2") << "the replaced row, not a second one";
    EXPECT_EQ(o.PosSources()[3].ConnectCamera1, 1u << kSlot);

    // Run last because it needs the stored source: after the refused clear it must still be in
    // use, and after the saved one it must be gone.
    RefuseThenSave({"pos source cleared", "POSBasic", [&] { return o.ClearPosSource(3); },
                    [&] { return o.PosSource(3).Used == 0; }});
    // A new array rather than the one read above, so no old content can show. With the table empty
    // the read returns false and entry 3 stays unused.
    POS_BASIC after[16];
    EXPECT_FALSE(g_NvrDatabase.GetNVRPOSBasic(after)) << "no row left";
    EXPECT_EQ(after[3].Used, 0);

    // The keys run from 0 to 15. Setting or clearing outside them is refused, and reading there
    // gives an unused record instead of an error.
    for (int bad : {-1, 16}) {
        POS_BASIC p = named("x");
        p.POSID = bad;
        EXPECT_EQ(o.SetPosSource(p), ConfigStatus::BadIndex);
        EXPECT_EQ(o.ClearPosSource(bad), ConfigStatus::BadIndex);
        EXPECT_EQ(o.PosSource(bad).Used, 0);
    }
}

// Two writers, the way the network page and the remote configuration server save the network record,
// and a reader holding the configuration lock (run under ThreadSanitizer by scripts/test): the reader
// always sees a record one of the writers wrote whole.
TEST_F(ConfigRecordsTest, ConcurrentWritersAndAReaderSeeWholeRecords) {
    NetRecord start;
    // Both ports are equal before the threads start, so the reader's comparison already holds on
    // its first pass.
    start.ClientPort = start.HttpPort = 2000;
    ASSERT_EQ(ConfigOwner().SetNetParam(start), ConfigStatus::Ok);
    std::atomic<bool> stop{false};
    // Every record a writer stores has the same number in both ports. A mixture of the two
    // writers, such as 3000 with 4000, would therefore be seen as unequal.
    auto writer = [](DWORD port, bool withDdns) {
        NetRecord n;
        n.ClientPort = n.HttpPort = port;
        DdnsConfig d;
        d.dnsPort = port;
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(ConfigOwner().SetNetParam(n), ConfigStatus::Ok);
            // Just one writer also stores the DDNS record, so its two setters take turns with the
            // other thread's network saves.
            if (withDdns) {
                EXPECT_EQ(ConfigOwner().SetDdns(d), ConfigStatus::Ok);
            }
        }
    };
    std::thread reader([&] {
        while (!stop) {
            // The reader looks at theApp directly, so it holds the lock across both reads; without
            // it a writer could change the record between them.
            CheckedAutoLock lock(ConfigOwner().Lock());
            EXPECT_EQ(theApp.m_NetParam.ClientPort, theApp.m_NetParam.HttpPort);
        }
    });
    std::thread a(writer, 3000, false), b(writer, 4000, true);
    a.join();
    b.join();
    // Set after both writers have finished, so the reader runs throughout their work. It is joined
    // before stop goes out of scope, as it still reads the flag.
    stop = true;
    reader.join();
    // Whichever writer finished last, only the second stored a DDNS record, so the port must be
    // 4000.
    EXPECT_EQ(theApp.m_Ddns.dnsPort, 4000u);
}

// A window's or a service's copy of the system, network, DDNS and mail records while remote
// configuration stores them (run under ThreadSanitizer by scripts/test): every copy is one whole
// stored version.
TEST_F(ConfigRecordsTest, SystemRecordsAreCopiedWholeWhileTheyAreStored) {
    // The two functions of an entry belong together: store derives two fields from the same n, and
    // copyIsWhole takes one copy and tests that they still agree. A new entry must keep that link.
    struct Record {
        const char* what;
        std::function<ConfigStatus(DWORD)> store; // stores version n, its two fields both n
        std::function<bool()> copyIsWhole;
    };
    const Record records[] = {
        {"system",
         [](DWORD n) {
             SystemParamRecord s;
             s.LogSaveDays = s.LockScreen = n;
             return ConfigOwner().SetSystemParam(s);
         },
         [] {
             const SystemParamRecord s = ConfigOwner().SystemParam();
             return s.LogSaveDays == s.LockScreen;
         }},
        {"network",
         [](DWORD n) {
             NetRecord r;
             r.ClientPort = r.HttpPort = 2000 + n;
             return ConfigOwner().SetNetParam(r);
         },
         [] {
             const NetRecord r = ConfigOwner().NetParam();
             return r.ClientPort == r.HttpPort;
         }},
        {"ddns",
         [](DWORD n) {
             DdnsConfig d;
             d.dnsPort = static_cast<WORD>(n);
             // The port is written again as text, so version 7 holds 7 and "7". A copy with the
             // port of one version and the user of another fails the comparison.
             std::snprintf(d.dnsUser, sizeof d.dnsUser, "%u", static_cast<unsigned>(n));
             return ConfigOwner().SetDdns(d);
         },
         [] {
             const DdnsConfig d = ConfigOwner().Ddns();
             return std::to_string(d.dnsPort) == d.dnsUser;
         }},
        {"mail",
         [](DWORD n) {
             MailInfoRecord m;
             std::snprintf(m.SMTPAdr, sizeof m.SMTPAdr, "smtp%u", static_cast<unsigned>(n));
             std::snprintf(m.Mailto, sizeof m.Mailto, "smtp%u", static_cast<unsigned>(n));
             return ConfigOwner().SetMail(m);
         },
         [] {
             const MailInfoRecord m = ConfigOwner().Mail();
             return std::strcmp(m.SMTPAdr, m.Mailto) == 0;
         }},
    };
    for (const Record& r : records) {
        // Version 1 is stored before the reader starts, because the two fields of a freshly loaded
        // record need not agree.
        ASSERT_EQ(r.store(1), ConfigStatus::Ok) << r.what;
        std::atomic<bool> stop{false};
        // No lock is taken here, unlike in the test above: the owner's getter must hand out a
        // consistent copy by itself.
        std::thread reader([&] {
            while (!stop)
                EXPECT_TRUE(r.copyIsWhole()) << r.what;
        });
        for (DWORD n = 2; n < 30; ++n)
            ASSERT_EQ(r.store(n), ConfigStatus::Ok) << r.what;
        stop = true;
        reader.join();
    }
}

// The set-up storing a source while a POS thread copies it (run under ThreadSanitizer by
// scripts/test): every copy is one whole stored version.
TEST_F(ConfigRecordsTest, APosSourceIsCopiedWholeWhileItIsStored) {
    // The number appears in the name and as the camera bit: version 1 is "till 1" with
    // ConnectCamera1 equal to 2.
    const auto version = [](int n) {
        POS_BASIC p;
        p.POSID = 3;
        p.Used = 1;
        std::snprintf(p.POSName, sizeof p.POSName, "till %d", n);
        p.ConnectCamera1 = 1u << n;
        return p;
    };
    // The reader needs a named source from its first pass. An empty name would make its digit
    // negative, which is no valid shift.
    ASSERT_EQ(ConfigOwner().SetPosSource(version(0)), ConfigStatus::Ok);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const POS_BASIC p = ConfigOwner().PosSource(3);
            // "till " fills positions 0 to 4, so position 5 is the number. Reading one character
            // is enough because only versions 0 and 1 are stored.
            const int n = p.POSName[5] - '0';
            EXPECT_EQ(p.ConnectCamera1, 1u << n) << p.POSName;
        }
    });
    // Alternating between two versions makes every save change both the name and the camera bit,
    // so a mixed copy has a chance to appear each time.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(ConfigOwner().SetPosSource(version(i % 2)), ConfigStatus::Ok);
    stop = true;
    reader.join();
}

} // namespace

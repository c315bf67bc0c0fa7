/*
 * Checks how a per-weekday schedule turns a time into a record type, and how a plan pass carries
 * that value to a camera's record node. Two tests call RecPlan::Evaluate with hand-built times, so
 * the system clock plays no part. The third runs Pass against the filter in theApp with a fake
 * store behind it, which has to be opened and started before the node is created.
 */
#include "fakes.h"

#include <gtest/gtest.h>

namespace {

SYSTEMTIME At(WORD dayOfWeek, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDayOfWeek = dayOfWeek;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST(RecPlan, SegmentBoundaries) {
    RecSchedInfo s;
    s.IsRecord = 1;
    s.Sched[1][0] = {8, 0, 17, 30, RecTypeSchedule, {}};
    s.Sched[1][1] = {12, 0, 13, 0, RecTypeMotion, {}}; // overlaps: segment 0 wins
    s.Sched[2][0] = {0, 0, 0, 0, RecTypeSchedule, {}}; // 00:00-00:00 is no segment
    s.Sched[3][3] = {0, 0, 23, 59, 255, {}};
    // The start is exclusive and the end minute inclusive: with 8:00 to 17:30, 8:00:00 gives 0,
    // 8:00:01 gives 1, 17:30:59 still gives 1 and 17:31:00 gives 0.
    const struct {
        SYSTEMTIME at;
        LONG value;
    } cases[] = {
        {At(1, 8, 0, 0), 0},   {At(1, 8, 0, 1), 1},   {At(1, 17, 30, 59), 1},
        {At(1, 17, 31, 0), 0}, {At(1, 12, 30, 0), 1}, {At(2, 0, 0, 0), 0},
        {At(2, 12, 0, 0), 0},  {At(0, 9, 0, 0), 0},   {At(3, 10, 0, 0), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.at.wDayOfWeek << " " << c.at.wHour << ":" << c.at.wMinute << ":" << c.at.wSecond);
        EXPECT_EQ(RecPlan::Evaluate(c.at, s, theApp.m_SchedTemplate), c.value);
    }
    s.IsRecord = 0;
    EXPECT_EQ(RecPlan::Evaluate(At(1, 9, 0, 0), s, theApp.m_SchedTemplate), 0);
}

TEST(RecPlan, TemplatesAndTheirIndexBound) {
    theApp.ResetConfig();
    RecSchedInfo s;
    s.IsRecord = 1;
    s.Sched[1][0] = {0, 0, 23, 59, RecTypeSchedule, {}};
    theApp.m_SchedTemplate[9].Sched[1][0] = {0, 0, 23, 59, RecTypeMotion, {}};
    s.TemplateIndex = 9;
    EXPECT_EQ(RecPlan::Evaluate(At(1, 10, 0, 0), s, theApp.m_SchedTemplate), 2);
    // An index past the end yields 0 and does not fall back to the camera's own segment, which
    // would give 1 here.
    s.TemplateIndex = 10; // there are ten templates
    EXPECT_EQ(RecPlan::Evaluate(At(1, 10, 0, 0), s, theApp.m_SchedTemplate), 0);
    s.TemplateIndex = 1000000;
    EXPECT_EQ(RecPlan::Evaluate(At(1, 10, 0, 0), s, theApp.m_SchedTemplate), 0);
    theApp.ResetConfig();
}

TEST(RecPlan, PassAppliesChangesAndLeavesUnknownTypes) {
    theApp.ResetConfig();
    FakeStore store;
    FakeStoreLibrary::current = &store;
    CPulseFilter& pf = theApp.m_sys.m_PulseFilter;
    pf.Store().SetLibrary(FakeStoreLibrary::Library());
    const auto saved = pf.GetHeaderSource();
    // A session opens only once a stream header is available, so this source supplies 40 bytes.
    pf.SetHeaderSource([](LONG, LONG, BYTE* b, LONG* l) {
        std::memset(b, 1, 40);
        *l = 40;
        return 0;
    });
    BYTE params[52]{1};
    ASSERT_EQ(pf.OpenStore(params), 1);
    ASSERT_EQ(pf.Start(INFINITE), 1);
    NvrDevSlot& dev = theApp.m_Dev[0];
    dev.IsUsed = 1;
    dev.Camera.RecordNode = pf.CompoundAlarm(0, 0);
    // No pass in this test produces -1, so a pass that does nothing stays visible.
    dev.Camera.SchedValue = -1;
    RecSchedInfo& s = dev.Camera.Param.RecSched;
    s.IsRecord = 1;
    s.Sched[1][0] = {8, 0, 17, 30, RecTypeSchedule, {}};
    s.Sched[1][1] = {17, 31, 18, 0, 255, {}};

    RecPlan plan(&pf);
    plan.Pass(At(1, 9, 0, 0));
    EXPECT_EQ(dev.Camera.SchedValue, -1); // not active yet
    plan.SetActive(1);
    plan.Pass(At(1, 9, 0, 0));
    EXPECT_EQ(dev.Camera.SchedValue, 1);
    ASSERT_TRUE(pf.WaitOpens(60000)); // the session opens on a thread of its own
    EXPECT_EQ(pf.GetRecordType(dev.Camera.RecordNode), RecordSchedule);
    plan.Pass(At(1, 17, 45, 0)); // type 255: untouched
    EXPECT_EQ(dev.Camera.SchedValue, 1);
    // The time is still inside the 255 segment, but switching recording off takes precedence: the
    // value becomes 0 and the schedule recording ends.
    s.IsRecord = 0;
    plan.Pass(At(1, 17, 50, 0));
    EXPECT_EQ(dev.Camera.SchedValue, 0);
    EXPECT_EQ(pf.GetRecordType(dev.Camera.RecordNode), 240);
    pf.Stop();
    // The filter outlives this test, so its previous header source is put back.
    pf.SetHeaderSource(saved);
    theApp.ResetConfig();
}

} // namespace

// The interface thread's stall record: a blocked event loop shows up as one stall, placed where it ended, and a
// reset forgets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/KSLatencyProbe.h"
#include "common/QtApp.h"

using namespace kestrum;

namespace {

// Runs the event loop until the probe has fired `n` more times.
bool Firings(const TKSLatencyProbe& probe, int n) {
    const int until = probe.Firings() + n;
    return test::WaitUntil([&] { return probe.Firings() >= until; });
}

} // namespace

TEST(LatencyProbe, ABlockedLoopIsRecordedWhereItEnded) {
    test::EnsureQtApp();
    TKSLatencyProbe probe;
    probe.Start();
    ASSERT_TRUE(Firings(probe, 3));
    const double blockedFrom = probe.MeasuredMs(); // the latest firing, from the start
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(Firings(probe, 2));

    const auto& stalls = probe.Stalls();
    const auto blocked = std::find_if(stalls.begin(), stalls.end(), [&](const TKSLatencyProbe::TStall& s) {
        return s.Ms >= 60.0 - TKSLatencyProbe::IntervalMs && s.EndMs >= blockedFrom + 60.0;
    });
    ASSERT_NE(blocked, stalls.end());
    for (const auto& s : stalls) EXPECT_GE(s.Ms, TKSLatencyProbe::RecordedStallMs);
    const auto longest = std::max_element(stalls.begin(), stalls.end(),
                                          [](const auto& a, const auto& b) { return a.Ms < b.Ms; });
    EXPECT_DOUBLE_EQ(longest->Ms, probe.MaxStallMs());
    EXPECT_DOUBLE_EQ(longest->EndMs, probe.MaxStallAtMs());

    probe.Reset();
    EXPECT_TRUE(probe.Stalls().empty());
    probe.Stop();
}

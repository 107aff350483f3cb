/*
 * Times a precise timer on the interface thread: each firing's gap from the previous one, less the
 * interval, is a stall. Stop only halts the timer, so the figures stay readable afterwards.
 */
#include "app/KSLatencyProbe.h"

#include <algorithm>

namespace kestrum {

TKSLatencyProbe::TKSLatencyProbe(QObject* owner) : QObject(owner) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(IntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TKSLatencyProbe::Fired);
}

void TKSLatencyProbe::Start() {
    FClock.start();
    Reset();
    FTimer.start();
}

void TKSLatencyProbe::Stop() {
    FTimer.stop();
}

void TKSLatencyProbe::Reset() {
    // With -1, the next firing only sets the baseline; no gap is measured before two firings.
    FLastNs = -1;
    FStartNs = FClock.isValid() ? FClock.nsecsElapsed() : 0;
    FMaxStallNs = 0;
    FMaxStallAtNs = 0;
    FMeasuredNs = 0;
    FFirings = 0;
    FStalls.clear();
}

void TKSLatencyProbe::Fired() {
    const qint64 now = FClock.nsecsElapsed();
    if (FLastNs >= 0) {
        const qint64 gap = now - FLastNs;
        // A 25 ms gap gives a 20 ms stall; an early firing's negative stall is neither recorded
        // nor taken as the maximum.
        const qint64 stall = gap - qint64(IntervalMs) * 1000000;
        if (stall > FMaxStallNs) FMaxStallNs = stall, FMaxStallAtNs = now - FStartNs;
        if (stall >= RecordedStallMs * 1e6 && FStalls.size() < MaxRecorded)
            FStalls.push_back({stall / 1e6, (now - FStartNs) / 1e6});
        FMeasuredNs += gap;
    }
    FLastNs = now;
    ++FFirings;
}

} // namespace kestrum

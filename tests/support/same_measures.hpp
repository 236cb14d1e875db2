#pragma once

#include <gtest/gtest.h>

#include "sim/queue_system.hpp"

namespace mm1sim {

// Expect two runs' measures equal bit for bit, field by field, so that a
// failure names the one that differs.
inline void ExpectSameMeasures(const TRunMeasures& a, const TRunMeasures& b)
{
    EXPECT_EQ(a.Served, b.Served);
    EXPECT_EQ(a.TotalWait, b.TotalWait);
    EXPECT_EQ(a.WindowWait, b.WindowWait);
    EXPECT_EQ(a.MaxWait, b.MaxWait);
    EXPECT_EQ(a.MaxQueue, b.MaxQueue);
    EXPECT_EQ(a.BusyTime, b.BusyTime);
    EXPECT_EQ(a.Lost, b.Lost);
    EXPECT_EQ(a.PeakQueue, b.PeakQueue);
    EXPECT_EQ(a.Departed, b.Departed);
    EXPECT_EQ(a.TotalTimeInSystem, b.TotalTimeInSystem);
    EXPECT_EQ(a.Joined, b.Joined);
    EXPECT_TRUE(a == b);
}

} // namespace mm1sim

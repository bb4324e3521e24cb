#pragma once
// GoogleTest check of two parameters tabs.

#include <gtest/gtest.h>

#include "parameters/ParameterTable.h"

// Compares two tabs part by part, so a failure names the part.
inline void ExpectSameForm(const TParamFormState& a, const TParamFormState& b) {
    for (int r = 0; r < kGridRowCount; ++r) EXPECT_EQ(a.Cells[r], b.Cells[r]) << "grid row " << r;
    EXPECT_EQ(a.FirstDiscreteOutput, b.FirstDiscreteOutput);
    EXPECT_EQ(a.SecondDiscreteOutput, b.SecondDiscreteOutput);
    EXPECT_EQ(a.Triggering, b.Triggering);
    EXPECT_EQ(a.LatchingOn, b.LatchingOn);
    EXPECT_EQ(a.LatchingMode, b.LatchingMode);
    EXPECT_EQ(a.Priority, b.Priority);
    EXPECT_EQ(a.Ip, b.Ip);
    EXPECT_EQ(a.Mac, b.Mac);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(int(a.AutoStream), int(b.AutoStream));
}

#pragma once
// A parameters tab filled with valid, distinctive values, shared by the
// parameter tests.

#include "parameters/ParameterTable.h"

inline TParamFormState SampleForm() {
    TParamFormState f;
    f.Cells = {"10",     "On",    "enabled", "19200 baud", "1234.5", "7",    "8641.5",
               "513",    "40000", "1234",    "258",        "772",    "1286", "1800",
               "median filtering", "16", "5", "300", "derivative", "1000", "2000"};
    f.FirstDiscreteOutput = 2;
    f.SecondDiscreteOutput = 1;
    f.Triggering = 1;
    f.LatchingOn = true;
    f.LatchingMode = 7;
    f.Priority = 1;
    f.Ip[IpSensor] = {192, 168, 1, 10};
    f.Ip[IpGateway] = {192, 168, 1, 1};
    f.Ip[IpMask] = {255, 255, 255, 0};
    f.Ip[IpDestination] = {10, 0, 0, 200};
    f.Mac[MacSensor] = "01-23-45-67-89-AB";
    f.Mac[MacDestination] = "0C-0D-0E-0F-A0-B1";
    f.Port[PortDestination] = "502";
    f.Port[PortSource] = "4660";
    f.AutoStream = TCheckState::Checked;
    return f;
}

#include <gtest/gtest.h>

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

// What the tab shows of SampleForm() at a level: the values that do not exist
// there are as a fresh tab has them.
inline TParamFormState SampleFormAtLevel(int level) {
    TParamFormState f = SampleForm();
    const TParamFormState fresh;
    if (level < 1) f.Triggering = fresh.Triggering;
    if (level < 1 || level >= 4) f.LatchingOn = fresh.LatchingOn;
    if (level < 2) {
        f.Cells[17] = "";
        f.Priority = fresh.Priority;
    }
    if (level < 3) f.Cells[18] = "";
    if (level < 4) {
        f.Cells[19] = f.Cells[20] = "";
        f.LatchingMode = fresh.LatchingMode;
    }
    if (level < 5) {
        f.Ip = fresh.Ip;
        f.Mac = fresh.Mac;
        f.Port = fresh.Port;
        f.AutoStream = fresh.AutoStream;
    }
    return f;
}

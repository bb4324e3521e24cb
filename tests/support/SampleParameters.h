/*
 * Builds a parameters tab with a distinctive, valid value in every part, and a device whose
 * parameter fields hold the same settings, so one known pair can be checked in both directions.
 * SampleFormAtLevel starts from SampleForm and gives every part the given level lacks the value of
 * a default-constructed tab. SampleForm and FillSampleDevice have to be changed together: a cell
 * or field altered in one needs its counterpart altered in the other.
 */
#pragma once
// A parameters tab filled with valid, distinctive values, and a device with
// every parameter field set to what that tab shows.

#include "parameters/ParameterTable.h"
#include "protocol/Device.h"

inline TParamFormState SampleForm() {
    TParamFormState f;
    // Cells are in grid order, index 0 the network address through index 20. SampleFormAtLevel
    // clears indexes 17 to 20 by level, and most numeric cells reappear in FillSampleDevice as
    // Hi:Lo byte pairs.
    f.Cells = {"10",     "On",    "enabled", "19200 baud", "1234.5", "7",    "8641.5",
               "513",    "40000", "1234",    "258",        "772",    "1286", "1800",
               "median filtering", "16", "5", "300", "derivative", "1000", "2000"};
    f.FirstDiscreteOutput = 2;
    f.SecondDiscreteOutput = 1;
    f.Triggering = 1;
    f.LatchingOn = true;
    f.LatchingMode = 7;
    f.Priority = 1;
    // The octets are stored as ints, and FillSampleDevice writes the same four numbers to the KT7
    // octet fields of each address.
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

// A device holding, field by field, what SampleForm() shows.
inline void FillSampleDevice(TDevice& d) {
    d.NetworkAddress = 10;
    d.GaugeOnOff = 1;
    d.AnalogExit = 1;
    d.Uart = 2;
    // Hi:Lo is 0x3039, which is 12345, against the cell text 1234.5.
    d.PeriodLo = 0x39, d.PeriodHi = 0x30;
    d.Constant = 7;
    d.TimeLo = 0x01, d.TimeHi = 0x02;
    // 0x9C40 is 40000 and 0x04D2 is 1234, the texts of cells 8 and 9.
    d.LowLevelAnalogExitLo = 0x40, d.LowLevelAnalogExitHi = 0x9C;
    d.HighLevelAnalogExitLo = 0xD2, d.HighLevelAnalogExitHi = 0x04;
    // The pairs 0x0102, 0x0304, 0x0506 and 0x0708 are 258, 772, 1286 and 1800, cells 10 to 13.
    // Every byte differs, so a swapped pair or a swapped field changes the comparison.
    d.FirstDiffFirstDiscreteOutputLo = 2, d.FirstDiffFirstDiscreteOutputHi = 1;
    d.SecondDiffFirstDiscreteOutputLo = 4, d.SecondDiffFirstDiscreteOutputHi = 3;
    d.FirstDiffSecondDiscreteOutputLo = 6, d.FirstDiffSecondDiscreteOutputHi = 5;
    d.SecondDiffSecondDiscreteOutputLo = 8, d.SecondDiffSecondDiscreteOutputHi = 7;
    d.TypeData = 1;
    d.MiddlePoint = 16;
    d.MedianPoint = 5;
    // 0x012C is 300, 0x03E8 is 1000 and 0x07D0 is 2000, the texts of cells 17, 19 and 20.
    d.exp_t_max_LB = 0x2C, d.exp_t_max_MB = 0x01;
    d.pred_rez = 1;
    d.FixDiapAO_LB = 0xE8, d.FixDiapAO_MB = 0x03;
    d.FixDiapDO_LB = 0xD0, d.FixDiapDO_MB = 0x07;
    d.DiscreteOutputs = 0x21;
    d.SinchroM = 1;
    d.QuickFix = 7;
    d.priority = 1;
    d.KT7_IP_1 = 192, d.KT7_IP_2 = 168, d.KT7_IP_3 = 1, d.KT7_IP_4 = 10;
    d.KT7_GWIP_1 = 192, d.KT7_GWIP_2 = 168, d.KT7_GWIP_3 = 1, d.KT7_GWIP_4 = 1;
    d.KT7_MASK_1 = 255, d.KT7_MASK_2 = 255, d.KT7_MASK_3 = 255, d.KT7_MASK_4 = 0;
    d.KT7_IPdest_1 = 10, d.KT7_IPdest_2 = 0, d.KT7_IPdest_3 = 0, d.KT7_IPdest_4 = 200;
    d.KT7_MAC_1 = "01", d.KT7_MAC_2 = "23", d.KT7_MAC_3 = "45", d.KT7_MAC_4 = "67", d.KT7_MAC_5 = "89",
    d.KT7_MAC_6 = "AB";
    d.KT7_RemoteMAC_1 = "0C", d.KT7_RemoteMAC_2 = "0D", d.KT7_RemoteMAC_3 = "0E", d.KT7_RemoteMAC_4 = "0F",
    d.KT7_RemoteMAC_5 = "A0", d.KT7_RemoteMAC_6 = "B1";
    // 0x01F6 is 502 and 0x1234 is 4660, the destination and source port texts.
    d.KT7_RemotePort_1 = 0x01, d.KT7_RemotePort_2 = 0xF6;
    d.KT7_LocalPort_1 = 0x12, d.KT7_LocalPort_2 = 0x34;
    d.AutoStream = 1;
}

// What the tab shows of SampleForm() at a level: the values that do not exist
// there are as a fresh tab has them.
inline TParamFormState SampleFormAtLevel(int level) {
    // Example at level 3: Triggering, LatchingOn, Priority and cells 17 and 18 keep their sample
    // values. Cells 19 and 20 are emptied, LatchingMode takes the fresh value, and all Ethernet
    // parts are reset.
    TParamFormState f = SampleForm();
    const TParamFormState fresh;
    if (level < 1) f.Triggering = fresh.Triggering;
    // LatchingOn keeps its sample value only at levels 1 to 3; from level 4 on it is reset just as
    // it is below level 1.
    if (level < 1 || level >= 4) f.LatchingOn = fresh.LatchingOn;
    if (level < 2) {
        // A removed cell is set to empty text, not copied from the fresh tab.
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

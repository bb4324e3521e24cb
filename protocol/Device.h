#pragma once
// TDevice: the in-memory picture of one sensor on the bus, the command
// frames it builds (ASCII and Modbus RTU) and the decoding of its answers.

#include <atomic>
#include <cstdint>
#include <string>

#include "protocol/ProtocolContext.h"
#include "text/NumberText.h"  // TConversionError, thrown by GetAnswer

// Reading codes with a special meaning.
constexpr uint16_t kOutOfRange = 0xFFFF;
constexpr uint16_t kNoData = 0xFFFE;

class TDevice {
public:
    TDevice(TProtocolContext& ctx, const std::string& addressText);

    // --- Parameters as last read (values exactly as the sensor sent them) ---
    uint16_t NetworkAddress = 0;
    uint16_t GaugeOnOff = 0;
    uint16_t AnalogExit = 0;
    uint16_t ByteFormat = 0;
    uint16_t Uart = 0;
    uint16_t Constant = 0;
    uint16_t TypeData = 0;
    uint16_t MiddlePoint = 0;
    uint16_t MedianPoint = 0;
    uint16_t Brightness = 0;
    uint16_t wdSwitchResult = 0;
    uint16_t wdLastResult = 0;
    uint16_t SinchroM = 0;
    uint16_t QuickFix = 0;
    uint16_t priority = 0;
    uint8_t PeriodLo = 0, PeriodHi = 0;
    uint8_t TimeLo = 0, TimeHi = 0;
    uint8_t LowLevelAnalogExitLo = 0, LowLevelAnalogExitHi = 0;
    uint8_t HighLevelAnalogExitLo = 0, HighLevelAnalogExitHi = 0;
    uint8_t DiscreteOutputs = 0;
    uint8_t FirstDiffFirstDiscreteOutputLo = 0, FirstDiffFirstDiscreteOutputHi = 0;
    uint8_t SecondDiffFirstDiscreteOutputLo = 0, SecondDiffFirstDiscreteOutputHi = 0;
    uint8_t FirstDiffSecondDiscreteOutputLo = 0, FirstDiffSecondDiscreteOutputHi = 0;
    uint8_t SecondDiffSecondDiscreteOutputLo = 0, SecondDiffSecondDiscreteOutputHi = 0;
    uint8_t exp_t_max_LB = 0, exp_t_max_MB = 0;
    uint8_t pred_rez = 0;
    uint8_t FixDiapAO_LB = 0, FixDiapAO_MB = 0;
    uint8_t FixDiapDO_LB = 0, FixDiapDO_MB = 0;
    uint8_t KT7_IP_1 = 0, KT7_IP_2 = 0, KT7_IP_3 = 0, KT7_IP_4 = 0;
    uint8_t KT7_GWIP_1 = 0, KT7_GWIP_2 = 0, KT7_GWIP_3 = 0, KT7_GWIP_4 = 0;
    uint8_t KT7_MASK_1 = 0, KT7_MASK_2 = 0, KT7_MASK_3 = 0, KT7_MASK_4 = 0;
    uint8_t KT7_IPdest_1 = 0, KT7_IPdest_2 = 0, KT7_IPdest_3 = 0, KT7_IPdest_4 = 0;
    uint8_t KT7_RemotePort_1 = 0, KT7_RemotePort_2 = 0;
    uint8_t KT7_LocalPort_1 = 0, KT7_LocalPort_2 = 0;
    uint8_t AutoStream = 0;

    // --- Texts ---
    std::string AdressStr;   // two upper-case hex digits, "01".."FF"
    std::string DCommand;    // the last frame built (ASCII text or Modbus bytes with CRC)
    std::string Model;       // model and version text, 10 characters
    std::string KT7_MAC_1, KT7_MAC_2, KT7_MAC_3, KT7_MAC_4, KT7_MAC_5, KT7_MAC_6;
    std::string KT7_RemoteMAC_1, KT7_RemoteMAC_2, KT7_RemoteMAC_3, KT7_RemoteMAC_4,
        KT7_RemoteMAC_5, KT7_RemoteMAC_6;
    std::string mb_version_for_RW_all_N;  // one character: register count of the Modbus block

    // --- Identification and results ---
    double ShortBound = 0;
    double Range = 0;
    double LastResult = 0;
    double SwitchedResult = 0;
    int32_t ComPortSpeed = 0;
    int32_t SerialNumber = 0;
    // Set by the stream-start worker, read by the receive path: atomic.
    std::atomic<bool> threadResultIsExec{false};
    bool Emergency = false;
    // The sensor's answer to its last identification request was decoded
    // (an ASCII "%" answer or the Modbus identification registers). Cleared
    // when ReadIdent sends; a refused or malformed answer leaves it false, so
    // Model, Range and the firmware level derived from them are not to be
    // trusted. Written by the worker (clear) and the receive side (set).
    std::atomic<bool> Identified{false};

    // --- Command methods: build the frame, store it in DCommand, send it
    // through the gate. True when the gate accepted the frame. ---
    bool SwitchOn();
    bool SwitchOff();
    bool Read_No_xx(int number);
    bool Read_No_0E();
    // ASCII: data is the two-digit hex text. Modbus: data is the raw bytes of
    // the flags register (2 bytes, while ModbusFlagsWritePending) or of the
    // register block (2K bytes).
    bool WriteParam(int number, const std::string& data);
    bool SaveToFlash();
    bool SetParmDefault();
    bool SwitchResult();
    bool ReadSwitchResult();
    bool ReadLastResult();
    bool ReadIdent();
    bool StartThreadResult();
    bool StopThreadResult();
    bool ReadAllSwitchResult();   // broadcast latch, bypasses the gate
    bool Read_Flag_modbus();
    bool ReadAllParam_modbus();

    // --- Send gate ---
    bool SendCommand(const std::string& frame);
    bool GateOpen() const;

    // --- Answer decoding (main thread) ---
    // Throws TConversionError on a malformed FR/LR value or identification number.
    void GetAnswer(std::string text);
    // Decodes the frame in the context's ModbusFrame.
    void GetAnswer_modbus();

    int ValueCount(const std::string& text) const;
    bool ExtractValue(uint16_t& count, std::string& text);

    // Distance in mm of a raw count (25000 offset when pred_rez is 1).
    double CountToMm(uint16_t count) const;
    // The network address as a number (from AdressStr).
    uint8_t AddressByte() const;

private:
    TProtocolContext& ctx_;
};

// The bus-search probe for an address (a read of parameter 01): ASCII
// "#" + address in upper-case hex (two digits, more above FF) + "R01\r";
// Modbus the address byte, 03 00 10 00 01 and the CRC.
std::string SearchProbeFrame(int address, int protocolMode);

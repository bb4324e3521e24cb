#pragma once
// Port selection and baud-rate tuning of the serial driver. Private to the
// engine (it includes the driver); front ends use the engine's port verbs.

#include <QString>

#include "seriallink/SerialPortDriver.h"

// Selects the port on the (closed) driver: a "COM" + n name through ChoiceCOM,
// anything else as a device path. Throws TConversionError for a COM name
// that IsComNameInRange refuses; false for an empty name.
bool SelectPort(TSerialPortDriver& driver, const QString& port);

// Tunes the driver to a baud rate: speed, then polling delay (50 ms at 9600,
// 30 ms otherwise). When the open line does not take the rate, the driver
// keeps its old speed and delay and failure is reported. Any rate outside the
// table changes nothing and reports success.
bool SetComPortSpeed(TSerialPortDriver& driver, int speed);
// 115200 bit/s without purging the queues (for the defaults operation).
void SetBR115200(TSerialPortDriver& driver);

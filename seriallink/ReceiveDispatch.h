#pragma once
#include "seriallink/PrivateToEngine.h"
// TReceiveDispatcher: collects the bytes the serial driver delivers in
// RxBuffer, decides when a whole answer is there and hands it on: during a
// bus search to the registry (a new sensor), otherwise to the TDevice the
// answer belongs to. It reopens the send gate, and it turns everything the
// decoders report (IDeviceEvents) into Qt signals for the front ends.

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

#include "protocol/DeviceRegistry.h"
#include "protocol/Device.h"
#include "protocol/ProtocolContext.h"

class TSerialPortDriver;

class TReceiveDispatcher : public QObject, public IDeviceEvents {
    Q_OBJECT

public:
    // Becomes ctx.Events unless the owner has set another receiver already.
    TReceiveDispatcher(TProtocolContext& ctx, TDeviceRegistry& registry, QObject* parent = nullptr);
    ~TReceiveDispatcher() override;

    // Connects the driver's deliveries and its port failures to this object.
    void Attach(TSerialPortDriver& driver);

    // The text of the address box (decimal address of the selected sensor).
    void SetSelectedAddressText(const QString& text);
    QString SelectedAddressText() const;

    // Modbus incomplete-frame timer (3000 ms) and the error-text clearing
    // timer (5000 ms); shorter intervals keep tests fast.
    void SetIncompleteFrameTimeoutMs(int ms);
    void SetErrorTextLifetimeMs(int ms);
    QTimer* IncompleteFrameTimer() const { return incompleteFrameTimer_; }
    QTimer* ErrorTextTimer() const { return errorTextTimer_; }

    // --- IDeviceEvents: each becomes a signal ---
    void StatusText(int panel, const std::string& text) override;
    void ReceiveError(const std::string& text) override;
    void ResultsRow(TResultsRowKind kind, const TDevice& device) override;
    void AddStreamReading(uint16_t count) override;
    void ShowLastStreamReading(uint16_t count) override;
    void Message(const std::string& text) override;
    void DefaultsSet() override;
    void DeviceCreated() override;

public slots:
    // The driver's OnReceiveData handler.
    void OnBytesReceived(const QByteArray& bytes);
    void OnIncompleteFrameTimeout();
    void OnErrorTextExpired();
    // The port vanished: the operator reads why in status panel 2.
    void OnPortFailure(const QString& text);

signals:
    // Status bar: 0 sensor state, 1 outcome, 2 receive errors, 3 export.
    void statusText(int panel, const QString& text);
    // A results-table row (kind is a TResultsRowKind): the answering
    // sensor's decimal address, the raw count and its distance in mm (for
    // the latched or last result), and the sensor's range.
    void resultsRow(int kind, int address, quint16 count, double mm, double range);
    void streamReading(quint16 count);
    void lastStreamReading(quint16 count);
    // Needs the operator: a message box with OK.
    void message(const QString& text);
    // Defaults acknowledged: enable the page control and the address box,
    // re-evaluate the protocol selector.
    void defaultsSet();
    // A TDevice was created: the stream reference value goes back to 0.
    void deviceCreated();

private:
    void ReceiveAscii();
    void ReceiveModbus();
    void SearchAscii(std::string line);
    // False when the line went to a streaming sensor, whose decoder takes
    // the whole buffer itself.
    bool RouteAscii(const std::string& line);
    // Runs code on this object's thread (events may come from workers).
    bool OnOwnThread() const;

    TProtocolContext& ctx;
    TDeviceRegistry& Devices;
    QString selectedAddressText_;
    QTimer* incompleteFrameTimer_;
    QTimer* errorTextTimer_;
};

#pragma once
// EthernetWindow, "Results Stream via Ethernet": receives the result
// datagrams of an Ethernet sensor on a UDP port (setting "UdpPort", default
// 603), turns each into 168 readings of the recording, and offers the
// reference value, inversion, "Zero the readings", export to
// "ThreadEthernet.txt", "Save as *.kt7" and the readings chart with its
// markers. Readings are converted and stored as they arrive; the chart and
// the last-reading text are redrawn on display timers. The keys of section "EthernetForm" are read at creation and
// written when their control changes; the geometry is kept by the owner.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ethernet/EthernetReception.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TEthernetExportFile;
class ReadingsChart;
class TRadioGroup;
class TRecordingStore;
class TSettings;
class TStatusPanelBar;
class TToggleSpeedButton;
class TUdpReader;

inline constexpr const char* kEthernetFormSection = "EthernetForm";
inline constexpr int kDefaultUdpPort = 603;

class EthernetWindow : public QWidget {
    Q_OBJECT
public:
    // settingsFolder: the program folder, where "ThreadEthernet.txt" and "Data" live.
    EthernetWindow(TSettings& settings, const QString& settingsFolder, QWidget* parent = nullptr);
    ~EthernetWindow() override;

    // START (when idle) or STOP (while receiving).
    void StartStop();
    // Stops reception if it runs (closing the window, closing the program).
    void StopReception();
    bool Receiving() const;

    // A status panel's text: 1 reception state, 2 data and reader messages, 3 export.
    QString StatusText(int panel) const;
    const TRecordingStore& Store() const { return *store_; }
    const TEthernetReception& Reception() const { return *reception_; }
    // The port reception uses (from the edit beside START/STOP).
    int UdpPort() const;

    // Shows a message that needs the operator; default: a modal box.
    std::function<void(const QString&)> presentMessage;
    // Called for the message about a port below 1024 that may not be bound.
    std::function<void(const QString&)> presentPortHint;

    // Controls, named by what they are (object names equal the member names).
    QPushButton* startStopButton = nullptr;      // "START" / "STOP"
    QLineEdit* udpPortEdit = nullptr;            // "UDP port"
    TRadioGroup* referenceGroup = nullptr;       // " Reference value: "
    QLineEdit* referenceEdit = nullptr;          // the arbitrary reference, mm
    QPushButton* zeroButton = nullptr;           // "Zero the readings"
    TToggleSpeedButton* invertButton = nullptr;  // "Invert"
    QPushButton* saveButton = nullptr;           // "Save as *.kt7"
    QLabel* lastReadingLabel = nullptr;          // the last reading of the last datagram
    QLabel* referenceShownLabel = nullptr;       // shown while the reference is not 0
    QCheckBox* exportCheck = nullptr;            // "Export stream to a text file"
    QLineEdit* intervalEdit = nullptr;           // "File recording interval, counts"
    ReadingsChart* readingsChart = nullptr;      // the readings chart
    TStatusPanelBar* statusBar = nullptr;

signals:
    // Reception started or ended (for tests and the owner).
    void receptionChanged(bool receiving);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start();
    void BeforeStart();
    void AfterStop();
    void OnDatagram(const QByteArray& datagram);
    void OnReaderMessage(const QString& text, bool clearLater);
    void RefreshDisplay();
    void OnWaitingTimer();
    void OnReferenceChosen(int index);
    void OnZeroReadings();
    void OnExportToggled(bool on);
    void SaveRecording();
    void ShowArbitraryItem();
    void ShowBase(double base);
    std::optional<double> ReferenceEditNumber() const;
    bool OpenExport();
    void CloseExport(bool showClosed);
    void SetStatus(int panel, const QString& text);
    void Message(const QString& text);
    std::string Section() const { return kEthernetFormSection; }

    TSettings& settings_;
    QString folder_;
    char separator_ = '.';
    std::unique_ptr<TRecordingStore> store_;
    std::unique_ptr<TEthernetReception> reception_;
    std::unique_ptr<TEthernetExportFile> export_;
    TUdpReader* reader_ = nullptr;
    int readerPort_ = 0;
    int referenceTag_ = 0;
    bool settingReference_ = false;
    bool displayDirty_ = false;
    TEthernetValue last_;
    bool lastValid_ = false;
    QTimer* waitingTimer = nullptr;   // 500 ms: waiting text
    QTimer* clearTimer = nullptr;     // 2 s after a reader message: clears panel 2
    QTimer* displayTimer = nullptr;   // display rate: chart and last reading
};

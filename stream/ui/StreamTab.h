#pragma once
// The tab "   Results stream via COM port" of the main window: start and
// stop, the chart with its marker edits, the large reading, the reference
// value with "Zero the readings", "Invert", "Save as *.kt7" and the export
// to "Thread.txt". The work is done by the stream session; this tab only
// turns clicks into its verbs and shows its state at display rate.

#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReadingsChart;
class TLabelHolder;
class TSettings;
class TStreamSession;
class TToggleSpeedButton;
enum class TReferenceChoice : int;

// What the tab needs of the window around it.
struct TStreamTabHost {
    // Locks (true) the other work tabs, the address box and the protocol
    // choice while the stream runs, or gives them back (false).
    std::function<void(bool locked)> lockControls;
    // A message for the operator (a modal box with OK in the program).
    std::function<void(const QString&)> presentMessage;
    // Status bar text of a panel (1 outcome, 2 link, 3 export).
    std::function<void(int panel, const QString&)> showStatus;
    // Where "Save as *.kt7" writes (the folder "Data" in the program's folder).
    QString dataFolder;
    // The user's decimal separator for the texts of numbers.
    char decimalSeparator = '.';
};

class TStreamTab : public QWidget {
    Q_OBJECT
public:
    // session may be null (a window without an engine): the controls are there but idle.
    TStreamTab(const TStreamTabHost& host, TStreamSession* session, TSettings* settings, QWidget* parent = nullptr);

    TStreamSession* Session() const { return session_; }
    // The chart of the readings (draws the session's recording store).
    ReadingsChart* Chart() const { return chart; }

    // --- Operator commands (the buttons call these) ---
    void StartStream();
    void StopStream();
    void ZeroReadings();
    void SaveRecording();
    // Applies the stored reference choice and value (first show of the window).
    void ApplyStoredReference();

private:
    void BuildControls();
    void ConnectControls();
    void OnReferenceClicked(int index);
    void OnReferenceTaken(double reference, TReferenceChoice choice);
    void OnExportToggled(bool on);
    void OnIntervalEdited(const QString& text);
    void OnReferenceEdited(const QString& text);
    void OnStopped();
    void OnPhaseChanged();
    void Refresh();
    void ShowThirdChoice();
    void SelectChoiceSilently(int index);
    QString NumberText(double v) const;
    bool ReferenceEditValue(double& v) const;

    TStreamTabHost host_;
    TStreamSession* session_ = nullptr;
    TSettings* settings_ = nullptr;
    int referenceTag_ = 0;  // the choice in force

    // --- Controls ---
    QPushButton* startButton = nullptr;   // "Start the stream"
    QPushButton* stopButton = nullptr;    // "Stop the stream"
    ReadingsChart* chart = nullptr;       // the readings, with the "Labels:" marker edits
    QLabel* readingLabel = nullptr;       // the last reading, large
    QLabel* readingCountLabel = nullptr;  // readings received
    // What stands for the two labels above in the layout (see StreamTab.cpp).
    TLabelHolder* readingHolder = nullptr;
    TLabelHolder* readingCountHolder = nullptr;
    QLabel* adjustedLabel = nullptr;      // "* Readings were adjusted to a non-zero value"
    QGroupBox* referenceGroup = nullptr;  // " Reference value: "
    QButtonGroup* referenceChoices = nullptr;
    QRadioButton* lowerBoundaryChoice = nullptr;  // "0 (from a lower boundary)"
    QRadioButton* sensorChoice = nullptr;         // "... (from a sensor)"
    QRadioButton* arbitraryChoice = nullptr;      // "mm (arbitrarily)", after "Zero the readings"
    QLineEdit* referenceEdit = nullptr;           // the arbitrary reference in mm
    QLabel* arbitraryUnitLabel = nullptr;
    QPushButton* zeroButton = nullptr;            // "Zero the readings"
    TToggleSpeedButton* invertButton = nullptr;   // "Invert"
    QPushButton* saveButton = nullptr;            // "Save as *.kt7"
    QGroupBox* exportGroup = nullptr;             // " Exporting "
    QCheckBox* exportBox = nullptr;               // "Export stream to a text file"
    QLineEdit* intervalEdit = nullptr;            // "File recording interval, counts"
};

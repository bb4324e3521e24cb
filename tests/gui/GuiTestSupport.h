#pragma once
// Helpers of the GUI tests: finding a control by its object name and the
// main window's controls looked up by name. Waiting and the simulated bus
// come from the shared test support.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtGlobal>
#include <QtTest>

#include "shell/ui/MainWindow.h"
#include "widgets/BalloonHint.h"
#include "widgets/CaptionProgressBar.h"
#include "widgets/HoverPanel.h"
#include "widgets/StatusPanelBar.h"
#include "widgets/TextSortedComboBox.h"
#include "widgets/ToggleSpeedButton.h"
#include "tests/support/SimBusSupport.h"
#include "tests/support/WaitUntil.h"

// The child of parent with this object name and type. A missing one is a
// fault of the test itself: it stops the run and names what was looked for.
template <typename T>
T* Find(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no %s named \"%s\" under %s", T::staticMetaObject.className(), name,
               parent->metaObject()->className());
    return child;
}

// The main window's controls, found by their object names.
struct TMainWindowControls {
    explicit TMainWindowControls(const MainWindow* w)
        : tabs(Find<QTabWidget>(w, "tabs")),
          searchTab(Find<QWidget>(w, "searchTab")),
          parametersTab(Find<QWidget>(w, "parametersTab")),
          streamTab(Find<QWidget>(w, "streamTab")),
          latchTab(Find<QWidget>(w, "latchTab")),
          portBox(Find<QComboBox>(w, "portBox")),
          protocolGroup(Find<QGroupBox>(w, "protocolGroup")),
          asciiButton(Find<QRadioButton>(w, "asciiButton")),
          modbusButton(Find<QRadioButton>(w, "modbusButton")),
          ethernetWindowButton(Find<TToggleSpeedButton>(w, "ethernetWindowButton")),
          savedReadingsWindowButton(Find<TToggleSpeedButton>(w, "savedReadingsWindowButton")),
          findSensorsButton(Find<QPushButton>(w, "findSensorsButton")),
          searchDelayEdit(Find<QLineEdit>(w, "searchDelayEdit")),
          upperLimitEdit(Find<QLineEdit>(w, "upperLimitEdit")),
          addressBox(Find<TTextSortedComboBox>(w, "addressBox")),
          switchOnButton(Find<QPushButton>(w, "switchOnButton")),
          switchOffButton(Find<QPushButton>(w, "switchOffButton")),
          foundSensorsList(Find<QTreeWidget>(w, "foundSensorsList")),
          statusPanelBar(Find<TStatusPanelBar>(w, "statusPanelBar")),
          progressBar(Find<TCaptionProgressBar>(w, "progressBar")),
          emergencyPanel(Find<THoverPanel>(w, "emergencyPanel")),
          emergencyBalloon(Find<TBalloonHint>(w, "emergencyBalloon")),
          emergencyBlinkTimer(Find<QTimer>(w, "emergencyBlinkTimer")) {}

    QTabWidget* tabs;
    QWidget* searchTab;
    QWidget* parametersTab;
    QWidget* streamTab;
    QWidget* latchTab;
    QComboBox* portBox;
    QGroupBox* protocolGroup;
    QRadioButton* asciiButton;
    QRadioButton* modbusButton;
    TToggleSpeedButton* ethernetWindowButton;
    TToggleSpeedButton* savedReadingsWindowButton;
    QPushButton* findSensorsButton;
    QLineEdit* searchDelayEdit;
    QLineEdit* upperLimitEdit;
    TTextSortedComboBox* addressBox;
    QPushButton* switchOnButton;
    QPushButton* switchOffButton;
    QTreeWidget* foundSensorsList;
    TStatusPanelBar* statusPanelBar;
    TCaptionProgressBar* progressBar;
    THoverPanel* emergencyPanel;
    TBalloonHint* emergencyBalloon;
    QTimer* emergencyBlinkTimer;
};

// The "About" button's About box and the status-bar hint: both name the folder
// the window was given for settings and recordings, and the box the
// compiled-in version and the library versions.

#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include "QuorvisVersion.h"
#include "shell/ui/MainWindow.h"
#include "tests/gui/GuiTestSupport.h"

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh temporary folder per run makes the compared path unique.
    void theBoxAndTheHintNameVersionsAndTheFolderInUse() {
        QTemporaryDir dir;
        MainWindowOptions o;
        o.settingsFolder = dir.path();
        // Both stubs return empty results, so the window sees no ports.
        o.listPorts = [] { return QList<TPortEntry>{}; };
        o.checkPort = [](const QString&) { return QString(); };
        MainWindow w(o);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QVERIFY(Find<TStatusPanelBar>(&w, "statusPanelBar")->toolTip().endsWith(dir.path()));

        auto* button = Find<QToolButton>(&w, "aboutButton");
        QCOMPARE(button->text(), QStringLiteral("About"));
        button->click();
        auto* box = w.findChild<QMessageBox*>(QStringLiteral("aboutBox"));
        QVERIFY(box);
        // QTRY_VERIFY keeps polling, since the box may become visible only after click returns.
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("About Quorvis"));
        // The four compiled-in version numbers joined with dots, such as 1.2.3.4.
        const QString version = QStringLiteral("%1.%2.%3.%4")
                                    .arg(QUORVIS_VERSION_MAJOR)
                                    .arg(QUORVIS_VERSION_MINOR)
                                    .arg(QUORVIS_VERSION_PATCH)
                                    .arg(QUORVIS_VERSION_BUILD);
        // Empty lines are skipped, so the box must hold exactly these three non-empty lines,
        // whatever spacing lies between them.
        const QStringList lines = box->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{QStringLiteral("Quorvis ") + version,
                                     QStringLiteral("Settings and recordings: ") + dir.path(),
                                     QStringLiteral("Qt %1, QCustomPlot %2")
                                         .arg(QString::fromLatin1(qVersion()),
                                              QStringLiteral(QCUSTOMPLOT_VERSION_STR))}));

        // A second click brings the open box forward instead of stacking another.
        button->click();
        QCOMPARE(w.findChildren<QMessageBox*>(QStringLiteral("aboutBox")).size(), 1);
        box->accept();
        // Once accepted, the box must stop being a child of the window, and QTRY waits for that
        // rather than checking at once.
        QTRY_VERIFY(!w.findChild<QMessageBox*>(QStringLiteral("aboutBox")));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"

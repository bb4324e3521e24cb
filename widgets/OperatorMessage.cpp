/*
 * Shows a text in a modal OK box, or passes it to a given presenter.
 */
#include "widgets/OperatorMessage.h"

#include <QApplication>
#include <QMessageBox>

void ShowOperatorMessage(QWidget* parent, const QString& text,
                         const std::function<void(const QString&)>& presenter) {
    QString shown = text;
    // CR LF goes first; replacing lone CRs first would turn each CR LF into two breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (presenter) {
        presenter(shown);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), shown, QMessageBox::Ok, parent);
    box.exec();
}

#pragma once
// A message that needs the operator: a modal box with OK and the program's
// name as its title, or, when a presenter is given (tests), the presenter.
// Line ends of the program's texts (CR LF or CR) become line breaks.

#include <QString>

#include <functional>

class QWidget;

void ShowOperatorMessage(QWidget* parent, const QString& text,
                         const std::function<void(const QString&)>& presenter = {});

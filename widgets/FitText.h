#pragma once
// Fitting a one-line text into a given width: the font shrinks step by step
// down to a smallest size; what still does not fit is elided at the end.

#include <QFont>
#include <QString>

QFont FitFont(const QFont& base, const QString& text, int width, qreal minPointSize = 7.0);
// The text as drawn with FitFont's font in the width (elided when needed).
QString FitText(const QFont& fitted, const QString& text, int width);

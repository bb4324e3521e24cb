/*
 * Fits text on one line within a given width: FitFont shrinks the font toward a minimum size, and
 * FitText elides whatever still does not fit.
 */
#include "widgets/FitText.h"

#include <QFontMetrics>

QFont FitFont(const QFont& base, const QString& text, int width, qreal minPointSize) {
    QFont f = base;
    if (width <= 0 || QFontMetrics(f).horizontalAdvance(text) <= width) return f;
    // Point-sized fonts shrink in half-point steps, and pixel-sized fonts by one pixel, with the
    // minimum converted at 4/3 pixels per point. If nothing fits, the minimum size is returned
    // even though the text is still too wide.
    if (f.pointSizeF() > 0) {
        for (qreal size = f.pointSizeF() - 0.5; size >= minPointSize; size -= 0.5) {
            f.setPointSizeF(size);
            if (QFontMetrics(f).horizontalAdvance(text) <= width) return f;
        }
        f.setPointSizeF(minPointSize);
    } else if (f.pixelSize() > 0) {
        const int minPixels = int(minPointSize * 4 / 3);
        for (int size = f.pixelSize() - 1; size >= minPixels; --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).horizontalAdvance(text) <= width) return f;
        }
        f.setPixelSize(minPixels);
    }
    return f;
}

QString FitText(const QFont& fitted, const QString& text, int width) {
    return QFontMetrics(fitted).elidedText(text, Qt::ElideRight, std::max(width, 0));
}

#pragma once
// What the terminal's pixel tests share: the default theme's colours, the
// widget's backing image after a paint, and the first pixel two images
// differ in (for failure messages).

#include "vexoterm_fixture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>

inline const QColor themeFg(170, 170, 170);
inline const QColor themeBg(0, 0, 0);

inline QImage rendered(TestTerm &term)
{
    term.grab();
    return term.backingImage();
}

// First pixel where a channel differs by more than `tolerance`.
inline QString firstDifference(const QImage &a, const QImage &b, int tolerance = 0)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || (tolerance == 0 && p != q))
                return QStringLiteral("pixel (%1, %2): %3 vs %4").arg(x).arg(y).arg(p, 0, 16).arg(q, 0, 16);
        }
    }
    return QString();
}

// Feeds `incremental` with `setup` and then `change` a byte at a time,
// painting after each, and `fresh` with both at once: their pictures must
// end the same.
inline void feedIncrementallyAndFresh(TestTerm &incremental, TestTerm &fresh, const QByteArray &setup,
                                      const QByteArray &change, bool antialiased, int columns, int rows)
{
    for (TestTerm *term : {&incremental, &fresh}) {
        term->configure([&](TerminalConfig &c) { c.textAntialiasing = antialiased; });
        term->resizeCells(columns, rows);
    }
    incremental.feed(setup);
    rendered(incremental);
    for (char byte : change) {
        incremental.feed(QByteArray(1, byte));
        rendered(incremental);
    }
    fresh.feed(setup + change);
}

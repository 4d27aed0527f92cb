// The advances VexoTerm centres fallback glyphs by, asked of the font
// engine once per design advance, against the engine's own for each glyph.

#include "terminal/VexoTermAdvances.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

class TestVexoTermAdvances : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheEngine_data();
    void sameAsTheEngine();
    void glyphsOutsideTheFont();
};

void TestVexoTermAdvances::sameAsTheEngine_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<bool>("bold");
    // The terminal's own font, the fallback of ideographs and a
    // proportional one, as far as installed.
    const QStringList families {QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
                                QStringLiteral("Droid Sans Fallback"), QStringLiteral("DejaVu Sans")};
    for (const QString &family : families) {
        for (int pixelSize : {7, 13, 19, 31}) {
            for (bool antialiased : {false, true}) {
                for (bool bold : {false, true}) {
                    QTest::addRow("%s %dpx aa %s%s", qPrintable(family), pixelSize, antialiased ? "on" : "off",
                                  bold ? " bold" : "")
                        << family << pixelSize << antialiased << bold;
                }
            }
        }
    }
}

void TestVexoTermAdvances::sameAsTheEngine()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, antialiased);
    QFETCH(bool, bold);
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.familyName().startsWith(family, Qt::CaseInsensitive))
        QSKIP(qPrintable(family + " is not installed"));
    // Both in the order a terminal meets glyphs: the same design advance
    // first through the engine, then from the table.
    QList<quint32> glyphs;
    for (quint32 glyph = 0; glyph < 30000; glyph += 3)
        glyphs.append(glyph);
    const QList<QPointF> expected = raw.advancesForGlyphIndexes(glyphs);
    VexoTermAdvances advances(raw);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (advances.advance(glyphs[i]) != expected[i].x())
            QFAIL(qPrintable(QStringLiteral("glyph %1: %2, the engine %3")
                                 .arg(glyphs[i]).arg(advances.advance(glyphs[i])).arg(expected[i].x())));
    }
}

// Indexes past the font's glyphs are the engine's to answer (no advance),
// not the last metric's.
void TestVexoTermAdvances::glyphsOutsideTheFont()
{
    QFont font(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    font.setPixelSize(13);
    const QRawFont raw = QRawFont::fromFont(font);
    VexoTermAdvances advances(raw);
    for (quint32 glyph : {0x10000u, 0xffffffffu, 65535u})
        QCOMPARE(advances.advance(glyph), raw.advancesForGlyphIndexes({glyph}).value(0).x());
    QCOMPARE(VexoTermAdvances(QRawFont()).advance(5), QRawFont().advancesForGlyphIndexes({5}).value(0).x());
}

QTEST_MAIN(TestVexoTermAdvances)
#include "tst_vexoterm_advances.moc"

// VexoTerm's antialiased text drawn from cached coverage masks: the pixels
// equal QPainter's drawing of the same glyphs in the same colours, and
// glyphs the masks cannot represent are drawn by QPainter itself.

#include "render_checks.h"
#include "vexoterm_fixture.h"

#include "TestEnvironment.h"

#include "terminal/VexoTermFallbackGlyphs.h"
#include "terminal/VexoTermGlyphCache.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

QByteArray sgrColour(int selector, const QColor &c)
{
    return QStringLiteral("\x1b[%1;2;%2;%3;%4m").arg(selector).arg(c.red()).arg(c.green()).arg(c.blue()).toLatin1();
}

QFont antialiasedFont(const QFont &base)
{
    QFont font = base;
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// QPainter's drawing of the cells the widget shows on row 1 from column 1
// on, in the widget's order: the cells' background, the cells the terminal
// font has as one glyph run (centred by their advance, as the widget places
// them), then any other through its text layout centred in its span.
QImage painterDrawing(const TestTerm &term, QSize size, const QStringList &cells, int span,
                      const QColor &fg, const QColor &bg)
{
    const QFont font = antialiasedFont(term.font());
    const QRawFont raw = QRawFont::fromFont(font);
    const QSize cell = term.cellSize();
    const QFontMetrics metrics(font);
    const int baseline = cell.height() + (cell.height() - metrics.height()) / 2 + metrics.ascent();
    QImage image(size, QImage::Format_RGB32);
    image.fill(themeBg);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(cell.width(), cell.height(), int(cells.size()) * span * cell.width(), cell.height(), bg);
    p.setPen(fg);
    QList<quint32> runGlyphs;
    QList<QPointF> runPositions;
    QList<QGlyphRun> laidOut;
    int x = cell.width();
    for (const QString &text : cells) {
        const int width = span * cell.width();
        if (span == 1 && text.size() == 1 && raw.supportsCharacter(text.at(0))) {
            const QList<quint32> glyphs = raw.glyphIndexesForString(text);
            const qreal advance = raw.advancesForGlyphIndexes(glyphs).value(0).x();
            runGlyphs += glyphs;
            runPositions.append(QPointF(x + std::floor((width - advance) / 2), baseline));
        } else {
            QTextLayout layout(text, font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const QPointF shift(x + std::floor((width - line.naturalTextWidth()) / 2), baseline - line.ascent());
            for (QGlyphRun run : line.glyphRuns()) {
                QList<QPointF> positions = run.positions();
                for (QPointF &position : positions)
                    position += shift;
                run.setPositions(positions);
                laidOut.append(run);
            }
        }
        x += width;
    }
    if (!runGlyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(runGlyphs);
        run.setPositions(runPositions);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    for (const QGlyphRun &run : laidOut)
        p.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

// Whether the widget's glyph cache has coverage masks for the glyphs of
// these cells at whole pixels (asking the table the widget shares for its
// render font), i.e. whether the widget blends them itself.
bool coverageMasked(const TestTerm &term, const QStringList &cells, int span)
{
    const QFont font = antialiasedFont(term.font());
    const int width = span * term.cellSize().width();
    auto table = VexoTermFallbackGlyphs::forFont(font, term.cellSize().width());
    for (const QString &text : cells) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QPointF shift(std::floor((width - line.naturalTextWidth()) / 2), -line.ascent());
        for (const QGlyphRun &run : line.glyphRuns()) {
            VexoTermGlyphCache *masks = table->masksFor(run.rawFont());
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < positions.size(); ++i) {
                const QPointF at = positions[i] + shift;
                if (!masks->coverage(run.glyphIndexes()[i]) || at.x() != std::floor(at.x())
                    || at.y() != std::floor(at.y()))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

class TestVexoTermGlyphMask : public QObject {
    Q_OBJECT
private slots:
    void antialiasedCellsMatchPainter_data();
    void antialiasedCellsMatchPainter();
};

void TestVexoTermGlyphMask::antialiasedCellsMatchPainter_data()
{
    QTest::addColumn<QStringList>("cells"); // one text per cell
    QTest::addColumn<int>("span");
    QTest::addColumn<QColor>("fg");
    QTest::addColumn<QColor>("bg");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("masked"); // drawn from coverage masks, else by QPainter
    QTest::addColumn<int>("trailing"); // blank columns right of the text
    struct Glyphs {
        const char *name;
        QStringList cells;
        int span;
    };
    const Glyphs glyphSets[] = {
        {"ascii", {u"W"_qs, u"g"_qs, u"@"_qs, u"|"_qs, u"y"_qs, u"_"_qs}, 1},
        {"accented", {u"\u00e9"_qs, u"\u00c5"_qs, u"\u00f1"_qs, u"\u0141"_qs}, 1},
        {"wide ideographs", {u"\u6f22"_qs, u"\u5b57"_qs}, 2},
        {"combining sequences", {u"e\u0301"_qs, u"a\u0300"_qs, u"o\u0308"_qs}, 1},
        {"box drawing from the font", {u"\u2500"_qs, u"\u2502"_qs, u"\u253c"_qs, u"\u2554"_qs}, 1},
    };
    struct Colours {
        const char *name;
        QColor fg;
        QColor bg;
    };
    const Colours colourPairs[] = {
        {"light on dark", QColor(230, 230, 220), QColor(20, 24, 30)},
        {"dark on light", QColor(30, 30, 40), QColor(250, 248, 240)},
        {"red on blue", QColor(255, 0, 0), QColor(0, 0, 255)},
        {"green on magenta", QColor(0, 255, 64), QColor(200, 0, 180)},
    };
    for (const int pointSize : {8, 11, 20}) {
        for (const Glyphs &glyphs : glyphSets) {
            for (const Colours &colours : colourPairs) {
                QTest::addRow("%s, %s, %d pt", glyphs.name, colours.name, pointSize)
                    << glyphs.cells << glyphs.span << colours.fg << colours.bg << pointSize << true << 1;
            }
        }
    }
    // Past 64 pixels QPainter fills glyphs as one path per run: where they
    // overlap it differs from blending each glyph's coverage.
    QTest::newRow("path-sized glyphs, overlapping their cells")
        << QStringList {u"W"_qs, u"\u2500"_qs, u"\u2500"_qs, u"\u2550"_qs, u"\u2550"_qs, u"_"_qs, u"_"_qs} << 1 << QColor(230, 230, 220)
        << QColor(20, 24, 30) << 60 << false << 1;
    // What reaches past the image's right edge is cut off there.
    QTest::newRow("at the right edge") << QStringList {u"\u2550"_qs, u"W"_qs, u"\u2500"_qs} << 1
                                       << QColor(230, 230, 220) << QColor(20, 24, 30) << 11 << true << 0;
    QTest::newRow("wide, at the right edge") << QStringList {u"\u5b57"_qs} << 2 << QColor(30, 30, 40)
                                             << QColor(250, 248, 240) << 11 << true << 0;
}

void TestVexoTermGlyphMask::antialiasedCellsMatchPainter()
{
    QFETCH(QStringList, cells);
    QFETCH(int, span);
    QFETCH(QColor, fg);
    QFETCH(QColor, bg);
    QFETCH(int, pointSize);
    QFETCH(bool, masked);
    QFETCH(int, trailing);
    TestTerm term;
    term.configure([&](TerminalConfig &c) {
        c.textAntialiasing = true;
        c.customBoxDrawing = false;
        c.font.setPointSize(pointSize);
    });
    term.resizeCells(1 + int(cells.size()) * span + trailing, 3);
    term.feed("\x1b[2;2H" + sgrColour(38, fg) + sgrColour(48, bg) + cells.join(QString()).toUtf8()
              + "\x1b[0m\x1b[3;1H");
    term.grab();
    const QImage actual = term.backingImage();
    QCOMPARE(coverageMasked(term, cells, span), masked);
    // Rows below the text are drawn after it and cover what reaches into
    // them; the row above keeps it in both.
    const QRect compared(0, 0, actual.width(), 2 * term.cellSize().height());
    const QImage expected = painterDrawing(term, actual.size(), cells, span, fg, bg);
    QCOMPARE(firstDifference(actual.copy(compared), expected.copy(compared)), QString());
    // Antialiased: levels between the two colours.
    QSet<QRgb> levels;
    for (int y = compared.top(); y <= compared.bottom(); ++y) {
        for (int x = 0; x < actual.width(); ++x)
            levels.insert(actual.pixel(x, y));
    }
    QVERIFY(levels.size() > 3);
}

QUORVEL_TEST_MAIN(TestVexoTermGlyphMask)
#include "tst_vexoterm_glyphmask.moc"

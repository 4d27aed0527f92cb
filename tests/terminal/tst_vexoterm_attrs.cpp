// VexoTerm's text attributes read back from the backing image: bold,
// italic, faint, conceal, the underlines and the strike-through line against
// QPainter's drawing of the same font style, with and without antialiasing,
// in fresh and in incremental frames; the line geometry's limits.

#include "render_checks.h"
#include "vexoterm_fixture.h"

#include "TestEnvironment.h"
#include "terminal/VexoTermLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <cmath>

namespace {

enum Style : int { Plain = 0, Bold = 1, Italic = 2, Underline = 4, Strike = 8 };

// QPainter's drawing of text in the widget's cells: each character with
// drawText in the styled font, centred in its cell by its advance (bold
// and italic glyphs clipped to the cell), then the font's own underline or
// strike-through across the cells, from spaces spaced to the cell width.
QImage painterReference(const TestTerm &term, QSize size, bool antialiased, int row, int column,
                        const QString &text, int style, const QColor &pen)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(themeBg);
    QFont font = term.font();
    font.setKerning(false);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    font.setBold(style & Bold);
    font.setItalic(style & Italic);
    const QSize cell = term.cellSize();
    const QFontMetrics metrics(font);
    const int baseline = row * cell.height() + (cell.height() - metrics.height()) / 2 + metrics.ascent();
    const QRawFont raw = QRawFont::fromFont(font);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, antialiased);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    p.setPen(pen);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QRect box((column + int(i)) * cell.width(), row * cell.height(), cell.width(), cell.height());
        const QList<quint32> glyphs = raw.glyphIndexesForString(text.mid(i, 1));
        const qreal advance = raw.advancesForGlyphIndexes(glyphs).value(0).x();
        if (style & (Bold | Italic))
            p.setClipRect(box);
        p.drawText(QPointF(box.x() + std::floor((cell.width() - advance) / 2), baseline), text.mid(i, 1));
        p.setClipping(false);
    }
    if (style & (Underline | Strike)) {
        QFont lines = font;
        lines.setUnderline(style & Underline);
        lines.setStrikeOut(style & Strike);
        lines.setLetterSpacing(QFont::AbsoluteSpacing,
                               cell.width() - QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
        p.setFont(lines);
        p.drawText(QPointF(column * cell.width(), baseline), QString(text.size(), QLatin1Char(' ')));
    }
    return image;
}

// Rows of a cell holding a pixel of the colour, per column of the cell.
QList<QList<int>> litRows(const QImage &image, const QRect &cell, const QColor &color)
{
    QList<QList<int>> columns;
    for (int x = cell.left(); x <= cell.right(); ++x) {
        QList<int> rows;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (image.pixelColor(x, y) == color)
                rows.append(y - cell.top());
        }
        columns.append(rows);
    }
    return columns;
}

bool anyLit(const QImage &image, const QRect &cell, const QColor &color)
{
    for (const QList<int> &rows : litRows(image, cell, color)) {
        if (!rows.isEmpty())
            return true;
    }
    return false;
}

} // namespace

class TestVexoTermAttrs : public QObject {
    Q_OBJECT
private slots:
    void attributesMatchPainter_data();
    void attributesMatchPainter();
    void underlineStyles_data();
    void underlineStyles();
    void attributesHoldInIncrementalFrames_data();
    void attributesHoldInIncrementalFrames();
    void linesStayInsideTheCell_data();
    void linesStayInsideTheCell();
};

void TestVexoTermAttrs::attributesMatchPainter_data()
{
    QTest::addColumn<QByteArray>("sgr");
    QTest::addColumn<int>("style");
    QTest::addColumn<QColor>("pen"); // the colour the glyphs are drawn in
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("antialiased");
    QString ascii;
    for (char c = '!'; c <= '~'; ++c)
        ascii += QLatin1Char(c);
    const QColor halfWay(85, 85, 85); // faint: half way from the foreground to the background
    struct Row {
        const char *name;
        QByteArray sgr;
        int style;
        QColor pen;
        int pointSize;
        QString text = QStringLiteral("Hgfl_W|j");
    };
    const Row rows[] = {
        {"plain", "", Plain, themeFg, 10},
        {"bold", "1", Bold, themeFg, 10},
        {"italic", "3", Italic, themeFg, 10},
        {"bold italic", "1;3", Bold | Italic, themeFg, 10},
        {"underline", "4", Underline, themeFg, 10},
        {"underline 4:1", "4:1", Underline, themeFg, 10},
        {"strike-through", "9", Strike, themeFg, 10},
        {"bold underlined and struck", "1;4;9", Bold | Underline | Strike, themeFg, 10},
        {"faint", "2", Plain, halfWay, 10},
        {"faint underline", "2;4", Underline, halfWay, 10},
        {"conceal", "8", Plain, themeBg, 10},
        {"concealed underline", "4;8", Underline, themeBg, 10},
        {"underline, 20 points", "4", Underline, themeFg, 20},
        {"strike-through, 20 points", "9", Strike, themeFg, 20},
        {"italic, 20 points", "3", Italic, themeFg, 20},
        {"bold, every ASCII character", "1", Bold, themeFg, 10, ascii},
        {"italic, every ASCII character", "3", Italic, themeFg, 10, ascii},
        {"bold italic, every ASCII character, 13 points", "1;3", Bold | Italic, themeFg, 13, ascii},
    };
    for (const Row &row : rows) {
        for (bool antialiased : {false, true}) {
            QTest::addRow("%s, %s", row.name, antialiased ? "antialiased" : "unantialiased")
                << row.sgr << row.style << row.pen << row.pointSize << row.text << antialiased;
        }
    }
}

// Unantialiased, the pixels are QPainter's exactly. Antialiased glyphs may
// be blended by the widget itself rather than by the raster engine, which
// rounds differently: one level per channel is allowed there.
void TestVexoTermAttrs::attributesMatchPainter()
{
    QFETCH(QByteArray, sgr);
    QFETCH(int, style);
    QFETCH(QColor, pen);
    QFETCH(int, pointSize);
    QFETCH(QString, text);
    QFETCH(bool, antialiased);
    TestTerm term;
    term.configure([&](TerminalConfig &c) {
        c.textAntialiasing = antialiased;
        c.font.setPointSize(pointSize);
    });
    term.resizeCells(int(text.size()) + 4, 3);
    term.feed("\x1b[2;3H\x1b[" + sgr + "m" + text.toUtf8() + "\x1b[0m\x1b[3;1H");
    const QImage actual = rendered(term);
    const QImage expected = painterReference(term, actual.size(), antialiased, 1, 2, text, style, pen);
    QCOMPARE(firstDifference(actual, expected, antialiased ? 1 : 0), QString());
}

void TestVexoTermAttrs::underlineStyles_data()
{
    QTest::addColumn<QByteArray>("sgr");
    QTest::addColumn<int>("bands"); // separate horizontal bands; 0: a wave
    QTest::addColumn<int>("pointSize");
    QTest::newRow("single") << QByteArray("4") << 1 << 10;
    QTest::newRow("double, SGR 21") << QByteArray("21") << 2 << 10;
    QTest::newRow("double, SGR 4:2") << QByteArray("4:2") << 2 << 10;
    QTest::newRow("double, 20 points") << QByteArray("21") << 2 << 20;
    QTest::newRow("curly") << QByteArray("4:3") << 0 << 10;
    QTest::newRow("curly, 20 points") << QByteArray("4:3") << 0 << 20;
}

// Underlined spaces: lines below the baseline across every column of every
// cell; double ones as two bands, the curly one a connected wave that the
// next cell continues.
void TestVexoTermAttrs::underlineStyles()
{
    QFETCH(QByteArray, sgr);
    QFETCH(int, bands);
    QFETCH(int, pointSize);
    TestTerm term;
    term.configure([&](TerminalConfig &c) { c.font.setPointSize(pointSize); });
    term.resizeCells(10, 2);
    term.feed("\x1b[" + sgr + "m   \x1b[0m");
    const QImage image = rendered(term);
    const QFontMetrics metrics(term.font());
    const int baseline = (term.cellSize().height() - metrics.height()) / 2 + metrics.ascent();
    QList<QList<int>> columns;
    for (int c = 0; c < 3; ++c)
        columns += litRows(image, term.cellRect(0, c), themeFg);
    QVERIFY(!anyLit(image, term.cellRect(0, 3), themeFg));
    const QList<int> firstColumn = columns.first();
    QVERIFY(!firstColumn.isEmpty());
    for (const QList<int> &rows : columns) {
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.first() >= baseline, "a line above the baseline");
        if (bands > 0) {
            QCOMPARE(rows, firstColumn);
            int runs = 1;
            for (qsizetype i = 1; i < rows.size(); ++i)
                runs += rows[i] != rows[i - 1] + 1 ? 1 : 0;
            QCOMPARE(runs, bands);
        } else {
            QCOMPARE(rows.size(), firstColumn.size());
        }
    }
    if (bands == 0) {
        QSet<int> tops;
        for (qsizetype x = 0; x < columns.size(); ++x) {
            tops.insert(columns[x].first());
            if (x > 0)
                QVERIFY2(std::abs(columns[x].first() - columns[x - 1].first()) <= 1,
                         qPrintable(QStringLiteral("a gap in the wave at column %1").arg(x)));
        }
        QVERIFY2(tops.size() >= 2, "a straight line, not a wave");
    }
}

void TestVexoTermAttrs::attributesHoldInIncrementalFrames_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("antialiased");
    const QList<std::pair<const char *, std::pair<QByteArray, QByteArray>>> cases {
        {"italic overwritten between its letters",
         {"\x1b[3mfflWfl\x1b[0m\r\n\x1b[1;3mWMfl\x1b[0m", "\x1b[1;3Hx\x1b[2;2H\x1b[1mQ\x1b[2;4H "}},
        {"underlines and strike-through changed in place",
         {"\x1b[4mund\x1b[21mdbl\x1b[4:3mcur\x1b[9mstr\x1b[0m", "\x1b[1;2H\x1b[24mX\x1b[1;6H\x1b[4:3mY\x1b[1;11H\x1b[29mZ"}},
        {"bold and italic wide characters and accents",
         {"\x1b[1m\u6f22\x1b[3m\u5b57e\u0301\x1b[0m\u304b", "\x1b[1;3H\x1b[1;3mW\x1b[1;6Hx\x1b[1;1H\x1b[22m\u5b57"}},
        {"faint and conceal turned off", {"\x1b[2mdim\x1b[8mgone\x1b[0m", "\x1b[1;2H\x1b[22mi\x1b[1;5H\x1b[28mo"}},
        {"scrolled", {"\x1b[1mbold\x1b[0m\r\n\x1b[3mitalic\x1b[0m\r\n\x1b[4mline\x1b[0m", "\r\n\r\n\x1b[9mmore\r\n"}},
    };
    for (const auto &[name, bytes] : cases) {
        for (bool antialiased : {false, true}) {
            QTest::addRow("%s, %s", name, antialiased ? "antialiased" : "unantialiased")
                << bytes.first << bytes.second << antialiased;
        }
    }
}

// Cells redrawn one change at a time end in the picture of a fresh frame of
// the same screen: no glyph reaches into a neighbour a later redraw cuts.
void TestVexoTermAttrs::attributesHoldInIncrementalFrames()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, change);
    QFETCH(bool, antialiased);
    TestTerm incremental;
    TestTerm fresh;
    feedIncrementallyAndFresh(incremental, fresh, setup, change, antialiased, 20, 4);
    QCOMPARE(firstDifference(rendered(incremental), rendered(fresh)), QString());
}

void TestVexoTermAttrs::linesStayInsideTheCell_data()
{
    QTest::addColumn<qreal>("underlinePos");
    QTest::addColumn<qreal>("lineWidth");
    QTest::addColumn<qreal>("strikeOutPos");
    QTest::addColumn<qreal>("descent");
    QTest::addColumn<int>("baseline");
    QTest::addColumn<QSize>("cell");
    QTest::newRow("10 points") << 1.297 << 1.0 << 4.63 << 3.81 << 14 << QSize(8, 18);
    QTest::newRow("30 points, thick lines") << 4.0 << 2.0 << 14.3 << 11.7 << 43 << QSize(25, 55);
    QTest::newRow("underline below the cell") << 3.0 << 1.0 << 4.0 << 5.0 << 14 << QSize(8, 16);
    QTest::newRow("baseline at the bottom") << 1.3 << 1.0 << 4.6 << 3.8 << 18 << QSize(8, 18);
    QTest::newRow("lines thicker than the room") << 1.0 << 4.0 << 2.0 << 2.0 << 7 << QSize(5, 8);
    QTest::newRow("tiny cell") << 1.0 << 1.0 << 1.0 << 1.0 << 2 << QSize(2, 3);
}

// Whatever the metrics, every line lies within the cell (a row outside it
// belongs to the next row, whose redraw would erase it), and the two lines
// of a double underline stay apart where the cell has room.
void TestVexoTermAttrs::linesStayInsideTheCell()
{
    QFETCH(qreal, underlinePos);
    QFETCH(qreal, lineWidth);
    QFETCH(qreal, strikeOutPos);
    QFETCH(qreal, descent);
    QFETCH(int, baseline);
    QFETCH(QSize, cell);
    const VexoTermLines lines =
        VexoTermLines::place(underlinePos, lineWidth, strikeOutPos, descent, baseline, cell);
    auto inside = [&](const VexoTermLines::Band &b) {
        return b.height >= 1 && b.top >= 0 && b.top + b.height <= cell.height();
    };
    QVERIFY(inside(lines.single));
    QVERIFY(inside(lines.strike));
    QVERIFY(inside(lines.doubled[0]));
    QVERIFY(inside(lines.doubled[1]));
    if (3 * lines.single.height <= cell.height())
        QVERIFY(lines.doubled[0].top + lines.doubled[0].height < lines.doubled[1].top);
    QCOMPARE(int(lines.curlyTop.size()), cell.width());
    for (int top : lines.curlyTop)
        QVERIFY(top >= 0 && top + lines.single.height <= cell.height());
}

QUORVEL_TEST_MAIN(TestVexoTermAttrs)
#include "tst_vexoterm_attrs.moc"

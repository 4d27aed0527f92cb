// VexoTerm's box-drawing characters and block elements from the cell's own
// geometry: lines that meet across cell borders, block fractions that fill
// their share of the cell, shades, the font's glyphs with the setting off,
// and the geometry's pieces for every code point and cell size.

#include "render_checks.h"
#include "vexoterm_fixture.h"

#include "TestEnvironment.h"
#include "terminal/VexoTermBoxDrawing.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <cmath>

namespace {

// Offsets along a cell's edge where the image has the foreground.
QList<int> litAlongEdge(const QImage &image, const QRect &cell, Qt::Edge edge)
{
    // Offsets count from the cell's own top or left corner, so the lists from two facing edges of
    // neighbouring cells can be compared directly. An empty list means that no line reaches this
    // edge.
    QList<int> lit;
    const bool horizontal = edge == Qt::TopEdge || edge == Qt::BottomEdge;
    const int length = horizontal ? cell.width() : cell.height();
    for (int i = 0; i < length; ++i) {
        QPoint p;
        switch (edge) {
        case Qt::TopEdge: p = QPoint(cell.left() + i, cell.top()); break;
        // QRect's bottom() and right() are the last row and column inside the rectangle, so these
        // points still belong to this cell and not to the next one.
        case Qt::BottomEdge: p = QPoint(cell.left() + i, cell.bottom()); break;
        case Qt::LeftEdge: p = QPoint(cell.left(), cell.top() + i); break;
        case Qt::RightEdge: p = QPoint(cell.right(), cell.top() + i); break;
        }
        // Only the exact foreground colour counts; a blended pixel is treated as unlit.
        if (image.pixelColor(p) == themeFg)
            lit.append(i);
    }
    return lit;
}

// The rows and columns of a cell that are entirely foreground, and whether
// every other pixel is background.
struct Coverage {
    // Offsets from the cell's top, in ascending order, which lets callers compare the list with
    // range().
    QList<int> fullRows;
    QList<int> fullColumns;
    // Also stays true for a completely filled cell, where no pixel lies outside the full rows and
    // columns.
    bool restBlank = true;
};

// Works in two passes, because a column is known to be full only after the last row has been read.
// For a lower half block in a cell 18 high, the first pass finds rows 9 to 17 full and no full
// column; the second then requires rows 0 to 8 to be background.
Coverage coverage(const QImage &image, const QRect &cell)
{
    Coverage c;
    // Every column starts as full and loses that at its first unlit pixel.
    QList<bool> columnFull(cell.width(), true);
    for (int y = 0; y < cell.height(); ++y) {
        bool rowFull = true;
        for (int x = 0; x < cell.width(); ++x) {
            const bool lit = image.pixelColor(cell.left() + x, cell.top() + y) == themeFg;
            rowFull = rowFull && lit;
            columnFull[x] = columnFull[x] && lit;
        }
        if (rowFull)
            c.fullRows.append(y);
    }
    for (int x = 0; x < cell.width(); ++x) {
        if (columnFull[x])
            c.fullColumns.append(x);
    }
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            const QColor px = image.pixelColor(cell.left() + x, cell.top() + y);
            // A pixel in a full row or a full column is foreground already, so only the others are
            // held against the background.
            const bool inFull = c.fullRows.contains(y) || c.fullColumns.contains(x);
            if (!inFull && px != themeBg)
                c.restBlank = false;
        }
    }
    return c;
}

// Gives an empty list when from equals to, which matches a cell without any full row or column.
QList<int> range(int from, int to) // [from, to)
{
    QList<int> out;
    for (int i = from; i < to; ++i)
        out.append(i);
    return out;
}

} // namespace

// QtTest runs the private slots as tests. A slot with a companion of the same name plus _data runs
// once for each row that companion adds, so the two names must be kept in step; the slots without
// one run once.
class TestVexoTermBoxes : public QObject {
    Q_OBJECT
private slots:
    void linesJoinAcrossCells_data();
    void linesJoinAcrossCells();
    void diagonalsMeetAtCellCorners_data();
    void diagonalsMeetAtCellCorners();
    void blockFractionsFillTheirShare_data();
    void blockFractionsFillTheirShare();
    void quadrantsTileTheCell();
    void shadesBlendTheColours_data();
    void shadesBlendTheColours();
    void settingOffUsesTheFont();
    void piecesStayInsideTheCell_data();
    void piecesStayInsideTheCell();
};

void TestVexoTermBoxes::linesJoinAcrossCells_data()
{
    QTest::addColumn<QString>("first"); // above, or to the left
    QTest::addColumn<QString>("second"); // below, or to the right
    QTest::addColumn<bool>("vertical");
    // Each string is two UTF-16 units, the first character and its neighbour. In each pair the
    // arms that face each other have the same weight, as in ╽┃, where the light-topped line leaves
    // heavy at the bottom. A pair of differing weights would fail the test, since it expects equal
    // offsets on both sides.
    const QList<std::pair<const char16_t *, bool>> pairs {
        {u"││", true}, {u"┃┃", true}, {u"║║", true}, {u"┌│", true}, {u"│└", true},
        {u"┏┃", true}, {u"╔║", true}, {u"║╚", true}, {u"╦║", true}, {u"║╩", true},
        {u"┬│", true}, {u"│┴", true}, {u"┼┼", true}, {u"╬╬", true}, {u"╭│", true},
        {u"│╰", true}, {u"╷╵", true}, {u"╽┃", true}, {u"╒│", true}, {u"╓║", true},
        {u"╫║", true}, {u"╪│", true}, {u"┃┸", true},
        {u"──", false}, {u"━━", false}, {u"══", false}, {u"┌─", false}, {u"─┐", false},
        {u"╔═", false}, {u"═╗", false}, {u"╠═", false}, {u"═╣", false}, {u"├─", false},
        {u"─┤", false}, {u"╭─", false}, {u"─╮", false}, {u"╰─", false}, {u"─╯", false},
        {u"╶╴", false}, {u"╼━", false}, {u"╒═", false}, {u"═╕", false}, {u"╓─", false},
        {u"╪╪", false}, {u"╬╬", false}, {u"┿━", false},
    };
    for (const auto &[chars, vertical] : pairs) {
        const QString text = QString::fromUtf16(chars);
        // The direction is part of the row's name because ╬╬ is tested both ways and would
        // otherwise give two rows one name.
        QTest::newRow(qPrintable(text + (vertical ? QStringLiteral(" stacked") : QStringLiteral(" side by side"))))
            << text.left(1) << text.mid(1, 1) << vertical;
    }
}

// The pixels on both sides of the border between two cells are set at the
// same offsets: the line goes on without a gap or a step.
void TestVexoTermBoxes::linesJoinAcrossCells()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, vertical);
    // Several font sizes give several cell sizes, so that rounding of line positions is tried on
    // more than one geometry.
    for (int pointSize : {10, 15, 20}) {
        TestTerm term;
        term.configure([&](TerminalConfig &c) { c.font.setPointSize(pointSize); });
        term.resizeCells(6, 4);
        // Cursor positions in the escape sequence count from 1 and cellRect() from 0, so 2;2 is
        // cellRect(1, 1). A stacked second character needs its own cursor move to row 3, while one
        // side by side simply follows the first.
        term.feed(QStringLiteral("\x1b[2;2H%1%2").arg(first, vertical ? QStringLiteral("\x1b[3;2H") + second : second).toUtf8());
        const QImage image = rendered(term);
        const QRect a = term.cellRect(1, 1);
        const QRect b = vertical ? term.cellRect(2, 1) : term.cellRect(1, 2);
        const QList<int> out = litAlongEdge(image, a, vertical ? Qt::BottomEdge : Qt::RightEdge);
        const QList<int> in = litAlongEdge(image, b, vertical ? Qt::TopEdge : Qt::LeftEdge);
        // Has to come before the comparison: two blank edges would compare as equal and pass
        // without any line.
        QVERIFY2(!out.isEmpty(), qPrintable(QStringLiteral("%1 points: no line leaves the first cell").arg(pointSize)));
        QCOMPARE(in, out);
    }
}

void TestVexoTermBoxes::diagonalsMeetAtCellCorners_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("rising");
    QTest::newRow("U+2571 rising") << QStringLiteral(u"\u2571") << true;
    QTest::newRow("U+2572 falling") << QStringLiteral(u"\u2572") << false;
    // The cross is listed twice because each run follows only one direction, and both of its
    // strokes have to reach their corners.
    QTest::newRow("U+2573 cross, rising") << QStringLiteral(u"\u2573") << true;
    QTest::newRow("U+2573 cross, falling") << QStringLiteral(u"\u2573") << false;
}

// A diagonal reaches its cell's corners, so the same character one row up
// and one column across continues it corner to corner.
void TestVexoTermBoxes::diagonalsMeetAtCellCorners()
{
    QFETCH(QString, character);
    QFETCH(bool, rising);
    TestTerm term;
    term.resizeCells(6, 4);
    const QByteArray glyph = character.toUtf8();
    // The two cells touch only at a corner. Rising, the glyphs go to row 2, column 3 and row 3,
    // column 2; falling, to row 2, column 2 and row 3, column 3.
    term.feed(rising ? "\x1b[2;3H" + glyph + "\x1b[3;2H" + glyph : "\x1b[2;2H" + glyph + "\x1b[3;3H" + glyph);
    const QImage image = rendered(term);
    const QRect upper = term.cellRect(1, rising ? 2 : 1);
    const QRect lower = term.cellRect(2, rising ? 1 : 2);
    // These two pixels are diagonal neighbours across the shared corner. For a rising line, the
    // lower cell's top right pixel is one to the left of and one below the upper cell's bottom
    // left pixel.
    const QPoint upperEnd = rising ? upper.bottomLeft() : upper.bottomRight();
    const QPoint lowerStart = rising ? lower.topRight() : lower.topLeft();
    QCOMPARE(image.pixelColor(upperEnd), themeFg);
    QCOMPARE(image.pixelColor(lowerStart), themeFg);
    // Each row of the cell holds some of the line.
    for (int y = lower.top(); y <= lower.bottom(); ++y) {
        // Catches a line that has its ends but is broken in between. For the cross, either stroke
        // is enough to satisfy a row.
        bool lit = false;
        for (int x = lower.left(); x <= lower.right(); ++x)
            lit = lit || image.pixelColor(x, y) == themeFg;
        QVERIFY2(lit, qPrintable(QStringLiteral("row %1 is empty").arg(y - lower.top())));
    }
}

void TestVexoTermBoxes::blockFractionsFillTheirShare_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<Qt::Edge>("edge"); // the edge the block grows from
    QTest::addColumn<int>("eighths");
    QTest::newRow("U+2580 upper half") << 0x2580u << Qt::TopEdge << 4;
    // The code points rise with the height, from U+2581 for 1/8 to U+2588 for 8/8, which is the
    // full block.
    for (int k = 1; k <= 8; ++k)
        QTest::addRow("U+%X lower %d/8", 0x2580 + k, k) << uint(0x2580 + k) << Qt::BottomEdge << k;
    // Here the code points rise as the width falls: k = 7 gives U+2589, k = 4 the left half
    // U+258C, and k = 1 U+258F.
    for (int k = 7; k >= 1; --k)
        QTest::addRow("U+%X left %d/8", 0x2589 + 7 - k, k) << uint(0x2589 + 7 - k) << Qt::LeftEdge << k;
    QTest::newRow("U+2590 right half") << 0x2590u << Qt::RightEdge << 4;
    QTest::newRow("U+2594 upper 1/8") << 0x2594u << Qt::TopEdge << 1;
    QTest::newRow("U+2595 right 1/8") << 0x2595u << Qt::RightEdge << 1;
}

// The block covers whole rows (or columns) from its edge, their number the
// cell's height (or width) times its fraction, rounded; nothing else.
void TestVexoTermBoxes::blockFractionsFillTheirShare()
{
    QFETCH(uint, codePoint);
    QFETCH(Qt::Edge, edge);
    QFETCH(int, eighths);
    for (int pointSize : {10, 13, 20}) {
        TestTerm term;
        term.configure([&](TerminalConfig &c) { c.font.setPointSize(pointSize); });
        term.resizeCells(6, 3);
        const char32_t c = char32_t(codePoint);
        term.feed("\x1b[2;2H" + QString::fromUcs4(&c, 1).toUtf8());
        const QImage image = rendered(term);
        const QRect cell = term.cellRect(1, 1);
        const Coverage got = coverage(image, cell);
        QVERIFY(got.restBlank);
        const bool rows = edge == Qt::TopEdge || edge == Qt::BottomEdge;
        const int length = rows ? cell.height() : cell.width();
        const QList<int> full = rows ? got.fullRows : got.fullColumns;
        // Half a pixel of tolerance accepts the nearest whole number, and either neighbour at an
        // exact half. For 3/8 of 18 rows, which is 6.75, 7 rows pass and 6 fail; for 4/8 of 15,
        // both 7 and 8 pass.
        QVERIFY2(std::abs(full.size() - length * eighths / 8.0) <= 0.5,
                 qPrintable(QStringLiteral("%1 points: %2 of %3").arg(pointSize).arg(full.size()).arg(length)));
        const bool fromStart = edge == Qt::TopEdge || edge == Qt::LeftEdge;
        // Checks position as well as number: 7 full rows growing from the bottom of a cell 18 high
        // must be rows 11 to 17, without a hole.
        QCOMPARE(full, fromStart ? range(0, int(full.size())) : range(length - int(full.size()), length));
        // Full lines in the other direction are exempt from the restBlank check, so they are ruled
        // out here. The full block is left out because it fills every row and every column.
        if (eighths < 8)
            QCOMPARE((rows ? got.fullColumns : got.fullRows).size(), 0);
    }
}

// Quadrants, halves and the full block cover the same pixels however they
// are combined: the halves and quadrants meet without a gap or overlap.
void TestVexoTermBoxes::quadrantsTileTheCell()
{
    // Upper left, upper right, lower left, lower right of each code point.
    const QList<std::pair<uint, int>> parts {
        {0x2596, 0b0010}, {0x2597, 0b0001}, {0x2598, 0b1000}, {0x2599, 0b1011}, {0x259A, 0b1001},
        {0x259B, 0b1110}, {0x259C, 0b1101}, {0x259D, 0b0100}, {0x259E, 0b0110}, {0x259F, 0b0111},
        {0x2580, 0b1100}, {0x2584, 0b0011}, {0x258C, 0b1010}, {0x2590, 0b0101}, {0x2588, 0b1111},
    };
    for (int pointSize : {10, 13, 20}) {
        TestTerm term;
        term.configure([&](TerminalConfig &c) { c.font.setPointSize(pointSize); });
        // One column per entry, all in the first row, so an entry's index in parts is also its
        // column in the image.
        term.resizeCells(int(parts.size()), 2);
        QString text;
        for (const auto &part : parts)
            text += QChar(char16_t(part.first));
        term.feed(text.toUtf8());
        const QImage image = rendered(term);
        // The four single quadrants give each pixel its quadrant.
        const QSize cell = term.cellSize();
        // Holds for each pixel the bit of the quadrant that covers it, 8, 4, 2 or 1 in the order
        // of the masks above, or 0 while none does. It is rebuilt for each font size because the
        // cell's size changes.
        std::vector<int> quadrantOf(size_t(cell.width() * cell.height()), 0);
        auto at = [&](int x, int y) -> int & { return quadrantOf[size_t(y * cell.width() + x)]; };
        for (int q = 0; q < 4; ++q) {
            // Looks for the entry whose mask is exactly this one bit, so combined shapes are
            // passed over: q = 0 finds U+2598 in column 2, and q = 3 finds U+2597 in column 1. All
            // four single quadrants must stay in parts for the map to be complete.
            const int column = int(std::find_if(parts.begin(), parts.end(),
                                                [&](const auto &p) { return p.second == (0b1000 >> q); })
                                   - parts.begin());
            for (int y = 0; y < cell.height(); ++y) {
                for (int x = 0; x < cell.width(); ++x) {
                    if (image.pixelColor(column * cell.width() + x, y) != themeFg)
                        continue;
                    QVERIFY2(at(x, y) == 0, "quadrants overlap");
                    at(x, y) = 8 >> q;
                }
            }
        }
        // Compares the shapes with the map measured from the same image, not with calculated
        // halves. Where an odd width or height is split is therefore left open, as long as all
        // shapes split it at the same place.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            for (int y = 0; y < cell.height(); ++y) {
                for (int x = 0; x < cell.width(); ++x) {
                    const int quadrant = at(x, y);
                    QVERIFY2(quadrant != 0, "a pixel no quadrant covers");
                    // The mask and the pixel's bit decide: for U+259A, mask 1001, a pixel of the
                    // upper left quadrant (8) must be lit and one of the upper right (4) must not.
                    const bool want = parts[i].second & quadrant;
                    const bool lit = image.pixelColor(int(i) * cell.width() + x, y) == themeFg;
                    if (lit != want)
                        QFAIL(qPrintable(QStringLiteral("U+%1 at (%2, %3), %4 points")
                                             .arg(parts[i].first, 0, 16).arg(x).arg(y).arg(pointSize)));
                }
            }
        }
    }
}

void TestVexoTermBoxes::shadesBlendTheColours_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<double>("share");
    QTest::newRow("U+2591 light shade") << 0x2591u << 0.25;
    QTest::newRow("U+2592 medium shade") << 0x2592u << 0.5;
    QTest::newRow("U+2593 dark shade") << 0x2593u << 0.75;
}

// Shades fill the cell evenly with the foreground's share over the
// background, in the cell's own colours.
void TestVexoTermBoxes::shadesBlendTheColours()
{
    QFETCH(uint, codePoint);
    QFETCH(double, share);
    TestTerm term;
    term.resizeCells(6, 2);
    const char32_t c = char32_t(codePoint);
    // The foreground is (200, 100, 0) and the background (0, 40, 240), so each channel has its own
    // two ends and blue runs opposite to the others.
    term.feed("\x1b[38;2;200;100;0;48;2;0;40;240m" + QString::fromUcs4(&c, 1).toUtf8());
    const QImage image = rendered(term);
    const QRect cell = term.cellRect(0, 0);
    // Light shade gives 0 + 200 * 0.25 = 50 for red, 40 + 60 * 0.25 = 55 for green and 240 - 240 *
    // 0.25 = 180 for blue.
    auto mix = [&](int fg, int bg) { return bg + (fg - bg) * share; };
    // Each pixel is tested by itself, so a dot pattern with the right average would fail. The one
    // level of difference allowed below leaves room for rounding.
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            QVERIFY(std::abs(px.red() - mix(200, 0)) <= 1);
            QVERIFY(std::abs(px.green() - mix(100, 40)) <= 1);
            QVERIFY(std::abs(px.blue() - mix(0, 240)) <= 1);
        }
    }
}

// With the setting off, box and block characters are the font's glyphs,
// drawn as QPainter draws them.
void TestVexoTermBoxes::settingOffUsesTheFont()
{
    const QString text = QStringLiteral(u"\u2500\u2502\u250c\u2588\u2592");
    TestTerm term;
    term.configure([](TerminalConfig &c) { c.customBoxDrawing = false; });
    term.resizeCells(8, 2);
    term.feed(text.toUtf8());
    const QImage actual = rendered(term);

    QFont font = term.font();
    font.setKerning(false);
    // The final comparison allows no difference at all, so the reference is drawn without
    // antialiasing, both in the font and in the painter's hint.
    font.setStyleStrategy(QFont::NoAntialias);
    const QRawFont raw = QRawFont::fromFont(font);
    // The reference draws from this one font only. If it lacks a character, the test fails here
    // with a clear cause instead of at the image comparison.
    for (QChar ch : text)
        QVERIFY(raw.supportsCharacter(ch));
    const QSize cell = term.cellSize();
    const QFontMetrics metrics(font);
    // Centres the font's height in the cell and goes down by the ascent: a cell 18 high with a
    // font height of 16 and an ascent of 13 puts the baseline at 1 + 13 = 14.
    const int baseline = (cell.height() - metrics.height()) / 2 + metrics.ascent();
    // Comparing QImages takes in size and format, not just the colours, so both are chosen to
    // match the rendered image.
    QImage expected(actual.size(), QImage::Format_RGB32);
    expected.fill(themeBg);
    QPainter p(&expected);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(themeFg);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(text.mid(i, 1));
        const qreal advance = raw.advancesForGlyphIndexes(glyphs).value(0).x();
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        // Rounding down keeps glyphs on whole pixels, also for those wider than the cell: in a
        // cell 8 wide, an advance of 7 gives 0.5 and offset 0, while an advance of 9 gives -0.5
        // and offset -1, where truncation would give 0.
        run.setPositions({QPointF(int(i) * cell.width() + std::floor((cell.width() - advance) / 2), baseline)});
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.end();
    QCOMPARE(actual, expected);
}

void TestVexoTermBoxes::piecesStayInsideTheCell_data()
{
    QTest::addColumn<QSize>("cell");
    QTest::newRow("smallest drawn, 3 x 3") << QSize(3, 3);
    QTest::newRow("7 x 15") << QSize(7, 15);
    QTest::newRow("8 x 18") << QSize(8, 18);
    QTest::newRow("wide, 20 x 9") << QSize(20, 9);
    QTest::newRow("16 x 37") << QSize(16, 37);
}

// Every code point of the range draws something, and nothing outside its
// cell (which would be another cell's pixels, cut by its next redraw).
void TestVexoTermBoxes::piecesStayInsideTheCell()
{
    QFETCH(QSize, cell);
    // Covers 160 consecutive code points, lines and blocks alike, so a code point added to or
    // dropped from the drawn range has to be reflected in these bounds.
    for (uint codePoint = 0x2500; codePoint <= 0x259F; ++codePoint) {
        const std::vector<VexoTermBoxDrawing::Piece> pieces = VexoTermBoxDrawing::pieces(codePoint, cell);
        QVERIFY2(!pieces.empty(), qPrintable(QStringLiteral("U+%1 draws nothing").arg(codePoint, 0, 16)));
        for (const VexoTermBoxDrawing::Piece &piece : pieces) {
            // The isEmpty() test is needed beside contains(), which does not reject a piece that
            // has a height but no width.
            QVERIFY2(QRect(QPoint(0, 0), cell).contains(piece.rect) && !piece.rect.isEmpty(),
                     qPrintable(QStringLiteral("U+%1").arg(codePoint, 0, 16)));
        }
    }
    // The neighbours just before and just after the range must give no pieces.
    QVERIFY(VexoTermBoxDrawing::pieces(0x24FF, cell).empty());
    QVERIFY(VexoTermBoxDrawing::pieces(0x25A0, cell).empty());
    // Too small for double lines: the font draws it.
    QVERIFY(VexoTermBoxDrawing::pieces(0x2550, QSize(2, 2)).empty());
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included here,
// after the definition it depends on.
QUORVEL_TEST_MAIN(TestVexoTermBoxes)
#include "tst_vexoterm_boxes.moc"

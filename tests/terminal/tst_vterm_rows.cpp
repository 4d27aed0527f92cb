// libvterm's row reads (vterm_screen_get_row and the scrollback push) reuse
// the converted pen of the cell before; every cell must still read exactly
// as vterm_screen_get_cell gives it alone. The push with continuation
// leaves out the row's blank tail: exactly the cells that draw as nothing.

#include "vterm_runs.h"

#include <QtTest>

#include <vterm.h>

#include <vector>

namespace {

// The test data depends on this size: it addresses columns 11 and 12 directly and writes at most
// four rows. Other values need other input.
constexpr int rows = 4;
constexpr int columns = 12;

using Row = std::vector<VTermScreenCell>;

// On a mismatch the reason goes to *why, which must not be null; on a match it is left as it was.
bool sameCell(const VTermScreenCell &a, const VTermScreenCell &b, QString *why)
{
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        if (a.chars[i] != b.chars[i]) {
            *why = QStringLiteral("chars[%1] %2 != %3").arg(i).arg(a.chars[i]).arg(b.chars[i]);
            return false;
        }
        // A zero ends the characters of a cell. Entries after it carry no meaning and may differ,
        // so they are not compared.
        if (!a.chars[i])
            break;
    }
    const VTermScreenCellAttrs &x = a.attrs;
    const VTermScreenCellAttrs &y = b.attrs;
    const bool attrs = x.bold == y.bold && x.underline == y.underline && x.italic == y.italic
        && x.blink == y.blink && x.reverse == y.reverse && x.conceal == y.conceal && x.strike == y.strike
        && x.font == y.font && x.dwl == y.dwl && x.dhl == y.dhl && x.small == y.small
        && x.baseline == y.baseline;
    if (!attrs || a.width != b.width) {
        *why = QStringLiteral("attributes or width differ");
        return false;
    }
    if (!vterm_color_is_equal(&a.fg, &b.fg) || !vterm_color_is_equal(&a.bg, &b.bg)) {
        *why = QStringLiteral("colours differ");
        return false;
    }
    return true;
}

// No character, width 1, not reversed, default background.
bool drawsNothing(const VTermScreenCell &cell)
{
    // The foreground colour does not matter, since there is no character to show it. Reverse video
    // does, because it would fill the cell with the foreground colour.
    return cell.chars[0] == 0 && cell.width == 1 && !cell.attrs.reverse && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

// Filled by the three callbacks through their user pointer. Both vectors grow by one entry per
// pushed line, so the same index gives a line's cells and its full width. asRuns counts the lines
// that arrived as pen runs.
struct Pushed {
    std::vector<Row> lines;
    std::vector<int> widths;
    int asRuns = 0;
};

int pushLine(int cols, const VTermScreenCell *cells, void *user)
{
    // The cells are copied, as the pointer is only good for the duration of the call.
    static_cast<Pushed *>(user)->lines.emplace_back(cells, cells + cols);
    static_cast<Pushed *>(user)->widths.push_back(cols);
    return 1;
}

int pushLineTrimmed(int cols, const VTermScreenCell *cells, int used, bool, void *user)
{
    // Keeps only the used cells but records the full width, so the test can check separately how
    // much was cut off.
    static_cast<Pushed *>(user)->lines.emplace_back(cells, cells + used);
    static_cast<Pushed *>(user)->widths.push_back(cols);
    return 1;
}

int pushRuns(int cols, const uint32_t *chars, int used, const VTermScreenPenRun *runs, int runCount, bool,
             void *user)
{
    // Turning the runs back into cells lets the same comparison serve both forms of the push.
    static_cast<Pushed *>(user)->lines.push_back(cellsFromRuns(chars, used, runs, runCount));
    static_cast<Pushed *>(user)->widths.push_back(cols);
    ++static_cast<Pushed *>(user)->asRuns;
    return 1;
}

// The reference for all other reads: each cell is fetched by a call of its own, so nothing can
// carry over from the cell before.
Row cellByCell(VTermScreen *screen, int row)
{
    Row cells(columns);
    for (int c = 0; c < columns; ++c)
        vterm_screen_get_cell(screen, VTermPos {row, c}, &cells[size_t(c)]);
    return cells;
}

} // namespace

class TstVtermRows : public QObject {
    Q_OBJECT
private slots:
    void rowsReadAsCells_data();
    void rowsReadAsCells();
    void rangesOffTheScreen();
};

void TstVtermRows::rowsReadAsCells_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("pen changes within runs")
        << QByteArray("ab\x1b[1mcd\x1b[4;31mef\x1b[mgh\x1b[7mij\x1b[m\r\n"
                      "\x1b[38;5;200mxx\x1b[48;2;1;2;3myy\x1b[9;3mzz\x1b[m\r\n");
    // The colour stays while the attributes change at every character, so a pen reused just
    // because its colours match would show up here.
    QTest::newRow("same colour, other attributes")
        << QByteArray("\x1b[32ma\x1b[1ma\x1b[22ma\x1b[5ma\x1b[8ma\x1b[m\r\n");
    // The literals are split after \x80 because a hex escape takes every hex digit that follows,
    // and the letter b is one.
    QTest::newRow("wide and combining characters")
        << QByteArray("a\xe4\xb8\x80" "b\xe4\xba\x8c" "e\xcc\x81\x1b[1m\xe4\xb8\x89\x1b[m\r\n");
    QTest::newRow("erase in the current background")
        << QByteArray("abc\x1b[44m\x1b[K\r\n\x1b[41m  \x1b[m\x1b[K\r\n");
    QTest::newRow("protected cells")
        << QByteArray("a\x1b[1\"qbc\x1b[0\"qd\r\n");
    QTest::newRow("reverse screen")
        << QByteArray("\x1b[?5hab\x1b[7mcd\x1b[mef\r\n");
    QTest::newRow("double-width row")
        << QByteArray("\x1b#6ab\x1b[1mcd\x1b[m\r\n");
    // The third row has three erased blue cells after "ab": they must be kept, which makes 5 used
    // cells, while the default blanks behind them are cut. The last row has no line break, so the
    // input stays within four rows.
    QTest::newRow("blank tails in other pens")
        << QByteArray("ab\x1b[7m\x1b[K\x1b[m\r\n" "ab\x1b[31m\x1b[K\x1b[m\r\n"
                      "ab\x1b[44m\x1b[3X\x1b[m\r\n" "\x1b[41m\x1b[2K\x1b[m");
    // Wide characters at column 11 reach the last column. In the third row the cell at column 11
    // is then erased, which breaks up the pair.
    QTest::newRow("wide character in the last column")
        << QByteArray("\x1b[1;11H\xe4\xb8\x80\x1b[2;12Hz\x1b[3;11H\xe4\xb8\x80\x1b[3;11H\x1b[X\r\n");
}

// Each row read at once equals the row read cell by cell, on the screen
// and once scrolled into the scrollback.
void TstVtermRows::rowsReadAsCells()
{
    QFETCH(QByteArray, input);
    VTerm *vt = vterm_new(rows, columns);
    // The input holds multi-byte characters, so UTF-8 has to be on before any of it is written.
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    Pushed pushed;
    VTermScreenCallbacks callbacks {};
    callbacks.sb_pushline = pushLine;
    vterm_screen_set_callbacks(screen, &callbacks, &pushed);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, input.constData(), size_t(input.size()));

    // Read before anything scrolls, since the rows are gone from the screen afterwards. The later
    // checks of pushed lines compare with these copies.
    std::vector<Row> expected;
    QString why;
    for (int r = 0; r < rows; ++r) {
        expected.push_back(cellByCell(screen, r));
        Row whole(columns);
        QCOMPARE(vterm_screen_get_row(screen, r, 0, columns, whole.data()), columns);
        for (int c = 0; c < columns; ++c)
            QVERIFY2(sameCell(whole[size_t(c)], expected.back()[size_t(c)], &why),
                     qPrintable(QStringLiteral("row %1 column %2: %3").arg(r).arg(c).arg(why)));
        Row tail(columns);
        // Starting at column 3 can begin in the middle of a run, where there is no earlier cell to
        // take the pen from. The result starts at index 0, hence c - 3 below.
        QCOMPARE(vterm_screen_get_row(screen, r, 3, columns, tail.data()), columns - 3);
        for (int c = 3; c < columns; ++c)
            QVERIFY2(sameCell(tail[size_t(c - 3)], expected.back()[size_t(c)], &why),
                     qPrintable(QStringLiteral("row %1 column %2 from 3: %3").arg(r).arg(c).arg(why)));
    }

    // Moves the cursor to the bottom row and sends four line feeds. Each pushes the top row out,
    // so the screen rows arrive in order and pushed line r is row r.
    const QByteArray scroll = QByteArray("\x1b[") + QByteArray::number(rows) + "H" + QByteArray(rows, '\n');
    vterm_input_write(vt, scroll.constData(), size_t(scroll.size()));
    QCOMPARE(int(pushed.lines.size()), rows);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(int(pushed.lines[size_t(r)].size()), columns);
        for (int c = 0; c < columns; ++c)
            QVERIFY2(sameCell(pushed.lines[size_t(r)][size_t(c)], expected[size_t(r)][size_t(c)], &why),
                     qPrintable(QStringLiteral("pushed row %1 column %2: %3").arg(r).arg(c).arg(why)));
    }
    vterm_free(vt);

    // The same rows pushed without their blank tails, as cells and as
    // characters with pen runs (rows with combining marks as cells).
    for (const bool runs : {false, true}) {
        // A new terminal gets the same input again, because the rows of the first have already
        // left its screen.
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        Pushed trimmed;
        callbacks = {};
        callbacks.sb_pushline4 = pushLineTrimmed;
        if (runs)
            callbacks.sb_pushruns = pushRuns;
        vterm_screen_set_callbacks(screen, &callbacks, &trimmed);
        vterm_screen_reset(screen, 1);
        vterm_input_write(vt, input.constData(), size_t(input.size()));
        vterm_input_write(vt, scroll.constData(), size_t(scroll.size()));
        QCOMPARE(int(trimmed.lines.size()), rows);
        // Without this, a library that ignored the run callback would pass by pushing everything
        // as cells. It asks for one row only, as rows with combining marks still come as cells.
        if (runs)
            QVERIFY(trimmed.asRuns > 0);
        for (int r = 0; r < rows; ++r) {
            const Row &line = trimmed.lines[size_t(r)];
            const Row &full = expected[size_t(r)];
            QCOMPARE(trimmed.widths[size_t(r)], columns);
            // Walks back from the right edge while the cells draw nothing. A blank between visible
            // cells stays, and a row of blanks alone ends at 0. Comparing the size exactly catches
            // a tail cut too short as well as one cut too far.
            int used = columns;
            while (used > 0 && drawsNothing(full[size_t(used - 1)]))
                --used;
            QCOMPARE(int(line.size()), used);
            for (int c = 0; c < used; ++c)
                QVERIFY2(sameCell(line[size_t(c)], full[size_t(c)], &why),
                         qPrintable(QStringLiteral("trimmed row %1 column %2 (runs %3): %4")
                                        .arg(r)
                                        .arg(c)
                                        .arg(runs)
                                        .arg(why)));
        }
        vterm_free(vt);
    }
}

void TstVtermRows::rangesOffTheScreen()
{
    VTerm *vt = vterm_new(rows, columns);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // One cell more than a row, so that the call asking for columns + 1 still has room if it is
    // not refused.
    Row cells(columns + 1);
    // A range that is refused gives 0 cells. Besides rows and columns outside the screen, this
    // covers an end before the start and an empty range.
    QCOMPARE(vterm_screen_get_row(screen, -1, 0, columns, cells.data()), 0);
    QCOMPARE(vterm_screen_get_row(screen, rows, 0, columns, cells.data()), 0);
    QCOMPARE(vterm_screen_get_row(screen, 0, 0, columns + 1, cells.data()), 0);
    QCOMPARE(vterm_screen_get_row(screen, 0, 5, 4, cells.data()), 0);
    QCOMPARE(vterm_screen_get_row(screen, 0, 4, 4, cells.data()), 0);
    vterm_free(vt);
}

// Only libvterm and plain containers are used here, so the test runs without an application
// object.
QTEST_APPLESS_MAIN(TstVtermRows)
#include "tst_vterm_rows.moc"

// A packed scrollback row gives back exactly the cells stored in it, through
// every way of reading and changing it.

#include "terminal/TerminalLine.h"
#include "terminal/VexoTermCells.h"

#include <QtTest>

#include <vector>

namespace {

using Cells = std::vector<VTermScreenCell>;

VTermScreenCell cell(uint32_t c, int width = 1)
{
    VTermScreenCell made = VexoTermCell::blank();
    made.chars[0] = c;
    made.width = char(width);
    return made;
}

VTermScreenCell withColours(VTermScreenCell made, int fg, int bg)
{
    vterm_color_indexed(&made.fg, uint8_t(fg));
    vterm_color_rgb(&made.bg, uint8_t(bg), 2, 3);
    return made;
}

// Equal as the terminal reads them: characters up to the first zero (none
// after the right half of a wide character), width, attributes, colours.
bool same(const VTermScreenCell &a, const VTermScreenCell &b)
{
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        if (a.chars[i] != b.chars[i])
            return false;
        if (!a.chars[i] || a.chars[i] == 0xFFFFFFFFu)
            break;
    }
    return a.width == b.width && VexoTermCell::sameAttrs(a.attrs, b.attrs) && vterm_color_is_equal(&a.fg, &b.fg)
        && vterm_color_is_equal(&a.bg, &b.bg);
}

void compareRead(const TerminalLine &line, const Cells &cells)
{
    QCOMPARE(line.size(), cells.size());
    Cells all(cells.size());
    line.read(0, cells.size(), all.data());
    for (size_t i = 0; i < cells.size(); ++i) {
        QVERIFY2(same(line[i], cells[i]), qPrintable(QStringLiteral("cell %1").arg(i)));
        QVERIFY2(same(all[i], cells[i]), qPrintable(QStringLiteral("read cell %1").arg(i)));
    }
    for (size_t from = 0; from < cells.size(); ++from) {
        Cells tail(cells.size() - from);
        line.read(from, cells.size(), tail.data());
        for (size_t i = from; i < cells.size(); ++i)
            QVERIFY2(same(tail[i - from], cells[i]), qPrintable(QStringLiteral("cell %1 from %2").arg(i).arg(from)));
    }
}

} // namespace

Q_DECLARE_METATYPE(Cells)

class TstTerminalLine : public QObject {
    Q_OBJECT
private slots:
    void keepsCells_data();
    void keepsCells();
    void popAndPushBack();
    void reusedStorageKeepsNothing();
};

void TstTerminalLine::keepsCells_data()
{
    QTest::addColumn<Cells>("cells");
    QTest::newRow("empty") << Cells {};
    QTest::newRow("text in one pen") << Cells {cell('a'), cell('b'), cell(' '), cell('c')};

    VTermScreenCell bold = cell('B');
    bold.attrs.bold = 1;
    VTermScreenCell underlined = cell('U');
    underlined.attrs.underline = 3;
    VTermScreenCell reversed = cell(0);
    reversed.attrs.reverse = 1;
    QTest::newRow("pens change and come back")
        << Cells {cell('a'), bold, bold, withColours(cell('c'), 1, 200), withColours(cell('d'), 1, 200),
                  underlined, cell('e'), reversed, cell('f')};

    Cells wide {cell(0x4E00, 2), cell(0xFFFFFFFFu), cell('x'), cell(0x1F600, 2), cell(0xFFFFFFFFu)};
    QTest::newRow("wide characters") << wide;

    VTermScreenCell combined = cell('e');
    combined.chars[1] = 0x301;
    VTermScreenCell several = cell(0x1F44D, 2);
    several.chars[1] = 0x1F3FD;
    several.chars[2] = 0x200D;
    QTest::newRow("combining marks") << Cells {cell('a'), combined, several, cell(0xFFFFFFFFu), cell('z')};

    // Values outside Unicode, among them the one the packing uses itself.
    QTest::newRow("values outside Unicode")
        << Cells {cell(0x110000), cell(0x1FFFFF), cell(0x7FFFFFFF), cell(0x1FFFFE), cell(0xFFFFFFFFu, 2)};

    QTest::newRow("values outside Unicode, wide")
        << Cells {cell(0x110000), cell(0x1FFFFF, 2), cell(0xFFFFFFFFu, 2), cell(0xFFFFFFFFu), cell('a')};

    // A wide character written over the right half of another: libvterm
    // gives the first right half the width of a wide cell.
    QTest::newRow("right half before a right half")
        << Cells {cell(0x4E00, 2), cell(0xFFFFFFFFu, 2), cell(0xFFFFFFFFu), cell('a')};

    // Rows long enough to be packed several cells at a time, with what is
    // not plain at every place within a group of cells.
    Cells mixed;
    for (int i = 0; mixed.size() < 41; ++i) {
        if (i % 3 == 1) {
            mixed.push_back(cell(0x4E00 + uint32_t(i), 2));
            mixed.push_back(cell(0xFFFFFFFFu));
        } else {
            mixed.push_back(cell('a' + uint32_t(i % 26)));
        }
    }
    QTest::newRow("long row of mixed widths") << mixed;
    // Wide characters at 1, 5, 9, ... (mod 4: 1), their right halves at 2
    // mod 4, narrow ones at 0 and 3 mod 4.
    // Values the packing cannot hold in a word, among them some of 2^31 and
    // more.
    const std::pair<size_t, uint32_t> unpackable[] {
        {29, 0x1FFFFFu}, {31, 0x7FFFFFFFu}, {32, 0x80000000u}, {36, 0xFFFFFFFEu}};
    for (const auto &[at, value] : unpackable) {
        Cells outside = mixed;
        outside[at] = cell(value, mixed[at].width);
        QTest::addRow("long row, %x at %zu", value, at) << outside;
    }
    Cells halves = mixed;
    halves[30] = cell(0xFFFFFFFFu, 2);
    halves[31] = cell(0xFFFFFFFFu);
    QTest::newRow("long row, right half before a right half") << halves;

    // What follows a zero or the right half is left over from earlier rows.
    VTermScreenCell staleBlank = cell(0);
    staleBlank.chars[1] = 'q';
    VTermScreenCell staleHalf = cell(0xFFFFFFFFu);
    staleHalf.chars[1] = 'r';
    QTest::newRow("stale characters after the end")
        << Cells {cell(0x4E00, 2), staleHalf, staleBlank, cell(0, 2), cell('w')};
}

void TstTerminalLine::keepsCells()
{
    QFETCH(Cells, cells);
    TerminalLine assigned;
    assigned.assign(cells.data(), cells.data() + cells.size());
    compareRead(assigned, cells);

    TerminalLine pushed;
    for (const VTermScreenCell &c : cells)
        pushed.push_back(c);
    compareRead(pushed, cells);
    if (!cells.empty())
        QVERIFY(same(pushed.back(), cells.back()));

    // As characters and pen runs, where libvterm would give the row so: one
    // character per cell, wide exactly before a right half. Every cell
    // starts a run, which also splits runs of one pen.
    std::vector<uint32_t> chars;
    std::vector<VTermScreenPenRun> runs;
    for (size_t i = 0; i < cells.size(); ++i) {
        const VTermScreenCell &c = cells[i];
        const bool beforeHalf = i + 1 < cells.size() && cells[i + 1].chars[0] == 0xFFFFFFFFu;
        const bool one = c.chars[0] == 0 || c.chars[0] == 0xFFFFFFFFu || c.chars[1] == 0;
        if (!one || c.width != (beforeHalf ? 2 : 1))
            return;
        chars.push_back(c.chars[0]);
        runs.push_back({int(i), c.attrs, c.fg, c.bg});
    }
    TerminalLine fromRuns;
    fromRuns.assign(chars.data(), chars.size(), runs.data(), runs.size());
    compareRead(fromRuns, cells);
}

void TstTerminalLine::popAndPushBack()
{
    VTermScreenCell combined = cell('e');
    combined.chars[1] = 0x301;
    VTermScreenCell bold = cell('b');
    bold.attrs.bold = 1;
    const Cells cells {cell('a'), bold, combined, withColours(cell('c'), 3, 4), cell(0x4E00, 2), cell(0xFFFFFFFFu)};
    TerminalLine line;
    line.assign(cells.data(), cells.data() + cells.size());
    for (size_t keep = cells.size(); keep-- > 0;) {
        line.pop_back();
        compareRead(line, Cells(cells.begin(), cells.begin() + ptrdiff_t(keep)));
    }
    line.pop_back(); // on an empty row: nothing
    QVERIFY(line.empty());
    Cells again = cells;
    again[2].chars[1] = 0x308;
    for (const VTermScreenCell &c : again)
        line.push_back(c);
    compareRead(line, again);
}

// The scrollback hands the oldest row's storage to the newest.
void TstTerminalLine::reusedStorageKeepsNothing()
{
    VTermScreenCell combined = cell('e');
    combined.chars[1] = 0x301;
    const Cells old {withColours(cell('o'), 9, 9), combined, cell('l'), cell('d')};
    TerminalLine line;
    line.assign(old.data(), old.data() + old.size());
    const Cells fresh {cell('n'), cell('e'), cell('w')};
    line.assign(fresh.data(), fresh.data() + fresh.size());
    compareRead(line, fresh);
    QVERIFY(line.capacity() >= old.size());
    line.clear();
    QVERIFY(line.empty());
}

QTEST_APPLESS_MAIN(TstTerminalLine)
#include "tst_terminal_line.moc"

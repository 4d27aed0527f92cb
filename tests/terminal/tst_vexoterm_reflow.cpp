// VexoTerm's reflow: lines rewrap on a width change, on the screen and in
// the scrollback, and come back as they were when the width does.

#include "vexoterm_fixture.h"

#include "TestEnvironment.h"
#include "terminal/VexoTermReflow.h"

namespace {

// Every row, scrollback first, without the empty rows at the end.
QStringList allRows(const TestTerm &term)
{
    QStringList rows;
    const int total = term.scrollbackLength() + term.terminalRows();
    for (int r = 0; r < total; ++r)
        rows << term.rowText(r);
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

QByteArray letters(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char('A' + i % 26);
    return out;
}

// Scrollback rows of `width` cells holding the given texts; a leading '+'
// marks a row that continues the one before it.
std::deque<TerminalLine> storedRows(const QStringList &texts, int width)
{
    std::deque<TerminalLine> rows;
    for (QString text : texts) {
        TerminalLine row;
        row.continuation = text.startsWith(QLatin1Char('+'));
        if (row.continuation)
            text.remove(0, 1);
        for (const QChar c : text) {
            VTermScreenCell cell = VexoTermCell::blank();
            cell.chars[0] = c == QLatin1Char('_') ? 0 : c.unicode();
            const bool wide = c.unicode() >= 0x3000;
            if (wide)
                cell.width = 2;
            row.push_back(cell);
            if (wide) {
                cell = VexoTermCell::blank();
                cell.chars[0] = 0xFFFFFFFFu; // its right half
                row.push_back(cell);
            }
        }
        row.width = width;
        rows.push_back(row);
    }
    return rows;
}

QStringList texts(const std::deque<TerminalLine> &rows)
{
    QStringList out;
    for (const TerminalLine &row : rows) {
        QString text = row.continuation ? QStringLiteral("+") : QString();
        for (size_t i = 0; i < row.size(); ++i) {
            const VTermScreenCell cell = row[i];
            if (cell.chars[0] != 0xFFFFFFFFu)
                text += cell.chars[0] ? QChar(char16_t(cell.chars[0])) : QLatin1Char('_');
        }
        out << text;
    }
    return out;
}

} // namespace

class TestVexoTermReflow : public QObject {
    Q_OBJECT
private slots:
    void rewrapRows_data();
    void rewrapRows();
    void narrowAndWidenRestoresLines_data();
    void narrowAndWidenRestoresLines();
    void cursorStaysOnItsCharacter_data();
    void cursorStaysOnItsCharacter();
    void lineTallerThanTheScreenKeepsItsText();
    void alternateScreenIsNotReflowed();
    void scrollbackCapHoldsAfterNarrowing();
    void scrolledBackViewKeepsItsLine();
    void selectionClearedOnWidthChangeOnly();
};

// The pure rewrap of stored rows: '_' is an erased cell, '+' a row that
// continues the row before it.
void TestVexoTermReflow::rewrapRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("short lines stay") << QStringList {"ab", "", "cd"} << 10 << 4
                                      << QStringList {"ab", "", "cd"};
    QTest::newRow("wrapped line joins") << QStringList {"abcd", "+ef"} << 4 << 8
                                        << QStringList {"abcdef"};
    QTest::newRow("long row splits") << QStringList {"abcdefghij"} << 10 << 4
                                     << QStringList {"abcd", "+efgh", "+ij"};
    QTest::newRow("erased end of a wrapped row is kept")
        << QStringList {"ab", "+cd"} << 4 << 8 << QStringList {"ab__cd"};
    QTest::newRow("lines stay apart") << QStringList {"abcd", "+e", "fgh"} << 4 << 3
                                      << QStringList {"abc", "+de", "fgh"};
    // An ideograph takes two cells.
    QTest::newRow("wide character never split") << QStringList {u"abc\u65E5d"_qs} << 6 << 4
                                                << QStringList {"abc", u"+\u65E5d"_qs};
    QTest::newRow("blank left by a wrapped wide character dropped")
        << QStringList {"abc", u"+\u65E5d"_qs} << 4 << 8 << QStringList {u"abc\u65E5d"_qs};
    QTest::newRow("head of a line cut off by the cap") << QStringList {"+cd", "+ef"} << 2 << 4
                                                       << QStringList {"+cdef"};
}

void TestVexoTermReflow::rewrapRows()
{
    QFETCH(QStringList, rows);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(QStringList, expected);
    std::deque<TerminalLine> stored = storedRows(rows, width);
    VexoTermReflow::rewrap(stored, columns);
    QCOMPARE(texts(stored), expected);
    // Back at the first width, rows that were full come back as they were.
    VexoTermReflow::rewrap(stored, width);
    std::deque<TerminalLine> again = storedRows(rows, width);
    VexoTermReflow::rewrap(again, width);
    QCOMPARE(texts(stored), texts(again));
}

void TestVexoTermReflow::narrowAndWidenRestoresLines_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("wide");
    QTest::addColumn<int>("narrow");
    QTest::addColumn<QStringList>("narrowRows");

    QTest::newRow("plain line") << letters(26) << 30 << 10
                                << QStringList {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ"};
    QTest::newRow("longer than two widths")
        << letters(50) + "\r\nnext" << 60 << 20
        << QStringList {letters(20), letters(40).mid(20), letters(50).mid(40), "next"};
    // 8 letters and two ideographs fill 12 columns; at 9 the first
    // ideograph cannot start in the last column and opens the next row.
    QTest::newRow("wide characters at the edge")
        << QByteArray("abcdefgh\xE6\x97\xA5\xE6\x9C\xAC") << 20 << 9
        << QStringList {"abcdefgh", QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC")};
    QTest::newRow("wide characters wrapped at the first width")
        << QByteArray("abcdefghi\xE6\x97\xA5xy") << 10 << 13
        << QStringList {QString::fromUtf8("abcdefghi\xE6\x97\xA5xy")};
    // Six rows: most of the output is in the scrollback when it rewraps.
    QTest::newRow("lines in the scrollback")
        << letters(25) + "\r\n" + letters(12) + "\r\n" + numberedLines(8) + letters(23) << 30 << 10
        << QStringList {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXY", "ABCDEFGHIJ", "KL",
                        "line0", "line1", "line2", "line3", "line4", "line5", "line6", "line7",
                        "ABCDEFGHIJ", "KLMNOPQRST", "UVW"};
    // The part on the screen rewraps apart from the part in the scrollback
    // (libvterm reflows its screen alone): a short row between them, no
    // text lost, and widened again it comes back.
    QTest::newRow("a line across the screen's top")
        << letters(100) << 10 << 7
        << QStringList {"ABCDEFG", "HIJKLMN", "OPQRSTU", "VWXYZAB", "CDEFGHI", "JKLMNOP",
                        "QRSTUVW", "XYZABCD", "EFGH", "IJKLMNO", "PQRSTUV", "WXYZABC",
                        "DEFGHIJ", "KLMNOPQ", "RSTUV"};
}

void TestVexoTermReflow::narrowAndWidenRestoresLines()
{
    QFETCH(QByteArray, output);
    QFETCH(int, wide);
    QFETCH(int, narrow);
    QFETCH(QStringList, narrowRows);
    TestTerm term;
    term.resizeCells(wide, 6);
    term.feed(output);
    const QStringList original = allRows(term);

    term.resizeCells(narrow, 6);
    QCOMPARE(term.terminalColumns(), narrow);
    QCOMPARE(allRows(term), narrowRows);

    term.resizeCells(wide, 6);
    QCOMPARE(allRows(term), original);
}

// Typing after the resize lands where it would have before it.
void TestVexoTermReflow::cursorStaysOnItsCharacter_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("wide");
    QTest::addColumn<int>("narrow");
    QTest::addColumn<QStringList>("typedNarrow");
    QTest::addColumn<QStringList>("typedWide");

    QTest::newRow("inside a line") << QByteArray("hello world\x1b[5D") << 30 << 8
                                   << QStringList {"hello Xo", "rld"} << QStringList {"hello Xorld"};
    QTest::newRow("at the end of a wrapped line") << letters(14) << 10 << 6
                                                  << QStringList {"ABCDEF", "GHIJKL", "MNX"}
                                                  << QStringList {letters(10), "KLMNX"};
    QTest::newRow("after a wide character at the edge")
        << QByteArray("abcdefgh\xE6\x97\xA5") << 10 << 9
        << QStringList {"abcdefgh", QString::fromUtf8("\xE6\x97\xA5X")}
        << QStringList {QString::fromUtf8("abcdefgh\xE6\x97\xA5"), "X"};
}

void TestVexoTermReflow::cursorStaysOnItsCharacter()
{
    QFETCH(QByteArray, output);
    QFETCH(int, wide);
    QFETCH(int, narrow);
    QFETCH(QStringList, typedNarrow);
    QFETCH(QStringList, typedWide);
    TestTerm term;
    term.resizeCells(wide, 6);
    term.feed(output);
    term.resizeCells(narrow, 6);
    term.feed("X");
    QCOMPARE(allRows(term), typedNarrow);
    term.resizeCells(wide, 6);
    QCOMPARE(allRows(term), typedWide);
}

// A full-screen program redraws for the new size itself; the primary
// screen behind it is rewrapped.
// Its first rows go to the scrollback and come back rewrapped into the room
// left at the top. The part on the screen is a line of its own from then on
// (widened again, it rewraps apart from the part in the scrollback), but no
// text is lost.
void TestVexoTermReflow::lineTallerThanTheScreenKeepsItsText()
{
    TestTerm term;
    term.resizeCells(10, 6);
    term.feed(letters(55));
    term.resizeCells(4, 6);
    QCOMPARE(allRows(term), (QStringList {"ABCD", "EFGH", "IJKL", "MNOP", "QRST", "UVWX", "YZAB",
                                          "CDEF", "GHIJ", "KLMN", "OPQR", "STUV", "WXYZ", "ABC"}));
    term.feed("x");
    QCOMPARE(term.rowText(term.scrollbackLength() + term.terminalRows() - 1), QStringLiteral("ABCx"));

    term.resizeCells(10, 6);
    QCOMPARE(allRows(term).join(QString()), QString::fromLatin1(letters(55) + "x"));

    // Scrolled into the scrollback and rewrapped again, the two parts stay
    // two lines, with no blanks put between them.
    term.feed(QByteArray(6, '\n'));
    term.resizeCells(8, 6);
    term.resizeCells(10, 6);
    QCOMPARE(allRows(term).join(QString()), QString::fromLatin1(letters(55) + "x"));
}

void TestVexoTermReflow::alternateScreenIsNotReflowed()
{
    TestTerm term;
    term.resizeCells(30, 6);
    term.feed(letters(26));
    term.feed("\x1b[?1049h\x1b[H" + letters(20));
    const int altColumns = term.terminalColumns();
    QCOMPARE(term.rowText(0), QString::fromLatin1(letters(20)));

    term.resize(10 * term.cellSize().width(), term.height());
    QCOMPARE(term.terminalColumns(), 10);
    QCOMPARE(term.rowText(0), QString::fromLatin1(letters(10)));
    QCOMPARE(term.rowText(1), QString());

    term.resize(altColumns * term.cellSize().width(), term.height());
    term.feed("\x1b[?1049l");
    QCOMPARE(allRows(term), QStringList {QString::fromLatin1(letters(26))});
    QCOMPARE(term.scrollbackLength(), 0);
}

void TestVexoTermReflow::scrollbackCapHoldsAfterNarrowing()
{
    TestTerm term;
    term.configure([](TerminalConfig &c) { c.maxScrollback = 10; });
    term.resizeCells(30, 6);
    for (int i = 0; i < 20; ++i)
        term.feed(QByteArray::number(i % 10).repeated(25) + "\r\n");
    QCOMPARE(term.scrollbackLength(), 10);

    term.resizeCells(10, 6);
    QCOMPARE(term.scrollbackLength(), 10);
    QCOMPARE(term.verticalScrollBar()->maximum(), 10);
    // The newest text stays: the last line's rows end the screen.
    const QStringList rows = allRows(term);
    QCOMPARE(rows.mid(rows.size() - 3), (QStringList {"9999999999", "9999999999", "99999"}));
}

void TestVexoTermReflow::scrolledBackViewKeepsItsLine()
{
    TestTerm term;
    term.resizeCells(30, 6);
    for (int i = 0; i < 30; ++i)
        term.feed("line" + QByteArray::number(i) + " " + letters(20) + "\r\n");
    term.scrollToBottom();
    term.scrollUp(12);
    QScrollBar *bar = term.verticalScrollBar();
    const QString top = term.rowText(bar->value());
    QVERIFY(top.startsWith(QLatin1String("line")));

    term.resizeCells(12, 6);
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(term.rowText(bar->value()), top.left(12));

    term.scrollToBottom();
    term.resizeCells(30, 6);
    QCOMPARE(bar->value(), bar->maximum());
}

// The selected text moves on a width change: the selection is cleared
// rather than left over other text. A height change moves nothing.
void TestVexoTermReflow::selectionClearedOnWidthChangeOnly()
{
    TestTerm term;
    term.resizeCells(30, 6);
    term.feed(numberedLines(3) + letters(26));
    term.selectAll();
    QVERIFY(term.selectionStart().isValid());

    term.resizeCells(30, 8);
    QVERIFY(term.selectionStart().isValid());
    QVERIFY(term.selectedText().contains(QLatin1String("line1")));

    term.resizeCells(12, 8);
    QVERIFY(!term.selectionStart().isValid());
    QCOMPARE(term.selectedText(), QString());
}

QUORVEL_TEST_MAIN(TestVexoTermReflow)
#include "tst_vexoterm_reflow.moc"

// VexoTerm's emulator bridge: scrollback, alternate screen, view position,
// working-directory reports, title, the output path and start().

#include "vexoterm_fixture.h"

#include "TestEnvironment.h"

#include <QSignalSpy>

// Tests share no state: a test builds its own widget, pushes bytes in with feed() and reads the
// result back through rowText(), the scroll bar or a signal. TestTerm puts a fake pty behind the
// widget; realChildSeesTerminal() uses a plain VexoTerm and a real shell instead.
class TestVexoTermCore : public QObject {
    Q_OBJECT
private slots:
    void scrollbackCapKeepsNewest_data();
    void scrollbackCapKeepsNewest();
    void alternateScreenKeepsNoScrollback();
    void scrolledBackViewStays_data();
    void scrolledBackViewStays();
    void atBottomFollowsOutput();
    void floodLeavesScrollBarCurrent();
    void scrollBarPaintsOnlyWhenItChanges_data();
    void scrollBarPaintsOnlyWhenItChanges();
    void rowTextOfCharacters_data();
    void rowTextOfCharacters();
    void workingDirectoryReport_data();
    void workingDirectoryReport();
    void titleProperty_data();
    void titleProperty();
    void answersReachTheChild();
    void startWithEmptyProgramReplacesProcess();
    void setConfigRebuildsImage();
    void shrinkAndGrowReturnsLines();
    void realChildSeesTerminal();
};

// The screen has 10 rows, so 200 lines push 191 off and a cap of 5 keeps 5; 30 lines push 21, one
// more than a cap of 20; 40 lines push 31, which fits under 1000. With a cap of 0 nothing is kept
// and the bar has no range.
void TestVexoTermCore::scrollbackCapKeepsNewest_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("lines");
    QTest::newRow("far beyond the cap") << 5 << 200;
    QTest::newRow("one beyond the cap") << 20 << 30;
    QTest::newRow("below the cap") << 1000 << 40;
    QTest::newRow("no scrollback") << 0 << 30;
}

// Rows are numbered from the oldest kept scrollback line, and the screen follows directly after
// the scrollback. The first and last kept lines and the first screen line together show that the
// oldest lines were dropped and that no line is lost at the border.
void TestVexoTermCore::scrollbackCapKeepsNewest()
{
    QFETCH(int, cap);
    QFETCH(int, lines);
    TestTerm term;
    term.configure([&](TerminalConfig &c) { c.maxScrollback = cap; });
    term.resizeCells(40, 10);
    QCOMPARE(term.terminalRows(), 10);

    term.feed(numberedLines(lines));
    // The cursor ends on an empty last row: lines - 9 lines scrolled off.
    const int pushed = lines - 9;
    // With cap 20 and 30 lines, pushed is 21 and kept is 20: row 0 is line1, row 19 is line20 and
    // row 20, the top of the screen, is line21.
    const int kept = std::min(cap, pushed);
    QCOMPARE(term.scrollbackLength(), kept);
    QCOMPARE(term.verticalScrollBar()->maximum(), kept);
    // With nothing kept, kept - 1 would be row -1, so the scrollback rows are checked only when
    // there are some.
    if (kept > 0) {
        QCOMPARE(term.rowText(0), QStringLiteral("line%1").arg(pushed - kept));
        QCOMPARE(term.rowText(kept - 1), QStringLiteral("line%1").arg(pushed - 1));
    }
    QCOMPARE(term.rowText(kept), QStringLiteral("line%1").arg(pushed));
}

// Programs on the alternate screen redraw it themselves, so their lines must not mix with the
// shell's history. While it is active the scroll bar disappears and the grid takes over its width;
// leaving it must restore the bar, the columns and the untouched scrollback.
void TestVexoTermCore::alternateScreenKeepsNoScrollback()
{
    TestTerm term;
    term.resizeCells(40, 10);
    term.show();
    term.feed(numberedLines(15));
    const int before = term.scrollbackLength();
    // 15 lines on 10 rows, with the cursor on an empty last row, scroll 15 - 9 = 6 lines off.
    QCOMPARE(before, 6);
    const int columns = term.terminalColumns();
    const int barWidth = term.verticalScrollBar()->sizeHint().width();

    term.feed("\x1b[?1049h");
    QVERIFY(term.verticalScrollBar()->isHidden());
    QCOMPARE(term.terminalColumns(), (term.width()) / term.cellSize().width());
    // The same width worked out from the old grid: the former columns plus the space the bar gave
    // up. It fails if the grid keeps its old column count although the bar is gone.
    QCOMPARE(term.terminalColumns(), (columns * term.cellSize().width() + barWidth) / term.cellSize().width());
    // On the normal screen these 50 lines would have pushed 41 into the scrollback.
    term.feed(numberedLines(50, "alt"));
    QCOMPARE(term.scrollbackLength(), before);

    term.feed("\x1b[?1049l");
    QVERIFY(!term.verticalScrollBar()->isHidden());
    QCOMPARE(term.terminalColumns(), columns);
    QCOMPARE(term.scrollbackLength(), before);
    // The six kept lines are line0 to line5, so the newest one is still from before the switch and
    // not an "alt" line.
    QCOMPARE(term.rowText(before - 1), QStringLiteral("line5"));
}

// The two cases need different handling. Below the cap new lines are appended, so the same scroll
// value keeps showing the same text; at the cap old lines drop out at the top and the value has to
// move down with them.
void TestVexoTermCore::scrolledBackViewStays_data()
{
    QTest::addColumn<int>("cap");
    QTest::newRow("scrollback below its cap") << 1000;
    QTest::newRow("scrollback at its cap") << 30;
}

// 50 lines push 41. With cap 1000 the view starts at row 36, line36, and stays there while the
// maximum grows to 44. With cap 30 it starts at row 25, also line36; three more lines evict three
// old ones, so line36 is now row 22.
void TestVexoTermCore::scrolledBackViewStays()
{
    QFETCH(int, cap);
    TestTerm term;
    term.configure([&](TerminalConfig &c) { c.maxScrollback = cap; });
    term.resizeCells(40, 10);
    term.feed(numberedLines(50));
    term.scrollUp(5);
    QScrollBar *bar = term.verticalScrollBar();
    const int top = bar->value();
    QCOMPARE(top, bar->maximum() - 5);
    const QString topText = term.rowText(top);

    term.feed(numberedLines(3, "more"));
    // Guards against a view that jumped to the end, which is what following the output would do.
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(term.rowText(bar->value()), topText);
}

// Scrolling up stops the view from following, and scrollToBottom() has to turn following on again,
// not merely move the bar once. The seven lines fed afterwards tell the two apart.
void TestVexoTermCore::atBottomFollowsOutput()
{
    TestTerm term;
    term.resizeCells(40, 10);
    term.feed(numberedLines(50));
    QScrollBar *bar = term.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    term.scrollUp(3);
    term.scrollToBottom();
    term.feed(numberedLines(7));
    QCOMPARE(bar->value(), bar->maximum());
    // The bar's value is the number of the top visible row, so at the bottom it equals the length
    // of the scrollback.
    QCOMPARE(bar->value(), term.scrollbackLength());
}

// During a flood the scroll bar's repaints wait for the paced frame; once
// the output stops it must paint again and show the whole scrollback.
void TestVexoTermCore::floodLeavesScrollBarCurrent()
{
    TestTerm term;
    term.resizeCells(40, 10);
    term.show();
    // Paint events come only once the window is exposed, and the pacing tested here depends on
    // them.
    QVERIFY(QTest::qWaitForWindowExposed(&term));
    const QByteArray text = numberedLines(3000);
    // Feeding in blocks imitates a series of reads from a child; the blocks may cut a line
    // anywhere.
    for (qsizetype at = 0; at < text.size(); at += 4096)
        term.feed(text.mid(at, 4096));
    QScrollBar *bar = term.verticalScrollBar();
    QCOMPARE(bar->maximum(), term.scrollbackLength());
    QCOMPARE(bar->value(), bar->maximum());
    // Updates may still be off right after the last block, so this polls until the paced frame has
    // turned them on again. Range and value, checked just before, must be right without waiting.
    QTRY_VERIFY(bar->updatesEnabled());
    // 3000 lines push 3000 - 9 = 2991, so the newest line in the scrollback is line2990, whatever
    // the cap.
    QCOMPARE(term.rowText(term.scrollbackLength() - 1), QStringLiteral("line2990"));
}

namespace {

// Counts the paint events of the object it is installed on. Returning false lets the event go on
// to the widget, which therefore paints as usual.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// An empty lastRow stands for output that ends with a line break. The scrollback is capped at 50
// and full, so unless it is cleared first, even 300 new lines leave range and value alone. The
// "tail" rows end without a break and show that the sequence before it was consumed.
void TestVexoTermCore::scrollBarPaintsOnlyWhenItChanges_data()
{
    QTest::addColumn<bool>("clearFirst"); // the scrollback emptied before the output
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lastRow"); // of the screen afterwards, where the output ends
    QTest::newRow("lines into a full scrollback") << false << numberedLines(300, "more") << QString();
    QTest::newRow("title") << false << QByteArray("\x1b]2;a title\x07tail") << QStringLiteral("tail");
    QTest::newRow("cursor hidden") << false << QByteArray("\x1b[?25ltail") << QStringLiteral("tail");
    // The cursor goes home, the screen is erased, and the cursor moves to row 10, so that "tail"
    // lands on the last row as in the other cases.
    QTest::newRow("screen redrawn") << false << QByteArray("\x1b[H\x1b[2J\x1b[10Htail") << QStringLiteral("tail");
    QTest::newRow("ED 3 keeps the scrollback") << false << QByteArray("\x1b[3Jtail") << QStringLiteral("tail");
    QTest::newRow("lines into a growing scrollback") << true << numberedLines(300, "more") << QString();
}

// Output repaints the text, not the scroll bar: the bar paints only when
// its range or value changed, and then at most once per frame.
void TestVexoTermCore::scrollBarPaintsOnlyWhenItChanges()
{
    QFETCH(bool, clearFirst);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lastRow);
    TestTerm term;
    term.configure([](TerminalConfig &c) { c.maxScrollback = 50; });
    term.resizeCells(40, 10);
    QVERIFY(QTest::qWaitForWindowExposed(&term));
    term.feed(numberedLines(200));
    QScrollBar *bar = term.verticalScrollBar();
    QTRY_VERIFY(bar->updatesEnabled());
    // 200 lines push 191, well over the cap of 50. The scrollback is therefore full before
    // anything is counted.
    QCOMPARE(term.scrollbackLength(), 50);
    if (clearFirst)
        term.clearScrollback();
    PaintCounter barPaints;
    PaintCounter termPaints;
    bar->installEventFilter(&barPaints);
    term.installEventFilter(&termPaints);
    // Whatever the set-up left to paint is painted before counting.
    term.feed("x\r");
    QTRY_VERIFY(termPaints.paints > 0);
    // Paints still queued for the bar are delivered here, before the counters are set to zero;
    // otherwise they would be charged to the output under test.
    QCoreApplication::processEvents();
    barPaints.paints = 0;
    termPaints.paints = 0;

    const int maximum = bar->maximum();
    for (qsizetype at = 0; at < bytes.size(); at += 512)
        term.feed(bytes.mid(at, 512));
    const QString expected = lastRow.isEmpty() ? QStringLiteral("more299") : lastRow;
    // After a final line break the cursor sits on an empty row 9 and the last text is in row 8;
    // without one the text is in row 9 itself.
    const int lastScreenRow = term.scrollbackLength() + (lastRow.isEmpty() ? 8 : 9);
    QCOMPARE(term.rowText(lastScreenRow), expected);
    QTRY_VERIFY(termPaints.paints > 0);
    QTRY_VERIFY(bar->updatesEnabled());
    QCoreApplication::processEvents();
    // The maximum moves only in the clearFirst case, from 0 up to 50. There the bar must paint,
    // but no more often than the terminal; in the other cases it must not paint at all.
    if (bar->maximum() != maximum) {
        QVERIFY(clearFirst);
        QVERIFY(barPaints.paints > 0);
        QVERIFY(barPaints.paints <= termPaints.paints);
    } else {
        QVERIFY(!clearFirst);
        QCOMPARE(barPaints.paints, 0);
    }
}

// The five steps right in "erased cells between" leave cells without a character, which must read
// back as spaces. A wide character covers two cells but appears once in the text, a combining mark
// shares the cell of its base letter, and characters beyond the BMP need two QChars.
void TestVexoTermCore::rowTextOfCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii, trailing spaces dropped") << QByteArray("a b  ") << QStringLiteral("a b");
    QTest::newRow("erased cells between") << QByteArray("x\x1b[5Cy") << QStringLiteral("x     y");
    QTest::newRow("wide characters") << QByteArray("\xe6\xbc\xa2\xe5\xad\x97!") << QStringLiteral(u"\u6f22\u5b57!");
    QTest::newRow("combining mark") << QByteArray("e\xcc\x81x") << QStringLiteral(u"e\u0301x");
    QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x98\x80.\xf0\x90\x8c\xb0")
                                    << QStringLiteral(u"\U0001F600.\U00010330");
}

// The text read back from the screen and, once scrolled off, from the
// scrollback.
void TestVexoTermCore::rowTextOfCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TestTerm term;
    term.resizeCells(20, 3);
    term.feed(bytes);
    QCOMPARE(term.rowText(0), text);
    // The cursor starts in row 0 of 3: two line feeds take it to the last row and the third
    // scrolls exactly one line off. Row 0 is then the same text, now read from the scrollback.
    term.feed("\r\n\r\n\r\n");
    QCOMPARE(term.scrollbackLength(), 1);
    QCOMPARE(term.rowText(0), text);
}

// The bytes of chunks arrive as separate reads, and emitted is the full list of signals expected.
// An unchanged folder is not announced again, an empty report or another OSC number announces
// nothing, and both BEL and ESC backslash end a report.
void TestVexoTermCore::workingDirectoryReport_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("file URL with host, BEL")
        << QList<QByteArray> {"\x1b]7;file://host/home/user\a"} << QStringList {"/home/user"};
    QTest::newRow("same report twice emits once")
        << QList<QByteArray> {"\x1b]7;file://host/home/user\a", "\x1b]7;file://host/home/user\a"}
        << QStringList {"/home/user"};
    QTest::newRow("two folders")
        << QList<QByteArray> {"\x1b]7;file://host/a\a", "\x1b]7;file://host/b\x1b\\"}
        << QStringList {"/a", "/b"};
    QTest::newRow("file URL without host")
        << QList<QByteArray> {"\x1b]7;file:///srv/data\a"} << QStringList {"/srv/data"};
    QTest::newRow("percent-encoded path")
        << QList<QByteArray> {"\x1b]7;file://host/home/my%20dir\a"} << QStringList {"/home/my dir"};
    QTest::newRow("split across reads")
        << QList<QByteArray> {"\x1b]7;file://host/ho", "me/us", "er\a"} << QStringList {"/home/user"};
    QTest::newRow("plain path, trailing separators trimmed")
        << QList<QByteArray> {"\x1b]7;/srv/plain; \n;\a"} << QStringList {"/srv/plain"};
    QTest::newRow("empty report") << QList<QByteArray> {"\x1b]7;\a"} << QStringList {};
    QTest::newRow("other command ignored")
        << QList<QByteArray> {"\x1b]8;;file://host/x\a"} << QStringList {};
}

void TestVexoTermCore::workingDirectoryReport()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, emitted);
    TestTerm term;
    QSignalSpy spy(&term, &VexoTerm::cwdChanged);
    for (const QByteArray &chunk : chunks)
        term.feed(chunk);
    // The whole list is compared, so a surplus or repeated signal fails as surely as a missing
    // one.
    QStringList got;
    for (const QList<QVariant> &args : spy)
        got << args.at(0).toString();
    QCOMPARE(got, emitted);
}

// OSC 0 and OSC 2 both set the title. The split case needs the parser to keep a half-received
// sequence between two calls.
void TestVexoTermCore::titleProperty_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("title");
    QTest::newRow("OSC 2") << QList<QByteArray> {"\x1b]2;build: ok\a"} << QStringLiteral("build: ok");
    QTest::newRow("OSC 0, UTF-8")
        << QList<QByteArray> {"\x1b]0;caf\xc3\xa9\x1b\\"} << QStringLiteral(u"caf\u00e9");
    QTest::newRow("split across reads")
        << QList<QByteArray> {"\x1b]2;first ", "half\a"} << QStringLiteral("first half");
}

void TestVexoTermCore::titleProperty()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, title);
    TestTerm term;
    for (const QByteArray &chunk : chunks)
        term.feed(chunk);
    QCOMPARE(term.windowTitle(), title);
}

void TestVexoTermCore::answersReachTheChild()
{
    TestTerm term;
    term.resizeCells(40, 10);
    FakePty *pty = term.startFake();
    QVERIFY(pty);
    QCOMPARE(pty->startedWith, QSize(40, 10));
    term.feed("ab\x1b[6n");
    // After "ab" the cursor is in row 1, column 3, counted from 1. The answer to the position
    // query goes to the pty as if it had been typed.
    QCOMPARE(pty->written, QByteArray("\x1b[1;3R"));
}

// A start without a program fails, yet it still drops the running process and leaves a fresh pty
// that has not been started. Callers must not keep the old pty pointer across start().
void TestVexoTermCore::startWithEmptyProgramReplacesProcess()
{
    TestTerm term;
    FakePty *first = term.startFake();
    QVERIFY(first);
    QCOMPARE(first->startCount, 1);
    // Turns null when the object is destroyed, so the check after start() does not touch freed
    // memory. It also requires the old pty to be gone by the time start() returns.
    QPointer<FakePty> old(first);

    term.setProgram(QString());
    QVERIFY(!term.start());
    QVERIFY(old.isNull());
    QCOMPARE(term.created.size(), 2);
    FakePty *second = term.pty();
    QVERIFY(second);
    QCOMPARE(second->startCount, 0);
    // The replacement is wired: answers reach it.
    term.feed("\x1b[6n");
    QCOMPARE(second->written, QByteArray("\x1b[1;1R"));
    QVERIFY(!term.isRoot());
    QCOMPARE(term.foregroundProcessName(), QStringLiteral("fakesh"));
}

// Applying the very same configuration must still produce a new backing image, seen by its changed
// cache key, while the grid keeps its size.
void TestVexoTermCore::setConfigRebuildsImage()
{
    TestTerm term;
    term.resizeCells(30, 8);
    const qint64 before = term.backingImage().cacheKey();
    term.setConfig(term.config());
    QVERIFY(term.backingImage().cacheKey() != before);
    QCOMPARE(term.terminalColumns(), 30);
}

// Nine full lines and "last" fill all ten rows without scrolling. Shrinking to six rows moves the
// top four into the scrollback, and growing takes the same four back, so row 0 reads line0
// throughout.
void TestVexoTermCore::shrinkAndGrowReturnsLines()
{
    TestTerm term;
    term.resizeCells(40, 10);
    term.feed(numberedLines(9));
    term.feed("last");
    QCOMPARE(term.scrollbackLength(), 0);
    term.resizeCells(40, 6);
    QCOMPARE(term.scrollbackLength(), 4);
    QCOMPARE(term.rowText(0), QStringLiteral("line0"));
    term.resizeCells(40, 10);
    QCOMPARE(term.scrollbackLength(), 0);
    QCOMPARE(term.rowText(0), QStringLiteral("line0"));
    QCOMPARE(term.rowText(9), QStringLiteral("last"));
}

// A real child on a pseudo-terminal: environment, size and its output.
void TestVexoTermCore::realChildSeesTerminal()
{
    // The widget supplies TERM and COLORTERM only where the environment has none.
    qunsetenv("TERM");
    qunsetenv("COLORTERM");
    VexoTerm term;
    TerminalConfig c = term.config();
    c.enableLogging = false;
    term.setConfig(c);
    term.show();
    // The scroll bar's width is added on top of 40 cells, because the grid gets only what the bar
    // leaves.
    term.resize(40 * term.cellSize().width() + term.verticalScrollBar()->sizeHint().width(),
                10 * term.cellSize().height());
    QSignalSpy finished(&term, &VexoTerm::finished);
    term.setProgram(QStringLiteral("/bin/sh"));
    term.setArguments({QStringLiteral("-c"),
                       QStringLiteral("printf '%s %s ' \"$TERM\" \"$COLORTERM\"; stty size")});
    QVERIFY(term.start());
    // stty prints rows before columns, hence "10 40" for a grid of 40 columns and 10 rows. The
    // text arrives through the event loop, so the row is polled.
    QTRY_COMPARE(term.rowText(0), QStringLiteral("xterm-256color truecolor 10 40"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// below it.
QUORVEL_TEST_MAIN(TestVexoTermCore)
#include "tst_vexoterm_core.moc"

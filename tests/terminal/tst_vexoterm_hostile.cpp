// Output, sizes and keys that once crashed, hung or bloated VexoTerm: each
// row replays one reproducer and reads back what the widget shows after it.
// Any server a user logs into, or any file they print, can send these.

#include "vexoterm_fixture.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "terminal/VexoTermFallbackGlyphs.h"

namespace {

// A record tagged by kind, not a class per action, so that one test row can hold a mixed script.
// The builders below fill it by position, which ties them to the field order kind, bytes, columns,
// rows.
struct Step {
    enum Kind { Feed, Resize, ZoomIn, Type, Replay };
    Kind kind = Feed;
    QByteArray bytes; // Feed and Replay: output; Type: the key's text in UTF-8
    int columns = 0; // Resize; ZoomIn: how many times
    int rows = 0;
};

Step feed(const QByteArray &bytes) { return {Step::Feed, bytes}; }
Step resize(int columns, int rows) { return {Step::Resize, {}, columns, rows}; }
Step zoomIn(int times) { return {Step::ZoomIn, {}, times}; }
Step type(const QString &text) { return {Step::Type, text.toUtf8()}; }
Step replay(const QByteArray &bytes) { return {Step::Replay, bytes}; }

// Resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Where /proc is absent both readings are -1, so the growth computed from them is 0 and only
    // the checks on content still count.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report size 0, so the whole text is read first and then split, instead of
    // looping until atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   12345 kB", mid(6) drops the label, trimmed() the padding, and the first
        // piece left is 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// Lets QtTest store a list of steps as a column value; the macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestVexoTermHostile : public QObject {
    Q_OBJECT
private slots:
    void hostileSequences_data();
    void hostileSequences();
    void unterminatedStringsStayBounded_data();
    void unterminatedStringsStayBounded();
    void layoutTableStaysBounded_data();
    void layoutTableStaysBounded();
};

void TestVexoTermHostile::hostileSequences_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // "row N" (screen row, negative: from the bottom), "title", "cwd" or
    // "typed" (bytes the child received).
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("SGR with 17 parameters")
        << QList<Step> {feed("\x1b[38;2;255;0;0;48;2;0;0;255;1;3;4;9;53;7;5mX")} << "row 0"
        << QByteArray("X");
    QTest::newRow("CSI with 40 parameters and a 30-digit one")
        << QList<Step> {feed("\x1b[" + QByteArray("1;").repeated(40)
                             + "123456789012345678901234567890mX")}
        << "row 0" << QByteArray("X");
    // 2147483646 is one below the largest signed 32-bit integer, so adding it to a position of 2
    // or more would overflow. The moves have to stop at the screen's edge: the carriage return
    // then leads to "ok" at the start of the bottom row.
    QTest::newRow("cursor moved by 2^31 columns")
        << QList<Step> {feed("\x1b[2147483646a\x1b[2147483646e\rok")} << "row -1"
        << QByteArray("ok");
    QTest::newRow("OSC command of 20 digits")
        << QList<Step> {feed("\x1b]99999999999999999999;x\aok")} << "row 0" << QByteArray("ok");
    // The title's terminator, ESC backslash, is split over two reads with a DEL between its
    // halves. The DEL has to be ignored without forgetting the ESC, or the title would not end at
    // "x".
    QTest::newRow("ESC DEL ending a read inside a title")
        << QList<Step> {feed("\x1b]2;x\x1b\x7f"), feed("\\ok")} << "title" << QByteArray("x");
    // The length 18 is explicit because the bytes end in a NUL, which a plain C string constructor
    // would drop.
    QTest::newRow("ESC NUL ending a read inside a cwd report")
        << QList<Step> {feed(QByteArray("\x1b]7;file://h/tmp\x1b\0", 18)), feed("\\")} << "cwd"
        << QByteArray("/tmp");
    // The saved position, row 40 column 80, no longer exists on 10 rows. Restoring lands on the
    // last cell of the bottom row: "a" fills it and the rest wraps, so the bottom row reads
    // "bcdef". The literals are split because a digit after \x1b would extend the hex escape.
    QTest::newRow("cursor saved, screen shrunk, cursor restored")
        << QList<Step> {resize(80, 40), feed("\x1b[40;80H\x1b" "7"), resize(80, 10),
                        feed("\x1b" "8abcdef")}
        << "row -1" << QByteArray("bcdef");
    QTest::newRow("scroll region below a shrunk screen")
        << QList<Step> {resize(80, 30), feed("\x1b[20;24r"), resize(80, 10),
                        feed("\x1b[10;1H\nok")}
        << "row -1" << QByteArray("ok");
    QTest::newRow("C1 control as UTF-8 in insert mode")
        << QList<Step> {feed("\x1b[4h\xc2\x8f" "ab")} << "row 0" << QByteArray("ab");
    QTest::newRow("status request naming a byte above 0x7F")
        << QList<Step> {feed("\x1bP$q\xf5m\x1b\\ok")} << "row 0" << QByteArray("ok");
    // REP repeats the character printed before it. With none, here or after the reset below, it
    // must print nothing.
    QTest::newRow("REP as the first output") << QList<Step> {feed("\x1b[bok")} << "row 0"
                                             << QByteArray("ok");
    QTest::newRow("REP after a reset") << QList<Step> {feed("x\x1b" "c\x1b[3bok")} << "row 0"
                                       << QByteArray("ok");
    QTest::newRow("session log starting with REP")
        << QList<Step> {replay("\x1b[5bok")} << "row 0" << QByteArray("ok");
    QTest::newRow("wide character on a 1-column widget")
        << QList<Step> {resize(1, 5), feed("\xe6\x97\xa5")} << "row 0"
        << QByteArray("\xe6\x97\xa5");
    QTest::newRow("wide character after 607 zoom-ins")
        << QList<Step> {resize(120, 10), zoomIn(607), feed("\xe6\x97\xa5")} << "row 0"
        << QByteArray("\xe6\x97\xa5");
    QTest::newRow("wide character on a double-width line of 3 columns")
        << QList<Step> {resize(3, 5), feed("\x1b#6\xe6\x97\xa5ok")} << "row 0" << QByteArray("o");
    // This report and the next three carry a line feed, U+202E, U+0085 and U+2028, the last as raw
    // UTF-8 instead of percent-encoded. The expected empty cwd means that such a report is dropped
    // whole, not shortened to the part before the character.
    QTest::newRow("cwd report with a percent-encoded line feed")
        << QList<Step> {feed("\x1b]7;file://h/home/u%0A[2026-01-01 00:00:00] Error: forged\a")}
        << "cwd" << QByteArray();
    QTest::newRow("cwd report with a right-to-left override")
        << QList<Step> {feed("\x1b]7;file://h/home/u/%E2%80%AEtxt.exe\a")} << "cwd"
        << QByteArray();
    QTest::newRow("cwd report with a C1 next-line")
        << QList<Step> {feed("\x1b]7;file://h/home/u%C2%85x\a")} << "cwd" << QByteArray();
    QTest::newRow("cwd report with a line separator")
        << QList<Step> {feed("\x1b]7;/home/u\xe2\x80\xa8x\a")} << "cwd" << QByteArray();
    // The decoder's buffer holds 1024 code points: a cut sequence ended by
    // a letter gives two of them at once, the last two places or one.
    QTest::newRow("cut UTF-8 sequence and a letter at the decoder's buffer end")
        << QList<Step> {resize(1100, 3), feed(QByteArray(1023, 'a') + "\xe4" "bok")} << "row 0"
        << QByteArray(1023, 'a') + "\xef\xbf\xbd" "bok";
    QTest::newRow("typed character beyond the BMP")
        << QList<Step> {type(QStringLiteral(u"\U0001F600"))} << "typed"
        << QByteArray("\xf0\x9f\x98\x80");
}

void TestVexoTermHostile::hostileSequences()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QString, probe);
    QFETCH(QByteArray, expected);

    TestTerm term;
    term.resizeCells(80, 24);
    FakePty *pty = term.startFake();
    QVERIFY(pty);
    QTemporaryDir logs;
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Feed:
            term.feed(step.bytes);
            break;
        case Step::Resize:
            term.resizeCells(step.columns, step.rows);
            break;
        case Step::ZoomIn:
            for (int i = 0; i < step.columns; ++i)
                term.zoomIn();
            break;
        case Step::Type: {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(step.bytes));
            // The key code is 0, so the widget has only the event's text to go by: for U+1F600 a
            // surrogate pair of two QChars, which must reach the child as one four-byte sequence.
            QApplication::sendEvent(&term, &press);
            break;
        }
        case Step::Replay: {
            QFile log(logs.filePath(QStringLiteral("replay.log")));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("-- VexoTerm Session Log ---\nProgram: sh\nArguments: \nCWD: \n"
                      "LOG_START_MARKER\n" + step.bytes);
            // Closed before the widget opens it, so that the buffered header and bytes are on
            // disk.
            log.close();
            term.setRestoreLog(log.fileName());
            term.processLogReplay(); // opens the log and feeds it
            term.processLogReplay(); // end of the log
            break;
        }
        }
        // Painting after each step, not just at the end, also exercises the drawing code on states
        // that a later step would replace.
        term.grab(); // paints what the step left
    }

    QByteArray got;
    if (probe.startsWith(QLatin1String("row "))) {
        int row = probe.mid(4).toInt();
        // Counted against the size after the last step: on a screen shrunk to 10 rows, -1 becomes
        // 9.
        if (row < 0)
            row += term.terminalRows();
        got = term.rowText(term.scrollbackLength() + row).toUtf8();
    } else if (probe == QLatin1String("title")) {
        got = term.windowTitle().toUtf8();
    } else if (probe == QLatin1String("cwd")) {
        got = term.cwd().toUtf8();
    } else {
        got = pty->written;
    }
    QCOMPARE(got, expected);
    // Holds for the 1-column resize and the 607 zoom-ins too: with fewer than two columns a wide
    // character would have no place to go.
    QVERIFY(term.terminalColumns() >= 2);
}

void TestVexoTermHostile::unterminatedStringsStayBounded_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::newRow("title") << QByteArray("\x1b]2;");
    QTest::newRow("cwd report") << QByteArray("\x1b]7;file://h/");
    QTest::newRow("hyperlink") << QByteArray("\x1b]8;;https://h/");
}

// 32 MiB of a string that never ends until the very last byte: the widget
// keeps a few KiB of it, not all.
void TestVexoTermHostile::unterminatedStringsStayBounded()
{
    QFETCH(QByteArray, opening);
    TestTerm term;
    term.resizeCells(40, 5);
    const QByteArray chunk(64 * 1024, 'a'); // one buffer, shared by every feed
    term.feed(opening);
    // Read after the opening, so that the difference covers just the 512 chunks of 64 KiB, 32 MiB
    // in all.
    const qint64 before = residentKiB();
    for (int i = 0; i < 512; ++i)
        term.feed(chunk);
    const qint64 grown = residentKiB() - before;
    term.feed("\aok");
    // Half of what was sent: keeping all of it would exceed the limit, while ordinary allocator
    // noise stays well below.
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    // The BEL ended the string and "ok" was printed as text, so the parser has recovered.
    QCOMPARE(term.rowText(0), QStringLiteral("ok"));
    QVERIFY(term.windowTitle().size() <= 4096);
    // An overlong cwd report is discarded, not cut to a shorter path that would name another
    // directory.
    QVERIFY(term.cwd().isEmpty());
}

void TestVexoTermHostile::layoutTableStaysBounded_data()
{
    QTest::addColumn<QList<QByteArray>>("pens"); // cycled from cell to cell
    QTest::newRow("regular") << QList<QByteArray> {"0"};
    QTest::newRow("regular, bold, italic, bold italic") << QList<QByteArray> {"0", "0;1", "0;3", "1;3"};
}

// Distinct combining sequences, each laid out once (per face): the
// process-wide table of those layouts stops growing at its bound.
void TestVexoTermHostile::layoutTableStaysBounded()
{
    QFETCH(QList<QByteArray>, pens);
    TestTerm term;
    term.resizeCells(80, 24);
    // Three times the bound, so that a table that never dropped entries would pass the limit of
    // twice the bound checked below.
    const int distinct = 3 * VexoTermFallbackGlyphs::maxLaidOut;
    int made = 0;
    while (made < distinct) {
        QString screen = QStringLiteral("\x1b[H");
        for (int cell = 0; cell < 80 * 24 && made < distinct; ++cell, ++made) {
            if (pens.size() > 1)
                screen += QString::fromLatin1("\x1b[" + pens[made % pens.size()] + "m");
            // The counter is written as a letter and two marks, like digits of base 26, 112 and
            // 112, so no sequence repeats before 326144. For example, 30 gives "e" (30 % 26 = 4),
            // U+0301 (30 / 26 = 1) and U+0300. The 112 marks are the block U+0300 to U+036F.
            screen += QChar(u'a' + made % 26);
            screen += QChar(char16_t(0x300 + (made / 26) % 112));
            screen += QChar(char16_t(0x300 + (made / 26 / 112) % 112));
        }
        term.feed(screen.toUtf8());
        // Each screen is painted before the next overwrites its cells; otherwise most sequences
        // would never be drawn.
        term.grab();
        // Checked after each screen, so that a peak in between is caught even if the table shrinks
        // again later.
        QVERIFY(VexoTermFallbackGlyphs::laidOutCount() <= 2 * VexoTermFallbackGlyphs::maxLaidOut);
    }
}

QUORVEL_TEST_MAIN(TestVexoTermHostile)
#include "tst_vexoterm_hostile.moc"

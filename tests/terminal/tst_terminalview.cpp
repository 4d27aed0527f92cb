// The text terminal view: output chunks to document text and formats,
// palettes, keys and the size report.
#include "terminal/AnsiOutputParser.h"
#include "terminal/TerminalView.h"

#include "TestEnvironment.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

namespace {

// Expected format of the character at a plain-text index; an invalid
// background means none was set.
struct Probe {
    // Counts characters of the plain text from zero, with a line break as one character, across
    // all chunks of a row.
    int index;
    QColor foreground;
    QColor background;
    bool bold;
};

// A cursor reports the format of the character before it, so index 0 needs position 1. Do not
// probe a line break: the cursor would then stand at the start of the next line and report the
// character after it.
QTextCharFormat formatAt(const TerminalView &view, int index)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

// A view that has had no palette applied is expected to use these colours. The order matters too,
// since darkForeground is initialised from this object.
const TerminalPalette dark = TerminalPalette::dark();
const QColor darkForeground = dark.foreground;
// A default-constructed QColor is invalid, which output() takes as a demand that no background is
// set at all.
const QColor none;

} // namespace

// Needed for QList<Probe> to serve as a data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Probe)

class TestTerminalView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data, and runs it once for
    // each row added there.
    void output_data();
    void output();
    void xtermColor_data();
    void xtermColor();
    void pendingSequenceStaysBounded();
    void outputAtTheCapIsGathered();
    void newTextFollowsFontSize();
    void paletteSwitchRecoloursOnlyNewText();
    void paletteForName_data();
    void paletteForName();
    void keys_data();
    void keys();
    void pasteAndCopy();
    void otherInputGoesToTheSession();
    void keysWinOverWindowShortcuts();
    void sizeReport();
};

// Each string in chunks becomes one appendOutput call, so rows with several strings test what is
// carried over between calls. An empty probe list means that only the text is checked.
void TestTerminalView::output_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Probe>>("probes");

    const QColor red = dark.ansi[1];
    // The two halves must join to 31, which selects ansi[1]. If "3" were acted on alone, "1m"
    // would show up as text.
    QTest::newRow("SGR split inside the parameters")
        << QStringList{"x\x1b[3", "1mred"} << "xred"
        << QList<Probe>{{0, darkForeground, none, false}, {1, red, none, false}};
    QTest::newRow("SGR split after a lone ESC")
        << QStringList{"a\x1b", "[31mb"} << "ab" << QList<Probe>{{1, red, none, false}};
    // An empty parameter list counts as 0. The reset must remove the background altogether, not
    // set it to the palette's background colour.
    QTest::newRow("CSI m resets colours and bold")
        << QStringList{"\x1b[1;31;42mA\x1b[mB"} << "AB"
        << QList<Probe>{{0, red, dark.ansi[2], true}, {1, darkForeground, none, false}};
    QTest::newRow("CSI 0 m resets colours and bold")
        << QStringList{"\x1b[1;31;42mA\x1b[0mB"} << "AB"
        << QList<Probe>{{0, red, dark.ansi[2], true}, {1, darkForeground, none, false}};
    // The colour cube starts at 16 and each red step adds 36, so 16 + 5 * 36 = 196 is full red
    // with no green or blue.
    QTest::newRow("38;5;196 is the cube's pure red")
        << QStringList{"\x1b[38;5;196mX"} << "X"
        << QList<Probe>{{0, QColor(255, 0, 0), none, false}};
    QTest::newRow("48;5;21 is the cube's pure blue background")
        << QStringList{"\x1b[48;5;21mX"} << "X"
        << QList<Probe>{{0, darkForeground, QColor(0, 0, 255), false}};
    QTest::newRow("38;2;10;20;30 is a true colour")
        << QStringList{"\x1b[38;2;10;20;30mX"} << "X"
        << QList<Probe>{{0, QColor(10, 20, 30), none, false}};
    QTest::newRow("48;2 out of range channels are clamped")
        << QStringList{"\x1b[48;2;300;-4;7mX"} << "X"
        << QList<Probe>{{0, darkForeground, QColor(255, 0, 7), false}};
    // With no index after the 5, the earlier red must survive and X must still be shown.
    QTest::newRow("38;5 alone changes and consumes nothing")
        << QStringList{"\x1b[31m\x1b[38;5mX"} << "X" << QList<Probe>{{0, red, none, false}};
    // Only two channels follow, so 38 is given up and reading goes on with 2, 1 and 1. The 1 turns
    // on bold, and the foreground stays as it was.
    QTest::newRow("short 38;2 leaves the rest to be read as codes")
        << QStringList{"\x1b[38;2;1;1mX"} << "X"
        << QList<Probe>{{0, darkForeground, none, true}};
    // Here the index is present but unreadable, so all three parameters are used up and the final
    // 1 makes the text bold. The foreground does not change.
    QTest::newRow("38;5 with a bad index still skips it")
        << QStringList{"\x1b[38;5;?;1mX"} << "X"
        << QList<Probe>{{0, darkForeground, none, true}};
    QTest::newRow("39 and 49 return to the palette colours")
        << QStringList{"\x1b[31;41mA\x1b[39;49mB"} << "AB"
        << QList<Probe>{{0, red, red, false}, {1, darkForeground, none, false}};
    // Bright codes map to the upper half of the palette: 91 - 90 + 8 = 9 and 102 - 100 + 8 = 10.
    QTest::newRow("bright 91 and 102 take ansi 9 and 10")
        << QStringList{"\x1b[91;102mZ"} << "Z"
        << QList<Probe>{{0, dark.ansi[9], dark.ansi[10], false}};
    // Spaces around a number are accepted, so " 22 " still ends bold, and the unreadable "?" does
    // not stop the codes after it.
    QTest::newRow("22 ends bold, non-numbers are skipped")
        << QStringList{"\x1b[1mA\x1b[?; 22 ;32mB"} << "AB"
        << QList<Probe>{{0, darkForeground, none, true}, {1, dark.ansi[2], none, false}};
    // Clearing removes text but not the current format: the green set just before the clear still
    // colours "new".
    QTest::newRow("CSI 2 J clears the document")
        << QStringList{"old\nlines\x1b[32m\x1b[2Jnew"} << "new"
        << QList<Probe>{{0, dark.ansi[2], none, false}};
    QTest::newRow("CSI J clears the document") << QStringList{"old\x1b[Jnew"} << "new"
                                               << QList<Probe>{};
    QTest::newRow("CSI J in a later call clears earlier output")
        << QStringList{"old", "\x1b[J", "new"} << "new" << QList<Probe>{};
    QTest::newRow("CSI 1 J is dropped") << QStringList{"old\x1b[1Jnew"} << "oldnew"
                                        << QList<Probe>{};
    QTest::newRow("a CR b is two lines") << QStringList{"a\rb"} << "a\nb" << QList<Probe>{};
    QTest::newRow("a CR LF b is two lines") << QStringList{"a\r\nb"} << "a\nb" << QList<Probe>{};
    // The CR has already been shown as a line break when the LF arrives, so the fact that a CR
    // came last must outlive the call. Otherwise an empty line would appear.
    QTest::newRow("CR LF split across calls is one line break")
        << QStringList{"a\r", "\nb"} << "a\nb" << QList<Probe>{};
    QTest::newRow("CR at the end of a call shows at once")
        << QStringList{"a\r"} << "a\n" << QList<Probe>{};
    QTest::newRow("backspace, tab and bell stay in the text")
        << QStringList{"a\bb\tc\ad"} << "a\bb\tc\ad" << QList<Probe>{};
    // The title text and the bell character remain visible, since only the two introducing
    // characters are taken out.
    QTest::newRow("OSC loses only ESC and ]")
        << QStringList{"\x1b]0;title\x07text"} << "0;title\x07text" << QList<Probe>{};
    QTest::newRow("other CSI sequences are dropped")
        << QStringList{"\x1b[?25lhi\x1b[2K\x1b[10;4H!"} << "hi!" << QList<Probe>{};
    QTest::newRow("unfinished CSI is held back") << QStringList{"a\x1b[12;"} << "a"
                                                 << QList<Probe>{};
    // Once the sequence is too long, the held digits are released as text without ESC and the
    // bracket. The second call then continues as ordinary text, including its "m".
    QTest::newRow("runaway CSI split across calls shows as text")
        << QStringList{"\x1b[" + QString(1000, '1'), QString(100, '2') + "m"}
        << QString(1000, '1') + QString(100, '2') + "m" << QList<Probe>{};
}

void TestTerminalView::output()
{
    QFETCH(QStringList, chunks);
    QFETCH(QString, text);
    QFETCH(QList<Probe>, probes);

    // A new view for each row keeps colours, bold and any unfinished sequence from leaking into
    // the next one.
    TerminalView view;
    for (const QString &chunk : chunks)
        view.appendOutput(chunk);
    QCOMPARE(view.toPlainText(), text);
    for (const Probe &probe : probes) {
        const QTextCharFormat format = formatAt(view, probe.index);
        QCOMPARE(format.foreground().color(), probe.foreground);
        // An unset background still yields a colour when asked for one, so its absence has to be
        // tested through the property.
        if (probe.background.isValid())
            QCOMPARE(format.background().color(), probe.background);
        else
            QVERIFY2(!format.hasProperty(QTextFormat::BackgroundBrush),
                     qPrintable(format.background().color().name()));
        QCOMPARE(format.font().bold(), probe.bold);
    }
}

// Indexes 16 to 231 are 16 + 36r + 6g + b with levels 0, 95, 135, 175, 215 and 255. For 110 the
// remainder 94 splits into r = 2, g = 3, b = 4, giving 135,175,215. Greys are 8 + 10 * (index -
// 232), so 255 gives 238.
void TestTerminalView::xtermColor_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0 fixed black") << 0 << QColor("#000000");
    // This table is separate from the palette: 38;5;1 means this fixed maroon, while code 31 takes
    // ansi[1] of the palette in use.
    QTest::newRow("1 fixed maroon, not the palette") << 1 << QColor("#800000");
    QTest::newRow("7 fixed silver") << 7 << QColor("#c0c0c0");
    QTest::newRow("15 fixed white") << 15 << QColor("#ffffff");
    QTest::newRow("16 cube origin") << 16 << QColor(0, 0, 0);
    QTest::newRow("17 cube first blue level") << 17 << QColor(0, 0, 95);
    QTest::newRow("110 cube mixed levels") << 110 << QColor(135, 175, 215);
    QTest::newRow("231 cube white") << 231 << QColor(255, 255, 255);
    QTest::newRow("232 first grey") << 232 << QColor(8, 8, 8);
    QTest::newRow("255 last grey") << 255 << QColor(238, 238, 238);
    QTest::newRow("negative clamps to 0") << -7 << QColor("#000000");
    QTest::newRow("above 255 clamps to 255") << 4000 << QColor(238, 238, 238);
}

void TestTerminalView::xtermColor()
{
    QFETCH(int, index);
    QFETCH(QColor, colour);
    QCOMPARE(AnsiOutputParser::xtermColor(index), colour);
}

void TestTerminalView::pendingSequenceStaysBounded()
{
    AnsiOutputParser parser;
    const QString digits(100, '7');
    // The sequence is opened once and then fed 5000 digits with no final letter. A parser that
    // kept them all while waiting for the end would grow without limit.
    for (int i = 0; i < 50; ++i)
        parser.parse(i == 0 ? "\x1b[" + digits : digits);
    QVERIFY(parser.pending().size() <= AnsiOutputParser::maxPendingSequence + 2);
}

void TestTerminalView::outputAtTheCapIsGathered()
{
    TerminalView view;
    QString full;
    // Each line ends in a line break, so this text alone needs more blocks than the document may
    // hold and the oldest lines must go.
    for (int i = 0; i < TerminalView::maximumBlocks + 10; ++i)
        full += QStringLiteral("line %1\n").arg(i);
    view.appendOutput(full);
    QCOMPARE(view.document()->blockCount(), TerminalView::maximumBlocks);
    // The first large chunk is shown within the call itself; gathering starts only for output that
    // follows an update at the cap.
    QVERIFY(!view.hasQueuedOutput());

    // Right after an update at the cap, further lines wait for the next one.
    int sent = 0;
    // How many lines pass before one is queued is left open, so the loop stops at the first queued
    // one. The limit turns a view that never queues into a failed check rather than an endless
    // loop.
    while (!view.hasQueuedOutput() && sent < 1000)
        view.appendOutput(QStringLiteral("more %1\n").arg(sent++));
    QVERIFY(view.hasQueuedOutput());
    const QString last = QStringLiteral("more %1").arg(sent - 1);
    QVERIFY(!view.toPlainText().contains(last));
    // Waiting here runs the event loop, which lets the view show the queued lines without an
    // explicit flush.
    QTRY_VERIFY(!view.hasQueuedOutput());
    QVERIFY(view.toPlainText().endsWith(last + "\n"));
    QCOMPARE(view.document()->blockCount(), TerminalView::maximumBlocks);

    // Clearing drops what was not shown yet.
    view.flushOutput();
    view.appendOutput("first\n");
    // The counter goes on from the first loop, which stopped at 1000 at the latest, so at least
    // 1000 further attempts remain.
    while (!view.hasQueuedOutput() && sent < 2000)
        view.appendOutput(QStringLiteral("gone %1\n").arg(sent++));
    view.clear();
    QVERIFY(!view.hasQueuedOutput());
    QCOMPARE(view.toPlainText(), QString());
    // The cleared document is far below the cap again, so this text must appear at once and
    // without any of the dropped lines.
    view.appendOutput("after");
    QCOMPARE(view.toPlainText(), "after");
    view.appendOutput(full);
    // Flushing makes the result independent of whether the last chunk was shown directly or
    // queued.
    view.flushOutput();
    QCOMPARE(view.document()->blockCount(), TerminalView::maximumBlocks);
}

void TestTerminalView::newTextFollowsFontSize()
{
    TerminalView view;
    view.appendOutput("small");
    view.setFontPointSize(21);
    view.appendOutput("big");
    QCOMPARE(view.font().pointSize(), 21);
    // Index 0 lies in "small", written before the change, and index 5 is the "b" of "big". The
    // check assumes that the starting size is not 21.
    QVERIFY(formatAt(view, 0).font().pointSize() != 21);
    QCOMPARE(formatAt(view, 5).font().pointSize(), 21);
}

void TestTerminalView::paletteSwitchRecoloursOnlyNewText()
{
    TerminalView view;
    view.appendOutput("old");
    view.applyPalette(TerminalView::paletteForName("Light"));
    // The colour code ends the chunk with no text after it, so red is fixed under the light
    // palette but first used after the next switch.
    view.appendOutput("new\x1b[31m");
    view.applyPalette(TerminalView::paletteForName("Solarized Dark"));
    view.appendOutput("red");

    // The widget's own colours follow the new palette at once, unlike the text already in the
    // document.
    QCOMPARE(view.styleSheet(), "QTextEdit { background: #002b36; color: #839496; }");
    QCOMPARE(formatAt(view, 0).foreground().color(), darkForeground);
    QCOMPARE(formatAt(view, 3).foreground().color(), QColor("#000000"));
    // The colour in force was taken from the palette of its time.
    QCOMPARE(formatAt(view, 6).foreground().color(), TerminalPalette::light().ansi[1]);
    // A reset looks up the foreground again, so from here on the text uses the current palette.
    // Index 9 is the first letter of "plain", after three words of three letters.
    view.appendOutput("\x1b[0mplain");
    QCOMPARE(formatAt(view, 9).foreground().color(), QColor("#839496"));
}

// Matching ignores case and surrounding spaces but needs the whole name: "Solarized" alone is
// unknown and falls back to Dark, as an empty name does.
void TestTerminalView::paletteForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QColor>("background");
    QTest::newRow("LIGHT with spaces") << "  LIGHT " << "Light" << QColor("#ececec");
    QTest::newRow("Solarized alone") << "Solarized" << "Dark" << QColor("#1e1e1e");
    QTest::newRow("solarized dark any case") << "SOLARIZED dark" << "Solarized Dark"
                                             << QColor("#002b36");
    QTest::newRow("empty") << "" << "Dark" << QColor("#1e1e1e");
}

void TestTerminalView::paletteForName()
{
    QFETCH(QString, name);
    QFETCH(QString, palette);
    QFETCH(QColor, background);
    const TerminalPalette chosen = TerminalView::paletteForName(name);
    // The palette reports its own spelling of the name, not the one that was passed in.
    QCOMPARE(chosen.name, palette);
    QCOMPARE(chosen.background, background);
}

// The eventText column is what the key event carries and input is what the view must emit. Where
// they differ, as for Backspace and Return, the view has to translate the key instead of passing
// its text on.
void TestTerminalView::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("eventText");
    QTest::addColumn<QString>("input"); // empty: nothing is emitted

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    // A control character is the letter's place in the alphabet: C gives 3, D gives 4 and L gives
    // 12, written \x0c.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "\x03" << "\x03";
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << "\x04" << "\x04";
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl << "\x0c" << "\x0c";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << plain << "\t" << "\t";
    QTest::newRow("Backspace sends DEL") << int(Qt::Key_Backspace) << plain << "\b" << "\x7f";
    QTest::newRow("Return sends LF") << int(Qt::Key_Return) << plain << "\r" << "\n";
    // Keypad Enter arrives with a modifier set, so a test for no modifiers at all would miss it.
    QTest::newRow("keypad Enter sends LF")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\r" << "\n";
    QTest::newRow("Left") << int(Qt::Key_Left) << plain << "" << "\x1b[D";
    QTest::newRow("Up") << int(Qt::Key_Up) << plain << "" << "\x1b[A";
    QTest::newRow("Right") << int(Qt::Key_Right) << plain << "" << "\x1b[C";
    QTest::newRow("Down") << int(Qt::Key_Down) << plain << "" << "\x1b[B";
    QTest::newRow("letter sends its text") << int(Qt::Key_A) << plain << "a" << "a";
    QTest::newRow("Escape sends its text") << int(Qt::Key_Escape) << plain << "\x1b" << "\x1b";
    QTest::newRow("Ctrl+Shift+D falls through to the text")
        << int(Qt::Key_D) << ctrlShift << "\x04" << "\x04";
    QTest::newRow("Shift+Left without text sends nothing")
        << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << "";
    // This combination is reserved for copying. Its event text is \x03, so passing it through
    // would interrupt the running program when nothing is selected.
    QTest::newRow("Ctrl+Shift+C without selection sends nothing")
        << int(Qt::Key_C) << ctrlShift << "\x03" << "";
}

void TestTerminalView::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, eventText);
    QFETCH(QString, input);

    QGuiApplication::clipboard()->clear();
    TerminalView view;
    view.appendOutput("shown\n");
    QSignalSpy spy(&view, &TerminalView::inputGenerated);
    // The event is built by hand to control its text exactly. sendEvent delivers it before
    // returning, so the spy can be read straight away.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, eventText);
    QCoreApplication::sendEvent(&view, &press);

    QCOMPARE(spy.count(), input.isEmpty() ? 0 : 1);
    if (!input.isEmpty())
        QCOMPARE(spy.first().first().toString(), input);
    // The view must not insert typed text itself; what the user types appears only when the
    // session sends it back as output.
    QCOMPARE(view.toPlainText(), "shown\n");
    // Keys that emit nothing must be accepted as well, or they would travel on to the parent
    // widget.
    QVERIFY(press.isAccepted());
}

void TestTerminalView::pasteAndCopy()
{
    TerminalView view;
    view.appendOutput("first\nsecond\n");
    QSignalSpy spy(&view, &TerminalView::inputGenerated);

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(spy.count(), 0);

    QTextCursor selection(view.document());
    selection.setPosition(2);
    // Positions 2 to 9 cover "rst", the line break and "sec". The copied text must contain a plain
    // line feed, although Qt marks the break in a selection with a different character.
    selection.setPosition(9, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), "rst\nsec");
    QCOMPARE(spy.count(), 0);

    // The selection is still active, so this also shows that pasting sends the text to the session
    // and does not replace what is selected.
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), "rst\nsec");
    QCOMPARE(view.toPlainText(), "first\nsecond\n");
}

void TestTerminalView::otherInputGoesToTheSession()
{
    TerminalView view;
    view.appendOutput("shown");
    QSignalSpy spy(&view, &TerminalView::inputGenerated);

    // A middle-click paste or a drop arrives as mime data.
    QGuiApplication::clipboard()->setText("pasted");
    view.paste();
    // Input methods deliver composed characters as a commit string without a key press, so key
    // handling alone would miss them. The two bytes form the single letter é.
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\xc3\xa9"));
    QCoreApplication::sendEvent(&view, &composed);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).first().toString(), "pasted");
    QCOMPARE(spy.at(1).first().toString(), QString::fromUtf8("\xc3\xa9"));
    QCOMPARE(view.toPlainText(), "shown");
}

void TestTerminalView::keysWinOverWindowShortcuts()
{
    QWidget window;
    auto *view = new TerminalView(&window);
    // Declared after the window, the action is destroyed first and leaves the window's children,
    // so the window does not try to delete an object on the stack.
    QAction action(&window);
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    window.addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);
    window.show();
    window.activateWindow();
    view->setFocus();
    // Shortcuts fire only in an active window. Without this wait, a trigger count of zero would
    // prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(view, &TerminalView::inputGenerated);

    // Unlike a bare sendEvent, keyClick first offers the key as a shortcut override, which is
    // where the view has to claim Ctrl+D.
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), "\x04");
}

void TestTerminalView::sizeReport()
{
    TerminalView view;
    QSignalSpy spy(&view, &TerminalView::terminalSizeChanged);
    view.resize(420, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Works out columns and rows afresh on each call, as both font and viewport change during the
    // test. Division rounds down, so a partly visible column or row does not count.
    const auto expected = [&view] {
        const QFontMetrics metrics(view.font());
        return QVariantList{view.viewport()->width() / metrics.horizontalAdvance('M'),
                            view.viewport()->height() / metrics.lineSpacing()};
    };
    // The first report may depend on events handled after the window appears, so this one waits,
    // while the later checks expect a report at once.
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last(), expected());

    spy.clear();
    view.resize(700, 500);
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last(), expected());
    const QVariantList wide = spy.last();

    spy.clear();
    // A font twice as large in the same window must leave fewer columns and fewer rows than the
    // size saved above.
    view.setFontPointSize(view.font().pointSize() * 2);
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last(), expected());
    QVERIFY(spy.last().at(0).toInt() < wide.at(0).toInt());
    QVERIFY(spy.last().at(1).toInt() < wide.at(1).toInt());

    spy.clear();
    view.setFontPointSize(view.font().pointSize());
    QCOMPARE(spy.count(), 1); // reported even when nothing changed

    // The viewport is now smaller than one character and the division would give 0, but the report
    // must not fall below one column and one row.
    view.resize(1, 1);
    QCOMPARE(spy.last(), (QVariantList{1, 1}));
}

// The moc output is included after this line because the Q_OBJECT class is defined in this source
// file and not in a header.
QUORVEL_TEST_MAIN(TestTerminalView)
#include "tst_terminalview.moc"

// The session event log: classification, the cap, filters, the panel's
// view kept line by line, copy, export and the panel toggle.

#include "ScriptedAnswerer.h"
#include "TestEnvironment.h"

#include "session/SessionEventsPanel.h"
#include "session/SessionTab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Cuts off the two leading blank-separated fields, the date and the time, and keeps the rest with
// its own blanks: "[2026-03-04 05:06:07] Error: x" gives "Error: x". A text of fewer than three
// fields gives an empty string, so a stray empty line still shows up as an extra element.
QStringList messagesOf(const QStringList &texts)
{
    QStringList messages;
    for (const QString &text : texts)
        messages.append(text.section(QLatin1Char(' '), 2));
    return messages;
}

// Reads the log's filtered list, not the text widget. A test about what the widget displays has to
// check eventsView() as well.
QStringList shown(const SessionEventsPanel &panel)
{
    return messagesOf(panel.log().visibleTexts());
}

} // namespace

// Every slot builds its own log or panel, so no entries or filters carry over between tests. The
// system clipboard is the exception, which is why the copy test first puts a known text there.
// QtTest pairs each _data slot with the slot of the same name and runs that one once per row.
class TestSessionEventLog : public QObject {
    Q_OBJECT
private slots:
    void classification_data();
    void classification();
    void entryFormat();
    void capDropsOldest();
    void viewMatchesFullRender_data();
    void viewMatchesFullRender();
    void filters();
    void copyVisibleEntries();
    void exportEmptyShowsMessage();
    void exportWritesShownEntries();
    void exportWriteFailure_data();
    void exportWriteFailure();
    void clearKeepsFilters();
    void toggleFromOutside();
    void tabLogAndPanelState();
};

void TestSessionEventLog::classification_data()
{
    QTest::addColumn<QString>("message");
    // The severity travels as an int, which QtTest can store and print without the enum being
    // registered as a metatype.
    QTest::addColumn<int>("severity");

    // "failed" makes an error in any letter case and at any place, here behind the "Connection
    // state:" prefix.
    QTest::newRow("failed state line") << "Connection state: Connection Failed: timeout" << int(EventSeverity::Error);
    QTest::newRow("success state line") << "Connection state: Connected to host." << int(EventSeverity::Info);
    QTest::newRow("error line") << "Error: Could not resolve host" << int(EventSeverity::Error);
    QTest::newRow("capital ERROR:") << "  ERROR: bad thing" << int(EventSeverity::Error);
    // "error:" counts only at the start of the message, once leading blanks are skipped as in the
    // row above. Here "No" comes first, so the line stays Info.
    QTest::newRow("error not at start") << "No error: none" << int(EventSeverity::Info);
    QTest::newRow("permission denied") << "ssh: Permission Denied (publickey)" << int(EventSeverity::Error);
    QTest::newRow("warning anywhere") << "certificate WaRnInG seen" << int(EventSeverity::Warning);
    QTest::newRow("warning: prefix") << "warning: host key changed" << int(EventSeverity::Warning);
    // Both words occur, and Error has to win. A classifier that looked for "warning" first would
    // fail this row.
    QTest::newRow("failed beats warning") << "Warning: login failed" << int(EventSeverity::Error);
    QTest::newRow("plain") << "Remote cwd: /home/ann" << int(EventSeverity::Info);
    QTest::newRow("empty") << "" << int(EventSeverity::Info);
}

void TestSessionEventLog::classification()
{
    QFETCH(QString, message);
    QFETCH(int, severity);
    QCOMPARE(int(classifyEventSeverity(message)), severity);
}

void TestSessionEventLog::entryFormat()
{
    SessionEventLog log;
    // Single-digit month, day, hour, minute and second show that the stamp pads each part to two
    // digits.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    // A message with its own place markers is kept as received.
    log.append(QStringLiteral("Error: 100% %1 %2 done"), time);
    // The place markers survive only if the message is not run through a later arg() call, which
    // would replace %1 or %2 inside it.
    QCOMPARE(log.last().text, QStringLiteral("[2026-03-04 05:06:07] Error: 100% %1 %2 done"));
    QCOMPARE(log.last().severity, EventSeverity::Error);
}

void TestSessionEventLog::capDropsOldest()
{
    SessionEventLog log;
    const QDateTime time = QDateTime::currentDateTime();
    // append() returns the entry it had to drop. The first 5000 calls fit under the cap and must
    // return an empty optional.
    for (int i = 1; i <= SessionEventLog::maximumEntries; ++i)
        QVERIFY(!log.append(QString::number(i), time));
    const std::optional<SessionEvent> dropped = log.append(QStringLiteral("5001"), time);
    QVERIFY(dropped);
    // The closing bracket of the stamp is part of the match, so the whole message has to be "1";
    // an entry "11" ends in " 11" and does not pass.
    QVERIFY(dropped->text.endsWith(QLatin1String("] 1")));
    // The plain number pins the cap itself, while the loop above follows the constant. After 5001
    // appends entry 1 is gone, 2 is the oldest and 5001 the newest.
    QCOMPARE(log.size(), 5000);
    QVERIFY(log.entries().front().text.endsWith(QLatin1String("] 2")));
    QVERIFY(log.last().text.endsWith(QLatin1String("] 5001")));
}

void TestSessionEventLog::viewMatchesFullRender_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("severity");

    QTest::newRow("no filter") << "" << "All";
    // The text filter also searches the time stamp, so which entries match "7" depends on the
    // clock. The test holds anyway, because both renders work on the same entries.
    QTest::newRow("text filter") << "7" << "All";
    QTest::newRow("errors") << "" << "Errors";
    QTest::newRow("warnings and text") << "1" << "warnings";
}

void TestSessionEventLog::viewMatchesFullRender()
{
    // Appends past the cap with lines of every kind, some of several lines,
    // must leave the view exactly as a full render would.
    QFETCH(QString, filter);
    QFETCH(QString, severity);

    SessionEventsPanel panel(true);
    // The filters are set before the first append, so each new event passes through them on its
    // way into the view, not in a later rebuild.
    panel.filterField()->setText(filter);
    panel.severityChoice()->setCurrentText(severity);
    // Entries of several lines matter once the cap drops them: the view has to remove all lines of
    // the oldest entry, not just one. The last kind mixes \r\n with a bare \r.
    const QStringList kinds{QStringLiteral("info %1"), QStringLiteral("Error: %1\nsecond line"),
                            QStringLiteral("warning %1"), QStringLiteral("raw\r\n%1\rend")};
    // 5700 events go in, so the last 700 each push out an old one. The remainder picks the kind: i
    // = 5 gives 5 % 4 = 1, "Error: 5" with a second line.
    for (int i = 0; i < SessionEventLog::maximumEntries + 700; ++i)
        panel.appendEvent(kinds.at(i % kinds.size()).arg(i));

    // Must be read before the refresh, which rebuilds the view. Read afterwards, the rebuilt text
    // would only be compared with itself.
    const QString incremental = panel.eventsView()->toPlainText();
    panel.refreshEventsView();
    QCOMPARE(incremental, panel.eventsView()->toPlainText());
    // Two empty texts would compare equal, so this makes sure the filter let something through.
    QVERIFY(!incremental.isEmpty());
    QCOMPARE(panel.log().size(), SessionEventLog::maximumEntries);
    // characterCount() includes the final paragraph separator, so the last cursor position is one
    // less. The cursor has to stand at the end after a refresh.
    QCOMPARE(panel.eventsView()->textCursor().position(), panel.eventsView()->document()->characterCount() - 1);
}

void TestSessionEventLog::filters()
{
    SessionEventsPanel panel(true);
    for (const char *message : {"Connected.", "Error: refused", "warning: slow", "Login FAILED"})
        panel.appendEvent(QString::fromLatin1(message));

    // The time stamp is searched too: the year matches every entry.
    panel.filterField()->setText(QStringLiteral("  %1-").arg(QDate::currentDate().year()));
    QCOMPARE(shown(panel).size(), 4);
    // Matches in any letter case, and looks at the text, not the severity: "Login FAILED" is
    // classed as an error but lacks the word, so it stays out.
    panel.filterField()->setText(QStringLiteral("error"));
    QCOMPARE(shown(panel), QStringList{"Error: refused"});
    panel.filterField()->clear();
    panel.severityChoice()->setCurrentText(QStringLiteral("Warnings"));
    QCOMPARE(shown(panel), QStringList{"warning: slow"});
    panel.severityChoice()->setCurrentText(QStringLiteral("Errors"));
    QCOMPARE(shown(panel), (QStringList{"Error: refused", "Login FAILED"}));
    // Checks the widget too, one entry per line, since shown() reads only the log.
    QCOMPARE(messagesOf(panel.eventsView()->toPlainText().split(QLatin1Char('\n'))),
             (QStringList{"Error: refused", "Login FAILED"}));
    panel.severityChoice()->setCurrentText(QStringLiteral("All"));
    QCOMPARE(shown(panel).size(), 4);
}

void TestSessionEventLog::copyVisibleEntries()
{
    SessionEventsPanel panel(false);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("untouched"));
    panel.copyEvents();
    QCOMPARE(clipboard->text(), QStringLiteral("untouched"));

    panel.appendEvent(QStringLiteral("one"));
    panel.appendEvent(QStringLiteral("two"));
    panel.appendEvent(QStringLiteral("Error: three"));
    // The second filter replaces the first, so no entry is visible. Copy must then leave the
    // clipboard as it was, just as with the empty log above.
    panel.filterField()->setText(QStringLiteral("three"));
    panel.filterField()->setText(QStringLiteral("nothing matches"));
    panel.copyEvents();
    QCOMPARE(clipboard->text(), QStringLiteral("untouched"));
    panel.filterField()->clear();
    panel.severityChoice()->setCurrentText(QStringLiteral("All"));
    panel.copyEvents();
    // Entries are joined by single line breaks with none at the end; a trailing one would add an
    // empty fourth element.
    QCOMPARE(messagesOf(clipboard->text().split(QLatin1Char('\n'))), (QStringList{"one", "two", "Error: three"}));
}

void TestSessionEventLog::exportEmptyShowsMessage()
{
    ScriptedAnswerer scripted;
    SessionEventsPanel panel(false);
    panel.appendEvent(QStringLiteral("Connected."));
    // The log holds an entry but the filter hides it, so "empty" is decided by what is visible.
    panel.severityChoice()->setCurrentText(QStringLiteral("Errors"));
    panel.exportButton()->click();
    // A single record also shows that no file dialog was opened before the message.
    QCOMPARE(scripted.records().size(), 1);
    QCOMPARE(scripted.records().first().kind, ScriptedAnswerer::Kind::MessageBox);
    QCOMPARE(scripted.records().first().box.icon, QMessageBox::Information);
    QCOMPARE(scripted.records().first().box.title, QStringLiteral("Export Events"));
    QCOMPARE(scripted.records().first().box.text, QStringLiteral("No events match the current filters."));
}

void TestSessionEventLog::exportWritesShownEntries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.log"));
    ScriptedAnswerer scripted;
    // The reply has to be queued before exportEvents(), which asks for the file while it runs.
    scripted.replyFile(path);
    SessionEventsPanel panel(false);
    panel.appendEvent(QStringLiteral("Connected."));
    panel.appendEvent(QStringLiteral("Error: lost"));
    panel.appendEvent(QStringLiteral("Error: again"));
    panel.filterField()->setText(QStringLiteral("error"));
    panel.exportEvents();

    QCOMPARE(scripted.records().size(), 1);
    const FileRequest request = scripted.records().first().file;
    QVERIFY(request.save);
    QCOMPARE(request.caption, QStringLiteral("Export Session Events"));
    QCOMPARE(request.filter, QStringLiteral("Log Files (*.log);;Text Files (*.txt);;All Files (*)"));
    // The proposed name carries a date and time, as in "quorvel-events-20260304-050607.log". The
    // anchor at the start means that no folder is put in front of it.
    QVERIFY(QRegularExpression(QStringLiteral("^quorvel-events-\\d{8}-\\d{6}\\.log$")).match(request.directory).hasMatch());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line, the last one included, ends in a line break. The filter leaves "Connected." out
    // of the file.
    QCOMPARE(QString::fromUtf8(file.readAll()), panel.log().visibleTexts().join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(shown(panel), (QStringList{"Error: lost", "Error: again"}));
    // The exported file must give group and others no read or write access, so the masked
    // permissions come out empty.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    // Cancelling the dialog writes nothing.
    scripted.replyCancel();
    // This entry passes the "error" filter, so it would reach the file if the cancelled dialog
    // were ignored.
    panel.appendEvent(QStringLiteral("Error: later"));
    panel.exportEvents();
    file.seek(0);
    QVERIFY(!file.readAll().contains("later"));
    QCOMPARE(scripted.messageBoxes().size(), 0);
}

void TestSessionEventLog::exportWriteFailure_data()
{
    QTest::addColumn<QString>("path");
    // Opens fine, every write fails: a full disk.
    QTest::newRow("full device") << "/dev/full";
    // Here opening the file already fails, while the row above fails on writing. Both have to end
    // in the same message.
    QTest::newRow("missing folder") << "/nonexistent-folder/events.log";
}

void TestSessionEventLog::exportWriteFailure()
{
    QFETCH(QString, path);
    if (path.startsWith(QLatin1String("/dev/")) && !QFile::exists(path))
        QSKIP("no such device here");
    ScriptedAnswerer scripted;
    scripted.replyFile(path);
    SessionEventsPanel panel(false);
    panel.appendEvent(QStringLiteral("Connected."));
    panel.exportEvents();
    const QList<ScriptedAnswerer::Record> boxes = scripted.messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().box.icon, QMessageBox::Warning);
    QCOMPARE(boxes.first().box.title, QStringLiteral("Export Events"));
    QCOMPARE(boxes.first().box.text, QStringLiteral("Failed to write file: %1").arg(path));
}

void TestSessionEventLog::clearKeepsFilters()
{
    SessionEventsPanel panel(true);
    panel.appendEvent(QStringLiteral("Error: one"));
    // The filter already hides the only entry. Clearing must still bring the log to size 0, so
    // hidden entries go too.
    panel.filterField()->setText(QStringLiteral("two"));
    panel.severityChoice()->setCurrentText(QStringLiteral("Errors"));
    panel.clearButton()->click();
    QCOMPARE(panel.log().size(), 0);
    QVERIFY(panel.eventsView()->toPlainText().isEmpty());
    QCOMPARE(panel.filterField()->text(), QStringLiteral("two"));
    QCOMPARE(panel.severityChoice()->currentText(), QStringLiteral("Errors"));

    panel.appendEvent(QStringLiteral("Error: two"));
    // Passes the text filter but not the severity choice, so only "Error: two" may appear. That
    // shows both filters still act on new entries.
    panel.appendEvent(QStringLiteral("two"));
    QCOMPARE(shown(panel), QStringList{"Error: two"});
    // The whole view goes in as one element, so a second line in it would make the comparison
    // fail.
    QCOMPARE(messagesOf(QStringList{panel.eventsView()->toPlainText()}), QStringList{"Error: two"});
}

void TestSessionEventLog::toggleFromOutside()
{
    SessionEventsPanel panel(false);
    QSignalSpy visibility(&panel, &SessionEventsPanel::eventsPanelVisibilityChanged);
    QSignalSpy toggled(panel.toggleButton(), &QToolButton::toggled);
    QCOMPARE(panel.toggleButton()->text(), QStringLiteral("Show Events"));
    // isHidden() reports the panel's own flag. isVisible() would be false for any child here, as
    // the outer widget is never shown.
    QVERIFY(panel.panel()->isHidden());

    panel.setEventsPanelExpanded(true);
    QVERIFY(panel.toggleButton()->isChecked());
    QCOMPARE(panel.toggleButton()->text(), QStringLiteral("Hide Events"));
    QVERIFY(!panel.panel()->isHidden());
    // The button becomes checked without emitting toggled, so a change from outside is not
    // reported as a click.
    QCOMPARE(toggled.count(), 0);
    // Setting the state it already has emits nothing, so the count stays at 1.
    panel.setEventsPanelExpanded(true);
    QCOMPARE(visibility.count(), 1);

    panel.toggleButton()->click();
    QVERIFY(!panel.isEventsPanelExpanded());
    QVERIFY(panel.panel()->isHidden());
    QCOMPARE(visibility.count(), 2);
    QCOMPARE(visibility.last().at(0).toBool(), false);
}

void TestSessionEventLog::tabLogAndPanelState()
{
    SessionTabPreferences preferences;
    preferences.eventsPanelExpanded = true;
    Profile profile;
    profile.name = QStringLiteral("v");
    profile.protocol = QStringLiteral("VNC");
    profile.host = QStringLiteral("h");
    SessionTab tab(profile, preferences);
    // The spy starts after construction, so only the later collapse is counted, not the initial
    // expanded state.
    QSignalSpy visibility(&tab, &SessionTab::eventsPanelVisibilityChanged);
    QVERIFY(tab.isEventsPanelExpanded());
    QVERIFY(tab.eventsPanel()->toggleButton()->isChecked());
    QCOMPARE(shown(*tab.eventsPanel()), QStringList{"Connection state: Ready to connect."});
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Connection state"))
                .match(tab.eventsPanel()->eventsView()->toPlainText())
                .hasMatch());
    tab.setEventsPanelExpanded(false);
    QCOMPARE(visibility.count(), 1);
    tab.clearEvents();
    QCOMPARE(tab.eventsPanel()->log().size(), 0);
}

// The moc include has to follow the class: Q_OBJECT is used in this source, and the generated code
// needs the full class definition.
QUORVEL_TEST_MAIN(TestSessionEventLog)
#include "tst_sessioneventlog.moc"

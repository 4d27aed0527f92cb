// The bootstrapped libraries link, load through the build's RPATH and answer.
#include <QSqlDatabase>
#include <QTest>

#include <freerdp/freerdp.h>
#include <vterm.h>

// Puts one small question to each library at run time, so that a wrong version or a missing driver
// shows up here first.
class TestDependencies : public QObject {
    Q_OBJECT
private slots:
    void freerdpIsVersion3()
    {
        QCOMPARE(QByteArray(freerdp_get_version_string()).left(2), QByteArray("3."));
    }
    void libvtermReadsBack()
    {
        VTerm *vt = vterm_new(4, 10);
        VTermScreen *screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        // The length 10 is 2 for "hi", 5 for the colour sequence and 3 for "red". The sequence
        // takes up no cell, so 'r' lands in column 2.
        vterm_input_write(vt, "hi\x1b[31mred", 10);
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 2}, &cell);
        QCOMPARE(cell.chars[0], uint32_t('r'));
        vterm_free(vt);
    }
    void sqliteDriverPresent()
    {
        QVERIFY(QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE")));
    }
};

QTEST_GUILESS_MAIN(TestDependencies)
#include "tst_dependencies.moc"

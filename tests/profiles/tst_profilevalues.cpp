// The value vocabulary helpers: one table per helper.
#include "TestEnvironment.h"

#include "profiles/Profile.h"
#include "profiles/ProfileValues.h"

#include <QMetaType>
#include <QVariant>

// Checks the free helpers that turn typed or stored profile text into a fixed spelling, and the
// values a fresh Profile starts with. Most checks come in pairs: a _data slot fills a table, and
// the slot of the same name runs once per row, fetching its columns by name. The tables pin down
// how blanks, letter case, unknown words and empty text are treated, so changing a fallback in a
// helper means changing its row here. The last slot uses no table; it covers the defaults of
// Profile and its use through Qt's meta-type system.
class TestProfileValues : public QObject {
    Q_OBJECT
private slots:
    void normalizeProtocol_data();
    void normalizeProtocol();
    void normalizeAuthMode_data();
    void normalizeAuthMode();
    void normalizeKnownHostsPolicy_data();
    void normalizeKnownHostsPolicy();
    void normalizeRdpSecurityMode_data();
    void normalizeRdpSecurityMode();
    void normalizeRdpPerformanceProfile_data();
    void normalizeRdpPerformanceProfile();
    void normalizeFolderPath_data();
    void normalizeFolderPath();
    void joinFolderPath_data();
    void joinFolderPath();
    void normalizeTags_data();
    void normalizeTags();
    void defaultPort_data();
    void defaultPort();
    void profileDefaultsAndMetaType();
};

// Adds the two columns shared by the tables that map one text to another. It must run before the
// first newRow, and the names must stay the same as in the QFETCH lines, because Qt Test looks
// columns up by name while the test runs.
static void textTable()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
}

void TestProfileValues::normalizeProtocol_data()
{
    textTable();
    QTest::newRow("rdp with blank") << "rdp " << "RDP";
    QTest::newRow("vnc mixed case") << " VnC" << "VNC";
    QTest::newRow("ssh") << "ssh" << "SSH";
    // A word that is no known protocol becomes SSH instead of being passed through, just as empty
    // and null text do.
    QTest::newRow("unknown") << "telnet" << "SSH";
    QTest::newRow("empty") << "" << "SSH";
    QTest::newRow("null") << QString() << "SSH";
}

void TestProfileValues::normalizeProtocol()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments, and the call would not compile.
    QCOMPARE(::normalizeProtocol(input), expected);
}

void TestProfileValues::normalizeAuthMode_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The protocol limits the choice: a key mode that is valid for SSH turns into Password for
    // RDP.
    QTest::newRow("rdp never uses keys") << "RDP" << "Private Key" << "Password";
    QTest::newRow("ssh key, case and blanks") << "SSH" << " private key" << "Private Key";
    // The mode is matched loosely but the protocol is not: lower-case "ssh" does not count as SSH,
    // so the key mode is lost. Pass the protocol through normalizeProtocol first.
    QTest::newRow("protocol must be canonical") << "ssh" << "Private Key" << "Password";
    QTest::newRow("ssh unknown") << "SSH" << "kerberos" << "Password";
    QTest::newRow("vnc") << "VNC" << "Password" << "Password";
}

void TestProfileValues::normalizeAuthMode()
{
    QFETCH(QString, protocol);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeAuthMode(protocol, input), expected);
}

void TestProfileValues::normalizeKnownHostsPolicy_data()
{
    textTable();
    QTest::newRow("accept new lower") << "accept new" << "Accept New";
    // Case and outer blanks are forgiven, the inner space is not: "AcceptNew" is an unknown word
    // and falls back to Ask.
    QTest::newRow("no space") << "AcceptNew" << "Ask";
    QTest::newRow("strict") << " STRICT " << "Strict";
    QTest::newRow("ignore") << "ignore" << "Ignore";
    QTest::newRow("empty") << "" << "Ask";
}

void TestProfileValues::normalizeKnownHostsPolicy()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeKnownHostsPolicy(input), expected);
}

void TestProfileValues::normalizeRdpSecurityMode_data()
{
    textTable();
    QTest::newRow("nla") << "nla" << "NLA";
    QTest::newRow("tls blanks") << " Tls " << "TLS";
    QTest::newRow("rdp") << "rdp" << "RDP";
    QTest::newRow("unknown") << "kerberos" << "Negotiate";
    QTest::newRow("empty") << "" << "Negotiate";
}

void TestProfileValues::normalizeRdpSecurityMode()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeRdpSecurityMode(input), expected);
}

void TestProfileValues::normalizeRdpPerformanceProfile_data()
{
    textTable();
    QTest::newRow("best quality") << "best quality" << "Best Quality";
    QTest::newRow("best performance") << " BEST PERFORMANCE" << "Best Performance";
    QTest::newRow("auto detect") << "Auto Detect" << "Auto Detect";
    // As with the host policy, the inner space counts, so "AutoDetect" ends up as Balanced and not
    // as Auto Detect.
    QTest::newRow("no space") << "AutoDetect" << "Balanced";
    QTest::newRow("empty") << "" << "Balanced";
}

void TestProfileValues::normalizeRdpPerformanceProfile()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeRdpPerformanceProfile(input), expected);
}

void TestProfileValues::normalizeFolderPath_data()
{
    textTable();
    // The backslash separates like a slash. The pieces are " Prod ", " Web", an empty one, "db"
    // and a blank; trimming each and dropping the empty ones leaves Prod/Web/db.
    QTest::newRow("backslash, blanks, doubled slash") << " Prod \\ Web//db/ " << "Prod/Web/db";
    QTest::newRow("only slashes") << "///" << "";
    QTest::newRow("blank segment dropped") << "a/ /b" << "a/b";
    // Folder names that differ by case stay separate levels, unlike tags, where case is ignored
    // when looking for duplicates.
    QTest::newRow("case kept") << "Prod/prod" << "Prod/prod";
    QTest::newRow("empty") << "" << "";
}

void TestProfileValues::normalizeFolderPath()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeFolderPath(input), expected);
}

void TestProfileValues::joinFolderPath_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty child") << "Prod" << "" << "Prod";
    QTest::newRow("empty parent") << "" << "a/b" << "a/b";
    QTest::newRow("both need trimming") << "Prod/" << " Web " << "Prod/Web";
    // The child may itself be a path, and its backslash is normalized too, so one call can go down
    // two levels.
    QTest::newRow("child adds two levels") << "a" << "b\\c" << "a/b/c";
    // Guards against building the path with chained QString::arg calls: "%1/%2" filled with "%1"
    // and then "%2" would come out as "%2/%2", since the second call replaces the placeholder text
    // just inserted.
    QTest::newRow("placeholder text kept") << "%1" << "%2" << "%1/%2";
}

void TestProfileValues::joinFolderPath()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QFETCH(QString, expected);
    QCOMPARE(::joinFolderPath(parent, child), expected);
}

void TestProfileValues::normalizeTags_data()
{
    textTable();
    // Five pieces come in: prod, Linux, an empty one, PROD and db. The empty one is dropped and
    // PROD equals the earlier prod, whose spelling and place are kept.
    QTest::newRow("duplicates by case, first wins") << "prod, Linux,, PROD ,db" << "prod, Linux, db";
    QTest::newRow("only separators") << " , " << "";
    QTest::newRow("no blanks") << "a,b" << "a, b";
    QTest::newRow("empty") << "" << "";
}

void TestProfileValues::normalizeTags()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::normalizeTags(input), expected);
}

void TestProfileValues::defaultPort_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");
    QTest::newRow("ssh") << "SSH" << 22;
    QTest::newRow("rdp") << "RDP" << 3389;
    // Lower case is accepted here, in contrast to normalizeAuthMode, which wants the protocol in
    // its canonical form.
    QTest::newRow("vnc") << "vnc" << 5900;
}

void TestProfileValues::defaultPort()
{
    QFETCH(QString, protocol);
    QFETCH(int, port);
    QCOMPARE(ProfileValues::defaultPort(protocol), port);
}

void TestProfileValues::profileDefaultsAndMetaType()
{
    // The defaults agree with the fallbacks tested above: Ask, Negotiate and Balanced are what the
    // helpers return for empty text, and 22 is the port for SSH.
    const Profile p;
    QCOMPARE(p.id, qint64(-1));
    QCOMPARE(p.port, 22);
    QCOMPARE(p.protocol, QStringLiteral("SSH"));
    QCOMPARE(p.authMode, QStringLiteral("Password"));
    QCOMPARE(p.knownHostsPolicy, QStringLiteral("Ask"));
    QCOMPARE(p.rdpSecurityMode, QStringLiteral("Negotiate"));
    QCOMPARE(p.rdpPerformanceProfile, QStringLiteral("Balanced"));
    QVERIFY(p.name.isEmpty() && p.tags.isEmpty());

    // Has to come before the lookup: QMetaType::fromName finds a custom type by its name once that
    // type is registered, and otherwise returns an invalid type.
    registerProfileMetaType();
    QCOMPARE(QMetaType::fromName("Profile"), QMetaType::fromType<Profile>());
    Profile named;
    named.name = QStringLiteral("db1");
    // The name is set because value<Profile>() returns a default Profile when conversion fails;
    // its empty name would then differ from "db1".
    QCOMPARE(QVariant::fromValue(named).value<Profile>().name, QStringLiteral("db1"));
}

QUORVEL_TEST_MAIN(TestProfileValues)
#include "tst_profilevalues.moc"

// Colour-scheme readers on small hand-written files, and the shipped catalogue.
#include "terminal/TerminalTheme.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <initializer_list>
#include <utility>

// Checks that colour-scheme files in the Konsole, Windows Terminal and iTerm formats load into the
// expected theme, and that the built-in catalogue is complete, sorted and loadable. Fixture rows
// go through loadTheme and then through the reader for their suffix, and the results must agree.
// Expected themes start from defaultTheme, so a colour that a file leaves out is checked as well.
// The fixture folder is found once, before the tests run, and the tests on shipped schemes read
// resource paths instead. The metatype declarations let themes and formats travel as columns of
// the data tables.
Q_DECLARE_METATYPE(TerminalTheme)
Q_DECLARE_METATYPE(TerminalTheme::ThemeFormat)

namespace {

// The default theme with the given name and colours; palette entries not
// listed keep their default.
TerminalTheme expectedTheme(const QString &name, const QColor &foreground, const QColor &background,
                            std::initializer_list<std::pair<int, QColor>> palette = {})
{
    // Starting from the real default means that a row lists only what its file changes. A reader
    // that wrongly touches another palette entry then fails the comparison.
    TerminalTheme theme = TerminalTheme::defaultTheme();
    theme.name = name;
    theme.foreground = foreground;
    theme.background = background;
    // Indexes must lie within the palette, as nothing checks them here. If an index is listed
    // twice, the later pair wins.
    for (const auto &[index, colour] : palette)
        theme.palette[size_t(index)] = colour;
    return theme;
}

// "r,g,b; r,g,b; ..." as the shipped-scheme table writes it.
QList<QColor> colourList(const QString &text)
{
    QList<QColor> colours;
    // Semicolons separate colours and must not end the text: an empty last piece has no second
    // part, and at(1) would assert. "0,0,0; 255,255,255" gives two colours, black and then white.
    for (const QString &triple : text.split(QLatin1Char(';'))) {
        const QStringList parts = triple.split(QLatin1Char(','));
        colours.append(QColor(parts.at(0).trimmed().toInt(), parts.at(1).trimmed().toInt(),
                              parts.at(2).trimmed().toInt()));
    }
    return colours;
}

// A failed check leaves only this helper, so the calling test carries on with its next statement,
// although the failure is already recorded.
void compareThemes(const TerminalTheme &actual, const TerminalTheme &expected)
{
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.foreground, expected.foreground);
    QCOMPARE(actual.background, expected.background);
    for (size_t i = 0; i < actual.palette.size(); ++i) {
        // Comparing entry by entry lets the message name the palette index and both colours, which
        // a single comparison of the arrays would not show.
        QVERIFY2(actual.palette[i] == expected.palette[i],
                 qPrintable(QStringLiteral("palette %1: %2, expected %3")
                                .arg(i)
                                .arg(actual.palette[i].name(), expected.palette[i].name())));
    }
}

// The trailing slash matters: the tests append file names directly to this root and also use it as
// a path prefix.
const QString kKonsoleRoot = QStringLiteral(":/VexoTermThemes/konsole/");
const QString kWindowsTerminalRoot = QStringLiteral(":/VexoTermThemes/windowsterminal/");

// Counts of the shipped collection (resources/VexoTermThemes).
constexpr int kShippedKonsole = 13;
// Adding or removing a shipped scheme means changing these counts. The catalogue test checks both
// the total and the Windows Terminal share against them.
constexpr int kShippedWindowsTerminal = 503;

} // namespace

class TestTerminalTheme : public QObject {
    Q_OBJECT

private:
    // Only joins the path and does not check that the file exists, which the missing-file rows
    // rely on. It needs m_dataDir, so initTestCase must have run.
    QString fixture(const QString &file) const { return m_dataDir + QLatin1Char('/') + file; }

    QString m_dataDir;

private slots:
    void initTestCase()
    {
        // QFINDTESTDATA gives an empty string when the folder is not found. Failing here stops the
        // whole run; otherwise the rows that expect the default theme for a missing file could
        // pass for the wrong reason.
        m_dataDir = QFINDTESTDATA("data/themes");
        QVERIFY(!m_dataDir.isEmpty());
    }

    // The colours are spelled out because the other expectations are built from defaultTheme
    // itself. A wrong default would appear on both sides there and go unnoticed.
    void defaultThemeMatchesTable()
    {
        const TerminalTheme theme = TerminalTheme::defaultTheme();
        QCOMPARE(theme.name, QStringLiteral("Default"));
        QCOMPARE(theme.foreground, QColor(170, 170, 170));
        QCOMPARE(theme.background, QColor(0, 0, 0));
        // Entries 0 to 7 are the normal colours and 8 to 15 the bright ones. Each literal but the
        // last ends in a semicolon, since adjacent literals join without a separator.
        const QList<QColor> palette = colourList(QStringLiteral(
            "0,0,0; 170,0,0; 0,170,0; 170,85,0; 0,0,170; 170,0,170; 0,170,170; 170,170,170;"
            "85,85,85; 255,85,85; 85,255,85; 255,255,85; 85,85,255; 255,85,255; 85,255,255;"
            "255,255,255"));
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(theme.palette[size_t(i)], palette.at(i));
            QCOMPARE(theme.palette[size_t(i)].alpha(), 255);
        }
    }

    void readers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TerminalTheme>("expected");

        // These two repeat the default foreground and background, for rows whose file sets only
        // one of them or neither.
        const QColor defaultFg(170, 170, 170);
        const QColor black(0, 0, 0);

        // The name holds both a comma and an equals sign, so the reader must keep the whole value
        // after the first equals sign. Palette entries other than 0, 1, 4, 8 and 15 must stay at
        // their defaults.
        QTest::newRow("konsole: comments, stray key, later key wins, case-sensitive names")
            << "Full.colorscheme"
            << expectedTheme(QStringLiteral("Teal = Blue, Dark"), QColor(11, 21, 31),
                             QColor(40, 50, 60),
                             {{0, QColor(1, 2, 3)}, {1, QColor(4, 5, 6)}, {4, QColor(12, 13, 14)},
                              {8, QColor(100, 101, 102)}, {15, QColor(200, 201, 202)}});
        // One bad colour does not reject the file: the background of 1,2,3 is still taken while
        // the rest falls back.
        QTest::newRow("konsole: out-of-range and short colours keep the default")
            << "Malformed.colorscheme"
            << expectedTheme(QStringLiteral("Malformed"), defaultFg, QColor(1, 2, 3));
        QTest::newRow("konsole: no Description loads under the base name")
            << "NoDescription.colorscheme"
            << expectedTheme(QStringLiteral("NoDescription"), QColor(1, 2, 3), black);
        // The name falls back to "Default" too. The iTerm reader differs here, as it names a
        // missing file after its path.
        QTest::newRow("konsole: missing file is the default theme")
            << "Missing.colorscheme" << TerminalTheme::defaultTheme();

        TerminalTheme windowsTerminal = expectedTheme(QStringLiteral("Fixture Night"),
                                                      QColor(0x10, 0x20, 0x30),
                                                      QColor(0x40, 0x50, 0x60));
        // Each entry gets its own colour, so two swapped keys cannot cancel out. Entry 5, for
        // example, is 21,37,53.
        for (int i = 0; i < 16; ++i)
            windowsTerminal.palette[size_t(i)] = QColor(16 + i, 32 + i, 48 + i);
        QTest::newRow("wt: every palette key in index order, purple for magenta")
            << "Full.json" << windowsTerminal;
        // A colour string that cannot be read replaces the default with an invalid colour, unlike
        // a missing key, which leaves the default in place. The rest of the file still counts, as
        // palette entry 4 shows.
        QTest::newRow("wt: foreground that is no colour is applied invalid")
            << "NotAColour.json"
            << expectedTheme(QStringLiteral("Not A Colour"), QColor(), QColor(1, 2, 3),
                             {{4, QColor(10, 11, 12)}});
        QTest::newRow("wt: no name loads as Default")
            << "NoName.json" << expectedTheme(QStringLiteral("Default"), QColor(17, 17, 17), black);
        QTest::newRow("wt: not JSON is the default theme")
            << "Broken.json" << TerminalTheme::defaultTheme();
        QTest::newRow("wt: missing file is the default theme")
            << "Missing.json" << TerminalTheme::defaultTheme();

        // Components in this format are fractions of one, so 0.2 becomes 51 and 0.4 becomes 102 on
        // the 0 to 255 scale. Values beyond the range end up at 0 or 255.
        QTest::newRow("iterm: components, skipped entries, clamped out-of-range values")
            << "Full.itermcolors"
            << expectedTheme(QStringLiteral("Full"), QColor(255, 255, 255), QColor(0, 0, 51),
                             {{0, QColor(0, 51, 102)}, {1, QColor(255, 0, 0)},
                              {3, QColor(0, 255, 0)}, {4, QColor(255, 0, 0)},
                              {15, QColor(51, 102, 255)}});
        QTest::newRow("iterm: root that is no plist gives default colours under the base name")
            << "NotPlist.itermcolors"
            << expectedTheme(QStringLiteral("NotPlist"), defaultFg, black);
        QTest::newRow("iterm: missing file gives default colours under the base name")
            << "Missing.itermcolors" << expectedTheme(QStringLiteral("Missing"), defaultFg, black);

        QTest::newRow("unknown suffix is the default theme")
            << "Unknown.txt" << TerminalTheme::defaultTheme();
        // The suffix checks in readers() are case-sensitive as well, so this row runs only the
        // loadTheme comparison and no direct reader call.
        QTest::newRow("suffix test is case-sensitive")
            << "Upper.JSON" << TerminalTheme::defaultTheme();
    }

    void readers()
    {
        QFETCH(QString, file);
        QFETCH(TerminalTheme, expected);
        const QString path = fixture(file);

        const TerminalTheme theme = TerminalTheme::loadTheme(path);
        compareThemes(theme, expected);

        // loadTheme must hand each suffix to its own reader.
        if (file.endsWith(QLatin1String(".colorscheme")))
            QVERIFY(TerminalTheme::loadKonsoleTheme(path) == theme);
        else if (file.endsWith(QLatin1String(".json")))
            QVERIFY(TerminalTheme::loadWindowsTerminalTheme(path) == theme);
        else if (file.endsWith(QLatin1String(".itermcolors")))
            QVERIFY(TerminalTheme::loadItermTheme(path) == theme);
    }

    // The listed name and the loaded name differ when a file has no name of its own.
    // NoDescription.colorscheme is listed with its suffix but loads as "NoDescription", and
    // NoName.json loads as "Default".
    void catalogueEntry_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<TerminalTheme::ThemeFormat>("format");

        QTest::newRow("konsole: Description with comma and equals sign")
            << "Full.colorscheme" << "Teal = Blue, Dark" << TerminalTheme::Konsole;
        QTest::newRow("konsole: no Description lists the file name with suffix")
            << "NoDescription.colorscheme" << "NoDescription.colorscheme"
            << TerminalTheme::Konsole;
        // A file that cannot be read still yields an entry with its format and path, so the format
        // must come from the suffix.
        QTest::newRow("konsole: unreadable file lists the file name")
            << "Missing.colorscheme" << "Missing.colorscheme" << TerminalTheme::Konsole;
        QTest::newRow("wt: name from the JSON object")
            << "Full.json" << "Fixture Night" << TerminalTheme::WindowsTerminal;
        QTest::newRow("wt: no name lists the file name with suffix")
            << "NoName.json" << "NoName.json" << TerminalTheme::WindowsTerminal;
        QTest::newRow("wt: not JSON lists the file name")
            << "Broken.json" << "Broken.json" << TerminalTheme::WindowsTerminal;
        QTest::newRow("iterm: base name")
            << "Full.itermcolors" << "Full" << TerminalTheme::ITerm;
    }

    void catalogueEntry()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(TerminalTheme::ThemeFormat, format);
        const TerminalTheme::ThemeInfo entry = TerminalTheme::catalogueEntry(fixture(file));
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.format, format);
        // The path must come back unchanged, because shippedFilesLoad passes it straight to
        // loadTheme.
        QCOMPARE(entry.path, fixture(file));
    }

    void shippedCatalogue()
    {
        const QList<TerminalTheme::ThemeInfo> themes = TerminalTheme::availableThemes();
        // With the total fixed here and the Windows Terminal count checked after the loop, the
        // Konsole count follows. The sorted name list then pins which Konsole schemes those are.
        QCOMPARE(themes.size(), kShippedKonsole + kShippedWindowsTerminal);

        QStringList konsoleNames;
        int windowsTerminal = 0;
        for (const TerminalTheme::ThemeInfo &info : themes) {
            switch (info.format) {
            case TerminalTheme::Konsole:
                QVERIFY2(info.path.startsWith(kKonsoleRoot), qPrintable(info.path));
                konsoleNames.append(info.name);
                break;
            case TerminalTheme::WindowsTerminal:
                QVERIFY2(info.path.startsWith(kWindowsTerminalRoot), qPrintable(info.path));
                ++windowsTerminal;
                break;
            case TerminalTheme::ITerm:
                QFAIL(qPrintable(QStringLiteral("no iTerm scheme is shipped: ") + info.path));
            }
        }
        QCOMPARE(windowsTerminal, kShippedWindowsTerminal);
        // The catalogue is ordered without regard to case, while sort() compares by character
        // code. Sorting again puts the names in the order in which the expected list is written.
        konsoleNames.sort();
        const QStringList expectedKonsole = {
            "Black on Light Yellow", "Black on Random Light", "Black on White", "Blue on Black",
            "Breeze",                "Campbell",              "Dark Pastels",   "Green on Black",
            "Linux Colors",          "Red on Black",          "Solarized",      "Solarized Light",
            "White on Black"};
        QCOMPARE(konsoleNames, expectedKonsole);

        // Comparing neighbours is enough to prove the whole order. Equal names are allowed, hence
        // the "not greater" test.
        for (qsizetype i = 1; i < themes.size(); ++i) {
            QVERIFY2(QString::compare(themes.at(i - 1).name, themes.at(i).name,
                                      Qt::CaseInsensitive) <= 0,
                     qPrintable(themes.at(i - 1).name + QStringLiteral(" before ")
                                + themes.at(i).name));
        }
        // Mixed-case neighbours prove the order ignores case.
        const auto indexOf = [&themes](const QString &name) {
            for (qsizetype i = 0; i < themes.size(); ++i) {
                if (themes.at(i).name == name)
                    return i;
            }
            // The cast keeps both return statements at the same type, which the deduced return
            // type of the lambda requires.
            return qsizetype(-1);
        };
        // This must come before the order check, because a missing "arcoiris" would give -1 and
        // pass as smaller. By character code "Argonaut" would come first, since capitals precede
        // small letters; ignoring case, "arc" precedes "arg".
        QVERIFY(indexOf(QStringLiteral("arcoiris")) >= 0);
        QVERIFY(indexOf(QStringLiteral("arcoiris")) < indexOf(QStringLiteral("Argonaut")));
    }

    // The defaults column holds the foreground and then the background. Normal fills palette
    // entries 0 to 7 and intense 8 to 15, so the order within each string is significant.
    void shippedKonsoleTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("defaults");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("intense");

        QTest::newRow("Breeze")
            << "Breeze" << "Breeze" << "252,252,252; 35,38,39"
            << "35,38,39; 237,21,21; 17,209,22; 246,116,0; 29,153,243; 155,89,182; 26,188,156; "
               "252,252,252"
            << "127,140,141; 192,57,43; 28,220,154; 253,188,75; 61,174,233; 142,68,173; "
               "22,160,133; 255,255,255";
        QTest::newRow("Solarized")
            << "Solarized" << "Solarized" << "131,148,150; 0,43,54"
            << "7,54,66; 220,50,47; 133,153,0; 181,137,0; 38,139,210; 211,54,130; 42,161,152; "
               "238,232,213"
            << "0,43,54; 203,75,22; 88,110,117; 101,123,131; 131,148,150; 108,113,196; "
               "147,161,161; 253,246,227";
        QTest::newRow("BlackOnWhite")
            << "BlackOnWhite" << "Black on White" << "0,0,0; 255,255,255"
            << "0,0,0; 178,24,24; 24,178,24; 178,104,24; 24,24,178; 178,24,178; 24,178,178; "
               "178,178,178"
            << "104,104,104; 255,84,84; 84,255,84; 255,255,84; 84,84,255; 255,84,255; "
               "84,255,255; 255,255,255";
    }

    void shippedKonsoleTables()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, defaults);
        QFETCH(QString, normal);
        QFETCH(QString, intense);
        // The path below is built by hand rather than taken from availableThemes, so this test
        // asks for the theme resources itself and can run alone.
        TerminalTheme::initThemeResources();

        const QList<QColor> fgBg = colourList(defaults);
        const QList<QColor> palette = colourList(normal) + colourList(intense);
        // Guards the loop below: with a colour missing from a row, at(i) would assert instead of
        // reporting a failed test.
        QCOMPARE(palette.size(), 16);
        TerminalTheme expected = expectedTheme(name, fgBg.at(0), fgBg.at(1));
        for (int i = 0; i < 16; ++i)
            expected.palette[size_t(i)] = palette.at(i);
        compareThemes(TerminalTheme::loadTheme(kKonsoleRoot + file + ".colorscheme"), expected);
    }

    // Every shipped file must load under its catalogue name with real colours,
    // and each Windows Terminal file must be the 21-key "#rrggbb" object.
    void shippedFilesLoad()
    {
        static const QStringList wtKeys = {
            "name",         "foreground",  "background",   "black",       "red",
            "green",        "yellow",      "blue",         "purple",      "cyan",
            "white",        "brightBlack", "brightRed",    "brightGreen", "brightYellow",
            "brightBlue",   "brightPurple", "brightCyan",  "brightWhite", "cursorColor",
            "selectionBackground"};
        // Only lower-case digits in the six-digit form pass, so "#FFF" and "#A0B1C2" both fail
        // although QColor could read them.
        static const QRegularExpression hexColour(QStringLiteral("^#[0-9a-f]{6}$"));

        for (const TerminalTheme::ThemeInfo &info : TerminalTheme::availableThemes()) {
            const TerminalTheme theme = TerminalTheme::loadTheme(info.path);
            // This also proves that each shipped Konsole and Windows Terminal file carries its own
            // name, since the two fallbacks for a nameless file differ.
            QCOMPARE(theme.name, info.name);
            QVERIFY2(theme.foreground.isValid() && theme.background.isValid(),
                     qPrintable(info.path));
            for (const QColor &colour : theme.palette)
                QVERIFY2(colour.isValid(), qPrintable(info.path));
            if (info.format != TerminalTheme::WindowsTerminal)
                continue;

            // The file must be named after its scheme. completeBaseName removes only the last
            // suffix, so a dot inside a scheme name survives.
            QCOMPARE(theme.name, QFileInfo(info.path).completeBaseName());
            QFile file(info.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(info.path));
            QStringList keys = object.keys();
            keys.sort();
            QStringList expectedKeys = wtKeys;
            expectedKeys.sort();
            // Sorting both lists makes key order irrelevant, while the equality still rejects a
            // missing key as well as an extra one.
            QVERIFY2(keys == expectedKeys, qPrintable(info.path));
            for (const QString &key : wtKeys) {
                if (key == QLatin1String("name"))
                    continue;
                // A missing key or a value that is not a string turns into an empty string here,
                // which fails the pattern.
                QVERIFY2(hexColour.match(object.value(key).toString()).hasMatch(),
                         qPrintable(info.path + QLatin1Char(' ') + key));
            }
        }
    }
};

QUORVEL_TEST_MAIN(TestTerminalTheme)
#include "tst_terminaltheme.moc"

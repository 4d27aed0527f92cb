// Bounded random-input test for the scheme readers: mutated fixtures and
// random bytes, written to files of each suffix, must load without crash or
// hang, and every colour a reader applies must be a real one.
#include "terminal/TerminalTheme.h"

#include "fuzz_knobs.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed seed and count keep a failing run reproducible (fuzz_knobs.h
// changes them).
const quint32 kSeed = fuzzSeed(0x5eed7e11);
// Counted per suffix. Each row adds its pathological input, so the default of 4000 means 4001
// inputs a row and 12003 for the three rows.
const int kIterationsPerFormat = fuzzIterations(4000);
// A single load far past this is a hang, not a slow machine.
constexpr qint64 kMaxLoadMs = 2000;

const QList<QByteArray> &tokens()
{
    // Used both as insertions and as replacement values. The NUL entry needs its explicit length,
    // because a plain literal would end at the NUL and give an empty token.
    static const QList<QByteArray> list = {
        "\n", "[", "]", "=", ",", ";", "#", "[General]", "Description=", "[Color1]",
        "[Foreground]", "Color=", "300", "-1", "255,255,255", "{", "}", "[", "\"", ":",
        "\"name\"", "\"foreground\"", "\"purple\"", "null", "1e999", "<key>", "</key>",
        "<dict>", "</dict>", "<real>", "</real>", "<plist>", "</plist>", "Ansi 15 Color",
        "Ansi -1 Color", "Red Component", "nan", "inf", "&amp;", "&#0;",
        "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]>", "&a;", "<![CDATA[", "]]>",
        QByteArray("\0", 1), "\xff\xfe", "\xef\xbb\xbf", "\xc3\x28",
    };
    return list;
}

// Turns seed files into damaged ones. All choices come from one generator, so adding or reordering
// a draw changes every later input of the run.
class Mutator {
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    // Gives 0 to bound - 1, and 0 for an empty range. Callers pass size + 1 where the position
    // just past the last byte is allowed too.
    int below(int bound) { return bound <= 0 ? 0 : int(m_random.bounded(bound)); }

    QByteArray randomBytes(int maxLength)
    {
        // The length can be 0, so an empty file is among the inputs. The bytes start uninitialized
        // because the loop overwrites them all.
        QByteArray bytes(below(maxLength + 1), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(m_random.bounded(256));
        return bytes;
    }

    // Applies one to four mutations, each to the result of the one before. `data` is a copy, so
    // the seed stays intact for later iterations.
    QByteArray mutate(QByteArray data, const QList<QByteArray> &seeds)
    {
        const int rounds = 1 + below(4);
        for (int r = 0; r < rounds; ++r)
            mutateOnce(&data, seeds);
        return data;
    }

    // Only values change, so the structure around them still parses.
    QByteArray mutateValues(QByteArray data)
    {
        const int rounds = 1 + below(4);
        for (int r = 0; r < rounds; ++r)
            rewriteValue(&data);
        return data;
    }

private:
    // Replaces the text between a pair of delimiters: a JSON string, an XML
    // text node, a Konsole value or one colour channel.
    void rewriteValue(QByteArray *data)
    {
        static const char delimiters[][2] = {{'"', '"'}, {'>', '<'}, {'=', '\n'}, {',', ','}};
        const auto &pair = delimiters[below(4)];
        // The search starts at a random offset, so later values get their turn as well. With the
        // pair '=' and line break in "Color=1,2,3\n", open is 5 and close is 11, and the five
        // bytes between them are replaced.
        const qsizetype open = data->indexOf(pair[0], below(int(data->size()) + 1));
        const qsizetype close = open < 0 ? -1 : data->indexOf(pair[1], open + 1);
        // Covers a missing opening as well as a missing closing delimiter; the data then stays as
        // it was.
        if (close <= open)
            return;
        QByteArray value;
        switch (below(3)) {
        case 0:
            value = tokens().at(below(int(tokens().size())));
            break;
        case 1:
            // The hex number is not padded, so short forms occur: 65280 becomes "#ff00".
            value = "#" + QByteArray::number(m_random.bounded(0x1000000), 16);
            break;
        default:
            // From -500 up to 1500, so negative values and values above 255 turn up beside
            // ordinary channel values.
            value = QByteArray::number(m_random.bounded(2000.0) - 500.0);
            break;
        }
        data->replace(open + 1, close - open - 1, value);
    }

    void mutateOnce(QByteArray *data, const QList<QByteArray> &seeds)
    {
        const int size = int(data->size());
        switch (below(8)) {
        case 0: // flip a bit
            // Data can be empty here, after a truncation for example. The cases that index a byte
            // or pick a run check for that; the inserting ones work on empty data.
            if (size > 0)
                (*data)[below(size)] ^= char(1 << below(8));
            break;
        case 1: // replace a byte
            if (size > 0)
                (*data)[below(size)] = char(m_random.bounded(256));
            break;
        case 2: // insert a token the readers care about
            data->insert(below(size + 1), tokens().at(below(int(tokens().size()))));
            break;
        case 3: // delete a run
            if (size > 0) {
                const int at = below(size);
                // The run stays inside the data: with size 10 and at 8, qMin gives 2 and the
                // length is 1 or 2.
                data->remove(at, 1 + below(qMin(64, size - at)));
            }
            break;
        case 4: // duplicate a run
            if (size > 0) {
                const int at = below(size);
                data->insert(below(size + 1), data->mid(at, 1 + below(qMin(256, size - at))));
            }
            break;
        case 5: // truncate
            data->truncate(below(size + 1));
            break;
        case 6:
            rewriteValue(data);
            break;
        default: // splice in part of another seed
        {
            // Needs at least one seed, which the test checks before it builds the mutator. Up to
            // 511 bytes are taken, fewer near the end of the other seed.
            const QByteArray &other = seeds.at(below(int(seeds.size())));
            const int at = below(int(other.size()) + 1);
            data->insert(below(size + 1), other.mid(at, below(512)));
            break;
        }
        }
    }

    QRandomGenerator m_random;
};

// Exponential entity expansion around 50000 nested dictionaries.
QByteArray nestedEntityPlist()
{
    // Each entity from a1 on holds ten references to the one before, so a9 stands for 10^9 copies
    // of "lol", about 3 GB of text from a short declaration.
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            xml += "&a" + QByteArray::number(i - 1) + ";";
        xml += "\">";
    }
    QByteArray nested;
    for (int depth = 0; depth < 50000; ++depth)
        nested += "<dict>";
    return xml + "]><plist><dict><key>&a9;</key><dict>" + nested + "</dict></dict></plist>";
}

bool allValid(const TerminalTheme &theme, bool withDefaults)
{
    // The palette is checked in either case. The JSON caller passes false, so a foreground or
    // background left unset is no failure there.
    if (withDefaults && (!theme.foreground.isValid() || !theme.background.isValid()))
        return false;
    for (const QColor &colour : theme.palette) {
        if (!colour.isValid())
            return false;
    }
    return true;
}

} // namespace

class ThemesFuzz : public QObject {
    Q_OBJECT

private:
    QList<QByteArray> seedsFor(const QString &suffix) const
    {
        // Files come sorted by name and are picked by index, so adding or renaming a fixture
        // changes the inputs a given seed produces.
        QList<QByteArray> seeds;
        const QDir data(QFINDTESTDATA("data/themes"));
        for (const QString &name : data.entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
            QFile file(data.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                seeds.append(file.readAll());
        }
        return seeds;
    }

    // Loads one input through every entry point; false on a broken invariant.
    bool loadAll(const QString &path, const QString &suffix, QString *why)
    {
        const TerminalTheme viaSuffix = TerminalTheme::loadTheme(path);
        TerminalTheme direct;
        bool ok = true;
        if (suffix == QLatin1String(".colorscheme")) {
            direct = TerminalTheme::loadKonsoleTheme(path);
            ok = allValid(direct, true);
        } else if (suffix == QLatin1String(".json")) {
            direct = TerminalTheme::loadWindowsTerminalTheme(path);
            ok = allValid(direct, false);
        } else {
            direct = TerminalTheme::loadItermTheme(path);
            // The name must be the base name of the file the test writes, so the two have to
            // change together.
            ok = allValid(direct, true) && direct.name == QLatin1String("fuzz");
        }
        if (!ok) {
            *why = QStringLiteral("invalid colour applied or wrong name");
            return false;
        }
        if (!(viaSuffix == direct)) {
            *why = QStringLiteral("loadTheme differs from the reader of its suffix");
            return false;
        }
        // With the name set to the default's, any remaining difference comes from the file's
        // colours; a file that changes only the name is not counted.
        TerminalTheme coloursOnly = direct;
        coloursOnly.name = TerminalTheme::defaultTheme().name;
        if (!(coloursOnly == TerminalTheme::defaultTheme()))
            ++m_applied;
        if (TerminalTheme::catalogueEntry(path).name.isEmpty()) {
            *why = QStringLiteral("empty catalogue name");
            return false;
        }
        return true;
    }

    // Runs on over all rows, while m_applied starts again at 0 for each.
    qint64 m_executions = 0;
    // Inputs that got far enough to set a colour: shows the mutator reaches the readers' depths.
    int m_applied = 0;

private slots:
    // Qt Test calls this first and then runs readersSurviveRandomInput once per row.
    void readersSurviveRandomInput_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("pathological");

        // Inputs a mutator rarely reaches: deep nesting, entity expansion, one huge line.
        QTest::newRow("konsole")
            << ".colorscheme" << QByteArray("[General]\nDescription=") + QByteArray(1 << 20, 'x');
        // The brackets balance, so depth alone is what makes this input unusual.
        QTest::newRow("windows terminal")
            << ".json" << QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("iterm") << ".itermcolors" << nestedEntityPlist();
    }

    void readersSurviveRandomInput()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, pathological);

        const QList<QByteArray> seeds = seedsFor(suffix);
        QVERIFY(!seeds.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("fuzz") + suffix);
        // Mixing in the suffix gives each format its own random sequence from the one seed.
        Mutator mutator(kSeed ^ qHash(suffix));

        qint64 slowest = 0;
        m_applied = 0;
        for (int i = 0; i <= kIterationsPerFormat; ++i) {
            QByteArray input;
            // Tested first, because the last index can also be a multiple of 10. With 4000
            // iterations, 400 inputs are random bytes, 1200 have only values changed (multiples of
            // 3 that are not multiples of 10) and 2400 are freely mutated.
            if (i == kIterationsPerFormat)
                input = pathological;
            else if (i % 10 == 0)
                input = mutator.randomBytes(512);
            else if (i % 3 == 0)
                input = mutator.mutateValues(seeds.at(mutator.below(int(seeds.size()))));
            else
                input = mutator.mutate(seeds.at(mutator.below(int(seeds.size()))), seeds);

            QFile file(path);
            // The same file is reused, so it must be truncated or a shorter input would keep the
            // tail of the last one. It is closed before loading, since the readers open it by path
            // and buffered bytes must be on disk by then.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(input), input.size());
            file.close();

            // Starts after the write, so the time covers loadAll as a whole: both loads, the
            // checks and the catalogue lookup.
            QElapsedTimer timer;
            timer.start();
            QString why;
            // The input is printed as base64 because it can hold NUL and bytes that are no valid
            // text; decoding it gives back the exact file.
            QVERIFY2(loadAll(path, suffix, &why),
                     qPrintable(QStringLiteral("iteration %1: %2; input (base64): %3")
                                    .arg(i)
                                    .arg(why, QString::fromLatin1(input.toBase64()))));
            slowest = qMax(slowest, timer.elapsed());
            ++m_executions;
        }
        QVERIFY2(slowest < kMaxLoadMs,
                 qPrintable(QStringLiteral("slowest load %1 ms").arg(slowest)));
        qInfo("%s: %d inputs, %d set a colour, slowest load %lld ms", qPrintable(suffix),
              kIterationsPerFormat + 1, m_applied, slowest);
    }

    void cleanupTestCase() { qInfo("theme fuzz: %lld executions", m_executions); }
};

QUORVEL_TEST_MAIN(ThemesFuzz)
#include "themes_fuzz.moc"

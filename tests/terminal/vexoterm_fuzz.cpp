// Bounded random test of VexoTerm: random programs of output, resizes,
// scrolling, selection, zoom, keys and replays (vexoterm_fuzz_program.h)
// must run without a crash, a hang or a sanitizer report. The libFuzzer
// target runs the same programs for long campaigns (scripts/fuzz.sh).

#include "fuzz_knobs.h"
#include "vexoterm_fuzz_program.h"

#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Output weighted towards what the emulator acts on: sequences with odd
// parameters, strings left open, wide and combining characters.
QByteArray randomOutput(QRandomGenerator &random, int size)
{
    static const char *const tokens[] = {
        "\x1b[", "\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\x1b\\", "\a", ";", ":", "?",
        "\x1b[b", "\x1b" "7", "\x1b" "8", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?1047h", "\x1b" "c",
        "\x1b#6", "\x1b#3", "\x1b#8", "\x1b[r", "\x1b[2;5r", "\x1b[?69h", "\x1b[3;7s", "\x1b[4h",
        "\x1b[?1000h", "\x1b[?1006h", "\x1b[?25l", "\x1b[38;2;1;2;3m", "\x1b[58:2::1:2:3m",
        "\x1b]7;file://h/tmp\a", "\x1b]2;t\x1b\\", "\x1b]8;;x\a", "\x1b[@", "\x1b[P", "\x1b[L",
        "\x1b[M", "\x1b[S", "\x1b[T", "\x1b[X", "\x1b[J", "\x1b[3J", "\x1b[K", "\x1b[H",
        "\xe6\x97\xa5", "\xef\xbc\x90", "\xcc\x81", "\xf0\x9f\x98\x80", "\xe2\x80\xae", "\r\n",
        "\t", "\b", "\x7f", "\x1b[5n", "\x1b[c", "\x1b[>c", "\x1bP$qm\x1b\\", "\x1b[?2026h",
    };
    QByteArray bytes;
    while (bytes.size() < size) {
        const quint32 pick = random.bounded(100);
        if (pick < 35)
            bytes += tokens[random.bounded(int(std::size(tokens)))];
        else if (pick < 55)
            bytes += QByteArray::number(random.bounded(random.bounded(2) ? 100 : 100000));
        else if (pick < 75)
            bytes += char(random.bounded(256));
        else
            bytes += QByteArray(int(random.bounded(1, 40)), char('a' + random.bounded(26)));
    }
    return bytes;
}

// A program in the format FuzzProgram reads: mostly output, sometimes one
// of the other operations with random operands.
QByteArray randomProgram(QRandomGenerator &random)
{
    QByteArray program;
    const int operations = int(random.bounded(1, 24));
    for (int i = 0; i < operations; ++i) {
        const int op = random.bounded(100) < 70 ? 0 : int(random.bounded(8, 16));
        program += char(op);
        if (op == 0 || op == 14) {
            const QByteArray output = randomOutput(random, int(random.bounded(1, 256)));
            program += char(output.size() - 1);
            program += output;
        } else {
            for (int operand = 0; operand < 8; ++operand)
                program += char(random.bounded(256));
        }
    }
    return program;
}

} // namespace

class VexoTermFuzz : public QObject {
    Q_OBJECT
private slots:
    void randomPrograms();
};

void VexoTermFuzz::randomPrograms()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    FuzzTerm term;
    // One input of a campaign (a crash file of scripts/fuzz.sh), replayed
    // in this build, e.g. under a debugger.
    const QString input = qEnvironmentVariable("QUORVEL_FUZZ_INPUT");
    if (!input.isEmpty()) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray program = file.readAll();
        FuzzProgram(reinterpret_cast<const uint8_t *>(program.constData()), size_t(program.size()))
            .run(term, scratch.path());
        return;
    }
    const quint32 seed = fuzzSeed(0x7e57ab1e);
    const int iterations = fuzzIterations(150);
    QRandomGenerator random(seed);
    QElapsedTimer total;
    total.start();
    qint64 slowest = 0;
    for (int i = 0; i < iterations; ++i) {
        const QByteArray program = randomProgram(random);
        QElapsedTimer timer;
        timer.start();
        FuzzProgram(reinterpret_cast<const uint8_t *>(program.constData()), size_t(program.size()))
            .run(term, scratch.path());
        slowest = std::max(slowest, timer.elapsed());
        QVERIFY2(slowest < 5000, qPrintable(QStringLiteral("seed %1, program %2 (base64): %3")
                                                .arg(seed)
                                                .arg(i)
                                                .arg(QString::fromLatin1(program.toBase64()))));
    }
    qInfo("seed %u: %d programs in %lld ms, slowest %lld ms, %d paints", seed, iterations,
          total.elapsed(), slowest, term.paints);
    QVERIFY(term.paints > 0);
}

QUORVEL_TEST_MAIN(VexoTermFuzz)
#include "vexoterm_fuzz.moc"

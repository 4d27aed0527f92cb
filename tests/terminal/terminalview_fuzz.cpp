// Bounded random test: arbitrary output fed to the text view in random
// splits never crashes, keeps the block cap, never shows an ESC and ends
// the same as the same output fed in one piece.
#include "terminal/AnsiOutputParser.h"
#include "terminal/TerminalView.h"

#include "fuzz_knobs.h"

#include "TestEnvironment.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

namespace {

// Bytes weighted towards what the parser cares about, so sequences, line
// breaks and cut-offs are common; everything else is uniform noise.
QByteArray randomOutput(QRandomGenerator &random, int size)
{
    static const QByteArray interesting = QByteArrayLiteral(
        "\x1b\x1b\x1b[[[;;;0123456789mmm\r\r\n\n\n\n\n\n\n\n\b\t\a]?25");
    static const char *const sequences[] = {
        "\x1b[0m", "\x1b[1;31m", "\x1b[38;5;196m", "\x1b[48;2;1;2;3m", "\x1b[1J", "\x1b[38;5m",
        "\x1b[38;2;9m", "\x1b]0;t\a", "\r\n", "\r\n", "\x1b[?1049h", "\x1b[K"};
    // The loop stops at the first append that reaches `size`, so the result can run past it by the
    // tail of a sequence or of a letter run.
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Per mille: 0-399 gives a uniform byte, 400-799 a byte from `interesting`, 800-949 a
        // whole sequence and 950-999 a run of 1 to 59 equal letters.
        const quint32 pick = random.bounded(1000);
        if (random.bounded(200000) == 0)
            bytes.append(random.bounded(2) ? "\x1b[2J" : "\x1b[J"); // rare, so the cap is reached
        else if (pick < 400)
            bytes.append(char(random.bounded(256)));
        else if (pick < 800)
            bytes.append(interesting.at(random.bounded(int(interesting.size()))));
        else if (pick < 950)
            bytes.append(sequences[random.bounded(int(std::size(sequences)))]);
        else
            bytes.append(QByteArray(int(random.bounded(1, 60)), 'a' + char(random.bounded(26))));
    }
    return bytes;
}

// Text and the formats that matter, with adjacent equal formats merged.
QString signature(const QTextDocument &document)
{
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts afresh in each block, so a block opening with a non-default format writes its tag
        // again even when the block before ended in that format.
        QTextCharFormat previous;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // One tag per change of format, not per fragment: two documents that cut the same run
            // into different fragments still give the same string. The first fragment of all gets
            // a tag even when its format is the default one.
            if (format != previous || out.isEmpty()) {
                out += QStringLiteral("{%1|%2|%3}")
                           .arg(format.foreground().color().name(),
                                format.hasProperty(QTextFormat::BackgroundBrush)
                                    ? format.background().color().name()
                                    : QString(),
                                format.font().bold() ? "b" : "");
                previous = format;
            }
            out += fragment.text();
        }
        // An empty block still adds its line break, so a missing or extra blank line shows up in
        // the comparison.
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

class TestTerminalViewFuzz : public QObject {
    Q_OBJECT
private slots:
    void randomSplits();
};

void TestTerminalViewFuzz::randomSplits()
{
    // One generator makes both the output and the cuts, so an additional draw anywhere changes all
    // the input that follows it.
    QRandomGenerator random(fuzzSeed(20240611));
    // Both views live through all rounds, so a round starts with the blocks and any unfinished
    // sequence of the one before; that is how the block count can climb to the cap.
    TerminalView split;
    TerminalView whole;
    const int rounds = fuzzIterations(60);
    qint64 calls = 0;
    qint64 characters = 0;
    int peakBlocks = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray bytes = randomOutput(random, int(random.bounded(2000, 60000)));
        // Even rounds map each byte to one character, so high bytes stay distinct; odd rounds
        // decode UTF-8, where invalid bytes become replacement characters.
        const QString text = round % 2 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        whole.appendOutput(text);
        for (qsizetype at = 0; at < text.size();) {
            // Pieces are 1 to 699 characters, since the upper bound is exclusive, and the last one
            // is cut to what is left. A cut can fall inside an escape sequence.
            const qsizetype length = std::min<qsizetype>(text.size() - at, random.bounded(1, 700));
            split.appendOutput(text.mid(at, length));
            ++calls;
            at += length;
            QVERIFY(split.document()->blockCount() <= TerminalView::maximumBlocks);
            peakBlocks = std::max(peakBlocks, split.document()->blockCount());
        }
        characters += text.size();
        // Both views are flushed at the same point of the output, before their documents are
        // compared.
        split.flushOutput();
        whole.flushOutput();
        QVERIFY(whole.document()->blockCount() <= TerminalView::maximumBlocks);
        // Only the split view is searched; the signature holds the text as well, so the comparison
        // below covers the other one.
        QVERIFY(!split.toPlainText().contains(QChar(0x1b)));
        QCOMPARE(signature(*split.document()), signature(*whole.document()));
    }
    qInfo("%lld appendOutput calls with %lld characters in %d rounds, peak %d blocks", calls,
          characters, rounds, peakBlocks);
    // Shows that the cap checks above were put to the test: a run with too few rounds to fill the
    // view fails here.
    QCOMPARE(peakBlocks, TerminalView::maximumBlocks);
}

QUORVEL_TEST_MAIN(TestTerminalViewFuzz)
#include "terminalview_fuzz.moc"

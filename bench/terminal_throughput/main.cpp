// Terminal throughput bench: libvterm alone (the anchor) against VexoTerm on
// a real pty, six kinds of output, interleaved rounds; see README.md.

#include "FloodData.h"
#include "PtyCeiling.h"
#include "RenderRun.h"
#include "VtermAnchor.h"
#include "WidgetRun.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Builds one corpus per kind, writes each to a file, then times every kind in every round and
// prints tables of the results. Within a round the in-memory anchor runs first, then the release
// anchor's process, the widget once per antialiasing mode, and the pty ceiling if asked for. The
// figures gather as samples per kind, and the summary takes medians over the rounds. The memory
// probe, the render timing and the corpus writer each return from main before any round starts.
// The resident-memory figures come last, from this same executable started again as a child for
// each width.
struct WidgetSample {
    double mbs = 0;
    double fps = 0;
    double stallMs = 0;
};

// One round of one kind. A rate of 0 stands for not measured or failed, and the ratios test for it
// before dividing by an anchor rate. The widget index is the mode number, 0 for off and 1 for on,
// as in kModeNames and runWidget's flag.
struct Sample {
    double anchorMBs = 0;
    double releaseMBs = 0; // libvterm as released, 0 where not measured
    WidgetSample widget[2]; // textAntialiasing off, on
    double ptyMBs = 0; // with --pty-ceiling
};

// Takes its own copy, so sorting leaves the caller's round order alone; printSummary relies on
// that when it reads the last round with back(). {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3)
// / 2 = 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The widget run searches for this text one row at a time, so it has to fit on a single row: 23
// characters against 120 columns.
const char *kEndMarker = "QVB-END-OF-FLOOD-9f41c2";
const char *kModeNames[2] = {"aa off", "aa on"};

// The anchor on libvterm as released, in its own process; 0 if it is missing.
double runReleaseAnchor(const QString &file)
{
    const QString program = QCoreApplication::applicationDirPath() + "/bench_vterm_release_anchor";
    if (!QFileInfo::exists(program))
        return 0;
    QProcess child;
    child.start(program, {file});
    // Also false if the program could not be started or ran past five minutes. The child times
    // only the parsing, so its start-up and file reading stay out of the figure.
    if (!child.waitForFinished(300'000) || child.exitCode() != 0)
        return 0;
    // The child prints bare seconds; text that is not a number converts to 0, which the caller
    // treats as not measured.
    return child.readAllStandardOutput().trimmed().toDouble();
}

void printSummary(const QStringList &kinds, const std::map<QString, std::vector<Sample>> &samples,
                  const std::vector<int> &modes)
{
    std::printf("\n%-11s %-7s %10s %10s %10s %8s %13s %9s %8s %9s  %s\n", "kind", "text", "release",
                "anchor", "widget", "ratio", "ratio range", "/release", "frames/s", "stall max",
                "goal (ratio>=0.75, fps>=20, stall<=50ms)");
    bool ceiling = false;
    for (const QString &kind : kinds) {
        for (int mode : modes) {
            std::vector<double> release, anchor, widget, ratio, vsRelease, fps;
            double stall = 0;
            // at() throws for a kind without samples. main runs at least one round, so each list
            // has an entry, which back() and the dereferenced minmax iterators below also need.
            for (const Sample &s : samples.at(kind)) {
                const WidgetSample &w = s.widget[mode];
                release.push_back(s.releaseMBs);
                anchor.push_back(s.anchorMBs);
                widget.push_back(w.mbs);
                // Divided round by round, so both rates come from the same stretch of time. The
                // median ratio can therefore differ from the quotient of the printed medians:
                // anchors 100, 200, 100 with widgets 80, 150, 90 give 0.80, not 90 / 100.
                ratio.push_back(s.anchorMBs > 0 ? w.mbs / s.anchorMBs : 0);
                vsRelease.push_back(s.releaseMBs > 0 ? w.mbs / s.releaseMBs : 0);
                fps.push_back(w.fps);
                // The worst round counts, not the median: stalls of 12, 55 and 8 ms miss the 50 ms
                // goal.
                stall = std::max(stall, w.stallMs);
                ceiling = ceiling || s.ptyMBs > 0;
            }
            const double r = median(ratio), f = median(fps);
            const bool met = r >= 0.75 && f >= 20 && stall <= 50;
            const auto [low, high] = std::minmax_element(ratio.begin(), ratio.end());
            // The verdict becomes "-" when the last round has no widget rate, as with
            // --anchor-only.
            std::printf("%-11s %-7s %10.2f %10.2f %10.2f %7.2fx %6.2f-%.2fx %8.2fx %8.1f %7.1fms  %s\n",
                        qPrintable(kind), kModeNames[mode], median(release), median(anchor), median(widget), r,
                        *low, *high, median(vsRelease), f, stall,
                        widget.back() > 0 ? (met ? "met" : "MISSED") : "-");
        }
    }
    if (!ceiling)
        return;
    std::printf("\n%-11s %12s %8s %13s   (libvterm alone behind the widget's pty and cat)\n", "kind",
                "pty MB/s", "ratio", "ratio range");
    for (const QString &kind : kinds) {
        std::vector<double> pty, ratio;
        for (const Sample &s : samples.at(kind)) {
            pty.push_back(s.ptyMBs);
            ratio.push_back(s.anchorMBs > 0 ? s.ptyMBs / s.anchorMBs : 0);
        }
        const auto [low, high] = std::minmax_element(ratio.begin(), ratio.end());
        std::printf("%-11s %12.2f %7.2fx %6.2f-%.2fx\n", qPrintable(kind), median(pty), median(ratio), *low,
                    *high);
    }
}

void printMemory(const QString &self)
{
    std::printf("\nresident memory, VexoTerm with a full 12,000-line scrollback (40 rows)\n");
    for (int columns : {80, 200}) {
        QProcess child;
        child.start(self, {"--memory-probe", QString::number(columns)});
        child.waitForFinished(120'000);
        std::map<QString, QString> v;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            // Skips the empty piece after the final newline and lines with no key before the
            // equals sign.
            const int eq = line.indexOf('=');
            if (eq > 0)
                v[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
        }
        // Subtracting the empty terminal's figure leaves what filling the scrollback added,
        // converted from KiB to MiB.
        const double growth = (v["rss_full_kib"].toLong() - v["rss_empty_kib"].toLong()) / 1024.0;
        // The 12,000 here must match the scrollback runMemoryProbe sets. As an example, 80 columns
        // of 40-byte cells make 38,400,000 bytes, or 36.6 MiB. If the child printed no cell size
        // this is 0, and the ratio below is not divided.
        const double cells = 12000.0 * columns * v["cell_bytes"].toInt() / (1024.0 * 1024.0);
        std::printf("  %3d columns: terminal %s, scrollback %s lines; VmRSS empty %.1f MiB, full %.1f MiB; "
                    "growth %.1f MiB vs bare cell records %.1f MiB (%.2fx)\n",
                    columns, qPrintable(v["terminal"]), qPrintable(v["scrollback"]),
                    v["rss_empty_kib"].toLong() / 1024.0, v["rss_full_kib"].toLong() / 1024.0, growth,
                    cells, cells > 0 ? growth / cells : 0);
    }
}

}

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rounds", "Interleaved rounds (at least 5 for the figures).", "n", "5"});
    parser.addOption({"size", "Megabytes of each kind.", "mb", "10"});
    parser.addOption({"kinds", "Comma-separated subset of the kinds.", "list"});
    parser.addOption({"anchor-only", "Measure libvterm alone."});
    parser.addOption({"no-memory", "Skip the resident-memory figures."});
    parser.addOption({"pty-ceiling", "Also time libvterm alone behind the widget's pty and cat."});
    parser.addOption({"antialiasing", "The widget's textAntialiasing: off, on or both (each round, in turn).",
                      "mode", "both"});
    parser.addOption({"render", "Only time full-screen paints, this many frames per mode and kind.", "frames"});
    parser.addOption({"write-corpora", "Write the kinds' files (with their end marker) into DIR and exit.",
                      "dir"});
    parser.addOption({"memory-probe", "Internal: memory figures at this width.", "columns"});
    parser.process(app);
    // Handled before anything else is generated or printed: the parent parses this output, and
    // corpora in memory would raise the resident figures.
    if (parser.isSet("memory-probe"))
        return runMemoryProbe(parser.value("memory-probe").toInt());

    if (parser.isSet("render")) {
        // runRender works in blocks of ten, so 10 is the least, and 25 is measured as 30. Text
        // that is not a number also ends up as 10.
        const int frames = std::max(10, parser.value("render").toInt());
        std::printf("%-11s %14s %14s %8s   (full 120x40 paints, every cell changed)\n", "screen", "aa off ms", "aa on ms",
                    "on/off");
        for (const QString &kind : {QStringLiteral("ascii"), QStringLiteral("truecolour"), QStringLiteral("cjk")}) {
            const RenderResult r = runRender(kind, frames);
            std::printf("%-11s %14.3f %14.3f %7.2fx\n", qPrintable(kind), r.msPerFrame[0], r.msPerFrame[1],
                        r.msPerFrame[1] / r.msPerFrame[0]);
        }
        return 0;
    }

    const QStringList kinds = parser.isSet("kinds") ? parser.value("kinds").split(',') : FloodData::kinds();
    const int rounds = std::max(1, parser.value("rounds").toInt());
    // Decimal megabytes, fractions allowed: 0.5 asks for 500,000 bytes.
    const qsizetype size = qsizetype(parser.value("size").toDouble() * 1e6);
    const bool widget = !parser.isSet("anchor-only");
    const bool ceiling = parser.isSet("pty-ceiling");

    const QString mode = parser.value("antialiasing");
    std::vector<int> modes;
    if (mode == "off" || mode == "both")
        modes.push_back(0);
    if (mode == "on" || mode == "both")
        modes.push_back(1);
    if (modes.empty())
        qFatal("--antialiasing takes off, on or both");

    // Removed with its files when main returns, so it has to outlive every run that reads a corpus
    // by path. A directory given to --write-corpora is kept.
    QTemporaryDir temporary;
    const bool corporaOnly = parser.isSet("write-corpora");
    const QDir dir(corporaOnly ? parser.value("write-corpora") : temporary.path());
    if (corporaOnly && !dir.mkpath("."))
        qFatal("cannot create %s", qPrintable(dir.path()));
    std::map<QString, QByteArray> data;
    for (const QString &kind : kinds) {
        // The reset ends any colour left on, and the line break puts the marker at the start of a
        // row so it cannot wrap. With nothing after it, the marker is still on screen when the
        // output ends.
        data[kind] = FloodData::generate(kind, size) + "\x1b[0m\r\n" + kEndMarker;
        QFile file(dir.filePath(kind));
        if (!file.open(QIODevice::WriteOnly) || file.write(data[kind]) != data[kind].size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    if (corporaOnly) {
        std::printf("end marker %s\n", kEndMarker);
        return 0;
    }

    std::printf("%-6s %-11s %-7s %10s %10s %10s %8s %9s %9s %9s\n", "round", "kind", "text", "release",
                "anchor", "widget", "ratio", "/release", "frames/s", "stall ms");
    std::map<QString, std::vector<Sample>> samples;
    for (int round = 1; round <= rounds; ++round) {
        for (const QString &kind : kinds) {
            // Taken from the real length, since generators finish their last piece past the
            // requested size and the trailer adds a few bytes.
            const double mb = data[kind].size() / 1e6;
            Sample s;
            s.anchorMBs = mb / runVtermAnchor(data[kind]).seconds;
            const double releaseSeconds = runReleaseAnchor(dir.filePath(kind));
            s.releaseMBs = releaseSeconds > 0 ? mb / releaseSeconds : 0;
            // With --anchor-only the list is empty and no widget is created.
            for (int m : widget ? modes : std::vector<int>()) {
                const WidgetResult w = runWidget(dir.filePath(kind), kEndMarker, m == 1);
                if (!w.ok)
                    std::printf("       %-11s widget failed: %s\n", qPrintable(kind), qPrintable(w.error));
                WidgetSample &ws = s.widget[m];
                // A failed run stays in the samples as 0, so it pulls the medians down instead of
                // vanishing from them.
                ws.mbs = w.ok ? mb / w.seconds : 0;
                ws.fps = w.ok ? w.frames / w.seconds : 0;
                ws.stallMs = w.longestStallMs;
                std::printf("%-6d %-11s %-7s %10.2f %10.2f %10.2f %7.2fx %8.2fx %9.1f %9.1f\n", round,
                            qPrintable(kind), kModeNames[m], s.releaseMBs, s.anchorMBs, ws.mbs,
                            ws.mbs / s.anchorMBs, s.releaseMBs > 0 ? ws.mbs / s.releaseMBs : 0, ws.fps,
                            ws.stallMs);
                // Output to a pipe or file is buffered in blocks; flushing shows each result as it
                // arrives.
                std::fflush(stdout);
            }
            if (!widget)
                std::printf("%-6d %-11s %-7s %10.2f %10.2f\n", round, qPrintable(kind), "-", s.releaseMBs,
                            s.anchorMBs);
            if (ceiling) {
                const double seconds = runPtyCeiling(dir.filePath(kind), kEndMarker);
                // A negative time means the end marker never came through, and is stored as 0.
                s.ptyMBs = seconds > 0 ? mb / seconds : 0;
                std::printf("       %-11s pty ceiling %7.2f MB/s %5.2fx\n", qPrintable(kind), s.ptyMBs,
                            s.ptyMBs / s.anchorMBs);
            }
            samples[kind].push_back(s);
            std::fflush(stdout);
        }
    }
    printSummary(kinds, samples, modes);
    if (widget && !parser.isSet("no-memory"))
        printMemory(QCoreApplication::applicationFilePath());
    return 0;
}

// Key latency harness: its own Xvfb, XTest key presses, and the time until
// the target window's pixels change; xterm next to VexoTerm (plain and with a
// second VexoTerm flooding in the same process), interleaved. See README.md.

#include "XProbe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One program under measurement. A null process means it is not running and main has to launch it;
// samples collect over all rounds, in milliseconds.
struct Target {
    QString name;
    QString title;
    QString program;
    QStringList arguments;
    // Set for the two targets that share the title qvb-widget: each must be gone before the other
    // starts, or findWindow() could pick the wrong one.
    bool restartEachRound = false;
    std::unique_ptr<QProcess> process;
    std::vector<double> samples;
};

std::unique_ptr<QProcess> launch(const QString &program, const QStringList &arguments, const QString &display)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child must draw on the private server, and through X11 even when the caller's
    // environment selects another Qt platform.
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

void stop(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    // Asks first and kills after 3 s. The pointer ends up null, which is what makes main launch
    // the target again in the next round.
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

// Grabs until the image has not changed for `quietMs`; that image is the baseline.
std::vector<uint32_t> settle(XProbe &probe, int quietMs)
{
    std::vector<uint32_t> last, now;
    probe.grab(last);
    Clock::time_point stableSince = Clock::now(), start = stableSince;
    // The 2 s limit ends the wait for a window that keeps changing; the newest differing image is
    // then returned as it is.
    while (msSince(stableSince) < quietMs && msSince(start) < 2000) {
        sleepMs(1);
        probe.grab(now);
        if (now != last) {
            last.swap(now);
            stableSince = Clock::now();
        }
    }
    return last;
}

constexpr double kTimeoutMs = 2000;

// One key press; milliseconds until the window differs from `baseline`,
// kTimeoutMs when it did not change in that time.
double timeKey(XProbe &probe, unsigned long keysym, const std::vector<uint32_t> &baseline)
{
    std::vector<uint32_t> now;
    // The clock starts before the key is sent, so a sample covers the injection, the program's
    // echo and paint, and the grab that notices it.
    const Clock::time_point t0 = Clock::now();
    probe.press(keysym);
    while (msSince(t0) < kTimeoutMs) {
        // Polls without sleeping, so the resolution is the length of one grab. A failed grab does
        // not count as a change.
        if (probe.grab(now) && now != baseline)
            return msSince(t0);
    }
    // The exact constant matters: main counts timeouts by comparing samples with it.
    return kTimeoutMs;
}

// Types `presses` letters, a Return (not timed) after every 40 so the line never wraps.
void measure(XProbe &probe, Window window, int presses, std::vector<double> &samples)
{
    // Let the window reach its final size before the grab is set up for it.
    sleepMs(300);
    probe.target(window);
    // Leaves time for repaints caused by the raise and the focus change before the first baseline
    // is taken.
    sleepMs(100);
    for (int i = 0; i < presses; ++i) {
        // Also true for i = 0, so each call starts on a fresh line; with the default 40 presses
        // that is the only Return.
        if (i % 40 == 0) {
            probe.press(XK_Return);
            sleepMs(20);
        }
        // Waits for 30 quiet ms, so that late drawing of the previous letter is not taken for the
        // answer to this one.
        const std::vector<uint32_t> baseline = settle(probe, 30);
        // The keysyms of a to z are consecutive: press 0 types a, press 25 z and press 26 a again.
        samples.push_back(timeKey(probe, XK_a + unsigned(i % 26), baseline));
        // A random pause of 5 to 24 ms (the upper bound is excluded) keeps presses from falling
        // into step with periodic repaints.
        sleepMs(QRandomGenerator::global()->bounded(5, 25));
    }
}

// Takes a copy, since sorting the caller's samples would break the per-round slices. The nearest
// rank is used: of 40 samples, p = 0.5 gives index int(20.0) = 20 and p = 0.95 gives int(37.55) =
// 37.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

QString freeDisplay()
{
    // Either the socket or the lock file marks a number as taken; the result is empty when 93 to
    // 199 are all in use.
    for (int n = 93; n < 200; ++n) {
        if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
            return QString(":%1").arg(n);
    }
    return {};
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rounds", "Interleaved rounds.", "n", "5"});
    parser.addOption({"presses", "Timed key presses per target and round.", "n", "40"});
    parser.addOption({"xterm-only", "Measure xterm alone."});
    parser.process(app);
    // toInt() yields 0 for text that is not a number, which becomes 1 here.
    const int rounds = std::max(1, parser.value("rounds").toInt());
    const int presses = std::max(1, parser.value("presses").toInt());

    const QString display = freeDisplay();
    QProcess xvfb;
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start("Xvfb", {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    auto probe = std::make_unique<XProbe>();
    // waitForStarted() only tells that the process runs; open() keeps trying until the server
    // accepts connections.
    if (!xvfb.waitForStarted(5000) || !probe->open(display.toStdString(), 10000)) {
        std::fprintf(stderr, "no X server on %s (or no XTest)\n", qPrintable(display));
        return 1;
    }

    // Windows never overlap, so a grab sees only its own window's pixels.
    const QString host = QCoreApplication::applicationDirPath() + "/vexoterm_host";
    std::vector<Target> targets;
    // xterm must stay first, because the summary takes targets[0] as its reference. Letters are
    // echoed by the tty itself; cat writes a line back only after a Return.
    targets.push_back({"xterm", "qvb-xterm", "xterm",
                       {"-T", "qvb-xterm", "-geometry", "80x24+0+0", "+sb", "-e", "cat"}, false, {}, {}});
    if (!parser.isSet("xterm-only") && QFile::exists(host)) {
        const QStringList widget = {"--caption", "qvb-widget", "--at", "500,0", "--columns", "80", "--rows", "24"};
        const QStringList flood = {"--flood-at", "0,440", "--flood-columns", "120", "--flood-rows", "20"};
        targets.push_back({"VexoTerm", "qvb-widget", host, widget + QStringList{"--", "cat"}, true, {}, {}});
        targets.push_back({"VexoTerm+flood", "qvb-widget", host, widget + flood + QStringList{"--", "cat"}, true,
                           {}, {}});
    }

    std::printf("display %s, %d rounds x %d presses per target\n", qPrintable(display), rounds, presses);
    for (int round = 1; round <= rounds; ++round) {
        for (Target &t : targets) {
            // xterm is launched in the first round and kept; the others were stopped at the end of
            // their last turn and start anew.
            if (!t.process)
                t.process = launch(t.program, t.arguments, display);
            const Window window = probe->findWindow(t.title.toStdString(), 10000);
            // Marks where this round's samples begin. Without a window nothing is added, and the
            // line shows 0 samples and a median of 0.
            const size_t before = t.samples.size();
            if (window)
                measure(*probe, window, presses, t.samples);
            std::printf("round %d %-15s %3zu samples, median %6.2f ms\n", round, qPrintable(t.name),
                        t.samples.size() - before,
                        percentile({t.samples.begin() + long(before), t.samples.end()}, 0.5));
            std::fflush(stdout);
            if (t.restartEachRound)
                stop(t.process);
        }
    }

    const double xtermMedian = percentile(targets[0].samples, 0.5), xtermP95 = percentile(targets[0].samples, 0.95);
    std::printf("\n%-15s %7s %9s %9s %9s %12s %12s %9s\n", "target", "samples", "median", "p95", "max",
                "median/xterm", "p95/xterm", "timeouts");
    for (Target &t : targets) {
        const double med = percentile(t.samples, 0.5), p95 = percentile(t.samples, 0.95);
        const long timeouts = std::count(t.samples.begin(), t.samples.end(), kTimeoutMs);
        std::printf("%-15s %7zu %7.2fms %7.2fms %7.2fms %11.2fx %11.2fx %9ld\n", qPrintable(t.name), t.samples.size(),
                    med, p95, percentile(t.samples, 1.0), xtermMedian > 0 ? med / xtermMedian : 0,
                    xtermP95 > 0 ? p95 / xtermP95 : 0, timeouts);
        // Only a target that outlived its rounds is still running here; for the others the pointer
        // is already null.
        stop(t.process);
    }
    // Xlib ends the process when its server goes away, so disconnect first.
    probe.reset();
    std::printf("goal: VexoTerm median <= 5 ms and p95 <= 10 ms; with the flood p95 <= 33 ms\n"
                "(a press whose window did not change within %.0f ms counts as %.0f ms)\n",
                kTimeoutMs, kTimeoutMs);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}

// Cost of one event log append in a session tab with its panel shown, with
// 0, 1,000 and 5,000 (the cap) entries present and with a text filter,
// against a full re-render of the capped log, all measured in one run with
// the phases interleaved. See README.md.

#include "session/SessionEventsPanel.h"
#include "session/SessionTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char *const templates[] = {
    "Connection state: Connecting to %1.example.net:3389...",
    "Connection state: Connected to %1.",
    "Warning: certificate of %1.example.net changed",
    "Error: Connection to %1.example.net failed: timed out",
    "Remote cwd: /home/ann/projects/%1",
    "Display resized to 1920x1080 for %1",
};

QString message(int i)
{
    return QString::fromLatin1(templates[i % 6]).arg(QStringLiteral("host%1").arg(i % 97));
}

double median(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2] / 1000.0;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// One tab whose log is held near a given size: appends are timed, the
// refills that keep it there are not.
struct Phase {
    const char *name;
    int low;       // entries present before a timed append
    int high;      // refilled back to low past this
    QString filter;
    std::unique_ptr<SessionTab> tab;
    std::vector<qint64> append, total;
    int next = 0;

    SessionEventsPanel *panel() const { return tab->eventsPanel(); }

    void open()
    {
        Profile profile;
        profile.name = QString::fromLatin1(name);
        profile.protocol = QStringLiteral("VNC");
        profile.host = QStringLiteral("host");
        SessionTabPreferences preferences;
        preferences.eventsPanelExpanded = true;
        tab = std::make_unique<SessionTab>(profile, preferences);
        tab->resize(1080, 760);
        tab->show();
        settle();
        panel()->filterField()->setText(filter);
        refill();
    }

    void refill()
    {
        panel()->clearEvents();
        for (int i = 0; i < low; ++i)
            panel()->appendEvent(message(next++));
        settle();
    }

    void timedAppend()
    {
        if (panel()->log().size() >= high)
            refill();
        // With a filter, only the appends that reach the view are timed.
        while (!filter.isEmpty() && !message(next).contains(filter, Qt::CaseInsensitive))
            panel()->appendEvent(message(next++));
        settle();
        QElapsedTimer clock;
        clock.start();
        panel()->appendEvent(message(next++));
        append.push_back(clock.nsecsElapsed());
        QCoreApplication::processEvents();
        total.push_back(clock.nsecsElapsed());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int cap = SessionEventLog::maximumEntries;
    Phase phases[] = {
        {"at 0 entries", 0, 100, {}, {}, {}, {}},
        {"at 1,000 entries", 1000, 1100, {}, {}, {}, {}},
        {"at 5,000 (cap)", cap, cap + 1, {}, {}, {}, {}},
        {"cap, filtered", cap, cap + 1, QStringLiteral("warning"), {}, {}, {}},
    };
    for (Phase &phase : phases)
        phase.open();
    for (int round = 0; round < 5000; ++round) {
        for (Phase &phase : phases)
            phase.timedAppend();
    }

    Phase &capped = phases[2];
    std::vector<qint64> rerenderCall, rerenderTotal;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        capped.panel()->refreshEventsView();
        rerenderCall.push_back(clock.nsecsElapsed());
        QCoreApplication::processEvents();
        rerenderTotal.push_back(clock.nsecsElapsed());
    }

    const double zeroCall = median(phases[0].append);
    const double zeroTotal = median(phases[0].total);
    std::printf("median per append, us (ratio to the append at 0 entries)\n");
    std::printf("%-18s %18s %22s\n", "", "append call", "call + event loop");
    for (const Phase &phase : phases) {
        const double call = median(phase.append);
        const double total = median(phase.total);
        std::printf("%-18s %9.1f (%5.2fx) %12.1f (%5.2fx)\n", phase.name, call, call / zeroCall, total,
                    total / zeroTotal);
    }
    std::printf("%-18s %9.1f %21.1f\n", "full re-render", median(rerenderCall), median(rerenderTotal));
    std::printf("append at cap / full re-render: call %.3fx, with event loop %.3fx\n",
                median(capped.append) / median(rerenderCall), median(capped.total) / median(rerenderTotal));
    return 0;
}

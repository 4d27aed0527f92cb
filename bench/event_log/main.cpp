// Cost of one event log append in a session tab with its panel shown, as
// the log fills up to its cap and past it, against a full re-render of the
// capped log measured in the same run. See README.md.

#include "session/SessionEventsPanel.h"
#include "session/SessionTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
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

struct Sample {
    qint64 append = 0; // the call: log, view document, scroll position
    qint64 total = 0;  // and what the event loop then does with it (one paint)
};

Sample timedAppend(SessionEventsPanel *panel, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    panel->appendEvent(text);
    const qint64 append = clock.nsecsElapsed();
    QCoreApplication::processEvents();
    return {append, clock.nsecsElapsed()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Profile profile;
    profile.name = QStringLiteral("bench");
    profile.protocol = QStringLiteral("VNC");
    profile.host = QStringLiteral("host");
    SessionTabPreferences preferences;
    preferences.eventsPanelExpanded = true;
    SessionTab tab(profile, preferences);
    tab.resize(1080, 760);
    tab.show();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    SessionEventsPanel *panel = tab.eventsPanel();
    panel->clearEvents();

    struct Phase {
        const char *name;
        std::vector<qint64> append, total;
        void add(const Sample &sample)
        {
            append.push_back(sample.append);
            total.push_back(sample.total);
        }
    };
    Phase atZero{"at 0 entries", {}, {}}, atThousand{"at 1,000 entries", {}, {}},
        atCap{"at 5,000 (cap)", {}, {}}, filtered{"filter, passing", {}, {}}, rerender{"full re-render", {}, {}};

    int n = 0;
    for (; n < 20000; ++n) {
        const Sample sample = timedAppend(panel, message(n));
        if (n < 200)
            atZero.add(sample);
        else if (n >= 1000 && n < 1200)
            atThousand.add(sample);
        else if (n >= 10000)
            atCap.add(sample);
    }

    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        panel->refreshEventsView();
        const qint64 call = clock.nsecsElapsed();
        QCoreApplication::processEvents();
        rerender.add({call, clock.nsecsElapsed()});
    }

    // A filter that one message in six passes; only those reach the view.
    panel->filterField()->setText(QStringLiteral("warning"));
    for (int end = n + 6000; n < end; ++n) {
        const Sample sample = timedAppend(panel, message(n));
        if (n % 6 == 2)
            filtered.add(sample);
    }

    const double zeroAppend = median(atZero.append);
    const double zeroTotal = median(atZero.total);
    std::printf("median per append, us (ratio to the append at 0 entries)\n");
    std::printf("%-18s %18s %22s\n", "", "append call", "call + event loop");
    for (const Phase *phase : {&atZero, &atThousand, &atCap, &filtered, &rerender}) {
        const double append = median(phase->append);
        const double total = median(phase->total);
        std::printf("%-18s %9.1f (%5.2fx) %12.1f (%5.2fx)\n", phase->name, append, append / zeroAppend, total,
                    total / zeroTotal);
    }
    std::printf("append at cap / full re-render: call %.3fx, with event loop %.3fx\n",
                median(atCap.append) / median(rerender.append), median(atCap.total) / median(rerender.total));
    return 0;
}

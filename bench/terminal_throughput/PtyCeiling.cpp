// libvterm behind the real pty: what the widget run would take if drawing,
// scrollback and the widget's bookkeeping cost nothing (child start-up, the
// pty and the reader thread included).

#include "PtyCeiling.h"

#include "VtermAnchor.h"
#include "terminal/PtyProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <vterm.h>

#include <memory>

double runPtyCeiling(const QString &file, const QByteArray &endMarker, int rows, int columns)
{
    AnchorResult counts;
    VTerm *vt = newCountingVterm(rows, columns, &counts);
    VTermScreen *screen = vterm_obtain_screen(vt);

    std::unique_ptr<PtyProcess> pty(PtyProcess::create(nullptr));
    pty->setProgram("/bin/sh");
    pty->setArguments({"-c", "stty -opost; exec cat \"$0\"", file});
    QEventLoop loop;
    QByteArray tail; // the marker may span two chunks
    double seconds = -1;
    QElapsedTimer clock;
    QObject::connect(pty.get(), &PtyProcess::readyRead, &loop, [&](const QByteArray &data) {
        vterm_input_write(vt, data.constData(), size_t(data.size()));
        vterm_screen_flush_damage(screen);
        tail = (tail + data.right(endMarker.size())).right(2 * endMarker.size());
        if (seconds < 0 && tail.contains(endMarker)) {
            seconds = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    });
    clock.start();
    if (pty->start(QSize(columns, rows))) {
        QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    pty->kill();
    pty.reset();
    vterm_free(vt);
    return seconds;
}

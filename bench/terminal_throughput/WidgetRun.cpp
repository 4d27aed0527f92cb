// VexoTerm under the flood: a subclass counts painted frames and notices the
// first paint that shows the end marker; a 10 ms timer measures stalls.

#include "WidgetRun.h"

#include "terminal/VexoTerm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <functional>

namespace {

class CountingTerm : public VexoTerm {
public:
    std::function<void()> afterPaint;
    long frames = 0;

    bool screenShows(const QString &text) const
    {
        const int top = scrollbackLength();
        for (int row = 0; row < terminalRows(); ++row) {
            if (rowText(top + row).contains(text))
                return true;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        VexoTerm::paintEvent(event);
        ++frames;
        if (afterPaint)
            afterPaint();
    }
};

// Sizes the widget so the emulator gets exactly rows x columns cells.
bool showAtSize(CountingTerm &term, int rows, int columns)
{
    term.show();
    const QSize cell = term.cellSize();
    const int bar = term.verticalScrollBar()->sizeHint().width();
    term.resize(columns * cell.width() + bar, rows * cell.height());
    for (int i = 0; i < 50 && !term.isVisible(); ++i)
        QApplication::processEvents();
    QApplication::processEvents();
    return term.terminalRows() == rows && term.terminalColumns() == columns;
}

}

WidgetResult runWidget(const QString &file, const QString &endMarker, bool antialiased, int rows, int columns)
{
    WidgetResult result;
    CountingTerm term;
    TerminalConfig config = term.config();
    config.enableLogging = false;
    config.audibleBell = false;
    config.visualBell = false;
    config.textAntialiasing = antialiased;
    term.setConfig(config);
    if (!showAtSize(term, rows, columns)) {
        result.error = QString("widget is %1x%2, not %3x%4")
                           .arg(term.terminalColumns()).arg(term.terminalRows()).arg(columns).arg(rows);
        return result;
    }
    // -opost: the pty passes the file's bytes through unchanged, so the
    // widget and the anchor see the same input.
    term.setProgram("/bin/sh");
    term.setArguments({"-c", "stty -opost; exec cat \"$0\"", file});

    QElapsedTimer clock;
    QEventLoop loop;
    bool done = false;
    qint64 doneNs = 0;
    long framesAtStart = 0;
    term.afterPaint = [&] {
        // A frame that left rows to the next one has not drawn all of it.
        if (!done && !term.isRenderDeferred() && term.screenShows(endMarker)) {
            done = true;
            doneNs = clock.nsecsElapsed();
            loop.quit();
        }
    };

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 lastTickNs = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.longestStallMs = std::max(result.longestStallMs, (now - lastTickNs) / 1e6 - 10.0);
        lastTickNs = now;
    });

    framesAtStart = term.frames;
    clock.start();
    ticker.start();
    if (!term.start()) {
        result.error = "start failed";
        return result;
    }
    QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
    loop.exec();
    ticker.stop();
    term.afterPaint = nullptr;
    if (!done) {
        result.error = "end marker never painted";
        return result;
    }
    result.ok = true;
    result.seconds = doneNs / 1e9;
    result.frames = term.frames - framesAtStart;
    return result;
}

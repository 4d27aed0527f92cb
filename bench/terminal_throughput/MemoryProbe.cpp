// Resident memory with a full scrollback: run in a child process of its own
// so one width's allocations do not inflate the other's figure.

#include "WidgetRun.h"

#include "terminal/VexoTerm.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <vterm.h>

#include <cstdio>

namespace {

long residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

}

int runMemoryProbe(int columns)
{
    constexpr int rows = 40;
    constexpr int scrollback = 12000;
    const long before = residentKiB();

    VexoTerm term;
    TerminalConfig config = term.config();
    config.enableLogging = false;
    config.maxScrollback = scrollback;
    term.setConfig(config);
    term.show();
    const QSize cell = term.cellSize();
    term.resize(columns * cell.width() + term.verticalScrollBar()->sizeHint().width(), rows * cell.height());
    QApplication::processEvents();
    const long empty = residentKiB();

    // Full-width lines, one more screen than the cap so the cap is reached.
    QByteArray line(columns, 'x');
    for (int i = 0; i < columns; ++i)
        line[i] = char(0x21 + (i * 7) % 94);
    line += "\r\n";
    for (int i = 0; i < scrollback + rows + 100; ++i) {
        term.onPtyReadyRead(line);
        if (i % 256 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    const long full = residentKiB();

    std::printf("columns=%d\nterminal=%dx%d\nscrollback=%d\nrss_before_kib=%ld\nrss_empty_kib=%ld\n"
                "rss_full_kib=%ld\ncell_bytes=%zu\n",
                columns, term.terminalColumns(), term.terminalRows(), term.scrollbackLength(),
                before, empty, full, sizeof(VTermScreenCell));
    return 0;
}

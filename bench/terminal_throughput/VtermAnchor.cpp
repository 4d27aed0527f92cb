// libvterm screen layer fed straight from memory: the ceiling for a widget
// built on it, since the widget does this work plus painting.

#include "VtermAnchor.h"

#include <QElapsedTimer>

#include <vterm.h>

#include <algorithm>

namespace {

int onDamage(VTermRect, void *user)
{
    ++static_cast<AnchorResult *>(user)->damageCalls;
    return 1;
}

int onPushLine(int, const VTermScreenCell *, void *user)
{
    ++static_cast<AnchorResult *>(user)->pushedLines;
    return 1;
}

}

AnchorResult runVtermAnchor(const QByteArray &data, int rows, int columns)
{
    AnchorResult result;
    VTermScreenCallbacks callbacks = {};
    callbacks.damage = onDamage;
    callbacks.sb_pushline = onPushLine;

    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &callbacks, &result);
    vterm_screen_reset(screen, 1);

    constexpr qsizetype chunk = 4096;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype at = 0; at < data.size(); at += chunk) {
        const qsizetype n = std::min(chunk, data.size() - at);
        vterm_input_write(vt, data.constData() + at, size_t(n));
        vterm_screen_flush_damage(screen);
    }
    result.seconds = timer.nsecsElapsed() / 1e9;
    vterm_free(vt);
    return result;
}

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

VTerm *newCountingVterm(int rows, int columns, AnchorResult *counts)
{
    // libvterm keeps the pointer to the callbacks.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks made = {};
        made.damage = onDamage;
        made.sb_pushline = onPushLine;
        return made;
    }();
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &callbacks, counts);
    vterm_screen_reset(screen, 1);
    return vt;
}

AnchorResult runVtermAnchor(const QByteArray &data, int rows, int columns)
{
    AnchorResult result;
    VTerm *vt = newCountingVterm(rows, columns, &result);
    VTermScreen *screen = vterm_obtain_screen(vt);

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

// Frame scheduling of VexoTerm: when output turns into a paint (at once
// for an echo, paced during a flood, once output pauses), the paint event
// that renders the dirty cells and composes the frame, the cursor's blink
// tick, and the X11 backing store's wait moved out of the way of echoes.
// What a frame draws is in VexoTermRender.cpp.

#include "terminal/VexoTerm.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

// One update() per frame is enough; the paint event clears the pending
// flag. During a flood (over 1 KiB of output since the last frame) a frame
// waits until three times the last render's cost has passed since the
// previous one (30 to 40 ms), so most of the time goes into the emulator
// rather than into screens nobody can read; a keystroke echo or a click
// paints at once. A null area means all of textArea().
void VexoTerm::scheduleUpdate(const QRect &area)
{
    if (m_replaying)
        return;
    const QRect r = area.isNull() ? textArea() : area;
    if (!isVisible()) {
        update(r);
        return;
    }
    if (m_frameTimer->isActive()) {
        m_updateRegion += r;
        return;
    }
    if (m_updatePending) {
        update(r);
        return;
    }
    m_updatePending = true;
    const qint64 interval = std::clamp<qint64>(3 * m_lastRenderMs, minFloodFrameMs, maxFrameMs);
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : interval;
    if (m_bytesSinceFrame <= 1024 || since >= interval) {
        update(r);
    } else {
        m_updateRegion = r;
        m_frameTimer->start(int(interval - since));
    }
}

// Output paused while a flood's frame waits for its interval: the end of a
// burst is painted now rather than up to a frame interval later.
void VexoTerm::onOutputQuiet()
{
    if (!m_frameTimer->isActive() || (m_lastPaint.isValid() && m_lastPaint.elapsed() < minQuietFrameMs))
        return;
    m_frameTimer->stop();
    flushFrame();
}

void VexoTerm::flushFrame()
{
    // Pending again even if a partial paint (the cursor's blink) came
    // between: the output until the paint joins this update.
    m_updatePending = true;
    m_scrollBar->setUpdatesEnabled(true);
    update(m_updateRegion);
    m_updateRegion = QRegion();
}

void VexoTerm::paintEvent(QPaintEvent *event)
{
    // A paint for the scroll bar's strip alone (it repaints on every range
    // change) is not the frame scheduleUpdate() asked for: render nothing.
    const QRect gridRect(QPoint(0, 0), m_image.deviceIndependentSize().toSize());
    // Unless other updates were pending (a repaint paints them as well), the
    // pixel syncBackingStore() repaints is shown as it is: no frame.
    const bool syncOnly = !m_syncPixel.isNull() && event->region() == QRegion(m_syncPixel);
    const bool frame = !syncOnly && (m_image.isNull() || event->region().intersects(gridRect));
    if (frame) {
        m_updatePending = false;
        m_bytesSinceFrame = 0;
        m_lastPaint.restart();
    }
    if (!m_image.isNull() && m_image.devicePixelRatio() != devicePixelRatioF())
        updateTerminalSize();
    if (frame && m_dirty && !m_replaying) {
        QElapsedTimer renderTime;
        renderTime.start();
        const QRect rendered = renderToImage();
        m_lastRenderMs = renderTime.elapsed();
        // A partial paint (the blinking cursor's cell) may render more than
        // it shows: the rest goes to the screen with the next paint.
        const QRegion unshown = QRegion(rendered) - event->region();
        if (!unshown.isEmpty())
            update(unshown);
        if (m_renderDeferred) {
            // The rest follows at the flood's frame pace while output goes
            // on (it joins that frame), sooner once it pauses (the quiet
            // timer), never in paint cycles back to back.
            const qint64 interval = std::clamp<qint64>(3 * m_lastRenderMs, minFloodFrameMs, maxFrameMs);
            m_updatePending = true;
            m_updateRegion += rendered;
            if (!m_frameTimer->isActive())
                m_frameTimer->start(int(std::max<qint64>(0, interval - m_lastPaint.elapsed())));
            m_quietTimer->start();
        }
    }

    QPainter p(this);
    // The image covers the cell grid; only the margins need the fill (which,
    // without an emulator, is all the widget shows).
    QRegion margins(rect());
    if (!m_replaying && !m_image.isNull())
        margins -= QRect(QPoint(0, 0), m_image.deviceIndependentSize().toSize());
    const QColor bg = defaultBackground();
    for (const QRect &r : margins.intersected(event->region()))
        p.fillRect(r, bg);
    if (!m_replaying && !m_image.isNull()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawImage(QPoint(0, 0), m_image);
    }
    if (m_overlayVisible)
        paintOverlay(p);
    if (m_replaying)
        return;
    paintCursor(p);
    if (m_bellFlash) {
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.fillRect(rect(), Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_flowStopped)
        paintFlowBanner(p);
}

// Qt's X11 backing store hands pixels to the server in shared memory, and
// before it paints over pixels sent since its last round trip, it waits for
// the server to have read them. Each echo repaints the cursor's cell, sent
// with the echo before, so every keystroke waited for that round trip.
// Repainting, unchanged, a pixel of an echo once it is on screen moves the
// wait there, where nobody waits for the screen; the next echo does not
// touch that pixel and paints at once.
void VexoTerm::syncBackingStore()
{
    const QRect pixel = backingStoreSyncPixel(m_syncArea, cursorCellRect());
    m_syncArea = QRect();
    if (pixel.isNull() || !isVisible() || m_updatePending || m_frameTimer->isActive())
        return;
    m_syncPixel = pixel;
    repaint(pixel);
    m_syncPixel = QRect();
}

QRect VexoTerm::backingStoreSyncPixel(const QRect &flushed, const QRect &cursorCell)
{
    const QRegion next = QRegion(cursorCell).united(cursorCell.translated(cursorCell.width(), 0));
    const QRegion left = QRegion(flushed).subtracted(next);
    return left.isEmpty() ? QRect() : QRect(left.begin()->topLeft(), QSize(1, 1));
}

void VexoTerm::onBlinkTick()
{
    if (!m_cursorBlink)
        return;
    m_blinkPhase = !m_blinkPhase;
    const int w = m_cellSize.width();
    const int h = m_cellSize.height();
    update(QRect(w * m_cursorColumn, h * m_cursorRow, w, h));
}

// Paints of a VexoTerm fed two screens that differ in every cell, in turn:
// each paint draws all 4,800 cells (backgrounds and glyphs) into its image.
// The paints go through QWidget::render() of one pixel into an image of our
// own: no window system, backing store or blit of the whole image (which Qt
// spreads over its thread pool) takes part; what a paint with nothing to
// draw costs is measured alike and taken off.

#include "RenderRun.h"

#include "terminal/VexoTerm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

constexpr int rows = 40;
constexpr int columns = 120;

class FedTerm : public VexoTerm {
public:
    void feed(const QByteArray &bytes) { onPtyReadyRead(bytes); }
};

// Screen `variant` (0 or 1) of a kind; the variants differ in every cell.
QByteArray screen(const QString &kind, int variant)
{
    QByteArray bytes = "\x1b[H";
    for (int row = 0; row < rows; ++row) {
        bytes += "\x1b[" + QByteArray::number(row + 1) + "H";
        for (int column = 0; column < columns; ++column) {
            const int i = row * columns + column + variant;
            if (kind == "truecolour") {
                bytes += "\x1b[38;2;" + QByteArray::number(40 + i * 7 % 200) + ";"
                    + QByteArray::number(60 + i * 13 % 190) + ";" + QByteArray::number(90 + i * 3 % 160) + "m";
                bytes += char('!' + i % 94);
            } else if (kind == "cjk") {
                if (column % 2 == 0 && column + 1 < columns) {
                    const char32_t ideograph = U'\u4e00' + char32_t(i % 300);
                    bytes += QString::fromUcs4(&ideograph, 1).toUtf8();
                    ++column;
                } else {
                    bytes += ' ';
                }
            } else {
                bytes += char('!' + i % 94);
            }
        }
    }
    return bytes + "\x1b[0m";
}

// Milliseconds of `frames` paints, each after the next screen (or, with
// `idle`, after nothing).
double timeFrames(FedTerm &term, QImage &canvas, const QByteArray screens[2], int frames, int &next,
                  bool idle = false)
{
    qint64 ns = 0;
    for (int i = 0; i < frames; ++i) {
        if (!idle) {
            term.feed(screens[next]);
            next = 1 - next;
        }
        QElapsedTimer clock;
        clock.start();
        term.render(&canvas, QPoint(), QRegion(0, 0, 1, 1));
        ns += clock.nsecsElapsed();
    }
    return ns / 1e6;
}

} // namespace

RenderResult runRender(const QString &kind, int frames)
{
    const QByteArray screens[2] = {screen(kind, 0), screen(kind, 1)};
    std::unique_ptr<FedTerm> terms[2];
    QImage canvas[2];
    int next[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        terms[mode] = std::make_unique<FedTerm>();
        FedTerm &term = *terms[mode];
        TerminalConfig config = term.config();
        config.enableLogging = false;
        config.textAntialiasing = mode == 1;
        term.setConfig(config);
        term.show();
        const QSize cell = term.cellSize();
        term.resize(columns * cell.width() + term.verticalScrollBar()->sizeHint().width(), rows * cell.height());
        QApplication::processEvents();
        canvas[mode] = QImage(1, 1, QImage::Format_RGB32);
        timeFrames(term, canvas[mode], screens, 4, next[mode]); // glyphs captured, caches warm
    }
    double ms[2] = {0, 0};
    double idleMs[2] = {0, 0};
    for (int done = 0; done < frames; done += 10) {
        for (int mode = 0; mode < 2; ++mode) {
            ms[mode] += timeFrames(*terms[mode], canvas[mode], screens, 10, next[mode]);
            idleMs[mode] += timeFrames(*terms[mode], canvas[mode], screens, 10, next[mode], true);
        }
    }
    RenderResult result;
    const int measured = (frames + 9) / 10 * 10;
    for (int mode = 0; mode < 2; ++mode)
        result.msPerFrame[mode] = std::max(0.0, ms[mode] - idleMs[mode]) / measured;
    return result;
}

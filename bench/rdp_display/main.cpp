// Cost of one remote frame in the RDP display widget (copy out of the
// session's framebuffer, setFrame, paint) against a bare memcpy and
// QPainter::drawImage of the same picture in the same run. See README.md.

#include "rdp/RdpDisplayWidget.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int rounds = 60;

double median(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2] / 1000.0;
}

// What the backend hands over: a copy of the framebuffer, as RGB32.
QImage copyFrame(const QImage &framebuffer)
{
    QImage frame(framebuffer.size(), QImage::Format_RGB32);
    std::memcpy(frame.bits(), framebuffer.constBits(), size_t(framebuffer.sizeInBytes()));
    return frame;
}

// Changes a band of the framebuffer so no two rounds draw the same picture.
void touch(QImage &framebuffer, int round)
{
    QPainter painter(&framebuffer);
    painter.fillRect(0, (round * 37) % framebuffer.height(), framebuffer.width(), 24, QColor::fromHsv(round * 7 % 360, 200, 200));
}

struct Result {
    double widget;
    double anchor;
};

Result measure(const QSize &frameSize, const QSize &widgetSize)
{
    QImage framebuffer(frameSize, QImage::Format_RGB32);
    framebuffer.fill(QColor(40, 90, 160));

    RdpDisplayWidget display;
    display.setMinimumSize(0, 0);
    display.resize(widgetSize);
    display.show();
    display.setFrame(copyFrame(framebuffer));
    display.repaint();
    QCoreApplication::processEvents();
    const auto *store = static_cast<const QImage *>(display.backingStore()->paintDevice());
    QImage target(widgetSize, store ? store->format() : QImage::Format_RGB32);
    const QRectF targetRect = display.targetRect();

    std::vector<qint64> widgetSamples, anchorSamples;
    for (int round = 0; round < rounds; ++round) {
        touch(framebuffer, round);
        QElapsedTimer clock;
        clock.start();
        display.setFrame(copyFrame(framebuffer));
        display.repaint();
        widgetSamples.push_back(clock.nsecsElapsed());

        clock.restart();
        const QImage frame = copyFrame(framebuffer);
        {
            QPainter painter(&target);
            painter.drawImage(targetRect, frame);
        }
        anchorSamples.push_back(clock.nsecsElapsed());
    }
    return {median(widgetSamples), median(anchorSamples)};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("median per frame, us: widget (copy, setFrame, paint) vs anchor (memcpy + drawImage)\n");
    for (const QSize frame : {QSize(1280, 720), QSize(1920, 1080)}) {
        for (const QSize widget : {QSize(1080, 760), frame}) {
            const Result r = measure(frame, widget);
            std::printf("frame %4dx%-4d widget %4dx%-4d  widget %8.1f  anchor %8.1f  ratio %.2fx\n", frame.width(),
                        frame.height(), widget.width(), widget.height(), r.widget, r.anchor, r.widget / r.anchor);
        }
    }
    return 0;
}

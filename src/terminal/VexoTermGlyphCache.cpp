// Glyph masks of VexoTerm. A glyph is drawn twice through QPainter, in two
// colour pairs, into scratch images; it is kept only if every pixel is either
// the background or the pen in both and the same pixels are set, i.e. the
// engine blits it as a plain bitmap (unantialiased text). Writing the pen
// colour into those pixels then gives exactly what QPainter draws, without
// its per-call cost (a pen change and a glyph run for each cell of text whose
// colour changes from cell to cell).

#include "terminal/VexoTermGlyphCache.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int margin = 4; // around the glyph's outline bounds; must stay clear
constexpr int largest = 512; // glyphs beyond this many pixels are not cached
constexpr QRgb firstBackground = 0xff000000u;
constexpr QRgb firstPen = 0xffffffffu;
constexpr QRgb secondBackground = 0xff3d5e7fu;
constexpr QRgb secondPen = 0xffc2a180u;

} // namespace

void VexoTermGlyphCache::reset(const QRawFont &font)
{
    m_font = font;
    m_states.clear();
    m_masks.clear();
    m_spans.clear();
    m_scratch[0] = QImage();
    m_scratch[1] = QImage();
}

const VexoTermGlyphCache::Mask *VexoTermGlyphCache::mask(quint32 glyph)
{
    if (glyph > 0xFFFFu || !m_font.isValid())
        return nullptr;
    if (glyph >= m_states.size()) {
        m_states.resize(size_t(glyph) + 1, Unknown);
        m_masks.resize(size_t(glyph) + 1);
    }
    State &state = m_states[glyph];
    if (state == Unknown)
        state = capture(glyph, m_masks[glyph]) ? Usable : Unusable;
    return state == Usable ? &m_masks[glyph] : nullptr;
}

void VexoTermGlyphCache::paintGlyph(int image, quint32 glyph, QRgb background, QRgb pen)
{
    QImage &scratch = m_scratch[image];
    scratch.fill(background);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor::fromRgb(pen));
    const QPointF origin(0, 0);
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setRawData(&glyph, &origin, 1);
    p.drawGlyphRun(QPointF(m_pen), run);
}

bool VexoTermGlyphCache::capture(quint32 glyph, Mask &mask)
{
    const QRect bounds = m_font.boundingRect(glyph).toAlignedRect().adjusted(-margin, -margin,
                                                                             margin, margin);
    if (bounds.width() > largest || bounds.height() > largest)
        return false;
    for (QImage &scratch : m_scratch) {
        if (scratch.width() != bounds.width() || scratch.height() != bounds.height())
            scratch = QImage(bounds.size(), QImage::Format_RGB32);
        if (scratch.isNull())
            return false;
    }
    m_pen = -bounds.topLeft();
    paintGlyph(0, glyph, firstBackground, firstPen);
    paintGlyph(1, glyph, secondBackground, secondPen);

    const int w = bounds.width();
    const int h = bounds.height();
    const size_t rollback = m_spans.size();
    mask.first = qint32(rollback);
    for (int y = 0; y < h; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(m_scratch[0].constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(m_scratch[1].constScanLine(y));
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            bool set = false;
            if (x < w) {
                set = a[x] == firstPen;
                if ((!set && a[x] != firstBackground) || b[x] != (set ? secondPen : secondBackground)) {
                    m_spans.resize(rollback);
                    return false;
                }
                if (set && (x == 0 || y == 0 || x == w - 1 || y == h - 1)) {
                    m_spans.resize(rollback);
                    return false;
                }
            }
            if (set && start < 0) {
                start = x;
            } else if (!set && start >= 0) {
                m_spans.push_back(Span {qint16(start - m_pen.x()), qint16(y - m_pen.y()),
                                        qint16(x - start)});
                start = -1;
            }
        }
    }
    mask.count = qint32(m_spans.size() - rollback);
    return true;
}

void VexoTermGlyphCache::draw(const Target &target, const Mask &mask, int x, int y,
                              QRgb color) const
{
    const Span *span = m_spans.data() + mask.first;
    const Span *end = span + mask.count;
    for (; span != end; ++span) {
        const int row = y + span->dy;
        if (row < 0 || row >= target.height)
            continue;
        const int from = std::max(0, x + span->dx);
        const int to = std::min(target.width, x + span->dx + span->length);
        if (from >= to)
            continue;
        auto *pixels = reinterpret_cast<QRgb *>(target.bits + qsizetype(row) * target.stride);
        std::fill(pixels + from, pixels + to, color);
    }
}

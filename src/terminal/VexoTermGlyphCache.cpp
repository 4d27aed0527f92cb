// Glyph masks of VexoTerm. A glyph is drawn twice through QPainter, in two
// colour pairs, side by side into a scratch image; it is kept only if every
// pixel is either the background or the pen in both and the same pixels are
// set, i.e. the engine blits it as a plain bitmap (unantialiased text).
// Writing the pen colour into those pixels then gives exactly what QPainter
// draws, without its per-call cost (a pen change and a glyph run for each
// cell of text whose colour changes from cell to cell).

#include "terminal/VexoTermGlyphCache.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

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
    m_scratch = QImage();
    m_box = QRect();
    m_blankRow.clear();
    if (!font.isValid())
        return;
    // One box for every glyph, from the font's metrics and a quarter em to
    // spare: asking FreeType for a glyph's own bounds is a hinted load of
    // its own on top of the one drawing it. A glyph reaching past the box
    // touches its margin and fails the check.
    const int em = int(std::ceil(font.pixelSize()));
    const int spare = (em + 3) / 4;
    const int left = (em + 1) / 2 + spare;
    const int right = int(std::ceil(std::max(font.maxCharWidth(), qreal(em)))) + spare;
    const int up = int(std::ceil(font.ascent())) + spare;
    const int down = int(std::ceil(font.descent())) + spare;
    m_box = QRect(QPoint(-left, -up), QPoint(right, down)).adjusted(-margin, -margin, margin, margin);
    m_blankRow.assign(size_t(m_box.width()), firstBackground);
    m_blankRow.resize(size_t(2 * m_box.width()), secondBackground);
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

// Draws the glyph into the scratch image's left half (first colour pair)
// and right half (second pair), each w x h with the pen at m_pen.
void VexoTermGlyphCache::paintGlyph(quint32 glyph, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_scratch.scanLine(y));
        std::fill(row, row + w, firstBackground);
        std::fill(row + w, row + 2 * w, secondBackground);
    }
    QPainter p(&m_scratch);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPointF origin(0, 0);
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setRawData(&glyph, &origin, 1);
    p.setPen(QColor::fromRgb(firstPen));
    p.drawGlyphRun(QPointF(m_pen), run);
    p.setPen(QColor::fromRgb(secondPen));
    p.drawGlyphRun(QPointF(m_pen + QPoint(w, 0)), run);
}

bool VexoTermGlyphCache::capture(quint32 glyph, Mask &mask)
{
    ++s_captures;
    const QRect &bounds = m_box;
    const int w = bounds.width();
    const int h = bounds.height();
    if (w <= 2 * margin || h <= 2 * margin || w > largest || h > largest)
        return false;
    if (m_scratch.width() < 2 * w || m_scratch.height() < h) {
        m_scratch = QImage(std::max(m_scratch.width(), 2 * w), std::max(m_scratch.height(), h),
                           QImage::Format_RGB32);
        if (m_scratch.isNull())
            return false;
    }
    m_pen = -bounds.topLeft();
    paintGlyph(glyph, w, h);

    // A pixel of the other pair's colours in a half (a glyph reaching past
    // its half) fails the check as well.
    const size_t rollback = m_spans.size();
    mask.first = qint32(rollback);
    for (int y = 0; y < h; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(m_scratch.constScanLine(y));
        // Most rows of the box are background in both halves: nothing to
        // check or record.
        if (std::memcmp(a, m_blankRow.data(), size_t(2 * w) * sizeof(QRgb)) == 0)
            continue;
        const QRgb *b = a + w;
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            bool set = false;
            if (x < w) {
                set = a[x] == firstPen;
                if ((!set && a[x] != firstBackground) || b[x] != (set ? secondPen : secondBackground)
                    || (set && (x == 0 || y == 0 || x == w - 1 || y == h - 1))) {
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

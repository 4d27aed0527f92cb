// Glyph masks of VexoTerm. A glyph is drawn twice through QPainter, in two
// colour pairs, side by side into a scratch image, and kept only if the
// second drawing is exactly what the mask reproduces from the first:
// - unantialiased: every pixel is the background or the pen in both and the
//   same pixels are set (the engine blits a plain bitmap);
// - antialiased: the first pair (white on black) leaves each pixel grey at
//   the glyph's coverage, and blend() of that coverage gives every pixel of
//   the second pair (an alpha map blended in the pen's colour; a colour
//   glyph ignores the pen, subpixel rendering leaves colour fringes).
// Writing the masks then gives exactly what QPainter draws, without its
// per-call cost (a pen change and a glyph run for each cell of text whose
// colour changes from cell to cell).

#include "terminal/VexoTermGlyphCache.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int margin = 4; // around the glyph's outline bounds; must stay clear
constexpr int largest = 512; // glyphs beyond this many pixels are not cached
constexpr QRgb firstBackground = 0xff000000u;
constexpr QRgb firstPen = 0xffffffffu;
constexpr QRgb secondBackground = 0xff3d5e7fu;
constexpr QRgb secondPen = 0xffc2a180u;

// Above this pixel size QPainter fills glyphs as one path per glyph run
// instead of blending each glyph's cached alpha map: glyphs that overlap
// are then filled once, not blended twice. Same limit and variable as the
// raster engine's.
bool drawnAsPaths(qreal pixelSize)
{
    static const int limit = [] {
        const int fromEnvironment = qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE");
        return fromEnvironment ? fromEnvironment : 64;
    }();
    return pixelSize * pixelSize > qreal(limit) * qreal(limit);
}

// The raster engine's multiplication of each 8-bit channel by a / 255,
// rounded its way, on all four channels at once.
inline uint byteMul(uint x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return uint(t) | uint(t >> 24);
}

// What the raster engine stores for an opaque pen of `color` covering
// `coverage` / 255 of an opaque pixel.
QRgb blend(QRgb pixel, QRgb color, uint coverage)
{
    if (coverage == 0)
        return pixel;
    if (coverage == 255)
        return color;
    return byteMul(color, coverage) + byteMul(pixel, 255 - coverage);
}

// Blends a row of coverage in one colour over `length` pixels, four at a
// time where SSE2 is there: the same products and rounding per channel as
// blend(), in 16-bit lanes (255 * 255 + 255 + 128 stays below 65536).
void blendRow(QRgb *pixels, const uchar *values, int length, QRgb color)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i colour = _mm_set1_epi32(int(color));
    const __m128i colourWide = _mm_unpacklo_epi8(colour, zero);
    auto multiply = [&](__m128i x, __m128i a) {
        __m128i t = _mm_mullo_epi16(x, a);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
        return _mm_srli_epi16(t, 8);
    };
    for (; i + 4 <= length; i += 4) {
        quint32 four;
        std::memcpy(&four, values + i, sizeof four);
        if (four == 0)
            continue;
        auto *at = reinterpret_cast<__m128i *>(pixels + i);
        if (four == 0xffffffffu) {
            _mm_storeu_si128(at, colour);
            continue;
        }
        __m128i spread = _mm_cvtsi32_si128(int(four));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread); // each value in its pixel's four channels
        const __m128i aLow = _mm_unpacklo_epi8(spread, zero);
        const __m128i aHigh = _mm_unpackhi_epi8(spread, zero);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i low = _mm_add_epi16(multiply(colourWide, aLow),
                                          multiply(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLow)));
        const __m128i high = _mm_add_epi16(multiply(colourWide, aHigh),
                                           multiply(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHigh)));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < length; ++i)
        pixels[i] = blend(pixels[i], color, values[i]);
}

} // namespace

void VexoTermGlyphCache::reset(const QRawFont &font)
{
    m_font = font;
    m_plain = Glyphs();
    m_covered = Glyphs();
    m_spans.clear();
    m_coverageRows.clear();
    m_coverageBytes.clear();
    m_scratch = QImage();
    m_box = QRect();
    m_blankRow.clear();
    if (!font.isValid())
        return;
    m_pathSized = drawnAsPaths(font.pixelSize());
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
    return lookup(m_plain, glyph, false);
}

const VexoTermGlyphCache::Mask *VexoTermGlyphCache::coverage(quint32 glyph)
{
    if (m_pathSized)
        return nullptr;
    return lookup(m_covered, glyph, true);
}

const VexoTermGlyphCache::Mask *VexoTermGlyphCache::lookup(Glyphs &glyphs, quint32 glyph,
                                                          bool antialiased)
{
    if (glyph > 0xFFFFu || !m_font.isValid())
        return nullptr;
    if (glyph >= glyphs.states.size()) {
        glyphs.states.resize(size_t(glyph) + 1, Unknown);
        glyphs.masks.resize(size_t(glyph) + 1);
    }
    State &state = glyphs.states[glyph];
    if (state == Unknown) {
        Mask &mask = glyphs.masks[glyph];
        const bool usable = antialiased ? captureCoverage(glyph, mask) : captureSpans(glyph, mask);
        state = usable ? Usable : Unusable;
    }
    return state == Usable ? &glyphs.masks[glyph] : nullptr;
}

bool VexoTermGlyphCache::prepareScratch()
{
    ++s_captures;
    const int w = m_box.width();
    const int h = m_box.height();
    if (w <= 2 * margin || h <= 2 * margin || w > largest || h > largest)
        return false;
    if (m_scratch.width() < 2 * w || m_scratch.height() < h) {
        m_scratch = QImage(std::max(m_scratch.width(), 2 * w), std::max(m_scratch.height(), h),
                           QImage::Format_RGB32);
        if (m_scratch.isNull())
            return false;
    }
    m_pen = -m_box.topLeft();
    return true;
}

// Draws the glyph into the scratch image's left half (first colour pair)
// and right half (second pair), each the size of the box with the pen at
// m_pen, with the render hints the widget draws with.
void VexoTermGlyphCache::paintGlyph(quint32 glyph, bool antialiased)
{
    const int w = m_box.width();
    const int h = m_box.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_scratch.scanLine(y));
        std::fill(row, row + w, firstBackground);
        std::fill(row + w, row + 2 * w, secondBackground);
    }
    QPainter p(&m_scratch);
    p.setRenderHint(QPainter::TextAntialiasing, antialiased);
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

bool VexoTermGlyphCache::captureSpans(quint32 glyph, Mask &mask)
{
    if (!prepareScratch())
        return false;
    paintGlyph(glyph, false);
    const int w = m_box.width();
    const int h = m_box.height();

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
    mask.coverage = false;
    return true;
}

bool VexoTermGlyphCache::captureCoverage(quint32 glyph, Mask &mask)
{
    if (!prepareScratch())
        return false;
    paintGlyph(glyph, true);
    const int w = m_box.width();
    const int h = m_box.height();

    const size_t rows = m_coverageRows.size();
    const size_t bytes = m_coverageBytes.size();
    auto fail = [&] {
        m_coverageRows.resize(rows);
        m_coverageBytes.resize(bytes);
        return false;
    };
    mask.first = qint32(rows);
    for (int y = 0; y < h; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(m_scratch.constScanLine(y));
        if (std::memcmp(a, m_blankRow.data(), size_t(2 * w) * sizeof(QRgb)) == 0)
            continue;
        const QRgb *b = a + w;
        int begin = -1;
        int end = -1;
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = a[x];
            const uint value = uint(qRed(pixel));
            if (uint(qGreen(pixel)) != value || uint(qBlue(pixel)) != value
                || b[x] != blend(secondBackground, secondPen, value))
                return fail();
            if (value == 0)
                continue;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                return fail();
            if (begin < 0)
                begin = x;
            end = x + 1;
        }
        if (begin < 0)
            continue;
        // Whole groups of four for blendRow; the zeros added leave pixels as
        // they are.
        const int length = (end - begin + 3) / 4 * 4;
        m_coverageRows.push_back(CoverageRow {qint16(begin - m_pen.x()), qint16(y - m_pen.y()),
                                              qint16(length), qint32(m_coverageBytes.size())});
        for (int x = begin; x < end; ++x)
            m_coverageBytes.push_back(uchar(qRed(a[x])));
        m_coverageBytes.resize(m_coverageBytes.size() + size_t(length - (end - begin)), 0);
    }
    mask.count = qint32(m_coverageRows.size() - rows);
    mask.coverage = true;
    return true;
}

void VexoTermGlyphCache::draw(const Target &target, const Mask &mask, int x, int y,
                              QRgb color) const
{
    if (mask.coverage)
        drawCoverage(target, mask, x, y, color);
    else
        drawSpans(target, mask, x, y, color);
}

void VexoTermGlyphCache::drawSpans(const Target &target, const Mask &mask, int x, int y,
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

void VexoTermGlyphCache::drawCoverage(const Target &target, const Mask &mask, int x, int y,
                                      QRgb color) const
{
    const CoverageRow *row = m_coverageRows.data() + mask.first;
    const CoverageRow *end = row + mask.count;
    for (; row != end; ++row) {
        const int ty = y + row->dy;
        if (ty < 0 || ty >= target.height)
            continue;
        const int left = x + row->dx;
        const int from = std::max(0, left);
        const int to = std::min(target.width, left + row->length);
        if (from >= to)
            continue;
        auto *pixels = reinterpret_cast<QRgb *>(target.bits + qsizetype(ty) * target.stride);
        blendRow(pixels + from, m_coverageBytes.data() + row->offset + (from - left), to - from, color);
    }
}

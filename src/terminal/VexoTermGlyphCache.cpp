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
//
// Many new glyphs at once (prepare()) are shared with helper threads, each
// drawing with its own copy of the font. Their first masks are compared with
// this thread's own capture of the same glyphs before any of theirs is used;
// a copy that draws otherwise is never asked again.

#include "terminal/VexoTermGlyphCache.h"

#include "terminal/VexoTermGlyphHelpers.h"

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

VexoTermGlyphCache::Twin VexoTermGlyphCache::twinOf(const QFont &font, const QString &text)
{
    return Twin {font.toString(), int(font.styleStrategy()), font.kerning(), int(font.hintingPreference()), text};
}

void VexoTermGlyphCache::reset(const QRawFont &font, const Twin &twin)
{
    m_font = font;
    m_plain = Glyphs();
    m_covered = Glyphs();
    m_lists = Lists();
    m_twin = twin;
    m_id = ++s_lastId;
    m_helpersChecked = false;
    m_helpersFailed = false;
    m_capturer.reset(font, font.isValid() ? Capturer::boxFor(font) : QRect());
    if (font.isValid())
        m_pathSized = drawnAsPaths(font.pixelSize());
}

QRect VexoTermGlyphCache::Capturer::boxFor(const QRawFont &font)
{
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
    return QRect(QPoint(-left, -up), QPoint(right, down)).adjusted(-margin, -margin, margin, margin);
}

void VexoTermGlyphCache::Capturer::reset(const QRawFont &font, const QRect &box)
{
    m_font = font;
    m_box = box;
    m_scratch = QImage();
    m_blankRow.clear();
    if (!font.isValid())
        return;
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
    if (state == Unknown || state == Queued) {
        ++s_captures;
        Mask &mask = glyphs.masks[glyph];
        const bool usable = antialiased ? m_capturer.coverage(glyph, mask, m_lists)
                                        : m_capturer.spans(glyph, mask, m_lists);
        state = usable ? Usable : Unusable;
    }
    return state == Usable ? &glyphs.masks[glyph] : nullptr;
}

qsizetype VexoTermGlyphCache::unknownCount(const quint32 *glyphs, qsizetype count, bool antialiased) const
{
    if (!m_font.isValid() || (antialiased && m_pathSized))
        return 0;
    const std::vector<State> &states = (antialiased ? m_covered : m_plain).states;
    qsizetype unknown = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 glyph = glyphs[i];
        unknown += glyph <= 0xFFFFu && (glyph >= states.size() || states[glyph] == Unknown);
    }
    return unknown;
}

void VexoTermGlyphCache::prepare(const quint32 *glyphs, qsizetype count, bool antialiased)
{
    if (m_twin.isNull() || m_helpersFailed || !m_font.isValid() || (antialiased && m_pathSized))
        return;
    Glyphs &table = antialiased ? m_covered : m_plain;
    m_queued.clear();
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 glyph = glyphs[i];
        if (glyph > 0xFFFFu)
            continue;
        if (glyph >= table.states.size()) {
            table.states.resize(size_t(glyph) + 1, Unknown);
            table.masks.resize(size_t(glyph) + 1);
        }
        if (table.states[glyph] == Unknown) {
            table.states[glyph] = Queued;
            m_queued.push_back(glyph);
        }
    }
    auto unqueue = [&] {
        for (quint32 glyph : m_queued) {
            if (table.states[glyph] == Queued)
                table.states[glyph] = Unknown;
        }
    };
    VexoTermGlyphHelpers *helpers = qsizetype(m_queued.size()) >= VexoTermGlyphHelpers::minimumBatch
        ? VexoTermGlyphHelpers::instance() : nullptr;
    if (!helpers) {
        unqueue();
        return;
    }

    // This thread takes the first share, each helper one of the others. Until
    // the helpers' copy of the font is known to draw as this one does, the
    // first helper also captures this thread's first glyphs, to compare.
    const size_t shares = size_t(helpers->threadCount()) + 1;
    const size_t share = (m_queued.size() + shares - 1) / shares;
    const size_t own = std::min(share, m_queued.size());
    const size_t checks = m_helpersChecked ? 0 : std::min<size_t>(own, 2);
    VexoTermGlyphHelpers::Job base;
    base.font = m_id;
    base.twin = m_twin;
    base.family = m_font.familyName();
    base.style = m_font.styleName();
    base.pixelSize = m_font.pixelSize();
    base.weight = m_font.weight();
    base.italic = m_font.style() != QFont::StyleNormal;
    base.box = m_capturer.box();
    base.antialiased = antialiased;
    std::vector<VexoTermGlyphHelpers::Job> jobs;
    for (size_t from = own; from < m_queued.size(); from += share) {
        VexoTermGlyphHelpers::Job job = base;
        if (jobs.empty())
            job.glyphs.assign(m_queued.begin(), m_queued.begin() + qsizetype(checks));
        job.glyphs.insert(job.glyphs.end(), m_queued.begin() + qsizetype(from),
                          m_queued.begin() + qsizetype(std::min(from + share, m_queued.size())));
        jobs.push_back(std::move(job));
    }
    helpers->run(jobs, [&] {
        for (size_t i = 0; i < own; ++i)
            lookup(table, m_queued[i], antialiased);
    });

    bool agree = true;
    for (const VexoTermGlyphHelpers::Job &job : jobs)
        agree &= !job.failed;
    for (size_t i = 0; agree && i < checks; ++i) {
        const VexoTermGlyphHelpers::Job &job = jobs.front();
        const quint32 glyph = m_queued[i];
        const bool usable = table.states[glyph] == Usable;
        agree = job.usable[i] == usable
            && (!usable || sameMask(table.masks[glyph], m_lists, job.masks[i], job.lists));
    }
    if (!agree) {
        m_helpersFailed = true;
        unqueue();
        return;
    }
    m_helpersChecked = true;
    for (size_t j = 0; j < jobs.size(); ++j) {
        VexoTermGlyphHelpers::Job &job = jobs[j];
        const size_t spans = m_lists.spans.size();
        const size_t rows = m_lists.coverageRows.size();
        const size_t bytes = m_lists.coverageBytes.size();
        m_lists.spans.insert(m_lists.spans.end(), job.lists.spans.begin(), job.lists.spans.end());
        m_lists.coverageRows.insert(m_lists.coverageRows.end(), job.lists.coverageRows.begin(),
                                    job.lists.coverageRows.end());
        for (size_t r = rows; r < m_lists.coverageRows.size(); ++r)
            m_lists.coverageRows[r].offset += qint32(bytes);
        m_lists.coverageBytes.insert(m_lists.coverageBytes.end(), job.lists.coverageBytes.begin(),
                                     job.lists.coverageBytes.end());
        for (size_t i = j == 0 ? checks : 0; i < job.glyphs.size(); ++i) {
            const quint32 glyph = job.glyphs[i];
            ++s_captures;
            if (!job.usable[i]) {
                table.states[glyph] = Unusable;
                continue;
            }
            Mask mask = job.masks[i];
            mask.first += qint32(mask.coverage ? rows : spans);
            table.masks[glyph] = mask;
            table.states[glyph] = Usable;
        }
    }
    unqueue();
}

bool VexoTermGlyphCache::sameMask(const Mask &a, const Lists &aLists, const Mask &b, const Lists &bLists)
{
    if (a.coverage != b.coverage || a.count != b.count)
        return false;
    for (qint32 i = 0; i < a.count; ++i) {
        if (!a.coverage) {
            const Span &x = aLists.spans[size_t(a.first + i)];
            const Span &y = bLists.spans[size_t(b.first + i)];
            if (x.dx != y.dx || x.dy != y.dy || x.length != y.length)
                return false;
            continue;
        }
        const CoverageRow &x = aLists.coverageRows[size_t(a.first + i)];
        const CoverageRow &y = bLists.coverageRows[size_t(b.first + i)];
        if (x.dx != y.dx || x.dy != y.dy || x.length != y.length
            || std::memcmp(aLists.coverageBytes.data() + x.offset, bLists.coverageBytes.data() + y.offset,
                           size_t(x.length)) != 0)
            return false;
    }
    return true;
}

bool VexoTermGlyphCache::Capturer::prepareScratch()
{
    const int w = m_box.width();
    const int h = m_box.height();
    if (!m_font.isValid() || w <= 2 * margin || h <= 2 * margin || w > largest || h > largest)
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
void VexoTermGlyphCache::Capturer::paintGlyph(quint32 glyph, bool antialiased)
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

bool VexoTermGlyphCache::Capturer::spans(quint32 glyph, Mask &mask, Lists &lists)
{
    if (!prepareScratch())
        return false;
    paintGlyph(glyph, false);
    const int w = m_box.width();
    const int h = m_box.height();

    // A pixel of the other pair's colours in a half (a glyph reaching past
    // its half) fails the check as well.
    std::vector<Span> &spans = lists.spans;
    const size_t rollback = spans.size();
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
                    spans.resize(rollback);
                    return false;
                }
            }
            if (set && start < 0) {
                start = x;
            } else if (!set && start >= 0) {
                spans.push_back(Span {qint16(start - m_pen.x()), qint16(y - m_pen.y()), qint16(x - start)});
                start = -1;
            }
        }
    }
    mask.count = qint32(spans.size() - rollback);
    mask.coverage = false;
    return true;
}

bool VexoTermGlyphCache::Capturer::coverage(quint32 glyph, Mask &mask, Lists &lists)
{
    if (!prepareScratch())
        return false;
    paintGlyph(glyph, true);
    const int w = m_box.width();
    const int h = m_box.height();

    std::vector<CoverageRow> &coverageRows = lists.coverageRows;
    std::vector<uchar> &coverageBytes = lists.coverageBytes;
    const size_t rows = coverageRows.size();
    const size_t bytes = coverageBytes.size();
    auto fail = [&] {
        coverageRows.resize(rows);
        coverageBytes.resize(bytes);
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
        coverageRows.push_back(CoverageRow {qint16(begin - m_pen.x()), qint16(y - m_pen.y()), qint16(length),
                                            qint32(coverageBytes.size())});
        for (int x = begin; x < end; ++x)
            coverageBytes.push_back(uchar(qRed(a[x])));
        coverageBytes.resize(coverageBytes.size() + size_t(length - (end - begin)), 0);
    }
    mask.count = qint32(coverageRows.size() - rows);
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
    const Span *span = m_lists.spans.data() + mask.first;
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
    const CoverageRow *row = m_lists.coverageRows.data() + mask.first;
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
        blendRow(pixels + from, m_lists.coverageBytes.data() + row->offset + (from - left), to - from, color);
    }
}

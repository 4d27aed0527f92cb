// Drawing of VexoTerm: cells go into the backing image only inside the
// dirty rectangle and only where they differ from the render cache; the
// cursor, the flow-control banner and the overlay are drawn over the
// image by the paint event (VexoTermFrames.cpp).

#include "terminal/VexoTerm.h"

#include "terminal/VexoTermCells.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

enum Segment : quint8 { Up = 1, Down = 2, Left = 4, Right = 8 };
enum LineStyle : quint8 { Light = 1, Heavy = 2, Double = 3 };

struct BoxGlyph {
    char16_t codePoint;
    quint8 segments;
    LineStyle style;
};

// The box-drawing characters drawn with rectangles; the rest of the block
// goes through the font.
constexpr BoxGlyph boxGlyphs[] = {
    {0x2500, Left | Right, Light}, {0x2501, Left | Right, Heavy},
    {0x2502, Up | Down, Light}, {0x2503, Up | Down, Heavy},
    {0x250C, Right | Down, Light}, {0x250F, Right | Down, Heavy},
    {0x2510, Left | Down, Light}, {0x2513, Left | Down, Heavy},
    {0x2514, Right | Up, Light}, {0x2517, Right | Up, Heavy},
    {0x2518, Left | Up, Light}, {0x251B, Left | Up, Heavy},
    {0x251C, Right | Up | Down, Light}, {0x2523, Right | Up | Down, Heavy},
    {0x2524, Left | Up | Down, Light}, {0x252B, Left | Up | Down, Heavy},
    {0x252C, Left | Right | Down, Light}, {0x2533, Left | Right | Down, Heavy},
    {0x2534, Left | Right | Up, Light}, {0x253B, Left | Right | Up, Heavy},
    {0x253C, Left | Right | Up | Down, Light}, {0x254B, Left | Right | Up | Down, Heavy},
    {0x2550, Left | Right, Double}, {0x2551, Up | Down, Double},
    {0x2554, Right | Down, Double}, {0x2557, Left | Down, Double},
    {0x255A, Right | Up, Double}, {0x255D, Left | Up, Double},
    {0x2560, Right | Up | Down, Double}, {0x2563, Left | Up | Down, Double},
    {0x2566, Left | Right | Down, Double}, {0x2569, Left | Right | Up, Double},
    {0x256C, Left | Right | Up | Down, Double},
};

const BoxGlyph *findBoxGlyph(uint codePoint)
{
    for (const BoxGlyph &glyph : boxGlyphs) {
        if (glyph.codePoint == codePoint)
            return &glyph;
    }
    return nullptr;
}

void drawBoxGlyph(QPainter &p, const QRect &r, const BoxGlyph &glyph, const QColor &color)
{
    const QPoint centre = r.center();
    const int x = centre.x();
    const int y = centre.y();
    const int left = r.left();
    const int right = r.right();
    const int top = r.top();
    const int bottom = r.bottom();
    const quint8 s = glyph.segments;
    if (glyph.style == Double) {
        if (s & Up) {
            p.fillRect(x - 1, top, 1, y + 1 - top, color);
            p.fillRect(x + 1, top, 1, y + 1 - top, color);
        }
        if (s & Down) {
            p.fillRect(x - 1, y - 1, 1, bottom - y + 2, color);
            p.fillRect(x + 1, y - 1, 1, bottom - y + 2, color);
        }
        if (s & Left) {
            p.fillRect(left, y - 1, x + 1 - left, 1, color);
            p.fillRect(left, y + 1, x + 1 - left, 1, color);
        }
        if (s & Right) {
            p.fillRect(x - 1, y - 1, right - x + 2, 1, color);
            p.fillRect(x - 1, y + 1, right - x + 2, 1, color);
        }
        return;
    }
    const int t = glyph.style == Heavy ? 2 : 1;
    if (s & Up)
        p.fillRect(x, top, t, y - top + t, color);
    if (s & Down)
        p.fillRect(x, y, t, bottom - y + 1, color);
    if (s & Left)
        p.fillRect(left, y, x - left + t, t, color);
    if (s & Right)
        p.fillRect(x, y, right - x + 1, t, color);
}

bool inSelection(const VexoTerm::CellPos &from, const VexoTerm::CellPos &to, int row, int col)
{
    if (!from.isValid() || row < from.row || row > to.row)
        return false;
    if (row == from.row && col < from.column)
        return false;
    if (row == to.row && col > to.column)
        return false;
    return true;
}

// A horizontal run of cells with the same foreground whose characters the
// font has: drawn as one glyph run with each glyph placed in its own cell
// exactly as a single cell would place it, so the pixels are those of one
// drawText per cell (the font's advance need not equal the cell width).
// The glyphs of all runs of a row share one array; a run is a slice of it.
struct TextRun {
    int startColumn = -1;
    int endColumn = -1;
    QColor fg;
    qsizetype first = 0; // into RowOps::runGlyphs
    bool visible = false; // has a glyph other than a space
};

// What one row render draws, in this order: background spans, glyph runs,
// then single cells (box characters and text that needs font fallback).
struct RowOps {
    struct Fill {
        int x;
        int width;
        QColor color;
    };
    struct Box {
        QRect rect;
        QColor fg;
        const BoxGlyph *glyph;
    };
    // Laid-out glyphs of one font and colour, at absolute positions.
    struct Batch {
        QRawFont font;
        VexoTermGlyphCache *masks;
        QColor fg;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Fill> fills;
    std::vector<TextRun> runs;
    std::vector<quint32> runGlyphs;
    std::vector<QPointF> runPositions;
    std::vector<Box> boxes;
    std::vector<Batch> batches;

    void addGlyphs(const LaidOutGlyphs &laid, const QColor &fg, QPointF origin)
    {
        // One mask cache per font: different caches mean different fonts.
        auto batch = std::find_if(batches.begin(), batches.end(), [&](const Batch &b) {
            return b.masks == laid.masks && b.fg == fg && b.font == laid.font;
        });
        if (batch == batches.end())
            batch = batches.insert(batches.end(), Batch {laid.font, laid.masks, fg, {}, {}});
        batch->glyphs += laid.glyphs;
        for (const QPointF &position : laid.positions)
            batch->positions.append(position + origin);
    }

    void fill(const QRect &r, const QColor &color)
    {
        if (!fills.empty() && fills.back().x + fills.back().width == r.x() && fills.back().color == color)
            fills.back().width += r.width();
        else
            fills.push_back(Fill {r.x(), r.width(), color});
    }
};

// Writes glyphs from their pixel masks, in the order QPainter draws them;
// false (nothing written) if one of them has none or sits between pixels.
bool drawMasked(VexoTermGlyphCache &masks, const VexoTermGlyphCache::Target &target, const quint32 *glyphs,
                const QPointF *positions, qsizetype count, int baselineY, QRgb color)
{
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF &at = positions[i];
        if (at.x() != std::floor(at.x()) || at.y() != std::floor(at.y()) || !masks.mask(glyphs[i]))
            return false;
    }
    for (qsizetype i = 0; i < count; ++i)
        masks.draw(target, *masks.mask(glyphs[i]), int(positions[i].x()), baselineY + int(positions[i].y()), color);
    return true;
}

// An opaque fill written as pixels: what QPainter's solid fill of a 32-bit
// image stores, without its per-call cost.
void fillPixels(const VexoTermGlyphCache::Target &target, const QRect &r, QRgb color)
{
    const QRect area = r.intersected(QRect(0, 0, target.width, target.height));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(target.bits + qsizetype(y) * target.stride);
        std::fill(pixels + area.left(), pixels + area.left() + area.width(), color);
    }
}

// Without a target (fractional device pixel ratios) everything goes through
// QPainter; without masks (antialiased text) the glyphs do.
void drawRowOps(QPainter &p, const RowOps &ops, const QRawFont &raw, QSize cell, int viewRow,
                int baseline, const VexoTermGlyphCache::Target *target, VexoTermGlyphCache *masks)
{
    const int top = viewRow * cell.height();
    for (const RowOps::Fill &fill : ops.fills) {
        const QRect r(fill.x, top, fill.width, cell.height());
        if (target && fill.color.alpha() == 255)
            fillPixels(*target, r, fill.color.rgb());
        else
            p.fillRect(r, fill.color);
    }
    if (!ops.runs.empty()) {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(raw);
        for (const TextRun &run : ops.runs) {
            if (masks && drawMasked(*masks, *target, ops.runGlyphs.data() + run.first,
                                    ops.runPositions.data() + run.first, run.endColumn - run.startColumn,
                                    top + baseline, run.fg.rgb()))
                continue;
            p.setPen(run.fg);
            glyphRun.setRawData(ops.runGlyphs.data() + run.first, ops.runPositions.data() + run.first,
                                run.endColumn - run.startColumn);
            p.drawGlyphRun(QPointF(0, top + baseline), glyphRun);
        }
    }
    for (const RowOps::Batch &batch : ops.batches) {
        if (masks && batch.masks
            && drawMasked(*batch.masks, *target, batch.glyphs.constData(), batch.positions.constData(),
                          batch.glyphs.size(), top + baseline, batch.fg.rgb()))
            continue;
        QGlyphRun run;
        run.setRawFont(batch.font);
        run.setGlyphIndexes(batch.glyphs);
        run.setPositions(batch.positions);
        p.setPen(batch.fg);
        p.drawGlyphRun(QPointF(0, top + baseline), run);
    }
    for (const RowOps::Box &box : ops.boxes)
        drawBoxGlyph(p, box.rect, *box.glyph, box.fg);
}

} // namespace

QColor VexoTerm::resolveColor(const void *vtermColor)
{
    const auto *colour = static_cast<const VTermColor *>(vtermColor);
    if (VTERM_COLOR_IS_INDEXED(colour)) {
        const int index = colour->indexed.idx;
        if (!m_indexedValid[size_t(index)]) {
            VTermColor rgb = *colour;
            vterm_state_convert_color_to_rgb(state(), &rgb);
            m_indexedColors[size_t(index)] = QColor(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue, 255);
            m_indexedValid[size_t(index)] = true;
        }
        return m_indexedColors[size_t(index)];
    }
    const int r = colour->rgb.red;
    const int g = colour->rgb.green;
    const int b = colour->rgb.blue;
    for (const RgbEntry &entry : m_rgbCache) {
        if (entry.red == r && entry.green == g && entry.blue == b)
            return entry.color;
    }
    m_rgbCache[1] = m_rgbCache[0];
    m_rgbCache[0] = RgbEntry {r, g, b, QColor(r, g, b, 255)};
    return m_rgbCache[0].color;
}

// The emulator's default colours; the theme's before the emulator exists.
QColor VexoTerm::defaultColor(bool foreground)
{
    VTermState *vts = state();
    if (!vts)
        return foreground ? m_config.theme.foreground : m_config.theme.background;
    VTermColor fg;
    VTermColor bg;
    vterm_state_get_default_colors(vts, &fg, &bg);
    return resolveColor(foreground ? &fg : &bg);
}

QColor VexoTerm::defaultForeground()
{
    return defaultColor(true);
}

QColor VexoTerm::defaultBackground()
{
    return defaultColor(false);
}

QFont VexoTerm::renderFont() const
{
    QFont f = font();
    f.setKerning(false);
    f.setStyleStrategy(m_config.textAntialiasing ? QFont::PreferAntialias : QFont::NoAntialias);
    return f;
}

void VexoTerm::ensureFontCaches()
{
    if (!m_fitsCell.empty())
        return;
    m_fitsCell.assign(0x10000, 0);
    m_cells->runGlyph.assign(0x10000, 0);
    m_cells->runOffset.assign(0x10000, 0);
    m_cells->rawFont = QRawFont::fromFont(renderFont());
    m_cells->fallback = VexoTermFallbackGlyphs::forFont(renderFont(), m_cellSize.width());
    m_cells->glyphMasks = m_cells->fallback->masksFor(m_cells->rawFont);
}

// The platform's text layout (with font fallback) of a cell's text, centred
// in a span of the given width, computed once per text and font. A single
// code point (the usual case: a wide character) is looked up by its value,
// without building a string.
const std::vector<LaidOutGlyphs> &VexoTerm::laidOutGlyphs(const uint32_t *chars, int spanWidth)
{
    VexoTermFallbackGlyphs &table = *m_cells->fallback;
    const bool single = VTERM_MAX_CHARS_PER_CELL < 2 || chars[1] == 0;
    if (single) {
        auto found = table.laidOutSingle.constFind(chars[0]);
        if (found != table.laidOutSingle.constEnd())
            return *found;
    }
    QString text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
        text.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&chars[i]), 1));
    if (!single) {
        auto found = table.laidOut.constFind(text);
        if (found != table.laidOut.constEnd())
            return *found;
    }
    // A full table starts again: output can make any number of distinct
    // texts. Callers copy what they need at once, so nothing refers to it.
    auto store = [&](std::vector<LaidOutGlyphs> &&glyphs) -> const std::vector<LaidOutGlyphs> & {
        for (LaidOutGlyphs &laid : glyphs)
            laid.masks = table.masksFor(laid.font);
        if (single) {
            if (table.laidOutSingle.size() >= VexoTermFallbackGlyphs::maxLaidOut)
                table.laidOutSingle.clear();
            return *table.laidOutSingle.insert(chars[0], std::move(glyphs));
        }
        if (table.laidOut.size() >= VexoTermFallbackGlyphs::maxLaidOut)
            table.laidOut.clear();
        return *table.laidOut.insert(text, std::move(glyphs));
    };
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() == 1) {
        for (const QRawFont &font : table.fallbackFonts) {
            if (!font.supportsCharacter(codePoints.first()))
                continue;
            LaidOutGlyphs laid {font, font.glyphIndexesForString(text), {}};
            const QList<QPointF> advances = font.advancesForGlyphIndexes(laid.glyphs);
            qreal x = std::floor((spanWidth - (advances.isEmpty() ? 0 : advances.first().x())) / 2);
            for (const QPointF &advance : advances) {
                laid.positions.append(QPointF(x, 0));
                x += advance.x();
            }
            std::vector<LaidOutGlyphs> glyphs;
            glyphs.push_back(std::move(laid));
            return store(std::move(glyphs));
        }
    }
    QTextLayout layout(text, renderFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<LaidOutGlyphs> result;
    if (line.isValid()) {
        const QPointF shift(std::floor((spanWidth - line.naturalTextWidth()) / 2), -line.ascent());
        for (const QGlyphRun &run : line.glyphRuns()) {
            auto &fallbacks = table.fallbackFonts;
            if (!(run.rawFont() == m_cells->rawFont)
                && std::find(fallbacks.begin(), fallbacks.end(), run.rawFont()) == fallbacks.end())
                fallbacks.push_back(run.rawFont());
            LaidOutGlyphs laid {run.rawFont(), run.glyphIndexes(), {}};
            for (const QPointF &position : run.positions())
                laid.positions.append(position + shift);
            result.push_back(std::move(laid));
        }
    }
    return store(std::move(result));
}

bool VexoTerm::fitsCell(uint codePoint)
{
    if (codePoint >= 0x10000)
        return false;
    quint8 &known = m_fitsCell[codePoint];
    if (known == 0) {
        const QChar ch {char16_t(codePoint)};
        const bool fits = m_cells->rawFont.isValid() && !ch.isSurrogate() && ch.isPrint()
            && m_cells->rawFont.supportsCharacter(ch);
        known = fits ? 1 : 2;
        if (fits) {
            const QList<quint32> glyphs = m_cells->rawFont.glyphIndexesForString(QString(ch));
            const QList<QPointF> advances = m_cells->rawFont.advancesForGlyphIndexes(glyphs);
            m_cells->runGlyph[codePoint] = glyphs.value(0);
            m_cells->runOffset[codePoint] =
                float(std::floor((qreal(m_cellSize.width()) - advances.value(0).x()) / 2));
        }
    }
    return known == 1;
}

void VexoTerm::paintCursor(QPainter &p)
{
    if (!hasFocus() || !m_cursorVisible || !atBottom() || (m_cursorBlink && !m_blinkPhase))
        return;
    const int w = m_cellSize.width();
    const int h = m_cellSize.height();
    const QRect cell(w * m_cursorColumn, h * m_cursorRow, w, h);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    if (m_cursorShape == 2)
        p.fillRect(cell.x(), cell.y() + h - 2, w, 2, Qt::white);
    else if (m_cursorShape == 3)
        p.fillRect(cell.x(), cell.y(), 2, h, Qt::white);
    else
        p.fillRect(cell, Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void VexoTerm::paintFlowBanner(QPainter &p)
{
    const QString text = tr("Terminal stopped (Ctrl+S). Press Ctrl+Q to resume.");
    QFont f = font();
    f.setWeight(QFont::Weight(700));
    p.save();
    p.setFont(f);
    p.setRenderHint(QPainter::TextAntialiasing, m_config.textAntialiasing);
    p.setRenderHint(QPainter::Antialiasing, m_config.textAntialiasing);
    QRect box = QFontMetrics(f).boundingRect(text).adjusted(-5, -2, 5, 2);
    box.moveTo((width() - box.width()) / 2, 10);
    p.fillRect(box, Qt::yellow);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

void VexoTerm::paintOverlay(QPainter &p)
{
    if (m_overlayText.isEmpty())
        return;
    QFont f = font();
    f.setWeight(QFont::Weight(700));
    f.setPointSize(int(f.pointSizeF() * 1.5));
    const QFontMetrics metrics(f);
    QRect box(0, 0, metrics.horizontalAdvance(m_overlayText) + 40, metrics.height() + 20);
    box.moveCenter(rect().center());
    p.save();
    p.setFont(f);
    p.setRenderHint(QPainter::TextAntialiasing, m_config.textAntialiasing);
    p.setRenderHint(QPainter::Antialiasing, m_config.textAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 180));
    p.drawRoundedRect(box, 10, 10);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, m_overlayText);
    p.restore();
}

QRect VexoTerm::renderToImage()
{
    m_renderDeferred = false;
    if (m_image.isNull() || !m_vt)
        return QRect();
    applyPendingMove();
    ensureFontCaches();
    const int rows = std::min(terminalRows(), m_cacheRows);
    const int columns = std::min(terminalColumns(), m_cacheColumns);
    const bool live = atBottom();
    if (live && (m_dirtyStartRow > m_dirtyEndRow || m_dirtyStartCol > m_dirtyEndCol)) {
        m_dirty = false;
        return QRect();
    }
    QPainter p(&m_image);
    p.setFont(renderFont());
    {
        const QFontMetrics metrics(p.font());
        m_baseline = (m_cellSize.height() - metrics.height()) / 2 + metrics.ascent();
    }
    p.setRenderHint(QPainter::TextAntialiasing, m_config.textAntialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);

    CellPos from = m_selStart;
    CellPos to = m_selEnd;
    if (to < from)
        std::swap(from, to);
    if (!to.isValid())
        from = to = CellPos();

    int rowBegin = 0;
    int rowEnd = rows;
    m_renderColBegin = 0;
    m_renderColEnd = columns;
    if (live) {
        rowBegin = std::max(0, m_dirtyStartRow);
        rowEnd = std::min(m_dirtyEndRow, rows);
        m_renderColBegin = std::max(0, m_dirtyStartCol);
        m_renderColEnd = std::min(m_dirtyEndCol, columns);
    }
    const quint64 capturesBefore = VexoTermGlyphCache::captureCount();
    const int count = std::max(0, rowEnd - rowBegin);
    const int first = live && m_resumeRow > rowBegin && m_resumeRow < rowEnd ? m_resumeRow : rowBegin;
    int done = 0;
    while (done < count) {
        renderRow(p, rowBegin + (first - rowBegin + done) % count, live, from, to);
        ++done;
        if (live && VexoTermGlyphCache::captureCount() - capturesBefore >= maxCapturesPerFrame)
            break;
    }
    m_renderDeferred = done < count;
    m_resumeRow = m_renderDeferred ? rowBegin + (first - rowBegin + done) % count : 0;
    const int colBegin = m_renderColBegin;
    const int colEnd = m_renderColEnd;
    clearDirty();
    if (m_renderDeferred) {
        // The rows drawn already compare equal to the render cache again.
        m_dirtyStartRow = rowBegin;
        m_dirtyEndRow = rowEnd;
        m_dirtyStartCol = colBegin;
        m_dirtyEndCol = colEnd;
        m_dirty = true;
    }
    return live ? cellsToPixels(rowBegin, rowEnd, m_renderColBegin, m_renderColEnd)
                : QRect(QPoint(0, 0), m_image.deviceIndependentSize().toSize());
}

// Draws the cells of one view row that differ from the render cache.
void VexoTerm::renderRow(QPainter &p, int h, bool live, const CellPos &from, const CellPos &to)
{
    const int columns = m_cacheColumns;
    const int s = scrollbackLength();
    const int a = m_scrollBar->value() + h;
    const TerminalLine *line = a < s ? &m_cells->scrollback[size_t(a)] : nullptr;
    const int screenRow = a - s;
    if (!line && screenRow >= terminalRows())
        return;
    const int cw = m_cellSize.width();
    const int ch = m_cellSize.height();
    const VTermScreenCell blank = VexoTermCell::blank();
    const QColor defaultFg = defaultForeground();
    const QColor defaultBg = defaultBackground();

    RowOps ops;
    TextRun run;
    auto endRun = [&] {
        if (run.startColumn >= 0 && run.visible) {
            ops.runs.push_back(run);
        } else if (run.startColumn >= 0) {
            ops.runGlyphs.resize(size_t(run.first));
            ops.runPositions.resize(size_t(run.first));
        }
        run = TextRun();
    };

    VTermScreenCell cell;
    for (int c = m_renderColBegin; c < m_renderColEnd; ++c) {
        if (line)
            cell = size_t(c) < line->size() ? (*line)[size_t(c)] : blank;
        else if (!vterm_screen_get_cell(m_screen, VTermPos {screenRow, c}, &cell))
            continue;
        if (cell.width <= 0)
            continue;
        const int span = std::min(int(cell.width), columns - c);
        const bool selected = inSelection(from, to, a, c);
        const size_t index = size_t(h) * size_t(columns) + size_t(c);
        if (live) {
            if (VexoTermCell::same(m_cells->renderCache[index], cell)
                && m_selectedBits[index] == selected) {
                endRun();
                c += span - 1;
                continue;
            }
            m_cells->renderCache[index] = cell;
            m_selectedBits[index] = selected;
            // Cells under the right half of a wide glyph must be redrawn
            // once it is replaced.
            for (int k = 1; k < span; ++k)
                m_cells->renderCache[index + size_t(k)] = VexoTermCell::invalid();
        }
        QColor fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? defaultFg : resolveColor(&cell.fg);
        QColor bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? defaultBg : resolveColor(&cell.bg);
        if (selected != bool(cell.attrs.reverse))
            std::swap(fg, bg);
        const QRect r(c * cw, h * ch, cw * span, ch);
        ops.fill(r, bg);

        const uint first = cell.chars[0];
        const bool box = m_config.customBoxDrawing && first >= 0x2500 && first <= 0x257F;
        const bool runnable = span == 1 && !box
            && (first == 0 || (cell.chars[1] == 0 && fitsCell(first)));
        if (runnable) {
            if (run.startColumn < 0 || run.endColumn != c || run.fg != fg) {
                endRun();
                run.startColumn = c;
                run.fg = fg;
                run.first = qsizetype(ops.runGlyphs.size());
            }
            const uint code = first ? first : uint(' ');
            if (first && !QChar::isSpace(char32_t(first)))
                run.visible = true;
            if (!first)
                fitsCell(code);
            ops.runGlyphs.push_back(m_cells->runGlyph[code]);
            ops.runPositions.push_back(QPointF(qreal(c) * cw + qreal(m_cells->runOffset[code]), 0));
            run.endColumn = c + 1;
        } else {
            endRun();
            const BoxGlyph *glyph = box ? findBoxGlyph(first) : nullptr;
            if (glyph) {
                ops.boxes.push_back({r, fg, glyph});
            } else if (first != 0) {
                // Not in the terminal font, several code points, or a box
                // character without a rectangle form.
                for (const LaidOutGlyphs &laid : laidOutGlyphs(cell.chars, r.width()))
                    ops.addGlyphs(laid, fg, QPointF(r.x(), 0));
            }
        }
        c += span - 1;
    }
    endRun();
    // At whole device pixels, fills and unantialiased glyphs (plain set
    // pixels, from their masks) are written straight into the image.
    const bool direct = m_image.devicePixelRatio() == 1.0 && m_image.format() == QImage::Format_RGB32;
    VexoTermGlyphCache::Target target {};
    if (direct)
        target = {m_image.bits(), m_image.bytesPerLine(), m_image.width(), m_image.height()};
    const bool masked = direct && !m_config.textAntialiasing;
    drawRowOps(p, ops, m_cells->rawFont, m_cellSize, h, m_baseline, direct ? &target : nullptr,
               masked ? m_cells->glyphMasks : nullptr);
}

// Decoration rows as QPainter computes them for text: the underline centred
// at the baseline plus the font's underline position rounded up (plus half
// a pixel), held within the descent; the strike-through centred a third of
// the ascent above the baseline (the font's strikeOutPos); both as thick as
// the font's line width, covering the rows whose centres the line covers.

#include "terminal/VexoTermLines.h"

#include <algorithm>
#include <cmath>

namespace {

VexoTermLines::Band band(qreal centre, qreal thickness)
{
    const int top = int(std::ceil(centre - thickness / 2 - 0.5));
    const int end = std::max(top + 1, int(std::ceil(centre + thickness / 2 - 0.5)));
    return {top, end - top};
}

// Inside rows [0, height): moved up or down as a whole, cut only when
// taller than the cell.
VexoTermLines::Band inside(VexoTermLines::Band b, int height)
{
    b.height = std::clamp(b.height, 1, std::max(1, height));
    b.top = std::clamp(b.top, 0, std::max(0, height - b.height));
    return b;
}

} // namespace

VexoTermLines VexoTermLines::place(qreal underlinePos, qreal lineWidth, qreal strikeOutPos,
                                   qreal descent, int baseline, QSize cell)
{
    const int h = cell.height();
    const qreal thickness = std::max<qreal>(1, lineWidth);
    qreal offset = std::ceil(underlinePos) + 0.5;
    if (underlinePos <= descent)
        offset = std::min(offset, descent - 0.5);
    VexoTermLines lines;
    lines.single = inside(band(baseline + offset, thickness), h);
    lines.strike = inside(band(baseline - strikeOutPos, thickness), h);

    // Double: a second line one line width below the first; where the
    // cell ends first, the pair moves up.
    const int t = lines.single.height;
    const int pairTop = std::clamp(lines.single.top, 0, std::max(0, h - 3 * t));
    lines.doubled = {Band {pairTop, t}, inside(Band {pairTop + 2 * t, t}, h)};

    // Curly: one sine period per cell around the underline's row, its
    // amplitude growing with the cell.
    const int w = std::max(1, cell.width());
    const int amplitude = std::max(1, h / 14);
    const int middle = std::clamp(lines.single.top, amplitude, std::max(amplitude, h - amplitude - t));
    lines.curlyTop.resize(size_t(w));
    for (int x = 0; x < w; ++x) {
        const double phase = 2 * M_PI * (x + 0.5) / w;
        const int top = middle - int(std::lround(amplitude * std::sin(phase)));
        lines.curlyTop[size_t(x)] = std::clamp(top, 0, std::max(0, h - t));
    }
    return lines;
}

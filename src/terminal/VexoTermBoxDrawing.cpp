// Geometry of the box-drawing characters and block elements. Lines run
// through the cell's centre (QRect::center()) and reach its edges, so the
// same character in the next cell continues them: light lines are one
// pixel, heavy lines two (from the centre right and down), double lines two
// one-pixel lines one pixel either side of the centre. Where double lines
// meet, the inner lines stop at each other and the outer ones turn the
// corner, as the characters' pictures show; a single line meeting a double
// one reaches the near or the far line of the pair.

#include "terminal/VexoTermBoxDrawing.h"

#include <array>
#include <cmath>

namespace {

enum Weight : quint8 { None, Light, Heavy, Double };
enum Arm { Left, Right, Up, Down };
using Arms = std::array<Weight, 4>;

// Arms of U+2500 to U+257F in the order left, right, up, down: '.' none,
// 'l' light, 'h' heavy, 'd' double; a blank entry is drawn by its own rule
// (dashes, arcs, diagonals).
constexpr const char *armTable[0x80] = {
    "ll..", "hh..", "..ll", "..hh", "", "", "", "", "", "", "", "", ".l.l", ".h.l", ".l.h", ".h.h",
    "l..l", "h..l", "l..h", "h..h", ".ll.", ".hl.", ".lh.", ".hh.", "l.l.", "h.l.", "l.h.", "h.h.",
    ".lll", ".hll", ".lhl", ".llh", ".lhh", ".hhl", ".hlh", ".hhh", "l.ll", "h.ll", "l.hl", "l.lh",
    "l.hh", "h.hl", "h.lh", "h.hh", "ll.l", "hl.l", "lh.l", "hh.l", "ll.h", "hl.h", "lh.h", "hh.h",
    "lll.", "hll.", "lhl.", "hhl.", "llh.", "hlh.", "lhh.", "hhh.", "llll", "hlll", "lhll", "hhll",
    "llhl", "lllh", "llhh", "hlhl", "lhhl", "hllh", "lhlh", "hhhl", "hhlh", "hlhh", "lhhh", "hhhh",
    "", "", "", "", "dd..", "..dd", ".d.l", ".l.d", ".d.d", "d..l", "l..d", "d..d", ".dl.", ".ld.",
    ".dd.", "d.l.", "l.d.", "d.d.", ".dll", ".ldd", ".ddd", "d.ll", "l.dd", "d.dd", "dd.l", "ll.d",
    "dd.d", "ddl.", "lld.", "ddd.", "ddll", "lldd", "dddd", "", "", "", "", "", "", "", "l...", "..l.",
    ".l..", "...l", "h...", "..h.", ".h..", "...h", "lh..", "..lh", "hl..", "..hl",
};

struct Geometry {
    int w;
    int h;
    int x; // centre column
    int y; // centre row
    std::vector<VexoTermBoxDrawing::Piece> &out;

    void fill(int left, int top, int width, int height, quint8 level = 255)
    {
        const QRect r = QRect(left, top, width, height).intersected(QRect(0, 0, w, h));
        if (!r.isEmpty())
            out.push_back({r, level});
    }
    void span(int fromX, int toX, int row, int thickness) // columns inclusive
    {
        fill(fromX, row, toX - fromX + 1, thickness);
    }
    void column(int fromY, int toY, int col, int thickness) // rows inclusive
    {
        fill(col, fromY, thickness, toY - fromY + 1);
    }
};

enum Reach { Centre, Near, Far };

// Where a double line ends at the centre: at its partner's inner line,
// round the far side, or (nothing double across it) at the centre.
Reach doubleLineReach(Weight sameSide, Weight otherSide)
{
    if (sameSide == Double)
        return Near;
    if (otherSide == Double)
        return Far;
    return Centre;
}

void drawArms(Geometry &g, const Arms &arms)
{
    const int x = g.x;
    const int y = g.y;
    const int right = g.w - 1;
    const int bottom = g.h - 1;
    for (int arm = Left; arm <= Down; ++arm) {
        const Weight weight = arms[size_t(arm)];
        if (weight == None)
            continue;
        const bool horizontal = arm == Left || arm == Right;
        const Weight across1 = horizontal ? arms[Up] : arms[Left];
        const Weight across2 = horizontal ? arms[Down] : arms[Right];
        // Coordinate along the arm where it stops at the centre, for each
        // reach; the arm runs from there to its edge.
        const int c = horizontal ? x : y;
        const bool towardsStart = arm == Left || arm == Up;
        auto stop = [&](Reach reach, int centreStop) {
            if (reach == Near)
                return towardsStart ? c - 1 : c + 1;
            if (reach == Far)
                return towardsStart ? c + 1 : c - 1;
            return centreStop;
        };
        auto draw = [&](int from, int line, int thickness) {
            const int to = towardsStart ? 0 : (horizontal ? right : bottom);
            const int lo = std::min(from, to);
            const int hi = std::max(from, to);
            if (horizontal)
                g.span(lo, hi, line, thickness);
            else
                g.column(lo, hi, line, thickness);
        };
        if (weight == Double) {
            const int across = horizontal ? y : x;
            draw(stop(doubleLineReach(across1, across2), c), across - 1, 1);
            draw(stop(doubleLineReach(across2, across1), c), across + 1, 1);
            continue;
        }
        const int t = weight == Heavy ? 2 : 1;
        Reach reach = Centre;
        const bool opposite = arms[size_t(arm ^ 1)] != None;
        if (!opposite && (across1 == Double || across2 == Double))
            reach = across1 == Double && across2 == Double ? Near : Far;
        draw(stop(reach, towardsStart ? c + t - 1 : c), horizontal ? y : x, t);
    }
}

// Dashed lines: the cell's length in equal slots, a dash and a gap each,
// so a row of them keeps the rhythm across cells.
void drawDashes(Geometry &g, bool horizontal, int dashes, int thickness)
{
    const int length = horizontal ? g.w : g.h;
    for (int i = 0; i < dashes; ++i) {
        const int start = i * length / dashes;
        const int end = (i + 1) * length / dashes;
        const int gap = std::max(1, (end - start + 1) / 3);
        const int from = start + gap / 2;
        const int to = std::max(from, end - (gap - gap / 2) - 1);
        if (horizontal)
            g.span(from, to, g.y, thickness);
        else
            g.column(from, to, g.x, thickness);
    }
}

// A quarter circle joining a horizontal and a vertical light line, each
// running on straight to its edge. dx, dy: the directions the arms leave.
void drawArc(Geometry &g, int dx, int dy)
{
    const int x = g.x;
    const int y = g.y;
    const int r = std::min(dx > 0 ? g.w - 1 - x : x, dy > 0 ? g.h - 1 - y : y);
    const int cx = x + dx * r;
    const int cy = y + dy * r;
    const int steps = std::max(1, 4 * r);
    QPoint last(-1, -1);
    for (int i = 0; i <= steps; ++i) {
        const double phi = M_PI / 2 * i / steps;
        const QPoint p(int(std::lround(cx - dx * r * std::cos(phi))),
                       int(std::lround(cy - dy * r * std::sin(phi))));
        if (p != last)
            g.fill(p.x(), p.y(), 1, 1);
        last = p;
    }
    if (dx > 0)
        g.span(x + r, g.w - 1, y, 1);
    else
        g.span(0, x - r, y, 1);
    if (dy > 0)
        g.column(y + r, g.h - 1, x, 1);
    else
        g.column(0, y - r, x, 1);
}

// Corner to corner, one span per row so the line has no gaps at any
// aspect; a diagonal in the next cell starts where this one ends.
void drawDiagonal(Geometry &g, bool rising)
{
    for (int row = 0; row < g.h; ++row) {
        const int from = row * g.w / g.h;
        const int to = std::max(from, ((row + 1) * g.w + g.h - 1) / g.h - 1);
        if (rising)
            g.span(g.w - 1 - to, g.w - 1 - from, row, 1);
        else
            g.span(from, to, row, 1);
    }
}

void drawBlock(Geometry &g, uint codePoint)
{
    const int w = g.w;
    const int h = g.h;
    // Eighths of the height and the width, rounded; the halves of a
    // quadrant split use the same values so neighbours tile exactly.
    auto eighthsH = [&](int k) { return std::max(1, (h * k + 4) / 8); };
    auto eighthsW = [&](int k) { return std::max(1, (w * k + 4) / 8); };
    const int splitX = eighthsW(4);
    const int splitY = h - eighthsH(4);
    auto quadrants = [&](bool upperLeft, bool upperRight, bool lowerLeft, bool lowerRight) {
        if (upperLeft)
            g.fill(0, 0, splitX, splitY);
        if (upperRight)
            g.fill(splitX, 0, w - splitX, splitY);
        if (lowerLeft)
            g.fill(0, splitY, splitX, h - splitY);
        if (lowerRight)
            g.fill(splitX, splitY, w - splitX, h - splitY);
    };
    if (codePoint == 0x2580) {
        g.fill(0, 0, w, splitY);
    } else if (codePoint >= 0x2581 && codePoint <= 0x2588) {
        const int k = int(codePoint - 0x2580);
        g.fill(0, h - eighthsH(k), w, eighthsH(k));
    } else if (codePoint >= 0x2589 && codePoint <= 0x258F) {
        const int k = 8 - int(codePoint - 0x2588);
        g.fill(0, 0, eighthsW(k), h);
    } else if (codePoint == 0x2590) {
        g.fill(splitX, 0, w - splitX, h);
    } else if (codePoint >= 0x2591 && codePoint <= 0x2593) {
        // Shades as blends (a quarter, half, three quarters of the
        // foreground), not dot patterns: even at any cell size and scale.
        static constexpr quint8 levels[] = {64, 128, 191};
        g.fill(0, 0, w, h, levels[codePoint - 0x2591]);
    } else if (codePoint == 0x2594) {
        g.fill(0, 0, w, eighthsH(1));
    } else if (codePoint == 0x2595) {
        g.fill(w - eighthsW(1), 0, eighthsW(1), h);
    } else {
        // U+2596 to U+259F: quadrants (upper left, upper right, lower
        // left, lower right).
        static constexpr quint8 sets[] = {0b0010, 0b0001, 0b1000, 0b1011, 0b1001,
                                          0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
        const quint8 set = sets[codePoint - 0x2596];
        quadrants(set & 0b1000, set & 0b0100, set & 0b0010, set & 0b0001);
    }
}

} // namespace

std::vector<VexoTermBoxDrawing::Piece> VexoTermBoxDrawing::pieces(uint codePoint, QSize cell)
{
    std::vector<Piece> out;
    // Double lines need a pixel either side of the centre.
    if (!covers(codePoint) || cell.width() < 3 || cell.height() < 3)
        return out;
    const QPoint centre = QRect(QPoint(0, 0), cell).center();
    Geometry g {cell.width(), cell.height(), centre.x(), centre.y(), out};
    if (codePoint >= 0x2580) {
        drawBlock(g, codePoint);
        return out;
    }
    const char *arms = armTable[codePoint - 0x2500];
    if (arms[0] != 0) {
        Arms weights {};
        for (size_t i = 0; i < 4; ++i)
            weights[i] = arms[i] == 'l' ? Light : arms[i] == 'h' ? Heavy : arms[i] == 'd' ? Double : None;
        drawArms(g, weights);
        return out;
    }
    switch (codePoint) {
    case 0x2504: case 0x2505: drawDashes(g, true, 3, codePoint == 0x2505 ? 2 : 1); break;
    case 0x2506: case 0x2507: drawDashes(g, false, 3, codePoint == 0x2507 ? 2 : 1); break;
    case 0x2508: case 0x2509: drawDashes(g, true, 4, codePoint == 0x2509 ? 2 : 1); break;
    case 0x250A: case 0x250B: drawDashes(g, false, 4, codePoint == 0x250B ? 2 : 1); break;
    case 0x254C: case 0x254D: drawDashes(g, true, 2, codePoint == 0x254D ? 2 : 1); break;
    case 0x254E: case 0x254F: drawDashes(g, false, 2, codePoint == 0x254F ? 2 : 1); break;
    case 0x256D: drawArc(g, 1, 1); break;
    case 0x256E: drawArc(g, -1, 1); break;
    case 0x256F: drawArc(g, -1, -1); break;
    case 0x2570: drawArc(g, 1, -1); break;
    case 0x2571: drawDiagonal(g, true); break;
    case 0x2572: drawDiagonal(g, false); break;
    case 0x2573: drawDiagonal(g, true); drawDiagonal(g, false); break;
    default: break;
    }
    return out;
}

void VexoTermBoxDrawing::reset(QSize cell)
{
    m_cell = cell;
    m_pieces.assign(0xA0, {});
    m_known.assign(0xA0, false);
}

const std::vector<VexoTermBoxDrawing::Piece> &VexoTermBoxDrawing::cached(uint codePoint)
{
    static const std::vector<Piece> none;
    if (!covers(codePoint) || m_pieces.empty())
        return none;
    const size_t index = codePoint - 0x2500;
    if (!m_known[index]) {
        m_pieces[index] = pieces(codePoint, m_cell);
        m_known[index] = true;
    }
    return m_pieces[index];
}

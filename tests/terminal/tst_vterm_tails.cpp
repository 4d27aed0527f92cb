// libvterm skips the blank tail of a row: an erase to the end writes only up
// to where the row's text ended, when the rest already is the same blank,
// and the scrollback push starts looking for the text's end there. Random
// programs of text, erases, insertions, deletions and scrolls in a few pens
// run against libvterm and a plain model of the screen; every cell (its
// character and colours) and every pushed row must match the model's after
// each step.

#include "fuzz_knobs.h"
#include "vterm_runs.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vterm.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int rows = 6;
constexpr int columns = 16;
constexpr char32_t rightHalf = 0xFFFFFFFF; // libvterm's cell after a wide character

struct Cell {
    char32_t ch = 0;
    int fg = 0; // 0 the default, else the palette index
    int bg = 0;
    bool operator==(const Cell &) const = default;
};
using Line = std::vector<Cell>;

// The screen as the escape sequences below define it.
class Model {
public:
    Model() { grid.assign(rows, Line(columns)); }

    std::vector<Line> grid;
    std::vector<Line> pushed;
    int row = 0, col = 0, top = 0, bottom = rows - 1, fg = 0, bg = 0;
    bool alternate = false;

    Cell blank() const { return {0, fg, bg}; }
    void erase(int r, int from, int to)
    {
        for (int c = from; c < to; ++c)
            grid[size_t(r)][size_t(c)] = blank();
    }
    // Rows [top, bottom] up by n (down when n < 0); what comes in is blank.
    void scroll(int n)
    {
        if (n > 0 && top == 0 && !alternate)
            for (int i = 0; i < n; ++i)
                pushed.push_back(grid[size_t(i)]);
        for (int i = 0; i < std::abs(n); ++i) {
            if (n > 0) {
                grid.erase(grid.begin() + top);
                grid.insert(grid.begin() + bottom, Line(columns, blank()));
            } else {
                grid.erase(grid.begin() + bottom);
                grid.insert(grid.begin() + top, Line(columns, blank()));
            }
        }
    }
};

int colourOf(const VTermColor &colour, bool background)
{
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return 0;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

Cell fromVterm(const VTermScreenCell &cell)
{
    return {cell.chars[0], colourOf(cell.fg, false), colourOf(cell.bg, true)};
}

// A pushed row's cells up to the last one that draws something (a right
// half draws its wide character).
Line trimmed(const Line &line)
{
    size_t used = line.size();
    while (used > 0 && line[used - 1].ch == 0 && line[used - 1].bg == 0)
        --used;
    return Line(line.begin(), line.begin() + qsizetype(used));
}

QString describe(const Line &line)
{
    QString out;
    for (const Cell &c : line)
        out += QStringLiteral("%1/%2/%3 ")
                   .arg(c.ch == rightHalf ? QStringLiteral("<") : c.ch ? QString::fromUcs4(&c.ch, 1) : QStringLiteral("."))
                   .arg(c.fg)
                   .arg(c.bg);
    return out;
}

class Program {
public:
    explicit Program(quint32 seed)
        : m_random(seed)
    {
    }

    // One step: its bytes for libvterm, applied to the model.
    QByteArray step(Model &m)
    {
        auto pick = [this](int from, int to) { return int(m_random.bounded(from, to + 1)); };
        switch (pick(0, 13)) {
        case 0:
        case 1:
        case 2: {
            // Text that stops before the last column (no wrap pending):
            // letters, some with a combining mark, and wide characters.
            if (m.col >= columns - 1)
                return {};
            const int n = pick(1, columns - 1 - m.col);
            QString text;
            for (int i = 0; i < n; ++i) {
                const int kind = pick(0, 5);
                if (kind == 0 && i + 1 < n) {
                    const char32_t wide = char32_t(0x4e00 + pick(0, 50));
                    text += QString::fromUcs4(&wide, 1);
                    m.grid[size_t(m.row)][size_t(m.col++)] = {wide, m.fg, m.bg};
                    // libvterm marks the right half and leaves its pen.
                    m.grid[size_t(m.row)][size_t(m.col++)].ch = rightHalf;
                    ++i;
                    continue;
                }
                const char ch = char(pick('a', 'z'));
                text += QLatin1Char(ch);
                if (kind == 1)
                    text += QChar(0x0301);
                m.grid[size_t(m.row)][size_t(m.col++)] = {char32_t(ch), m.fg, m.bg};
            }
            return text.toUtf8();
        }
        case 3: {
            m.row = pick(0, rows - 1);
            m.col = pick(0, columns - 1);
            return QStringLiteral("\x1b[%1;%2H").arg(m.row + 1).arg(m.col + 1).toLatin1();
        }
        case 4: {
            const int which = pick(0, 3);
            if (which < 2) {
                m.fg = which;
                return which ? "\x1b[31m" : "\x1b[39m";
            }
            m.bg = which - 2 ? 2 : 0;
            return m.bg ? "\x1b[42m" : "\x1b[49m";
        }
        case 5: {
            const int mode = pick(0, 2);
            m.erase(m.row, mode == 0 ? m.col : 0, mode == 1 ? m.col + 1 : columns);
            return QStringLiteral("\x1b[%1K").arg(mode).toLatin1();
        }
        case 6: {
            const int n = pick(1, columns);
            m.erase(m.row, m.col, std::min(columns, m.col + n));
            return QStringLiteral("\x1b[%1X").arg(n).toLatin1();
        }
        case 7: {
            // Insertions and deletions apply inside the scroll region only.
            const int n = pick(1, columns - m.col);
            Line &line = m.grid[size_t(m.row)];
            if (m.row >= m.top && m.row <= m.bottom) {
                line.insert(line.begin() + m.col, size_t(n), m.blank());
                line.resize(columns);
            }
            return QStringLiteral("\x1b[%1@").arg(n).toLatin1();
        }
        case 8: {
            const int n = pick(1, columns - m.col);
            Line &line = m.grid[size_t(m.row)];
            if (m.row >= m.top && m.row <= m.bottom) {
                line.erase(line.begin() + m.col, line.begin() + m.col + n);
                line.resize(columns, m.blank());
            }
            return QStringLiteral("\x1b[%1P").arg(n).toLatin1();
        }
        case 9:
            if (m.row == m.bottom)
                m.scroll(1);
            else if (m.row < rows - 1)
                ++m.row;
            return "\n";
        case 10:
            if (m.row == m.top)
                m.scroll(-1);
            else if (m.row > 0)
                --m.row;
            return "\x1bM";
        case 11: {
            const int n = pick(1, m.bottom - m.top);
            const bool up = pick(0, 1);
            m.scroll(up ? n : -n);
            return QStringLiteral("\x1b[%1%2").arg(n).arg(up ? 'S' : 'T').toLatin1();
        }
        case 12: {
            m.top = pick(0, rows - 2);
            m.bottom = pick(m.top + 1, rows - 1);
            m.row = m.col = 0;
            return QStringLiteral("\x1b[%1;%2r").arg(m.top + 1).arg(m.bottom + 1).toLatin1();
        }
        default: {
            const int mode = pick(0, 2);
            for (int r = 0; r < rows; ++r) {
                if ((mode == 0 && r > m.row) || (mode == 1 && r < m.row) || mode == 2)
                    m.erase(r, 0, columns);
                else if (r == m.row)
                    m.erase(r, mode == 0 ? m.col : 0, mode == 1 ? m.col + 1 : columns);
            }
            return QStringLiteral("\x1b[%1J").arg(mode).toLatin1();
        }
        }
    }

private:
    QRandomGenerator m_random;
};

} // namespace

class TstVtermTails : public QObject {
    Q_OBJECT
private slots:
    void matchesModel_data();
    void matchesModel();
};

void TstVtermTails::matchesModel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("runs");
    // The buffers' tails start known (new), unknown (resized) or on the
    // alternate screen, which has tails of its own. Pushed rows come as
    // cells, or as characters and pen runs where they can.
    QTest::newRow("new screen") << 0 << false;
    QTest::newRow("new screen, rows as runs") << 0 << true;
    QTest::newRow("resized screen") << 1 << false;
    QTest::newRow("resized screen, rows as runs") << 1 << true;
    QTest::newRow("alternate screen") << 2 << false;
}

void TstVtermTails::matchesModel()
{
    QFETCH(int, start);
    QFETCH(bool, runs);
    VTermScreenCallbacks callbacks = {};
    callbacks.sb_pushline4 = PushedRows::pushLine;
    if (runs)
        callbacks.sb_pushruns = PushedRows::pushRuns;
    const quint32 seed = fuzzSeed(0x7a11 + quint32(start));
    const int programs = fuzzIterations(300);
    for (int p = 0; p < programs; ++p) {
        VTerm *vt = vterm_new(start == 1 ? rows + 3 : rows, start == 1 ? columns + 5 : columns);
        vterm_set_utf8(vt, 1);
        VTermScreen *screen = vterm_obtain_screen(vt);
        PushedRows pushed;
        vterm_screen_set_callbacks(screen, &callbacks, &pushed);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        Model model;
        if (start == 1) {
            vterm_input_write(vt, "x\x1b[9;20Hy", 9);
            vterm_set_size(vt, rows, columns);
            vterm_input_write(vt, "\x1b[2J\x1b[H", 7);
            pushed.lines.clear();
        } else if (start == 2) {
            vterm_input_write(vt, "\x1b[?1049h", 8);
            model.alternate = true;
        }

        Program program(seed + quint32(p));
        QByteArray sent;
        for (int s = 0; s < 60; ++s) {
            const QByteArray bytes = program.step(model);
            sent += bytes;
            vterm_input_write(vt, bytes.constData(), size_t(bytes.size()));
            vterm_screen_flush_damage(screen);
            const QString where = QStringLiteral("seed %1, program %2, step %3, after %4")
                                      .arg(seed)
                                      .arg(p)
                                      .arg(s)
                                      .arg(QString::fromLatin1(sent.toPercentEncoding()));
            for (int r = 0; r < rows; ++r) {
                Line line;
                for (int c = 0; c < columns; ++c) {
                    VTermScreenCell cell;
                    vterm_screen_get_cell(screen, VTermPos {r, c}, &cell);
                    line.push_back(fromVterm(cell));
                }
                if (line != model.grid[size_t(r)])
                    QFAIL(qPrintable(QStringLiteral("row %1: %2\nexpected %3\n%4")
                                         .arg(r)
                                         .arg(describe(line), describe(model.grid[size_t(r)]), where)));
            }
            QCOMPARE(pushed.lines.size(), model.pushed.size());
            for (size_t i = 0; i < model.pushed.size(); ++i) {
                Line line;
                for (const VTermScreenCell &cell : pushed.lines[i])
                    line.push_back(fromVterm(cell));
                const Line expected = trimmed(model.pushed[i]);
                if (line != expected)
                    QFAIL(qPrintable(QStringLiteral("pushed row %1: %2\nexpected %3\n%4")
                                         .arg(i)
                                         .arg(describe(line), describe(expected), where)));
            }
        }
        vterm_free(vt);
    }
}

QTEST_APPLESS_MAIN(TstVtermTails)
#include "tst_vterm_tails.moc"

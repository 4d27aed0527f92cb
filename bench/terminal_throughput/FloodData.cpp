// Generators for the throughput bench: dense ASCII, word-level SGR colour,
// 24-bit colour per character, full-screen cursor redraws, CJK, and a mix.

#include "FloodData.h"

#include <cstdint>

namespace {

// xorshift64*: the standard library's distributions differ between
// implementations; this one gives the same bytes everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint32_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return uint32_t((m_state * 0x2545F4914F6CDD1DULL) >> 32);
    }
    int range(int low, int high) { return low + int(next() % uint32_t(high - low + 1)); }

private:
    uint64_t m_state;
};

constexpr int kColumns = 120;
constexpr int kRows = 40;

char printable(Rng &rng) { return char(rng.range(0x21, 0x7e)); }

void appendUtf8(QByteArray &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// Lines of 40 to 160 printable characters, so some wrap at 120 columns.
void asciiLine(QByteArray &out, Rng &rng)
{
    const int length = rng.range(40, 160);
    for (int i = 0; i < length; ++i)
        out += printable(rng);
    out += "\r\n";
}

// Words of 2 to 10 letters, each in its own colour (16, bold, or 256-colour).
void sgrWordLine(QByteArray &out, Rng &rng)
{
    int column = 0;
    while (column < kColumns - 12) {
        switch (rng.range(0, 3)) {
        case 0: out += "\x1b[3" + QByteArray::number(rng.range(0, 7)) + 'm'; break;
        case 1: out += "\x1b[1;9" + QByteArray::number(rng.range(0, 7)) + 'm'; break;
        case 2: out += "\x1b[38;5;" + QByteArray::number(rng.range(0, 255)) + 'm'; break;
        default: out += "\x1b[0m"; break;
        }
        const int length = rng.range(2, 10);
        for (int i = 0; i < length; ++i)
            out += char(rng.range('a', 'z'));
        out += ' ';
        column += length + 1;
    }
    out += "\x1b[0m\r\n";
}

// Every character its own direct foreground colour, a full row wide.
void trueColourLine(QByteArray &out, Rng &rng)
{
    for (int i = 0; i < kColumns; ++i) {
        out += "\x1b[38;2;" + QByteArray::number(rng.range(0, 255)) + ';'
            + QByteArray::number(rng.range(0, 255)) + ';'
            + QByteArray::number(rng.range(0, 255)) + 'm';
        out += printable(rng);
    }
    out += "\x1b[0m\r\n";
}

// One full screen drawn row by row with absolute cursor moves, as a
// process monitor or editor does; nothing scrolls.
void redrawScreen(QByteArray &out, Rng &rng)
{
    out += "\x1b[H";
    for (int row = 1; row <= kRows; ++row) {
        out += "\x1b[" + QByteArray::number(row) + ";1H";
        if (rng.range(0, 3) == 0)
            out += "\x1b[7m";
        for (int i = 0; i < kColumns; ++i)
            out += printable(rng);
        out += "\x1b[0m";
    }
}

// CJK ideographs (two columns each) mixed with ASCII words and accents.
void cjkLine(QByteArray &out, Rng &rng)
{
    int column = 0;
    while (column < kColumns - 8) {
        const int pick = rng.range(0, 9);
        if (pick < 6) {
            appendUtf8(out, uint32_t(rng.range(0x4e00, 0x9fff)));
            column += 2;
        } else if (pick < 8) {
            out += char(rng.range('a', 'z'));
            column += 1;
        } else if (pick == 8) {
            appendUtf8(out, uint32_t(rng.range(0xc0, 0x17f)));
            column += 1;
        } else {
            out += ' ';
            column += 1;
        }
    }
    out += "\r\n";
}

using Piece = void (*)(QByteArray &, Rng &);

QByteArray repeat(Piece piece, qsizetype size, uint64_t seed)
{
    Rng rng(seed);
    QByteArray out;
    out.reserve(size + 8192);
    while (out.size() < size)
        piece(out, rng);
    return out;
}

// Runs of 5 to 40 pieces of a randomly chosen kind.
QByteArray mix(qsizetype size, uint64_t seed)
{
    static const Piece pieces[] = {asciiLine, sgrWordLine, trueColourLine, redrawScreen, cjkLine};
    Rng rng(seed);
    QByteArray out;
    out.reserve(size + 65536);
    while (out.size() < size) {
        const Piece piece = pieces[rng.range(0, 4)];
        for (int n = rng.range(5, 40); n > 0; --n)
            piece(out, rng);
    }
    return out;
}

}

namespace FloodData {

QStringList kinds()
{
    return {"ascii", "sgr-words", "truecolour", "redraw", "cjk", "mix"};
}

QByteArray generate(const QString &kind, qsizetype size)
{
    constexpr uint64_t seed = 0x51756f7276656cULL;
    if (kind == "ascii")
        return repeat(asciiLine, size, seed);
    if (kind == "sgr-words")
        return repeat(sgrWordLine, size, seed + 1);
    if (kind == "truecolour")
        return repeat(trueColourLine, size, seed + 2);
    if (kind == "redraw")
        return repeat(redrawScreen, size, seed + 3);
    if (kind == "cjk")
        return repeat(cjkLine, size, seed + 4);
    if (kind == "mix")
        return mix(size, seed + 5);
    return {};
}

}

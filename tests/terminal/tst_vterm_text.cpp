// libvterm's text path takes shortcuts: UTF-8 is decoded a run at a time,
// runs of glyphs of mixed widths go to the screen at once, and the widths of
// common ranges come from a range check. Bytes decoded in one piece meet the
// decoder's shortcut, a byte at a time its byte-by-byte path: both must give
// the same code points, broken input included. Text written in one piece
// and a byte at a time must leave the same screen, cursor and scrollback.
// Every code point must take the cells libvterm's width tables give it.

#include "fuzz_knobs.h"
#include "vterm_runs.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

// libvterm's decoders and width tables (internal to the library, linked
// statically).
extern "C" {
#include "vterm_internal.h"
}

namespace {

struct Screen {
    Screen(int rows, int columns)
        : vt(vterm_new(rows, columns), vterm_free)
    {
        vterm_set_utf8(vt.get(), 1);
        screen = vterm_obtain_screen(vt.get());
        static VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c {};
            c.sb_pushline4 = PushedRows::pushLine;
            c.sb_pushruns = PushedRows::pushRuns;
            return c;
        }();
        vterm_screen_set_callbacks(screen, &callbacks, &pushed);
        vterm_screen_reset(screen, 1);
    }
    void write(const QByteArray &bytes) { vterm_input_write(vt.get(), bytes.constData(), size_t(bytes.size())); }
    VTermPos cursor() const
    {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &pos);
        return pos;
    }
    VTermScreenCell cell(int row, int col) const
    {
        VTermScreenCell c {};
        vterm_screen_get_cell(screen, {row, col}, &c);
        return c;
    }

    std::unique_ptr<VTerm, void (*)(VTerm *)> vt;
    VTermScreen *screen = nullptr;
    PushedRows pushed;
};

bool sameCell(const VTermScreenCell &a, const VTermScreenCell &b)
{
    return std::equal(a.chars, a.chars + VTERM_MAX_CHARS_PER_CELL, b.chars) && a.width == b.width
           && std::memcmp(&a.attrs, &b.attrs, sizeof a.attrs) == 0 && vterm_color_is_equal(&a.fg, &b.fg)
           && vterm_color_is_equal(&a.bg, &b.bg);
}

QString describe(const VTermScreenCell &c)
{
    QString out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
        out += QStringLiteral("U+%1 ").arg(c.chars[i], 4, 16, QLatin1Char('0'));
    return out + QStringLiteral("width %1").arg(int(c.width));
}

void appendUtf8(QByteArray &out, char32_t c)
{
    out += QString::fromUcs4(&c, 1).toUtf8();
}

// Text of the given kinds of pieces in random order, and the same text as
// the writes of one byte each that carry it.
struct Text {
    QByteArray whole;
    QList<QByteArray> bytes;
};

Text randomText(QRandomGenerator &random, const QString &kinds, int pieces)
{
    auto pick = [&](int from, int to) { return int(random.bounded(from, to + 1)); };
    Text text;
    for (int i = 0; i < pieces; ++i) {
        QByteArray piece;
        bool joins = false;
        switch (kinds.at(pick(0, int(kinds.size()) - 1)).toLatin1()) {
        case 'a': // printable ASCII
            piece += char(pick(0x20, 0x7e));
            break;
        case 'l': // Latin-1 and Latin Extended: two bytes, narrow
            appendUtf8(piece, char32_t(pick(0xa0, 0x2ff)));
            break;
        case 'w': // wide: ideographs, kana (without its combining marks), Hangul
            appendUtf8(piece, char32_t(std::array {pick(0x4e00, 0x9fff), pick(0x3041, 0x3096), pick(0xac00, 0xd7a3)}
                                           [size_t(pick(0, 2))]));
            break;
        case 'c': // combining marks of no width
            appendUtf8(piece, char32_t(std::array {pick(0x300, 0x36f), 0x20d0, 0x0483}[size_t(pick(0, 2))]));
            // A mark that comes in a write of its own joins its glyph only
            // while the cursor has not moved on: libvterm drops it after a
            // glyph in the last column, which one write would not.
            joins = true;
            break;
        case 'e': // four bytes: emoji (wide), other planes
            appendUtf8(piece, char32_t(std::array {pick(0x1f300, 0x1f64f), pick(0x10000, 0x1ffff),
                                                   pick(0x20000, 0x2a6df)}[size_t(pick(0, 2))]));
            break;
        case 'b': { // broken UTF-8: stray continuations, cut and overlong sequences, C1, surrogates
            static const QByteArray broken[] = {"\x80", "\xbf\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf",
                                                "\xe4\xb8", "\xe4", "\xed\xa0\x80", "\xef\xbf\xbe", "\xef\xbf\xbf",
                                                "\xc2\x85", "\xc2\x9b", "\xf0\x9f\x98", "\xf8\x88\x80\x80\x80",
                                                "\xfe", "\xff", "\xe4\x41", "\xc3\x28"};
            piece += broken[pick(0, int(std::size(broken)) - 1)];
            break;
        }
        case 'n': { // line ends, tabs, backspace, cursor moves, erases, pens, insert mode
            static const QByteArray controls[] = {"\r\n", "\n", "\r", "\t", "\b", "\x1b[H", "\x1b[3;5H",
                                                  "\x1b[K", "\x1b[2J", "\x1b[1;31m", "\x1b[0m", "\x1b[4h",
                                                  "\x1b[4l", "\x1b[?7l", "\x1b[?7h", "\x1b[2@", "\x1b[P"};
            piece += controls[pick(0, int(std::size(controls)) - 1)];
            break;
        }
        }
        text.whole += piece;
        if (joins && !text.bytes.isEmpty()) {
            text.bytes.last() += piece;
            continue;
        }
        for (char byte : piece)
            text.bytes.append(QByteArray(1, byte));
    }
    return text;
}

} // namespace

class TestVtermText : public QObject
{
    Q_OBJECT

private slots:
    void decodedAlikeInAnyPieces_data();
    void decodedAlikeInAnyPieces();
    void wholeAndByteByByteAgree_data();
    void wholeAndByteByByteAgree();
    void everyCodePointTakesItsWidth();
};

namespace {

// The code points libvterm's UTF-8 decoder gives for bytes written in the
// given pieces. It stops before controls (the parser's to handle): those are
// stepped over, as the caller does.
std::vector<uint32_t> decode(const QList<QByteArray> &pieces)
{
    VTermEncoding *utf8 = vterm_lookup_encoding(ENC_UTF8, 'u');
    alignas(uint32_t) char data[64] = {};
    utf8->init(utf8, data);
    std::vector<uint32_t> out;
    uint32_t cp[64];
    for (const QByteArray &piece : pieces) {
        size_t pos = 0;
        while (pos < size_t(piece.size())) {
            int n = 0;
            const size_t before = pos;
            utf8->decode(utf8, data, cp, &n, int(std::size(cp)), piece.constData(), &pos, size_t(piece.size()));
            out.insert(out.end(), cp, cp + n);
            if (pos == before && n == 0)
                ++pos;
        }
    }
    return out;
}

} // namespace

void TestVtermText::decodedAlikeInAnyPieces_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::newRow("text of one to four bytes") << "awlce";
    QTest::newRow("broken UTF-8") << "wlbbb";
    QTest::newRow("broken UTF-8 and controls") << "awbn";
}

void TestVtermText::decodedAlikeInAnyPieces()
{
    QFETCH(QString, kinds);
    const quint32 seed = fuzzSeed(0xdec0);
    QRandomGenerator random(seed);
    const int programs = fuzzIterations(2000);
    for (int p = 0; p < programs; ++p) {
        Text text = randomText(random, kinds, int(random.bounded(1, 200)));
        // Random bytes too, and pieces of any length.
        for (int i = int(random.bounded(0, 8)); i > 0; --i)
            text.whole.insert(qsizetype(random.bounded(0, int(text.whole.size()) + 1)), char(random.bounded(0x80, 0x100)));
        QList<QByteArray> bytes, chunks;
        for (char byte : text.whole)
            bytes.append(QByteArray(1, byte));
        for (qsizetype at = 0; at < text.whole.size();) {
            const qsizetype n = random.bounded(1, 9);
            chunks.append(text.whole.mid(at, n));
            at += n;
        }
        const std::vector<uint32_t> whole = decode({text.whole});
        if (decode(bytes) != whole || decode(chunks) != whole)
            QFAIL(qPrintable(QStringLiteral("seed %1, program %2: %3")
                                 .arg(seed).arg(p).arg(QString::fromLatin1(text.whole.toHex(' ')))));
    }
}

void TestVtermText::wholeAndByteByByteAgree_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("columns");
    QTest::newRow("CJK with ASCII and Latin") << "wwwaal" << 23;
    QTest::newRow("wide glyphs at the row's end") << "wa" << 7;
    QTest::newRow("combining marks") << "walcc" << 19;
    QTest::newRow("four-byte sequences") << "wae" << 17;
    QTest::newRow("controls, insert mode, no autowrap") << "walnn" << 13;
    QTest::newRow("everything") << "awlcen" << 11;
}

void TestVtermText::wholeAndByteByByteAgree()
{
    QFETCH(QString, kinds);
    QFETCH(int, columns);
    constexpr int rows = 4;
    const quint32 seed = fuzzSeed(0x7e47);
    QRandomGenerator random(seed);
    const int programs = fuzzIterations(400);
    for (int p = 0; p < programs; ++p) {
        const Text text = randomText(random, kinds, int(random.bounded(1, 120)));
        Screen whole(rows, columns);
        Screen bytes(rows, columns);
        whole.write(text.whole);
        for (const QByteArray &write : text.bytes)
            bytes.write(write);
        const auto context = [&] {
            return QStringLiteral("seed %1, program %2: %3").arg(seed).arg(p).arg(QString::fromLatin1(text.whole.toHex(' ')));
        };
        const VTermPos a = whole.cursor(), b = bytes.cursor();
        if (a.row != b.row || a.col != b.col)
            QFAIL(qPrintable(QStringLiteral("cursor %1,%2 whole, %3,%4 byte by byte; ")
                                 .arg(a.row).arg(a.col).arg(b.row).arg(b.col) + context()));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (!sameCell(whole.cell(r, c), bytes.cell(r, c)))
                    QFAIL(qPrintable(QStringLiteral("cell %1,%2: %3 whole, %4 byte by byte; ")
                                         .arg(r).arg(c)
                                         .arg(describe(whole.cell(r, c)), describe(bytes.cell(r, c)))
                                     + context()));
            }
        }
        QCOMPARE(whole.pushed.lines.size(), bytes.pushed.lines.size());
        for (size_t l = 0; l < whole.pushed.lines.size(); ++l) {
            const auto &x = whole.pushed.lines[l], &y = bytes.pushed.lines[l];
            if (x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin(), sameCell))
                QFAIL(qPrintable(QStringLiteral("pushed row %1 differs; ").arg(l) + context()));
        }
    }
}

// Between two letters, each code point outside the controls takes the
// cells of its width, or joins the letter before it as a combining mark.
void TestVtermText::everyCodePointTakesItsWidth()
{
    Screen screen(1, 8);
    for (char32_t c = 0xa0; c <= 0x10ffff; ++c) {
        // Surrogates and the two non-characters decode to U+FFFD.
        if ((c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff)
            continue;
        QByteArray text = "\ra";
        appendUtf8(text, c);
        text += "x\x1b[K";
        screen.write(text);
        // A combining mark joins the a, and adds its own width to the a's,
        // as in libvterm's tables some do; the x comes after either.
        const bool combining = vterm_unicode_is_combining(c);
        const int width = vterm_unicode_width(c);
        const VTermScreenCell first = screen.cell(0, 0);
        const VTermScreenCell second = screen.cell(0, 1);
        const bool placed = screen.cell(0, 1 + width).chars[0] == 'x'
                            && (combining || (second.chars[0] == c && second.width == width));
        // The line is erased after the cursor; the cursor is after the x.
        if (!placed || screen.cursor().col != 2 + width)
            QFAIL(qPrintable(QStringLiteral("U+%1: width %2%3, got %4 then %5, cursor at %6")
                                 .arg(uint(c), 4, 16, QLatin1Char('0'))
                                 .arg(width)
                                 .arg(combining ? QStringLiteral(" (combining)") : QString())
                                 .arg(describe(first), describe(second))
                                 .arg(screen.cursor().col)));
    }
}

QTEST_MAIN(TestVtermText)
#include "tst_vterm_text.moc"

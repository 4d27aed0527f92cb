// Packed scrollback rows of VexoTerm.

#include "terminal/TerminalLine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t rightHalf = 0xFFFFFFFFu; // libvterm's cell after a wide character

// A cell's word: its one code point (or the right half) and its width.
constexpr uint32_t charBits = 0x1FFFFFu;
constexpr uint32_t rightHalfCode = charBits; // not a code point
constexpr uint32_t wideFlag = 1u << 30;
constexpr uint32_t wholeFlag = 1u << 31; // kept whole on the side

// A pen is its attributes and both colours, 12 bytes in a row in a cell, a
// stored run and a run libvterm hands over alike: compared at once (every
// scrolled line's cells pass here).
constexpr size_t penBytes = sizeof(VTermScreenCellAttrs) + 2 * sizeof(VTermColor);
template <typename T>
constexpr bool penFollowsAttrs = offsetof(T, fg) == offsetof(T, attrs) + sizeof(VTermScreenCellAttrs)
    && offsetof(T, bg) == offsetof(T, fg) + sizeof(VTermColor);
static_assert(penFollowsAttrs<VTermScreenCell> && penFollowsAttrs<VTermScreenPenRun>);

// Pens of any two of them: pass each one's attrs.
bool samePen(const VTermScreenCellAttrs &a, const VTermScreenCellAttrs &b)
{
    return std::memcmp(&a, &b, penBytes) == 0;
}

// A cell's word, unless it must be kept whole. What follows a zero or the
// right half is never read.
bool pack(const VTermScreenCell &cell, uint32_t *packed)
{
    const uint32_t c = cell.chars[0];
    if (c == rightHalf) {
        *packed = rightHalfCode;
        return cell.width == 1;
    }
    *packed = c | (cell.width == 2 ? wideFlag : 0);
    return c < charBits && (c == 0 || cell.chars[1] == 0) && (cell.width == 1 || cell.width == 2);
}

} // namespace

std::vector<TerminalLine::PenRun>::const_iterator TerminalLine::runAt(size_t index) const
{
    return std::upper_bound(m_pens.begin(), m_pens.end(), uint32_t(index),
                            [](uint32_t i, const PenRun &run) { return i < run.start; })
        - 1;
}

void TerminalLine::decode(size_t index, const PenRun &pen, VTermScreenCell *out) const
{
    const uint32_t code = m_codes[index];
    if (code & wholeFlag) {
        const auto whole = std::lower_bound(m_whole.begin(), m_whole.end(), uint32_t(index),
                                            [](const WholeCell &w, uint32_t i) { return w.column < i; });
        std::memcpy(out->chars, whole->chars, sizeof out->chars);
        out->width = whole->width;
    } else {
        const uint32_t c = code & charBits;
        out->chars[0] = c == rightHalfCode ? rightHalf : c;
        std::fill(out->chars + 1, out->chars + VTERM_MAX_CHARS_PER_CELL, 0u);
        out->width = code & wideFlag ? 2 : 1;
    }
    out->attrs = pen.attrs;
    out->fg = pen.fg;
    out->bg = pen.bg;
}

VTermScreenCell TerminalLine::operator[](size_t index) const
{
    VTermScreenCell cell;
    decode(index, *runAt(index), &cell);
    return cell;
}

void TerminalLine::read(size_t from, size_t to, VTermScreenCell *out) const
{
    if (from >= to)
        return;
    auto run = runAt(from);
    for (size_t i = from; i < to; ++i, ++out) {
        while (run + 1 != m_pens.end() && (run + 1)->start <= i)
            ++run;
        decode(i, *run, out);
    }
}

void TerminalLine::push_back(const VTermScreenCell &cell)
{
    const size_t index = m_codes.size();
    if (m_pens.empty() || !samePen(cell.attrs, m_pens.back().attrs))
        m_pens.push_back({uint32_t(index), cell.attrs, cell.fg, cell.bg});
    uint32_t packed;
    if (pack(cell, &packed)) {
        m_codes.push_back(packed);
        return;
    }
    WholeCell whole {uint32_t(index), {}, cell.width};
    std::memcpy(whole.chars, cell.chars, sizeof whole.chars);
    // Nothing after the first zero is part of the cell.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        if (!whole.chars[i]) {
            std::fill(whole.chars + i, whole.chars + VTERM_MAX_CHARS_PER_CELL, 0u);
            break;
        }
    }
    m_whole.push_back(whole);
    m_codes.push_back(wholeFlag);
}

// Every scrolled line passes here: plain cells are written straight into the
// words, only the rest goes through push_back.
void TerminalLine::assign(const VTermScreenCell *first, const VTermScreenCell *last)
{
    clear();
    const size_t count = size_t(last - first);
    m_codes.resize(count);
    uint32_t *code = m_codes.data();
    for (size_t i = 0; i < count; ++i) {
        const VTermScreenCell &cell = first[i];
        uint32_t packed;
        if (!pack(cell, &packed)) {
            m_codes.resize(i);
            for (const VTermScreenCell *rest = first + i; rest != last; ++rest)
                push_back(*rest);
            return;
        }
        if (i == 0 || !samePen(cell.attrs, first[i - 1].attrs))
            m_pens.push_back({uint32_t(i), cell.attrs, cell.fg, cell.bg});
        code[i] = packed;
    }
}

void TerminalLine::assign(const uint32_t *chars, size_t count, const VTermScreenPenRun *runs, size_t runCount)
{
    clear();
    static_assert(penFollowsAttrs<PenRun>);
    for (size_t r = 0; r < runCount && size_t(runs[r].start) < count; ++r) {
        const VTermScreenPenRun &run = runs[r];
        // libvterm splits runs on pens that convert alike (they differ in
        // what the cells do not show)
        if (m_pens.empty() || !samePen(m_pens.back().attrs, run.attrs))
            m_pens.push_back({uint32_t(run.start), run.attrs, run.fg, run.bg});
    }
    m_codes.resize(count);
    uint32_t *code = m_codes.data();
    // Nearly every row holds code points and right halves only: their words
    // in one pass without branches (masks, not conditions: a row of wide
    // characters between narrow ones would mispredict). A row with anything
    // else (values outside Unicode, a right half before another) goes again
    // cell by cell.
    uint32_t odd = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Four cells at a time while the cell after them is there to read. SSE2
    // compares signed: a value of 2^31 or more is negative, and outside
    // Unicode as well.
    const __m128i halfValue = _mm_set1_epi32(int(rightHalf));
    const __m128i wideBits = _mm_set1_epi32(int(wideFlag));
    const __m128i halfCodes = _mm_set1_epi32(int(rightHalfCode));
    const __m128i lastCode = _mm_set1_epi32(int(charBits - 1));
    const __m128i zero = _mm_setzero_si128();
    __m128i odds = zero;
    for (; i + 4 < count; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i + 1));
        const __m128i wide = _mm_cmpeq_epi32(next, halfValue);
        const __m128i half = _mm_cmpeq_epi32(c, halfValue);
        const __m128i words = _mm_or_si128(_mm_andnot_si128(half, _mm_or_si128(c, _mm_and_si128(wide, wideBits))),
                                           _mm_and_si128(half, halfCodes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(code + i), words);
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(c, lastCode), _mm_cmplt_epi32(c, zero));
        odds = _mm_or_si128(odds, _mm_andnot_si128(_mm_andnot_si128(wide, half), outside));
    }
    odd = uint32_t(_mm_movemask_epi8(odds));
#endif
    for (; i < count; ++i) {
        const uint32_t c = chars[i];
        const uint32_t next = i + 1 < count ? chars[i + 1] : 0;
        const uint32_t wide = 0u - uint32_t(next == rightHalf);
        const uint32_t half = 0u - uint32_t(c == rightHalf);
        code[i] = ((c | (wide & wideFlag)) & ~half) | (rightHalfCode & half);
        odd |= uint32_t(c >= charBits) & ~(half & ~wide);
    }
    if (!odd)
        return;
    for (size_t i = 0; i < count; ++i) {
        // As libvterm gives each cell its width: wide before a right half.
        const uint32_t c = chars[i];
        const bool wide = i + 1 < count && chars[i + 1] == rightHalf;
        if (c == rightHalf) {
            if (!wide) {
                code[i] = rightHalfCode;
                continue;
            }
        } else if (c < charBits) {
            code[i] = c | (wide ? wideFlag : 0);
            continue;
        }
        m_whole.push_back({uint32_t(i), {c}, char(wide ? 2 : 1)});
        code[i] = wholeFlag;
    }
}

void TerminalLine::pop_back()
{
    if (m_codes.empty())
        return;
    const size_t index = m_codes.size() - 1;
    if (m_codes.back() & wholeFlag)
        m_whole.pop_back();
    m_codes.pop_back();
    if (m_pens.back().start == index)
        m_pens.pop_back();
}

void TerminalLine::clear()
{
    m_codes.clear();
    m_pens.clear();
    m_whole.clear();
}

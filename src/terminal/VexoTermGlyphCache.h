#pragma once
// VexoTerm's glyphs as QPainter draws them (set pixels, or 8-bit coverage of
// antialiased text), captured once and written straight into the backing
// image. One per raw font, owned by the table of its render font; GUI thread.

#include <QImage>
#include <QRawFont>

#include <vector>

class VexoTermGlyphCache {
public:
    // Row of pixels a glyph sets, relative to its pen position.
    struct Span {
        qint16 dx;
        qint16 dy;
        qint16 length;
    };
    // Row of a glyph's coverage from its first to its last covered pixel.
    struct CoverageRow {
        qint16 dx;
        qint16 dy;
        qint16 length;
        qint32 offset; // into the coverage bytes
    };
    struct Mask {
        qint32 first = 0; // into the span or coverage row list
        qint32 count = 0;
        bool coverage = false;
    };
    // The pixels of a 32-bit image at device pixel ratio 1.
    struct Target {
        uchar *bits;
        qsizetype stride;
        int width;
        int height;
    };

    // Forgets every mask; the next lookups capture them from this font.
    void reset(const QRawFont &font);
    const QRawFont &font() const { return m_font; }

    // The mask of a glyph of the font given to reset(), captured on first
    // use; null if QPainter does not draw it as plain set pixels (then it
    // must be drawn through QPainter).
    const Mask *mask(quint32 glyph);

    // The same for antialiased text (QPainter's TextAntialiasing on): the
    // glyph's coverage, null unless blending it in the pen's colour gives
    // exactly the pixels QPainter draws (not for colour glyphs, subpixel
    // rendering, or glyphs QPainter fills as paths).
    const Mask *coverage(quint32 glyph);

    // Masks captured so far by all caches of the process (GUI thread).
    static quint64 captureCount() { return s_captures; }

    // Writes a mask in one colour with its pen at (x, y), clipped to the
    // target; a coverage mask is blended over the pixels there.
    void draw(const Target &target, const Mask &mask, int x, int y, QRgb color) const;

private:
    enum State : quint8 { Unknown, Usable, Unusable };
    struct Glyphs {
        std::vector<State> states; // per glyph index
        std::vector<Mask> masks; // per glyph index, valid where Usable
    };
    const Mask *lookup(Glyphs &glyphs, quint32 glyph, bool antialiased);
    bool prepareScratch();
    bool captureSpans(quint32 glyph, Mask &mask);
    bool captureCoverage(quint32 glyph, Mask &mask);
    void paintGlyph(quint32 glyph, bool antialiased);
    void drawSpans(const Target &target, const Mask &mask, int x, int y, QRgb color) const;
    void drawCoverage(const Target &target, const Mask &mask, int x, int y, QRgb color) const;

    static inline quint64 s_captures = 0;

    QRawFont m_font;
    bool m_pathSized = false; // QPainter fills this font's glyphs as paths
    Glyphs m_plain;
    Glyphs m_covered;
    std::vector<Span> m_spans;
    std::vector<CoverageRow> m_coverageRows;
    std::vector<uchar> m_coverageBytes;
    QRect m_box; // captured area relative to the pen, margin included
    std::vector<QRgb> m_blankRow; // a scratch row of both backgrounds
    QImage m_scratch; // grows to the largest capture so far
    QPoint m_pen; // pen position of a capture in the scratch image's left half
};

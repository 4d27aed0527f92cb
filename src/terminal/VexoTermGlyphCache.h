#pragma once
// Pixel masks of VexoTerm's unantialiased glyphs as QPainter sets them, captured
// once and written straight into the backing image. One per font, owned by the
// table shared by the widgets of one render font; GUI thread.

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
    struct Mask {
        qint32 first = 0; // into the span list
        qint32 count = 0;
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

    // Masks captured so far by all caches of the process (GUI thread).
    static quint64 captureCount() { return s_captures; }

    // Writes a mask in one colour with its pen at (x, y), clipped to the
    // target.
    void draw(const Target &target, const Mask &mask, int x, int y, QRgb color) const;

private:
    enum State : quint8 { Unknown, Usable, Unusable };
    bool capture(quint32 glyph, Mask &mask);
    void paintGlyph(quint32 glyph, int w, int h);

    static inline quint64 s_captures = 0;

    QRawFont m_font;
    std::vector<State> m_states; // per glyph index
    std::vector<Mask> m_masks; // per glyph index, valid where Usable
    std::vector<Span> m_spans;
    QRect m_box; // captured area relative to the pen, margin included
    std::vector<QRgb> m_blankRow; // a scratch row of both backgrounds
    QImage m_scratch; // grows to the largest capture so far
    QPoint m_pen; // pen position of a capture in the scratch image's left half
};

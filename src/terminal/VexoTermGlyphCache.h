#pragma once
// VexoTerm's glyphs as QPainter draws them (set pixels, or 8-bit coverage of
// antialiased text), captured once and written straight into the backing
// image. One per raw font, owned by the table of its render font; GUI thread.
// Many new glyphs at once are captured on helper threads as well
// (VexoTermGlyphHelpers), each drawing them with its own copy of the font.

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QString>

#include <vector>

// How another thread makes its own copy of a raw font (a font engine
// belongs to the thread that made it): the font it came from, and the text
// whose layout in that font falls back to it (empty: the font itself).
struct VexoTermFontTwin {
    QString font; // QFont::toString()
    int strategy = 0;
    bool kerning = true;
    int hinting = 0;
    QString text;
    bool isNull() const { return font.isEmpty(); }
};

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
    // Where masks keep their rows; Mask::first and CoverageRow::offset
    // index into one of these.
    struct Lists {
        std::vector<Span> spans;
        std::vector<CoverageRow> coverageRows;
        std::vector<uchar> coverageBytes;
    };
    using Twin = VexoTermFontTwin;
    static Twin twinOf(const QFont &font, const QString &text = QString());

    // Draws glyphs of one font into a scratch image and reads their masks
    // back. The cache has one; each helper thread one per font.
    class Capturer {
    public:
        // The box every glyph of this font is captured in (see reset()).
        static QRect boxFor(const QRawFont &font);
        void reset(const QRawFont &font, const QRect &box);
        const QRect &box() const { return m_box; }
        // The glyph's mask appended to lists; false (lists unchanged) if
        // QPainter's drawing cannot be reproduced from it.
        bool spans(quint32 glyph, Mask &mask, Lists &lists);
        bool coverage(quint32 glyph, Mask &mask, Lists &lists);

    private:
        bool prepareScratch();
        void paintGlyph(quint32 glyph, bool antialiased);

        QRawFont m_font;
        QRect m_box; // captured area relative to the pen, margin included
        std::vector<QRgb> m_blankRow; // a scratch row of both backgrounds
        QImage m_scratch; // grows to the largest capture so far
        QPoint m_pen; // pen position of a capture in the scratch image's left half
    };

    // Forgets every mask; the next lookups capture them from this font.
    // A non-null twin lets helper threads capture for it too.
    void reset(const QRawFont &font, const Twin &twin = Twin());
    const QRawFont &font() const { return m_font; }

    // Captures the masks not known yet of these glyphs, at once: spread
    // over the helper threads and this one when there are enough of them,
    // else left to the lookups. Nothing changes what a lookup gives.
    void prepare(const quint32 *glyphs, qsizetype count, bool antialiased);
    // How many of these glyphs have no mask captured yet (each time one
    // occurs).
    qsizetype unknownCount(const quint32 *glyphs, qsizetype count, bool antialiased) const;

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
    // Whether two masks, each in its lists, reproduce the same pixels.
    static bool sameMask(const Mask &a, const Lists &aLists, const Mask &b, const Lists &bLists);

    enum State : quint8 { Unknown, Usable, Unusable, Queued };
    struct Glyphs {
        std::vector<State> states; // per glyph index
        std::vector<Mask> masks; // per glyph index, valid where Usable
    };
    const Mask *lookup(Glyphs &glyphs, quint32 glyph, bool antialiased);
    void drawSpans(const Target &target, const Mask &mask, int x, int y, QRgb color) const;
    void drawCoverage(const Target &target, const Mask &mask, int x, int y, QRgb color) const;

    static inline quint64 s_captures = 0;
    static inline quint64 s_lastId = 0;

    QRawFont m_font;
    bool m_pathSized = false; // QPainter fills this font's glyphs as paths
    Glyphs m_plain;
    Glyphs m_covered;
    Lists m_lists;
    Capturer m_capturer;
    Twin m_twin;
    quint64 m_id = 0; // per reset, for the helpers' copies of the font
    bool m_helpersChecked = false; // their masks equal this thread's
    bool m_helpersFailed = false; // they cannot copy the font, or draw it otherwise
    std::vector<quint32> m_queued; // scratch of prepare()
};

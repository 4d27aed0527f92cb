#pragma once
// Layouts of the cell texts VexoTerm does not draw in terminal-font glyph
// runs (wide, combined, other fonts), shared by every widget of one render
// font and cell width. GUI thread only.

#include "terminal/VexoTermAdvances.h"
#include "terminal/VexoTermGlyphCache.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Glyphs of one cell's text as the platform's text layout places them (font
// fallback included), relative to the cell's left edge and baseline, with
// the pixel masks of their font.
struct LaidOutGlyphs {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    VexoTermGlyphCache *masks = nullptr;
};

// Each new ideograph costs a hinted glyph load and a rasterisation; kept
// per process, a text is laid out and its masks captured once, not once
// per widget (each tab, each reset of the font caches).
struct VexoTermFallbackGlyphs {
    // The table of this font and cell width, created on first use. The most
    // recently asked for stay alive without a widget holding them.
    static std::shared_ptr<VexoTermFallbackGlyphs> forFont(const QFont &font, int cellWidth);

    // The mask cache of a font (one per font, created on first use); how
    // other threads copy the font is kept from the first call.
    VexoTermGlyphCache *masksFor(const QRawFont &font,
                                 const VexoTermGlyphCache::Twin &twin = VexoTermGlyphCache::Twin());
    // The mask cache of a font if there is one.
    VexoTermGlyphCache *knownMasks(const QRawFont &font) const;

    // Layouts a table keeps per kind, all faces together, each about half a
    // KiB: sequences (output can make any number of distinct ones) and
    // single code points, of which text in one script can use tens of
    // thousands (ideographs) and a smaller bound would lay them out again
    // and again.
    static constexpr qsizetype maxLaidOut = 4096;
    static constexpr qsizetype maxLaidOutSingle = 32768;
    // Layouts held by all live tables of the process.
    static qsizetype laidOutCount();

    // The layouts of one face of the font (regular, bold, italic, bold
    // italic: VexoTermFace's index), each laid out in that face.
    struct Layouts {
        QHash<QString, std::vector<LaidOutGlyphs>> laidOut; // several code points
        QHash<uint32_t, std::vector<LaidOutGlyphs>> laidOutSingle; // one code point
        // Fonts the layout fell back to so far: a single character one of
        // them has needs no layout of its own.
        std::vector<VexoTermAdvances> fallbackFonts;
    };

    QFont font;
    int cellWidth = 0;
    std::array<Layouts, 4> faces;

private:
    std::vector<std::unique_ptr<VexoTermGlyphCache>> m_masks;
};

#pragma once
// Glyph advances of one font as its engine gives them, asked of the engine
// once per design advance. The engine loads (and hints) a glyph to give its
// advance: for a new ideograph that load is as dear as drawing it, and the
// advance it gives follows from the glyph's design advance at a size. Fonts
// with advances set per size and glyph (an hdmx table), or without the
// tables, are asked glyph by glyph. GUI thread only.

#include <QByteArray>
#include <QHash>
#include <QRawFont>

class VexoTermAdvances
{
public:
    explicit VexoTermAdvances(const QRawFont &font);

    const QRawFont &font() const { return m_font; }
    // The horizontal advance QRawFont::advancesForGlyphIndexes gives.
    qreal advance(quint32 glyph);

private:
    QRawFont m_font;
    QByteArray m_hmtx;
    int m_longMetrics = 0; // hhea's numberOfHMetrics; 0: ask glyph by glyph
    int m_glyphCount = 0;
    QHash<quint16, qreal> m_byDesign;
};

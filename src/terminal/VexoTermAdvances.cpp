/*
 * Shares one engine answer among glyphs of equal design advance: the constructor checks the font's
 * tables, and advance() looks up a glyph's hmtx entry and caches the engine's answer under it.
 */
#include "terminal/VexoTermAdvances.h"

#include <QtEndian>

#include <algorithm>

namespace {

quint16 read16(const QByteArray &table, qsizetype at)
{
    return qFromBigEndian<quint16>(table.constData() + at);
}

} // namespace

VexoTermAdvances::VexoTermAdvances(const QRawFont &font)
    : m_font(font)
{
    if (!font.isValid() || !font.fontTable("hdmx").isEmpty())
        return;
    const QByteArray hhea = font.fontTable("hhea");
    const QByteArray maxp = font.fontTable("maxp");
    m_hmtx = font.fontTable("hmtx");
    // The reads below end at byte 36 of hhea and byte 6 of maxp.
    if (hhea.size() < 36 || maxp.size() < 6)
        return;
    const int longMetrics = read16(hhea, 34);
    // A font's tables are outside input: the metrics must be there.
    if (longMetrics == 0 || m_hmtx.size() < qsizetype(longMetrics) * 4)
        return;
    // Set only once the checks pass: nonzero promises advance() that m_hmtx holds this many 4-byte
    // entries, so with 3, glyph 7 reads entry 2 at byte 8.
    m_longMetrics = longMetrics;
    m_glyphCount = read16(maxp, 4);
}

qreal VexoTermAdvances::advance(quint32 glyph)
{
    const auto ask = [&] { return m_font.advancesForGlyphIndexes({glyph}).value(0).x(); };
    if (m_longMetrics == 0 || glyph >= quint32(m_glyphCount))
        return ask();
    // Glyphs past the long metrics share the last one's advance.
    const quint16 design = read16(m_hmtx, qsizetype(std::min(glyph, quint32(m_longMetrics - 1))) * 4);
    auto found = m_byDesign.constFind(design);
    if (found != m_byDesign.constEnd())
        return *found;
    return *m_byDesign.insert(design, ask());
}

// Glyph masks captured on helper threads, each with its own copy of the
// font: the same pixels as the masks the GUI thread captures itself, and
// a copy that is not the same font is not used.

#include "terminal/VexoTermGlyphCache.h"
#include "terminal/VexoTermGlyphHelpers.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

namespace {

constexpr int box = 48; // per glyph in the drawings, pen at (16, 32)
constexpr int perRow = 16;

QFont terminalFont(bool antialiased)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    font.setKerning(false);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// The font the layout of text in font draws its first character in.
QRawFont laidOutFont(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.glyphRuns().value(0).rawFont() : QRawFont();
}

// Every glyph's mask drawn in its own box; a glyph without one leaves a
// red pixel in its box's corner.
QImage drawAll(VexoTermGlyphCache &cache, const QList<quint32> &glyphs, bool antialiased)
{
    QImage image(perRow * box, int((glyphs.size() + perRow - 1) / perRow) * box, QImage::Format_RGB32);
    image.fill(QColor(20, 30, 40));
    const VexoTermGlyphCache::Target target {image.bits(), image.bytesPerLine(), image.width(), image.height()};
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const int x = int(i % perRow) * box;
        const int y = int(i / perRow) * box;
        const VexoTermGlyphCache::Mask *mask = antialiased ? cache.coverage(glyphs[i]) : cache.mask(glyphs[i]);
        if (mask)
            cache.draw(target, *mask, x + 16, y + 32, qRgb(230, 200, 120));
        else
            image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

QList<quint32> glyphsOf(const QRawFont &font, char32_t first, int count)
{
    QString text;
    for (char32_t c = first; text.size() < count; ++c) {
        if (font.supportsCharacter(c))
            text += QString::fromUcs4(&c, 1);
    }
    return font.glyphIndexesForString(text);
}

} // namespace

class TestVexoTermGlyphHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameMasksAsThisThread_data();
    void sameMasksAsThisThread();
    void copyOfAnotherFontIsRefused();
};

void TestVexoTermGlyphHelpers::initTestCase()
{
    VexoTermGlyphHelpers::setThreadCount(3);
    QVERIFY(VexoTermGlyphHelpers::instance());
    QCOMPARE(VexoTermGlyphHelpers::instance()->threadCount(), 3);
}

void TestVexoTermGlyphHelpers::sameMasksAsThisThread_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<QString>("text"); // laid out to reach the font; empty: the terminal font
    QTest::addColumn<uint>("first"); // the glyphs of characters from here on
    for (const bool antialiased : {false, true}) {
        const char *aa = antialiased ? "antialiased" : "plain";
        QTest::addRow("terminal font, %s", aa) << antialiased << QString() << uint(0x21);
        QTest::addRow("fallback for ideographs, %s", aa) << antialiased << u"\u4e2d"_qs << uint(0x4e00);
    }
}

void TestVexoTermGlyphHelpers::sameMasksAsThisThread()
{
    QFETCH(bool, antialiased);
    QFETCH(QString, text);
    QFETCH(uint, first);
    const QFont font = terminalFont(antialiased);
    const QRawFont raw = text.isEmpty() ? QRawFont::fromFont(font) : laidOutFont(font, text);
    QVERIFY(raw.isValid());
    const QList<quint32> glyphs = glyphsOf(raw, char32_t(first), 90);

    VexoTermGlyphCache own;
    own.reset(raw);
    VexoTermGlyphCache helped;
    helped.reset(raw, VexoTermGlyphCache::twinOf(font, text));
    const quint64 before = VexoTermGlyphCache::captureCount();
    helped.prepare(glyphs.constData(), glyphs.size(), antialiased);
    QCOMPARE(VexoTermGlyphCache::captureCount() - before, quint64(glyphs.size()));

    // prepare() captured every glyph: the lookups capture none
    const quint64 prepared = VexoTermGlyphCache::captureCount();
    const QImage fromHelpers = drawAll(helped, glyphs, antialiased);
    QCOMPARE(VexoTermGlyphCache::captureCount(), prepared);
    const QImage fromThisThread = drawAll(own, glyphs, antialiased);
    QCOMPARE(fromHelpers, fromThisThread);
    // Some masks at all, so that the drawings are not equally empty.
    QVERIFY(fromThisThread.pixel(16, 0) != qRgb(255, 0, 0));

    // A second batch, after the first has been compared.
    const QList<quint32> more = glyphsOf(raw, char32_t(first + 0x200), 60);
    helped.prepare(more.constData(), more.size(), antialiased);
    QCOMPARE(drawAll(helped, more, antialiased), drawAll(own, more, antialiased));
}

void TestVexoTermGlyphHelpers::copyOfAnotherFontIsRefused()
{
    const QFont font = terminalFont(true);
    const QRawFont raw = QRawFont::fromFont(font);
    const QRawFont fallback = laidOutFont(font, u"\u4e2d"_qs);
    if (!fallback.isValid() || fallback.familyName() == raw.familyName())
        QSKIP("no separate fallback font for ideographs here");
    const QList<quint32> glyphs = glyphsOf(raw, U'!', 60);
    VexoTermGlyphCache own;
    own.reset(raw);
    // The text leads the helpers to the fallback font, not to this one.
    VexoTermGlyphCache helped;
    helped.reset(raw, VexoTermGlyphCache::twinOf(font, u"\u4e2d"_qs));
    helped.prepare(glyphs.constData(), glyphs.size(), true);
    const quint64 prepared = VexoTermGlyphCache::captureCount();
    const QImage drawn = drawAll(helped, glyphs, true);
    QVERIFY(VexoTermGlyphCache::captureCount() > prepared); // the lookups captured the helpers' share
    QCOMPARE(drawn, drawAll(own, glyphs, true));
    // and later batches are not handed to the helpers at all
    const QList<quint32> more = glyphsOf(raw, U'a', 40);
    const quint64 beforeMore = VexoTermGlyphCache::captureCount();
    helped.prepare(more.constData(), more.size(), true);
    QCOMPARE(VexoTermGlyphCache::captureCount(), beforeMore);
}

QTEST_MAIN(TestVexoTermGlyphHelpers)
#include "tst_vexoterm_glyphhelpers.moc"

// libFuzzer target for AnsiOutputParser: the first byte says where the
// output is split, the rest is the output. Split or whole, the parser must
// give the same text and the same sequences, and every SGR must apply.
#include "fuzz_main.h"

#include "terminal/AnsiOutputParser.h"

#include <cstdlib>

namespace {

// Adjacent text segments merged: a split may cut a run of text in two.
QList<AnsiOutputParser::Segment> merged(const QList<AnsiOutputParser::Segment> &segments)
{
    QList<AnsiOutputParser::Segment> out;
    for (const AnsiOutputParser::Segment &segment : segments) {
        if (segment.kind == AnsiOutputParser::Kind::Text && !out.isEmpty()
            && out.last().kind == AnsiOutputParser::Kind::Text)
            out.last().text += segment.text;
        else if (segment.kind != AnsiOutputParser::Kind::Text || !segment.text.isEmpty())
            out.append(segment);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication("fuzz_ansi");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = text.isEmpty() ? 0 : data[0] % (text.size() + 1);

    AnsiOutputParser whole;
    const QList<AnsiOutputParser::Segment> once = whole.parse(text);
    AnsiOutputParser split;
    QList<AnsiOutputParser::Segment> twice = split.parse(text.left(cut));
    twice += split.parse(text.mid(cut));

    const TerminalPalette palette = TerminalPalette::dark();
    SgrState state;
    for (const AnsiOutputParser::Segment &segment : once) {
        if (segment.kind == AnsiOutputParser::Kind::Sgr)
            AnsiOutputParser::applySgr(segment.text, palette, state);
    }
    const auto a = merged(once);
    const auto b = merged(twice);
    bool same = a.size() == b.size() && whole.pending() == split.pending();
    for (qsizetype i = 0; same && i < a.size(); ++i)
        same = a[i].kind == b[i].kind && a[i].text == b[i].text;
    if (!same)
        abort();
    return 0;
}

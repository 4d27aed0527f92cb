// libFuzzer target for the colour-scheme readers: the first byte picks the
// format, the rest is the file. Any file loads, through loadTheme as through
// its own reader, and gets a catalogue name.
#include "fuzz_main.h"

#include "terminal/TerminalTheme.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication("fuzz_themes");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir folder;
    static const char *const suffixes[] = {".colorscheme", ".json", ".itermcolors"};
    const int format = data[0] % 3;
    const QString path = folder.filePath(QStringLiteral("fuzz") + QLatin1String(suffixes[format]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();

    const TerminalTheme theme = TerminalTheme::loadTheme(path);
    const TerminalTheme direct = format == 0 ? TerminalTheme::loadKonsoleTheme(path)
        : format == 1                        ? TerminalTheme::loadWindowsTerminalTheme(path)
                                             : TerminalTheme::loadItermTheme(path);
    if (!(theme == direct) || TerminalTheme::catalogueEntry(path).name.isEmpty())
        abort();
    return 0;
}

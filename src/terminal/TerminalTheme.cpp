/*
 * Reads colour schemes in three file formats into one theme value and lists the schemes bundled as
 * Qt resources. Each loader starts from the built-in default theme and overwrites what the file
 * supplies, so missing entries keep their defaults and a file that cannot be opened gives the
 * default colours. The file name suffix picks the reader, both for loading and for listing. The
 * loaders share no state; the resource registration runs once per process, before the catalogue is
 * walked.
 */
#include "terminal/TerminalTheme.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerThemes()
{
    // Refers to the compiled resource by name; without such a reference a linker may drop it from
    // a static library, along with its self-registration.
    Q_INIT_RESOURCE(themes);
}

namespace {

// Entry i + 8 is the bright form of entry i: red, 1, is (170, 0, 0) and bright red, 9, is (255,
// 85, 85).
constexpr std::array<QRgb, 16> kDefaultPalette = {
    qRgb(0, 0, 0),      qRgb(170, 0, 0),    qRgb(0, 170, 0),    qRgb(170, 85, 0),
    qRgb(0, 0, 170),    qRgb(170, 0, 170),  qRgb(0, 170, 170),  qRgb(170, 170, 170),
    qRgb(85, 85, 85),   qRgb(255, 85, 85),  qRgb(85, 255, 85),  qRgb(255, 255, 85),
    qRgb(85, 85, 255),  qRgb(255, 85, 255), qRgb(85, 255, 255), qRgb(255, 255, 255),
};

// Windows Terminal names the magenta pair "purple".
constexpr std::array<const char *, 16> kWindowsTerminalKeys = {
    "black",       "red",         "green",        "yellow",
    "blue",        "purple",      "cyan",         "white",
    "brightBlack", "brightRed",   "brightGreen",  "brightYellow",
    "brightBlue",  "brightPurple", "brightCyan",  "brightWhite",
};

const QString &catalogueRoot()
{
    static const QString root = QStringLiteral(":/VexoTermThemes");
    return root;
}

using IniSections = QHash<QString, QHash<QString, QString>>;

// Konsole's own INI dialect, read by hand: QSettings would split values at
// commas and treats [General] as the top level. Only ";" starts a comment.
bool readKonsoleSections(const QString &path, IniSections *sections)
{
    QFile file(path);
    // On failure the caller's sections stay untouched.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    QString section;
    bool inSection = false;
    QString line;
    while (stream.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('['))
            && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            // A flag of its own, since "[]" gives an empty section name that still counts as being
            // inside a section.
            inSection = true;
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. Lines before the
        // first header are skipped. A repeated key keeps its last value, and a repeated header
        // adds to the earlier section.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals < 0)
            continue;
        (*sections)[section][line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return true;
}

// "r,g,b" in decimal; an invalid colour when a part is missing or out of range.
QColor konsoleColour(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Parts after the third are ignored: "10,20,30,40" gives an opaque (10, 20, 30).
    if (parts.size() < 3)
        return {};
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        channels[i] = parts.at(i).toInt(nullptr, 10);
        // One channel outside 0 to 255 rejects the whole colour: "300,0,0" comes back invalid, and
        // applyKonsoleColour() then leaves its target alone.
        if (channels[i] < 0 || channels[i] > 255)
            return {};
    }
    return QColor(channels[0], channels[1], channels[2], 255);
}

// Changes the target only when the section has a Color value that parses; otherwise the default
// already in it stays.
void applyKonsoleColour(const IniSections &sections, const QString &section, QColor *target)
{
    const auto found = sections.constFind(section);
    if (found == sections.constEnd() || !found->contains(QStringLiteral("Color")))
        return;
    const QColor colour = konsoleColour(found->value(QStringLiteral("Color")));
    if (colour.isValid())
        *target = colour;
}

// The flag tells a missing Description from an empty one: loadKonsoleTheme() accepts an empty
// description as the name, while catalogueEntry() goes by the text alone and falls back to the
// file name.
QString konsoleDescription(const IniSections &sections, bool *found)
{
    const auto general = sections.constFind(QStringLiteral("General"));
    *found = general != sections.constEnd() && general->contains(QStringLiteral("Description"));
    return *found ? general->value(QStringLiteral("Description")) : QString();
}

// The flag reports only whether the file could be opened. Malformed JSON, or a root that is not an
// object, gives an empty object with the flag still true.
QJsonObject readJsonObject(const QString &path, bool *opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    if (!*opened)
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Plist components are 0..1; clamping keeps malformed values (negative,
// huge, NaN) from reaching QColor's float-to-int conversions.
double clampComponent(double value)
{
    // std::clamp would hand NaN back unchanged, because both of its comparisons are false for it.
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

// Reads the <dict> of one colour entry; the reader stands on its start tag.
QColor readItermColour(QXmlStreamReader &xml)
{
    // A component the entry lacks stays at 0.
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    // A plist dict alternates key and value elements, so each pass takes one pair. The loop ends
    // on the dict's end tag, which leaves the reader where the caller can go on with the next
    // entry.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString component = xml.readElementText();
        // A key without a value means the dict's end tag has just been read; another pass would
        // start reading the parent's elements.
        if (!xml.readNextStartElement())
            break;
        if (xml.name() != QLatin1String("real")) {
            // Skips the value with all its children, so the next pass starts at a key again.
            xml.skipCurrentElement();
            continue;
        }
        const double value = xml.readElementText().toDouble();
        if (component == QLatin1String("Red Component"))
            red = value;
        else if (component == QLatin1String("Green Component"))
            green = value;
        else if (component == QLatin1String("Blue Component"))
            blue = value;
    }
    // Other components, such as alpha, are read and dropped; the result is opaque.
    QColor colour;
    colour.setRgbF(clampComponent(red), clampComponent(green), clampComponent(blue), 1.0);
    return colour;
}

// "Ansi N Color" names palette entry N; anything else is not a palette entry.
int itermPaletteIndex(const QString &entry)
{
    // Prefix and suffix take 5 + 6 = 11 characters. The length check stops them sharing a space:
    // "Ansi Color" has 10 characters and passes both text tests, but has no room for a number.
    if (entry.size() < 11 || !entry.startsWith(QLatin1String("Ansi "))
        || !entry.endsWith(QLatin1String(" Color")))
        return -1;
    bool ok = false;
    // "Ansi 12 Color" has 13 characters, so two are taken from position 5, giving 12. With exactly
    // 11 the middle is empty, the conversion fails and the result is -1.
    const int index = entry.mid(5, entry.size() - 11).toInt(&ok, 10);
    return ok && index >= 0 && index <= 15 ? index : -1;
}

void applyItermEntry(TerminalTheme *theme, const QString &entry, const QColor &colour)
{
    if (entry == QLatin1String("Background Color")) {
        theme->background = colour;
    } else if (entry == QLatin1String("Foreground Color")) {
        theme->foreground = colour;
    } else {
        // Entries that are neither a default colour nor a palette colour, such as the cursor's,
        // get -1 and are ignored.
        const int index = itermPaletteIndex(entry);
        if (index >= 0)
            theme->palette[size_t(index)] = colour;
    }
}

} // namespace

// Fills every field with a valid value, since the loaders return whatever they do not overwrite.
TerminalTheme TerminalTheme::defaultTheme()
{
    TerminalTheme theme;
    theme.name = QStringLiteral("Default");
    theme.foreground = QColor(170, 170, 170);
    theme.background = QColor(0, 0, 0);
    for (size_t i = 0; i < kDefaultPalette.size(); ++i)
        theme.palette[i] = QColor(kDefaultPalette[i]);
    return theme;
}

// Gives an entry even for a file that cannot be read, named after the file. Suffixes other than
// the two tested here are taken as JSON.
TerminalTheme::ThemeInfo TerminalTheme::catalogueEntry(const QString &path)
{
    const QFileInfo info(path);
    ThemeInfo entry;
    entry.path = path;
    if (path.endsWith(QLatin1String(".colorscheme"))) {
        entry.format = Konsole;
        IniSections sections;
        bool found = false;
        if (readKonsoleSections(path, &sections))
            entry.name = konsoleDescription(sections, &found);
    } else if (path.endsWith(QLatin1String(".itermcolors"))) {
        entry.format = ITerm;
        // baseName() stops at the first dot, so "Foo.v2.itermcolors" is listed as "Foo".
        // loadItermTheme() names its theme by the same rule.
        entry.name = info.baseName();
    } else {
        entry.format = WindowsTerminal;
        bool opened = false;
        entry.name = readJsonObject(path, &opened).value(QStringLiteral("name")).toString();
    }
    // An empty name would be an empty menu entry; the file name tells the user what it is.
    if (entry.name.isEmpty())
        entry.name = info.fileName();
    return entry;
}

QList<TerminalTheme::ThemeInfo> TerminalTheme::availableThemes()
{
    // Comes first, because the iterator finds only resources that are already registered.
    initThemeResources();
    QList<ThemeInfo> themes;
    QDirIterator it(catalogueRoot(),
                    {QStringLiteral("*.colorscheme"), QStringLiteral("*.json"),
                     QStringLiteral("*.itermcolors")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        themes.append(catalogueEntry(it.next()));
    // Names that differ only in case compare equal and keep the order in which the iterator found
    // them.
    std::stable_sort(themes.begin(), themes.end(), [](const ThemeInfo &a, const ThemeInfo &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return themes;
}

// Stricter than catalogueEntry(): JSON needs its own suffix here, and any other path, an empty one
// included, gives the default theme. The comparison is case-sensitive.
TerminalTheme TerminalTheme::loadTheme(const QString &path)
{
    if (path.endsWith(QLatin1String(".colorscheme")))
        return loadKonsoleTheme(path);
    if (path.endsWith(QLatin1String(".itermcolors")))
        return loadItermTheme(path);
    if (path.endsWith(QLatin1String(".json")))
        return loadWindowsTerminalTheme(path);
    return defaultTheme();
}

TerminalTheme TerminalTheme::loadKonsoleTheme(const QString &path)
{
    TerminalTheme theme = defaultTheme();
    IniSections sections;
    if (!readKonsoleSections(path, &sections))
        return theme;
    // Set only after a successful read, so an unreadable file keeps the name "Default". A
    // Description in the file replaces it below.
    theme.name = QFileInfo(path).baseName();
    bool hasDescription = false;
    const QString description = konsoleDescription(sections, &hasDescription);
    if (hasDescription)
        theme.name = description;

    applyKonsoleColour(sections, QStringLiteral("Foreground"), &theme.foreground);
    applyKonsoleColour(sections, QStringLiteral("Background"), &theme.background);
    for (int i = 0; i < 16; ++i) {
        // For example, 3 gives "Color3" and 11 gives "Color3Intense".
        const QString section = QStringLiteral("Color%1%2")
                                    .arg(i % 8)
                                    .arg(i < 8 ? QString() : QStringLiteral("Intense"));
        applyKonsoleColour(sections, section, &theme.palette[size_t(i)]);
    }
    return theme;
}

TerminalTheme TerminalTheme::loadWindowsTerminalTheme(const QString &path)
{
    TerminalTheme theme = defaultTheme();
    bool opened = false;
    const QJsonObject object = readJsonObject(path, &opened);
    if (!opened)
        return theme;
    if (object.contains(QLatin1String("name")))
        theme.name = object.value(QLatin1String("name")).toString();
    // Foreground and background are taken as written, even when not a colour.
    if (object.contains(QLatin1String("foreground")))
        theme.foreground = QColor(object.value(QLatin1String("foreground")).toString());
    if (object.contains(QLatin1String("background")))
        theme.background = QColor(object.value(QLatin1String("background")).toString());
    for (size_t i = 0; i < kWindowsTerminalKeys.size(); ++i) {
        const QLatin1String key(kWindowsTerminalKeys[i]);
        if (!object.contains(key))
            continue;
        // Unlike the two default colours above, a value that does not parse leaves the palette
        // entry at its default.
        const QColor colour(object.value(key).toString());
        if (colour.isValid())
            theme.palette[i] = colour;
    }
    return theme;
}

TerminalTheme TerminalTheme::loadItermTheme(const QString &path)
{
    TerminalTheme theme = defaultTheme();
    // Set before the file is opened, so even an unreadable file gives a theme with its own name
    // and the default colours.
    theme.name = QFileInfo(path).baseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return theme;

    QXmlStreamReader xml(&file);
    // The root must be a plist whose first child is a dict; otherwise the default colours are
    // returned.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return theme;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return theme;
    // The same walk over key and value pairs as in readItermColour(), one level up. An XML error
    // ends the loop, and the entries applied before it stay.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString entry = xml.readElementText();
        if (!xml.readNextStartElement())
            break;
        if (xml.name() != QLatin1String("dict")) {
            xml.skipCurrentElement();
            continue;
        }
        // readItermColour() consumes the entry up to its end tag, which the next pass of this loop
        // relies on.
        applyItermEntry(&theme, entry, readItermColour(xml));
    }
    return theme;
}

void TerminalTheme::initThemeResources()
{
    // Callers that arrive while the first one is still registering wait for it to finish.
    static std::once_flag once;
    std::call_once(once, registerThemes);
}

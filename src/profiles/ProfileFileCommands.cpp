#include "profiles/ProfileFileCommands.h"

#include "base/ModalDialogs.h"
#include "profiles/ProfileListing.h"
#include "profiles/RdpFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kRdpFilter = QStringLiteral("RDP files (*.rdp);;All Files (*)");

} // namespace

ProfileFileCommands::ProfileFileCommands(QWidget *parent)
    : m_parent(parent)
{
}

std::optional<Profile> ProfileFileCommands::importRdpFile(const QString &folder, const QSet<QString> &taken)
{
    const QString path =
        ModalDialogs::getOpenFileName(m_parent, QStringLiteral("Import RDP File"), QDir::homePath(), kRdpFilter);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    QString error;
    std::optional<Profile> profile;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        profile = RdpFile::parse(file.read(1 << 20), QFileInfo(path).completeBaseName(), &error);
    if (!profile) {
        ModalDialogs::warning(m_parent, QStringLiteral("Import RDP File"),
                              QStringLiteral("Cannot import %1: %2").arg(QDir::toNativeSeparators(path), error));
        return std::nullopt;
    }
    profile->folderPath = folder;
    if (taken.contains(profile->name))
        profile->name = ProfileListing::copyName(profile->name, taken);
    return profile;
}

void ProfileFileCommands::exportRdpFile(const Profile &profile)
{
    const QString suggested = QDir::home().filePath(profile.name.trimmed() + QStringLiteral(".rdp"));
    const QString path =
        ModalDialogs::getSaveFileName(m_parent, QStringLiteral("Export as .rdp"), suggested, kRdpFilter);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(RdpFile::write(profile)) >= 0 && file.commit())
        return;
    ModalDialogs::warning(m_parent, QStringLiteral("Export as .rdp"),
                          QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

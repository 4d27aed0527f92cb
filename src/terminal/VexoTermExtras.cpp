// The operations of VexoTerm around the emulator: zoom, session log, log
// replay, clear and reset, the file browser and the context menu.
// processLogReplay() and contextMenuEvent() are minimal stand-ins for now:
// the replay feeds the whole log at once, the menu only offers Copy, Paste
// and Select All.

#include "terminal/VexoTerm.h"

#include "terminal/VexoTermCells.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QUrl>

namespace {

void applyZoomedFont(TerminalConfig &config, qreal size)
{
    config.font.setPointSizeF(size);
}

qreal currentPointSize(const QFont &font)
{
    const qreal size = font.pointSizeF();
    return size > 0 ? size : qreal(font.pointSize());
}

} // namespace

void VexoTerm::zoomIn()
{
    applyZoomedFont(m_config, currentPointSize(m_config.font) + 1);
    applyFontChange();
}

void VexoTerm::zoomOut()
{
    const qreal size = currentPointSize(m_config.font);
    if (size <= 1)
        return;
    applyZoomedFont(m_config, size - 1);
    applyFontChange();
}

void VexoTerm::resetZoom()
{
    m_config.font.setPointSize(10);
    applyFontChange();
}

void VexoTerm::applyFontChange()
{
    m_config.font.setStyleStrategy(m_config.textAntialiasing ? QFont::PreferAntialias
                                                             : QFont::NoAntialias);
    setFont(m_config.font);
    m_fitsCell.clear();
    updateTerminalSize();
    update();
}

void VexoTerm::openSessionLog()
{
    QDir dir(m_config.logDirectory);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    const QString name = QStringLiteral("vexoterm_%1.log")
                             .arg(QDateTime::currentDateTime().toString(
                                 QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    m_logFile.close();
    m_logFile.setFileName(dir.filePath(name));
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const QString header = QStringLiteral("-- VexoTerm Session Log ---\nProgram: %1\nArguments: "
                                          "%2\nCWD: %3\nLOG_START_MARKER\n")
                               .arg(m_program, m_arguments.join(QLatin1Char(' ')),
                                    m_workingDirectory);
    m_logFile.write(header.toUtf8());
    m_logFile.flush();
}

void VexoTerm::logData(QByteArray data)
{
    if (!m_logFile.isOpen())
        return;
    m_logFile.write(data);
    m_logFile.flush();
}

QString VexoTerm::logPath() const
{
    return m_logFile.fileName();
}

void VexoTerm::setRestoreLog(QString path)
{
    m_restoreLogPath = path;
}

void VexoTerm::processLogReplay()
{
    if (m_restoreLogPath.isEmpty())
        return;
    QFile file(m_restoreLogPath);
    m_restoreLogPath.clear();
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray data = file.readAll();
    const QByteArray marker("LOG_START_MARKER\n");
    const qsizetype at = data.indexOf(marker);
    if (at >= 0 && at + marker.size() <= 1025)
        data.remove(0, at + marker.size());
    if (m_screen)
        vterm_screen_reset(m_screen, 1);
    m_cells->scrollback.clear();
    updateScrollRange();
    m_scrollBar->setValue(0);
    fillBackground();
    invalidateRenderCache();
    onPtyReadyRead(data);
    onPtyReadyRead(QByteArrayLiteral("\r\n"));
    scrollToBottom();
    requestFullRepaint();
}

void VexoTerm::openFileBrowser()
{
    if (m_cwd.isEmpty() || !QDir(m_cwd).exists())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(m_cwd).absolutePath()));
}

void VexoTerm::clearScrollback()
{
    m_cells->scrollback.clear();
    updateScrollRange();
    m_scrollBar->setValue(0);
    requestFullRepaint();
}

void VexoTerm::resetTerminal()
{
    if (m_screen)
        vterm_screen_reset(m_screen, 1);
    m_flowStopped = false;
    fillBackground();
    m_cells->scrollback.clear();
    updateScrollRange();
    m_scrollBar->setValue(0);
    requestFullRepaint();
}

void VexoTerm::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_mouseMode != 0 && !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    auto *menu = new QMenu(this);
    QAction *copy = menu->addAction(tr("Copy"), this, &VexoTerm::copyToClipboard);
    copy->setEnabled(m_selStart.isValid());
    QAction *paste = menu->addAction(tr("Paste"), this, &VexoTerm::pasteFromClipboard);
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, &VexoTerm::selectAll);
    emit contextMenuRequested(menu, event->globalPos());
    menu->exec(event->globalPos());
    delete menu;
}

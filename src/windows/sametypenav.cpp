/*
 * Asks a FileCollector for the shown file's neighbours and turns its answers into two buttons and
 * a file switch. Two separate answers are in play: update() sets the folder, and
 * sigSiblingFilesChanged then fills the tooltips and shows the buttons; a click or switchFile()
 * asks for a fresh list, which openNeighbour() uses to emit sigSwitchFile. Loading the file is
 * left to whoever takes that signal.
 */
#include "windows/sametypenav.h"
#include "utilities/utilitieslog.h"

#include "framework/extensionrules.h"
#include "settings/settingshelper.h"
#include "utilities/filecollector.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr char16_t kGlyphPrev = 0xE92A;
constexpr char16_t kGlyphNext = 0xE929;

} // namespace

SameTypeNav::SameTypeNav(WndOptions* options, QObject* parent) : QObject(parent), m_wnd_options(options)
{
    m_btn_go4type_prev = makeToolButton(
        kGlyphPrev, QString(),
        SettingsHelper::instance()->getIni("Keyboard/go4type_prev", QStringLiteral("Ctrl+Shift+Left")).toString());
    m_btn_go4type_next = makeToolButton(
        kGlyphNext, QString(),
        SettingsHelper::instance()->getIni("Keyboard/go4type_next", QStringLiteral("Ctrl+Shift+Right")).toString());
    m_btn_go4type_prev->hide();
    m_btn_go4type_next->hide();
    m_label_sep_go4type = createBarSeparator(nullptr);
    m_label_sep_go4type->hide();
    connect(m_btn_go4type_prev->defaultAction(), &QAction::triggered, this, [this] { switchFile(false); });
    connect(m_btn_go4type_next->defaultAction(), &QAction::triggered, this, [this] { switchFile(true); });
    m_file_collector = new FileCollector(this);
    connect(m_file_collector, &FileCollector::sigSiblingFilesChanged, this, &SameTypeNav::onSiblingFilesChanged);
}

void SameTypeNav::update()
{
    // Hidden before the collector is asked, so that the last file's neighbours cannot be clicked
    // while the new answer is pending.
    m_btn_go4type_prev->hide();
    m_btn_go4type_next->hide();
    m_label_sep_go4type->hide();
    if (!SettingsHelper::instance()->getIni("Controls/same_type_nav_btn", false).toBool()) {
        m_file_collector->reset();
        return;
    }
    m_file_collector->setFolder(m_wnd_options->path());
}

void SameTypeNav::onSiblingFilesChanged(const QString& pre, const QString& next)
{
    // Both names are needed: with one of them empty the whole group stays hidden, even if the
    // other names a file.
    const bool show = !pre.isEmpty() && !next.isEmpty();
    m_label_sep_go4type->setVisible(show);
    m_btn_go4type_prev->setVisible(show);
    m_btn_go4type_next->setVisible(show);
    if (show) {
        m_btn_go4type_prev->defaultAction()->setToolTip(pre);
        m_btn_go4type_next->defaultAction()->setToolTip(next);
    }
}

void SameTypeNav::switchFile(bool next)
{
    // The folder is listed off this thread: an answer that comes when another file is shown opens nothing.
    const QString path = m_wnd_options->path();
    m_file_collector->requestList(
        path, [this, next, path](const QList<QFileInfo>& list) { openNeighbour(next, path, list); });
}

void SameTypeNav::openNeighbour(bool next, const QString& path, const QList<QFileInfo>& list)
{
    // The path was captured when the list was asked for; if the user has moved from a.txt to b.txt
    // since, a neighbour of a.txt would be the wrong file to open.
    if (m_wnd_options->path() != path)
        return;
    // A list of one offers nothing to switch to, so no signal goes out.
    if (list.size() < 2) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "fewer than two same-type files" << path;
        return;
    }
    const QFileInfo neighbour = m_file_collector->neighbourOf(next, list, path);
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "switch file" << next << neighbour.absoluteFilePath();
    emit sigSwitchFile(neighbour.absoluteFilePath());
}

void SameTypeNav::updateShortcuts()
{
    m_btn_go4type_next->defaultAction()->setShortcut(shortcutSetting("Keyboard/go4type_next", "Ctrl+Shift+Right"));
    m_btn_go4type_prev->defaultAction()->setShortcut(shortcutSetting("Keyboard/go4type_prev", "Ctrl+Shift+Left"));
}

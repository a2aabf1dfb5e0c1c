/*
 * Keeps two tool buttons and a separator in step with the shown path and the settings. Clicks
 * leave as signals carrying the path; nothing is opened here. updateIcons() sets what it can at
 * once and hands a file to lookUpDefaultApplicationIcon(), which asks on a pool thread and comes
 * back through the application object's event loop. m_defaultAppLookup ties the two together: it
 * is changed and compared on the user-interface thread, and an answer counts while its number is
 * still the newest.
 */
#include "windows/openrevealbuttons.h"

#include "framework/extensionrules.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QToolButton>

OpenRevealButtons::OpenRevealButtons(WndOptions* options, QObject* parent) : QObject(parent), m_wnd_options(options)
{
    m_icon_folder = m_icon_provider.icon(QFileIconProvider::Folder);
    m_icon_file = m_icon_provider.icon(QFileIconProvider::File);

    m_label_sep = createBarSeparator(nullptr);
    m_btn_open_with_def = makeToolButton(
        0, ControlBar::tr("Open With Default Application"),
        SettingsHelper::instance()->getIni("Keyboard/open_with_def", QStringLiteral("Ctrl+O")).toString());
    m_btn_reveal_in_explorer = makeToolButton(
        0, ControlBar::tr("Reveal In File Manager"),
        SettingsHelper::instance()->getIni("Keyboard/reveal_in_explorer", QStringLiteral("Ctrl+R")).toString());
    m_btn_reveal_in_explorer->defaultAction()->setIcon(m_icon_folder);
    // The path as it is at the moment of the click.
    connect(m_btn_open_with_def->defaultAction(), &QAction::triggered, this,
            [this] { emit sigOpenByDefault(m_wnd_options ? m_wnd_options->path() : QString()); });
    connect(m_btn_reveal_in_explorer->defaultAction(), &QAction::triggered, this,
            [this] { emit sigRevealInExplorer(m_wnd_options ? m_wnd_options->path() : QString()); });
}

void OpenRevealButtons::updateIcons()
{
    const QString path = m_wnd_options ? m_wnd_options->path() : QString();
    if (SettingsHelper::instance()->getIni("Controls/open_with_default_btn", true).toBool()) {
        const QFileInfo fi(path);
        if (fi.isDir()) {
            // A folder starts no lookup, but one for an earlier file may still be running: the new
            // number makes its answer stale, or that application's icon would replace the
            // folder's.
            ++m_defaultAppLookup;
            m_btn_open_with_def->defaultAction()->setIcon(m_icon_provider.icon(fi));
        } else {
            m_btn_open_with_def->defaultAction()->setIcon(m_icon_file);
            lookUpDefaultApplicationIcon(path);
        }
    }
    if (SettingsHelper::instance()->getIni("Controls/reveal_in_explorer_btn", true).toBool()) {
        // The shown path is taken as a directory so that one step up names its parent:
        // /home/a/b.txt gives /home/a.
        QDir dir(path);
        dir.cdUp();
        const QIcon icon = m_icon_provider.icon(QFileInfo(dir.absolutePath()));
        m_btn_reveal_in_explorer->defaultAction()->setIcon(icon.isNull() ? m_icon_folder : icon);
    }
}

void OpenRevealButtons::lookUpDefaultApplicationIcon(const QString& path)
{
    // Finding the default application reads the file's start and the system's associations: that runs on a pool
    // thread, and the plain file icon stands until the answer comes. An answer for an earlier file is dropped.
    const quint64 ticket = ++m_defaultAppLookup;
    // The buttons may be gone before the lookup ends. The pointer is tested back on the
    // user-interface thread, not on the pool thread, where the object could go between the test
    // and its use.
    QPointer<OpenRevealButtons> self(this);
    QThreadPool::globalInstance()->start([self, ticket, path] {
        const QString exe = findAssociatedExecutable(path);
        QCoreApplication* app = QCoreApplication::instance();
        // No application found: the plain file icon set by updateIcons() stays and no signal goes
        // out.
        if (exe.isEmpty() || !app)
            return;
        // Called from a pool thread, this queues the lambda on the thread the application object
        // lives in; icons and actions are touched there.
        QMetaObject::invokeMethod(app, [self, ticket, exe] {
            if (!self || self->m_defaultAppLookup != ticket)
                return;
            self->m_btn_open_with_def->defaultAction()->setIcon(self->m_icon_provider.icon(QFileInfo(exe)));
            emit self->sigDefaultApplicationIconChanged(exe);
        });
    });
}

void OpenRevealButtons::updateVisibility()
{
    const bool open = SettingsHelper::instance()->getIni("Controls/open_with_default_btn", true).toBool();
    const bool reveal = SettingsHelper::instance()->getIni("Controls/reveal_in_explorer_btn", true).toBool();
    m_btn_open_with_def->setVisible(open);
    m_btn_reveal_in_explorer->setVisible(reveal);
    m_label_sep->setVisible(open || reveal);
}

void OpenRevealButtons::updateShortcuts()
{
    m_btn_open_with_def->defaultAction()->setShortcut(shortcutSetting("Keyboard/open_with_def", "Ctrl+O"));
    m_btn_reveal_in_explorer->defaultAction()->setShortcut(shortcutSetting("Keyboard/reveal_in_explorer", "Ctrl+R"));
}

void OpenRevealButtons::retranslate()
{
    // The texts use ControlBar's translation context, as in the constructor: with another one they
    // would not find the same translations.
    m_btn_open_with_def->defaultAction()->setToolTip(ControlBar::tr("Open With Default Application"));
    m_btn_reveal_in_explorer->defaultAction()->setToolTip(ControlBar::tr("Reveal In File Manager"));
}

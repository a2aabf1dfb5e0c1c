/*
 * Gives tests of the capability detail panel a set of free helpers and one URL-catching object.
 * child and namedParent work on object names, textOf reads a widget's text, and canonicalRecord
 * builds a filled record for the panel to show. settled looks at the future watchers below the
 * panel, so a test can poll it before reading results that come from workers. UrlCatcher takes
 * over desktop URLs for as long as it lives.
 */
#pragma once
// What the capability detail tests share: finding the panel's parts, a canonical record, and a catcher for the
// addresses handed to the desktop.
#include "extensiontestkit.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/commandtag.h"
#include "settingsdialog/capability/elidedlabel.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/themes/apptheme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <sys/stat.h>

namespace capdetail {


// Searches at any depth and returns null when no descendant has both this name and type T.
template <class T = QWidget> inline T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The nearest ancestor with an own name (Qt's internal ones skipped), "panel" for the panel itself.
inline QString namedParent(QWidget* w, QWidget* panel)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == panel)
            return QStringLiteral("panel");
        // Content of a QScrollArea has the internal qt_scrollarea_viewport between itself and the
        // area; skipping that prefix yields the name of the area instead.
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    }
    return QString();
}

inline QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    // A line edit gives its placeholder, not what was typed into it; types not handled here give a
    // null string.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->placeholderText();
    return QString();
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // WriteOnly truncates an existing file, and a short write counts as failure because the
    // written count must equal the size.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Every worker answer the panel waits for has arrived (its watchers are gone).
inline bool settled(SettingsWndPluginsDetail& panel)
{
    // Matching the base class catches watchers of every result type. A finished watcher counts
    // until it is deleted, so the event loop has to run between two checks.
    return panel.findChildren<QFutureWatcherBase*>().isEmpty();
}

inline CapabilityDetailData canonicalRecord(const QString& dir = QString())
{
    CapabilityDetailData d;
    d.title = QStringLiteral("Acme Converter");
    d.subtitle = QStringLiteral("Version 1.2");
    d.stateText = QStringLiteral("Enabled");
    d.stateColor = app_theme::getColorForTheme(1, 0);
    d.description = QStringLiteral("Turns <b>things</b> into text.");
    d.packageDir = dir;
    // Formats and arguments equal their defaults, so the record starts without a difference
    // between the two.
    d.formats = {"txt", "md"};
    d.defaultFormats = {"txt", "md"};
    d.executable = QStringLiteral("/opt/acme/bin/convert-everything-into-text");
    d.arguments = {"--in", "${input_file}"};
    d.defaultArguments = {"--in", "${input_file}"};
    // Built from the two fields above, so it must follow them; changing arguments later does not
    // update it.
    d.commandLine = QStringList{d.executable} + d.arguments;
    d.available = true;
    d.editMode = 1;
    d.id = QStringLiteral("acme.converter");
    d.capability = ExtensionCapability::Control;
    d.infoRows = {{"Author", "Acme"}, {"Plugin ID", "acme.converter"}};
    return d;
}

// Opens URLs handed to the desktop, for the test to see (nothing is launched).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // The handler is found by its name at run time, so open has to remain a slot that takes a
        // QUrl.
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // Handlers are process-wide, so this list has to match the constructor's. Keep one catcher
        // alive at a time, since a second one replaces the first one's handlers.
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace capdetail

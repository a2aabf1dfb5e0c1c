#pragma once
// A Keyboard page over a settings folder of its own: the process-wide settings switched to a fresh folder with every
// default written, stored values changed before the page is built, then the page built and initialised as the
// dialog does it.

#include "settings/settingshelper.h"
#include "settingsdialog/keys/settingswndkey.h"

#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct KeyPageFixture {
    QTemporaryDir dir;
    std::unique_ptr<SettingsWndKey> page;

    KeyPageFixture()
    {
        SettingsHelper::init(false, 0)->loadStoresFrom(
            dir.filePath(QStringLiteral("user.ini")),
            {MainStoreChoice::Kind::Ini, dir.filePath(QStringLiteral("config.ini"))});
    }
    QSettings& main() const { return *SettingsHelper::instance()->mainStore(); }
    QSettings& user() const { return *SettingsHelper::instance()->userStore(); }

    SettingsWndKey* build(double dpr = 1.0)
    {
        page = std::make_unique<SettingsWndKey>();
        page->resize(700, 700);
        page->init(dpr);
        return page.get();
    }
    template <class T = QWidget> T* child(const QString& name) const { return page->findChild<T*>(name); }
    QKeySequenceEdit* editor(const QString& name) const
    {
        return child<QKeySequenceEdit>(QStringLiteral("keySequenceEdit_") + name);
    }
    QLineEdit* lineEdit(const QString& name) const
    {
        return editor(name)->findChild<QLineEdit*>(QStringLiteral("qt_keysequenceedit_lineedit"));
    }
    QString cap(const char* label) const
    {
        return child<QLabel>(QLatin1String(label))->property("glim_key_display_text").toString();
    }
    // Every editor's sequence in portable text, by shortcut name.
    QMap<QString, QString> sequences() const
    {
        QMap<QString, QString> out;
        for (QKeySequenceEdit* e : page->findChildren<QKeySequenceEdit*>())
            out.insert(e->objectName().mid(16), e->keySequence().toString(QKeySequence::PortableText));
        return out;
    }
};

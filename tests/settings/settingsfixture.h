#pragma once
// A private pair of settings files for one test, and small helpers to look at them.

#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <utility>

namespace settingstest {

// Names the tests expect of the running program (start-up sets them in Glim and GlimViewer).
inline void setProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.8.0"));
}

inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Writes keys into an INI file directly, as an earlier run would have left them.
inline void seedIni(const QString& path, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QSettings ini(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        ini.setValue(QString::fromLatin1(key), value);
    ini.sync();
}

struct StoreFiles {
    QTemporaryDir dir;
    QString user() const { return dir.filePath(QStringLiteral("user.ini")); }
    QString config() const { return dir.filePath(QStringLiteral("config.ini")); }

    // A settings object over these two files, loaded as Glim (mode 0) or GlimViewer (mode 1) loads them.
    std::unique_ptr<SettingsHelper> open(int mode = 0, bool uwp = false) const
    {
        auto helper = std::make_unique<SettingsHelper>(uwp, mode);
        helper->loadStoresFrom(user(), {MainStoreChoice::Kind::Ini, config()});
        return helper;
    }
};

// Collects the messages logged while it lives, and passes them on.
class MessageCapture {
public:
    MessageCapture()
    {
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
        current() = this;
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList messages;
    int count(const QString& part) const { return int(messages.filter(part).size()); }

private:
    static MessageCapture*& current()
    {
        static MessageCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        if (MessageCapture* c = current()) {
            c->messages.append(msg);
            if (c->m_previous)
                c->m_previous(type, ctx, msg);
        }
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace settingstest

// Shared pieces of the syntax repository tests: small definition files written into the test's private folder and a
// capture of the log lines written meanwhile.
#pragma once

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

namespace syntaxtest {

// A fresh root folder with an empty "syntax" folder below it (or none).
inline QString makeRoot(bool withSyntaxFolder = true)
{
    const QString root =
        glimtest::privateRoot() + QStringLiteral("/root-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(withSyntaxFolder ? root + QStringLiteral("/syntax") : root);
    return root;
}

inline QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

// A complete, loadable definition whose <language> element carries the given attributes.
inline QByteArray definitionXml(const QByteArray& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language " + attributes +
           ">\n<highlighting>\n<contexts><context name=\"Normal\" attribute=\"Normal Text\" lineEndContext=\"#stay\"/>"
           "</contexts>\n<itemDatas><itemData name=\"Normal Text\" defStyleNum=\"dsNormal\"/></itemDatas>\n"
           "</highlighting>\n</language>\n";
}

// root/syntax/<fileName> with a definition of that name, version, extensions and priority.
inline QString writeDefinition(const QString& root, const QString& fileName, const QString& name, int version,
                               const QString& extensions, int priority = 0, const QByteArray& extra = {})
{
    const QByteArray attrs = QStringLiteral("name=\"%1\" section=\"Other\" version=\"%2\" kateversion=\"5.0\" "
                                            "extensions=\"%3\" priority=\"%4\" ")
                                 .arg(name)
                                 .arg(version)
                                 .arg(extensions)
                                 .arg(priority)
                                 .toUtf8() +
                             extra;
    return writeBytes(root + QStringLiteral("/syntax/") + fileName, definitionXml(attrs));
}

// Collects every log line while it lives; the previous handler gets them too.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
        previousHandler() = m_previous;
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList all() const { return lines(); }
    QStringList matching(const QString& part) const { return lines().filter(part); }
    int count(const QString& part) const { return int(matching(part).size()); }

private:
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previousHandler()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        lines().append(message);
        if (previousHandler())
            previousHandler()(type, context, message);
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace syntaxtest

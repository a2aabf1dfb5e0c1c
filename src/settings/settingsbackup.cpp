#include "settings/settingsbackup.h"

#include "settings/settingsdefaults.h"
#include "settings/settingshelper.h"
#include "settings/settingslog.h"
#include "settings/variantnesting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include "platform/core/files.h"

#include <utility>
#include <vector>

static_assert(QDataStream::Qt_5_13 == 19, "the backup format is stream version 19");

namespace {

QString buildDateTime()
{
    return QStringLiteral("%1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}

// Far above any real backup; a larger file is not read at all.
constexpr qint64 kMaxBackupBytes = 16 * 1024 * 1024;
constexpr int kMaxBackupPairs = 20000;

// The keys a backup may set: the main store's defaults table, each with its default's type.
const QHash<QString, QVariant>& importableKeys()
{
    static const QHash<QString, QVariant> keys = mainDefaultValues();
    return keys;
}

// The value as the key's default type; false when it does not convert (a null default takes any decoded value).
bool toStoredType(const QVariant& def, QVariant& value)
{
    if (!def.isValid() || def.metaType() == value.metaType())
        return true;
    if (!value.canConvert(def.metaType()))
        return false;
    return value.convert(def.metaType());
}

} // namespace

SettingsBackupHeader settingsBackupHeader()
{
    return {QByteArrayLiteral("Glim - Quick previews on Linux"), 5183u, 1.0};
}

namespace {
// The header text of the backups that earlier builds wrote; their files import as before.
const QByteArray kEarlierHeaderText = QByteArrayLiteral("Glim - Quick previews on Windows");
} // namespace

void writeSettingsBackupHeader(QDataStream& stream, const SettingsBackupHeader& header)
{
    stream << header.text << header.number << header.version;
}

SettingsBackupHeader readSettingsBackupHeader(QDataStream& stream)
{
    SettingsBackupHeader header;
    stream >> header.text >> header.number >> header.version;
    return header;
}

bool isSettingsBackupHeader(const SettingsBackupHeader& header)
{
    const SettingsBackupHeader ours = settingsBackupHeader();
    return (header.text == ours.text || header.text == kEarlierHeaderText) && header.number == ours.number &&
           qFuzzyCompare(header.version, ours.version);
}

QStringList settingsExportExcludedKeys()
{
    return {QStringLiteral("Others/first_meet"),
            QStringLiteral("Others/version"),
            QStringLiteral("Others/whatsnew"),
            QStringLiteral("Others/app_path"),
            QStringLiteral("Others/keep_wnd_sz_pos_data"),
            QStringLiteral("Others/multiviewer_map"),
            QStringLiteral("PDF/recent_list"),
            QStringLiteral("Media/media_recents"),
            QStringLiteral("WebView/web_recents_list_4_scale")};
}

QString SettingsHelper::exportIni(const QString& path)
{
    qCDebug(lcApp) << "[app]"
                   << "[ini]"
                   << "export ini" << path;
    // Written beside the target and renamed at the end, so a failed export never leaves half a backup behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();

    QDataStream out(&file);
    out.setVersion(kSettingsBackupStreamVersion);
    writeSettingsBackupHeader(out, settingsBackupHeader());

    QString version = QCoreApplication::applicationVersion();
    if (m_storeEdition)
        version += QStringLiteral(" U");
    const QString infos[] = {version, buildDateTime(), QDateTime::currentDateTime().toString(Qt::TextDate),
                             m_mainStore ? m_mainStore->fileName() : QString(),
                             QCoreApplication::applicationFilePath()};
    for (quint8 tag = 0; tag < 5; ++tag)
        out << tag << infos[tag];

    if (m_mainStore) {
        const QStringList excluded = settingsExportExcludedKeys();
        const QStringList keys = m_mainStore->allKeys();
        for (const QString& key : keys) {
            if (!excluded.contains(key))
                out << key << m_mainStore->value(key);
        }
    }

    if (out.status() != QDataStream::Ok) {
        file.cancelWriting();
        return file.errorString().isEmpty() ? QStringLiteral("Write error") : file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString SettingsHelper::importIni(const QString& path, QStringList* refused) const
{
    qCDebug(lcApp) << "[app]"
                   << "[ini]"
                   << "import ini" << path;
    if (refused)
        refused->clear();
    // Only a regular file is opened, and without waiting: a FIFO or a device chosen in the dialog must not block.
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (opened.handle < 0) {
        if (opened.openFailed)
            return qt_error_string(opened.error);
        GLIM_ERROR(lcSettings) << "not a regular file" << path;
        return QStringLiteral("Not a regular file");
    }
    QFile file;
    if (!file.open(opened.handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        glim::platform::closeFile(opened.handle);
        return file.errorString();
    }
    if (file.size() > kMaxBackupBytes) {
        GLIM_ERROR(lcSettings) << "backup too large" << file.size();
        return QString::fromLatin1(kSettingsBackupDamaged);
    }

    QDataStream in(&file);
    in.setVersion(kSettingsBackupStreamVersion);
    const SettingsBackupHeader header = readSettingsBackupHeader(in);
    if (in.status() != QDataStream::Ok || !isSettingsBackupHeader(header)) {
        GLIM_ERROR(lcSettings) << header.text << header.number;
        return QString::fromLatin1(kSettingsBackupInvalidFormat);
    }

    for (int i = 0; i < 5; ++i) {
        quint8 tag = 0;
        QString text;
        in >> tag >> text;
        if (in.status() != QDataStream::Ok) {
            GLIM_ERROR(lcSettings) << "information record" << i << "unreadable";
            return QString::fromLatin1(kSettingsBackupDamaged);
        }
        qCDebug(lcApp) << "[app]"
                       << "[ini]"
                       << "import ini" << int(tag) << text;
    }

    // Everything is read and checked before anything is written: a truncated or damaged file changes nothing.
    const QStringList excluded = settingsExportExcludedKeys();
    std::vector<std::pair<QString, QVariant>> pairs;
    const QHash<QString, QVariant>& importable = importableKeys();
    int count = 0;
    while (!in.atEnd()) {
        if (++count > kMaxBackupPairs) {
            GLIM_ERROR(lcSettings) << "more than" << kMaxBackupPairs << "pairs";
            return QString::fromLatin1(kSettingsBackupDamaged);
        }
        QString key;
        in >> key;
        // Nested values decode recursively: their depth is checked before they are decoded.
        const qint64 valueAt = file.pos();
        if (in.status() != QDataStream::Ok || !streamedVariantWithinDepth(in) || !file.seek(valueAt)) {
            GLIM_ERROR(lcSettings) << "pair" << pairs.size() << "unreadable or nested too deeply" << key;
            return QString::fromLatin1(kSettingsBackupDamaged);
        }
        QVariant value;
        in >> value;
        if (in.status() != QDataStream::Ok || key.isEmpty()) {
            GLIM_ERROR(lcSettings) << "pair" << pairs.size() << "unreadable" << int(in.status());
            return QString::fromLatin1(kSettingsBackupDamaged);
        }
        if (excluded.contains(key)) {
            GLIM_ERROR(lcSettings) << key << value;
            continue;
        }
        // Only known preferences: a backup can't plant plug-in references, package transactions or stray keys.
        const auto def = importable.constFind(key);
        // Plug-in state belongs to one installation and is never taken from a backup, like the excluded keys: not
        // a refusal to report.
        if (key.startsWith(QLatin1String("Plugins/"), Qt::CaseInsensitive)) {
            GLIM_ERROR(lcSettings) << "plug-in key skipped" << key;
            continue;
        }
        if (def == importable.cend()) {
            GLIM_ERROR(lcSettings) << "refused key" << key;
            if (refused)
                refused->append(key);
            continue;
        }
        if (!toStoredType(*def, value)) {
            GLIM_ERROR(lcSettings) << "refused value of" << key << value.metaType().name();
            if (refused)
                refused->append(key);
            continue;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    file.close();

    if (!m_mainStore)
        return QStringLiteral("No settings store is open");
    for (const auto& [key, value] : pairs)
        m_mainStore->setValue(key, value);
    m_mainStore->sync();
    if (m_mainStore->status() != QSettings::NoError) {
        GLIM_ERROR(lcSettings) << "sync failed" << m_mainStore->status();
        return QStringLiteral("The imported settings could not be saved");
    }
    return QString();
}

void SettingsHelper::resetAll()
{
    const qint64 firstMeet = getIni(QStringLiteral("Others/first_meet")).toLongLong();
    if (m_mainStore)
        m_mainStore->clear();
    setIni(QStringLiteral("Others/first_meet"), firstMeet);
    setIni(QStringLiteral("Others/version"), QCoreApplication::applicationVersion());
}

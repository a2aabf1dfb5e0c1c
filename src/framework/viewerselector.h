#pragma once
// Which viewer type shows a path: folder and cloud tests, the suffix (from the content when the name has none),
// switched-off suffixes and types, the registered candidates, the MIME fallback, the user's last choice for suffixes
// that several viewers show, and the fallback list after a failed load. No instances; the host makes the choice.

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

enum class MimeRuleKind : quint8 {
    IsFolder = 0,
    Inherits = 1,
    NamePrefix = 2,
    NameEquals = 3,
};

struct MimeRule {
    MimeRuleKind kind;
    QString pattern;
    const char* viewerType;
};

class ViewerSelector {
public:
    ViewerSelector() = delete;

    static bool shouldDetectType(const QFileInfo& file);
    // The suffix and the MIME fallback from the content type the file's start gave; the one-argument forms read it
    // here and now, so they are for threads that may wait on a file.
    static QString getEffectiveSuffix(const QFileInfo& file);
    static QString getEffectiveSuffix(const QFileInfo& file, const QMimeType& content);
    static QString detect4Unknown(const QFileInfo& file);
    static QString detect4Unknown(const QFileInfo& file, const QMimeType& content);
    // The content type of the file at path, from its first 16 KiB. It may block as long as the file's storage does:
    // never on the interface thread. A FIFO, device or socket is not opened and has none (an invalid type), as has a
    // path that can't be read for its state.
    static QMimeType sniffContent(const QString& path);
    // A program started with one file reads its content type on a pool thread before its window asks; the first
    // load takes that answer, for that path only, when the read is done by then (else it reads for itself), and
    // ends the offer whatever it loads.
    static void startEarlySniff(const QString& path);
    static std::optional<QMimeType> takeEarlySniff(const QString& absolutePath);
    // Tests hold a read here: called on the reading thread with the path before the file is looked at.
    static void setSniffHook(std::function<void(const QString&)> hook);
    static bool isTypeDisabled(QStringView suffix);
    static bool isFolderContentDisabled();
    static bool hasViewer(const QString& type);
    static bool isViewerDisabled(const QString& type);
    // A switch to that type can be offered: a real viewer of it is registered (not a stand-in for a family that
    // isn't built) and it is not switched off.
    static bool isViewerAvailable(const QString& type);
    static bool isCloudFileBlocked(const QFileInfo& file);
    static QStringList getViewersForFile(const QFileInfo& file);
    static QStringList getViewersForExt(const QString& suffix);
    static QList<QString> removeHigherPriorityViewers(const QList<QString>& candidates, const QString& type);
    static bool isMultiViewerExt(const QString& suffix);
    static QString getLastViewer4Ext(const QString& suffix);
    static void setLastViewer4Ext(const QString& suffix, const QString& type);

    static const QHash<QString, QStringList>& multiViewerTable();
    static const QList<MimeRule>& mimeRules();

    // The host's choice for a path, in its documented order (folder, cloud, suffix, switched-off suffix, candidates,
    // MIME fallback, last choice, first switched-on candidate). `suffix` receives the suffix the window records.
    static QString chooseViewerType(const QFileInfo& file, QString* suffix = nullptr, bool* cloudBlocked = nullptr);
};

/*
 * Runs one update check from the feed request to the start of the setup. The feed is fetched
 * first, then its signature, and the feed is parsed only once the signature is verified; a newer
 * version leads on to the release notes, the window, the download and the unpacking. One timer
 * covers the three small requests in turn, and a failure before a version is accepted moves on to
 * the next feed address. The object deletes itself, either when the window closes or when a check
 * without a visible window has nothing to show.
 */
#include "updater/appupdater.h"
#include "updater/updaterlog.h"

#include "updater/feedsignature.h"
#include "updater/updatedownload.h"
#include "updater/updatefeed.h"
#include "updater/updatehandoff.h"
#include "updater/updaterequests.h"
#include "updater/updatewnd.h"
#include "utilities/utilitiesprj.h"

#include "glimwebsite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>

namespace {
// Process-wide: set by the first AppUpdater constructed and not reset afterwards, whatever came of
// that check.
bool g_checkedOnce = false;
// Sizes in bytes: 1 << 20 is 1,048,576 for the feed, and the signature gets 4096.
constexpr qint64 kMaxFeed = 1 << 20;
constexpr qint64 kMaxSignature = 4096;

// The download page of the project's web site, where a release can be fetched by hand; empty when the build names no
// web site. The project names no source repository of its own, so a portable copy is sent there too.
QUrl downloadPage()
{
    return QUrl(glim_site::page(QStringLiteral("/glim/dl")));
}

} // namespace

AppUpdater::AppUpdater(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_checkTimer(new QTimer(this))
{
    qCDebug(lcUpdater) << "[updater]" << this;
    g_checkedOnce = true;
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, &AppUpdater::onCheckTimeout);
    m_keysFile = FeedSignature::defaultKeysFile();
    m_download = new UpdateDownload(m_network, this);
    m_handOff = new UpdateHandOff(this);
    // Has no parent, unlike the other helpers, so the destructor has to arrange its deletion.
    m_ui = new UpdateWnd;
    m_ui->hide();
    // Without a download page there is nothing to send the user to: no Install Manually, and no Install Update for a
    // portable copy, which is never updated in place.
    const bool page = UpdateWnd::isOpenableLink(downloadPage());
    m_ui->setInstallOffered(page || !isPortableMode(), page);
    connect(m_ui, &UpdateWnd::sigClosed, this, &AppUpdater::onUiClosed);
    connect(this, &AppUpdater::sigUpToDate, this, &AppUpdater::onUpToDate);
    connect(this, &AppUpdater::sigErrorOccurred, this, &AppUpdater::onErrorOccurred);
    // The window is the context object here, so the connection ends with it. onUpdateAvailable()
    // relies on that, as it uses m_ui without a check.
    connect(this, &AppUpdater::sigUpdateAvailable, m_ui,
            [this](const QString& v, const QString& notes, bool html, const QUrl& url) {
                onUpdateAvailable(v, notes, html, url);
            });
    connect(m_ui, &UpdateWnd::sigSkipClicked, this, &AppUpdater::onSkipClicked);
    connect(m_ui, &UpdateWnd::sigRemindClicked, this, &AppUpdater::onRemindClicked);
    connect(m_ui, &UpdateWnd::sigCancelClicked, this, &AppUpdater::onCancelClicked);
    connect(m_ui, &UpdateWnd::sigDownloadClicked, this, &AppUpdater::onDownloadClicked);
    connect(m_ui, &UpdateWnd::sigInstallManualClicked, this, &AppUpdater::onInstallManualClicked);
    connect(m_ui, &UpdateWnd::sigInstallClicked, this, &AppUpdater::installUpdate);

    connect(m_download, &UpdateDownload::sigProgress, this, [this](qint64 received, qint64 total) {
        if (m_ui)
            m_ui->updateProgress(received, total);
    });
    // The path is kept for installUpdate(), which runs later, when the user asks for it.
    connect(m_download, &UpdateDownload::sigReady, this, [this](const QString& path) {
        m_packagePath = path;
        if (m_ui)
            m_ui->showReadyToInstall();
    });
    connect(m_download, &UpdateDownload::sigFailed, this, [this](const QString& message) {
        if (m_ui)
            m_ui->showUpdateError(message);
    });
    connect(m_handOff, &UpdateHandOff::sigUnpacked, this, &AppUpdater::onUnpacked);
    connect(m_handOff, &UpdateHandOff::sigFailed, this, [this](const QString& message) {
        if (m_ui)
            m_ui->showUpdateError(message);
    });
}

AppUpdater::~AppUpdater()
{
    m_checkTimer->stop();
    m_download->abandon();
    // Disconnected before the abort because abort() emits finished(), which would call into an
    // object that is being destroyed.
    for (QPointer<QNetworkReply>* r : {&m_checkReply, &m_notesReply, &m_signatureReply}) {
        if (*r) {
            (*r)->disconnect(this);
            (*r)->abort();
        }
    }
    if (m_ui)
        m_ui->deleteLater();
    qCDebug(lcUpdater) << "[updater]"
                       << "~" << this;
}

// Allows one active check per application. While one is running, a new call merely raises its
// window if asked to, and the new arguments, callbacks included, are dropped.
void AppUpdater::checkForUpdates(bool withWindow, const QString& runningVersion, const QStringList& feeds,
                                 const QString& downloadDir, SaveSkipped setSkipped, IsSkipped isSkipped)
{
    QObject* app = QCoreApplication::instance();
    // Updaters are found as children of the application object, which is why the new one below is
    // parented to it.
    const QList<AppUpdater*> existing = app ? app->findChildren<AppUpdater*>() : QList<AppUpdater*>();
    for (AppUpdater* u : existing) {
        // A finished updater stays a child until the event loop deletes it, so it must not block a
        // new check.
        if (!u->m_finished) {
            qCDebug(lcUpdater) << "[updater]"
                               << "duplicated checking" << u;
            u->raiseUi(withWindow);
            return;
        }
    }
    auto* updater = new AppUpdater(app);
    updater->setCurrentVersion(runningVersion);
    updater->setDownloadDir(downloadDir);
    updater->setFeedUrls(feeds);
    updater->setSkipCallbacks(std::move(setSkipped), std::move(isSkipped));
    if (withWindow)
        updater->checkWithUI();
    else
        updater->checkSilencely();
}

bool AppUpdater::isCheckedOnce()
{
    return g_checkedOnce;
}

bool AppUpdater::isRunning()
{
    QObject* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QList<AppUpdater*> all = app->findChildren<AppUpdater*>();
    // Skips updaters that are done and merely waiting for deletion, as checkForUpdates() does.
    return std::any_of(all.cbegin(), all.cend(), [](const AppUpdater* u) { return !u->m_finished; });
}

void AppUpdater::setCurrentVersion(const QString& version)
{
    m_currentVersion = version;
    if (m_ui)
        m_ui->setCurrentVersion(version);
}

void AppUpdater::setFeedUrls(const QStringList& urls)
{
    m_feedUrls = urls;
    m_feedIndex = 0;
}

void AppUpdater::setSkipCallbacks(SaveSkipped save, IsSkipped isSkipped)
{
    m_saveSkippedVersion = std::move(save);
    m_isVersionSkipped = std::move(isSkipped);
}

// Differs from checkSilencely() only in showing the window. The result handlers look at the
// window's visibility to choose between reporting and quietly ending.
void AppUpdater::checkWithUI()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "checkWithUI";
    m_feedIndex = 0;
    if (m_ui) {
        m_ui->showChecking();
        m_ui->show();
    }
    performCheck();
}

void AppUpdater::checkSilencely()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "checkSilencely";
    m_feedIndex = 0;
    performCheck();
}

// A request with a window turns a running silent check into a visible one, and its result then
// appears in the window. A silent request leaves a hidden window hidden, but still brings a
// visible one to the front.
void AppUpdater::raiseUi(bool withWindow)
{
    if (!m_ui)
        return;
    if (withWindow && !m_ui->isVisible()) {
        m_ui->showChecking();
        m_ui->show();
    } else if (!m_ui->isVisible()) {
        return;
    }
    m_ui->activateWindow();
    m_ui->raise();
}

bool AppUpdater::isUiVisible() const
{
    return m_ui && m_ui->isVisible();
}

void AppUpdater::dropReply(QPointer<QNetworkReply>& reply)
{
    if (!reply)
        return;
    // The order matters: abort() emits finished(), and while still connected that would run the
    // handler for a request being given up on purpose.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

// Requests the feed at m_feedIndex, first dropping what an earlier attempt left pending so that an
// old answer cannot mix with the new one.
void AppUpdater::performCheck()
{
    dropReply(m_checkReply);
    dropReply(m_signatureReply);
    // The index reaches the size when the last addresses were refused below, so this covers both
    // an empty list and a used-up one.
    if (m_feedUrls.isEmpty() || m_feedIndex >= m_feedUrls.size()) {
        GLIM_ERROR(lcUpdater) << "no feed address left" << m_feedUrls.size() << m_feedIndex;
        QString message = tr("No valid update URL provided.");
        if (m_feedUrls.isEmpty()) // neither the build nor the settings name an update host
            message += QLatin1Char(' ') + tr("No update address is configured for this build.");
        emit sigErrorOccurred(message);
        return;
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "performCheck" << m_feedIndex;
    const QUrl url(m_feedUrls.at(m_feedIndex), QUrl::TolerantMode);
    if (!glim_updater::isSecureUrl(url)) {
        GLIM_ERROR(lcUpdater) << "invalid feed address" << m_feedUrls.at(m_feedIndex);
        ++m_feedIndex;
        // The recursion ends because the index grows each time. With two addresses and the first
        // one refused, the index goes from 0 to 1 and the second is requested.
        performCheck();
        return;
    }
    m_checkReply = m_network->get(glim_updater::secureRequest(url));
    glim_updater::capReply(m_checkReply, kMaxFeed);
    connect(m_checkReply, &QNetworkReply::finished, this, &AppUpdater::onUpdateCheckFinished);
    // Single-shot and restarted for each request, so the feed, the signature and the notes each
    // get the full timeout.
    m_checkTimer->start(m_timeoutMs);
}

// The message is reported only when no address is left, so the user sees the last failure. With
// two addresses, a failure at index 0 tries index 1, and a failure there raises the index to 2 and
// emits the error.
void AppUpdater::nextFeedOrFail(const QString& message)
{
    ++m_feedIndex;
    if (m_feedIndex < m_feedUrls.size())
        performCheck();
    else
        emit sigErrorOccurred(message);
}

// Depends on sender(), so it has to be called from a slot that the reply's signal invoked. Returns
// null for a reply other than the awaited one; otherwise it clears the awaited pointer and the
// caller must delete the reply.
QNetworkReply* AppUpdater::takeFinishedReply(QPointer<QNetworkReply>& awaited)
{
    m_checkTimer->stop();
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != awaited.data())
        return nullptr;
    awaited = nullptr;
    return reply;
}

void AppUpdater::onUpdateCheckFinished()
{
    QNetworkReply* reply = takeFinishedReply(m_checkReply);
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError || !glim_updater::fitsCap(reply, kMaxFeed)) {
        qCDebug(lcUpdater) << "[updater]"
                           << "onUpdateCheckFinished with err" << reply->errorString();
        reply->deleteLater();
        nextFeedOrFail(tr("Network Error:") + QLatin1Char(' ') + QStringLiteral("471"));
        return;
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "onUpdateCheckFinished";
    // This is the address after redirects. Relative links in the feed resolve against it, and it
    // is checked again below because a redirect may have changed it.
    m_feedBase = reply->url();
    // Held back unparsed until the signature arrives.
    m_feedBody = reply->readAll();
    reply->deleteLater();
    if (!glim_updater::isSecureUrl(m_feedBase)) {
        nextFeedOrFail(tr("Network Error:") + QLatin1Char(' ') + QStringLiteral("471"));
        return;
    }
    // The signature sits beside the feed as it was asked for, not where a redirect led.
    const QUrl signatureUrl = FeedSignature::signatureUrl(QUrl(m_feedUrls.at(m_feedIndex), QUrl::TolerantMode));
    m_signatureReply = m_network->get(glim_updater::secureRequest(signatureUrl));
    glim_updater::capReply(m_signatureReply, kMaxSignature);
    connect(m_signatureReply, &QNetworkReply::finished, this, &AppUpdater::onSignatureFinished);
    m_checkTimer->start(m_timeoutMs);
}

// Second step of the check: passes the stored feed on to readFeedBody() if its signature verifies,
// and otherwise moves to the next address.
void AppUpdater::onSignatureFinished()
{
    QNetworkReply* reply = takeFinishedReply(m_signatureReply);
    if (!reply)
        return;
    // Deletion waits for the event loop, so the reply can still be read in the rest of this
    // method.
    reply->deleteLater();
    // A failed or oversized answer becomes an empty signature, which leaves a single place,
    // verify(), to decide.
    const QByteArray signature = reply->error() == QNetworkReply::NoError && glim_updater::fitsCap(reply, kMaxSignature)
                                     ? reply->readAll()
                                     : QByteArray();
    // Takes the body out of the member, so it cannot be paired with the signature of another feed.
    const QByteArray body = std::exchange(m_feedBody, QByteArray());
    if (!FeedSignature::verify(body, signature, FeedSignature::readKeys(m_keysFile))) {
        GLIM_ERROR(lcUpdater) << "feed signature refused" << m_feedBase << reply->errorString();
        nextFeedOrFail(tr("The update information could not be verified."));
        return;
    }
    readFeedBody(body, m_feedBase);
}

// Turns a verified feed into a decision: try the next address, report up to date, or go on to the
// release notes. The hash and length it stores are what the download and the installation later
// work with.
void AppUpdater::readFeedBody(const QByteArray& body, const QUrl& base)
{
    // Cleared first so that values from an earlier feed do not carry over to this one.
    m_expectedSha256.clear();
    m_expectedLength = 0;
    bool xmlError = false;
    const UpdateFeedItem item = readUpdateFeed(body, &xmlError);
    m_expectedSha256 = item.sha256;
    m_expectedLength = item.length;
    if (xmlError || !item.itemSeen) {
        nextFeedOrFail(tr("Failed to parse update XML."));
        return;
    }
    const QVersionNumber current = QVersionNumber::fromString(m_currentVersion);
    const QVersionNumber remote = QVersionNumber::fromString(item.version);
    m_newVersion = item.version;
    // The version is null when its text does not begin with a number.
    if (remote.isNull() || !glim_updater::isSecureUrl(item.packageUrl)) {
        GLIM_ERROR(lcUpdater) << "Invalid update metadata or download URL:" << item.version << item.packageUrl;
        nextFeedOrFail(tr("Failed to parse update XML."));
        return;
    }
    // Compares number by number, so 1.10 is newer than 1.9, which plain text order would get
    // wrong. A further segment counts as well: 1.2.0 is newer than 1.2. A running version that
    // cannot be read has no segments and is older than the feed's.
    if (QVersionNumber::compare(remote, current) > 0) {
        qCDebug(lcUpdater) << "[updater]"
                           << "onUpdateCheckFinished, cur" << m_currentVersion << "remote" << item.version;
        fetchReleaseNotesContent(base, item.version, item.notesUrl, item.packageUrl);
    } else {
        qCDebug(lcUpdater) << "[updater]"
                           << "onUpdateCheckFinished sigUpToDate, cur" << m_currentVersion << "remote" << item.version;
        emit sigUpToDate();
    }
}

// Missing notes do not hold back an update: without a usable link sigUpdateAvailable is emitted at
// once, with empty or substitute text, and otherwise it follows when the request ends.
void AppUpdater::fetchReleaseNotesContent(const QUrl& feedUrl, const QString& version, const QString& notesUrl,
                                          const QUrl& packageUrl)
{
    if (notesUrl.trimmed().isEmpty()) {
        qCDebug(lcUpdater) << "[updater]"
                           << "fetchReleaseNotesContent empty release notes URL, skipping fetch";
        emit sigUpdateAvailable(version, QString(), false, packageUrl);
        return;
    }
    // Judged by the ending of the link alone, and case-sensitive, so a link ending in HTML in
    // capitals counts as plain text.
    const bool isHtml = notesUrl.endsWith(QLatin1String("html"));
    qCDebug(lcUpdater) << "[updater]"
                       << "fetchReleaseNotesContent" << isHtml << notesUrl;
    const QUrl parsed(notesUrl, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        qCDebug(lcUpdater) << "[updater]"
                           << "fetchReleaseNotesContent Invalid release notes URL";
        emit sigUpdateAvailable(version, QStringLiteral("Invalid release notes URL"), false, packageUrl);
        return;
    }
    // A relative link is taken from the feed's place: notes.html for a feed in /glim/ becomes
    // /glim/notes.html. An absolute link stays as it is, hence the check on the resolved address.
    const QUrl resolved = feedUrl.resolved(parsed);
    qCDebug(lcUpdater) << "[updater]"
                       << "relnotes url resolved to" << resolved;
    if (!glim_updater::isSecureUrl(resolved)) {
        emit sigUpdateAvailable(version, QStringLiteral("Invalid release notes URL"), false, packageUrl);
        return;
    }
    dropReply(m_notesReply);
    QNetworkReply* reply = m_network->get(glim_updater::secureRequest(resolved));
    glim_updater::capReply(reply, kMaxReleaseNotesBytes);
    m_notesReply = reply;
    m_checkTimer->start(m_timeoutMs);
    // The reply is captured, so the handler does not depend on sender().
    connect(reply, &QNetworkReply::finished, this, [this, reply, version, isHtml, packageUrl, notesUrl] {
        onReleaseNotesFinished(reply, version, isHtml, packageUrl, notesUrl);
    });
}

void AppUpdater::onReleaseNotesFinished(QNetworkReply* reply, const QString& version, bool isHtml,
                                        const QUrl& packageUrl, const QString& notesUrl)
{
    m_checkTimer->stop();
    // Cleared only if it still points to this reply; a newer request must keep its pointer.
    if (m_notesReply.data() == reply)
        m_notesReply = nullptr;
    if (reply->error() != QNetworkReply::NoError || !glim_updater::fitsCap(reply, kMaxReleaseNotesBytes)) {
        GLIM_ERROR(lcUpdater) << reply->errorString() << notesUrl;
        // The update is still offered, with a short text in place of the notes.
        emit sigUpdateAvailable(version, QStringLiteral("Failed to fetch release notes"), isHtml, packageUrl);
    } else {
        emit sigUpdateAvailable(version, QString::fromUtf8(reply->readAll()), isHtml, packageUrl);
    }
    reply->deleteLater();
}

// Acts according to the request that is pending. By the time notes are requested the version has
// been accepted, so a timeout there costs only the notes, while a timeout on the feed or signature
// gives up the address.
void AppUpdater::onCheckTimeout()
{
    if (m_notesReply) {
        qCDebug(lcUpdater) << "[updater]"
                           << "fetchReleaseNotesContent timed out, aborting to fallback";
        // Left connected, unlike in dropReply(): the finished() signal from the abort runs
        // onReleaseNotesFinished(), which offers the update without its notes.
        m_notesReply->abort();
        return;
    }
    dropReply(m_checkReply);
    dropReply(m_signatureReply);
    m_feedBody.clear();
    nextFeedOrFail(tr("Update check timed out."));
}

void AppUpdater::finish()
{
    // Set at once because the deletion comes later; until then isRunning() and checkForUpdates()
    // would still take this object for an active check.
    m_finished = true;
    deleteLater();
}

// The common end for an updater with a window, whatever stage it has reached: stops the download,
// the timer and the requests before scheduling its own deletion. The button handlers that close
// the window leave this work to it.
void AppUpdater::onUiClosed()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "UpdateWnd closed";
    m_finished = true;
    m_download->abandon();
    m_checkTimer->stop();
    dropReply(m_checkReply);
    dropReply(m_notesReply);
    dropReply(m_signatureReply);
    deleteLater();
}

// With a visible window the updater stays alive until the user closes it; without one nobody
// would, so it ends itself.
void AppUpdater::onUpToDate()
{
    if (isUiVisible()) {
        m_ui->showUpToDate();
        return;
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "onUpToDate with no ui, deleting";
    finish();
}

// Follows the same rule as onUpToDate(), so a silent check that fails leaves just a log entry.
void AppUpdater::onErrorOccurred(const QString& message)
{
    if (isUiVisible()) {
        m_ui->showUpdateError(message);
        return;
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "onErrorOccurred with no ui, deleting";
    finish();
}

void AppUpdater::onUpdateAvailable(const QString& version, const QString& notes, bool isHtml, const QUrl& packageUrl)
{
    // A skipped version is suppressed only while the window is hidden. A user who asked for the
    // check with a window sees the version even if it was skipped before.
    if (!isUiVisible() && m_isVersionSkipped && m_isVersionSkipped(version)) {
        qCDebug(lcUpdater) << "[updater]"
                           << "user skipped version" << version;
        finish();
        return;
    }
    m_ui->showUpdateAvailable(version, notes, isHtml, packageUrl);
    // This is where a silent check first becomes visible.
    if (!m_ui->isVisible())
        m_ui->show();
}

void AppUpdater::onSkipClicked()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "sigSkipClicked";
    if (m_saveSkippedVersion)
        m_saveSkippedVersion(m_newVersion);
    else
        GLIM_ERROR(lcUpdater) << "no writer for the skipped version";
    if (m_ui)
        m_ui->close();
}

void AppUpdater::onRemindClicked()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "sigRemindClicked";
    if (m_ui)
        m_ui->close();
}

void AppUpdater::onCancelClicked()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "sigCancelClicked";
    // Requests are stopped before the window closes, so a late answer cannot change what it shows.
    m_checkTimer->stop();
    dropReply(m_checkReply);
    dropReply(m_notesReply);
    dropReply(m_signatureReply);
    m_download->cancel();
    if (m_ui)
        m_ui->close();
}

void AppUpdater::onDownloadClicked()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "sigDownloadClicked";
    // A portable copy is not updated in place: the user gets the download page and the check ends
    // with the window.
    if (isPortableMode()) {
        UpdateWnd::openLink(downloadPage());
        if (m_ui)
            m_ui->close();
        return;
    }
    if (!m_ui)
        return;
    // The window changes first, so that an error reported right at the start of the download is
    // not covered by the progress view.
    m_ui->showDownloading();
    // The expected values must be in place before the download begins. They come from the verified
    // feed, not from the download server.
    m_download->setExpected(m_newVersion, m_expectedSha256, m_expectedLength);
    m_download->setBaseFolder(m_downloadDir);
    m_download->begin(m_ui->packageUrl());
}

// Uses the same preparation as onDownloadClicked(), but for an address given by the caller and
// without touching the window.
void AppUpdater::performDownload(const QUrl& url)
{
    m_download->setExpected(m_newVersion, m_expectedSha256, m_expectedLength);
    m_download->setBaseFolder(m_downloadDir);
    m_download->performDownload(url);
}

void AppUpdater::onInstallManualClicked()
{
    const bool opened = UpdateWnd::openLink(downloadPage());
    qCDebug(lcUpdater) << "[updater]"
                       << "sigInstallManualClicked" << opened;
    // If the page could not be opened, the window stays, so the user can still choose something
    // else.
    if (opened && m_ui)
        m_ui->close();
}

void AppUpdater::installUpdate()
{
    // The file is looked up again because time may have passed since the download and it may have
    // been removed.
    if (m_packagePath.isEmpty() || !QFileInfo(m_packagePath).isFile()) {
        GLIM_ERROR(lcUpdater) << m_packagePath;
        if (m_ui)
            m_ui->showUpdateError(tr("Internal Error"));
        return;
    }
    // A feed item without a hash stops here, before anything is unpacked.
    if (m_expectedSha256.isEmpty()) {
        GLIM_ERROR(lcUpdater) << "Installer SHA256 mismatch before execution:" << m_packagePath;
        if (m_ui)
            m_ui->showUpdateError(tr("Download verification failed."));
        return;
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "sigInstallClicked" << m_packagePath;
    // Unpacked next to the package, in the same private folder.
    m_handOff->unpack(m_packagePath, m_expectedSha256, QFileInfo(m_packagePath).absolutePath());
}

void AppUpdater::onUnpacked(const QString& folder)
{
    // Sent before the setup starts, so that the request precedes any file the setup replaces.
    UpdateHandOff::requestViewersExit();
    if (!UpdateHandOff::startSetup(folder)) {
        if (m_ui)
            m_ui->showUpdateError(tr("Failed to run setup file."));
        return;
    }
    // Queued with the application as context: this slot returns first, and the exit still happens
    // if the updater is deleted in the meantime.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

bool isCheckedOnce()
{
    return AppUpdater::isCheckedOnce();
}

// Builds one feed address per usable host, in the order given, which is also the order in which
// they are tried. Unusable entries are left out, so the result can be empty, a case performCheck()
// reports on its own.
QStringList updateFeedUrls(const QStringList& hosts, bool zhCN)
{
    const QString path = zhCN ? QStringLiteral("/glim/updates_cn.xml") : QStringLiteral("/glim/updates.xml");
    QStringList feeds;
    for (const QString& h : hosts) {
        const QString host = h.trimmed();
        if (host.isEmpty())
            continue;
        QUrl url(host, QUrl::StrictMode);
        // Accepts plain https addresses with a host and an optional path; a query, a fragment or
        // login data rules an entry out.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery() ||
            url.hasFragment() || !url.userInfo().isEmpty()) {
            qCDebug(lcUpdater) << "[updater]"
                               << "update host refused" << host;
            continue;
        }
        QString prefix = url.path();
        // Avoids a double slash, as the appended path starts with one: /mirror/ becomes /mirror
        // and then /mirror/glim/updates.xml.
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        url.setPath(prefix + path);
        feeds << url.toString();
    }
    return feeds;
}

#pragma once
// The window in which the updater talks to the user: checking, downloading, the offer of a new version with its
// release notes, and a result page (up to date, error, ready to install). It decides nothing itself: its owner picks
// the page and reacts to its signals.

#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;

class UpdateWnd : public QWidget {
    Q_OBJECT
public:
    enum Page { CheckingPage = 0, DownloadingPage = 1, AvailablePage = 2, ResultPage = 3 };

    explicit UpdateWnd(QWidget* parent = nullptr);
    ~UpdateWnd() override;

    void showChecking();
    void showDownloading();
    void showUpdateAvailable(const QString& version, const QString& notes, bool notesAreHtml, const QUrl& packageUrl);
    void showUpToDate();
    void showUpdateError(const QString& message);
    void showReadyToInstall();

    void updateProgress(qint64 bytesReceived, qint64 bytesTotal);
    void updateDPR(double ratio);
    void setCurrentVersion(const QString& version) { m_currentVersion = version; }
    QUrl packageUrl() const { return m_packageUrl; }
    // Whether the offer page shows Install Update and the error page Install Manually: each is off when the build has
    // no way to offer it (no download page to send the user to).
    void setInstallOffered(bool installUpdate, bool installManually);

    // Only http(s) links leave for the browser; anything else is refused. True when the link was opened.
    static bool openLink(const QUrl& url);
    static bool isOpenableLink(const QUrl& url);
    bool isResultButtonShown(int which) const; // 0 install, 1 install manually, 2 close

    int currentPage() const;
    QSize pageBaseSize() const;
    double ratio() const { return m_ratio; }
    QString messageText() const;
    QString headlineText() const;
    QString notesText() const;
    QString downloadText() const;
    int downloadValue() const;
    bool isDownloadBusy() const;

signals:
    void sigClosed();
    void sigSkipClicked();
    void sigRemindClicked();
    void sigCancelClicked();
    void sigDownloadClicked();
    void sigInstallClicked();
    void sigInstallManualClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A move to another screen or a change of the screen's ratio rebuilds the layout for the new ratio.
    bool event(QEvent* event) override;

private:
    void switchPage(QWidget* page, const QSize& baseSize);
    void showResult(const QString& title, const QString& detailHtml);
    QSize resultBaseSize() const;
    void scheduleRatioCheck();
    void centreOnScreen();
    QSize scaled(const QSize& base) const;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_checkingPage = nullptr;
    QLabel* m_checkingLabel = nullptr;
    QProgressBar* m_checkingBar = nullptr;
    QPushButton* m_checkingCancel = nullptr;
    QWidget* m_downloadingPage = nullptr;
    QLabel* m_downloadLabel = nullptr;
    QProgressBar* m_downloadBar = nullptr;
    QPushButton* m_downloadCancel = nullptr;
    QWidget* m_availablePage = nullptr;
    QLabel* m_headline = nullptr;
    QTextBrowser* m_notes = nullptr;
    QPushButton* m_installUpdate = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_remind = nullptr;
    QWidget* m_resultPage = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_installManually = nullptr;
    QUrl m_packageUrl;
    QString m_currentVersion;
    QPropertyAnimation* m_animation = nullptr;
    double m_ratio = 1.0;
    bool m_manualOffered = true;
    bool m_placed = false;
    QTimer* m_ratioTimer = nullptr;
};

#pragma once

// The remark row of the information panel: reads and edits the remark of the file the panel describes. Edits are
// saved on Ctrl+Enter, on focus loss, when the panel moves on and when the row goes; a failed save stays as a draft
// that later commits try again.

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class RemarkTextEdit;

struct RemarkDraft {
    QString path;
    QString text;
    int failures = 0;
};

class DirRemarkRow : public QWidget {
    Q_OBJECT

public:
    explicit DirRemarkRow(QWidget* parent = nullptr);
    ~DirRemarkRow() override;

    void setPath(const QString& path, bool enabled);
    void commitRemark();
    void updateDPR(double ratio);
    void updateTheme(int theme);

    // Made with the first remark shown: its document lays out text in the editor's font, which a listing's first
    // frame would otherwise wait for while the panel is out of sight.
    RemarkTextEdit* editor();
    QString statusText() const;
    bool statusIsErrorShown() const { return statusIsError; }
    const QList<RemarkDraft>& pendingDrafts() const { return drafts; }
    QString shownPath() const { return path; }

private:
    bool retryDrafts();
    void removeDraft(const QString& p);
    int draftIndex(const QString& p) const;
    void showSavedNotice();
    void onNoticeTimeout();
    void setStatus(bool isError, const QString& text);

    double ratio = 1.0;
    QLabel* title = nullptr;
    RemarkTextEdit* textEdit = nullptr;
    QLabel* hint = nullptr;
    QString path;
    QString savedText;
    QString savedNotice;
    QList<RemarkDraft> drafts;
    bool statusIsError = false;
    QTimer noticeTimer;
};

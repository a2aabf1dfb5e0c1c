/*
 * Keeps the remark in the editor in step with the one stored for the file, and holds on to text
 * whose write failed. Edits end in commitRemark(), which first retries older drafts and then
 * writes the current text if it differs from savedText. setPath() commits before it switches, so
 * path, savedText and the editor's text describe the same file. The hint label shows either an
 * error or a saved notice, which noticeTimer takes away.
 */
#include "viewers/dirs/dirremarkrow.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/remarktextedit.h"
#include "uikit/widgets/scalebydpr.h"
#include "viewers/dirs/dirpaths.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/remarkstate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

DirRemarkRow::DirRemarkRow(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DirRemarkRow"));
    resize(400, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("label_remark_title"));
    hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("label_remark_hint"));
    layout->addWidget(title);
    layout->addWidget(hint);
    title->setText(QCoreApplication::translate("FilePropertyController", "Remarks & Notes"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    noticeTimer.setSingleShot(true);
    noticeTimer.setInterval(1500);
    connect(&noticeTimer, &QTimer::timeout, this, &DirRemarkRow::onNoticeTimeout);
}

DirRemarkRow::~DirRemarkRow()
{
    // Signals of the editor are not wanted while the row is being torn down.
    if (textEdit)
        textEdit->blockSignals(true);
    // The editor is a child widget, deleted by the base destructor after this body, so its text
    // can still be read here.
    commitRemark();
}

RemarkTextEdit* DirRemarkRow::editor()
{
    if (textEdit)
        return textEdit;
    textEdit = new RemarkTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit_remark"));
    // Index 1 puts the editor between the title at 0 and the hint, which moves down to 2.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, textEdit);
    textEdit->updateDPR(ratio);
    connect(textEdit, &RemarkTextEdit::sigCommitRequested, this, &DirRemarkRow::commitRemark);
    connect(textEdit, &RemarkTextEdit::sigFocusLost, this, &DirRemarkRow::commitRemark);
    return textEdit;
}

QString DirRemarkRow::statusText() const
{
    return hint->isHidden() ? QString() : hint->text();
}

int DirRemarkRow::draftIndex(const QString& p) const
{
    for (int i = 0; i < drafts.size(); ++i) {
        if (sameDirPath(drafts.at(i).path, p))
            return i;
    }
    return -1;
}

void DirRemarkRow::removeDraft(const QString& p)
{
    const int i = draftIndex(p);
    if (i >= 0)
        drafts.removeAt(i);
}

void DirRemarkRow::setPath(const QString& newPath, bool enabled)
{
    // Must come first: the old edit can only be saved while path and the editor still belong to
    // the old file.
    commitRemark();
    const RemarkRowState state = readRemarkState(newPath, enabled);
    if (!state.visible) {
        hide();
        path.clear();
        savedText.clear();
        savedNotice.clear();
        return;
    }
    show();
    path = newPath;
    savedText = state.text;
    const int d = draftIndex(newPath);
    RemarkTextEdit* edit = editor();
    const bool blocked = edit->blockSignals(true);
    // A draft wins over the stored text. savedText keeps the stored one, so the two differ and the
    // next commit tries the draft again.
    edit->setPlainText(d >= 0 ? drafts.at(d).text : state.text);
    edit->blockSignals(blocked);
    edit->setReadOnly(state.readOnly);
    edit->adjustHeight();
    // A notice still pending from the file just left is shown again for a full interval. With
    // drafts left and no notice, the status stays as it is, so an error remains in sight.
    if (!savedNotice.isEmpty()) {
        showSavedNotice();
        savedNotice.clear();
    } else if (drafts.isEmpty()) {
        setStatus(false, QString());
    }
}

void DirRemarkRow::commitRemark()
{
    const bool allSaved = retryDrafts();
    if (path.isEmpty() || !textEdit)
        return;
    const QString text = textEdit->toPlainText();
    // Text equal to what is stored needs no write, and a draft left from an earlier failure is out
    // of date.
    if (text == savedText) {
        removeDraft(path);
        return;
    }
    const QString error = writeRemarkText(path, text);
    if (error.isEmpty()) {
        savedText = text;
        removeDraft(path);
        // The notice is only for text that isn't blank, and only if no older draft failed;
        // otherwise it would cover the error retryDrafts() has just shown.
        savedNotice = allSaved && !text.trimmed().isEmpty() ? text : QString();
        if (savedNotice.isEmpty()) {
            noticeTimer.stop();
            if (allSaved)
                setStatus(false, QString());
        } else {
            showSavedNotice();
        }
        return;
    }
    noticeTimer.stop();
    savedNotice.clear();
    setStatus(true, error);
    // One draft for a file: a further failure replaces its text instead of adding a second entry.
    const int d = draftIndex(path);
    if (d >= 0)
        drafts[d].text = text;
    else
        drafts.append({path, text, 0});
}

bool DirRemarkRow::retryDrafts()
{
    QString error;
    // Runs backwards, so that removing entry i shifts only entries already visited.
    for (int i = int(drafts.size()) - 1; i >= 0; --i) {
        RemarkDraft& draft = drafts[i];
        // The shown file is left to commitRemark(), which has its newest text in the editor.
        if (!path.isEmpty() && sameDirPath(draft.path, path))
            continue;
        if (QFileInfo::exists(draft.path)) {
            const QString e = writeRemarkText(draft.path, draft.text);
            if (e.isEmpty())
                drafts.removeAt(i);
            else
                error = e;
        } else {
            error = QCoreApplication::translate("DirRemarkRow", "File no longer exists: %1")
                        .arg(QFileInfo(draft.path).fileName());
            // Only a missing file counts towards giving up: the fifth try brings failures to 5 and
            // drops the draft. A draft whose file exists but can't be written is kept.
            if (++draft.failures > 4)
                drafts.removeAt(i);
        }
    }
    if (error.isEmpty())
        return true;
    noticeTimer.stop();
    setStatus(true, error);
    return false;
}

void DirRemarkRow::showSavedNotice()
{
    if (path.isEmpty() || savedNotice.isEmpty())
        return;
    setStatus(false, trDirViewer("✓ Saved"));
    noticeTimer.start();
}

void DirRemarkRow::onNoticeTimeout()
{
    savedNotice.clear();
    if (drafts.isEmpty())
        setStatus(false, QString());
}

void DirRemarkRow::setStatus(bool isError, const QString& text)
{
    statusIsError = isError;
    hint->setText(text);
    hint->setVisible(!text.isEmpty());
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(isError ? 68 : 4));
    hint->setPalette(pal);
}

void DirRemarkRow::updateTheme(int)
{
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(4));
    title->setPalette(pal);
    // Setting the same status again takes its colour from the new theme.
    setStatus(statusIsError, hint->text());
}

void DirRemarkRow::updateDPR(double dpr)
{
    ratio = dpr;
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(scaleByDpr(8, ratio));
    QFont bold = font();
    bold.setBold(true);
    title->setFont(bold);
    if (textEdit)
        textEdit->updateDPR(ratio);
    QFont small = font();
    small.setPixelSize(scaleByDpr(12, ratio));
    hint->setFont(small);
}

/*
 * Runs queued installations one after another and shows their log and progress. startInstall()
 * only queues a request; updateTaskView() starts the first one if no task is running, and the
 * task's signals then drive the page. The running request stays at its place in the queue until
 * endTask() removes it and starts the next. The three closing handlers share a pattern: forget the
 * task, reset the controls, write the log, then call endTask(), which relies on being reached from
 * the task's signal.
 */
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndpluginsinstall.h"

#include "plugins/manifestrules.h"
#include "settings/plugininstalldir.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace {

const QString kSeparator = QStringLiteral("\n\n\n\n\n");

// Rounds where a plain int() would cut off: 6 * 1.25 = 7.5 gives 8, not 7.
int nearest(double v)
{
    return int(std::lround(v));
}

// Escapes the text, so a quoted name cannot add tags. The wrapper must keep the form
// isTaskMarkup() accepts, or appendLine() would show the tags as text.
QString heading(const QString& text)
{
    return QStringLiteral("<h4>%1</h4>").arg(text.toHtmlEscaped());
}

} // namespace

SettingsWndPluginsInstall::SettingsWndPluginsInstall(QWidget* parent)
    : QWidget(parent), ui(new Ui::SettingsWndPluginsInstall)
{
    ui->setupUi(this);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin.install]" << this;
}

SettingsWndPluginsInstall::~SettingsWndPluginsInstall()
{
    delete ui;
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin.install]"
                           << "~" << this;
}

// Also true between queuing a request and starting it.
bool SettingsWndPluginsInstall::isBusy() const
{
    return m_task || !m_queue.isEmpty();
}

// Decides whether a log line may be rendered as HTML: one h4 or red span around the whole line,
// with no angle bracket inside. "<h4>Hi</h4>" has 11 characters, so the inner part is 2 long and
// passes; "<h4><b>x</b></h4>" is refused and shown literally.
bool SettingsWndPluginsInstall::isTaskMarkup(const QString& line)
{
    static const QLatin1String redOpen("<span style='color:red;'>");
    QStringView inner;
    if (line.startsWith(QLatin1String("<h4>")) && line.endsWith(QLatin1String("</h4>")))
        inner = QStringView(line).mid(4, line.size() - 9);
    else if (line.startsWith(redOpen) && line.endsWith(QLatin1String("</span>")))
        inner = QStringView(line).mid(redOpen.size(), line.size() - redOpen.size() - 7);
    else
        return false;
    // The task escapes what it quotes, so its markup never holds a tag inside.
    return !inner.contains(QLatin1Char('<')) && !inner.contains(QLatin1Char('>'));
}

// Maps a stage's own percentage to the whole installation. The download fills 5 to 85: 50 gives 5
// + 40 = 45, and a negative value (size unknown) stays at 5. Unzip and add are fixed steps whose
// own percentages are ignored; the bar reaches 100 in onFinished().
int SettingsWndPluginsInstall::overallPercent(plugin_install::Stage stage, int percent)
{
    switch (stage) {
    case plugin_install::Validate:
        return 5;
    case plugin_install::Download:
        return percent >= 0 ? 5 + int(percent * 0.8) : 5;
    case plugin_install::Unzip:
        return 90;
    case plugin_install::Add:
        return 95;
    }
    return 0;
}

void SettingsWndPluginsInstall::init()
{
    layout()->setContentsMargins(0, 0, 16, 0);
    for (QLayout* l : {static_cast<QLayout*>(ui->gridLayout_6), static_cast<QLayout*>(ui->gridLayout_3),
                       static_cast<QLayout*>(ui->gridLayout_5), static_cast<QLayout*>(ui->gridLayout)})
        l->setContentsMargins(0, 0, 0, 0);
    ui->label_idle->setText(
        pluginTr("Packages can provide Viewers, Controls, or Properties. No tasks are currently running."));
    ui->pushButton_idle_goto->setText(pluginTr("Explore available plugins"));
    connect(ui->pushButton_idle_goto, &QPushButton::clicked, this, &SettingsWndPluginsInstall::sigGotoAvailTab);
    // Titles quote request names: never rendered as markup.
    ui->label_group_title_task->setTextFormat(Qt::PlainText);
    ui->label_group_title_task->setText(pluginTr("Installing"));
    // The bar is made only when the form has a box layout here, which is why m_progress is tested
    // wherever it is used.
    if (auto* row = qobject_cast<QBoxLayout*>(ui->widget_progress->layout())) {
        row->setSpacing(6);
        row->setContentsMargins(0, 0, 0, 0);
        m_progress = new QProgressBar(ui->widget_progress);
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->setTextVisible(false);
        m_progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->insertWidget(0, m_progress, 0);
    }
    // One character of the icon font, which updateDPR() sets on the button.
    ui->pushButton_cancel->setText(QString(QChar(0xE92D)));
    ui->pushButton_cancel->setToolTip(pluginTr("Cancel"));
    ui->pushButton_cancel->setProperty("btn_no_bg", true);
    ui->pushButton_cancel->hide();
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &SettingsWndPluginsInstall::onCancelClicked);
    ui->textBrowser->setReadOnly(true);
    ui->textBrowser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Links are opened here, and only http(s) ones.
    ui->textBrowser->setOpenLinks(false);
    ui->textBrowser->setOpenExternalLinks(false);
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &SettingsWndPluginsInstall::onAnchorClicked);
    ui->textBrowser->setPlaceholderText(pluginTr("No tasks are running"));
    ui->stackedWidget->setCurrentWidget(ui->page_idle);
}

// The log can hold text from outside the program, so links with other schemes, such as file:, are
// ignored.
void SettingsWndPluginsInstall::onAnchorClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

// Computes the sizes from their unscaled values, so repeated calls do not add up. At r = 1.5 the
// right margin is 24 and the icon font int(16.5) = 16 pixels.
void SettingsWndPluginsInstall::updateDPR(double r)
{
    layout()->setContentsMargins(0, 0, nearest(16 * r), 0);
    ui->widget_progress_grp->setFixedHeight(int(30 * r));
    ui->gridLayout_5->setSpacing(int(30 * r));
    QFont title = QApplication::font();
    title.setPixelSize(int(13 * r));
    title.setWeight(QFont::Weight(700));
    ui->label_group_title_task->setFont(title);
    ui->label_group_title_task->setFixedHeight(int(30 * r));
    ui->widget_progress->setFixedHeight(int(18 * r));
    ui->widget_progress->layout()->setSpacing(nearest(6 * r));
    if (m_progress)
        m_progress->setFixedHeight(int(18 * r));
    ui->pushButton_cancel->setFont(app_theme::iconFont(int(11 * r)));
    ui->pushButton_cancel->setFixedSize(int(18 * r), int(18 * r));
    QFont idle = QApplication::font();
    idle.setPixelSize(int(14 * r));
    ui->label_idle->setFont(idle);
    // One line where the column has room for it, wrapped where not: the whole sentence is wider than the settings
    // dialog's page column, and a fixed one-line width pushed it past the dialog's edge.
    ui->label_idle->setWordWrap(true);
    ui->label_idle->setAlignment(Qt::AlignCenter);
    ui->label_idle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ui->label_idle->setMinimumSize(int(160 * r), int(30 * r));
    // The width is capped at that of the text, while the height is left free for wrapped lines.
    ui->label_idle->setMaximumSize(int(buttonTextWidth(ui->label_idle, r)), QWIDGETSIZE_MAX);
    ui->horizontalLayout->setStretchFactor(ui->label_idle, 1);
    ui->pushButton_idle_goto->setFont(idle);
    ui->pushButton_idle_goto->setFixedSize(int(buttonTextWidth(ui->pushButton_idle_goto, r)), int(30 * r));
}

void SettingsWndPluginsInstall::updateTheme(int)
{
    ui->textBrowser->verticalScrollBar()->setProperty("theme_background_color", QColor(Qt::transparent));
}

// Without digest and size, which suits a local archive; a download needs the digest.
void SettingsWndPluginsInstall::startInstall(const QString& name, const QString& ext, const QString& url_dl)
{
    startInstall(PluginInstallRequest{name, ext, url_dl, QString(), 0});
}

// Only queues; updateTaskView() has to be called to start it. A request with an address already in
// the queue is dropped, even under another name, and that includes the running one, which stays
// queued until it ends.
void SettingsWndPluginsInstall::startInstall(const PluginInstallRequest& request)
{
    for (const PluginInstallRequest& r : std::as_const(m_queue)) {
        if (r.url_dl == request.url_dl) {
            qCDebug(lcSettingsDlg) << "[settings_dlg][plugin.install]"
                                   << "adding existing task" << request.name;
            return;
        }
    }
    m_queue.append(request);
}

// Returns true when a task is running or has just been started, false when the queue is empty and
// the idle page is shown.
bool SettingsWndPluginsInstall::updateTaskView()
{
    if (m_queue.isEmpty()) {
        ui->stackedWidget->setCurrentWidget(ui->page_idle);
        return false;
    }
    if (m_task)
        return true; // one at a time: the next starts when this one ends
    ui->stackedWidget->setCurrentWidget(ui->page_install);
    if (m_progress) {
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
    }
    ui->pushButton_cancel->show();
    ui->pushButton_cancel->setEnabled(true);
    // Forgets the previous task's percentage line, so that its text is not overwritten.
    m_progressLine = -1;
    runTask(m_queue.first(), pluginInstallDir());
    return true;
}

void SettingsWndPluginsInstall::runTask(const PluginInstallRequest& request, const QString& folder)
{
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin.install]"
                           << "installing" << request.name << folder;
    ui->label_group_title_task->setText(pluginTr("Installing") + QStringLiteral(": ") + request.name);
    ui->pushButton_cancel->show();
    ui->pushButton_cancel->setEnabled(true);
    if (m_progress) {
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
    }
    // Kept apart from the queue because the closing title and endTask() need it after m_task has
    // been cleared.
    m_running = request;
    auto* task = new PluginInstallerTask(request, folder, this);
    task->setSevenZipProgram(m_sevenZipProgram);
    m_task = task;
    // Must be direct: the receiver answers through the accepted reference, and the task reads it
    // as soon as the emit returns.
    connect(task, &PluginInstallerTask::sigPrepared, this, &SettingsWndPluginsInstall::sigPrepared,
            Qt::DirectConnection);
    connect(task, &PluginInstallerTask::sigAddLine, this, &SettingsWndPluginsInstall::onAddLine);
    connect(task, &PluginInstallerTask::sigProgress, this, &SettingsWndPluginsInstall::onProgress);
    connect(task, &PluginInstallerTask::sigFinished, this, &SettingsWndPluginsInstall::onFinished);
    connect(task, &PluginInstallerTask::sigError, this, &SettingsWndPluginsInstall::onError);
    connect(task, &PluginInstallerTask::sigCancelled, this, &SettingsWndPluginsInstall::onCancelled);
    // Last, so that an error raised at once already finds its handler connected.
    task->start();
}

void SettingsWndPluginsInstall::cancelTask()
{
    onCancelClicked();
}

// The task stays in m_task until it reports its end; the disabled button keeps a second click from
// repeating the request meanwhile.
void SettingsWndPluginsInstall::onCancelClicked()
{
    if (!m_task)
        return;
    ui->pushButton_cancel->setEnabled(false);
    m_task->cancel();
}

// Markup made by the task goes through append(), which renders HTML; other lines are inserted as
// text, so tags in them show literally.
void SettingsWndPluginsInstall::appendLine(const QString& line)
{
    QTextEdit* log = ui->textBrowser;
    if (isTaskMarkup(line)) {
        log->append(line);
        return;
    }
    // Plain text in a block of its own, whatever it holds.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is needed only when there is text already, or the log would begin with an empty
    // line. Both branches reset the format, so that a heading's or red line's style does not carry
    // over.
    if (!log->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    else
        cursor.setCharFormat(QTextCharFormat());
    cursor.insertText(line);
}

// Keeps a running percentage on one line. The first line with a percent sign is appended and its
// block remembered; later ones replace that block's text, even when other lines have followed it.
void SettingsWndPluginsInstall::onAddLine(const QString& line)
{
    const bool percentLine = line.contains(QLatin1Char('%'));
    QTextDocument* doc = ui->textBrowser->document();
    if (m_progressLine != -1 && percentLine) {
        const QTextBlock block = doc->findBlockByNumber(m_progressLine);
        if (block.isValid()) {
            QTextCursor cursor(block);
            // Selects the block's text without its line end, so that insertText() replaces the
            // text and the block numbers stay as they are.
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(line);
            return;
        }
    }
    appendLine(line);
    if (percentLine)
        m_progressLine = doc->blockCount() - 1;
}

void SettingsWndPluginsInstall::onProgress(plugin_install::Stage stage, int percent)
{
    const int overall = overallPercent(stage, percent);
    if (m_progress) {
        // A negative percentage means the amount is unknown: the range 0 to 0 turns the bar into a
        // busy indicator. The signal still carries the overall value.
        if (percent < 0) {
            m_progress->setRange(0, 0);
        } else {
            m_progress->setRange(0, 100);
            m_progress->setValue(overall);
        }
    }
    emit sigInstallProgress(overall);
}

// Takes the untranslated word, as pluginTr() does the lookup, and reads m_running, so it must run
// before endTask() clears that.
void SettingsWndPluginsInstall::endTitle(const char* word)
{
    ui->label_group_title_task->setText(pluginTr(word) + QStringLiteral(": ") + m_running.name);
}

void SettingsWndPluginsInstall::onFinished(const QList<plugin_install::JsonParseRet>& parsed)
{
    // Drops the pointer, not the object: the task is still emitting and is deleted later by
    // endTask(). Unless it is cleared, updateTaskView() would not start the next request.
    m_task.clear();
    ui->pushButton_cancel->hide();
    // An empty list counts as a failure, although the task reported no error.
    if (parsed.isEmpty()) {
        emit sigFailed(pluginTr("Failed to install plugin."));
        endTitle("Failed");
        if (m_progress) {
            m_progress->setRange(0, 100);
            m_progress->setValue(0);
        }
        appendLine(heading(pluginTr("😥 Failed to install plugin.")));
        appendLine(kSeparator);
        endTask();
        return;
    }
    if (m_progress) {
        m_progress->setRange(0, 100);
        m_progress->setValue(100);
    }
    QStringList parts;
    // Name "Foo" and version "1.2" become "Foo-1.2"; several packages are joined with spaces.
    for (const plugin_install::JsonParseRet& r : parsed)
        parts << r.data.value(QStringLiteral("name")).toString() + QLatin1Char('-') +
                     r.data.value(QStringLiteral("version")).toString();
    const QString summary = parts.join(QLatin1Char(' '));
    ui->label_group_title_task->setText(pluginTr("Complete") + QStringLiteral(": ") + summary);
    appendLine(pluginTr("Save settings to activate the plugin."));
    appendLine(QString());
    appendLine(heading(pluginTr("🎉 %1 is installed.").arg(summary)));
    appendLine(kSeparator);
    endTask();
}

void SettingsWndPluginsInstall::onError(const QString& message)
{
    QString text = message;
    // Without a message the last line of the log serves as the reason, so this must run before the
    // failure heading is appended. For "a\nb" it gives "b"; without a line break lastIndexOf()
    // returns -1 and the whole text is taken.
    if (text.isEmpty()) {
        const QString plain = ui->textBrowser->document()->toPlainText().trimmed();
        text = plain.mid(plain.lastIndexOf(QLatin1Char('\n')) + 1);
    }
    emit sigFailed(text.isEmpty() ? pluginTr("Failed to install plugin.") : text);
    m_task.clear();
    ui->pushButton_cancel->hide();
    if (m_progress) {
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
    }
    endTitle("Failed");
    appendLine(heading(pluginTr("😥 Failed to install plugin.")));
    appendLine(kSeparator);
    endTask();
}

void SettingsWndPluginsInstall::onCancelled()
{
    m_task.clear();
    ui->pushButton_cancel->hide();
    // Undoes the disabling in onCancelClicked(). A cancel ends without sigFailed, as it is no
    // failure.
    ui->pushButton_cancel->setEnabled(true);
    if (m_progress) {
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
    }
    endTitle("Cancelled");
    appendLine(kSeparator);
    endTask();
}

// Must be called from a handler of the task's signal, since sender() is how it finds the task.
// deleteLater() is needed because that task is still emitting.
void SettingsWndPluginsInstall::endTask()
{
    if (auto* task = qobject_cast<PluginInstallerTask*>(sender()))
        task->deleteLater();
    // The request that ended, wherever it stands in the queue.
    for (int i = 0; i < m_queue.size(); ++i) {
        // Matched by address, which startInstall() keeps unique in the queue. Once it is removed,
        // the same package can be queued again.
        if (m_queue.at(i).url_dl == m_running.url_dl) {
            m_queue.removeAt(i);
            break;
        }
    }
    // Cleared only after the search above, which compares against it.
    m_running = PluginInstallRequest();
    m_progressLine = -1;
    // Minus one tells listeners that this installation is over; the next one, if there is one,
    // starts below and reports its own progress.
    emit sigInstallProgress(-1);
    // With an empty queue the view is left alone, so the finished log stays on screen instead of
    // the idle page.
    if (!m_queue.isEmpty())
        updateTaskView();
}

// The Types page and the real Glim over one settings folder: the page, driven here, switches Text off, then on again
// with "log" among the disabled types; each time Glim, started on that folder, previews a .txt and then a .log
// selected in a fake file manager, in the property view or the text viewer as the saved settings say.
#include "glimrun.h"
#include "support/fakeprocess.h"
#include "support/xwindows.h"

#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

namespace {

QString makeFile(const QString& name)
{
    const QString path = QDir::homePath() + QStringLiteral("/typedocs/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("line one\nline two\n");
    return path;
}

// Saves the page's state to the files, as the dialog does on confirm.
void saveAndFlush(SettingsWndFileType& page)
{
    page.save();
    SettingsHelper* s = SettingsHelper::instance();
    s->mainStore()->sync();
    if (s->userStore())
        s->userStore()->sync();
}

} // namespace

class TestTypesPageAcrossProcesses : public QObject {
    Q_OBJECT

    // The viewer Glim made for each path, read from its log: "TextViewer" or "UnknownViewer".
    static QString viewerFor(const QString& logText)
    {
        const qsizetype at = logText.lastIndexOf(QStringLiteral("createViewerWnd"));
        if (at < 0)
            return {};
        const QString line = logText.mid(at, logText.indexOf(QLatin1Char('\n'), at) - at);
        for (const char* name : {"TextViewer", "UnknownViewer"}) {
            if (line.contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        }
        return line;
    }

    // Starts Glim, previews txt then log from the fake file manager, and returns the two viewers.
    QStringList previewBoth(const QString& txt, const QString& log)
    {
        GlimRun glim;
        if (!glim.start())
            return {QStringLiteral("no start: ") + glim.log().right(2000)};
        QStringList viewers;
        FakeProcess fm;
        if (!fm.start(QStringLiteral("explorerfake"), {QStringLiteral("--select"), txt}) ||
            !fm.command(QStringLiteral("focus")) || !waitForFocus(fm.pid()))
            return {QStringLiteral("no file manager")};
        qsizetype mark = glim.logSize();
        if (!glim.typeTriggerUntilVisible(true) ||
            !glim.waitForLog(QStringLiteral("createViewerWnd"), 20000, mark))
            return {QStringLiteral("no preview: ") + glim.logSince(mark).right(2000)};
        viewers << viewerFor(glim.logSince(mark));
        mark = glim.logSize();
        fm.command(QStringLiteral("select ") + log);
        if (!glim.waitForLog(QStringLiteral("createViewerWnd"), 20000, mark))
            return viewers << QStringLiteral("no follow: ") + glim.logSince(mark).right(2000);
        viewers << viewerFor(glim.logSince(mark));
        glim.quit();
        return viewers;
    }

private slots:
    void initTestCase()
    {
        // The settings folder is named after the program; this process edits Glim's.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
    }

    void textSwitchAndDisabledTypes()
    {
        const QString txt = makeFile(QStringLiteral("notes.txt"));
        const QString log = makeFile(QStringLiteral("run.log"));

        {
            SettingsWndFileType page;
            page.init(1.0);
            QVERIFY(page.form()->checkBox_enable_text->isChecked());
            page.form()->checkBox_enable_text->click();
            saveAndFlush(page);
        }
        QCOMPARE(previewBoth(txt, log), (QStringList{"UnknownViewer", "UnknownViewer"}));

        {
            SettingsWndFileType page;
            page.init(1.0);
            QVERIFY(!page.form()->checkBox_enable_text->isChecked());
            page.form()->checkBox_enable_text->click();
            page.disabledTypesEditor()->inputLine()->setText(QStringLiteral("log"));
            saveAndFlush(page);
        }
        QCOMPARE(previewBoth(txt, log), (QStringList{"TextViewer", "UnknownViewer"}));
    }
};

GLIM_TEST_CLASS(TestTypesPageAcrossProcesses)
#include "tst_typespage.moc"

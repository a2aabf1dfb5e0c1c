#pragma once
// What the main window's tests with stand-in viewers share: the window shown as a top-level, viewers that fail or
// refuse a file, and the base of the test classes, which registers the stand-ins and makes the files they load.
#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "testviewer.h"
#include "uikit/widgets/loadingwnd.h"
#include "windows/mainwnd.h"
#include "windows/wndoptions.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace mainwndkit {

// One preview window's content without the shell: options, MainWnd shown as a top-level.
struct Host {
    std::unique_ptr<WndOptions> options;
    std::unique_ptr<MainWnd> wnd;
    explicit Host(quint16 index = 0)
    {
        options = std::make_unique<WndOptions>(0, index);
        wnd = std::make_unique<MainWnd>(options.get());
        wnd->init();
        wnd->resize(800, 600);
        wnd->show();
    }
    ~Host()
    {
        wnd.reset();
        options.reset();
    }
    QWidget* currentPage() const { return wnd->stackedWnd()->currentWidget(); }
    bool showsLoadingPage() const { return currentPage() == wnd->loadingWnd(); }
};

inline void setIni(const char* key, const QVariant& v)
{
    SettingsHelper::instance()->setIni(QLatin1String(key), v);
}

// A viewer that says why it fails and then goes on with its own members after its signal returns, as real viewers
// do (a Markdown conversion that fails, then tidies its page). The guard shows whether the window deleted it inside
// the signal; the member it touches afterwards would be freed memory then.
class FailingViewer : public ViewerBase {
public:
    static constexpr const char* kReason = "The file is damaged (test).";

    QString getViewerName() override { return QStringLiteral("FailGoesOn"); }
    QSize getPreferredSize() override { return {600, 400}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout*) override
    {
        m_label = new QLabel(QStringLiteral("failing"), this);
        content->addWidget(m_label);
        QTimer::singleShot(0, this, [this] { failAndGoOn(); });
    }
    static QList<bool>& aliveAfterReport()
    {
        static QList<bool> list;
        return list;
    }

private:
    void failAndGoOn()
    {
        const QPointer<FailingViewer> self(this);
        emit sigCommand(VCT_ShowToastMsg, QString::fromLatin1(kReason));
        emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        aliveAfterReport().append(!self.isNull());
        if (self)
            m_label->setText(QStringLiteral("tidied after the report"));
    }

    QLabel* m_label = nullptr;
};

// A viewer that refuses the file for its size, as the picture viewer does a drawing of too many elements.
class RefusingViewer : public ViewerBase {
public:
    static constexpr const char* kReason = "The drawing has too many elements (test).";

    QString getViewerName() override { return QStringLiteral("RefusesBig"); }
    QSize getPreferredSize() override { return {600, 400}; }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override
    {
        QTimer::singleShot(0, this, [this] {
            markRefusedForSize(this);
            const QPointer<RefusingViewer> self(this);
            emit sigCommand(VCT_ShowToastMsg, QString::fromLatin1(kReason));
            if (self)
                emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        });
    }
};

// The base of the main window's test classes: the settings, the stand-in viewers and a folder of small files for them
// to load. The registry belongs to the viewer manager, and the manager to the class: it goes when the class has run,
// so every class registers into a fresh one of its own and runs the same alone or after the others.
class WndTestCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir m_dir;

    // A file of the folder that names itself in its text, made on first use.
    QString file(const QString& name) const
    {
        const QString p = m_dir.path() + "/" + name;
        QFile f(p);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("content of " + name.toUtf8() + "\n");
        return p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        QVERIFY(registerTestViewer("NowOk", {"now"}, 10, TestViewer::Outcome::Loaded));
        QVERIFY(registerTestViewer("LateOk", {"late"}, 10, TestViewer::Outcome::Loaded, 800));
        QVERIFY(registerTestViewer("SoonOk", {"soon"}, 10, TestViewer::Outcome::Loaded, 100));
        QVERIFY(registerTestViewer("Manual", {"man"}, 10, TestViewer::Outcome::Manual));
        // The fallback chain: two that fail, then one that loads; and a suffix where all fail.
        QVERIFY(registerTestViewer("FailA", {"chain", "dead"}, 30, TestViewer::Outcome::Failed));
        QVERIFY(registerTestViewer("FailB", {"chain", "dead"}, 20, TestViewer::Outcome::Failed));
        QVERIFY(registerTestViewer("OkC", {"chain"}, 10, TestViewer::Outcome::Loaded));
        // A type whose settings show the bars only near the edges (Dynamic).
        QVERIFY(registerTestViewer("Image", {"dyn"}, 10, TestViewer::Outcome::Loaded));
        ViewerFactory failing;
        failing.create = [](QWidget*) -> ViewerBase* { return new FailingViewer; };
        QVERIFY(ViewerManager::registerViewerStatic({{"name", "FailGoesOn"},
                                                     {"extensions", QStringList{"goeson", "goeson2"}},
                                                     {"__priority", 10},
                                                     {"__internal", false}},
                                                    failing));
        ViewerFactory refusing;
        refusing.create = [](QWidget*) -> ViewerBase* { return new RefusingViewer; };
        QVERIFY(ViewerManager::registerViewerStatic(
            {{"name", "RefusesBig"}, {"extensions", QStringList{"big"}}, {"__priority", 30}, {"__internal", false}},
            refusing));
        QVERIFY(registerTestViewer("HeavyOk", {"big"}, 10, TestViewer::Outcome::Loaded));
        // After the one that says why, one that fails without a word.
        QVERIFY(registerTestViewer("FailSilent", {"goeson2"}, 5, TestViewer::Outcome::Failed));
    }
    void init() { setIni("loading_delay_ms", 0); }
    // The class's workers end within its run: one that logs between two classes would find no test log to write to.
    void cleanupTestCase() { QVERIFY(QThreadPool::globalInstance()->waitForDone(30000)); }

private:
    std::unique_ptr<ViewerManager> m_viewers;
};

} // namespace mainwndkit

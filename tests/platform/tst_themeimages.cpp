// MIME icons asked from many threads while the interface thread reads the icon theme for its own widgets, from a
// small theme of the test's own; an asker the interface thread can't answer (it waits for the asker) is let go; and a
// program that asks the other shell services but no icon does not load Qt Gui for them.
#include "platform/shell.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

void writeIcon(const QString& path, int size, QColor color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

class TstThemeImages : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QStringList m_searchPaths;
    QString m_themeName;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString theme = m_root.filePath(QStringLiteral("icons/glimtest"));
        QVERIFY(QDir().mkpath(theme));
        QFile index(theme + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=glimtest\nDirectories=32x32/mimetypes,48x48/mimetypes,48x48/apps\n\n"
                    "[32x32/mimetypes]\nSize=32\nType=Fixed\nContext=MimeTypes\n\n"
                    "[48x48/mimetypes]\nSize=48\nType=Fixed\nContext=MimeTypes\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\nContext=Applications\n");
        index.close();
        writeIcon(theme + QStringLiteral("/32x32/mimetypes/text-plain.png"), 32, Qt::red);
        writeIcon(theme + QStringLiteral("/48x48/mimetypes/text-plain.png"), 48, Qt::blue);
        writeIcon(theme + QStringLiteral("/32x32/mimetypes/image-png.png"), 32, Qt::green);
        writeIcon(theme + QStringLiteral("/48x48/apps/application-x-executable.png"), 48, Qt::yellow);
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        QIcon::setThemeSearchPaths({m_root.filePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("glimtest"));
    }

    void cleanupTestCase()
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

    // Eight threads ask, one picture at a time or several in one go, while this thread keeps reading the theme for
    // widgets (a style's standard icons, the file icon provider): every answer is the theme's picture at its size, in
    // the order asked, and none is lost.
    void manyThreadsBesideTheInterface()
    {
        struct Ask {
            QString path;
            int size;
            QRgb color; // 0: the theme has none
        };
        const std::vector<Ask> asks = {
            {QStringLiteral("notes.txt"), 32, qRgb(255, 0, 0)},
            {QStringLiteral("notes.txt"), 48, qRgb(0, 0, 255)},
            {QStringLiteral("photo.png"), 32, qRgb(0, 255, 0)},
            {QStringLiteral("data.unknown-suffix-glim"), 32, 0},
        };
        std::atomic<int> wrong{0};
        std::atomic<int> done{0};
        constexpr int kThreads = 8;
        constexpr int kRounds = 50;
        std::vector<std::thread> askers;
        for (int t = 0; t < kThreads; ++t) {
            askers.emplace_back([&, t] {
                const auto check = [&](const Ask& ask, const QImage& image) {
                    const bool right = ask.color == 0
                                           ? image.isNull()
                                           : (image.width() == ask.size &&
                                              image.pixel(ask.size / 2, ask.size / 2) == ask.color);
                    if (!right)
                        wrong.fetch_add(1);
                };
                for (int round = 0; round < kRounds; ++round) {
                    if (t % 2) {
                        const Ask& ask = asks[size_t(t + round) % asks.size()];
                        check(ask, glim::platform::mimeIconImage(ask.path, ask.size));
                        continue;
                    }
                    // All of one size in one go, in order.
                    const int size = round % 2 ? 48 : 32;
                    QStringList paths;
                    std::vector<Ask> same;
                    for (const Ask& ask : asks)
                        if (ask.size == size || ask.color == 0) {
                            paths.append(ask.path);
                            same.push_back({ask.path, size, ask.size == size ? ask.color : 0});
                        }
                    const QList<QImage> images = glim::platform::mimeIconImages(paths, size);
                    if (images.size() != paths.size()) {
                        wrong.fetch_add(1);
                        continue;
                    }
                    for (size_t i = 0; i < same.size(); ++i)
                        check(same[i], images[qsizetype(i)]);
                }
                done.fetch_add(1);
            });
        }
        QFileIconProvider provider;
        while (done.load() < kThreads) {
            // What the interface's own widgets do meanwhile.
            (void)provider.icon(QAbstractFileIconProvider::File).pixmap(16);
            (void)QIcon::fromTheme(QStringLiteral("text-plain")).pixmap(32);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (std::thread& t : askers)
            t.join();
        QCOMPARE(wrong.load(), 0);
        // The interface thread's own answer is the same.
        const QImage here = glim::platform::mimeIconImage(QStringLiteral("notes.txt"), 48);
        QCOMPARE(here.size(), QSize(48, 48));
        QCOMPARE(here.pixel(24, 24), qRgb(0, 0, 255));
        QCOMPARE(glim::platform::applicationIconImage(48).pixel(24, 24), qRgb(255, 255, 0));
    }

    // The interface thread waits for the asker (a viewer's thread joined as it goes): the asker has no picture and
    // goes, instead of both waiting for ever. Once the interface thread runs again, the picture is there.
    void askerLetGoWhenTheInterfaceWaitsForIt()
    {
        QImage early;
        std::thread asker([&] { early = glim::platform::mimeIconImage(QStringLiteral("notes.txt"), 40); });
        asker.join();
        QVERIFY(early.isNull());
        QImage later;
        std::atomic<bool> asked{false};
        std::thread again([&] {
            later = glim::platform::mimeIconImage(QStringLiteral("notes.txt"), 40);
            asked = true;
        });
        QTRY_VERIFY(asked.load());
        again.join();
        QCOMPARE(later.size(), QSize(40, 40));
    }

    // The pictures' start-up routine runs in every program that links the shell services; it must reach no picture
    // code, or a Qt Core program (a package inspection, a helper) loads Qt Gui and the thirty libraries under it.
    void programWithoutIconsLoadsNoGui()
    {
#ifndef GLIM_LINKED_LIVE_ONLY
        QSKIP("programs are linked with everything they name (no lld)");
#endif
        QProcess probe;
        probe.start(glimtest::testsDir() + QStringLiteral("/glimfake_shellcore"), {m_root.path()});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray out = probe.readAllStandardOutput();
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY2(out.contains("launchable 0\n"), out.constData()); // a folder is no program
        QVERIFY2(out.contains("gui 0\n"), out.constData());
    }
};

GLIM_TEST_CLASS(TstThemeImages)
#include "tst_themeimages.moc"

#include "settingsfixture.h"
#include "support/testsupport.h"

#include "settings/settingslocations.h"
#include "settings/viewersettings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class TstViewerSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }

    void placementRules_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("restored");
        // Two screens side by side; the first has a task bar at the bottom.
        QTest::newRow("inside") << QRect(100, 100, 800, 600) << true;
        QTest::newRow("touching edges") << QRect(0, 0, 1920, 1040) << true;
        QTest::newRow("spanning both") << QRect(1800, 100, 400, 300) << true;
        QTest::newRow("screen sized") << QRect(1920, 0, 1280, 1024) << false;
        QTest::newRow("one pixel past") << QRect(0, 0, 3201, 500) << false;
        QTest::newRow("invalid") << QRect(10, 10, 0, 50) << false;
        QTest::newRow("off all screens") << QRect(-500, 0, 400, 300) << false;
    }

    void placementRules()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, restored);
        const QList<QRect> full{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        const QList<QRect> available{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(usableWindowPlacement(stored, full, available), restored ? stored : QRect());
    }

    void viewerFileBesideUserIni()
    {
        QCOMPARE(QFileInfo(getViewerIniPath()).absolutePath(), QFileInfo(getUserIniPath()).absolutePath());
        QCOMPARE(QFileInfo(getViewerIniPath()).fileName(), QStringLiteral("GlimViewer.ini"));
        QFile::remove(getViewerIniPath());
        QCOMPARE(getViewerIniValue("Media/volume", 0.8f), QVariant(0.8f));
        QVERIFY(loadWindowPlacement().isEmpty());
        setViewerIniValue("Media/volume", 0.25f);
        QVERIFY(QFile::exists(getViewerIniPath()));
        QCOMPARE(getViewerIniValue("Media/volume", 0.8f).toFloat(), 0.25f);
    }

    void placementRoundTrip()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect avail = screen->availableGeometry();
        const QRect rect(avail.x() + 10, avail.y() + 10, avail.width() / 2, avail.height() / 2);
        saveWindowPlacement(rect);
        QCOMPARE(QSettings(getViewerIniPath(), QSettings::IniFormat).value("placement/rect").toRect(), rect);
        QCOMPARE(loadWindowPlacement(), rect);
        saveWindowPlacement(screen->geometry());
        QVERIFY(loadWindowPlacement().isEmpty());
    }

    void writesEvenWhenSharedSettingsAreReadOnly()
    {
        settingstest::StoreFiles f;
        auto s = f.open(1);
        QVERIFY(s->isReadOnly());
        setViewerIniValue("Media/mute", true);
        QCOMPARE(getViewerIniValue("Media/mute", false).toBool(), true);
    }
};

GLIM_TEST_CLASS(TstViewerSettings)
#include "tst_viewersettings.moc"

/*
 * Checks the volume model, its on-screen text and its slider popup against fixed numbers. The
 * model tests build a fresh object per data row, apply one operation and compare the ordered log
 * of its signals, so a changed emission order fails as surely as a wrong value. The widget tests
 * drive the display and the popup through their setters and read the result back from child
 * widgets, geometry and signal spies. Fading and window exposure need a running event loop, so
 * those tests wait with upper time limits.
 */
#include "support/testsupport.h"
#include "viewers/media/mediavolume.h"
#include "viewers/media/mediavolumeosd.h"
#include "viewers/media/mediavolumesliderpopup.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// Every signal of the model as one ordered log: "P0.5" player volume, "M0" mute, "V0.5" volume.
struct SignalLog {
    // The lambdas capture this, so the log must stay at its address and alive for as long as the
    // model can emit.
    explicit SignalLog(MediaVolume* v)
    {
        QObject::connect(v, &MediaVolume::sigPlayerVolumeChanged, v, [this](float x) { add("P", x); });
        QObject::connect(v, &MediaVolume::sigMuteChanged, v,
                         [this](bool m) { log << QStringLiteral("M%1").arg(int(m)); });
        QObject::connect(v, &MediaVolume::sigVolumeChanged, v, [this](float x) { add("V", x); });
    }
    // Five significant digits hide float noise: 0.8f widens to 0.80000001192 as a double but is
    // logged as "0.8", while 0.5002 keeps its last digit.
    void add(const char* tag, float x) { log << QString::fromLatin1(tag) + QString::number(double(x), 'g', 5); }
    QStringList log;
};

} // namespace

class TstMediaVolume : public QObject {
    Q_OBJECT
private slots:
    void modelSignals_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("op");
        QTest::addColumn<float>("arg");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<float>("after");
        QTest::newRow("clamp high") << 0.5f << false << "set" << 1.5f << QStringList{"P1", "V1"} << 1.0f;
        QTest::newRow("clamp low") << 0.5f << false << "set" << -0.2f << QStringList{"P0", "V0"} << 0.0f;
        // A change of 0.00005 is dropped: no signal, and the stored volume stays 0.5 rather than
        // drifting. The next row moves by 0.0002 and passes.
        QTest::newRow("below threshold") << 0.5f << false << "set" << 0.50005f << QStringList{} << 0.5f;
        QTest::newRow("above threshold") << 0.5f << false << "set" << 0.5002f << QStringList{"P0.5002", "V0.5002"}
                                         << 0.5002f;
        // Setting a volume also unmutes, so an equal value must not be dropped while muted: the
        // player volume has to return from 0 to 0.5.
        QTest::newRow("same value while muted")
            << 0.5f << true << "set" << 0.5f << QStringList{"P0.5", "M0", "V0.5"} << 0.5f;
        // For "mute" rows arg is a flag, and 0 means unmute. Unmuting at volume 0 would stay
        // silent, so the volume goes to 0.8 first and is announced before the player volume.
        QTest::newRow("unmute at zero") << 0.0f << true << "mute" << 0.0f << QStringList{"V0.8", "P0.8", "M0"} << 0.8f;
        QTest::newRow("mute") << 0.6f << false << "mute" << 1.0f << QStringList{"P0", "M1"} << 0.6f;
        QTest::newRow("mute again") << 0.6f << true << "mute" << 1.0f << QStringList{} << 0.6f;
    }
    void modelSignals()
    {
        QFETCH(float, volume);
        QFETCH(bool, muted);
        QFETCH(QString, op);
        QFETCH(float, arg);
        QFETCH(QStringList, expected);
        QFETCH(float, after);
        MediaVolume v(volume, muted, nullptr);
        SignalLog log(&v);
        if (op == "set")
            v.setVolume(arg);
        else
            v.setMuted(arg != 0.0f);
        QCOMPARE(log.log, expected);
        QCOMPARE(v.volume(), after);
        // Muting zeroes only what the player gets; volume() keeps the value to return to.
        QCOMPARE(v.playerVolume(), v.isMuted() ? 0.0f : after);
    }

    void constructorClampsAndWheelSteps()
    {
        MediaVolume v(3.0f, true, nullptr);
        QCOMPARE(v.volume(), 1.0f);
        QVERIFY(v.isMuted());
        QCOMPARE(MediaVolume().volume(), 0.8f);
        // The step is proportional to the wheel delta and keeps its sign: 120 gives 0.02, -240
        // gives twice that downwards.
        QCOMPARE(volumeStepFromWheel(120), 0.02f);
        QCOMPARE(volumeStepFromWheel(-240), -0.04f);
    }

    void osdText_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("text");
        // 0.00005 is not muted, yet it shows the muted symbol, because the text would read 0%
        // anyway.
        QTest::newRow("tiny") << 0.00005f << false << QStringLiteral("\U0001F507  0%");
        QTest::newRow("muted") << 0.8f << true << QStringLiteral("\U0001F507  0%");
        QTest::newRow("rounded") << 0.456f << false << QStringLiteral("\U0001F50A  46%");
    }
    void osdText()
    {
        QFETCH(float, volume);
        QFETCH(bool, muted);
        QFETCH(QString, text);
        QWidget parent;
        parent.resize(400, 300);
        MediaVolumeOsd osd(&parent);
        osd.showVolume(volume, muted);
        QCOMPARE(osd.text(), text);
        QVERIFY(osd.width() >= 110 && osd.height() >= 44);
        // The position is relative to the parent and uses the size after the text is set, so the
        // display must be resized before it is centred.
        QCOMPARE(osd.pos(), QPoint((400 - osd.width()) / 2, (300 - osd.height()) / 2));
        QCOMPARE(osd.opacity(), 1.0);
    }

    void osdFadesOutAndComesBack()
    {
        QWidget parent;
        parent.resize(300, 200);
        parent.show();
        MediaVolumeOsd osd(&parent);
        osd.showVolume(0.5f, false);
        QVERIFY(osd.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!osd.isVisible(), 20000);
        QVERIFY(osd.opacity() <= 0.01);
        // The fade leaves the opacity near 0, so showing again has to restore it to 1 as well as
        // make the widget visible.
        osd.showVolume(0.7f, false);
        QVERIFY(osd.isVisible());
        QCOMPARE(osd.opacity(), 1.0);
    }

    void popupShowsVolumeWithoutEmitting()
    {
        MediaVolumeSliderPopup popup(QStringLiteral("u"), QStringLiteral("m"), nullptr);
        QSignalSpy spy(&popup, &MediaVolumeSliderPopup::sigVolumeChanged);
        // A volume set from code moves the slider silently; otherwise model and popup would feed
        // each other. Moving the slider itself, as below, does emit, with 30 sent as 0.3.
        popup.setVolume(0.456f);
        QCOMPARE(popup.label()->text(), QStringLiteral("46%"));
        QCOMPARE(popup.slider()->value(), 46);
        QCOMPARE(spy.count(), 0);
        popup.slider()->setValue(30);
        QCOMPARE(popup.label()->text(), QStringLiteral("30%"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toFloat(), 0.3f);
        popup.setMuted(true);
        QCOMPARE(popup.muteButton()->text(), QStringLiteral("m"));
        QVERIFY(popup.muteButton()->isChecked());
        // Created after setMuted(true), so it counts the click alone.
        QSignalSpy toggled(&popup, &MediaVolumeSliderPopup::sigMuteToggled);
        popup.muteButton()->click();
        QCOMPARE(toggled.count(), 1);
        popup.setMuted(false);
        QCOMPARE(popup.muteButton()->text(), QStringLiteral("u"));
    }

    void popupScalesWithRatio()
    {
        MediaVolumeSliderPopup popup(QStringLiteral("u"), QStringLiteral("m"), nullptr);
        QCOMPARE(popup.size(), QSize(200, 46));
        popup.updateDPR(1.5);
        QCOMPARE(popup.size(), QSize(300, 69));
        QCOMPARE(popup.label()->font().pixelSize(), 21);
        QCOMPARE(popup.muteButton()->size(), QSize(45, 45));
        QCOMPARE(popup.muteButton()->font().pixelSize(), 33);
        QCOMPARE(popup.layout()->contentsMargins(), QMargins(15, 12, 15, 12));
        QCOMPARE(popup.layout()->spacing(), 12);
        // A ratio of 0 is ignored and the size for 1.5 stays.
        popup.updateDPR(0);
        QCOMPARE(popup.size(), QSize(300, 69));
    }

    void popupStaysInsideTheScreen()
    {
        QWidget window;
        window.resize(400, 300);
        auto* anchor = new QWidget(&window);
        // The anchor touches the right and top edges of the window, so a popup 200 wide placed
        // around it has to cope with both limits.
        anchor->setGeometry(370, 0, 30, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MediaVolumeSliderPopup popup(QStringLiteral("u"), QStringLiteral("m"), &window);
        popup.popupAt(nullptr);
        QVERIFY(!popup.isVisible());
        popup.popupAt(anchor);
        QVERIFY(popup.isVisible());
        const QRect work = window.screen()->availableGeometry();
        const QRect g = popup.frameGeometry();
        QVERIFY(work.contains(g.topLeft()) && work.contains(g.bottomRight()));
        // An anchor at the top of the window: the popup stays at least the margin below the client's top edge.
        QVERIFY(g.top() >= window.mapToGlobal(QPoint(0, 0)).y() + 10);
    }
};

GLIM_TEST_CLASS(TstMediaVolume)
#include "tst_mediavolume.moc"

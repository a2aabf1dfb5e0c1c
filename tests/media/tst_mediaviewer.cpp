// The media viewer on a fake kit: load reports, keyboard commands, the slider's seek guard and pending seeks, the time
// label, media without a timeline, speed, hand-off between windows, remembered positions, outside kit options,
// external subtitles, snapshots and the bad forms of input.
#include "framework/viewevent.h"
#include "media/fakemediakit.h"
#include "media/mediaviewerhost.h"
#include "support/testsupport.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/qmdkplayer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace glim_media;

namespace {

// The duration is in milliseconds. Without video only the stereo audio stream is left, which is
// how the audio tests describe a song; a default KitMediaInfo stands for a file without streams.
KitMediaInfo mediaInfo(qint64 duration, bool video = true)
{
    KitMediaInfo info;
    info.duration = duration;
    info.format = "mov,mp4";
    if (video) {
        KitVideoStream v;
        v.width = 640;
        v.height = 360;
        info.video.push_back(v);
    }
    KitAudioStream a;
    a.sampleRate = 48000;
    a.channels = 2;
    a.frameSize = 1024;
    info.audio.push_back(a);
    return info;
}

// Returns the path, or an empty string when the file cannot be opened. An existing file is
// replaced.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

// A viewer on the fake kit whose file has started playing.
struct Rig {
    // Declared before the host, so the fake kit is in place when the viewer creates its player.
    ScopedFakeKit fake;
    std::unique_ptr<mediatest::Host> host;
    // Borrowed from the fake kit, and null if the viewer created no player.
    FakeKitPlayer* kit = nullptr;

    // With start false the viewer has its file but playback has not begun, so a test can look at
    // the loading stage or change the kit before it fires a state itself.
    Rig(const QString& path, const KitMediaInfo& info, QVariantMap props = {}, bool start = true)
    {
        QMDKPlayer::isAudioFrameSupported();
        host = std::make_unique<mediatest::Host>(path, props, 0, QSize(640, 420), false);
        // Taken right after the host is built, because the viewer creates its player there and
        // last moves on with the next player.
        kit = fake.kit.last;
        if (!kit)
            return;
        // The information must be in place before the Playing state: at the start the viewer
        // decides by it whether the file loaded or failed.
        kit->info = info;
        if (start)
            kit->fireState(kit::Playing);
        // Lets work that the state change queued run, so that a test sees the viewer after its
        // start.
        QCoreApplication::processEvents();
    }
    ~Rig()
    {
        // The host goes first, and then the objects it left for deferred deletion, while the fake
        // kit still exists; the members are destroyed only after this body. Ending a rig is also a
        // step of its own in the recent positions test, which expects the position to be stored by
        // then.
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MediaViewer* viewer() const { return host->viewer; }
};

} // namespace

class TstMediaViewer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_video;
    QString m_audio;

    // Values outlive the test that stores them. Store before building a viewer that should start
    // with them, and put back what later tests count on.
    static void store(const QString& key, const QVariant& value) { mediatest::settings()->setIni(key, value); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        mediatest::settings();
        m_video = writeFile(m_dir.filePath(QStringLiteral("movie.mp4")), QByteArray(4096, 'v'));
        // The upper-case suffix is deliberate: the audio tests use this file and expect it to be
        // treated like any other song.
        m_audio = writeFile(m_dir.filePath(QStringLiteral("song.MP3")), QByteArray(4096, 'a'));
        QVERIFY(!m_video.isEmpty() && !m_audio.isEmpty());
    }

    // A plain processEvents() does not carry out deferred deletions, so they are sent by type
    // after each test and nothing leaks into the next one.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void loadReportsLoadedAndSetsUpControls()
    {
        Rig rig(m_video, mediaInfo(60000));
        QVERIFY(rig.kit);
        // The state change carries 1 for loaded and 2 for failed; the tests below use the same two
        // numbers.
        QVERIFY(rig.host->hasCommand(VCT_StateChange, 1));
        QVERIFY(!rig.host->hasCommand(VCT_StateChange, 2));
        QVERIFY(rig.kit->calls.contains(QStringLiteral("setMedia(%1)").arg(m_video)));
        QVERIFY(rig.kit->calls.contains(QStringLiteral("setDecoders(0,FFmpeg,dav1d)")));
        QCOMPARE(rig.viewer()->mediaKind(), MediaKind::Video);
        // The slider counts in milliseconds, so its maximum is the duration itself.
        QCOMPARE(rig.viewer()->slider()->maximum(), 60000);
        QVERIFY(rig.viewer()->slider()->isEnabled());
        QCOMPARE(rig.viewer()->action(MediaViewer::PlayPause)->text(), QStringLiteral("Pause"));
        // This is the size of the video stream, not the 640 x 420 the host was given.
        QCOMPARE(rig.viewer()->getPreferredSize(), QSize(640, 360));
        QVERIFY(rig.viewer()->volumeButton()); // the mute button of a preview window
        // A preview window starts at full volume.
        QCOMPARE(rig.viewer()->player()->volume(), 1.0f);
        rig.kit->fireState(kit::Paused);
        QCOMPARE(rig.viewer()->action(MediaViewer::PlayPause)->text(), QStringLiteral("Play"));
        rig.kit->fireState(kit::Playing);
        QCOMPARE(rig.host->commands->count(), 2); // "loading" and one "loaded", however often it plays
    }

    void controlBarSettings()
    {
        // Both settings are stored before the rig exists, and the rig gets its own block, so the
        // second half builds a fresh viewer with the opposite values.
        store(QStringLiteral("Media/show_mute_button"), false);
        store(QStringLiteral("Media/show_time_indication"), false);
        {
            Rig rig(m_video, mediaInfo(60000));
            MediaViewer* v = rig.viewer();
            QVERIFY(!v->volumeButton());
            QVERIFY(v->timeLabel()->isHidden());
            // Setting the position fires nothing: the viewer finds it at its next refresh, hence
            // the wait on the slider.
            rig.kit->positionMs = 5000;
            QTRY_COMPARE_WITH_TIMEOUT(v->slider()->value(), 5000, 10000); // the refresh tick ran
            QVERIFY(v->timeLabel()->text().isEmpty());                    // a hidden label is never rendered
            v->action(MediaViewer::Mute)->trigger();                      // the command works without its button
            QVERIFY(v->player()->isMuted());
            // Toggled back because the mute state is written to the settings and would start the
            // next viewer muted.
            v->action(MediaViewer::Mute)->trigger();
        }
        store(QStringLiteral("Media/show_mute_button"), true);
        store(QStringLiteral("Media/show_time_indication"), true);
        Rig rig(m_video, mediaInfo(60000));
        QCOMPARE(rig.viewer()->volumeButton()->toolTip(), QStringLiteral("Mute: Off"));
        rig.viewer()->volumeButton()->click();
        QCOMPARE(rig.viewer()->volumeButton()->toolTip(), QStringLiteral("Mute: On"));
        QVERIFY(rig.viewer()->volumeButton()->isChecked());
        rig.viewer()->volumeButton()->click();
    }

    void keyboardSeeks_data()
    {
        // Steps that would leave the file are refused, not cut to its ends, and a refusal is
        // written as -1 because 0 is a real target (digit 0, go to start). All rows use a file of
        // 60000 ms.
        QTest::addColumn<int>("action");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("target"); // -1: refused
        QTest::newRow("forward") << int(MediaViewer::Forward) << qint64(20000) << qint64(30000);
        QTest::newRow("forward 5s") << int(MediaViewer::Forward5) << qint64(20000) << qint64(25000);
        QTest::newRow("forward 15s") << int(MediaViewer::Forward15) << qint64(20000) << qint64(35000);
        QTest::newRow("backward 5s") << int(MediaViewer::Backward5) << qint64(20000) << qint64(15000);
        QTest::newRow("backward 15s") << int(MediaViewer::Backward15) << qint64(20000) << qint64(5000);
        QTest::newRow("backward before start") << int(MediaViewer::Backward) << qint64(4000) << qint64(-1);
        // 55000 + 10000 = 65000 lies past the end at 60000, so no seek goes out.
        QTest::newRow("forward past end") << int(MediaViewer::Forward) << qint64(55000) << qint64(-1);
        // A digit stands for tenths of the duration: 5 x 60000 / 10 = 30000, wherever playback
        // was.
        QTest::newRow("digit 5") << int(MediaViewer::Digit0 + 5) << qint64(1000) << qint64(30000);
        QTest::newRow("digit 0") << int(MediaViewer::Digit0) << qint64(1000) << qint64(0);
        QTest::newRow("go to start") << int(MediaViewer::GoStart) << qint64(1000) << qint64(0);
    }
    void keyboardSeeks()
    {
        QFETCH(int, action);
        QFETCH(qint64, position);
        QFETCH(qint64, target);
        Rig rig(m_video, mediaInfo(60000));
        rig.kit->positionMs = position;
        // The row holds an int because a test column needs one type for plain and computed ids
        // such as Digit0 + 5; the viewer looks actions up by quint8.
        rig.viewer()->action(quint8(action))->trigger();
        if (target < 0) {
            QVERIFY(rig.kit->seeks.empty());
        } else {
            QCOMPARE(rig.kit->seeks.size(), size_t(1));
            QCOMPARE(rig.kit->seeks.back(), target);
        }
        // Seeking shows no toast, and neither does a refused seek.
        QVERIFY(rig.host->toasts().isEmpty());
    }

    void toggleCommands()
    {
        Rig rig(m_video, mediaInfo(60000));
        rig.viewer()->action(MediaViewer::Mute)->trigger();
        QVERIFY(rig.viewer()->player()->isMuted());
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/mute")).toBool(), true);
        rig.viewer()->action(MediaViewer::Loop)->trigger();
        // The list is compared as a whole, so it also proves the order and that no other toast
        // came. Loop was on at the start, which is why its first trigger reads Off.
        QCOMPARE(rig.host->toasts(), (QStringList{"Mute: On", "Loop: Off"}));
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/repeat")).toBool(), false);
        // The second round returns both switches to where they were; they are stored settings and
        // later tests start from them.
        rig.viewer()->action(MediaViewer::Mute)->trigger();
        rig.viewer()->action(MediaViewer::Loop)->trigger();
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/repeat")).toBool(), true);
        QVERIFY(!rig.viewer()->player()->isMuted());
        rig.viewer()->action(MediaViewer::RotateLeft)->trigger();
        // A quarter turn left from 0 is -90, kept in the range of a full circle as 270.
        QCOMPARE(rig.viewer()->player()->rotation(), 270);
        rig.viewer()->action(MediaViewer::RotateReset)->trigger();
        QCOMPARE(rig.viewer()->player()->rotation(), 0);
    }

    void sliderSeekGuardAndPendingSteps()
    {
        Rig rig(m_video, mediaInfo(60000));
        MediaViewer* v = rig.viewer();
        // The fake kit leaves a seek running until completeSeek() is called, which lets the test
        // place the press and the drag inside it. The kit's list now holds 1000 alone.
        QVERIFY(v->player()->seek(1000)); // a seek in flight
        emit v->slider()->sigMousePressed(20000);
        QVERIFY(v->sliderSeek().isSliding);
        // A press during a running seek is kept as the pending target. The drag to 30000 that
        // follows is dropped and does not replace it, so 20000 is what goes out later.
        QCOMPARE(v->sliderSeek().pendingSeekMs, qint64(20000)); // refused while the other runs
        QCOMPARE(rig.kit->m_state, kit::Paused);                // a press pauses playback
        emit v->slider()->sigMouseDragging(30000);              // dropped while seeking
        QCOMPARE(v->sliderSeek().pendingSeekMs, qint64(20000));
        QCOMPARE(rig.kit->seeks.size(), size_t(1));
        // Ending the first seek releases the pending one: the list becomes 1000, 20000 and the
        // pending value returns to -1, meaning none.
        rig.kit->completeSeek(1000);
        // The pending target goes out one turn after the running seek finished.
        QTRY_COMPARE_WITH_TIMEOUT(rig.kit->seeks.size(), size_t(2), 10000);
        QCOMPARE(rig.kit->seeks.back(), qint64(20000));
        QCOMPARE(v->sliderSeek().pendingSeekMs, qint64(-1));
        rig.kit->completeSeek(20000);
        QTRY_VERIFY_WITH_TIMEOUT(!v->player()->isSeeking(), 10000);
        // The kit must report the reached position, so that the drag below asks for the place
        // where playback already stands.
        rig.kit->positionMs = 20000;
        emit v->slider()->sigMouseDragging(20000); // the same position: nothing to do
        QCOMPARE(rig.kit->seeks.size(), size_t(2));
        emit v->slider()->sigMouseReleased();
        QVERIFY(!v->sliderSeek().isSliding);
        // The press paused a playing file, so the release starts it again.
        QCOMPARE(rig.kit->m_state, kit::Playing); // playback resumes on release

        // Frame steps asked for while a seek runs are summed into one step.
        QVERIFY(v->player()->seek(40000));
        for (int i = 0; i < 3; ++i)
            v->action(MediaViewer::FrameNext)->trigger();
        // The seek to 40000 is the third entry, and the three steps have added nothing while it
        // runs.
        QCOMPARE(rig.kit->seeks.size(), size_t(3));
        rig.kit->completeSeek(40000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.kit->seeks.size(), size_t(4), 10000);
        // With the step flag the number is a count of frames, not a time: three requests of one
        // frame become a single 3.
        QCOMPARE(rig.kit->seeks.back(), qint64(3));
        QCOMPARE(rig.kit->seekFlags.back(), kit::SeekStep);
    }

    void timeLabel()
    {
        // 3599000 ms is 59:59, the longest duration in whole seconds that needs no hour field.
        Rig rig(m_video, mediaInfo(3599000));
        MediaViewer* v = rig.viewer();
        // 307000 ms is 5 minutes 7 seconds. The other style shows what is left: 3599 - 307 = 3292
        // seconds, or 54:52.
        rig.kit->positionMs = 307000;
        QTRY_COMPARE_WITH_TIMEOUT(v->timeLabel()->text(), QStringLiteral("05:07 / 59:59"), 10000);
        rig.kit->fireState(kit::Paused);
        v->timeLabel()->click();
        QCOMPARE(v->timeLabel()->text(), QStringLiteral("54:52")); // at once, also while paused
        // The click stores the chosen style too: false for remaining time, true for position and
        // duration.
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_time_style")).toBool(), false);
        v->timeLabel()->click();
        QCOMPARE(v->timeLabel()->text(), QStringLiteral("05:07 / 59:59"));
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_time_style")).toBool(), true);
        // A failed seek leaves the slider where it is.
        const int before = v->slider()->value();
        // The failure value -1 is sent straight from the player's signal; taken as a position it
        // would move the slider to the start.
        emit v->player()->sigSeekDone(-1);
        QCOMPARE(v->slider()->value(), before);
    }

    void mediaWithoutTimeline_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("labelShown");
        // Both rows lose the timeline, but in different ways: 500 ms plays on and shows the label
        // that replaces the controls, while a duration of 0 pauses on its picture without one.
        QTest::newRow("half a second") << qint64(500) << true;
        QTest::newRow("no duration") << qint64(0) << false;
    }
    void mediaWithoutTimeline()
    {
        QFETCH(qint64, duration);
        QFETCH(bool, labelShown);
        Rig rig(m_video, mediaInfo(duration));
        MediaViewer* v = rig.viewer();
        QVERIFY(rig.host->hasCommand(VCT_StateChange, 1));
        // isVisibleTo() asks whether the widget would show together with its window, so the answer
        // does not depend on the window being on screen.
        QVERIFY(!v->slider()->isVisibleTo(v->window()));
        QVERIFY(!v->playButton()->isVisibleTo(v->window()));
        QVERIFY(!v->timeLabel()->isVisibleTo(v->window()));
        QCOMPARE(v->noTimelineLabel()->isVisibleTo(v->window()), labelShown);
        // Looping is off for this file both in the player and in the menu's check mark, although
        // the stored setting asks for it.
        QVERIFY(!v->player()->isLoop());
        QVERIFY(!v->action(MediaViewer::Loop)->isChecked());
        QVERIFY(!v->action(MediaViewer::Forward)->isEnabled());
        // Rotation stays available only for the row with duration 0, the paused picture.
        QCOMPARE(v->action(MediaViewer::RotateRight)->isEnabled(), duration == 0);
        // The slider that normally fills the bar is hidden, so the spacer has to stretch in its
        // place.
        QCOMPARE(v->controlSpacer()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(rig.kit->m_state, duration == 0 ? kit::Paused : kit::Playing);
    }

    void speedCommands()
    {
        // The window index is the key under which the speed is remembered; rememberedSpeed(7)
        // below reads it back.
        Rig rig(m_video, mediaInfo(60000), {{QStringLiteral("wnd_index"), 7}});
        MediaViewer* v = rig.viewer();
        QVERIFY(!v->speedButton()->isVisibleTo(v->window()));
        for (int i = 0; i < 3; ++i)
            v->action(MediaViewer::SpeedUp)->trigger();
        // Three steps add 0.6 to the normal speed. Sums of such fractions are not exact in binary,
        // hence the fuzzy comparison; a reset sets 1.0 itself and is compared exactly.
        QVERIFY(qFuzzyCompare(v->player()->speed(), 1.6));
        QCOMPARE(v->speedButton()->text(), QStringLiteral("1.6x"));
        QVERIFY(v->speedButton()->isVisibleTo(v->window()));
        QVERIFY(qFuzzyCompare(rememberedSpeed(7), 1.6));
        // Opening the menu at a changed speed offers Reset Speed, and the button resets.
        delete v->buildContextMenu();
        // Building the menu brings the enabled state of its commands up to date, so the test
        // builds one and deletes it unshown. The menu belongs to the caller.
        QVERIFY(v->action(MediaViewer::SpeedReset)->isEnabled());
        v->speedButton()->click();
        QCOMPARE(v->player()->speed(), 1.0);
        QVERIFY(!v->speedButton()->isVisibleTo(v->window()));
        QCOMPARE(rememberedSpeed(7), 1.0);
        // The menu at normal speed greys Reset Speed out; a later change makes the button work again.
        delete v->buildContextMenu();
        QVERIFY(!v->action(MediaViewer::SpeedReset)->isEnabled());
        // The command was greyed out just now, and triggering a disabled action does nothing; the
        // click below works only if the change of speed enabled it again.
        v->action(MediaViewer::SpeedDown)->trigger();
        v->speedButton()->click();
        QCOMPARE(v->player()->speed(), 1.0);
    }

    void separatedWindowTakesOverPlayback()
    {
        // One fake kit serves two hosts here, which a rig cannot do. It is declared first and so
        // outlives both viewers.
        ScopedFakeKit fake;
        QMDKPlayer::isAudioFrameSupported();
        mediatest::Host main(m_video, {}, 0, QSize(640, 420), false);
        // Kept now, since last will point to the separated window's player once that host exists.
        FakeKitPlayer* mainKit = fake.kit.last;
        mainKit->info = mediaInfo(120000);
        mainKit->fireState(kit::Playing);
        mainKit->positionMs = 83000;
        main.viewer->player()->setSpeed(1.5);
        main.viewer->player()->rotate(90);
        ViewEvent before(ViewEvent::CT_BeforeSeparate, QVariant());
        // Sent, not posted: the viewer has handled the event when this returns, so the pause and
        // the saved data can be checked at once.
        QCoreApplication::sendEvent(main.viewer, &before);
        QCOMPARE(mainKit->m_state, kit::Paused);
        const QVariantMap saved = SettingsHelper::instance()->getIni(QStringLiteral("Others/separated_data")).toMap();
        // The position is saved in milliseconds; the same 83000 must arrive as a seek in the other
        // window.
        QCOMPARE(saved.value(QStringLiteral("time")).toLongLong(), qint64(83000));

        mediatest::Host separated(m_video, {{QStringLiteral("is_main_wnd"), false}}, 0, QSize(640, 420), false);
        FakeKitPlayer* sepKit = fake.kit.last;
        QVERIFY(sepKit != mainKit);
        sepKit->info = mediaInfo(120000);
        sepKit->fireState(kit::Playing);
        // A posted event belongs to the event queue, which deletes it, so it is made with new,
        // unlike the one sent from the stack above.
        QCoreApplication::postEvent(separated.viewer, new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        // The new window removes the saved data once it has taken it over. That is the sign to
        // wait for, and it keeps the data from being applied to another window later.
        QTRY_VERIFY_WITH_TIMEOUT(!SettingsHelper::instance()->getIni(QStringLiteral("Others/separated_data")).isValid(),
                                 10000);
        QCOMPARE(sepKit->seeks.size(), size_t(1));
        QCOMPARE(sepKit->seeks.back(), qint64(83000));
        QCOMPARE(separated.viewer->player()->rotation(), 90);
        QCOMPARE(separated.viewer->player()->speed(), 1.5);
        QCOMPARE(separated.viewer->speedButton()->text(), QStringLiteral("1.5x"));
        // The main window was playing when it handed over, so the separated one goes on playing.
        QCOMPARE(sepKit->m_state, kit::Playing);
    }

    void postLoadMarksChaptersAndAppliesStandaloneSeek()
    {
        KitMediaInfo info = mediaInfo(120000);
        // The two chapters share the border at 60000, which makes the lookup below tell whose text
        // is kept for it.
        info.chapters.push_back({0, 60000, "A"});
        info.chapters.push_back({60000, 120000, "B"});
        // The start position comes in through the host's properties and is applied after loading,
        // as the only seek.
        Rig rig(m_video, info, {{QStringLiteral("standalone_seek_ms"), qint64(45000)}});
        QCoreApplication::postEvent(rig.viewer(), new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        QTRY_COMPARE_WITH_TIMEOUT(rig.viewer()->slider()->chapters().size(), 2, 10000);
        // Marks are keyed by a fraction of the duration: 60000 / 120000 = 0.5. The text there is
        // that of A, the chapter ending at this point, with its range written out as hours,
        // minutes and seconds.
        QCOMPARE(rig.viewer()->slider()->chapters().value(0.5), QStringLiteral("A  [00:00:00-00:01:00]"));
        QCOMPARE(rig.kit->seeks.size(), size_t(1));
        QCOMPARE(rig.kit->seeks.back(), qint64(45000));
    }

    void recentPositionsAndResume()
    {
        // Starts from an empty list, since earlier tests closed viewers too and the checks below
        // read the first entry and the size.
        store(QStringLiteral("Media/media_recents"), QVariantList());
        {
            Rig rig(m_video, mediaInfo(120000));
            // Nothing is stored yet; the entry is written when the rig goes out of scope. The same
            // holds for the separated window below.
            rig.kit->positionMs = 60000;
        }
        // An entry is a pair of the file's path and the position in milliseconds.
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList().first().toList(),
                 (QVariantList{m_video, qint64(60000)}));
        {
            Rig rig(m_video, mediaInfo(120000), {{QStringLiteral("is_main_wnd"), false}});
            rig.kit->positionMs = 1000; // a separated window records nothing
        }
        // The size alone would not show a changed position; that 60000 was left alone is proved by
        // the prepare call below.
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList().size(), 1);
        store(QStringLiteral("Media/video_remember_playback_pos"), true);
        {
            // Not started, because the remembered position is handed over while the file is being
            // prepared, before the kit reports any state. No separate seek is needed for it.
            Rig rig(m_video, mediaInfo(120000), {}, false);
            QVERIFY(rig.kit->calls.contains(QStringLiteral("prepare(60000,%1)").arg(kit::PrepareFromStart)));
        }
        // Switched off again, so that later viewers of the same file begin at its start.
        store(QStringLiteral("Media/video_remember_playback_pos"), false);
    }

    void outsideKitOptions()
    {
        ScopedFakeKit fake;
        // Entries are separated by semicolons and the outer spaces are dropped. Only known names
        // pass: plugins and plugins.dir reach the kit, while evil and logLevel do not.
        qputenv("glim_mdk_adapter", " plugins=mdk-braw;logLevel=9;evil=1;plugins.dir=/opt/p ");
        {
            mediatest::Host host(m_video, {}, 0, QSize(640, 420), false);
            // The named plugin adds its decoder at the end of the usual list, after FFmpeg and
            // dav1d.
            QVERIFY(fake.kit.last->calls.contains(QStringLiteral("setDecoders(0,FFmpeg,dav1d,BRAW:scale=1080)")));
        }
        std::string value;
        QVERIFY(fake.kit.globalOption("plugins", &value));
        QCOMPARE(QString::fromStdString(value), QStringLiteral("mdk-braw"));
        QVERIFY(fake.kit.globalOption("plugins.dir", &value));
        QCOMPARE(QString::fromStdString(value), QStringLiteral("/opt/p"));
        QVERIFY(!fake.kit.globalOption("evil", &value));
        int level = -1;
        // The level may be unset or have a value of its own; what counts is that the 9 from
        // outside did not get through.
        QVERIFY(!fake.kit.globalOption("logLevel", &level) || level != 9);
        QVERIFY(qgetenv("glim_mdk_adapter").isEmpty()); // read once
        {
            mediatest::Host host(m_video, {}, 0, QSize(640, 420), false);
        }
        // Options are global to the kit and would outlast the viewer that set them. A viewer
        // without plugins therefore sets the option to empty, and mdk-braw is gone.
        QVERIFY(fake.kit.globalOption("plugins", &value));
        QVERIFY(value.empty());
        // A host's option map passes the same filter.
        {
            mediatest::Host host(
                m_video,
                {{QStringLiteral("viewer_context"), QVariantMap{{QStringLiteral("plugins"), QStringLiteral("mdk-r3d")},
                                                                {QStringLiteral("logLevel"), 9}}}},
                0, QSize(640, 420), false);
        }
        QVERIFY(fake.kit.globalOption("plugins", &value));
        QCOMPARE(QString::fromStdString(value), QStringLiteral("mdk-r3d"));
        QVERIFY(!fake.kit.globalOption("logLevel", &level) || level != 9);
    }

    void externalSubtitlesAndMenu()
    {
        // A folder of its own, because the viewer searches the video's folder for subtitles and
        // the list is compared exactly.
        QTemporaryDir dir;
        const QString video = writeFile(dir.filePath(QStringLiteral("clip.mkv")), QByteArray(100, 'v'));
        writeFile(dir.filePath(QStringLiteral("clip.en.srt")), "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
        // Begins with the same letters but belongs to another base name: clip.en.srt continues
        // with a dot after clip, clip2.srt does not. It must stay out of the list.
        writeFile(dir.filePath(QStringLiteral("clip2.srt")), "x");
        Rig rig(video, mediaInfo(60000), {}, false);
        // The scan may end while the rig is still being set up, before a spy could see its signal.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.viewer()->externalSubtitles().isEmpty(), 20000);
        QCOMPARE(rig.viewer()->externalSubtitles(), QStringList{dir.filePath(QStringLiteral("clip.en.srt"))});
        rig.kit->fireState(kit::Playing);
        // The menu has to live to the end of the test, since the subtitle action triggered below
        // belongs to one of its submenus.
        std::unique_ptr<QMenu> menu(rig.viewer()->buildContextMenu());
        QStringList titles;
        for (QAction* a : menu->actions())
            titles << a->text();
        QVERIFY(titles.contains(QStringLiteral("Subtitle")));
        QVERIFY(titles.contains(QStringLiteral("Rotation")));
        QMenu* subtitle = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Subtitle"))
                subtitle = a->menu();
        QVERIFY(subtitle);
        // External files come after the other entries of the submenu, so the last one is the file
        // found by the scan.
        QAction* external = subtitle->actions().last();
        QCOMPARE(external->text(), QStringLiteral("clip.en.srt"));
        // Refused by the kit: the user reads why, and nothing is selected.
        external->trigger();
        QTRY_COMPARE(rig.host->toasts().filter(QStringLiteral("Cannot load the subtitle.")).size(), 1);
        // -1 means that no subtitle track is selected; the first external file becomes track 0
        // once it loads.
        QCOMPARE(rig.viewer()->player()->subtitleTrack(), -1);
        // The fake kit refuses any subtitle that is not listed here, which is why the first
        // trigger failed and the same action now succeeds.
        rig.kit->acceptedSubtitles.push_back({dir.filePath(QStringLiteral("clip.en.srt")).toStdString(), {}});
        external->trigger();
        QTRY_COMPARE(rig.viewer()->player()->subtitleTrack(), 0);
        // Chosen again: the player already has it and the same track is selected.
        external->trigger();
        // Still 1: choosing the file again must not load it a second time, or every click would
        // add another copy.
        QCOMPARE(rig.viewer()->player()->externalSubtitleCount(), 1);
        QCOMPARE(rig.viewer()->player()->subtitleTrack(), 0);
    }

    void audioMenuHasNoVideoCommands()
    {
        Rig rig(m_audio, mediaInfo(60000, false));
        QCOMPARE(rig.viewer()->mediaKind(), MediaKind::Audio);
        QVERIFY(rig.viewer()->isAudioPageShown());
        std::unique_ptr<QMenu> menu(rig.viewer()->buildContextMenu());
        QStringList all;
        for (QAction* a : menu->actions()) {
            // Takes the submenus' entries too, one level deep, because a command such as Next
            // Frame could otherwise hide below a title.
            all << a->text();
            if (a->menu())
                for (QAction* s : a->menu()->actions())
                    all << s->text();
        }
        QVERIFY(!all.contains(QStringLiteral("Rotation")));
        QVERIFY(!all.contains(QStringLiteral("Next Frame")));
        QVERIFY(!all.contains(QStringLiteral("Subtitle")));
        QVERIFY(all.contains(QStringLiteral("Playback Speed")));
    }

    void audioPageModesAndFallBack()
    {
        // The stored mode is 1 here. The modes run in a circle, 1 to 2 to 0 and back to 1, which
        // gives the two toasts below and the return to 1 after the copy.
        store(QStringLiteral("Media/view_mode"), 1);
        store(QStringLiteral("Media/visual_style"), 7); // out of range: bounded
        Rig rig(m_audio, mediaInfo(60000, false));
        MediaViewer* v = rig.viewer();
        QVERIFY(v->isAudioPageShown());
        QVERIFY(v->isAudioFramesSupported());
        QVERIFY(v->isAudioSinkAttached());
        QCOMPARE(v->audioPage()->viewMode(), quint8(1));
        // The stored 7 is brought down to 3, the highest style.
        QCOMPARE(v->audioPage()->visualStyle(), quint8(3));
        QVERIFY(rig.kit->calls.contains(QStringLiteral("setActiveTracks(0,{})"))); // no picture decoding
        v->action(MediaViewer::ViewMode)->trigger();
        v->action(MediaViewer::ViewMode)->trigger();
        QCOMPARE(rig.host->toasts(), (QStringList{"View: Visualizer Only", "View: Cover Only"}));
        // With the cover alone nothing draws the sound, so the viewer stops taking audio buffers;
        // the modes with a visualizer attach the sink again.
        QVERIFY(!v->isAudioSinkAttached());
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/view_mode")).toInt(), 0);
        // Without a cover the page is copied as it is shown.
        v->onCopyTriggered();
        // The picture comes from the page itself, so the kit must not be asked for a frame.
        QCOMPARE(rig.kit->snapshotRequests, 0);
        QVERIFY(!QGuiApplication::clipboard()->image().isNull());
        v->action(MediaViewer::ViewMode)->trigger();
        QVERIFY(v->isAudioSinkAttached());
        // No audio buffer within four counted ticks of playback: the page falls back to the cover alone.
        rig.kit->positionMs = 1000;
        QTRY_VERIFY_WITH_TIMEOUT(!v->isAudioFramesSupported(), 20000);
        QVERIFY(!v->isAudioSinkAttached());
        // The fallback changes what the page shows, not the user's stored choice, so the next file
        // can try the visualizer again.
        QCOMPARE(v->audioPage()->viewMode(), quint8(0));
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/view_mode")).toInt(),
                 1); // the choice stays stored
        std::unique_ptr<QMenu> menu(v->buildContextMenu());
        for (QAction* a : menu->actions())
            QVERIFY(a->text() != QLatin1String("View"));
        // Removes the out-of-range value from the settings before other audio pages are built.
        store(QStringLiteral("Media/visual_style"), 0);
    }

    void separatedWindowKeepsItsViewChoices()
    {
        store(QStringLiteral("Media/view_mode"), 1);
        Rig rig(m_audio, mediaInfo(60000, false), {{QStringLiteral("is_main_wnd"), false}});
        // The page changes to 2 while the stored value stays at 1: a separated window's choice
        // ends with it and does not reach the main window.
        rig.viewer()->setViewMode(2);
        QCOMPARE(rig.viewer()->audioPage()->viewMode(), quint8(2));
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/view_mode")).toInt(), 1);
    }

    void snapshots()
    {
        Rig rig(m_video, mediaInfo(60000));
        // Copying a video only asks the kit for a frame. The picture arrives later through
        // sigCaptured, which the test emits itself, first with a null image for a failed capture.
        rig.viewer()->onCopyTriggered();
        QCOMPARE(rig.kit->snapshotRequests, 1);
        emit rig.viewer()->player()->sigCaptured(QImage());
        QImage frame(64, 36, QImage::Format_ARGB32);
        frame.fill(Qt::red);
        emit rig.viewer()->player()->sigCaptured(frame);
        QCOMPARE(rig.host->toasts(), (QStringList{"Capture failed", "Screenshot has saved to clipboard."}));
        // The size tells the test frame from an image that an earlier test left on the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), frame.size());
    }

    void kitErrorAfterTheStartShowsItsMessage()
    {
        Rig rig(m_video, mediaInfo(60000));
        QVERIFY(rig.host->hasCommand(VCT_StateChange, 1));
        // The file had already been reported as loaded, so both reports exist here; the later
        // failure must still replace the picture with the message.
        rig.kit->fireStatus(kit::StatusInvalid);
        QTRY_VERIFY_WITH_TIMEOUT(rig.host->hasCommand(VCT_StateChange, 2), 10000);
        QLabel* message = rig.viewer()->messageLabel();
        QVERIFY(message->isVisibleTo(rig.viewer()->window()));
        QVERIFY(message->text().contains(QStringLiteral("Cannot play this file")));
    }

    // The kit reads the file's information off the user-interface thread: a start before it is read waits for it,
    // and then decides as before (plays, or fails on a file without streams).
    void startWaitsForTheMediaInformation_data()
    {
        QTest::addColumn<bool>("streams");
        QTest::newRow("media") << true;
        QTest::newRow("no streams") << false;
    }
    void startWaitsForTheMediaInformation()
    {
        QFETCH(bool, streams);
        Rig rig(m_video, streams ? mediaInfo(60000) : KitMediaInfo{}, {}, false);
        // The file starts while its information is still unread, so at that moment the viewer
        // cannot know whether there are streams.
        rig.kit->infoReady = false;
        rig.kit->fireState(kit::Playing);
        // Gives a premature decision the chance to show itself: neither loaded nor failed may be
        // reported yet.
        QCoreApplication::processEvents();
        QVERIFY(!rig.host->hasCommand(VCT_StateChange, 1));
        QVERIFY(!rig.host->hasCommand(VCT_StateChange, 2));
        rig.kit->infoReady = true;
        rig.kit->fireMediaInfo();
        QTRY_VERIFY(rig.host->hasCommand(VCT_StateChange, streams ? 1 : 2));
        QVERIFY(!rig.host->hasCommand(VCT_StateChange, streams ? 2 : 1));
        if (streams)
            QVERIFY(rig.viewer()->slider()->isEnabled());
    }

    // A host that deletes the viewer the moment it reports its failure (as the preview window does): the viewer
    // touches nothing of its own after that report, whichever path reported it.
    void hostDeletingTheFailedViewer_data()
    {
        QTest::addColumn<bool>("infoLate");
        QTest::addColumn<bool>("kitError");
        QTest::newRow("no streams at the start") << false << false;
        QTest::newRow("no streams once the information is read") << true << false;
        QTest::newRow("kit error") << false << true;
    }
    void hostDeletingTheFailedViewer()
    {
        QFETCH(bool, infoLate);
        QFETCH(bool, kitError);
        Rig rig(m_video, kitError ? mediaInfo(60000) : KitMediaInfo{}, {}, false);
        // The pointer turns null when the viewer is deleted. That is how the test sees the
        // deletion and why the slot can test it before deleting.
        QPointer<MediaViewer> viewer = rig.viewer();
        QObject::connect(viewer, &ViewerBase::sigCommand, [viewer](int type, const QVariant& data) {
            // The viewer is destroyed inside its own signal, so control returns into a method of a
            // deleted object. That method must leave without using a member, otherwise the test
            // crashes or corrupts memory.
            if (type == VCT_StateChange && data.toInt() == 2 && viewer)
                delete viewer.data();
        });
        // Each row takes another way to the failure report: at the start itself, when the late
        // information arrives, or from the kit's own error.
        rig.kit->infoReady = !infoLate;
        if (kitError)
            rig.kit->fireStatus(kit::StatusInvalid);
        else
            rig.kit->fireState(kit::Playing);
        if (infoLate) {
            rig.kit->infoReady = true;
            rig.kit->fireMediaInfo();
        }
        QTRY_VERIFY(viewer.isNull());
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("folder") << "folder";
        QTest::newRow("kit error") << "kit error";
        QTest::newRow("no streams") << "no streams";
        QTest::newRow("streams without a frame") << "no frames";
    }
    void badInput()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("bad.mp4"));
        if (kind == QLatin1String("empty")) {
            writeFile(path, QByteArray());
        } else if (kind == QLatin1String("unreadable")) {
            writeFile(path, QByteArray(100, 'x'));
            QFile::setPermissions(path, QFileDevice::Permissions());
            // Some users, such as root, can read files regardless of their permissions. The case
            // cannot be produced for them, so it is skipped.
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("this user reads files without read permission");
        } else if (kind == QLatin1String("folder")) {
            QDir().mkpath(path);
        } else if (kind != QLatin1String("missing")) {
            writeFile(path, QByteArray(100, 'x'));
        }
        const bool started = kind == QLatin1String("no streams") || kind == QLatin1String("no frames");
        // Says whether the kit gets the file at all. Missing, empty, unreadable and folder paths
        // are turned away by the viewer before that, so for them no setMedia call may appear
        // further down.
        const bool kitRuns = kind == QLatin1String("kit error") || started;
        KitMediaInfo info = kind == QLatin1String("no streams") ? KitMediaInfo{} : mediaInfo(60000);
        // This row has streams and a duration like a good file, yet must fail, because nothing in
        // it can be decoded to a frame.
        info.holdsFrames = kind != QLatin1String("no frames");
        Rig rig(path, info, {}, false);
        if (started)
            rig.kit->fireState(kit::Playing);
        // The kit's own error comes too, before or after the start: still one report.
        if (kitRuns)
            rig.kit->fireStatus(kit::StatusInvalid);
        QTRY_VERIFY_WITH_TIMEOUT(rig.host->hasCommand(VCT_StateChange, 2), 10000);
        // A second report could still be waiting in the queue; it must be delivered before the
        // failures are counted.
        QCoreApplication::processEvents();
        QVERIFY(!rig.host->hasCommand(VCT_StateChange, 1));
        int failures = 0;
        // Adds 1 for each command that is a state change to 2. A start that fails and is followed
        // by the kit's error could give 2, but the viewer has to report once.
        for (const QList<QVariant>& c : *rig.host->commands)
            failures += c.at(0).toInt() == VCT_StateChange && c.at(1).toInt() == 2;
        QCOMPARE(failures, 1);
        // The host puts another page in the viewer's place: the reason goes along as one toast.
        const QStringList toasts = rig.host->toasts();
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first().startsWith(QStringLiteral("Cannot play this file. ")));
        QLabel* message = rig.viewer()->messageLabel();
        QVERIFY(message->isVisibleTo(rig.viewer()->window()));
        QVERIFY(message->text().contains(QStringLiteral("Cannot play this file")));
        // The controls are hidden with the failure, since there is nothing to seek in.
        QVERIFY(!rig.viewer()->slider()->isVisibleTo(rig.viewer()->window()));
        QCOMPARE(rig.kit->calls.filter(QStringLiteral("setMedia(")).size(), kitRuns ? 1 : 0);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

GLIM_TEST_CLASS(TstMediaViewer)
#include "tst_mediaviewer.moc"

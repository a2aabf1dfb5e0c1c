/*
 * Runs QMDKPlayer against a fake kit whose player logs the calls it receives as text, so the tests
 * can compare what the adapter asked for and in which order. Tests usually build a Rig, set fields
 * of the fake such as info or positionMs, call the adapter and then read calls, seeks or signal
 * spies. Kit events are played by hand with completeSeek, fireState, fireSnapshot and fireAudio;
 * those fired from a second thread are awaited with QTRY macros, since their results come back
 * through the event loop. A kit player outlives its adapter until deferred deletes are sent, so
 * several tests flush those events before the fake kit goes away.
 */
#include "media/fakemediakit.h"
#include "support/testsupport.h"
#include "viewers/media/mediavolume.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkwidgetrenderer.h"
#include "viewers/media/visualizerstate.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <thread>

using namespace glim_media;

namespace {

// One 640x360 video stream lasting a minute. Seek tests depend on the 60000 ms default, and
// passing 0 stands for an unknown duration.
KitMediaInfo videoInfo(qint64 duration = 60000)
{
    KitMediaInfo info;
    info.duration = duration;
    KitVideoStream v;
    v.width = 640;
    v.height = 360;
    info.video.push_back(v);
    return info;
}

// An adapter on a fake kit, with the surface bound and a file "playing".
struct Rig {
    // Declared first so that it is destroyed last, after the player and the surface that were used
    // with it.
    ScopedFakeKit fake;
    QWidget surface;
    std::unique_ptr<QMDKPlayer> player;
    // Not owned. It stays valid after the adapter is gone, until the deferred delete in the
    // destructor has run.
    FakeKitPlayer* kit = nullptr;

    explicit Rig(const KitMediaInfo& info = videoInfo())
    {
        QMDKPlayer::isAudioFrameSupported(); // computed once; keep it out of the call logs
        player = std::make_unique<QMDKPlayer>(QString(), 0.2);
        // The adapter's constructor creates the kit player, so this can only be read afterwards.
        // Keeping the pointer also protects the test from a later change of last.
        kit = fake.kit.last;
        kit->info = info;
        surface.resize(100, 50);
        // capture() requests nothing without a bound surface, so the rig binds one for every test.
        player->setVideoSurfaceSize(&surface, -1, -1);
        // Written straight into the field instead of through fireState, so no state signal comes
        // before the test's own actions. stepsDuringSeekAreSummed needs a playing player to see it
        // being paused.
        kit->m_state = kit::Playing;
    }
    ~Rig()
    {
        // The player must go while the surface and the fake still exist. Its kit player is left to
        // a deferred delete, which has to be sent here because no event loop runs between this
        // point and the end of the fake.
        player.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name without that ending.
class TstQMDKPlayer : public QObject {
    Q_OBJECT
private slots:
    void constructionOrderAndVersionOnce()
    {
        ScopedFakeKit fake;
        // A message handler is a plain function pointer, so this lambda can't capture anything.
        // The count therefore sits in the static behind versionLines().
        QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains(QLatin1String("MDK version")))
                ++versionLines();
        });
        {
            QMDKPlayer a(QString(), 1.0);
            QMDKPlayer b(QString(), 1.0);
            // This is the log of the second player, b. Only its first four entries are compared:
            // the volume is sent before any handler is registered, and calls after these are free
            // to change.
            const QStringList calls = fake.kit.last->calls;
            QCOMPARE(calls.mid(0, 4),
                     (QStringList{"setVolume(0.8)", "onMediaStatus", "onStateChanged", "setRenderCallback"}));
        }
        // Both adapters are gone by now, but their kit players wait for this event and must be
        // deleted before the fake kit is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(old);
        QVERIFY(versionLines() <= 1); // the first adapter of the process may have been an earlier test's
    }

    // Names are matched exactly and with case, so "Plugins" is refused although "plugins" is
    // known.
    void globalOptionsOnlyKnownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("logLevel") << "logLevel" << true;
        QTest::newRow("plugins.dir") << "plugins.dir" << true;
        QTest::newRow("R3DSDK_DIR") << "R3DSDK_DIR" << true;
        QTest::newRow("BRAWSDK_DIR") << "BRAWSDK_DIR" << true;
        QTest::newRow("plugins") << "plugins" << true;
        QTest::newRow("unknown") << "vo" << false;
        QTest::newRow("case differs") << "Plugins" << false;
        QTest::newRow("empty") << "" << false;
    }
    void globalOptionsOnlyKnownNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // Works on a kit of its own without any player, so each row starts with no option set.
        FakeMediaKit kit;
        std::string value;
        QVERIFY(!kit.globalOption("plugins", &value)); // never set
        QCOMPARE(kit.setGlobalOption(name.toStdString(), std::string("x")), accepted);
        // A refused name must fail on reading as well, which shows that the failed set stored
        // nothing.
        QCOMPARE(kit.globalOption(name.toStdString(), &value), accepted);
        if (accepted)
            QCOMPARE(value, std::string("x"));
        // An integer value goes through the same name check, even when a string was stored under
        // that name just before.
        QCOMPARE(kit.setGlobalOption(name.toStdString(), 5), accepted);
    }

    void kitLogGoesToTheFirstFile()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("glim_mdk.log"));
        const QString second = dir.filePath(QStringLiteral("other.log"));
        ScopedFakeKit fake;
        QMDKPlayer a(first, 1.0);
        int level = 0;
        // Creating a player with a log file also raises the kit's log level, which is read back
        // here as 5.
        QVERIFY(fake.kit.globalOption("logLevel", &level));
        QCOMPARE(level, 5);
        // The line break has to become a space so that one kit message stays one line in the file:
        // "first line\nwrapped" is looked up below as "first line wrapped".
        fake.kit.log(2, "first line\nwrapped");
        // The log file is chosen once. A second player with another path must neither redirect the
        // output nor create its file, so "second line" is still expected in the first one.
        QMDKPlayer b(second, 1.0);
        fake.kit.log(4, "second line");
        QFile f(first);
        // The file is read while both players are alive, so messages must already be on disk and
        // not wait in a buffer until shutdown.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QLatin1String("]  first line wrapped")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("second line")));
        QVERIFY(!QFile::exists(second));
        fake.kit.setLogHandler({});
    }

    // The step is limited to the same range as the speed, 0.1 to 16. A step of 0 would leave
    // speedUp and speedDown without effect, so it becomes 0.1.
    void speedBounds_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("storedStep");
        QTest::newRow("0 becomes 0.1") << 0.0 << 0.1;
        QTest::newRow("100 becomes 16") << 100.0 << 16.0;
        QTest::newRow("0.25 kept") << 0.25 << 0.25;
    }
    void speedBounds()
    {
        QFETCH(double, step);
        QFETCH(double, storedStep);
        ScopedFakeKit fake;
        QMDKPlayer p(QString(), step);
        QCOMPARE(p.speedStep(), storedStep);
        // Out of range values are applied as the nearest limit and still reported as false: 20
        // gives 16, and 0.05 gives 0.1. The return value tells whether the request was met, not
        // whether the speed changed.
        QVERIFY(!p.setSpeed(20));
        QCOMPARE(p.speed(), 16.0);
        QVERIFY(!p.setSpeed(0.05));
        QCOMPARE(p.speed(), 0.1);
        // Already at the lower limit, so whatever the step is, the result stays 0.1 and the call
        // reports false.
        QVERIFY(!p.speedDown());
        QCOMPARE(p.speed(), 0.1);
        QVERIFY(p.resetSpeed());
        QCOMPARE(fake.kit.last->rate, 1.0f);
    }

    // A target must lie in the range from 0 up to, but not including, the duration. While a seek
    // is outstanding further ones are refused, and the completion callback opens the way again.
    void seekGuard()
    {
        Rig rig;
        QVERIFY(!rig.player->seek(60000)); // exactly the duration
        QVERIFY(!rig.player->seek(-1));
        QVERIFY(rig.player->seek(1000));
        QVERIFY(rig.player->isSeeking());
        QVERIFY(!rig.player->seek(2000)); // one outstanding at a time
        QCOMPARE(rig.kit->seeks.size(), size_t(1));
        // Ordinary seeks and frame steps both end up in the kit's seek list and differ by their
        // flags: 0x502 here, 0x44 for the step in stepsDuringSeekAreSummed.
        QCOMPARE(rig.kit->seekFlags.front(), 0x502);
        QSignalSpy done(rig.player.get(), &QMDKPlayer::sigSeekDone);
        // Completed on the test's own thread, so the signal and the cleared flag can be checked at
        // once without waiting.
        rig.kit->completeSeek(1000);
        QCOMPARE(done.count(), 1);
        QVERIFY(!rig.player->isSeeking());
        QVERIFY(rig.player->seek(2000));
    }

    // With a duration of 0 no position is below the end, so even a seek to 0 is refused before the
    // kit is asked.
    void unknownDurationRefusesEverySeek()
    {
        Rig rig(videoInfo(0));
        QVERIFY(!rig.player->seek(0));
        QVERIFY(rig.kit->seeks.empty());
    }

    void refusedSeekLeavesFlagClear()
    {
        Rig rig;
        // A refused seek never gets a completion callback. If the flag were set and left that way,
        // isSeeking() would stay true and block each later seek.
        rig.kit->refuseSeeks = true;
        QVERIFY(!rig.player->seek(1000));
        QVERIFY(!rig.player->isSeeking());
        // Frame steps go through the kit's seek as well and need the same clean-up on refusal.
        QVERIFY(!rig.player->stepFrames(1));
        QVERIFY(!rig.player->isSeeking());
    }

    // The column which selects the method in the switch below, and a target of -1 means that the
    // seek must be refused. Short moves by 10 s, medium by 5 s and long by 15 s.
    void relativeSeeks_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("target");
        QTest::newRow("forward short") << 0 << qint64(20000) << qint64(30000);
        QTest::newRow("backward short") << 1 << qint64(20000) << qint64(10000);
        // "Forward 5s" and "Backward 15s" move by what they say.
        QTest::newRow("forward medium") << 2 << qint64(20000) << qint64(25000);
        QTest::newRow("backward long") << 3 << qint64(20000) << qint64(5000);
        // 56000 + 5000 = 61000 lies past the 60000 ms duration. The seek is refused and not
        // shortened to the end; in the next row 14000 - 15000 = -1000 is likewise not raised to 0.
        QTest::newRow("forward medium past end") << 2 << qint64(56000) << qint64(-1);
        QTest::newRow("backward long before start") << 3 << qint64(14000) << qint64(-1);
    }
    void relativeSeeks()
    {
        QFETCH(int, which);
        QFETCH(qint64, position);
        QFETCH(qint64, target);
        Rig rig;
        // Relative seeks start from the position the kit reports, so setting it on the fake is
        // enough.
        rig.kit->positionMs = position;
        bool ok = false;
        switch (which) {
        case 0:
            ok = rig.player->seekForwardShort();
            break;
        case 1:
            ok = rig.player->seekBackwardShort();
            break;
        case 2:
            ok = rig.player->seekForwardMedium();
            break;
        case 3:
            ok = rig.player->seekBackwardLong();
            break;
        }
        QCOMPARE(ok, target >= 0);
        if (target >= 0)
            QCOMPARE(rig.kit->seeks.back(), target);
        else
            QVERIFY(rig.kit->seeks.empty());
    }

    // Steps made during a seek are accepted but held back. When the seek completes, their sum goes
    // out as a single request, so quick key presses don't pile up in the kit.
    void stepsDuringSeekAreSummed()
    {
        Rig rig;
        QSignalSpy done(rig.player.get(), &QMDKPlayer::sigSeekDone);
        QVERIFY(rig.player->seek(5000));
        QVERIFY(rig.player->stepFrames(1));
        QVERIFY(rig.player->stepFrames(1));
        QVERIFY(rig.player->stepFrames(1));
        QCOMPARE(rig.kit->m_state, kit::Paused); // a playing player pauses first
        // All three steps returned true, yet the kit still has only the first seek.
        QCOMPARE(rig.kit->seeks.size(), size_t(1));
        // The kit finishes the seek on its own thread.
        std::thread t([&] { rig.kit->completeSeek(5000); });
        // Joining only proves that the callback has run. The follow-up step is issued later from
        // the event loop, hence the wait on the next line.
        t.join();
        QTRY_COMPARE_WITH_TIMEOUT(rig.kit->seeks.size(), size_t(2), 10000);
        // For a step the value is a number of frames, not milliseconds: 1 + 1 + 1 = 3.
        QCOMPARE(rig.kit->seeks.back(), qint64(3));
        QCOMPARE(rig.kit->seekFlags.back(), 0x44);
        QVERIFY(rig.player->isSeeking());
        rig.kit->completeSeek(5120);
        // One signal belongs to the seek and one to the summed step, not one to each stepFrames
        // call.
        QCOMPARE(done.count(), 2);
        QVERIFY(!rig.player->isSeeking());
        QCOMPARE(rig.kit->seeks.size(), size_t(2));
    }

    // The held steps add up to 1 + 1 - 2 = 0. Nothing is left to send, so the seeking flag has to
    // clear without a second kit seek, whose completion would otherwise be the one to clear it.
    void opposingStepsCancel()
    {
        Rig rig;
        QVERIFY(rig.player->seek(5000));
        QVERIFY(rig.player->stepFrames(1));
        QVERIFY(rig.player->stepFrames(1));
        QVERIFY(rig.player->stepFrames(-2));
        rig.kit->completeSeek(5000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.player->isSeeking(), 10000);
        QCOMPARE(rig.kit->seeks.size(), size_t(1));
    }

    // Cover art arrives as a video stream that carries a picture, so counting video streams is not
    // enough to decide whether there are frames to step through.
    void frameStepNeedsRealVideo_data()
    {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("expected");
        QTest::newRow("audio only") << false << false << false;
        QTest::newRow("cover art only") << true << false << false;
        QTest::newRow("cover and video") << true << true << true;
    }
    void frameStepNeedsRealVideo()
    {
        QFETCH(bool, cover);
        QFETCH(bool, video);
        QFETCH(bool, expected);
        KitMediaInfo info;
        info.duration = 10000;
        // The audio stream is present in every row, so a refused step is due to the missing video
        // and not to an empty file.
        info.audio.push_back(KitAudioStream{44100, 2, 1152, {}});
        if (cover) {
            KitVideoStream c;
            c.picture = std::make_shared<const std::string>("PNGDATA");
            info.video.push_back(c);
        }
        // In the row with both, the cover comes first, so the check has to look past the first
        // video stream.
        if (video)
            info.video.push_back(KitVideoStream{0, 320, 240, nullptr, {}});
        Rig rig(info);
        rig.kit->m_state = kit::Paused;
        QCOMPARE(rig.player->mediaInfo().hasVideo(), expected);
        QCOMPARE(rig.player->mediaInfo().coverData().isEmpty(), !cover);
        QCOMPARE(rig.player->stepFrames(1), expected);
        // A step of zero frames is refused even when there is real video.
        QVERIFY(!rig.player->stepFrames(0));
    }

    void decodersFallBackToFFmpeg()
    {
        Rig rig;
        // An empty list must not reach the kit as it is; FFmpeg is put in its place. A list that
        // is not empty is passed on in its own order, as the second call shows.
        rig.player->setDecoders({});
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setDecoders(0,FFmpeg)"));
        rig.player->setDecoders({QStringLiteral("dav1d"), QStringLiteral("FFmpeg")});
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setDecoders(0,dav1d,FFmpeg)"));
    }

    // With true as the second argument the file is handed over as mapped memory. A file that can't
    // be mapped is opened by its path instead, so the call reaches the kit either way.
    void mappedMedia()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty.mp3"));
        const QString full = dir.filePath(QStringLiteral("full.mp3"));
        // The temporary QFile is closed at the end of this statement and leaves a file of zero
        // bytes, which can't be mapped.
        QFile(empty).open(QIODevice::WriteOnly);
        {
            // The inner scope closes the file, so all 1000 bytes are written out before the player
            // maps it.
            QFile f(full);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1000, 'x'));
        }
        Rig rig;
        rig.player->setMedia(empty, true);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setMedia(%1)").arg(empty));
        Rig rig2;
        rig2.player->setMedia(full, true);
        const QString call = rig2.kit->calls.last();
        // The address differs from run to run and is matched by pattern only. The length after the
        // plus sign must be exactly the 1000 bytes written above.
        QVERIFY2(QRegularExpression(QStringLiteral("^setMedia\\(mem:0x[0-9a-f]+\\+1000\\)$")).match(call).hasMatch(),
                 qPrintable(call));
        Rig rig3;
        rig3.player->setMedia(dir.filePath(QStringLiteral("missing.mp3")), true);
        QVERIFY(rig3.kit->calls.last().endsWith(QLatin1String("missing.mp3)")));
    }

    void mediaInformation()
    {
        KitMediaInfo info = videoInfo(5000);
        // -90 is reported as 270. A quarter turn also swaps the sides, so 640x360 becomes 360x640.
        info.video.front().rotation = -90;
        // Keys and values are trimmed, and an entry is dropped when either side is blank after
        // that. Of these four, title and artist remain.
        info.metadata = {{"  title ", " A song "}, {"   ", "blank key"}, {"blank value", "  "}, {"artist", "Me"}};
        // Chapters are keyed by their start time. Two of them start at 1000, and the later one
        // replaces the earlier, so the entry ends at 3000 with the title "Two again".
        info.chapters = {{0, 1000, "One"}, {1000, 2000, "Two"}, {1000, 3000, "Two again"}};
        Rig rig(info);
        QCOMPARE(rig.player->mediaInfo().videoRotation(), 270);
        QCOMPARE(rig.player->mediaInfo().videoSize(), QSize(360, 640));
        const auto md = rig.player->mediaInfo().metadata();
        QCOMPARE(md.size(), 2);
        QCOMPARE(md.value(QStringLiteral("title")), QStringLiteral("A song"));
        const auto ch = rig.player->mediaInfo().chapters();
        QCOMPARE(ch.size(), 2);
        QCOMPARE(ch.value(1000).end, qint64(3000));
        QCOMPARE(ch.value(1000).title, QStringLiteral("Two again"));
        QVERIFY(rig.player->hasTimeline());
        // No audio streams: 0 with an error line.
        QCOMPARE(rig.player->mediaInfo().audioSampleRate(), 0);
        // An empty info checks the fallbacks without a video stream: rotation 0, an invalid size
        // and no timeline.
        Rig noVideo(KitMediaInfo{});
        QCOMPARE(noVideo.player->mediaInfo().videoRotation(), 0);
        QVERIFY(!noVideo.player->mediaInfo().videoSize().isValid());
        QVERIFY(!noVideo.player->hasTimeline());
    }

    // A track is named by the first of title, language and codec that is not empty, and by a
    // number when all three are.
    void subtitleNaming_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title wins") << "Director"
                                    << "eng"
                                    << "subrip"
                                    << "Director";
        QTest::newRow("language next") << ""
                                       << "eng"
                                       << "subrip"
                                       << "eng";
        QTest::newRow("codec next") << ""
                                    << ""
                                    << "ass"
                                    << "ass";
        // The number counts from 1 while the track index counts from 0, so track 0 is "Embedded
        // Subtitle 1".
        QTest::newRow("numbered last") << ""
                                       << ""
                                       << ""
                                       << "Embedded Subtitle 1";
    }
    void subtitleNaming()
    {
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(QString, codec);
        QFETCH(QString, expected);
        KitMediaInfo info = videoInfo();
        KitSubtitleStream s;
        // Both keys are always present, some with empty text, so an empty value has to count the
        // same as a missing key.
        s.metadata = {{"title", title.toStdString()}, {"language", language.toStdString()}};
        s.codec = codec.toStdString();
        info.subtitles.push_back(s);
        Rig rig(info);
        QCOMPARE(rig.player->subtitleTrackCount(), 1);
        QCOMPARE(rig.player->subtitleTrackTitle(0), expected);
        // An index outside the list on either side gives a null string, not the numbered fallback.
        QVERIFY(rig.player->subtitleTrackTitle(1).isNull());
        QVERIFY(rig.player->subtitleTrackTitle(-1).isNull());
    }

    // addExternalSubtitle only says whether the request was taken; the outcome follows as a
    // signal. A path that is being added or was added is turned down at once.
    void externalSubtitles()
    {
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("movie.srt"));
        const QString rejected = dir.filePath(QStringLiteral("broken.srt"));
        // Both files really exist with valid content, so "broken.srt" is refused only because the
        // fake kit does not list it as accepted.
        for (const QString& p : {srt, rejected}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("1\n00:00:00,000 --> 00:00:01,000\nHi\n");
        }
        Rig rig;
        rig.kit->acceptedSubtitles.push_back({srt.toStdString(), KitSubtitleStream{{}, "subrip"}});
        QSignalSpy added(rig.player.get(), &QMDKPlayer::sigExternalSubtitleAdded);
        QSignalSpy refused(rig.player.get(), &QMDKPlayer::sigExternalSubtitleRefused);
        QVERIFY(rig.player->addExternalSubtitle(srt));
        QVERIFY(!rig.player->addExternalSubtitle(srt)); // being added
        QTRY_COMPARE(added.count(), 1);
        // The signal carries the path and its index, 0 for the first external subtitle.
        QCOMPARE(added.first(), (QList<QVariant>{srt, 0}));
        QVERIFY(!rig.player->addExternalSubtitle(srt)); // added
        const QString missing = dir.filePath(QStringLiteral("missing.srt"));
        QVERIFY(rig.player->addExternalSubtitle(rejected));
        // Even a file that doesn't exist is taken at first and reported later through
        // sigExternalSubtitleRefused, like one the kit rejects.
        QVERIFY(rig.player->addExternalSubtitle(missing));
        QTRY_COMPARE(refused.count(), 2);
        // Refusals arrive in the order of the requests, each with the path first and a reason that
        // is not empty second.
        QCOMPARE(refused.at(0).at(0).toString(), rejected);
        QCOMPARE(refused.at(1).at(0).toString(), missing);
        QVERIFY(!refused.at(0).at(1).toString().isEmpty());
        QCOMPARE(added.count(), 1);
        QCOMPARE(rig.player->externalSubtitleCount(), 1);
        QVERIFY(rig.player->hasExternalSubtitle(srt));
        // Paths are compared with case, so the same path in capitals counts as another file.
        QVERIFY(!rig.player->hasExternalSubtitle(srt.toUpper()));
        QCOMPARE(rig.player->externalSubtitleIndex(srt), 0);
        QCOMPARE(rig.player->externalSubtitleIndex(rejected), -1);
        rig.player->setSubtitleTrack(0);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setActiveTracks(3,{0})"));
        QCOMPARE(rig.player->subtitleTrack(), 0);
        // -1 switches subtitles off, which reaches the kit as an empty track set.
        rig.player->setSubtitleTrack(-1);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setActiveTracks(3,{})"));
        QCOMPARE(rig.player->subtitleTrack(), -1);
        // External subtitles belong to the current media, so setting another one forgets them.
        rig.player->setMedia(QStringLiteral("/x.mkv"), false);
        QCOMPARE(rig.player->externalSubtitleCount(), 0);
    }

    // Angles are brought into the range 0 to 359 before they are stored and sent: 450 - 360 = 90
    // and -90 + 360 = 270.
    void rotation_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("stored");
        QTest::newRow("450") << 450 << 90;
        QTest::newRow("-90") << -90 << 270;
        QTest::newRow("180") << 180 << 180;
    }
    void rotation()
    {
        QFETCH(int, degrees);
        QFETCH(int, stored);
        Rig rig;
        rig.player->rotate(degrees);
        QCOMPARE(rig.player->rotation(), stored);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("rotate(%1)").arg(stored));
        // A stopped player ignores rotate(), so the earlier angle stays instead of becoming 0.
        rig.kit->m_state = kit::Stopped;
        rig.player->rotate(0);
        QCOMPARE(rig.player->rotation(), stored);
    }

    void captureOneAtATime()
    {
        Rig rig;
        QSignalSpy captured(rig.player.get(), &QMDKPlayer::sigCaptured);
        rig.player->capture();
        // The first snapshot is still outstanding, so this second request is dropped and the kit
        // sees only one.
        rig.player->capture();
        QCOMPARE(rig.kit->snapshotRequests, 1);
        // Three by two pixels of four bytes each: 12 bytes to a row and 24 in all, matching the
        // stride given below.
        std::vector<uint8_t> pixels(4 * 3 * 2, 0x80);
        KitSnapshot result{pixels.data(), 3, 2, 12, false};
        std::string name;
        // The snapshot arrives on a foreign thread, as it would from the kit, so the signal is
        // awaited below. The name is what the adapter's handler returns to the kit, and it must be
        // empty.
        std::thread t([&] { name = rig.kit->fireSnapshot(&result); });
        t.join();
        QVERIFY(name.empty());
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
        const QImage img = captured.at(0).at(0).value<QImage>();
        QCOMPARE(img.size(), QSize(3, 2));
        QCOMPARE(img.format(), QImage::Format_RGBA8888_Premultiplied);
        // A failed snapshot gives a null picture.
        rig.player->capture();
        rig.kit->fireSnapshot(nullptr);
        // Fired on the test's own thread this time, so the signal is there without waiting. It
        // also shows that a finished capture lets the next one through.
        QCOMPARE(captured.count(), 2);
        QVERIFY(captured.at(1).at(0).value<QImage>().isNull());
    }

    void captureWithoutSurfaceDoesNothing()
    {
        ScopedFakeKit fake;
        QMDKPlayer p(QString(), 1.0);
        p.capture();
        QCOMPARE(fake.kit.last->snapshotRequests, 0);
    }

    // A frame of any supported layout must reach the sink as one push. Frames that can't be read
    // are dropped without a push, which pushCount makes visible.
    void audioSinkConvertsFrames()
    {
        Rig rig;
        auto state = std::make_shared<VisualizerState>();
        rig.player->setAudioFrameSink(state);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("onAudioFrame"));
        // Interleaved stereo S16.
        std::vector<int16_t> s16(2 * 1024);
        for (int i = 0; i < 1024; ++i) {
            s16[2 * i] = int16_t(16000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
            // Both channels carry the same value, because opposite ones would cancel out when they
            // are averaged.
            s16[2 * i + 1] = s16[2 * i];
        }
        const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(s16.data())};
        // In order: channels, samples per channel, rate, format, number of planes and the plane
        // pointers. 1024 samples are just enough for one analysis, so read() succeeds right after
        // this frame.
        KitAudioFrame f{2, 1024, 48000, kit::SampleS16, 1, planes};
        QCOMPARE(rig.kit->fireAudio(f), 0);
        QCOMPARE(state->pushCount(), uint64_t(1));
        float bands[64];
        QVERIFY(state->read(bands));
        // Planar float, two planes.
        std::vector<float> left(512, 0.25f), right(512, -0.25f);
        const uint8_t* fplanes[] = {reinterpret_cast<const uint8_t*>(left.data()),
                                    reinterpret_cast<const uint8_t*>(right.data())};
        KitAudioFrame pf{2, 512, 48000, kit::SampleF32P, 2, fplanes};
        rig.kit->fireAudio(pf);
        QCOMPARE(state->pushCount(), uint64_t(2));
        // Ignored: unknown format, planar without planes, no samples.
        KitAudioFrame unknown{2, 512, 48000, 11, 2, fplanes};
        KitAudioFrame noPlanes{2, 512, 48000, kit::SampleF32P, 0, fplanes};
        KitAudioFrame empty{2, 0, 48000, kit::SampleF32, 1, fplanes};
        rig.kit->fireAudio(unknown);
        rig.kit->fireAudio(noPlanes);
        rig.kit->fireAudio(empty);
        QCOMPARE(state->pushCount(), uint64_t(2));
        // Clearing the sink must also take the handler out of the kit, so that no more audio
        // frames are delivered to the adapter.
        rig.player->setAudioFrameSink(nullptr);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("onAudioFrame(none)"));
    }

    // Destruction has two stages: the adapter lets go of the kit player at once, and the kit
    // player is stopped and deleted later from the event loop.
    void destructionOrder()
    {
        ScopedFakeKit fake;
        QMDKPlayer::isAudioFrameSupported();
        QWidget surface;
        auto* p = new QMDKPlayer(QString(), 1.0);
        FakeKitPlayer* kit = fake.kit.last;
        p->setVideoSurfaceSize(&surface, 10, 10);
        p->setAudioFrameSink(std::make_shared<VisualizerState>());
        // Drops the entries from construction and set-up, so the log below holds only what the
        // destructor does.
        kit->calls.clear();
        delete p;
        // The adapter removes its handlers and detaches the surface; the kit player is stopped only later.
        QCOMPARE(kit->calls, (QStringList{"onMediaStatus(none)", "onStateChanged(none)", "setRenderCallback(none)",
                                          "onAudioFrame(none)", "setVideoSurfaceSize(-1,-1)"}));
        // The fake fills this list when a kit player is destroyed, so while it is empty the
        // pointer kit may still be used.
        QVERIFY(fake.kit.lastDestroyedCalls.isEmpty());
        kit->calls.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The kit player is gone now and kit dangles, so the calls are read from the fake's copy.
        // Loop and next media are reset before the state changes, and the wait comes last.
        QCOMPARE(fake.kit.lastDestroyedCalls,
                 (QStringList{"setLoop(0)", "setNextMedia(-1)", "setState(0)", "waitFor(0)"}));
    }

    void destroyedSurfaceIsDetached()
    {
        ScopedFakeKit fake;
        QMDKPlayer p(QString(), 1.0);
        auto* surface = new QWidget;
        p.setVideoSurfaceSize(surface, 20, 10);
        QCOMPARE(p.renderer(), surface);
        QWidget other;
        p.setVideoSurfaceSize(&other, 30, 30); // another surface does not replace the bound one
        QCOMPARE(p.renderer(), surface);
        // Only the bound surface can be detached. Any other pointer, null included, returns false
        // and leaves the binding as it is.
        QVERIFY(!p.detachRenderer(&other));
        QVERIFY(!p.detachRenderer(nullptr));
        fake.kit.last->calls.clear();
        delete surface;
        // The kit lets go of the dead surface's resources although the guarded pointer already reads null.
        QCOMPARE(fake.kit.last->calls, QStringList{"setVideoSurfaceSize(-1,-1)"});
        QCOMPARE(p.renderer(), nullptr);
        // Without a surface there is nothing to draw, and renderVideo() returns 0 instead of
        // calling on the dead widget.
        QCOMPARE(p.renderVideo(), 0.0);
    }

    void videoSurfaceBinding()
    {
        ScopedFakeKit fake;
        QMDKPlayer p(QString(), 1.0);
        FakeKitPlayer* kit = fake.kit.last;
        auto* surface = new QMDKWidgetRenderer;
        surface->resize(64, 48);
        // Clearing the player of a widget that never had one must be harmless.
        surface->setPlayer(nullptr);
        QVERIFY(!surface->player());
        kit->calls.clear();
        surface->setPlayer(&p);
        // Binding passes on the widget's present size, so the kit has the right dimensions before
        // any resize event.
        QCOMPARE(kit->calls, QStringList{"setVideoSurfaceSize(64,48)"});
        QCOMPARE(p.renderer(), surface);

        // Outside the standalone viewer the wheel goes to the parents and the volume stays.
        QSignalSpy wheeled(surface, &QMDKWidgetRenderer::sigWheelScrolled);
        // A vertical delta of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &wheel);
        // Leaving the event ignored is what makes Qt offer it to the parent widget.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(wheeled.count(), 0);
        QCOMPARE(p.volume(), 0.8f);

        QSignalSpy doubled(surface, &QMDKWidgetRenderer::sigDoubleClicked);
        QTest::mouseDClick(surface, Qt::LeftButton);
        QCOMPARE(doubled.count(), 1);

        // Destroying the surface detaches it from the player exactly once.
        kit->calls.clear();
        delete surface;
        // The player already detaches when a plain QWidget dies, as destroyedSurfaceIsDetached
        // shows. A renderer widget that takes part in its own clean-up must not cause a second
        // detach.
        QCOMPARE(kit->calls.count(QStringLiteral("setVideoSurfaceSize(-1,-1)")), 1);
        QCOMPARE(p.renderer(), nullptr);
    }

    void unboundSurfaceCallsNothing()
    {
        ScopedFakeKit fake;
        QMDKPlayer p(QString(), 1.0);
        FakeKitPlayer* kit = fake.kit.last;
        kit->calls.clear();
        {
            QMDKWidgetRenderer surface;
            surface.resize(10, 10);
        }
        QVERIFY(kit->calls.isEmpty());
        QCOMPARE(fake.kit.foreignDestroyed, 0);
    }

    // The kit may still hold a seek or snapshot handler when the adapter is deleted. Calling such
    // a handler afterwards must not touch the adapter.
    void kitCallbacksAfterTheAdapterIsGone()
    {
        ScopedFakeKit fake;
        QMDKPlayer::isAudioFrameSupported();
        auto* p = new QMDKPlayer(QString(), 1.0);
        FakeKitPlayer* kit = fake.kit.last;
        // The seek below is only accepted when the duration is known.
        kit->info = videoInfo();
        QWidget surface;
        p->setVideoSurfaceSize(&surface, 10, 10);
        QVERIFY(p->seek(1000));
        p->capture();
        // Copies, so they can still be called after the adapter has been deleted, like a late
        // callback from the kit.
        const auto seekHandler = kit->seekHandlers.front();
        const auto snapshotHandler = kit->snapshotHandler;
        delete p; // the kit player itself lives on until the event loop deletes it
        seekHandler(1000);
        QCOMPARE(snapshotHandler(nullptr, 0.0), std::string());
        // Runs whatever the two late handlers may have queued. Deferred deletes are sent
        // separately because processEvents() doesn't deliver them here.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(fake.kit.lastDestroyedCalls.contains(QStringLiteral("waitFor(0)")));
    }

    void volumeReachesKitBeforeDisplays()
    {
        Rig rig;
        QStringList order;
        // The lambda runs during the emission and notes the kit's latest call. Had the signal come
        // first, an older entry would be noted instead of setVolume(0.5).
        connect(rig.player.get(), &QMDKPlayer::sigVolumeChanged, this, [&](float) { order << rig.kit->calls.last(); });
        rig.player->setVolume(0.5f);
        QCOMPARE(order, QStringList{"setVolume(0.5)"});
        // Muting sends 0 to the kit but keeps the chosen volume, so it can come back later.
        rig.player->setMuted(true);
        QCOMPARE(rig.kit->volume, 0.0f);
        QCOMPARE(rig.player->volume(), 0.5f);
        // Turning the wheel ends muting and continues from the kept volume: 0.5 + 0.02 = 0.52 for
        // one notch.
        rig.player->adjustVolumeByWheel(120);
        QVERIFY(!rig.player->isMuted());
        QCOMPARE(rig.player->volume(), 0.52f);
        // Looping is all or nothing here: -1 when on, 0 when off.
        rig.player->setLoop(true);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setLoop(-1)"));
        rig.player->setLoop(false);
        QCOMPARE(rig.kit->calls.last(), QStringLiteral("setLoop(0)"));
    }

    void kitStateBecomesSignals()
    {
        Rig rig;
        QSignalSpy playing(rig.player.get(), &QMDKPlayer::sigPlaying);
        QSignalSpy paused(rig.player.get(), &QMDKPlayer::sigPaused);
        QSignalSpy stopped(rig.player.get(), &QMDKPlayer::sigStopped);
        QSignalSpy err(rig.player.get(), &QMDKPlayer::sigErr);
        std::thread t([&] {
            rig.kit->fireState(kit::Playing);
            rig.kit->fireState(kit::Paused);
            // A state value the adapter doesn't know must give no signal, so the counts of playing
            // and paused stay at one.
            rig.kit->fireState(7);
            rig.kit->fireStatus(kit::StatusInvalid);
            rig.kit->fireState(kit::Stopped);
        });
        t.join();
        // Stopped is fired last and the events keep their order, so once it has arrived the others
        // can be checked without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(paused.count(), 1);
        QCOMPARE(err.count(), 1);
    }

    void playFromPreparesThenPlays()
    {
        Rig rig;
        rig.kit->calls.clear();
        rig.player->playFrom(4200);
        // The start position goes in with prepare, which has to come before the change to playing.
        QCOMPARE(rig.kit->calls, (QStringList{"prepare(4200,2)", "setState(1)"}));
    }

private:
    // A function-local static can be reached from the message handler, which can't capture, and
    // needs no definition outside the class.
    static int& versionLines()
    {
        static int n = 0;
        return n;
    }
};

// Q_OBJECT is used in a source file, so the generated moc file has to be included after the class.
GLIM_TEST_CLASS(TstQMDKPlayer)
#include "tst_qmdkplayer.moc"

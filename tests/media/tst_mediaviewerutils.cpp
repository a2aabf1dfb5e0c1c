// The media viewer's rules without a player: suffix lists, time texts, subtitle files beside a media file, remembered
// positions, the speed step, decoders, outside kit options, digit seeks and chapter marks.
#include "media/mediaviewerhost.h"
#include "support/testsupport.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewerutils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace glim_media;

// Calls the viewer's helper functions directly and compares them with fixed results. Most get all
// they need as arguments, so the data rows can concentrate on limits and odd input. The suffix
// functions read the shared settings instead and also write cleaned lists back, so their test sets
// and clears the keys itself. The subtitle scans run on real files in temporary folders.
class TstMediaViewerUtils : public QObject {
    Q_OBJECT
private:
    static void store(const QString& key, const QVariant& value) { mediatest::settings()->setIni(key, value); }

private slots:
    void initTestCase() { mediatest::settings(); }

    void suffixLists()
    {
        // Emptied first, so that the count below covers the built-in suffixes alone.
        store(QStringLiteral("Media/audio_extra_support"), QStringList());
        store(QStringLiteral("Media/video_extra_support"), QStringList());
        store(QStringLiteral("Media/exclude"), QStringList());
        QStringList all = supportedSuffixes();
        QCOMPARE(all.size(), 61);
        QCOMPARE(all.first(), QStringLiteral("3gp"));
        QCOMPARE(all.last(), QStringLiteral("wtv"));
        QVERIFY(isAudioSuffix(QStringLiteral("MP3")));
        QVERIFY(!isAudioSuffix(QStringLiteral("m4b")));

        // Entries are trimmed and lower-cased, and empty ones are dropped. "mp3" is built in
        // already and must not appear twice, so only "opus" is left of the three.
        store(QStringLiteral("Media/audio_extra_support"),
              QStringList{QStringLiteral("  OPUS "), QStringLiteral("mp3"), QString()});
        const QStringList audio = audioSuffixes();
        QCOMPARE(audio.last(), QStringLiteral("opus"));
        QCOMPARE(audio.count(QStringLiteral("mp3")), 1);
        // Asking for the list also stores its cleaned form, so the setting no longer holds what
        // was written above.
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/audio_extra_support")).toStringList(),
                 QStringList{QStringLiteral("opus")});
        QVERIFY(isAudioSuffix(QStringLiteral("Opus")));

        // Exclusion ignores case, so "MKV" removes mkv. "docx" is no supported suffix and
        // disappears from the stored list.
        store(QStringLiteral("Media/exclude"), QStringList{QStringLiteral("MKV"), QStringLiteral("docx")});
        all = supportedSuffixes();
        QVERIFY(!all.contains(QStringLiteral("mkv")));
        QVERIFY(all.contains(QStringLiteral("opus")));
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Media/exclude")).toStringList(),
                 QStringList{QStringLiteral("mkv")});
        // The settings are shared by the whole test process, so the extra and excluded suffixes
        // are taken out again.
        store(QStringLiteral("Media/audio_extra_support"), QStringList());
        store(QStringLiteral("Media/exclude"), QStringList());
    }

    void mediaTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        QTest::newRow("minutes") << qint64(307000) << QStringLiteral("05:07");
        // Milliseconds are cut off, not rounded: rounding would turn 3599999 into a full hour. The
        // hours field appears only from one hour on.
        QTest::newRow("just under an hour") << qint64(3599999) << QStringLiteral("59:59");
        QTest::newRow("hours") << qint64(3723000) << QStringLiteral("01:02:03");
        QTest::newRow("two hours") << qint64(7200000) << QStringLiteral("02:00:00");
        // Whole days are dropped: 86405000 ms leaves 5000, and with no hours left the short form
        // returns.
        QTest::newRow("a day wraps") << qint64(86400000 + 5000) << QStringLiteral("00:05");
    }
    void mediaTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatMediaTime(ms), text);
    }

    void clockAndChapterMarks()
    {
        QCOMPARE(formatClock(83456, QStringLiteral("hh:mm:ss.z")), QStringLiteral("00:01:23.456"));
        QMap<qint64, MediaChapter> chapters;
        // The key is the start of a chapter, and the value holds its end and title.
        chapters.insert(0, MediaChapter{60000, QStringLiteral("A")});
        chapters.insert(60000, MediaChapter{120000, QStringLiteral("B")});
        const QMap<double, QString> marks = chapterMarks(chapters, 120000);
        QCOMPARE(marks.size(), 2);
        // A mark sits at the end of its chapter as a share of the duration: 60000 / 120000 gives
        // 0.5 for A, and B ends at 1.0.
        QCOMPARE(marks.value(0.5), QStringLiteral("A  [00:00:00-00:01:00]"));
        QCOMPARE(marks.value(1.0), QStringLiteral("B  [00:01:00-00:02:00]"));
        // Without a duration there is no share to work out, so no marks come back.
        QVERIFY(chapterMarks(chapters, 0).isEmpty());
        // The title is cut before the bracket, and an empty title leaves out the separator as
        // well.
        QCOMPARE(hoverText(65000, QStringLiteral("Main (director's cut)")), QStringLiteral("01:05 | Main"));
        QCOMPARE(hoverText(3723000, QString()), QStringLiteral("01:02:03"));
    }

    void subtitleFiles_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("found");
        // After the base name a dot must follow, which rules out "movie2" and "movie_en", while
        // case does not matter. "movie.en.txt" has the right name but no subtitle suffix.
        QTest::newRow("base name and dotted languages")
            << "movie.mkv" << QStringList{"movie.srt",  "Movie.EN.srt", "movie.en.forced.ass",
                                          "movie2.srt", "movie_en.srt", "movie.en.txt"}
            << QStringList{"movie.en.forced.ass", "Movie.EN.srt", "movie.srt"};
        // Only the last suffix of the media file is removed. The base name is "movie.en", so
        // "movie.srt" does not belong to it.
        QTest::newRow("media with a dotted name")
            << "movie.en.mkv" << QStringList{"movie.en.srt", "movie.srt"} << QStringList{"movie.en.srt"};
        // A comparison with case would put "x.C.ass" before "x.b.srt", because capitals come first
        // in character order.
        QTest::newRow("sorted without case")
            << "x.mkv" << QStringList{"x.C.ass", "x.b.srt", "x.vtt"} << QStringList{"x.b.srt", "x.C.ass", "x.vtt"};
        QTest::newRow("nothing beside") << "alone.mp4" << QStringList{"other.srt"} << QStringList{};
    }
    void subtitleFiles()
    {
        QFETCH(QString, media);
        QFETCH(QStringList, files);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& f : files + QStringList{media}) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n");
        }
        QDir().mkdir(dir.filePath(QStringLiteral("movie.folder.srt"))); // folders never count
        QStringList expected;
        for (const QString& f : found)
            expected << dir.filePath(f);
        QCOMPARE(scanSubtitleFiles(dir.filePath(media)), expected);
    }

    // The scan runs on a thread that asks for its own interruption first, as a request made before
    // the thread runs would be ignored. "a.srt" would match "a.mkv", so an empty result comes from
    // the interruption, and the "untouched" entry shows that the result was really replaced.
    void subtitleScanStopsWhenInterrupted()
    {
        QTemporaryDir dir;
        QFile(dir.filePath(QStringLiteral("a.srt"))).open(QIODevice::WriteOnly);
        QStringList result{QStringLiteral("untouched")};
        QThread* thread = QThread::create([&] {
            QThread::currentThread()->requestInterruption();
            result = scanSubtitleFiles(dir.filePath(QStringLiteral("a.mkv")));
        });
        thread->start();
        QVERIFY(thread->wait(30000));
        delete thread;
        QVERIFY(result.isEmpty());
    }

    void recentPositions()
    {
        QVariantList list;
        // One entry is no list and the other has a path but no position. Both must read as
        // "nothing remembered", which is 0.
        list << QVariant(QStringLiteral("not a list")) << QVariant(QVariantList{QStringLiteral("/a.mp3")});
        QCOMPARE(recentPositionIn(list, QStringLiteral("/a.mp3")), qint64(0));
        // Storing the same path again replaces its entry and puts it in front. Three rounds add
        // one entry to the two malformed ones, and it holds the last value, 3000.
        for (int i = 0; i < 3; ++i)
            list = withRecentPosition(list, QStringLiteral("/a.mp3"), 1000 * (i + 1));
        QCOMPARE(list.size(), 3); // the two malformed entries stay
        QCOMPARE(list.first().toList(), (QVariantList{QStringLiteral("/a.mp3"), qint64(3000)}));
        QCOMPARE(recentPositionIn(list, QStringLiteral("/a.mp3")), qint64(3000));
        // Paths are compared with case, so "/A.mp3" is another file and has no position.
        QCOMPARE(recentPositionIn(list, QStringLiteral("/A.mp3")), qint64(0));

        QVariantList full;
        // Fills the list to its limit with "/f0" in front. Adding one more at the front pushes
        // "/f63" out at the end, which leaves "/f62" last and the size unchanged.
        for (int i = 0; i < kMaxRecentPositions; ++i)
            full << QVariant(QVariantList{QStringLiteral("/f%1").arg(i), qint64(i)});
        full = withRecentPosition(full, QStringLiteral("/new"), 60000);
        QCOMPARE(full.size(), kMaxRecentPositions);
        QCOMPARE(recentPositionIn(full, QStringLiteral("/new")), qint64(60000));
        QCOMPARE(full.last().toList().at(0).toString(), QStringLiteral("/f62")); // the oldest went
    }

    void speedStep_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("step");
        // Absent, zero, negative and non-numeric values fall back to 0.2. Positive numbers are
        // kept between 0.1 and 16.0, so 0.05 becomes 0.1 rather than the default.
        QTest::newRow("absent") << QVariant() << 0.2;
        QTest::newRow("zero") << QVariant(0.0) << 0.2;
        QTest::newRow("negative") << QVariant(-1.0) << 0.2;
        QTest::newRow("text") << QVariant(QStringLiteral("fast")) << 0.2;
        QTest::newRow("small") << QVariant(0.05) << 0.1;
        QTest::newRow("large") << QVariant(100.0) << 16.0;
        QTest::newRow("plain") << QVariant(0.5) << 0.5;
    }
    void speedStep()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, step);
        QCOMPARE(speedStepFromSetting(stored), step);
    }

    void decoders_data()
    {
        QTest::addColumn<bool>("disableGpu");
        QTest::addColumn<QString>("plugins");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("gpu off") << true << QString() << QStringList{"FFmpeg", "dav1d"};
        // With the GPU off the configured list, here CUDA and FFmpeg, is replaced by the two
        // software decoders. Plug-in names are matched without case.
        QTest::newRow("braw in capitals") << true << "MDK-BRAW" << QStringList{"FFmpeg", "dav1d", "BRAW:scale=1080"};
        // R3D goes before BRAW whatever the order in the plug-in text, and both follow the
        // configured decoders.
        QTest::newRow("both plug-ins, r3d first")
            << false << "mdk-braw:mdk-r3d" << QStringList{"CUDA", "FFmpeg", "R3D:scale=1080", "BRAW:scale=1080"};
    }
    void decoders()
    {
        QFETCH(bool, disableGpu);
        QFETCH(QString, plugins);
        QFETCH(QStringList, list);
        QCOMPARE(decoderList(disableGpu, {QStringLiteral("CUDA"), QStringLiteral("FFmpeg")}, plugins), list);
    }

    void kitOptionText()
    {
        // Empty pieces are skipped, as are "lonely", which has no equals sign, and "a=b=c", which
        // has two. An empty value is allowed, so R3DSDK_DIR is kept.
        const auto pairs = parseKitOptions(QStringLiteral(";;plugins=mdk-braw;;R3DSDK_DIR=;lonely;a=b=c;"));
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs.at(0), qMakePair(QStringLiteral("plugins"), QStringLiteral("mdk-braw")));
        QCOMPARE(pairs.at(1), qMakePair(QStringLiteral("R3DSDK_DIR"), QString()));
        QString many;
        for (int i = 0; i < 1000; ++i)
            many += QStringLiteral("k%1=v;").arg(i);
        // Parsing stops at 64 pairs, however long the text is.
        QCOMPARE(parseKitOptions(many).size(), 64);
    }

    void digitTargets_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("digit");
        QTest::addColumn<qint64>("target");
        QTest::newRow("five of a minute") << qint64(60000) << 5 << qint64(30000);
        QTest::newRow("zero") << qint64(60000) << 0 << qint64(0);
        QTest::newRow("nine") << qint64(60000) << 9 << qint64(54000);
        // A digit stands for tenths of the duration, in whole milliseconds: 12345 * 3 / 10 is
        // 3703.5 and becomes 3703.
        QTest::newRow("truncated") << qint64(12345) << 3 << qint64(3703);
        // For so short a file the answer is -1, no target, although the formula would give 5.
        QTest::newRow("too short") << qint64(10) << 5 << qint64(-1);
    }
    void digitTargets()
    {
        QFETCH(qint64, duration);
        QFETCH(int, digit);
        QFETCH(qint64, target);
        QCOMPARE(digitSeekTarget(duration, digit), target);
    }

    void viewSettingsAndLabels()
    {
        // With true as the second argument an absent mode gives 1 and others are limited to 0 to
        // 2. With false even the valid mode 2 becomes 0.
        QCOMPARE(boundedViewMode(QVariant(), true), 1);
        QCOMPARE(boundedViewMode(7, true), 2);
        QCOMPARE(boundedViewMode(-3, true), 0);
        QCOMPARE(boundedViewMode(2, false), 0);
        QCOMPARE(boundedVisualStyle(9), 3);
        // Labels are compared without case, and only the repeated one gets a suffix. The callback
        // receives the index in the list, so "english" at index 1 becomes "english (2)".
        const QStringList labels =
            disambiguatedLabels({QStringLiteral("English"), QStringLiteral("english"), QStringLiteral("French")},
                                [](int i) { return QStringLiteral(" (%1)").arg(i + 1); });
        QCOMPARE(labels, (QStringList{"English", "english (2)", "French"}));
    }
};

GLIM_TEST_CLASS(TstMediaViewerUtils)
#include "tst_mediaviewerutils.moc"

// Folder statistics (command 3) through the real helper: counts, sizes, links that must not be followed, the root.
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

bool writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'z')) == size;
}

} // namespace

class FolderStatsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{glimtest::privateRoot() + QStringLiteral("/stats-XXXXXX")};

    // Runs command 3 on path with the given locale and returns the reply's entries as label/value pairs, in order.
    // Bound by file modes, the helper runs without the root user's overrides of them (through setpriv, keeping the
    // user, so that it still reaches the test's reply window); without setpriv the list stays empty.
    QList<QPair<QString, QString>> stats(const QString& path, const QString& locale = QStringLiteral("en_US.UTF-8"),
                                         bool boundByModes = false)
    {
        QList<QPair<QString, QString>> out;
        QByteArray data;
        glim::platform::QtMessageWindow probe(QStringLiteral("GlimReplyProbe"));
        probe.setHandler([&](const glim::platform::QtWindowMessage& m) {
            data = m.data;
            return qint64(1);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        QString program = QStringLiteral("glimhelper");
        QStringList args{"4", "3", path, QString::number(probe.handle())};
        // Another user is bound by the modes anyway.
        if (boundByModes && ::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                return out;
            args.prepend(glimtest::binDir() + QStringLiteral("/glimhelper"));
            args.prepend(QStringLiteral("--bounding-set=-dac_override,-dac_read_search"));
            program = setpriv;
        }
        const glimtest::ProgramRun run = glimtest::runCaptured(program, args, env);
        if (!run.finished || run.exitCode != 0)
            return out;
        const QJsonObject obj = QJsonDocument::fromJson(data).object();
        if (obj.value("input").toString() != path || obj.value("window_index").toString() != "4")
            return out;
        for (const QJsonValue& v : obj.value("property_data").toArray()) {
            const QJsonObject e = v.toObject();
            if (e.size() == 1)
                out.append({e.keys().first(), e.value(e.keys().first()).toString()});
        }
        return out;
    }

private slots:
    void emptyFolder()
    {
        const QString path = m_dir.filePath("empty");
        QVERIFY(QDir().mkpath(path));
        const auto entries = stats(path);
        const QList<QPair<QString, QString>> expected{
            {"Total Size", "0 bytes"}, {"Total Size[ext]", "0"}, {"Folder Count", "0"}, {"File Count", "0"}};
        QCOMPARE(entries, expected);
    }

    // 1,500 files in a nested tree: grouped digits for display, plain ones in "[ext]"; sizes summed exactly.
    void groupedCounts()
    {
        const QString root = m_dir.filePath("many");
        QVERIFY(QDir().mkpath(root + "/a/b"));
        QVERIFY(QDir().mkpath(root + "/c"));
        qint64 total = 0;
        for (int i = 0; i < 1500; ++i) {
            const QString sub = i % 3 == 0 ? "/a/b/" : i % 3 == 1 ? "/c/" : "/";
            QVERIFY(writeFile(root + sub + QString::number(i), i));
            total += i;
        }
        const auto entries = stats(root);
        const QList<QPair<QString, QString>> expected{{"Total Size", QLocale("en_US").formattedDataSize(total, 2)},
                                                      {"Total Size[ext]", QString::number(total)},
                                                      {"Folder Count", "3"},
                                                      {"File Count", "1,500"},
                                                      {"File Count[ext]", "1500"}};
        QCOMPARE(entries, expected);
    }

    // Links are counted where they stand and never followed: a loop to an ancestor and a link to a big tree elsewhere
    // add one entry each, not their content.
    void linksAreNotFollowed()
    {
        const QString root = m_dir.filePath("links");
        const QString outside = m_dir.filePath("outside");
        QVERIFY(QDir().mkpath(root + "/sub"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(root + "/sub/f", 10));
        QVERIFY(writeFile(outside + "/big", 5000));
        QVERIFY(QFile::link(root, root + "/sub/loop"));
        QVERIFY(QFile::link(outside, root + "/elsewhere"));
        QVERIFY(QFile::link(outside + "/big", root + "/filelink"));
        const auto entries = stats(root);
        QCOMPARE(entries.value(1), qMakePair(QStringLiteral("Total Size[ext]"), QStringLiteral("10")));
        QCOMPARE(entries.value(2), qMakePair(QStringLiteral("Folder Count"), QStringLiteral("3")));
        QCOMPARE(entries.value(3), qMakePair(QStringLiteral("File Count"), QStringLiteral("2")));
    }

    // A folder given through a link is measured (only its own entries are not followed further).
    void folderGivenThroughALink()
    {
        const QString target = m_dir.filePath("target");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(target + "/x", 7));
        QVERIFY(QFile::link(target, m_dir.filePath("via")));
        const auto entries = stats(m_dir.filePath("via"));
        QCOMPARE(entries.value(1).second, QStringLiteral("7"));
    }

    // A folder that can't be listed has no figures: the reply says so with the system's reason instead of reporting
    // it empty; a subfolder that can't be listed is named as left out.
    void unreadableFoldersAreSaid()
    {
        if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is needed to bind the root user by file modes");
        const QString root = m_dir.filePath("closed");
        QVERIFY(QDir().mkpath(root + "/open"));
        QVERIFY(QDir().mkpath(root + "/shut"));
        QVERIFY(writeFile(root + "/open/f", 3));
        QVERIFY(writeFile(root + "/shut/hidden", 4000));
        const auto reopen = qScopeGuard([root] {
            QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(root + "/shut", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QVERIFY(QFile::setPermissions(root + "/shut", QFile::Permissions()));
        const auto partly = stats(root, QStringLiteral("en_US.UTF-8"), true);
        const QList<QPair<QString, QString>> expectedPartly{{"Total Size", "3 bytes"},
                                                            {"Total Size[ext]", "3"},
                                                            {"Folder Count", "2"},
                                                            {"File Count", "1"},
                                                            {"Unreadable Folders", "1"}};
        QCOMPARE(partly, expectedPartly);

        // Listable for the owner's search bit only: the folder itself can't be listed.
        QVERIFY(QFile::setPermissions(root, QFile::ExeOwner));
        const auto none = stats(root, QStringLiteral("en_US.UTF-8"), true);
        const QString text = QStringLiteral("Could not be read (Permission denied)");
        const QList<QPair<QString, QString>> expectedNone{
            {"Total Size", text}, {"Folder Count", text}, {"File Count", text}};
        QCOMPARE(none, expectedNone);
    }

    // "/" is the volume root: its capacity, no walk.
    void rootIsTheVolume()
    {
        const auto entries = stats(QStringLiteral("/"), QStringLiteral("C"));
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(1).first, QStringLiteral("Total Size[ext]"));
        QCOMPARE(entries.at(1).second, QString::number(QStorageInfo(QStringLiteral("/")).bytesTotal()));
        QCOMPARE(entries.at(2), qMakePair(QStringLiteral("Folder Count"), QStringLiteral("0")));
        QCOMPARE(entries.at(3), qMakePair(QStringLiteral("File Count"), QStringLiteral("0")));
    }
};

GLIM_TEST_CLASS(FolderStatsTest)
#include "tst_folderstats.moc"

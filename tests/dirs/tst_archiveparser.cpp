// The archive listing parser on captured 7-Zip output (LF and CR LF) and on the record forms it must survive.
#include "dirstestutil.h"
#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "viewers/dirs/archive/archivedataparser.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace dirstest;

namespace {
// The outcome of one run. The info list stays empty if no summary was sent, which is why tests
// read it with value(3): that gives an empty string instead of going out of range.
struct Parsed {
    NodeFolderPtr root;
    QStringList info; // last_datetime, size, compressed, file_t
};

// Parses a whole listing on the calling thread. The parser fills the root it is handed, so the
// tree stays available in the result after the local parser is gone.
Parsed parse(const QByteArray& listing)
{
    Parsed out;
    out.root.reset(new ArchiveFolderNode);
    // Entry paths begin with this one backslash: a.txt at the top becomes \a.txt, the form find()
    // expects.
    out.root->path = QStringLiteral("\\");
    out.root->loadState = FolderLoadState::Read;
    ArchiveDataParser parser;
    // Sender and receiver share a thread, so the lambda runs inside the emit and the summary is in
    // place when parseData() returns.
    QObject::connect(&parser, &ArchiveDataParser::sigInfo, &parser,
                     [&](const QString& a, const QString& b, const QString& c, const QString& d) {
                         out.info = {a, b, c, d};
                     });
    parser.listing = listing;
    parser.parseData(out.root.data());
    return out;
}

// Searches breadth-first for an exact path and returns null if there is none. The queue grows
// while it is walked, hence the index instead of an iterator, which an append could invalidate.
Node* find(FolderNode* root, const QString& path)
{
    QList<FolderNode*> queue{root};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        for (Node* n : queue.at(i)->children) {
            if (n->path == path)
                return n;
            if (isFolderNode(n))
                queue.append(static_cast<FolderNode*>(n));
        }
    }
    return nullptr;
}

// Every node breadth-first, with the fields the rows show.
QStringList describe(FolderNode* root)
{
    QStringList out;
    QList<FolderNode*> queue{root};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        for (Node* n : queue.at(i)->children) {
            QString line = n->path + u'|' + n->name + u'|' + n->parent->path;
            if (isFolderNode(n)) {
                queue.append(static_cast<FolderNode*>(n));
            } else {
                const auto* f = static_cast<const ArchiveFileNode*>(n);
                line += QStringLiteral("|%1|%2|%3|%4|%5")
                            .arg(f->size)
                            .arg(f->packedSize)
                            .arg(f->packedKnown)
                            .arg(f->modifiedText)
                            .arg(f->modifiedSecs);
            }
            out << line;
        }
    }
    return out;
}

// Formats the expected time through the system locale, so the tests hold whatever short date
// format the machine uses. The seconds are dropped: 14:07:09 ends as 14:07.
QString localText(const char* raw)
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(raw), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QLocale::system().toString(dt, QLocale::system().dateFormat(QLocale::ShortFormat) + " hh:mm");
}
} // namespace

// Most tests pass a complete listing through parse() and look at the tree and the summary; the
// streaming and thread tests drive the parser themselves. Expected warnings are announced before
// parsing, and an announced warning that never arrives fails the test, so those lines are checks
// too.
class TestArchiveParser : public QObject {
    Q_OBJECT
private slots:
    void capturedListing_data()
    {
        QTest::addColumn<bool>("crlf");
        QTest::newRow("LF") << false;
        QTest::newRow("CR LF") << true;
    }

    void capturedListing()
    {
        QFETCH(bool, crlf);
        QFile file(QStringLiteral(GLIM_SOURCE_DIR "/tests/dirs/data/zip_listing_lf.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray listing = file.readAll();
        // Both rows share one capture with bare line feeds; a second file might drift from the
        // first.
        if (crlf)
            listing.replace("\n", "\r\n");
        const Parsed p = parse(listing);
        // The archive's own header block never becomes an entry.
        QCOMPARE(childNames(p.root.data()), (QStringList{"docs", QString::fromUtf8("top é.txt")}));
        auto* docs = static_cast<FolderNode*>(find(p.root.data(), "\\docs"));
        // The cast above does not check the type, so the kind is verified before the node is used
        // as a folder.
        QVERIFY(docs && docs->kind() == NodeKind::ArchiveFolder);
        QCOMPARE(childNames(docs), (QStringList{"readme.txt", "sub"}));
        auto* zeros = static_cast<ArchiveFileNode*>(find(p.root.data(), "\\docs\\sub\\zeros.bin"));
        QVERIFY(zeros && zeros->kind() == NodeKind::ArchiveFile);
        QCOMPARE(zeros->name, QStringLiteral("zeros.bin"));
        QCOMPARE(zeros->size, 5000u);
        QCOMPARE(zeros->packedSize, 21u);
        // 21 packed bytes of 5000 are 0.0042, shown as 0.42%.
        QCOMPARE(zeros->ratioText(), QStringLiteral("0.42%"));
        QCOMPARE(zeros->modifiedText, localText("2024-03-05 14:07:09"));
        // The listing's time carries no zone and is taken as local time, as this QDateTime is.
        QCOMPARE(zeros->modifiedSecs, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toSecsSinceEpoch());
        QCOMPARE(zeros->parent, find(p.root.data(), "\\docs\\sub"));
        // Latest time, total size, total packed size and counts. Of the 5025 bytes zeros.bin has
        // 5000, which leaves 25 for the other two files; of the 46 packed bytes it has 21.
        QCOMPARE(p.info, (QStringList{localText("2024-03-05 14:07:09"), "5025", "46", "3 files, 2 folders"}));
    }

    void records_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("paths"); // every node path, breadth-first
        QTest::addColumn<QString>("count");
        // The line of two dashes opens the archive's own block and does not start the entries, the
        // long line does. The other rows show that four dashes are enough.
        QTest::newRow("banner and header block are skipped, last record without blank line")
            << QByteArray("7-Zip banner\n\n--\nPath = the.zip\nType = zip\n\n----------\nPath = a.txt\nSize = 3")
            << QStringList{"\\a.txt"} << "1 files";
        // No record names a or a\b, yet both folders appear and are counted. Slashes in the
        // listing become backslashes in the paths.
        QTest::newRow("missing folders are made once")
            << QByteArray("----\nPath = a/b/c.txt\nSize = 1\n") << QStringList{"\\a", "\\a\\b", "\\a\\b\\c.txt"}
            << "1 files, 2 folders";
        // The folder a already exists because of a\b.txt when its own record arrives, so that
        // record must neither add a second node nor raise the count.
        QTest::newRow("folder record after its content counts once")
            << QByteArray("----\nPath = a\\b.txt\n\nPath = a\nFolder = +\n") << QStringList{"\\a", "\\a\\b.txt"}
            << "1 files, 1 folders";
        QTest::newRow("Attributes D makes a folder")
            << QByteArray("----\nPath = d\nAttributes = D drwx\n") << QStringList{"\\d"} << "1 folders";
        // Without its leading backslash the first name equals the second, so both records mean one
        // entry.
        QTest::newRow("duplicates and leading separators")
            << QByteArray("----\nPath = \\x.txt\nSize = 1\n\nPath = x.txt\nSize = 2\n") << QStringList{"\\x.txt"}
            << "1 files";
        QTest::newRow("blank-only line ends a record")
            << QByteArray("----\nPath = a\n \t\nPath = b\n") << QStringList{"\\a", "\\b"} << "2 files";
        // A part of the summary that is zero is left out, as in "1 files", but with nothing at all
        // the text is "0 folders" and not empty.
        QTest::newRow("no records after the dashes") << QByteArray("----------\n") << QStringList{} << "0 folders";
        // Dots are plain folder names here and are not resolved: ../../etc/passwd gives the three
        // folders .., ..\.. and ..\..\etc with a file below. The leading slash of /abs.txt is
        // dropped. The order is breadth-first, so \abs.txt comes before the deeper folders.
        QTest::newRow("dot-dot and absolute names are shown")
            << QByteArray("----\nPath = ../../etc/passwd\nSize = 1\n\nPath = /abs.txt\n")
            << QStringList{"\\..", "\\abs.txt", "\\..\\..", "\\..\\..\\etc", "\\..\\..\\etc\\passwd"}
            << "2 files, 3 folders";
    }

    void records()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, paths);
        QFETCH(QString, count);
        const Parsed p = parse(listing);
        QStringList got;
        QList<FolderNode*> queue{p.root.data()};
        for (qsizetype i = 0; i < queue.size(); ++i) {
            for (Node* n : queue.at(i)->children) {
                got << n->path;
                // The list that holds a node and the node's parent pointer must agree.
                QCOMPARE(n->parent, queue.at(i));
                if (isFolderNode(n))
                    queue.append(static_cast<FolderNode*>(n));
            }
        }
        QCOMPARE(got, paths);
        QCOMPARE(p.info.value(3), count);
    }

    void invalidParents()
    {
        // In these patterns \\+ takes one or more backslashes, because debug output of a quoted
        // string doubles them.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(Invalid archive parent node for: "\\+a\\+b")"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(Failed to find parent for: "\\+a\\+c")"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(Invalid archive parent node for: "\\+a\\+c\\+d")"));
        // Here a is a file. So a/b is refused, with one warning. For a/c/d the folder a\c would
        // have to be made first, which fails under a file, and then d has no parent either: two
        // more warnings. The entry z shows that parsing goes on afterwards.
        const Parsed p = parse("----\nPath = a\nSize = 1\n\nPath = a/b\n\nPath = a/c/d\n\nPath = z\n");
        QCOMPARE(childNames(p.root.data()), (QStringList{"a", "z"}));
    }

    // Past the path index's first growths: every entry listed again after them is still found as a duplicate, every
    // folder as a parent, and a file met as a parent is still refused.
    void pathIndexGrowing()
    {
        QByteArray listing("----\n");
        QByteArray again;
        // 600 folders with five files each make 3000 file records. The folders have no records of
        // their own and come from the file paths.
        for (int d = 0; d < 600; ++d) {
            for (int f = 0; f < 5; ++f) {
                const QByteArray record = "Path = d" + QByteArray::number(d) + "/f" + QByteArray::number(f) + "\n\n";
                listing += record;
                again += record;
            }
        }
        // The second copy must add nothing: an entry not recognised would push the count past 3000
        // or a folder past five children.
        listing += again;
        // d7/f3 is a file from the loop, so x cannot go below it. d599 exists already as an
        // implied folder, so the total stays at 600.
        listing += "Path = d7/f3/x\n\nPath = d599\nFolder = +\n";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(Invalid archive parent node for: "\\+d7\\+f3\\+x")"));
        const Parsed p = parse(listing);
        QCOMPARE(p.info.value(3), QStringLiteral("3000 files, 600 folders"));
        QCOMPARE(p.root->children.size(), 600);
        for (const Node* folder : p.root->children)
            QCOMPARE(static_cast<const FolderNode*>(folder)->children.size(), 5);
        QCOMPARE(find(p.root.data(), "\\d599\\f4")->parent, find(p.root.data(), "\\d599"));
    }

    void datesSizesAndRatios()
    {
        // A date without a time is reported with a warning; its entry is kept.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR .*2024-01-02"));
        // Only the digits of a size count, so 1,0 is read as 10. The total size is then 1024 + 10
        // + 0 = 1034 and the packed total 512 + 7 = 519.
        const Parsed p = parse("----\n"
                               "Path = frac\nSize = 1024\nPacked Size = 512\nModified = 2024-05-06 07:08:09.1234567\n\n"
                               "Path = plain\nSize = 1,0\nModified = 2024-05-06 07:08:09\n\n"
                               "Path = dateonly\nSize = 0\nPacked Size = 7\nModified = 2024-01-02\n\n"
                               "Path = old\nModified = 1960-01-01 00:00:00\n");
        auto* frac = static_cast<ArchiveFileNode*>(find(p.root.data(), "\\frac"));
        auto* plain = static_cast<ArchiveFileNode*>(find(p.root.data(), "\\plain"));
        auto* dateonly = static_cast<ArchiveFileNode*>(find(p.root.data(), "\\dateonly"));
        QCOMPARE(frac->ratioText(), QStringLiteral("50.00%"));
        // The fraction of a second is dropped, so both entries show and sort alike.
        QCOMPARE(frac->modifiedText, plain->modifiedText);
        QCOMPARE(frac->modifiedSecs, plain->modifiedSecs);
        QCOMPARE(plain->size, 10u); // digits only
        // No packed size was listed, so there is no ratio to show.
        QVERIFY(plain->ratioText().isEmpty());
        QVERIFY(dateonly->modifiedText.isEmpty());
        // An unreadable date leaves the text empty and the seconds at 0.
        QCOMPARE(dateonly->modifiedSecs, 0);
        // The packed size of 7 is known here, but with a size of 0 there is nothing to divide by.
        QVERIFY(dateonly->ratioText().isEmpty());
        // The latest time wins, though the record from 1960 comes last.
        QCOMPARE(p.info.at(0), localText("2024-05-06 07:08:09"));
        QCOMPARE(p.info.at(1), QStringLiteral("1034"));
        QCOMPARE(p.info.at(2), QStringLiteral("519"));
    }

    void iconsPerSuffix()
    {
        const Parsed p = parse("----\nPath = A.TXT\n\nPath = b.txt\n\nPath = noext\n\nPath = dot.\n");
        auto icon = [&](const char* path) { return static_cast<FileNode*>(find(p.root.data(), path))->icon; };
        // Equal cache keys mean one shared icon: the suffix is compared without regard to case,
        // and a name ending in a dot counts as having no suffix.
        QCOMPARE(icon("\\A.TXT").cacheKey(), icon("\\b.txt").cacheKey());
        QCOMPARE(icon("\\noext").cacheKey(), icon("\\dot.").cacheKey());
    }

    // The listing in pieces as 7-Zip writes it, ending anywhere (in a key, a value, a CR LF, between records, the
    // last record without its line end): the same tree and summary as from the whole, for every piece size up to
    // past a record's length.
    void streamedInPieces_data()
    {
        QTest::addColumn<bool>("crlf");
        QTest::newRow("LF") << false;
        QTest::newRow("CR LF") << true;
    }

    void streamedInPieces()
    {
        QFETCH(bool, crlf);
        QFile file(QStringLiteral(GLIM_SOURCE_DIR "/tests/dirs/data/zip_listing_lf.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Two more records follow the capture. The first has a packed size and the second has
        // none, although both name the same block. The listing stops right after the last value,
        // without a line end.
        QByteArray listing = file.readAll() + "Path = docs/s1.bin\nSize = 4\nPacked Size = 30\nBlock = 0\n\n"
                                              "Path = docs/s2.bin\nSize = 6\nBlock = 0\nModified = 2024-03-06 10:00:00";
        if (crlf)
            listing.replace("\n", "\r\n");
        // The whole listing in one go is the reference. Its count and latest time are checked
        // first, since two equally wrong results would otherwise pass as equal.
        const Parsed whole = parse(listing);
        QCOMPARE(whole.info.value(3), QStringLiteral("5 files, 2 folders"));
        QCOMPARE(whole.info.value(0), localText("2024-03-06 10:00:00"));
        const QStringList expected = describe(whole.root.data());

        // Size 1 puts a break after every byte, and larger sizes move the breaks through the
        // records. Each size gets a new parser and root, so no leftover text or node can reach the
        // next round.
        for (qsizetype piece = 1; piece <= 400; ++piece) {
            NodeFolderPtr root(new ArchiveFolderNode);
            root->path = QStringLiteral("\\");
            root->loadState = FolderLoadState::Read;
            QStringList info;
            ArchiveDataParser parser;
            QObject::connect(&parser, &ArchiveDataParser::sigInfo, &parser,
                             [&](const QString& a, const QString& b, const QString& c, const QString& d) {
                                 info = {a, b, c, d};
                             });
            // begin() names the root, the pieces follow in listing order, and end() closes the
            // run. Without end() the last record would stay open, as no line end or blank line
            // completes it.
            parser.begin(root.data());
            // The last piece is usually shorter, and sliced() must stay within the data: 10 bytes
            // in pieces of 4 go as 4, 4 and 2.
            for (qsizetype at = 0; at < listing.size(); at += piece)
                parser.feed(QByteArrayView(listing).sliced(at, qMin(piece, listing.size() - at)));
            parser.end();
            const QStringList got = describe(root.data());
            QVERIFY2(got == expected && info == whole.info,
                     qPrintable(QStringLiteral("pieces of %1 bytes: %2").arg(piece).arg(got.join(u'\n'))));
        }
    }

    void deepEntriesAreDropped()
    {
        // Five levels of folders past the limit, then a file. The whole entry is dropped, so not
        // even its outermost folder may be left behind.
        const QByteArray deep = "----\nPath = " + QByteArray("d/").repeated(ArchiveDataParser::kMaxDepth + 5) + "f\n";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nested too deeply"));
        const Parsed p = parse(deep);
        QVERIFY(p.root->children.isEmpty());
    }

    void runOnThread()
    {
        // Never deleted here: the test waits for the parser to be destroyed as a consequence of
        // run().
        auto* parser = new ArchiveDataParser;
        parser->listing = "----\nPath = b\nSize = 1\n\nPath = a\nSize = 2\n";
        QSignalSpy result(parser, &ArchiveDataParser::sigResult);
        QSignalSpy info(parser, &ArchiveDataParser::sigInfo);
        QSignalSpy gone(parser, &QObject::destroyed);
        auto* thread = new GlimThread;
        // With the parser as context the lambda runs in the parser's thread. That is decided when
        // the signal is sent, so connecting before moveToThread() is fine.
        QObject::connect(thread, &QThread::started, parser, [parser] { parser->run(TreeModelCol::Size); });
        // The thread object belongs to the test's thread. The direct connection calls quit() at
        // once from where the parser is destroyed, which is allowed because quit() is thread-safe.
        QObject::connect(parser, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        parser->moveToThread(thread);
        thread->start();
        // Once the parser is gone it can send nothing more, so the counts below are final.
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 30000);
        QCOMPARE(info.count(), 1);
        QCOMPARE(result.count(), 1);
        // The spy's copy of the shared pointer keeps the tree alive after the parser's end.
        const auto root = result.first().at(0).value<NodeFolderPtr>();
        QCOMPARE(root->name, QStringLiteral("%__{root}__%"));
        QCOMPARE(childNames(root.data()), (QStringList{"a", "b"})); // larger first
    }
};

GLIM_TEST_CLASS(TestArchiveParser)
#include "tst_archiveparser.moc"

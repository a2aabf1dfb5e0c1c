// Which suffixes the shell viewer serves, from HKCR entries written by the test, and the stored cache.
#include "syshandlerfixture.h"

#include "platform/thumbnails.h"
#include "viewers/syshandler/shellextscan.h"
#include "viewers/syshandler/syshandlerviewer.h"

#include <QDataStream>
#include <QTest>

namespace {
const QString kPreview = QStringLiteral("\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}");
const QString kThumb = QStringLiteral("\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}");
const QString kFooClsid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kDocClsid = QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
} // namespace

class DiscoveryTest : public QObject {
    Q_OBJECT

    void rescan()
    {
        SysHandlerViewer::clearExtCache();
        glim_syshandler::scanShellExtensions();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shtest::settings());
        // No thumbnailer of the machine takes part; the test's entries are all there is.
        glim::platform::setThumbnailerFolders({glimtest::privateRoot() + QStringLiteral("/no-thumbnailers")});
        shtest::clearHkcr();
        shtest::setHkcrValue(".TXT", "PerceivedType", "Text");
        shtest::setHkcrDefault(".doc1" + kPreview, kDocClsid);
        shtest::setHkcrDefault(".foo", "FooFile");
        shtest::setHkcrDefault("FooFile" + kPreview, kFooClsid);
        shtest::setHkcrValue(".sfa", "Content Type", "application/x-sfa");
        shtest::setHkcrDefault("SystemFileAssociations\\.sfa" + kPreview, kDocClsid);
        shtest::setHkcrDefault("SystemFileAssociations\\.sfa" + kThumb, "{12345678-1234-1234-1234-123456789abc}");
        shtest::setHkcrDefault(".prog", "ProgThumb");
        shtest::setHkcrDefault("ProgThumb" + kThumb, "{12345678-1234-1234-1234-123456789abc}");
        shtest::setHkcrValue(".pic1", "PerceivedType", "image");
        shtest::setHkcrValue("..x", "PerceivedType", "html");
        shtest::setHkcrDefault(".nothing", "NoSuchProgId");
        shtest::setHkcrDefault("NotDotted" + kPreview, kDocClsid);
        rescan();
    }

    void classification_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("handler"); // "" and thumb: thumbnail-only; "" and !thumb: not served
        QTest::addColumn<bool>("thumb");
        QTest::newRow("capitals, perceived text") << "txt"
                                                  << "{BUILT-IN}" << false;
        QTest::newRow("handler under the suffix") << "doc1" << kDocClsid << false;
        QTest::newRow("handler under the ProgID") << "foo" << kFooClsid << false;
        QTest::newRow("only SystemFileAssociations") << "sfa"
                                                     << "" << true;
        QTest::newRow("thumbnail under the ProgID") << "prog"
                                                    << "" << true;
        QTest::newRow("perceived image") << "pic1"
                                         << "" << true;
        QTest::newRow("two dots") << ".x"
                                  << "{BUILT-IN}" << false;
        QTest::newRow("nothing") << "nothing"
                                 << "" << false;
        QTest::newRow("not dotted") << "notdotted"
                                    << "" << false;
    }
    void classification()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, handler);
        QFETCH(bool, thumb);
        QCOMPARE(SysHandlerViewer::handlerClsidForExt(suffix), handler);
        QCOMPARE(SysHandlerViewer::thumbnailOnlyExts().contains(suffix), thumb);
        shtest::settings()->setIni(QStringLiteral("SystemViewer/thumbnail_fallback"), true);
        QCOMPARE(SysHandlerViewer::getAllExt().contains(suffix), !handler.isEmpty() || thumb);
        shtest::settings()->setIni(QStringLiteral("SystemViewer/thumbnail_fallback"), false);
        QCOMPARE(SysHandlerViewer::getAllExt().contains(suffix), !handler.isEmpty());
        shtest::settings()->setIni(QStringLiteral("SystemViewer/thumbnail_fallback"), true);
    }

    void lookupsAreExact()
    {
        QVERIFY(SysHandlerViewer::handlerClsidForExt("TXT").isEmpty());
        QVERIFY(SysHandlerViewer::handlerClsidForExt(".txt").isEmpty());
        QStringList all = SysHandlerViewer::getAllExt();
        QStringList sorted = all;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(all, sorted);
        QCOMPARE(all.removeDuplicates(), 0);
    }

    // Exclusions: trimmed and case-folded; entries that name nothing served are dropped from the setting.
    void exclusions()
    {
        shtest::settings()->setIni(QStringLiteral("SystemViewer/exclude"), QStringList{" DOC1 ", "pic1", "zzz"});
        shtest::settings()->setIni(QStringLiteral("SystemViewer/thumbnail_fallback"), false);
        const QStringList all = SysHandlerViewer::getAllExt();
        QVERIFY(!all.contains("doc1"));
        QVERIFY(all.contains("foo"));
        QCOMPARE(shtest::settings()->getIni(QStringLiteral("SystemViewer/exclude")).toStringList(),
                 QStringList{"doc1"});
        shtest::settings()->setIni(QStringLiteral("SystemViewer/thumbnail_fallback"), true);
        shtest::settings()->setIni(QStringLiteral("SystemViewer/exclude"), QStringList());
    }

    // The walk stores its tables; a later load trusts the cache and does not walk; a cache of another version is
    // replaced by a fresh walk; clearing empties the setting.
    void cacheIsUsedAndRenewed()
    {
        rescan();
        const QByteArray stored = shtest::settings()->getIni(QStringLiteral("SystemViewer/ext_cache")).toByteArray();
        glim_syshandler::HandlerMap map;
        QStringList thumbs;
        QVERIFY(glim_syshandler::decodeExtCache(stored, map, thumbs));
        QCOMPARE(map.value(kFooClsid), QStringList{"foo"});

        // A handler added now is not seen while the cache holds.
        shtest::setHkcrDefault(".late" + kPreview, kDocClsid);
        glim_syshandler::shellExtensionTables().loaded = false;
        QVERIFY(SysHandlerViewer::handlerClsidForExt("late").isEmpty());

        QByteArray v1;
        {
            QDataStream out(&v1, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            out << quint32(1) << glim_syshandler::HandlerMap{{kDocClsid, {"zz"}}} << QStringList();
        }
        shtest::settings()->setIni(QStringLiteral("SystemViewer/ext_cache"), v1);
        glim_syshandler::shellExtensionTables().loaded = false;
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("late"), kDocClsid);
        QVERIFY(SysHandlerViewer::handlerClsidForExt("zz").isEmpty());

        SysHandlerViewer::clearExtCache();
        QVERIFY(shtest::settings()->getIni(QStringLiteral("SystemViewer/ext_cache")).toByteArray().isEmpty());
    }

    // Round trip, and every truncation or corruption of a real cache is refused with both tables empty.
    void cacheCodec()
    {
        const glim_syshandler::HandlerMap map{{kDocClsid, {"a", "b"}}, {"{BUILT-IN}", {"txt"}}};
        const QStringList thumbs{"png", "jpg"};
        const QByteArray bytes = glim_syshandler::encodeExtCache(map, thumbs);
        glim_syshandler::HandlerMap m;
        QStringList t;
        QVERIFY(glim_syshandler::decodeExtCache(bytes, m, t));
        QCOMPARE(m, map);
        QCOMPARE(t, thumbs);
        for (int cut = 0; cut < bytes.size(); ++cut) {
            QVERIFY2(!glim_syshandler::decodeExtCache(bytes.left(cut), m, t), qPrintable(QString::number(cut)));
            QVERIFY(m.isEmpty() && t.isEmpty());
        }
        QByteArray huge = bytes;
        huge[4] = char(0x7f); // the map's count
        QVERIFY(!glim_syshandler::decodeExtCache(huge, m, t));
        QByteArray odd = bytes;
        odd[11] = char(0x7f); // the first key's byte length
        QVERIFY(!glim_syshandler::decodeExtCache(odd, m, t));
    }

    // A walk started ahead on a worker gives the tables a walk on first use gives; with a stored cache nothing walks
    // ahead (unless started before the settings are read) and the cache answers as before.
    void walkAhead()
    {
        rescan();
        const glim_syshandler::HandlerMap direct = glim_syshandler::shellExtensionTables().handlers;
        const QStringList directThumbs = glim_syshandler::shellExtensionTables().thumbnailOnly;
        QVERIFY(!direct.isEmpty());

        SysHandlerViewer::clearExtCache();
        glim_syshandler::prefetchShellExtensions();
        QVERIFY(!glim_syshandler::shellExtensionTables().loaded);
        QCOMPARE(glim_syshandler::scanShellExtensions(), direct);
        QCOMPARE(glim_syshandler::shellExtensionTables().thumbnailOnly, directThumbs);

        // The cache stored by that scan holds; an entry added since is not seen, with or without a walk ahead.
        shtest::setHkcrDefault(".ahead" + kPreview, kDocClsid);
        glim_syshandler::shellExtensionTables().loaded = false;
        glim_syshandler::prefetchShellExtensions();
        QVERIFY(SysHandlerViewer::handlerClsidForExt("ahead").isEmpty());

        // Without a cache the walk ahead sees it.
        SysHandlerViewer::clearExtCache();
        glim_syshandler::prefetchShellExtensions();
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("ahead"), kDocClsid);
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("foo"), kFooClsid);

        // A walk started before the settings are read: a stored cache still answers, and the walk is dropped
        // unused; without a cache the tables see what it saw.
        shtest::setHkcrDefault(".early" + kPreview, kFooClsid);
        glim_syshandler::shellExtensionTables().loaded = false;
        glim_syshandler::startShellExtensionWalk();
        QVERIFY(SysHandlerViewer::handlerClsidForExt("early").isEmpty());
        glim_syshandler::dropPrefetchedShellExtensions();
        SysHandlerViewer::clearExtCache();
        glim_syshandler::startShellExtensionWalk();
        glim_syshandler::prefetchShellExtensions();
        QVERIFY(!glim_syshandler::shellExtensionTables().loaded);
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("early"), kFooClsid);
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("ahead"), kDocClsid);
    }
};

GLIM_TEST_CLASS(DiscoveryTest)
#include "tst_discovery.moc"

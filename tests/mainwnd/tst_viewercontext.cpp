// The viewer context as hosts and plug-in adapters build it: its setters, its typed properties and what a window's
// options record puts into it.
#include "framework/viewercontext.h"
#include "support/testsupport.h"
#include "windows/wndoptions.h"

#include <QTest>

#include <functional>
#include <memory>

using ContextSetter = std::function<void(ViewerContext&)>;
// Lets a test column carry the setter itself: addColumn and QFETCH move values through Qt's
// meta-type system, which has to know the type.
Q_DECLARE_METATYPE(ContextSetter)

class TestViewerContext : public QObject {
    Q_OBJECT
private slots:
    void createdEmpty()
    {
        // create() hands over a plain pointer that the caller owns, so each test puts it into a
        // unique_ptr at once.
        std::unique_ptr<ViewerContext> c(ViewerContext::create());
        QVERIFY(c->path().isEmpty() && c->suffix().isEmpty() && c->viewerType().isEmpty());
        QCOMPARE(c->theme(), -1);
        QCOMPARE(c->devicePixelRatio(), 1.0);
        QVERIFY(c->properties().isEmpty());
        // A missing key answers the caller's default, whatever it is.
        QCOMPARE(c->property(QStringLiteral("size_min_viewer"), QSize(3, 4)).toSize(), QSize(3, 4));
        // A default-made QSize is -1 by -1 and not valid, while 0 by 0 would count as valid. An
        // absent limit therefore can't be mistaken for a size of zero.
        QVERIFY(!c->property(QStringLiteral("size_min_viewer"), QSize()).toSize().isValid());
        QVERIFY(!c->property(QStringLiteral("is_main_wnd"), false).toBool());
    }

    void settersStoreTheirValue_data()
    {
        QTest::addColumn<ContextSetter>("set");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("main window") << ContextSetter([](ViewerContext& c) { c.setIsMainWnd(true); }) << "is_main_wnd"
                                     << QVariant(true);
        QTest::newRow("receiver") << ContextSetter([](ViewerContext& c) { c.setIsReceiverWnd(true); })
                                  << "is_receiver_wnd" << QVariant(true);
        QTest::newRow("largest size") << ContextSetter([](ViewerContext& c) { c.setMaxViewerSize(QSize(800, 600)); })
                                      << "size_max_viewer" << QVariant(QSize(800, 600));
        QTest::newRow("smallest size") << ContextSetter([](ViewerContext& c) { c.setMinViewerSize(QSize(20, 10)); })
                                       << "size_min_viewer" << QVariant(QSize(20, 10));
        QTest::newRow("index") << ContextSetter([](ViewerContext& c) { c.setWndIndex(7); }) << "wnd_index"
                               << QVariant(7);
        // The typed setter and setProperty() write to the same key. The later call wins with its
        // type as well as its value: the number 7 gives way to the string "x".
        QTest::newRow("replaced") << ContextSetter([](ViewerContext& c) {
            c.setWndIndex(7);
            c.setProperty(QStringLiteral("wnd_index"), QStringLiteral("x"));
        }) << "wnd_index" << QVariant(QStringLiteral("x"));
    }
    // Runs one setter on a new context and looks the value up under its key, so the key's spelling
    // and the stored type are both fixed for viewers that read them by name.
    void settersStoreTheirValue()
    {
        QFETCH(ContextSetter, set);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        std::unique_ptr<ViewerContext> c(ViewerContext::create());
        set(*c);
        // The default is a string that no row expects, so a setter that wrote under another key
        // shows up as "absent" in the comparison.
        const QVariant got = c->property(key, QStringLiteral("absent"));
        // The type is compared on its own because QVariant treats numbers of different types as
        // equal when their values are: a 7 stored as quint16 would pass the second check alone.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
        // One setter adds one property. In the "replaced" row this also shows that the second
        // write took the place of the first.
        QCOMPARE(c->properties().size(), 1);
    }

    // A fresh context says "nothing known" (theme -1, ratio 1); the plain fields are not properties, so a viewer
    // that lists the properties sees only what the host added.
    void freshContextAndFieldsApartFromProperties()
    {
        std::unique_ptr<ViewerContext> c(ViewerContext::create());
        QVERIFY(c->path().isEmpty() && c->suffix().isEmpty() && c->viewerType().isEmpty());
        QCOMPARE(c->theme(), -1);
        QCOMPARE(c->devicePixelRatio(), 1.0);
        // The helpers answer for keys that were never set. The index reads 0 here while the main
        // window flag reads false, so an index of 0 read from a context does not by itself mean
        // the main window.
        QCOMPARE(viewerContextWndIndex(c.get()), 0);
        QVERIFY(!viewerContextIsMainWnd(c.get()));
        QVERIFY(!viewerContextSizeMax(c.get()).isValid());
        c->setPath(QStringLiteral("/a/b.txt"));
        c->setTheme(2);
        QVERIFY(c->properties().isEmpty());
        QVERIFY(!c->property(QStringLiteral("path")).isValid());
        // A property may share its name with a plain field; the two are kept apart, and path()
        // still answers what setPath() stored.
        c->setProperty(QStringLiteral("path"), QStringLiteral("other"));
        QCOMPARE(c->path(), QStringLiteral("/a/b.txt"));
        QCOMPARE(c->property(QStringLiteral("missing"), 7).toInt(), 7);
    }

    // What a window's record puts into its viewers' contexts, typed as the viewers read it.
    void fromWindowOptions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("receiver");
        QTest::newRow("main") << 0 << false;
        QTest::newRow("receiver") << 1 << true;
        QTest::newRow("pinned") << 4 << false;
    }
    void fromWindowOptions()
    {
        QFETCH(int, index);
        QFETCH(bool, receiver);
        WndOptions o(7, quint16(index));
        o.setReceiverWnd(receiver);
        // The first entry comes back as the path, the fourth as the suffix and the fifth as the
        // viewer type, as the checks below show; the empty third one does not disturb them.
        o.setPaths({"/d/x.md", "/d/x.md", {}, "md", "Markdown"});
        o.setTheme(1);
        o.setDevicePixelRatio(2.0);
        o.setMaxViewerSize(QSize(1000, 700));
        o.setMinViewerSize(QSize(200, 100));
        o.setProperties({{"resolved_meta", 3}});
        std::unique_ptr<ViewerContext> c(o.toViewerContext());
        QCOMPARE(c->path(), QStringLiteral("/d/x.md"));
        QCOMPARE(c->suffix(), QStringLiteral("md"));
        QCOMPARE(c->viewerType(), QStringLiteral("Markdown"));
        QCOMPARE(c->theme(), 1);
        QCOMPARE(c->devicePixelRatio(), 2.0);
        // The record has no setter call for this here: being the main window follows from index 0,
        // whereas the receiver flag is set by hand.
        QCOMPARE(viewerContextIsMainWnd(c.get()), index == 0);
        // Comparing the variants also demands that the key is there. A missing key would give an
        // invalid variant, which differs from a stored false.
        QCOMPARE(c->property(QStringLiteral("is_receiver_wnd")), QVariant(receiver));
        QCOMPARE(viewerContextWndIndex(c.get()), index);
        QCOMPARE(viewerContextSizeMax(c.get()), QSize(1000, 700));
        QCOMPARE(viewerContextSizeMin(c.get()), QSize(200, 100));
        QCOMPARE(c->property(QStringLiteral("resolved_meta")).toInt(), 3);
        // Five typed properties (main, receiver, index, largest and smallest size) and the extra
        // resolved_meta make six. Flags that are false are stored too, and the path, suffix, type,
        // theme and ratio add none.
        QCOMPARE(c->properties().size(), 6);
        // Each call builds a context of its own.
        std::unique_ptr<ViewerContext> other(o.toViewerContext());
        other->setPath(QStringLiteral("/elsewhere"));
        QCOMPARE(c->path(), QStringLiteral("/d/x.md"));
    }
};

GLIM_TEST_CLASS(TestViewerContext)
#include "tst_viewercontext.moc"

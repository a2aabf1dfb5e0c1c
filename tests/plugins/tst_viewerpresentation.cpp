// A viewer type's presentation: a built-in group's two settings keys, a plug-in viewer's map, and the stored window
// size forms ("auto", a maximum, a fixed width and height) reaching the policy.
#include "plugins/extensiontypes.h"
#include "support/testsupport.h"

#include <QTest>

Q_DECLARE_METATYPE(QVariantMap)

namespace {

struct Expected {
    int chrome = 0;
    int mode = 0;
    double width = 0;
    double height = 0;
    double max = 0;
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class TstViewerPresentation : public QObject {
    Q_OBJECT
private slots:
    void resolve_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<Expected>("expected");
        const QVariantMap none;
        QTest::newRow("group, nothing stored") << "Text" << none << none << Expected{};
        QTest::newRow("group, auto") << "Text" << QVariantMap{{"Text/window_size", 1.0}} << none << Expected{};
        QTest::newRow("group, fixed list") << "Text" << QVariantMap{{"Text/window_size", QVariantList{0.5, 0.6}}}
                                           << none << Expected{0, 2, 0.5, 0.6, 0};
        QTest::newRow("group, fixed as stored text")
            << "Image" << QVariantMap{{"Image/window_size", QStringList{"0.4", "0.3"}}} << none
            << Expected{0, 2, 0.4, 0.3, 0};
        QTest::newRow("group, one ratio")
            << "PDF" << QVariantMap{{"PDF/window_size", "0.7"}} << none << Expected{0, 2, 0.7, 0.7, 0};
        QTest::newRow("group, auto with a maximum")
            << "Media" << QVariantMap{{"Media/window_size", QVariantList{"auto", 0.8}}} << none
            << Expected{0, 1, 0, 0, 0.8};
        QTest::newRow("group, maximum in one text")
            << "Folder" << QVariantMap{{"Folder/window_size", "auto, 0.8"}} << none << Expected{0, 1, 0, 0, 0.8};
        QTest::newRow("group, unreadable size")
            << "Text" << QVariantMap{{"Text/window_size", "huge"}} << none << Expected{};
        QTest::newRow("web group keys") << "HTML"
                                        << QVariantMap{{"WebView/title_ctrl_visibility", 1},
                                                       {"WebView/window_size", QVariantList{0.6, 0.7}}}
                                        << none << Expected{1, 2, 0.6, 0.7, 0};
        QTest::newRow("chrome as the text true")
            << "Unknown" << QVariantMap{{"UnknownViewer/title_ctrl_visibility", "true"}} << none << Expected{};
        // A built-in group never reads the plug-in map.
        QTest::newRow("group ignores a map")
            << "Text" << none << QVariantMap{{"type", "dll"}, {"title_ctrl_visibility", 1}} << Expected{};
        QTest::newRow("lower-case pdf is no group")
            << "pdf" << QVariantMap{{"PDF/window_size", 0.5}} << none << Expected{};
        QTest::newRow("plug-in viewer") << "MyViewer" << none
                                        << QVariantMap{{"type", "DLL"},
                                                       {"title_ctrl_visibility", 2},
                                                       {"window_size", QVariantList{"auto", 0.5}}}
                                        << Expected{1, 1, 0, 0, 0.5};
        QTest::newRow("plug-in with the viewer role")
            << "MyViewer" << none
            << QVariantMap{{"type", "convert"}, {"roles", QVariantList{"Viewer "}}, {"window_size", 0.5}}
            << Expected{0, 2, 0.5, 0.5, 0};
        QTest::newRow("plug-in without the viewer role")
            << "MyViewer" << none
            << QVariantMap{{"type", "dll"}, {"roles", "viewer,property"}, {"title_ctrl_visibility", 1}} << Expected{};
        QTest::newRow("not a plug-in viewer")
            << "MyViewer" << none << QVariantMap{{"type", "exe"}, {"title_ctrl_visibility", 1}} << Expected{};
    }
    void resolve()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, settings);
        QFETCH(QVariantMap, record);
        QFETCH(Expected, expected);
        QStringList asked;
        const ViewerPresentation p = resolveViewerPresentation(
            type, QFileInfo(QStringLiteral("/x/file.ext")),
            [&](QAnyStringView key) { return settings.value(key.toString()); },
            [&](const QString& name, const QFileInfo& file) {
                asked << name + "|" + file.fileName();
                return record;
            });
        QCOMPARE(p.chromeVisibility, expected.chrome);
        QCOMPARE(p.windowSize.mode, expected.mode);
        QCOMPARE(p.windowSize.widthRatio, expected.width);
        QCOMPARE(p.windowSize.heightRatio, expected.height);
        QCOMPARE(p.windowSize.maxRatio, expected.max);
        const bool group = presentationKeysForViewer(type).has_value();
        QCOMPARE(asked, group ? QStringList() : QStringList{type + "|file.ext"});
    }

    void withoutReadersTheDefaults()
    {
        const ViewerPresentation a = resolveViewerPresentation("Text", QFileInfo(), {}, {});
        const ViewerPresentation b = resolveViewerPresentation("MyViewer", QFileInfo(), {}, {});
        for (const ViewerPresentation& p : {a, b}) {
            QCOMPARE(p.chromeVisibility, 0);
            QCOMPARE(p.windowSize.mode, 0);
        }
    }
};

GLIM_TEST_CLASS(TstViewerPresentation)
#include "tst_viewerpresentation.moc"

// A viewer type's presentation: a built-in group's two settings keys, a plug-in viewer's map, and the stored window
// size forms ("auto", a maximum, a fixed width and height) reaching the policy.
#include "plugins/presentationdefaults.h"
#include "plugins/viewerpresentation.h"
#include "support/testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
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

using preview_window::Auto;
using preview_window::AutoMaxLimit;
using preview_window::Fixed;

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
        QCOMPARE(int(p.chromeVisibility), expected.chrome);
        QCOMPARE(int(p.windowSize.mode), expected.mode);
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
            QCOMPARE(p.chromeVisibility, preview_window::Constant);
            QCOMPARE(p.windowSize.mode, Auto);
        }
    }

    // Every stored form the settings file or a registry item may hold, and what it parses to.
    void parse_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<WindowSize>("policy");
        const WindowSize autoSize{};
        auto fixed = [](double w, double h) { return WindowSize{Fixed, w, h, 0}; };
        auto limit = [](double m) { return WindowSize{AutoMaxLimit, 0, 0, m}; };
        QTest::newRow("invalid") << QVariant() << false << autoSize;
        QTest::newRow("empty text") << QVariant(QString()) << false << autoSize;
        QTest::newRow("other word") << QVariant("big") << false << autoSize;
        QTest::newRow("auto") << QVariant("auto") << true << autoSize;
        QTest::newRow("AUTO padded") << QVariant("  AUTO ") << true << autoSize;
        QTest::newRow("auto in a list") << QVariant(QVariantList{"Auto"}) << true << autoSize;
        QTest::newRow("double 1") << QVariant(1.0) << true << autoSize;
        QTest::newRow("int 1") << QVariant(1) << true << autoSize;
        QTest::newRow("text 1") << QVariant("1") << true << autoSize;
        QTest::newRow("double 0.5") << QVariant(0.5) << true << fixed(0.5, 0.5);
        QTest::newRow("text 0.5") << QVariant(" 0.5") << true << fixed(0.5, 0.5);
        QTest::newRow("float 0.25") << QVariant(0.25f) << true << fixed(0.25, 0.25);
        QTest::newRow("0.995") << QVariant(0.995) << false << autoSize;
        QTest::newRow("0.005") << QVariant(0.005) << false << autoSize;
        QTest::newRow("0") << QVariant(0) << false << autoSize;
        QTest::newRow("-0.5") << QVariant(-0.5) << false << autoSize;
        QTest::newRow("lowest ratio") << QVariant(0.01) << true << fixed(0.01, 0.01);
        QTest::newRow("highest ratio") << QVariant(0.99) << true << fixed(0.99, 0.99);
        QTest::newRow("nan") << QVariant(qQNaN()) << false << autoSize;
        QTest::newRow("auto and 0.8") << QVariant(QVariantList{"auto", 0.8}) << true << limit(0.8);
        QTest::newRow("auto, 0.8 text") << QVariant("auto, 0.8") << true << limit(0.8);
        QTest::newRow("auto and 1") << QVariant(QVariantList{"auto", 1.0}) << false << autoSize;
        QTest::newRow("two doubles") << QVariant(QVariantList{0.6, 0.7}) << true << fixed(0.6, 0.7);
        QTest::newRow("two texts") << QVariant(QStringList{"0.6", "0.7"}) << true << fixed(0.6, 0.7);
        QTest::newRow("one text with a comma") << QVariant("0.6, 0.7") << true << fixed(0.6, 0.7);
        QTest::newRow("comma and nothing") << QVariant("0.6,") << false << autoSize;
        QTest::newRow("three in a text") << QVariant("0.6,0.7,0.8") << false << autoSize;
        QTest::newRow("three in a list") << QVariant(QVariantList{0.6, 0.7, 0.8}) << false << autoSize;
        QTest::newRow("pair out of range") << QVariant(QVariantList{0.6, 1.5}) << false << autoSize;
        QTest::newRow("bool true") << QVariant(true) << false << autoSize;
        QTest::newRow("a character") << QVariant(QChar('5')) << false << autoSize;
        QTest::newRow("bool in a pair") << QVariant(QVariantList{true, 0.5}) << false << autoSize;
    }
    void parse()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, ok);
        QFETCH(WindowSize, policy);
        const ParsedWindowSize got = windowSizeFromVariant(stored);
        QCOMPARE(got.ok, ok);
        QCOMPARE(got.policy.mode, policy.mode);
        QCOMPARE(got.policy.widthRatio, policy.widthRatio);
        QCOMPARE(got.policy.heightRatio, policy.heightRatio);
        QCOMPARE(got.policy.maxRatio, policy.maxRatio);
        if (!ok)
            return;
        // Written and read back, through the settings file's text as well, it is the same policy.
        const QVariant written = windowSizeToVariant(got.policy);
        QVERIFY(windowSizeFromVariant(written).ok);
        QVERIFY(windowSizeFromVariant(written).policy == got.policy);
        QTemporaryDir dir;
        {
            QSettings ini(dir.filePath("c.ini"), QSettings::IniFormat);
            ini.setValue("Text/window_size", written);
        }
        QSettings ini(dir.filePath("c.ini"), QSettings::IniFormat);
        const ParsedWindowSize back = windowSizeFromVariant(ini.value("Text/window_size"));
        QVERIFY(back.ok);
        QVERIFY(back.policy == got.policy);
    }

    void storedForms()
    {
        QCOMPARE(windowSizeToVariant(WindowSize{}), QVariant(1.0));
        QCOMPARE(windowSizeToVariant(WindowSize{AutoMaxLimit, 0, 0, 0.8}), QVariant(QVariantList{"auto", 0.8}));
        QCOMPARE(windowSizeToVariant(WindowSize{Fixed, 0.6, 0.7, 0}), QVariant(QVariantList{0.6, 0.7}));
    }

    void equality()
    {
        QVERIFY((WindowSize{Auto, 0.3, 0.4, 0.5}) == WindowSize{});
        QVERIFY((WindowSize{AutoMaxLimit, 0, 0, 0.5}) == (WindowSize{AutoMaxLimit, 0.1, 0, 0.5000000000001}));
        QVERIFY((WindowSize{AutoMaxLimit, 0, 0, 0.5}) != (WindowSize{AutoMaxLimit, 0, 0, 0.6}));
        QVERIFY((WindowSize{Fixed, 0.5, 0.6, 0}) != (WindowSize{Fixed, 0.5, 0.7, 0}));
        QVERIFY((WindowSize{Fixed, 0.5, 0.6, 0}) != (WindowSize{AutoMaxLimit, 0.5, 0.6, 0}));
        QVERIFY((WindowSize{AutoMaxLimit, 0, 0, 0.4}).hasMaxLimit());
        QVERIFY(!(WindowSize{AutoMaxLimit, 0, 0, 0}).hasMaxLimit());
        QCOMPARE((WindowSize{AutoMaxLimit, 0, 0, 0.4}).maxRatioOr(1.0), 0.4);
        QCOMPARE((WindowSize{Fixed, 0.3, 0.3, 0.4}).maxRatioOr(1.0), 1.0);
    }

    void clamp_data()
    {
        QTest::addColumn<WindowSize>("policy");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("fixed");
        QTest::addColumn<QSize>("clamped");
        const QSize none;
        const WindowSize half{Fixed, 0.5, 0.5, 0};
        QTest::newRow("half of 1x1 rounds up") << half << QSize(1, 1) << none << none << QSize(1, 1) << QSize(1, 1);
        QTest::newRow("nothing available") << half << QSize(0, 100) << none << none << none << none;
        QTest::newRow("invalid available") << half << QSize() << none << none << none << none;
        QTest::newRow("auto has none") << WindowSize{} << QSize(1000, 800) << none << none << none << none;
        QTest::newRow("limit has none") << WindowSize{AutoMaxLimit, 0, 0, 0.5} << QSize(1000, 800) << none << none
                                        << none << none;
        QTest::newRow("plain fixed") << WindowSize{Fixed, 0.6, 0.75, 0} << QSize(1000, 800) << QSize(100, 100)
                                     << QSize(2000, 2000) << QSize(600, 600) << QSize(600, 600);
        QTest::newRow("bounded by the maximum") << WindowSize{Fixed, 0.9, 0.9, 0} << QSize(1000, 800) << none
                                                << QSize(500, 900) << QSize(900, 720) << QSize(500, 720);
        QTest::newRow("expanded to the minimum") << WindowSize{Fixed, 0.1, 0.1, 0} << QSize(1000, 800) << QSize(300, 50)
                                                 << none << QSize(100, 80) << QSize(300, 80);
        QTest::newRow("minimum wins over maximum")
            << half << QSize(1000, 800) << QSize(700, 600) << QSize(400, 300) << QSize(500, 400) << QSize(700, 600);
    }
    void clamp()
    {
        QFETCH(WindowSize, policy);
        QFETCH(QSize, available);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QSize, fixed);
        QFETCH(QSize, clamped);
        QCOMPARE(fixedViewerSize(policy, available), fixed);
        QCOMPARE(clampViewerSize(policy, available, minimum, maximum), clamped);
    }

    void mapFunctions()
    {
        QVariantMap m{{"type", "dll"}, {"title_ctrl_visibility", 1}};
        setRecordTitleCtrlVisibility(m, false);
        QVERIFY(!m.contains("title_ctrl_visibility"));
        setRecordTitleCtrlVisibility(m, true);
        QCOMPARE(m.value("title_ctrl_visibility"), QVariant(1));
        setRecordWindowSize(m, WindowSize{Fixed, 0.4, 0.5, 0});
        QCOMPARE(m.value("window_size"), QVariant(QVariantList{0.4, 0.5}));
        QVERIFY(recordWindowSize(m) == (WindowSize{Fixed, 0.4, 0.5, 0}));
        setRecordWindowSize(m, WindowSize{});
        QVERIFY(!m.contains("window_size"));
        QCOMPARE(recordWindowSize(QVariantMap{{"window_size", "bad"}}).mode, Auto);
        QCOMPARE(recordTitleCtrlVisibility(QVariantMap{{"title_ctrl_visibility", QVariant()}}),
                 preview_window::Constant);
    }

    void migrationDefaults()
    {
        const MapInfoList list{{{"type", "dll"}},
                               {{"type", "convert"}, {"title_ctrl_visibility", 0}},
                               {{"type", "dll"}, {"roles", "viewer,property"}},
                               {{"type", "exe"}}};
        for (int mode : {0, 2})
            QCOMPARE(applyPresentationDefaults(list, mode), list);
        const MapInfoList out = applyPresentationDefaults(list, 1);
        QCOMPARE(out.at(0).value("title_ctrl_visibility"), QVariant(1));
        QCOMPARE(out.at(1).value("title_ctrl_visibility"), QVariant(0)); // never overwritten
        QVERIFY(!out.at(2).contains("title_ctrl_visibility"));           // one roles text is one role
        QVERIFY(!out.at(3).contains("title_ctrl_visibility"));
    }

    void replacementKeepsTheUsersSettings()
    {
        const QVariantMap installed{
            {"formats", QStringList{"a"}}, {"enabled", false}, {"window_size", 0.5}, {"name", "old"}, {"ordering", 3}};
        const QVariantMap replacement{
            {"formats", QStringList{"a", "b"}}, {"name", "new"}, {"addedAt", 7}, {"version", "2"}};
        const QVariantMap out = legacyPresentationRecord(installed, replacement);
        QCOMPARE(out, (QVariantMap{{"formats", QStringList{"a"}},
                                   {"enabled", false},
                                   {"window_size", 0.5},
                                   {"name", "new"},
                                   {"ordering", 3},
                                   {"addedAt", 7},
                                   {"version", "2"}}));
    }
};

GLIM_TEST_CLASS(TstViewerPresentation)
#include "tst_viewerpresentation.moc"

// The colours behind the Types page's swatches: the thirty text themes against the bundled syntax themes, the
// Markdown stylesheet parser on the real stylesheets and on hostile ones (comments, shorthands, a FIFO, a device,
// an oversized file), and the swatch's fade; and the window chrome policy editor.
#include "support/animationclock.h"
#include "support/testsupport.h"

#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/markdownthemecolors.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/textthemetable.h"
#include "syntax/repository.h"
#include "syntax/theme.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the full path of the new file, or an empty string if it can't be opened for writing. The
// QFile closes as it leaves scope, so the bytes are on disk before a caller hands the path to the
// code under test.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(data);
    return path;
}

// Background comes first, then text, as "#rrggbb/#rrggbb". QColor::name() leaves out alpha, so two
// colours that differ only in transparency compare equal here, and an invalid colour reads as
// #000000.
QString pair(const ThemePreviewColors& c)
{
    return c.background.name() + QLatin1Char('/') + c.text.name();
}

QStringList comboTexts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and takes a slot ending in _data as the
// source of rows for the slot named before the suffix. Because the class has Q_OBJECT inside a
// .cpp file, the generated moc file has to be included at the end.
class TestThemeColors : public QObject {
    Q_OBJECT
private slots:
    // Each row's colours are those the text viewer's themes use; lookups ignore case, nothing else.
    void textThemesMatchBundledThemes()
    {
        glim_syntax::Repository repo;
        // The table's size is fixed here, so adding or removing a theme means changing this number
        // too.
        QCOMPARE(textThemes().size(), 30);
        for (const TextThemeInfo& row : textThemes()) {
            const QString name = QString::fromUtf8(row.name);
            const glim_syntax::Theme theme = repo.theme(name);
            // Comparing the name as well as validity catches a repository that answers an unknown
            // name with some other valid theme. The row's name is printed on failure, since the
            // loop would otherwise not say which theme broke.
            QVERIFY2(theme.isValid() && theme.name() == name, row.name);
            // Going through QColor::name() turns the theme's value into lower-case #rrggbb, so the
            // table's strings must be written in exactly that form.
            QCOMPARE(QColor(theme.editorColor(glim_syntax::Theme::BackgroundColor)).name(),
                     QString::fromLatin1(row.background));
            QCOMPARE(QColor(theme.textColor(glim_syntax::Theme::Normal)).name(), QString::fromLatin1(row.text));
        }
        // A name that is found wins over the dark flag: "github dark" with false still gives the
        // dark pair. An empty or unknown name falls back to the default for the mode. The accent
        // counts, so "Catppuccin Frappe" is unknown while the accented spelling matches in lower
        // case, and " Dracula" fails because the leading space is not trimmed.
        const std::tuple<QString, bool, QString> cases[] = {
            {QString(), false, "#ffffff/#24292e"},
            {QString(), true, "#24292e/#e1e4e8"},
            {"github dark", false, "#24292e/#e1e4e8"},
            {"GITHUB DARK", false, "#24292e/#e1e4e8"},
            {"Tokyo Night", false, "#1a1b26/#a9b1d6"},
            {"Catppuccin Frappe", true, "#24292e/#e1e4e8"},
            {QString::fromUtf8("catppuccin frapp\xc3\xa9"), true, "#303446/#c6d0f5"},
            {" Dracula", false, "#ffffff/#24292e"},
            {"Unknown Theme", true, "#24292e/#e1e4e8"},
        };
        for (const auto& [name, dark, expected] : cases)
            QCOMPARE(pair(textThemePreviewColors(name, dark)), expected);
        // These defaults are the same themes whose pairs the empty and unknown names gave above.
        QCOMPARE(defaultTextThemeName(true), QStringLiteral("GitHub Dark"));
        QCOMPARE(defaultTextThemeName(false), QStringLiteral("GitHub Light"));
    }

    // The eight palette stylesheets the web viewer ships give the fallback table's pairs in both modes.
    void realPaletteStylesheets()
    {
        const QStringList palettes{"obsidian", "studio", "papyrus", "amethyst", "prism", "evergreen", "sahara", "nordic"};
        for (const QString& key : palettes) {
            // The stylesheets are read from the source tree, not from the resources, so the test
            // needs the sources at hand when it runs.
            QFile f(glimtest::sourceDir() + QStringLiteral("/src/viewers/web/page/css/md_%1.css").arg(key));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            const QString css = QString::fromUtf8(f.readAll());
            for (bool dark : {false, true}) {
                ThemePreviewColors c;
                // Three sources have to agree for each key and mode: the parsed stylesheet, the
                // fallback table and the public lookup with no custom path. Changing a palette's
                // background or text in its stylesheet therefore means changing the fallback table
                // as well.
                QVERIFY(cssThemeVariableColors(css, dark, c));
                QCOMPARE(pair(c), pair(markdownThemeFallbackColors(key, dark)));
                QCOMPARE(pair(markdownThemePreviewColors(key, dark, {})), pair(c));
            }
            QCOMPARE(markdownPaletteCss(key), QStringLiteral(":/css/md_%1.css").arg(key));
        }
        // Only the exact lower-case palette keys have a stylesheet path; "Nordic" with a capital
        // gives an empty string, as do the keys that are no palette.
        for (const char* other : {"github_light", "custom", "Nordic", "default", "heti"})
            QVERIFY(markdownPaletteCss(QLatin1String(other)).isEmpty());
        // The github_dark and github_light keys keep their own pair whatever the mode, and heti
        // keeps its light pair in dark mode. "default", an empty key and the wrongly capitalised
        // "Obsidian" follow the dark flag instead.
        const std::tuple<QString, bool, QString> keys[] = {
            {"github_dark", false, "#121212/#e6edf3"}, {"github_light", true, "#ffffff/#1f2328"},
            {"default", false, "#ffffff/#1f2328"},     {"", true, "#121212/#e6edf3"},
            {"Obsidian", true, "#121212/#e6edf3"},     {"heti", true, "#ffffff/#333333"},
        };
        for (const auto& [key, dark, expected] : keys)
            QCOMPARE(pair(markdownThemePreviewColors(key, dark, {})), expected);
    }

    // The parser on stylesheets written to catch its faults.
    void parser_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("expected"); // empty: no pair
        // The !important suffix must be cut from the value before it is read as a colour, and a
        // background shorthand holding just a colour counts as a background colour.
        QTest::newRow("important and shorthand") << "body { color: #111111 !important; background: #eeeeee; }"
                                                 << "#eeeeee/#111111";
        // Colour words are accepted too: red and white come out as #ff0000 and #ffffff.
        QTest::newRow("class ending in body") << ".xbody { color: red; background-color: white }"
                                              << "#ffffff/#ff0000";
        // A shorthand with an image gives no background, so body has no full pair. Both colours
        // then come from the p rule; body's #000 is not mixed with p's background.
        QTest::newRow("image shorthand, later rule") << "body { color: #000; background: url(a.png) #fff }\n"
                                                        "p { color: #123456; background-color: #abcdef }"
                                                     << "#abcdef/#123456";
        // The same body rule with nothing after it: a text colour alone is not enough for a pair.
        QTest::newRow("image shorthand only") << "body { color: #000; background: url(a.png) #fff }" << "";
        // The commented rule would give a full pair if comments were not removed first, and this
        // one also spans a line break.
        QTest::newRow("only in comments") << "/* body { color: #000;\n background: #fff } */ p { margin: 0 }" << "";
        // The first color declaration decides. It holds a variable that can't be read, and the
        // later #000 is not used in its place, although a browser would let the later one win.
        QTest::newRow("variable first") << "p { color: var(--x); color: #000; background: #fff }" << "";
        // The property name must match as a whole, or "border-color" would supply #00ff00 as the
        // text colour.
        QTest::newRow("border colour not text") << "p { border-color: #00ff00; background: #fff; color: #0000ff }"
                                                << "#ffffff/#0000ff";
        QTest::newRow("color-scheme ignored") << "body { color-scheme: dark; background-color: #101010; color: #f0f0f0 }"
                                              << "#101010/#f0f0f0";
        // Rules nested in a media block are still found, and the short form #222 is widened to
        // #222222.
        QTest::newRow("media query first rule") << "@media screen { p { color: #111; background: #222 } }"
                                                << "#222222/#111111";
        // The background is readable, but the functional rgb() form is not, so the whole rule
        // yields no pair.
        QTest::newRow("rgb not read") << "p { color: rgb(1,2,3); background: #fff }" << "";
        // An unclosed comment must not take the complete rule in front of it along, nor keep the
        // parser searching for its end.
        QTest::newRow("unclosed comment") << "p { color: #010101; background: #fefefe } /* open" << "#fefefe/#010101";
        QTest::newRow("empty") << "" << "";
    }
    void parser()
    {
        QFETCH(QString, css);
        QFETCH(QString, expected);
        // Cyan appears in none of the rows, so it shows whether a failed parse left the caller's
        // colours alone: on false the output must still be cyan for both.
        ThemePreviewColors c{QColor(Qt::cyan), QColor(Qt::cyan)};
        const bool ok = customCssColors(css, c);
        QCOMPARE(ok, !expected.isEmpty());
        QCOMPARE(pair(c), ok ? expected : QStringLiteral("#00ffff/#00ffff"));
    }

    void themeVariables()
    {
        // The dark values are split over two blocks with the light block between them, so the
        // parser has to gather them across blocks: background #010101 from the first, text #020202
        // from the last. The names --md-theme-bg-x and --md-theme-code-bg resemble the wanted one
        // and must not replace it.
        const QString css = QStringLiteral(":root[data-darkmode=\"dark\"] { --md-theme-bg: #010101; --md-theme-bg-x: #999; "
                                           "--md-theme-code-bg: #888; }\n"
                                           ":root[data-darkmode=\"light\"] { --md-theme-bg: #fff; --md-theme-text: #000 }\n"
                                           ":root[data-darkmode=\"dark\"] { --md-theme-text: #020202 }");
        ThemePreviewColors c;
        QVERIFY(cssThemeVariableColors(css, true, c));
        QCOMPARE(pair(c), QStringLiteral("#010101/#020202"));
        QVERIFY(cssThemeVariableColors(css, false, c));
        QCOMPARE(pair(c), QStringLiteral("#ffffff/#000000"));
        // With only the lookalike name present there is no background to find, so the call must
        // report failure.
        QVERIFY(!cssThemeVariableColors(QStringLiteral(":root[data-darkmode=\"dark\"] { --md-theme-bg-x: #999 }"),
                                        true, c));
    }

    // A custom stylesheet is read only when it is a regular file of bounded size: a FIFO or a device must not
    // block or run on; those, a missing file and an empty path show the default colours.
    void customFileBounds()
    {
        QTemporaryDir dir;
        const QString good = writeFile(dir, QStringLiteral("good.css"), "body{color:#121212;background:#fafafa}");
        const QString empty = writeFile(dir, QStringLiteral("empty.css"), "");
        // The valid rule sits behind more spaces than the limit allows. The file must be refused
        // and show the defaults, while a file read but found empty shows a different pair below.
        QByteArray big(kCustomCssMaxBytes + 10, ' ');
        big.append("body{color:#121212;background:#fafafa}");
        const QString oversized = writeFile(dir, QStringLiteral("big.css"), big);
        const QString fifo = dir.filePath(QStringLiteral("pipe.css"));
        // Opening a FIFO for reading normally waits for a writer, and none exists here, so code
        // that opened it plainly would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString defaults = QStringLiteral("#ffffff/#1f2328");
        // Blanks around the path are trimmed. The empty file is a regular file that was read and
        // held no colours, so it has its own grey pair, apart from the default pair for paths that
        // are not read. /dev/zero never reaches an end, so reading until the end would not return.
        const std::pair<QString, QString> cases[] = {
            {QStringLiteral("  ") + good + QStringLiteral(" "), "#fafafa/#121212"},
            {empty, "#ececec/#9e9e9e"},
            {oversized, defaults},
            {fifo, defaults},
            {QStringLiteral("/dev/zero"), defaults},
            {dir.path(), defaults},
            {dir.filePath(QStringLiteral("missing.css")), defaults},
            {QString(), defaults},
        };
        for (const auto& [path, expected] : cases)
            QCOMPARE(pair(markdownThemePreviewColors(QStringLiteral("custom"), false, path)), expected);
    }

    // The swatch: no-op for the shown pair, at once while hidden, a fade while shown that ends on the target.
    void swatchFade()
    {
        MarkdownPreviewWgt swatch;
        swatch.setColors(Qt::white, Qt::black);
        QVERIFY(!swatch.isFading());
        // The widget has not been shown yet, so the new background must be in place as soon as the
        // call returns.
        swatch.setColors(QColor("#102030"), QColor("#405060"));
        QCOMPARE(swatch.shownBackground(), QColor("#102030"));
        swatch.resize(64, 30);
        swatch.show();
        // A fade needs the swatch on screen; without this wait the next setColors could still take
        // the immediate path.
        QVERIFY(QTest::qWaitForWindowExposed(&swatch));
        glimtest::AnimationClock clock;
        // The target is fully transparent, so alpha runs from 255 to 0 and should be near 128 in
        // the middle.
        swatch.setColors(QColor(255, 255, 255, 0), QColor("#000000"));
        QVERIFY(swatch.isFading());
        clock.advance(150);
        // Half way through the eased fade, alpha too is half way.
        QVERIFY(qAbs(swatch.shownBackground().alpha() - 128) < 20);
        QVERIFY(swatch.isFading());
        // Half way was at 150, so 150 + 200 = 350 lies beyond the end of the fade. The colour must
        // then equal the target exactly, alpha included.
        clock.advance(200);
        QVERIFY(!swatch.isFading());
        QCOMPARE(swatch.shownBackground(), QColor(255, 255, 255, 0));
        QCOMPARE(MarkdownPreviewWgt::interpolateColor(Qt::black, Qt::white, 1.0), QColor(Qt::white));
    }

    // The chrome policy editor: loading never emits and never reads as edited; ratio lists; remembered values.
    void chromePolicyEditor()
    {
        PreviewChromePolicyWgt w;
        // The combo boxes are found by object name, so renaming one in the widget means renaming
        // it here.
        auto* chrome = w.findChild<QComboBox*>(QStringLiteral("combo_chrome_visibility"));
        auto* mode = w.findChild<QComboBox*>(QStringLiteral("combo_window_size_mode"));
        auto* maxRatio = w.findChild<QComboBox*>(QStringLiteral("combo_window_size_max_ratio"));
        auto* width = w.findChild<QComboBox*>(QStringLiteral("combo_window_size_width"));
        auto* height = w.findChild<QComboBox*>(QStringLiteral("combo_window_size_height"));
        // Both spies exist before the first setter runs, so the zero counts checked further down
        // cover each load in between.
        QSignalSpy chromeSpy(&w, &PreviewChromePolicyWgt::chromeEdited);
        QSignalSpy sizeSpy(&w, &PreviewChromePolicyWgt::windowSizeEdited);
        QVERIFY(!w.isChromeEdited() && !w.isWindowSizeEdited());
        QCOMPARE(w.windowSizePolicy().mode, 0);
        QCOMPARE(comboTexts(width), (QStringList{"90%", "80%", "70%", "60%", "50%", "40%", "30%"}));
        QCOMPARE(width->currentText(), QStringLiteral("80%"));

        // The fields are mode, width ratio, height ratio and maximum ratio. The width 0.754 is
        // shown as 75%, which is not in the standard list and is inserted in order between 80% and
        // 70%. The policy must still not read as edited, although the list shows a rounded value.
        w.setWindowSizePolicy({preview_window::SizeMode(2), 0.754, 0.5, 0});
        QCOMPARE(comboTexts(width), (QStringList{"90%", "80%", "75%", "70%", "60%", "50%", "40%", "30%"}));
        QCOMPARE(width->currentText(), QStringLiteral("75%"));
        QCOMPARE(height->currentText(), QStringLiteral("50%"));
        QVERIFY(!w.isWindowSizeEdited());
        // The widget itself is never shown, so isVisible() would be false for all its children;
        // isVisibleTo() tells whether they would appear along with it.
        QVERIFY(!maxRatio->isVisibleTo(&w) && width->isVisibleTo(&w));

        // A ratio below the lowest entry goes to the end of the list, and 0.95 below goes to the
        // front, so the order stays descending.
        w.setWindowSizePolicy({preview_window::SizeMode(1), 0, 0, 0.25});
        QCOMPARE(maxRatio->itemText(maxRatio->count() - 1), QStringLiteral("25%"));
        QCOMPARE(maxRatio->currentText(), QStringLiteral("25%"));
        QVERIFY(maxRatio->isVisibleTo(&w) && !width->isVisibleTo(&w));
        w.setWindowSizePolicy({preview_window::SizeMode(1), 0, 0, 0.95});
        QCOMPARE(maxRatio->itemText(0), QStringLiteral("95%"));
        w.setChromeVisibility(preview_window::Dynamic);
        QCOMPARE(chrome->currentIndex(), 1);
        QCOMPARE(chromeSpy.count(), 0);
        QCOMPARE(sizeSpy.count(), 0);

        // A new editor is used so that the 60% it remembers can only come from this one load.
        PreviewChromePolicyWgt fresh;
        fresh.setWindowSizePolicy({preview_window::SizeMode(1), 0, 0, 0.6});
        QSignalSpy freshSpy(&fresh, &PreviewChromePolicyWgt::windowSizeEdited);
        // Changing the index in code emits the combo box's signal just as a user's choice does, so
        // this counts as an edit and gives exactly one signal.
        fresh.findChild<QComboBox*>(QStringLiteral("combo_window_size_mode"))->setCurrentIndex(2);
        QCOMPARE(freshSpy.count(), 1);
        const auto edited = freshSpy.at(0).at(0).value<preview_window::WindowSizePolicy>();
        QCOMPARE(edited.mode, 2);
        // Mode 2 was loaded with zero ratios, so width and height fall back to 80%, and the
        // maximum ratio, which this mode does not use, is reported as 0.
        QCOMPARE(edited.widthRatio, 0.8);
        QCOMPARE(edited.heightRatio, 0.8);
        QCOMPARE(edited.maxRatio, 0.0);
        // Going back to mode 1 restores the loaded 60%. The policy then equals the loaded one, so
        // edited is a comparison with what was loaded, not a flag that stays set.
        fresh.findChild<QComboBox*>(QStringLiteral("combo_window_size_mode"))->setCurrentIndex(1);
        QCOMPARE(fresh.findChild<QComboBox*>(QStringLiteral("combo_window_size_max_ratio"))->currentText(),
                 QStringLiteral("60%"));
        QVERIFY(!fresh.isWindowSizeEdited());

        // A ratio of 1.5 is not added to the list, which is back to its seven standard entries
        // without the earlier 75%. The width is held at 0.9, and since that differs from the
        // loaded 1.5 the policy reads as edited.
        w.setWindowSizePolicy({preview_window::SizeMode(2), 1.5, 0.5, 0});
        QCOMPARE(width->count(), 7);
        QCOMPARE(w.windowSizePolicy().widthRatio, 0.9);
        QVERIFY(w.isWindowSizeEdited());
        Q_UNUSED(mode);

        // The sizes at a ratio of 2.0 are twice 12, 200, 16 and 12.
        w.updateDPR(2.0);
        QCOMPARE(chrome->font().pixelSize(), 24);
        QCOMPARE(chrome->maximumWidth(), 400);
        QCOMPARE(w.formLayout()->horizontalSpacing(), 32);
        QCOMPARE(w.formLayout()->verticalSpacing(), 24);
    }
};

GLIM_TEST_CLASS(TestThemeColors)
#include "tst_themecolors.moc"

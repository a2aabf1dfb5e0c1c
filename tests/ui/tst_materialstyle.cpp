/*
 * Checks the answers MaterialStyle gives to Qt's style queries and the pixels it paints. Sizes and
 * rectangles are asked for directly with hand-built style options, while colours are mostly
 * sampled from images of real widgets and compared with getColor() entries, blended over the
 * background where they are translucent. The tests share one style object and process-wide state:
 * the theme, the isPreWindows11 flag and the DPI source. cleanup() resets the theme and the flag
 * after each test, and the test that changes the DPI source restores it through a scope guard. The
 * icon test depends on running before anything has loaded an image plug-in.
 */
#include "support/testsupport.h"
#include "uitestutil.h"
#include "utilities/dpihelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileIconProvider>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using app_theme::getColor;

class TstMaterialStyle : public QObject {
    Q_OBJECT
    MaterialStyle* style = nullptr;

private slots:
    // The other slots use the pointer unchecked, so it has to be set before them; QtTest calls
    // this one first, once.
    void initTestCase() { style = uitest::ensureStyle(); }
    // Runs after failed tests as well, so a test may switch the theme or the flag and return early
    // without spoiling the next.
    void cleanup()
    {
        uitest::setTheme(MaterialStyle::Light);
        isPreWindows11 = false;
    }

    // First on purpose: nothing before it in this process has read an image.
    void fileAndFolderIconsLoadNoImagePlugin()
    {
        const auto pluginsMapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
        };
        // A plug-in already mapped at this point would make the later check worthless.
        QVERIFY(!pluginsMapped());
        const QList<QStyle::StandardPixmap> types{QStyle::SP_DirIcon,     QStyle::SP_DirClosedIcon,
                                                  QStyle::SP_DirOpenIcon, QStyle::SP_DirLinkIcon,
                                                  QStyle::SP_FileIcon,    QStyle::SP_FileLinkIcon};
        QList<QImage> ours;
        QList<QIcon> icons;
        for (const QStyle::StandardPixmap type : types) {
            const QIcon icon = style->standardIcon(type);
            icons << icon;
            QVERIFY(!icon.isNull());
            // The last of the available sizes is taken as the largest, and it caps what can come
            // back: asked for 300, an icon whose largest file is 128 gives 128.
            const int largest = icon.availableSizes().isEmpty() ? 0 : icon.availableSizes().constLast().width();
            QVERIFY(largest == 16 || largest == 128);
            for (const int side : {16, 24, 32, 128, 300}) {
                for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                    const QImage image = icon.pixmap(QSize(side, side), QIcon::Normal, state).toImage();
                    // Never larger than asked or than the largest file; between the files' sizes, the next larger
                    // file scaled down.
                    QCOMPARE(image.size(), QSize(std::min(side, largest), std::min(side, largest)));
                    // The order of appending matters: 5 sides times 2 states plus the disabled
                    // picture below make 11 images per type, and the loops further down walk
                    // through the list with a running index in that same order.
                    ours << image;
                }
            }
            ours << icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
        }
        // The folder shows open and closed.
        const QIcon dir = style->standardIcon(QStyle::SP_DirIcon);
        QVERIFY(dir.pixmap(16, QIcon::Normal, QIcon::On).toImage() !=
                dir.pixmap(16, QIcon::Normal, QIcon::Off).toImage());
        QFileIconProvider provider;
        QVERIFY(!provider.icon(QFileIconProvider::Folder).pixmap(16).isNull());
        QVERIFY(!provider.icon(QFileIconProvider::File).pixmap(16).isNull());
        // Must stand before the base style's icons are rendered, because those are free to load a
        // plug-in.
        QVERIFY2(!pluginsMapped(), "an image plug-in was loaded for a file or folder icon");

        // The same pictures as the base style's own icons, asked for the first time and again (kept by size).
        qsizetype i = 0;
        for (qsizetype t = 0; t < types.size(); ++t) {
            const QIcon base = style->baseStyle()->standardIcon(types.at(t));
            for (const int side : {16, 24, 32, 128, 300}) {
                for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                    // Both sides are brought to one format, so that a difference means different
                    // pixels and not another way of storing them.
                    const QImage expected = base.pixmap(QSize(side, side), QIcon::Normal, state)
                                                .toImage()
                                                .convertToFormat(QImage::Format_ARGB32);
                    QCOMPARE(ours.at(i++).convertToFormat(QImage::Format_ARGB32), expected);
                    QCOMPARE(icons.at(t)
                                 .pixmap(QSize(side, side), QIcon::Normal, state)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32),
                             expected);
                }
            }
            QCOMPARE(ours.at(i++).convertToFormat(QImage::Format_ARGB32),
                     base.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void baseStyleAndDispatchBasics()
    {
        QVERIFY(style->baseStyle());
        QCOMPARE(style->baseStyle()->objectName(), QStringLiteral("MaterialStyle"));
        QVERIFY(!isPreWindows11); // never set on this system
        QWidget plain;
        QCOMPARE(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &plain),
                 style->baseStyle()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &plain));
        // A widget without the property gets the base style's delay; with tooltip_instant set, the
        // delay drops to 1 ms.
        plain.setProperty("tooltip_instant", true);
        QCOMPARE(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &plain), 1);
    }

    void pixelMetrics_data()
    {
        QTest::addColumn<int>("metric");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("expected");
        QTest::newRow("scroll bar") << int(QStyle::PM_ScrollBarExtent) << false << 16;
        QTest::newRow("thin scroll bar") << int(QStyle::PM_ScrollBarExtent) << true << 8;
        QTest::newRow("slider min") << int(QStyle::PM_ScrollBarSliderMin) << false << 80;
        QTest::newRow("slider thickness") << int(QStyle::PM_SliderControlThickness) << false << 16;
        QTest::newRow("slider length") << int(QStyle::PM_SliderLength) << false << 16;
        QTest::newRow("splitter") << int(QStyle::PM_SplitterWidth) << false << 6;
        QTest::newRow("menu h margin") << int(QStyle::PM_MenuHMargin) << false << 0;
        QTest::newRow("menu v margin") << int(QStyle::PM_MenuVMargin) << false << 5;
        QTest::newRow("menu panel") << int(QStyle::PM_MenuPanelWidth) << false << 1;
        QTest::newRow("tree indentation") << int(QStyle::PM_TreeViewIndentation) << false << 22;
    }
    void pixelMetrics()
    {
        QFETCH(int, metric);
        QFETCH(bool, readOnly);
        QFETCH(int, expected);
        QScrollBar bar;
        if (readOnly)
            bar.setProperty("is_readonly", true);
        QCOMPARE(style->pixelMetric(QStyle::PixelMetric(metric), nullptr, &bar), expected);
        // Without a widget the metrics must be the same. The thin bar is left out, as there would
        // be no object to carry its property.
        if (!readOnly)
            QCOMPARE(style->pixelMetric(QStyle::PixelMetric(metric), nullptr, nullptr), expected);
    }

    void paletteFollowsTheme()
    {
        uitest::setTheme(MaterialStyle::Dark);
        QPalette pal = QApplication::palette();
        QCOMPARE(pal.color(QPalette::Active, QPalette::Window), getColor(2));
        // The check above ties the palette to the colour table, while the literal values fix the
        // colours themselves, so a changed table entry is noticed too.
        QCOMPARE(pal.color(QPalette::Active, QPalette::Window).rgba(), 0xFF121212u);
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight).rgba(), 0xFF262626u);
        QCOMPARE(pal.color(QPalette::Disabled, QPalette::Text).rgba(), 0xFF757575u);
        QCOMPARE(pal.color(QPalette::Active, QPalette::ButtonText).rgba(), 0xFFECEFF1u);
        uitest::setTheme(MaterialStyle::Light);
        const QPalette once = QApplication::palette();
        // Going to Dark and back, and setting Light twice, must end in the same palette: it may
        // depend on the current theme only, not on the ones before.
        uitest::setTheme(MaterialStyle::Dark);
        uitest::setTheme(MaterialStyle::Light);
        uitest::setTheme(MaterialStyle::Light);
        QCOMPARE(QApplication::palette(), once);
        QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgba(), 0xFF006FA8u);
    }

    void checkBoxGeometry()
    {
        QStyleOptionButton opt;
        opt.rect = QRect(10, 0, 200, 30);
        opt.text = QString();
        // The indicator is 2 px in from the left and centred: (30 - 16) / 2 = 7. The contents
        // start at 27, the indicator's inclusive right edge 12 + 16 - 1, and have no width without
        // text; a label adds a gap of 8.
        QCOMPARE(style->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, nullptr), QRect(12, 7, 16, 16));
        QCOMPARE(style->subElementRect(QStyle::SE_CheckBoxContents, &opt, nullptr), QRect(27, 0, 0, 30));
        QVERIFY(style->subElementRect(QStyle::SE_CheckBoxFocusRect, &opt, nullptr).isNull());
        QCOMPARE(style->sizeFromContents(QStyle::CT_CheckBox, &opt, QSize(5, 5), nullptr), QSize(20, 20));
        opt.text = QStringLiteral("Label");
        const QRect contents = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, nullptr);
        QCOMPARE(contents.left(), 27 + 8);
        QVERIFY(contents.width() > 0);
    }

    // At a ratio the indicator and gap grow with it, the text once: its font is already sized for the ratio.
    void checkBoxSizeAtRatio()
    {
        // 144 dpi is a ratio of 1.5 to the usual 96, and a ratio cached earlier has to go before
        // it can take effect.
        DpiHelper::setDpiSource([](QScreen*) { return 144.0; });
        DpiHelper::instance()->clearCache();
        const auto restore = qScopeGuard([] {
            DpiHelper::setDpiSource({});
            DpiHelper::instance()->clearCache();
        });
        QCheckBox box(QStringLiteral("Add \"Open with GlimViewer\" to the file and folder context menu"));
        QFont font = box.font();
        font.setPixelSize(18);
        box.setFont(font);
        QStyleOptionButton opt;
        opt.initFrom(&box);
        opt.text = box.text();
        // The font is set to 12 * 1.5 = 18 px, so its advance contains the ratio already. The
        // expected width is 20 * 1.5 = 30 for the indicator, the bare advance, and 8 * 1.5 = 12
        // for the gap; scaling the text as well would turn 400 px into 600.
        const int advance = box.fontMetrics().horizontalAdvance(box.text());
        QCOMPARE(style->sizeFromContents(QStyle::CT_CheckBox, &opt, QSize(), &box), QSize(30 + advance + 12, 30));
    }

    void comboGeometry()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
        combo.resize(200, 24);
        QStyleOptionComboBox opt;
        opt.initFrom(&combo);
        opt.rect = QRect(0, 0, 200, 24);
        // The field gives up 36 px of the width: 200 - 36 = 164, from 8 to 171. The arrow's 20 px
        // begin at 180, so the two do not touch.
        QCOMPARE(style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &combo),
                 QRect(8, 1, 200 - 36, 22));
        QCOMPARE(style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, &combo),
                 QRect(180, 0, 20, 24));
        // Items shorter than the field: the popup is exactly as wide as the field.
        QCOMPARE(style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxListBoxPopup, &combo).width(),
                 200);
        QCOMPARE(style->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(1, 1), &combo).height(), 24);
    }

    // A scroll bar of maximum 100 and page step 100 over a 400 px groove has a 200 px slider; at 50 it starts at
    // 100. An empty range must not divide by zero: the slider covers the groove.
    void scrollBarSlider_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("position");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("half page") << 0 << 100 << 100 << 50 << QRect(0, 100, 16, 200);
        QTest::newRow("at start") << 0 << 100 << 100 << 0 << QRect(0, 0, 16, 200);
        // In proportion the slider would be 400 * 10 / 10010, less than one pixel; it is raised to
        // the 80 that PM_ScrollBarSliderMin gives.
        QTest::newRow("minimum length") << 0 << 10000 << 10 << 0 << QRect(0, 0, 16, 80);
        QTest::newRow("empty range") << 0 << 0 << 10 << 0 << QRect(0, 0, 16, 400);
        // The position counts from the minimum: (150 - 100) / (200 - 100) is a half, and half of
        // the 200 px left free gives 100, as in the first row.
        QTest::newRow("offset range") << 100 << 200 << 100 << 150 << QRect(0, 100, 16, 200);
    }
    void scrollBarSlider()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, page);
        QFETCH(int, position);
        QFETCH(QRect, expected);
        // The bar keeps its default range and value; the numbers reach the style through the
        // option alone.
        QScrollBar bar(Qt::Vertical);
        QStyleOptionSlider opt;
        opt.orientation = Qt::Vertical;
        opt.rect = QRect(0, 0, 16, 400);
        opt.minimum = minimum;
        opt.maximum = maximum;
        opt.pageStep = page;
        opt.sliderPosition = position;
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar), expected);
    }

    void sliderGeometry()
    {
        QSlider slider(Qt::Horizontal);
        slider.resize(200, 30);
        QStyleOptionSlider opt;
        opt.initFrom(&slider);
        opt.orientation = Qt::Horizontal;
        opt.rect = QRect(0, 0, 200, 30);
        opt.minimum = 0;
        opt.maximum = 100;
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, &slider);
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider);
        QCOMPARE(groove.height(), 4);
        QCOMPARE(handle.size(), QSize(16, 16));
        // QRect::center() rounds down, so a groove on rows 13 to 16 and a handle on rows 7 to 22
        // both report 14, as does the 30 px rectangle itself.
        QCOMPARE(groove.center().y(), 14);
        QCOMPARE(handle.center().y(), 14);
    }

    // An item given the size its size hint asks for (as a column sized to its contents gives its widest item)
    // shows its whole text: it paints the same pixels as in a much wider rectangle.
    void itemSizeHoldsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withIcon");
        for (const char* text : {"Name", "NEWS.Debian.gz", "base-passwd", "changelog.gz", "README.md.gz", "il1 W"}) {
            QTest::addRow("%s", text) << QString::fromLatin1(text) << false;
            QTest::addRow("%s, icon", text) << QString::fromLatin1(text) << true;
        }
    }
    void itemSizeHoldsItsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, withIcon);
        QStyleOptionViewItem item;
        item.text = text;
        item.font = QApplication::font();
        item.textElideMode = Qt::ElideRight;
        item.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        item.features = QStyleOptionViewItem::HasDisplay;
        if (withIcon) {
            item.icon = style->standardIcon(QStyle::SP_FileIcon);
            item.features |= QStyleOptionViewItem::HasDecoration;
        }
        const QSize hint = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), nullptr);
        QFont f = item.font;
        f.setPixelSize(12);
        // The height of a 12 px font plus 14, cut to whole pixels: a font height of 14.6 would
        // give 28.
        QCOMPARE(hint.height(), int(QFontMetricsF(f).height() + 14));
        const auto paint = [&](int width) {
            QImage image(width, hint.height(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            QStyleOptionViewItem o = item;
            o.rect = QRect(0, 0, width, hint.height());
            style->drawControl(QStyle::CE_ItemViewItem, &o, &p, nullptr);
            p.end();
            return image;
        };
        const QImage fitted = paint(hint.width());
        // If the hint were too small, the fitted picture would show an elided text and the wide
        // one the full text. Left alignment puts both at the same place, so the wide one can be
        // cut to the fitted size before comparing.
        const QImage wide = paint(hint.width() + 300).copy(0, 0, hint.width(), hint.height());
        QCOMPARE(fitted, wide);
        // And no wider than the text needs: a few pixels less cut it.
        QVERIFY(paint(hint.width() - 4) != paint(hint.width() + 300).copy(0, 0, hint.width() - 4, hint.height()));
    }

    void itemAndHeaderSizes()
    {

        QStyleOptionHeader header;
        header.rect = QRect(0, 0, 100, 30);
        // The arrow is a square of 22 at the right end, centred in height: 100 - 22 = 78 and (30 -
        // 22) / 2 = 4. A header only 10 high shrinks it to a square of 10, which starts at 90.
        QCOMPARE(style->subElementRect(QStyle::SE_HeaderArrow, &header, nullptr), QRect(78, 4, 22, 22));
        header.rect = QRect(0, 0, 100, 10);
        QCOMPARE(style->subElementRect(QStyle::SE_HeaderArrow, &header, nullptr), QRect(90, 0, 10, 10));

        QStyleOptionViewItem tree;
        tree.rect = QRect(4, 5, 100, 20);
        QCOMPARE(style->subElementRect(QStyle::SE_TreeViewDisclosureItem, &tree, nullptr), QRect(4, 5, 17, 20));
    }

    void menuItemSizes()
    {
        QStyleOptionMenuItem sep;
        sep.menuItemType = QStyleOptionMenuItem::Separator;
        QCOMPARE(style->sizeFromContents(QStyle::CT_MenuItem, &sep, QSize(50, 20), nullptr), QSize(50, 1));
        QStyleOptionMenuItem normal;
        normal.menuItemType = QStyleOptionMenuItem::Normal;
        normal.text = QStringLiteral("Open\tCtrl+O");
        const QSize s = style->sizeFromContents(QStyle::CT_MenuItem, &normal, QSize(10, 10), nullptr);
        QVERIFY(s.height() >= 30);
        QFont f = QApplication::font();
        f.setPixelSize(12);
        const QFontMetricsF fm(f);
        // The tab splits label and shortcut, which are measured apart and joined with 16 + 48 + 8
        // = 72 fixed pixels. The sum is cut to an int once, not part by part, and the content
        // width of 10 plays no role.
        QCOMPARE(s.width(), int(16 + fm.horizontalAdvance("Open") + 48 + fm.horizontalAdvance("Ctrl+O") + 8));
    }

    void radioGeometry()
    {
        QStyleOptionButton opt;
        opt.rect = QRect(0, 0, 100, 20);
        QCOMPARE(style->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, nullptr), QRect(2, 2, 16, 16));
        QCOMPARE(style->subElementRect(QStyle::SE_RadioButtonContents, &opt, nullptr), QRect(17, 0, 0, 20));
        QCOMPARE(style->sizeFromContents(QStyle::CT_RadioButton, &opt, QSize(), nullptr), QSize(28, 20));
    }

    // Button faces by state, sampled at the centre of a button without text.
    void buttonColours_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QColor>("face");
        // Colours are read while the rows are built, so the theme has to be the same here as in
        // the runs; cleanup() brings back Light. The checked faces are one accent colour at 10 %
        // opacity and, when pressed, 18 %.
        QColor accent = getColor(1);
        accent.setAlphaF(0.10f);
        QColor accentPressed = getColor(1);
        accentPressed.setAlphaF(0.18f);
        QTest::newRow("rest") << true << false << false << getColor(34);
        QTest::newRow("checked") << true << true << false << accent;
        QTest::newRow("checked pressed") << true << true << true << accentPressed;
        QTest::newRow("pressed") << true << false << true << getColor(36);
        QTest::newRow("disabled checked") << false << true << false << getColor(37);
    }
    void buttonColours()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(bool, pressed);
        QFETCH(QColor, face);
        QPushButton button;
        button.resize(60, 30);
        // setCheckable() has to come before setChecked(), which does nothing on a button that
        // cannot be checked.
        button.setCheckable(true);
        button.setChecked(checked);
        button.setDown(pressed);
        button.setEnabled(enabled);
        const QImage img = uitest::grab(&button);
        // A translucent face cannot be compared directly: it is first blended over the white it
        // was painted on. Point (30, 15) is the middle of the 60 x 30 button.
        QVERIFY2(uitest::near(img.pixelColor(30, 15), uitest::over(face, Qt::white)),
                 qPrintable(img.pixelColor(30, 15).name()));
        // The corner stays uncovered: the face is rounded.
        if (face.alpha() > 0)
            QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
    }

    // A button's '&' marks its mnemonic and is never drawn: "&Save" (the file dialogs' texts) looks like "Save".
    void buttonMnemonicsHidden_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("icon");
        QTest::newRow("text") << "&Save"
                              << "Save" << false;
        QTest::newRow("text and icon") << "&Open"
                                       << "Open" << true;
        QTest::newRow("inside") << "S&ave"
                                << "Save" << false;
    }
    void buttonMnemonicsHidden()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, icon);
        // A new button for each picture, so that both start from the same state and differ in
        // nothing but the text.
        const auto picture = [icon](const QString& t) {
            QPushButton button(t);
            if (icon) {
                QPixmap pm(12, 12);
                pm.fill(Qt::red);
                button.setIcon(QIcon(pm));
            }
            button.resize(120, 30);
            return uitest::grab(&button);
        };
        QCOMPARE(picture(text), picture(shown));
        QVERIFY(picture(text) != picture(QStringLiteral("Sav"))); // the text is drawn at all
    }

    void buttonProperties()
    {
        // The properties pile up on one button: the red mask colour is still set when btn_no_bg
        // hides it, and btn_no_bg has to be turned off again before the border can be looked for.
        QToolButton button;
        button.resize(40, 40);
        button.setProperty("btn_mask_color", QColor(Qt::red));
        QImage img = uitest::grab(&button);
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::red)); // square corners with a mask colour
        button.setProperty("btn_no_bg", true);
        img = uitest::grab(&button);
        QCOMPARE(img.pixelColor(20, 20), QColor(Qt::white)); // no_bg wins over the mask colour
        button.setProperty("btn_no_bg", false);
        button.setProperty("theme_border_color", QColor(0, 0, 255));
        img = uitest::grab(&button);
        // Taken from the topmost pixel row at mid width; the tolerance of 40 leaves room for an
        // edge blended with its surroundings.
        QVERIFY(uitest::near(img.pixelColor(20, 0), QColor(0, 0, 255), 40));
    }

    void lineEditFrames_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("noMatch");
        QTest::addColumn<int>("fill");
        QTest::addColumn<int>("border");
        QTest::newRow("rest") << true << false << false << 5 << 65;
        QTest::newRow("no match") << true << false << true << 5 << 68;
        // input_no_match stays set in the last two rows to show the order of precedence: disabled
        // goes before no match, and so does read-only, each with its own fill and border.
        QTest::newRow("read-only ignores no match") << true << true << true << 6 << 25;
        QTest::newRow("disabled") << false << false << true << 18 << 67;
    }
    void lineEditFrames()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, readOnly);
        QFETCH(bool, noMatch);
        QFETCH(int, fill);
        QFETCH(int, border);
        QLineEdit edit;
        edit.resize(120, 28);
        edit.setEnabled(enabled);
        edit.setReadOnly(readOnly);
        edit.setProperty("input_no_match", noMatch);
        const QColor bg(0x80, 0x80, 0x80);
        const QImage img = uitest::grab(&edit, bg);
        QVERIFY2(uitest::near(img.pixelColor(60, 14), uitest::over(getColor(fill), bg)),
                 qPrintable(img.pixelColor(60, 14).name(QColor::HexArgb)));
        // Top border line at y 0..1 (half-pixel inset): it takes the border colour over the fill.
        const QColor top = img.pixelColor(60, 0);
        // The fill covers half of the outermost pixel row, the 1 px border pen all of it.
        const QColor half = uitest::over(getColor(fill), bg);
        // An average per channel for the half-covered row: a fill of 255 over the grey 128 gives
        // (255 + 128) / 2 = 191, and the border is then blended over that.
        const QColor mid((half.red() + bg.red()) / 2, (half.green() + bg.green()) / 2, (half.blue() + bg.blue()) / 2);
        const QColor expected = uitest::over(getColor(border), mid);
        QVERIFY2(uitest::near(top, expected, 4), qPrintable(top.name(QColor::HexArgb) + expected.name()));
    }

    void textViewFrameFollowsItsShape_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("boxDrawn");
        QTest::newRow("styled panel") << int(QFrame::StyledPanel) << true;
        QTest::newRow("no frame") << int(QFrame::NoFrame) << false;
    }
    void textViewFrameFollowsItsShape()
    {
        QFETCH(int, shape);
        QFETCH(bool, boxDrawn);
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.setFrameShape(QFrame::Shape(shape));
        edit.resize(160, 120);
        QStyleOptionFrame option;
        option.initFrom(&edit);
        option.rect = edit.rect();
        option.frameShape = edit.frameShape();
        QImage img(edit.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        {
            // The style is called directly, so the picture holds the frame alone, without the
            // edit's viewport. The block ends the painter before the pixels are read.
            QPainter painter(&img);
            style->drawControl(QStyle::CE_ShapedFrame, &option, &painter, &edit);
        }
        // The read-only box's fill in the middle, or nothing at all.
        const QColor middle = img.pixelColor(80, 60);
        QCOMPARE(uitest::near(middle, uitest::over(getColor(6), Qt::black)), boxDrawn);
        // Without a frame not one of the 160 x 120 = 19200 pixels may change; the tolerance of 0
        // is what makes this exact.
        QCOMPARE(uitest::countColor(img, Qt::black, 0) == img.width() * img.height(), !boxDrawn);
    }

    void framesAndSeparators()
    {
        QFrame panel;
        panel.setFrameShape(QFrame::StyledPanel);
        panel.resize(100, 60);
        QImage img = uitest::grab(&panel, Qt::black);
        QCOMPARE(img.pixelColor(50, 30), getColor(24));
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black)); // rounded corner (radius 8)

        QFrame line;
        line.setFrameShape(QFrame::HLine);
        // Both colours are set to red, yet no red pixel may appear: the style must not fill the 9
        // px high rectangle of a line frame as if it were a box.
        line.setProperty("theme_background_color", QColor(Qt::red));
        line.setProperty("theme_border_color", QColor(Qt::red));
        line.resize(100, 9);
        img = uitest::grab(&line, Qt::white);
        QCOMPARE(uitest::countColor(img, Qt::red, 10), 0); // a line stays a line
    }

    void progressBarTrack()
    {
        QProgressBar bar;
        bar.setRange(0, 100);
        bar.setValue(100);
        bar.setTextVisible(true);
        bar.resize(200, 20);
        const QImage img = uitest::grab(&bar);
        // Track 6 px thick, centred; the fill covers it at 100 %.
        QVERIFY2(uitest::near(img.pixelColor(100, 10), getColor(40), 40), qPrintable(img.pixelColor(100, 10).name()));
        // Centred in 20 px, a 6 px track covers rows 7 to 12, so rows 2 and 17 lie outside it.
        QCOMPARE(img.pixelColor(100, 2), QColor(Qt::white));
        QCOMPARE(img.pixelColor(100, 17), QColor(Qt::white));
        QVERIFY(!findNamedTimer(&bar, QStringLiteral("_pb_anim")) ||
                !findNamedTimer(&bar, QStringLiteral("_pb_anim"))->isActive());
        bar.setValue(50);
        // setValue() does not paint a bar that was never shown; grab() does, so the timer is
        // looked at only after it. The pointer stays in use when the bar is full again: the timer
        // is then stopped, not deleted.
        uitest::grab(&bar);
        QTimer* timer = findNamedTimer(&bar, QStringLiteral("_pb_anim"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 48);
        bar.setValue(100);
        uitest::grab(&bar);
        QVERIFY(!timer->isActive());
    }

    void checkBoxStates()
    {
        QCheckBox box;
        box.resize(24, 24);
        box.setChecked(true);
        box.setEnabled(false);
        QImage img = uitest::grab(&box);
        // A disabled checked box is filled with id 17 (the first paint does not animate).
        QVERIFY(uitest::near(img.pixelColor(6, 7), getColor(17), 10));
        QTimer* timer = findNamedTimer(&box, QStringLiteral("_cb_timer"));
        QVERIFY(!timer || !timer->isActive());
        box.setEnabled(true);
        box.setChecked(false);
        // The earlier grab has painted the checked state, so this paint is the first to meet a
        // change and starts the timer.
        uitest::grab(&box);
        timer = findNamedTimer(&box, QStringLiteral("_cb_timer"));
        QVERIFY(timer && timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 2000);
        // Comparing doubles with 0.0 has no tolerance in QCOMPARE, so the animation has to finish
        // on the exact end value.
        QCOMPARE(box.property("_cb_checked_val").toDouble(), 0.0);
    }

    void squareLookWhenPreWindows11()
    {
        isPreWindows11 = true;
        QPushButton button;
        button.resize(40, 30);
        button.setCheckable(true);
        button.setChecked(true);
        const QImage img = uitest::grab(&button);
        QColor accent = getColor(1);
        accent.setAlphaF(0.10f);
        // The corner that buttonColours() finds white takes the face colour here, so the face is
        // square. The flag is put back by cleanup().
        QVERIFY(uitest::near(img.pixelColor(0, 0), uitest::over(accent, Qt::white)));
    }
};

GLIM_TEST_CLASS(TstMaterialStyle)
#include "tst_materialstyle.moc"

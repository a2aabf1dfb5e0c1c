/*
 * Checks the lookups a themed UI rests on against fixed values: colours by id and theme, font
 * families, resource paths and icon glyphs, plus the blending and scaling helpers. Table-driven
 * tests pair a _data slot, which supplies rows, with the slot of the same name that fetches one
 * row and compares. Two pieces of process-wide state run through the tests: the current theme, and
 * the application font database that the icon font joins on registration. Drawing is checked by
 * painting into an image and reading its pixels back.
 */
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/blendcolor.h"
#include "uikit/widgets/scalebydpr.h"
#include "uitestutil.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanup after
// each test or data row. Since cleanup also runs after a failed check, a test may leave the
// current theme changed without affecting the next one.
class TstAppTheme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }
    void cleanup() { app_theme::setCurrentTheme(0); }

    void colorTable_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("theme");
        QTest::addColumn<quint32>("argb");
        // Id 0 is fully transparent black, a real table entry and not the invalid colour that an
        // id out of range gives.
        QTest::newRow("0 light") << 0 << 0 << 0x00000000u;
        QTest::newRow("accent light") << 1 << 0 << 0xFF0288D1u;
        QTest::newRow("window dark") << 2 << 1 << 0xFF121212u;
        QTest::newRow("text light") << 3 << 0 << 0xFF212121u;
        QTest::newRow("text dark") << 3 << 1 << 0xFFECEFF1u;
        QTest::newRow("panel border dark") << 25 << 1 << 0x0DFFFFFFu;
        QTest::newRow("button text light") << 30 << 0 << 0xDE212121u;
        QTest::newRow("track dark") << 38 << 1 << 0x24FFFFFFu;
        QTest::newRow("selection tint dark") << 54 << 1 << 0x1C0288D1u;
        QTest::newRow("popup dark") << 60 << 1 << 0xFF242424u;
        QTest::newRow("inspector light") << 64 << 0 << 0xFFF6F7F8u;
        QTest::newRow("error light") << 68 << 0 << 0xFFD32F2Fu;
        QTest::newRow("error dark") << 68 << 1 << 0xFFEF5350u;
        // Theme 2 is read as light, so id 3 gives the same 0xFF212121 as under theme 0.
        QTest::newRow("theme 2 is light") << 3 << 2 << 0xFF212121u;
    }
    void colorTable()
    {
        QFETCH(int, id);
        QFETCH(int, theme);
        QFETCH(quint32, argb);
        QCOMPARE(app_theme::getColorForTheme(id, theme).rgba(), argb);
    }

    void invalidIdsLogAndGiveInvalidColor()
    {
        // These ids sit just outside both ends of the table, whose valid range is 0 to 68; the two
        // checks after the loop cover the ends themselves.
        for (int id : {-1, 69}) {
            // This must come before the call that logs, and the text has to match exactly. It also
            // makes the message mandatory: Qt Test fails a test whose expected message never
            // arrives.
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("ERROR: Invalid theme color id: %1 !!!!!!!!!!!!!!!!!!").arg(id)));
            QVERIFY(!app_theme::getColorForTheme(id, 0).isValid());
        }
        QVERIFY(app_theme::getColor(0).isValid());
        QVERIFY(app_theme::getColor(68).isValid());
    }

    void currentThemeSwitches()
    {
        app_theme::setCurrentTheme(1);
        QCOMPARE(app_theme::currentTheme(), 1);
        QCOMPARE(app_theme::getColor(3).rgba(), 0xFFECEFF1u);
        // The theme comes from the argument here, so the light value is returned even while the
        // dark theme is current.
        QCOMPARE(app_theme::getColorForTheme(3, 0).rgba(), 0xFF212121u);
        // An unknown theme number is not reported back: after setting 2, currentTheme() gives 0.
        app_theme::setCurrentTheme(2);
        QCOMPARE(app_theme::currentTheme(), 0);
        QCOMPARE(app_theme::highlightColor(), QColor(0x02, 0x88, 0xD1, 65));
    }

    void uiFontFamilies_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("expected");
        // The order matters, as earlier families are preferred: the language's font, then the
        // system locale's, then Segoe UI. A locale without a font of its own, such as de_DE, adds
        // nothing.
        QTest::newRow("zh_CN on de_DE") << "zh_CN" << "de_DE" << QStringList{"Microsoft YaHei", "Segoe UI"};
        QTest::newRow("en on en_US") << "en" << "en_US" << QStringList{"Segoe UI"};
        QTest::newRow("case ignored") << "ZH_cn" << "de_DE" << QStringList{"Microsoft YaHei", "Segoe UI"};
        QTest::newRow("unknown lang, ja system") << "xx" << "ja_JP" << QStringList{"Meiryo", "Segoe UI"};
        QTest::newRow("zh_TW") << "zh_TW" << "ko_KR"
                               << QStringList{"Microsoft JhengHei", "Malgun Gothic", "Segoe UI"};
    }
    void uiFontFamilies()
    {
        QFETCH(QString, lang);
        QFETCH(QString, system);
        QFETCH(QStringList, expected);
        QCOMPARE(app_theme::uiFontFamilies(lang, system), expected);
    }

    void pathsAndGlyphs()
    {
        QCOMPARE(app_theme::iconFontPath(), QStringLiteral(":/glimfont/font/fonts/glimfont.ttf"));
        QCOMPARE(app_theme::markdownCssPath(true), QStringLiteral(":/css/md_night.css"));
        QCOMPARE(app_theme::markdownCssPath(false), QStringLiteral(":/css/md_github.css"));
        // The code points do not simply follow the index: 1 and 2 run backwards (0xE84F, 0xE84E),
        // 6 is 0xE853, and 7 jumps to 0xE90B. Arithmetic on the index would pick wrong glyphs.
        QCOMPARE(app_theme::indexGlyph(1).unicode(), char16_t(0xE84F));
        QCOMPARE(app_theme::indexGlyph(2).unicode(), char16_t(0xE84E));
        QCOMPARE(app_theme::indexGlyph(6).unicode(), char16_t(0xE853));
        QCOMPARE(app_theme::indexGlyph(7).unicode(), char16_t(0xE90B));
        QCOMPARE(app_theme::iconChar(0xE928).unicode(), char16_t(0xE928));
    }

    // The built icon font carries a glyph at every code point the program names.
    void iconFontHasEveryGlyph()
    {
        QFile f(app_theme::iconFontPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // QRawFont reads the font bytes directly, so the glyph checks on it do not depend on the
        // font being registered with the application.
        const QRawFont raw(f.readAll(), 24);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("glimfont"));
        QList<int> points{0xE806, 0xE80F, 0xF1C1};
        for (int cp = 0xE84E; cp <= 0xE853; ++cp)
            points << cp;
        for (int cp = 0xE900; cp <= 0xE93F; ++cp)
            points << cp;
        for (int cp = 0xF000; cp <= 0xF00C; ++cp)
            points << cp;
        // The three single points plus ranges of 6, 64 and 13 make 86. The total catches a range
        // bound changed by accident.
        QCOMPARE(points.size(), 86);
        for (int cp : points) {
            QVERIFY2(raw.supportsCharacter(char32_t(cp)), qPrintable(QString::number(cp, 16)));
            // value(0) yields glyph index 0 when the list is empty, so a failed lookup does not
            // read out of bounds.
            const quint32 index = raw.glyphIndexesForString(QString(QChar(char16_t(cp)))).value(0);
            // A code point can be mapped to a blank glyph, so support alone is not enough; the
            // glyph must also have an outline.
            QVERIFY2(!raw.pathForGlyph(index).isEmpty(), qPrintable(QString::number(cp, 16)));
        }
        // The space and the no-break space are checked for support only, because their glyphs are
        // expected to be blank.
        QVERIFY(raw.supportsCharacter(char32_t(0x20)));
        QVERIFY(raw.supportsCharacter(char32_t(0xA0)));
        // Unlike the checks on the raw font, this one goes through iconFont() and so through
        // normal font matching.
        QVERIFY(QFontMetrics(app_theme::iconFont(16)).inFont(QChar(0xE91F)));
    }

    // One caller among many claims the icon font's registration; a thread asking for the icon font meanwhile gets
    // it only once the font is in the database.
    void iconFontWaitsForAClaimedRegistration()
    {
        std::atomic<int> claims{0};
        std::vector<std::thread> racers;
        // Each thread adds 1 only if its claim succeeded, so the total is the number of winners.
        // The threads are joined before the first check, since a failing QCOMPARE returns and
        // destroying a joinable std::thread ends the process.
        for (int i = 0; i < 8; ++i)
            racers.emplace_back([&claims] { claims += app_theme::claimIconFontRegistration() ? 1 : 0; });
        for (std::thread& t : racers)
            t.join();
        QCOMPARE(claims.load(), 1);
        QVERIFY(!app_theme::claimIconFontRegistration());

        int next = 0; // the id the registration will get: the first free one
        while (!QFontDatabase::applicationFontFamilies(next).isEmpty())
            ++next;
        std::atomic<bool> asking{false};
        // -1 means the thread has not looked yet, 0 that iconFont() returned before the font was
        // registered, 1 that it returned afterwards.
        std::atomic<int> seen{-1};
        std::thread user([&] {
            asking = true;
            app_theme::iconFont(14);
            seen = QFontDatabase::applicationFontFamilies(next).isEmpty() ? 0 : 1;
        });
        // Registration is held back until the thread is running, which gives iconFont() the chance
        // to be called too early. The thread may still not have entered it, but the expected
        // result is the same either way.
        while (!asking)
            std::this_thread::yield();
        // The claim was won by one of the racers, yet the registration is made from this thread: a
        // claim is not tied to the thread that took it.
        const int id = app_theme::registerIconFont();
        // Join before any check, so that a failure cannot return while the thread is still using
        // these locals.
        user.join();
        QCOMPARE(id, next);
        QCOMPARE(seen.load(), 1);
    }

    void iconPixmapIsCentredInColour()
    {
        QRectF glyph;
        const QPixmap pm = app_theme::iconPixmap(0xE92C, 32, Qt::red, glyph); // a horizontal bar
        QVERIFY(!pm.isNull());
        QVERIFY(glyph.width() > 0);
        const QImage img = pm.toImage();
        // The bounds start inverted, so the first solid pixel sets all four. If none is found,
        // maxX stays -1 and the maxX > minX check fails.
        int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only nearly opaque pixels count; the soft antialiased edge would blur the
                // bounds.
                if (c.alpha() > 200) {
                    QCOMPARE(c.red(), 255);
                    QCOMPARE(c.green(), 0);
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        QVERIFY(maxX > minX);
        // Pixel indices average half a pixel below the true centre: in a 32 wide image, columns 4
        // to 27 give 15.5 against 16. The 1.5 limit leaves one more pixel for rounding.
        QVERIFY(std::abs((minX + maxX) / 2.0 - img.width() / 2.0) <= 1.5);
        QVERIFY(std::abs((minY + maxY) / 2.0 - img.height() / 2.0) <= 1.5);
    }

    void blendColor_data()
    {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("start") << QColor(0, 0, 0) << QColor(255, 255, 255) << 0.0 << QColor(0, 0, 0);
        QTest::newRow("end") << QColor(0, 0, 0) << QColor(255, 255, 255) << 1.0 << QColor(255, 255, 255);
        QTest::newRow("half") << QColor(0, 0, 0) << QColor(200, 100, 50) << 0.5 << QColor(100, 50, 25);
        QTest::newRow("bounded") << QColor(0, 0, 0) << QColor(255, 255, 255) << 3.0 << QColor(255, 255, 255);
        // Only the alpha moves here, from 0 to 200 * 0.5 = 100. Mixing in the invisible black
        // would give a darker red.
        QTest::newRow("from transparent keeps to's colour") << QColor(0, 0, 0, 0) << QColor(255, 0, 0, 200) << 0.5
                                                            << QColor(255, 0, 0, 100);
        QTest::newRow("to transparent keeps from's colour") << QColor(0, 0, 255, 200) << QColor(0, 0, 0, 0) << 0.25
                                                            << QColor(0, 0, 255, 150);
    }
    void blendColor()
    {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, factor);
        QFETCH(QColor, expected);
        // The leading :: is required, because inside the class the plain name finds this test slot
        // instead of the function under test. A difference of 1 is allowed for rounding.
        QVERIFY2(uitest::near(::blendColor(from, to, factor), expected, 1),
                 qPrintable(::blendColor(from, to, factor).name(QColor::HexArgb)));
    }

    void scaleByDpr_data()
    {
        QTest::addColumn<int>("px");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero is one") << 0 << 2.0 << 1;
        QTest::newRow("8 at 1.25") << 8 << 1.25 << 10;
        // 7 * 1.5 is 10.5 and must give 11, so the fraction is not cut off. Zero and negative
        // sizes give 1.
        QTest::newRow("7 at 1.5") << 7 << 1.5 << 11;
        QTest::newRow("72 at 1") << 72 << 1.0 << 72;
        QTest::newRow("negative bounded") << -5 << 1.0 << 1;
    }
    void scaleByDpr()
    {
        QFETCH(int, px);
        QFETCH(double, dpr);
        QFETCH(int, expected);
        QCOMPARE(::scaleByDpr(px, dpr), expected);
    }

    // Highlights are painted under the text; an elided range that reaches the ellipsis, a negative start and a
    // zero length are skipped.
    void itemTextHighlights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("elide");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("painted");
        QTest::newRow("plain") << "abcdef" << 300 << int(Qt::ElideRight) << 1 << 2 << true;
        QTest::newRow("negative start") << "abcdef" << 300 << int(Qt::ElideRight) << -1 << 2 << false;
        QTest::newRow("zero length") << "abcdef" << 300 << int(Qt::ElideRight) << 1 << 0 << false;
        // Start 4 plus length 3 ends at 7, past the 6 characters. The range is dropped whole, not
        // trimmed to fit.
        QTest::newRow("past end") << "abcdef" << 300 << int(Qt::ElideRight) << 4 << 3 << false;
        const QString longText(60, QLatin1Char('x'));
        QTest::newRow("elided right, early range") << longText << 120 << int(Qt::ElideRight) << 0 << 2 << true;
        QTest::newRow("elided right, at ellipsis") << longText << 120 << int(Qt::ElideRight) << 40 << 5 << false;
        // With middle elision even a range at the very start is not painted, although the same
        // range is painted with right elision.
        QTest::newRow("elided middle") << longText << 120 << int(Qt::ElideMiddle) << 0 << 2 << false;
    }
    void itemTextHighlights()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, elide);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, painted);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(text));
        QStyleOptionViewItem opt;
        opt.index = model.index(0, 0);
        opt.rect = QRect(0, 0, width, 24);
        opt.text = text;
        opt.textElideMode = Qt::TextElideMode(elide);
        opt.displayAlignment = Qt::AlignLeft;
        QImage img(width, 24, QImage::Format_ARGB32);
        // An opaque white ground makes the result of the translucent highlight predictable.
        img.fill(Qt::white);
        QPainter p(&img);
        app_theme::drawItemText(&p, opt, nullptr, 0, 0, {{start, length}});
        p.end();
        // Alpha 65 over white turns the light theme's 0x0288D1 into about (191, 225, 243). That
        // blended colour is what the image holds, so it is what must be counted.
        const QColor hl = uitest::over(app_theme::highlightColor(), Qt::white);
        QCOMPARE(uitest::countColor(img, hl, 2) > 0, painted);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and its
// meta-object code needs the full definition.
GLIM_TEST_CLASS(TstAppTheme)
#include "tst_apptheme.moc"

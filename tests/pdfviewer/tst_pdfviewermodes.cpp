/*
 * Checks the mode, zoom, colour and link rules of the PDF viewer by value: a setting, number or
 * link goes in and the result is compared, with no window or document open. A function ending in
 * _data fills the rows that Qt Test feeds to the function of the same stem, one call per row, so
 * column names must be spelled alike in both. Links are judged through PdfLink::isValidGoto and
 * links::decide, against a document of five pages. The colour table is state kept between calls:
 * getColor answers from whichever table buildColorTable built last.
 */
#include "pdfviewerfixture.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/viewer/pdflinkpolicy.h"
#include "viewers/pdf/viewer/pdfviewermodes.h"

#include <QTest>

// The mode names read from the settings, the colour table and the link rules.
class TestPdfViewerModes : public QObject {
    Q_OBJECT
private slots:
    void normalisers_data()
    {
        // Picks the function under test in normalisers(), so one table serves three normalisers
        // and the gap cycle.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("zoom fit_width") << "zoom"
                                        << "fit_width"
                                        << "fit_width";
        QTest::newRow("zoom fit_height") << "zoom"
                                         << "fit_height"
                                         << "fit_height";
        QTest::newRow("zoom custom") << "zoom"
                                     << "custom"
                                     << "custom";
        // Names match by exact case: "Fit_Width" is treated like an unknown word and becomes
        // "default", and so does the empty string in the next row.
        QTest::newRow("zoom other case") << "zoom"
                                         << "Fit_Width"
                                         << "default";
        QTest::newRow("zoom empty") << "zoom"
                                    << ""
                                    << "default";
        QTest::newRow("gap solid") << "gap"
                                   << "solid_divider"
                                   << "solid_divider";
        QTest::newRow("gap wavy") << "gap"
                                  << "wavy_divider"
                                  << "wavy_divider";
        QTest::newRow("gap unknown") << "gap"
                                     << "dotted"
                                     << "default";
        QTest::newRow("layout double") << "layout"
                                       << "double"
                                       << "double";
        // The layout has no "default" name, so an unknown value falls back to "single" here, while
        // zoom and gap fall back to "default".
        QTest::newRow("layout Double") << "layout"
                                       << "Double"
                                       << "single";
        // The four cycle rows form a closed ring: default, solid, dashed, wavy, and back to
        // default. A new gap mode has to be linked into it at both ends.
        QTest::newRow("gap cycle default") << "cycle"
                                           << "default"
                                           << "solid_divider";
        QTest::newRow("gap cycle solid") << "cycle"
                                         << "solid_divider"
                                         << "dashed_divider";
        QTest::newRow("gap cycle dashed") << "cycle"
                                          << "dashed_divider"
                                          << "wavy_divider";
        QTest::newRow("gap cycle wavy") << "cycle"
                                        << "wavy_divider"
                                        << "default";
    }
    void normalisers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, in);
        QFETCH(QString, out);
        // QCOMPARE returns from the function on a mismatch, so a failing row stops here and the
        // next row still runs. The last branch takes "cycle" rows, and a misspelled kind would
        // land there too.
        if (kind == "zoom")
            QCOMPARE(glim_pdf::modes::normalizeZoomMode(in), out);
        else if (kind == "gap")
            QCOMPARE(glim_pdf::modes::normalizePageGapMode(in), out);
        else if (kind == "layout")
            QCOMPARE(glim_pdf::modes::normalizePageLayout(in), out);
        else
            QCOMPARE(glim_pdf::modes::nextPageGapMode(in), out);
    }

    void colorMode()
    {
        // Only the result for a known mode equals its input. Out of range values are not clamped
        // to the nearest mode: 3 gives 0, not 2.
        QCOMPARE(glim_pdf::modes::toColorMode(1), 1);
        QCOMPARE(glim_pdf::modes::toColorMode(2), 2);
        QCOMPARE(glim_pdf::modes::toColorMode(3), 0);
        QCOMPARE(glim_pdf::modes::toColorMode(-1), 0);
    }

    void initialZoom_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("custom");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<double>("scale");
        // The zoom mode as a number: 0 default, 1 fit width, 2 fit height, 3 custom.
        QTest::addColumn<int>("byte");
        QTest::addColumn<double>("spacing");
        // The custom value 2.0 is present but must be ignored unless the mode is "custom", so the
        // scale stays 1.0. The default gap gives a spacing of 12, while the two divider rows below
        // give 0.
        QTest::newRow("default") << "default" << 2.0 << "default" << 1.0 << 0 << 12.0;
        QTest::newRow("fit width") << "fit_width" << 2.0 << "solid_divider" << 1.0 << 1 << 0.0;
        QTest::newRow("fit height") << "fit_height" << 2.0 << "wavy_divider" << 1.0 << 2 << 0.0;
        QTest::newRow("custom 1.5") << "custom" << 1.5 << "default" << 1.5 << 3 << 12.0;
        // A custom scale is held between 0.1 and 6.0: 9.0 comes out as 6.0, and 0.01 in the next
        // row as 0.1.
        QTest::newRow("custom too large") << "custom" << 9.0 << "default" << 6.0 << 3 << 12.0;
        QTest::newRow("custom too small") << "custom" << 0.01 << "default" << 0.1 << 3 << 12.0;
        // A negative value means that no custom zoom was stored. It gives 1.0 instead of being
        // clamped up to 0.1, and the mode still stays custom (3).
        QTest::newRow("custom unset") << "custom" << -1.0 << "default" << 1.0 << 3 << 12.0;
        // NaN compares false with every number, so range checks alone could let it through as a
        // scale; it has to end at 1.0 like an unset value.
        QTest::newRow("custom nan") << "custom" << qQNaN() << "default" << 1.0 << 3 << 12.0;
        // Both names are unknown here, so mode and gap fall back separately: scale 1.0 and mode 0
        // although 2.0 was given, and the default spacing of 12.
        QTest::newRow("wrong case") << "Custom" << 2.0 << "bogus" << 1.0 << 0 << 12.0;
    }
    void initialZoom()
    {
        QFETCH(QString, mode);
        QFETCH(double, custom);
        QFETCH(QString, gap);
        const auto z = glim_pdf::modes::initialZoom(mode, custom, gap);
        QTEST(z.scale, "scale");
        // QTEST needs the same type as the column, hence the cast to int.
        QTEST(int(z.zoomMode), "byte");
        QTEST(z.spacing, "spacing");
    }

    void colorTable()
    {
        // Build first, then read: index 14 gives a dark colour after mode 1 and a light one after
        // mode 0, through the same getColor call.
        glim_pdf::color::buildColorTable(1);
        QCOMPARE(glim_pdf::color::getColor(14), QColor(46, 40, 32, 255));
        QCOMPARE(glim_pdf::color::getColor(11), QColor(255, 183, 77, 22));
        glim_pdf::color::buildColorTable(0);
        QCOMPARE(glim_pdf::color::getColor(14), QColor(245, 239, 230, 255));
        QCOMPARE(glim_pdf::color::getColor(0), QColor(245, 245, 245, 255));
        QCOMPARE(glim_pdf::color::getColor(10), QColor(244, 67, 54, 255));
        // The expected warning has to be announced before the call that logs it. Qt Test also
        // fails the function if the message does not arrive, so this checks the logging as well as
        // the invalid colour.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR.*pdfvar.*15"));
        QVERIFY(!glim_pdf::color::getColor(15).isValid());
    }

    void validGoto_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("valid");
        // Pages count from zero. With the five pages used in validGoto(), 0 to 4 are valid and 5,
        // the page count itself, is the first one out of range.
        QTest::newRow("first page") << 2 << 0 << true;
        QTest::newRow("last page") << 2 << 4 << true;
        QTest::newRow("page count") << 2 << 5 << false;
        QTest::newRow("no page") << 2 << -1 << false;
        // Page 0 would be valid, so these last two rows fail on the kind alone: only kind 2 is a
        // jump inside the document.
        QTest::newRow("address") << 1 << 0 << false;
        QTest::newRow("other file") << 3 << 0 << false;
    }
    void validGoto()
    {
        QFETCH(int, kind);
        QFETCH(int, page);
        glim_pdf::PdfLink link;
        link.kind = kind;
        link.page = page;
        QTEST(link.isValidGoto(5), "valid");
        // The viewer's decision agrees.
        QCOMPARE(glim_pdf::links::decide(link, 5).kind == glim_pdf::links::LinkDecision::Kind::GotoPage,
                 link.isValidGoto(5));
    }

    void linkDecision_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("decision");
        QTest::addColumn<QString>("message");
        using K = glim_pdf::links::LinkDecision::Kind;
        const QString a120(120 - 8, QLatin1Char('a'));
        const QString u120 = "file:///" + a120;
        const QString u121 = u120 + "b";
        // The scheme is matched without regard to case, unlike the mode names above.
        QTest::newRow("https caps") << 1 << "HTTPS://example.org/x" << -1 << int(K::OpenUrl) << "";
        QTest::newRow("mailto") << 1 << "mailto:a@b.c" << -1 << int(K::OpenUrl) << "";
        QTest::newRow("tel") << 1 << "tel:+123" << -1 << int(K::OpenUrl) << "";
        QTest::newRow("file") << 1 << "file:///etc/passwd" << -1 << int(K::Toast) << "Blocked link: file:///etc/passwd";
        QTest::newRow("javascript") << 1 << "javascript:alert(1)" << -1 << int(K::Toast)
                                    << "Blocked link: javascript:alert(1)";
        // An address without a scheme is refused too, rather than being completed to a web
        // address.
        QTest::newRow("bare word") << 1 << "example" << -1 << int(K::Toast) << "Blocked link: example";
        QTest::newRow("120 chars whole") << 1 << u120 << -1 << int(K::Toast) << "Blocked link: " + u120;
        // One character over the limit: the first 117 are kept and three dots added, which makes
        // 120 again.
        QTest::newRow("121 chars cut") << 1 << u121 << -1 << int(K::Toast) << "Blocked link: " + u121.left(117) + "...";
        QTest::newRow("page 0") << 2 << "" << 0 << int(K::GotoPage) << "";
        QTest::newRow("page -1") << 2 << "" << -1 << int(K::Toast) << "Invalid link destination";
        QTest::newRow("page == count") << 2 << "" << 5 << int(K::Toast) << "Invalid link destination";
        QTest::newRow("other file") << 3 << "" << -1 << int(K::Toast) << "This type of link is not supported";
        QTest::newRow("launch") << 4 << "" << -1 << int(K::Toast) << "This type of link is not supported";
        // Kind 0 does nothing even with an address and a valid page filled in, so the kind is what
        // decides, not the fields that happen to be set.
        QTest::newRow("none") << 0 << "http://x" << 1 << int(K::Nothing) << "";
    }
    void linkDecision()
    {
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(int, page);
        glim_pdf::PdfLink link;
        link.kind = kind;
        link.url = url;
        link.page = page;
        const auto d = glim_pdf::links::decide(link, 5);
        QTEST(int(d.kind), "decision");
        QTEST(d.message, "message");
        // The page is compared only for a jump; for the other decisions its value is left open.
        if (d.kind == glim_pdf::links::LinkDecision::Kind::GotoPage)
            QCOMPARE(d.page, page);
        // Holds for every row: the quoted address adds at most 120 characters to the prefix,
        // however long the link is.
        QVERIFY(d.message.size() <= QStringLiteral("Blocked link: ").size() + 120);
    }
};

GLIM_TEST_CLASS(TestPdfViewerModes)
#include "tst_pdfviewermodes.moc"

/*
 * Tests how user settings widen and narrow a list of file extensions. The two handlers take a
 * settings key and a list, change the list in place and write the cleaned entries back under the
 * same key. A test therefore sets the keys it depends on, calls the handler, and then checks both
 * the list and what the settings hold afterwards.
 */
#include "coretestsupport.h"

#include "framework/extensionrules.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QTest>

class TstExtensionRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(coretest::settings()); }

    void extra_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expectedList");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("storedAfter");
        const QStringList base{"ai", "pdf"};
        QTest::newRow("default empty text") << QVariant(QString()) << base << QStringList{} << QStringList{};
        // Entries are trimmed and lowercased before the comparison. "PDF" becomes pdf, which the
        // list already has, so only xps is added, returned and stored.
        QTest::newRow("trimmed, lower, own suffix dropped")
            << QVariant(QStringList{"  XPS ", "PDF"}) << QStringList{"ai", "pdf", "xps"} << QStringList{"xps"}
            << QStringList{"xps"};
        // Entries are compared with the list as it was passed in, not with those just added, so
        // both copies of new get through.
        QTest::newRow("twice is accepted twice")
            << QVariant(QStringList{"new", "new"}) << QStringList{"ai", "pdf", "new", "new"}
            << QStringList{"new", "new"} << QStringList{"new", "new"};
        QTest::newRow("leading dot kept") << QVariant(QStringList{".md"}) << QStringList{"ai", "pdf", ".md"}
                                          << QStringList{".md"} << QStringList{".md"};
        QTest::newRow("plain string is one entry")
            << QVariant(QString("epub;mobi")) << QStringList{"ai", "pdf", "epub;mobi"} << QStringList{"epub;mobi"}
            << QStringList{"epub;mobi"};
        // A QSize does not convert to a string list, so it counts as no entries and the setting
        // ends up empty.
        QTest::newRow("not a list") << QVariant(QSize(1, 2)) << base << QStringList{} << QStringList{};
    }
    void extra()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expectedList);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, storedAfter);
        coretest::setIni("PDF/extra_support", stored);
        QStringList list{"ai", "pdf"};
        coretest::LogCapture log;
        QCOMPARE(handleUserDefinedExt(QStringLiteral("PDF/extra_support"), list), accepted);
        QCOMPARE(list, expectedList);
        QCOMPARE(coretest::getIni("PDF/extra_support").toStringList(), storedAfter);
        // Dropped entries must leave a log line. In the trimmed row two are stored and one is
        // accepted, so the log is checked; for the QSize both counts are 0.
        if (accepted.size() < stored.toStringList().size())
            QVERIFY(log.contains("handleUserDefinedExt"));
    }

    void exclude_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expectedList");
        QTest::addColumn<QStringList>("storedAfter");
        QTest::newRow("capitals accepted") << QStringList{"PDF"} << QStringList{"ai"} << QStringList{"pdf"};
        // An exclusion that names nothing in the list is erased from the settings, not kept for
        // later.
        QTest::newRow("not served, forgotten") << QStringList{"xps"} << QStringList{"ai", "pdf"} << QStringList{};
        QTest::newRow("leading dot dropped") << QStringList{".pdf"} << QStringList{"ai", "pdf"} << QStringList{};
        QTest::newRow("repeated") << QStringList{" ai", "AI"} << QStringList{"pdf"} << QStringList{"ai", "ai"};
    }
    void exclude()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expectedList);
        QFETCH(QStringList, storedAfter);
        coretest::setIni("PDF/exclude", stored);
        QStringList list{"ai", "pdf"};
        handleUserExcludeExt(QStringLiteral("PDF/exclude"), list);
        QCOMPARE(list, expectedList);
        QCOMPARE(coretest::getIni("PDF/exclude").toStringList(), storedAfter);
    }

    void exclusionWins()
    {
        coretest::setIni("PDF/extra_support", QStringList{"xps"});
        coretest::setIni("PDF/exclude", QStringList{"xps"});
        QStringList list{"ai", "pdf"};
        handleUserDefinedExt(QStringLiteral("PDF/extra_support"), list);
        // Exclusion has to run second. Run first, it would not find xps in the list and would
        // forget it, and the extra entry would then add xps.
        handleUserExcludeExt(QStringLiteral("PDF/exclude"), list);
        QCOMPARE(list, (QStringList{"ai", "pdf"}));
        QCOMPARE(coretest::getIni("PDF/extra_support").toStringList(), QStringList{"xps"});
        QCOMPARE(coretest::getIni("PDF/exclude").toStringList(), QStringList{"xps"});
    }

    void emptyListReadsNothing()
    {
        // The spaces and capitals show whether the setting was rewritten: with an empty list the
        // handler must leave it exactly as it is.
        coretest::setIni("PDF/exclude", QStringList{"  PDF  "});
        QStringList empty;
        QVERIFY(handleUserExcludeExt(QStringLiteral("PDF/exclude"), empty).isEmpty());
        QCOMPARE(coretest::getIni("PDF/exclude").toStringList(), QStringList{"  PDF  "});
    }

    void smallPieces()
    {
        QCOMPARE(getSvgExts(), QStringList{"svg"});
        // The label comes back without a parent, so the caller owns it and the unique_ptr deletes
        // it.
        std::unique_ptr<QLabel> sep(createBarSeparator());
        QCOMPARE(sep->text(), QStringLiteral("|"));
        QVERIFY(!sep->parent());
    }

    void cleanupTestCase()
    {
        coretest::setIni("PDF/extra_support", QStringList{});
        coretest::setIni("PDF/exclude", QStringList{});
    }
};

GLIM_TEST_CLASS(TstExtensionRules)
#include "tst_extensionrules.moc"

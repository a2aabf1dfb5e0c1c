/*
 * Checks the way from a stored language setting to a locale code, and from a code to the path of
 * its translation file. The table-driven cases call the conversion functions directly, once per
 * row. The round trip instead opens a settings object on a seeded file, where reading and setting
 * both convert the value.
 */
#include "settingsfixture.h"
#include "support/testsupport.h"

#include "settings/languagefiles.h"

#include <QTest>

using settingstest::seedIni;
using settingstest::StoreFiles;

class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }

    void baseNameToLocale_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("code");
        QTest::newRow("name") << "german"
                              << "de";
        QTest::newRow("capitals and blanks") << "  GerMan "
                                             << "de";
        QTest::newRow("file name") << "french.qm"
                                   << "fr";
        // The suffix is dropped only in lower case: french.qm gives fr, while here the blanks go
        // and the rest comes back unchanged, since german.QM matches no known name.
        QTest::newRow("capital suffix stays") << " german.QM "
                                              << "german.QM";
        QTest::newRow("code") << "de"
                              << "de";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "zh_CN";
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("last of table") << "Vietnamese"
                                       << "vi";
    }

    void baseNameToLocale()
    {
        QFETCH(QString, stored);
        QFETCH(QString, code);
        QCOMPARE(qmBaseNameToLocale(stored), code);
    }

    void settingRoundTrip()
    {
        StoreFiles f;
        // Seeded before the store is opened, with blanks and a capital, so that getLanguage must
        // convert what it reads. The setter further down converts before it stores.
        seedIni(f.config(), {{"current_lan", QStringLiteral(" Japanese ")}});
        auto s = f.open();
        QCOMPARE(s->getLanguage(), QStringLiteral("ja"));
        s->setLanguage(QStringLiteral("french.qm"));
        QCOMPARE(s->mainStore()->value("current_lan").toString(), QStringLiteral("fr"));
        QVERIFY(!s->isLanguageZhCN());
        s->setLanguage(QStringLiteral("zh_CN"));
        QVERIFY(s->isLanguageZhCN());
        // Only the exact spelling counts as zh_CN; a difference in case is enough to make the
        // answer false.
        s->setLanguage(QStringLiteral("zh_cn"));
        QVERIFY(!s->isLanguageZhCN());
        s->setLanguage(QStringLiteral("zh_TW"));
        QVERIFY(!s->isLanguageZhCN());
    }

    void translationFileStaysInFolder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "de" << true;
        QTest::newRow("region") << "zh_CN" << true;
        QTest::newRow("dash") << "pt-BR" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../../etc/passwd" << false;
        QTest::newRow("dots") << ".." << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        // The explicit length of 4 keeps the nul and the x after it. Without it the string would
        // end at the nul and be plain de, which is accepted.
        QTest::newRow("nul") << QString::fromUtf8("de\0x", 4) << false;
    }

    void translationFileStaysInFolder()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        const QString path = qmFilePath(code);
        QVERIFY(getI18nDirPath().endsWith("/i18n/"));
        if (accepted)
            QCOMPARE(path, getI18nDirPath() + code + ".qm");
        else
            QVERIFY(path.isEmpty());
    }
};

GLIM_TEST_CLASS(TstLanguage)
#include "tst_language.moc"

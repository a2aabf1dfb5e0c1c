// Which view a file gets and how much of a line is decoded, for every kind of stored setting.
#include "support/testsupport.h"
#include "viewers/text/textviewlimits.h"

#include <QTest>

// Both tests pass a stored setting through its conversion function, so missing, textual and
// out-of-range values are covered beside plain numbers. viewChoice then applies the resulting
// threshold to a file size.
class TstTextViewLimits : public QObject {
    Q_OBJECT
private slots:
    void viewChoice_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("chunked");
        // Must be 64 bits wide, since 4 * gb is 4294967296.
        const qint64 gb = qint64(1) << 30;
        // The threshold is inclusive: a file of exactly 3145728 bytes is not chunked, one of
        // 3145729 is.
        QTest::newRow("default, at the threshold") << QVariant(3145728) << qint64(3145728) << false;
        QTest::newRow("default, one byte more") << QVariant(3145728) << qint64(3145729) << true;
        QTest::newRow("10 MB threshold, 9 MB file") << QVariant(10000000) << qint64(9000000) << false;
        QTest::newRow("10 MB threshold, 11 MB file") << QVariant(10000000) << qint64(11000000) << true;
        QTest::newRow("missing setting, 4 GB file") << QVariant() << 4 * gb << true;
        QTest::newRow("text setting, 4 GB file") << QVariant("abc") << 4 * gb << true;
        QTest::newRow("tiny setting, 4 GB file") << QVariant(1000000) << 4 * gb << true;
        QTest::newRow("negative setting, small file") << QVariant(-5) << qint64(1000) << false;
        // 2 * gb is 2147483648, one byte above the setting, so the file is chunked even if the
        // setting is taken as it stands.
        QTest::newRow("huge setting, 2 GB file") << QVariant(2147483647) << 2 * gb << true;
        QTest::newRow("huge setting, 60 MB file") << QVariant(2147483647) << qint64(60000000) << false;
        QTest::newRow("string number") << QVariant("20000000") << qint64(15000000) << false;
    }
    void viewChoice()
    {
        QFETCH(QVariant, setting);
        QFETCH(qint64, fileSize);
        QTEST(glim_text::useChunkedView(fileSize, glim_text::viewThresholdFrom(setting)), "chunked");
    }

    void lineLimit_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("limit");
        QTest::newRow("default") << QVariant(10000) << 10000;
        QTest::newRow("raised") << QVariant(500) << 10000;
        QTest::newRow("missing") << QVariant() << 10000;
        QTest::newRow("kept") << QVariant(20000) << 20000;
        QTest::newRow("capped") << QVariant(2000000000) << 1000000;
        // The low 32 bits of 2^40 are all zero: cut to an int, the value would become 0 and end at
        // the minimum of 10000 instead of the cap.
        QTest::newRow("beyond int") << QVariant(qint64(1) << 40) << 1000000;
    }
    void lineLimit()
    {
        QFETCH(QVariant, setting);
        QTEST(glim_text::lineLimitFrom(setting), "limit");
    }
};

GLIM_TEST_CLASS(TstTextViewLimits)
#include "tst_textviewlimits.moc"

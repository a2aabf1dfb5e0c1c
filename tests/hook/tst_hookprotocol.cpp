// The byte layouts the two builds of the hook library share with their targets: the list-view item record and the
// sizes and names of the per-process mappings, and the UTF-16 answer buffers.
#include "hookexports.h"
#include "hookprotocol.h"
#include "support/testsupport.h"

#include <QTest>

#include <vector>

using namespace glim_hook;

class TstHookProtocol : public QObject {
    Q_OBJECT
private slots:
    void lvItemLayout_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("textOffset"); // of pszText
        QTest::addColumn<int>("textSize");
        QTest::addColumn<int>("cchOffset");
        QTest::newRow("64-bit") << 64 << 88 << 24 << 8 << 32;
        QTest::newRow("32-bit") << 32 << 60 << 20 << 4 << 24;
    }

    void lvItemLayout()
    {
        QFETCH(int, bits);
        QFETCH(int, size);
        QFETCH(int, textOffset);
        QFETCH(int, textSize);
        QFETCH(int, cchOffset);
        const BuildLayout layout = *layoutForBits(bits);
        QCOMPARE(int(layout.lvItemSize), size);
        QCOMPARE(int(layout.remoteBlockSize()), size + 520);
        QCOMPARE(int(layout.remoteTextOffset()), size);

        LvItem item;
        item.mask = 0xB;
        item.iItem = 7;
        item.iSubItem = 1;
        item.state = 0;
        item.stateMask = 0xFFFFFFFFu;
        item.pszText = std::uint64_t(size);
        item.cchTextMax = 260;
        std::vector<unsigned char> bytes(size + 8, 0xEE); // guard bytes after the record stay untouched
        encodeLvItem(layout, item, bytes.data());
        auto u32 = [&](int at) {
            return quint32(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
        };
        QCOMPARE(u32(0), 0xBu);
        QCOMPARE(u32(4), 7u);
        QCOMPARE(u32(8), 1u);
        QCOMPARE(u32(16), 0xFFFFFFFFu);
        QCOMPARE(u32(textOffset), quint32(size));
        QCOMPARE(u32(cchOffset), 260u);
        for (int i = 0; i < size; ++i) {
            const bool used =
                i < 20 || (i >= textOffset && i < textOffset + textSize) || (i >= cchOffset && i < cchOffset + 4);
            if (!used)
                QVERIFY2(bytes[i] == 0, qPrintable(QString::number(i)));
        }
        for (int i = size; i < size + 8; ++i)
            QCOMPARE(bytes[i], (unsigned char)0xEE);

        const LvItem back = decodeLvItem(layout, bytes.data());
        QCOMPARE(back.mask, item.mask);
        QCOMPARE(back.iItem, item.iItem);
        QCOMPARE(back.iSubItem, item.iSubItem);
        QCOMPARE(back.stateMask, item.stateMask);
        QCOMPARE(back.pszText, item.pszText);
        QCOMPARE(back.cchTextMax, item.cchTextMax);
    }

    void sectionLayout_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("pathOffset");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("block");
        QTest::newRow("64-bit") << 64 << 12 << 532 << "glimhookhelper64.hook_data_section.42"
                                << "glimhookhelper64.remote_block.42";
        QTest::newRow("32-bit") << 32 << 8 << 528 << "glimhookhelper32.hook_data_section.42"
                                << "glimhookhelper32.remote_block.42";
    }

    void sectionLayout()
    {
        QFETCH(int, bits);
        QFETCH(int, pathOffset);
        QFETCH(int, size);
        QFETCH(QString, section);
        QFETCH(QString, block);
        const BuildLayout layout = *layoutForBits(bits);
        QCOMPARE(int(layout.sectionMessageIdOffset()), bits / 8);
        QCOMPARE(int(layout.sectionPathOffset()), pathOffset);
        QCOMPARE(int(layout.sectionSize()), size);
        QCOMPARE(QString::fromStdString(layout.sectionName(42)), section);
        QCOMPARE(QString::fromStdString(layout.remoteBlockName(42)), block);
        QVERIFY(!layoutForBits(16));
    }

    void utf16Answers()
    {
        unsigned char buf[kAnswerBytes + 2];
        std::memset(buf, 0xAB, sizeof buf);
        const std::u16string fits(259, u'x');
        QVERIFY(writeUtf16(buf, kAnswerUnits, fits));
        QCOMPARE(buf[518], 0);
        QCOMPARE(buf[519], 0);
        QCOMPARE(buf[520], 0xAB); // nothing past the buffer
        QCOMPARE(readUtf16(buf, kAnswerUnits), fits);

        std::memset(buf, 0x11, sizeof buf);
        QVERIFY(!writeUtf16(buf, kAnswerUnits, std::u16string(260, u'y')));
        QCOMPARE(buf[0], 0x11); // refused without writing
        // A buffer without a terminator is read up to its end only.
        QCOMPARE(readUtf16(buf, 3).size(), std::size_t(3));

        const std::u16string mixed = u"/tmp/Grüße 😀";
        QVERIFY(writeUtf16(buf, kAnswerUnits, mixed));
        QCOMPARE(readUtf16(buf, kAnswerUnits), mixed);
        const std::wstring wide = wideFromUtf16(mixed);
        QCOMPARE(wide, std::wstring(L"/tmp/Grüße 😀"));
        QCOMPARE(utf16FromWide(wide), mixed);
    }
};

GLIM_TEST_CLASS(TstHookProtocol)
#include "tst_hookprotocol.moc"

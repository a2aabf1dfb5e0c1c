/*
 * Checks the stored list of viewed documents and the sealing of saved passwords. The list tests
 * write to and read from the shared settings, whose entry is cleared before each test and each
 * data row. The sealing tests point the key lookup at temporary folders and set it back at the
 * end, because that choice outlives a single test. Damaged input is expected to give an empty
 * list, the unchanged text or a failure flag, depending on the function.
 */
#include "pdfviewerfixture.h"
#include "viewers/pdf/pdfrecentstate.h"
#include "viewers/pdf/pdfsecret.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The per-file list and the sealed passwords it stores.
class TestPdfRecentState : public QObject {
    Q_OBJECT
private:
    // Builds an entry that counts as having a zoom. A selected page of -1 stands for no selection.
    static glim_pdf::recent::Entry entry(const QString& path, int selected = -1)
    {
        glim_pdf::recent::Entry e;
        e.insert("path", path);
        e.insert("zoom", 1.25);
        e.insert("index_selected", selected);
        return e;
    }

private slots:
    void initTestCase() { QVERIFY(pdfviewertest::settings()); }
    // Storing an invalid QVariant clears the list, so a test never sees the entries of the one
    // before.
    void init() { pdfviewertest::settings()->setIni("PDF/recent_list", QVariant()); }

    void listKeepsNewest64WithoutDuplicates()
    {
        glim_pdf::recent::List list;
        // Adds doc0 to doc64, 65 entries for 64 places. The newest goes to the front, so doc0, the
        // oldest, falls off the end.
        for (int i = 0; i < 65; ++i)
            list = glim_pdf::recent::withEntry(list, entry(QStringLiteral("/d/doc%1.pdf").arg(i)));
        QCOMPARE(list.size(), 64);
        QCOMPARE(list.first().value("path").toString(), QStringLiteral("/d/doc64.pdf"));
        QCOMPARE(list.last().value("path").toString(), QStringLiteral("/d/doc1.pdf"));
        // Viewing one again moves it to the front; no second entry.
        list = glim_pdf::recent::withEntry(list, entry("/d/doc10.pdf", 3));
        QCOMPARE(list.size(), 64);
        QCOMPARE(list.first().value("index_selected").toInt(), 3);
        int count = 0;
        for (const auto& e : list)
            count += e.value("path").toString() == "/d/doc10.pdf";
        QCOMPARE(count, 1);
        // Stored and read back through the settings.
        glim_pdf::recent::writeList(list);
        QCOMPARE(glim_pdf::recent::readList(), list);
    }

    void selectedPageLookup_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("recent");
        QTest::addColumn<bool>("exactFound");
        QTest::newRow("same path") << "/d/A.pdf" << 6 << "/d/A.pdf" << 6 << true;
        // The page lookup accepts a path that differs only in case, while find() insists on the
        // exact spelling. The two functions therefore disagree on this row.
        QTest::newRow("other case") << "/d/A.pdf" << 6 << "/D/a.PDF" << 6 << false;
        // The entry is found, but its -1 must not reach the caller as a page number; the first
        // page, 0, is given instead.
        QTest::newRow("no selection") << "/d/A.pdf" << -1 << "/d/A.pdf" << 0 << true;
        QTest::newRow("no entry") << "/d/A.pdf" << 4 << "/d/B.pdf" << 0 << false;
        QTest::newRow("empty path") << "/d/A.pdf" << 4 << "" << 0 << false;
    }
    void selectedPageLookup()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        QFETCH(QString, asked);
        // The unrelated entry comes first and has page 9, so a lookup that simply took the first
        // entry would fail in every row.
        glim_pdf::recent::writeList({entry("/x/other.pdf", 9), entry(stored, selected)});
        QTEST(pdfRecentSelectedPage(asked), "recent");
        QTEST(!glim_pdf::recent::find(glim_pdf::recent::readList(), asked).isEmpty(), "exactFound");
    }

    void entryZoom()
    {
        QVERIFY(glim_pdf::recent::entryHasZoom(entry("/a.pdf")));
        auto e = entry("/a.pdf");
        e.insert("zoom", 0.0);
        QVERIFY(!glim_pdf::recent::entryHasZoom(e));
        // A zoom alone is not enough: this entry has 1.25 but no path, and so does not count.
        QVERIFY(!glim_pdf::recent::entryHasZoom(entry("")));
        QVERIFY(!glim_pdf::recent::entryHasZoom({}));
    }

    void unreadableListIsEmpty()
    {
        // The setting holds plain text where a list is expected. Reading has to cope with that,
        // and the lookup falls back to page 0.
        pdfviewertest::settings()->setIni("PDF/recent_list", QStringLiteral("garbage"));
        QVERIFY(glim_pdf::recent::readList().isEmpty());
        QCOMPARE(pdfRecentSelectedPage("/a.pdf"), 0);
    }

    void passwordsAreSealed_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << "s3cret";
        QTest::newRow("unicode") << QString::fromUtf8("pässwörd-密码");
        QTest::newRow("long") << QString(300, QLatin1Char('x'));
    }
    void passwordsAreSealed()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        // The folder has to be set before the first protect(), which creates the key file in it.
        glim_pdf::secret::setKeyDirForTesting(dir.path());
        const QString stored = glim_pdf::secret::protect(password);
        QVERIFY(glim_pdf::secret::looksSealed(stored));
        QVERIFY(!stored.contains(password));
        // Merely encoding the password as Base64 would pass the check above, so that form is ruled
        // out too.
        QVERIFY(!stored.contains(password.toUtf8().toBase64()));
        QCOMPARE(glim_pdf::secret::unprotect(stored), password);
        // Two seals of one password differ (fresh nonce).
        QVERIFY(glim_pdf::secret::protect(password) != stored);
        // The key is the owner's alone.
        QFile key(dir.filePath("pdf_secret.key"));
        QVERIFY(key.exists());
        // Qt reports the current user's rights next to the owner's. Those bits are masked out, and
        // any right left for the group or others then fails the comparison.
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(key.size(), 32);
        // Another user's (another key's) value does not open: it reads as the stored text itself.
        QTemporaryDir other;
        glim_pdf::secret::setKeyDirForTesting(other.path());
        QCOMPARE(glim_pdf::secret::unprotect(stored), stored);
        glim_pdf::secret::setKeyDirForTesting({});
    }

    void plainAndDamagedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("old plain") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("prefix only") << "glimpw1:";
        QTest::newRow("bad base64") << "glimpw1:***";
        // The four Base64 characters decode to just three bytes, too few for a sealed value.
        QTest::newRow("short") << "glimpw1:AAAA";
    }
    void plainAndDamagedValues()
    {
        QFETCH(QString, stored);
        QTemporaryDir dir;
        glim_pdf::secret::setKeyDirForTesting(dir.path());
        // With a key in place, the values below are turned down for their content and not because
        // there is no key.
        QVERIFY(!glim_pdf::secret::protect("k").isEmpty()); // a key exists
        QCOMPARE(glim_pdf::secret::unprotect(stored), stored);
        glim_pdf::secret::setKeyDirForTesting({});
    }

    void tamperedSealIsRefused()
    {
        const QByteArray key(32, 'k');
        // A fixed key and a fixed third argument make the sealed bytes the same on every run.
        const QByteArray sealed = glim_pdf::secret::seal(key, "password", QByteArray(16, 'n'));
        bool ok = false;
        QCOMPARE(glim_pdf::secret::unseal(key, sealed, &ok), QByteArray("password"));
        QVERIFY(ok);
        // Flips the lowest bit of bytes 0, 7, 14 and so on, each time in a fresh copy, so one
        // changed bit anywhere in the sampled positions has to be noticed.
        for (int i = 0; i < sealed.size(); i += 7) {
            QByteArray bad = sealed;
            bad[i] = char(bad[i] ^ 1);
            // The flag is still true from the successful call before the loop, so the first round
            // also proves that a refusal sets it to false.
            glim_pdf::secret::unseal(key, bad, &ok);
            QVERIFY2(!ok, qPrintable(QString::number(i)));
        }
        glim_pdf::secret::unseal(QByteArray(32, 'o'), sealed, &ok);
        QVERIFY(!ok);
    }
};

GLIM_TEST_CLASS(TestPdfRecentState)
#include "tst_pdfrecentstate.moc"

// Every address the product opens lies on the web site the build names (GLIM_WEB_HOST) or comes from a setting: no
// source file of the programs carries another host. The scanner is tried on sample lines first, then on the tree.
#include "support/testsupport.h"

#include "glimwebsite.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

// The hosts named by the string literals of one line of C++ (or by the text of a form file): "scheme://host"
// addresses, and literals that are a bare domain name. Comment lines are skipped.
QStringList hostsIn(const QString& line, bool form)
{
    // Only the start of the line decides whether it is a comment. A comment behind code is passed
    // over because it is not inside a string literal.
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("//")) || trimmed.startsWith(QLatin1Char('*')) ||
        trimmed.startsWith(QLatin1String("/*")))
        return {};
    // A backslash is taken together with the character after it, so an escaped quote does not end
    // the literal.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // The host ends at a slash, colon, quote, blank or similar, which cuts off a port. At least
    // one character is required, so a scheme standing alone names no host.
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://([^/\"'\\s:?#<>]+)"));
    // Anchored at both ends: the literal has to be a domain name as a whole, not a sentence that
    // mentions one.
    static const QRegularExpression domain(
        QStringLiteral("^([A-Za-z0-9-]+\\.)+(org|com|net|io|dev|app|info|biz|me|cn)$"));
    QStringList texts;
    // In a form file the text stands between tags and not in quotes, so the whole line is
    // searched.
    if (form) {
        texts << line;
    } else {
        for (auto it = literal.globalMatch(line); it.hasNext();)
            texts << it.next().captured(1);
    }
    QStringList hosts;
    for (const QString& text : texts) {
        for (auto it = address.globalMatch(text); it.hasNext();)
            hosts << it.next().captured(1).toLower();
        // Logging categories ("glim.app") look like domains.
        if (!form && domain.match(text).hasMatch() && !text.startsWith(QLatin1String("glim.")))
            hosts << text.toLower();
    }
    return hosts;
}

// Both sides are in lower case, as hostsIn returns its hosts that way. A build without a web site
// allows no host at all.
bool allowed(const QString& host)
{
    return glim_site::hasWebSite() && host == QString::fromLatin1(glim_site::kWebHost).toLower();
}

} // namespace

class TestProductAddresses : public QObject {
    Q_OBJECT
private slots:
    void scanner_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("form");
        QTest::addColumn<QStringList>("hosts");
        // The same name is reported here and passed over in the "logging category" row: the
        // exception covers the bare literal, not an address.
        QTest::newRow("address literal") << "const char* kPage = \"https://glim.app/glim/dl\";" << false
                                         << QStringList{"glim.app"};
        QTest::newRow("two in one line") << "f(QStringLiteral(\"https://a.example/x\"), \"http://B.example\");" << false
                                         << QStringList{"a.example", "b.example"};
        QTest::newRow("scheme alone") << "if (startsWith(source, QLatin1String(\"https://\"))) {" << false
                                      << QStringList{};
        QTest::newRow("bare domain") << "setOrganizationDomain(QStringLiteral(\"tovak.org\"));" << false
                                     << QStringList{"tovak.org"};
        QTest::newRow("logging category") << "Q_LOGGING_CATEGORY(lcApp, \"glim.app\")" << false << QStringList{};
        QTest::newRow("comment") << "    // see https://help.example.org/page" << false << QStringList{};
        QTest::newRow("outside a literal") << "int x = 1; // https://x.example" << false << QStringList{};
        QTest::newRow("form text") << "<string>https://help.glim-preview.org/x</string>" << true
                                   << QStringList{"help.glim-preview.org"};
    }
    void scanner()
    {
        QFETCH(QString, line);
        QFETCH(bool, form);
        QFETCH(QStringList, hosts);
        QCOMPARE(hostsIn(line, form), hosts);
    }

    // The product's own pages are on the configured site.
    void sitePages()
    {
        // A build without a web site must give an empty address, not one with an empty host.
        const QString page = glim_site::page(QStringLiteral("/glim/dl"));
        if (!glim_site::hasWebSite()) {
            QVERIFY(page.isEmpty());
            return;
        }
        const QUrl url(page);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // QUrl turns the host into lower case, so the configured name is lowered before the
        // comparison.
        QCOMPARE(url.host(), QString::fromLatin1(glim_site::kWebHost).toLower());
        QCOMPARE(url.path(), QStringLiteral("/glim/dl"));
    }

    // Collects every foreign host before it fails, so one run lists them all with file and line.
    void sourceTree()
    {
        const QString root = glimtest::sourceDir();
        QStringList found;
        int files = 0;
        // The tests are not among these folders, so the sample addresses above do not count as
        // findings.
        for (const char* dir :
             {"src", "setup", "glim", "glimviewer", "helper", "hookhelper", "pdfhelper", "remarks", "sdk"}) {
            QDirIterator it(
                root + QLatin1Char('/') + QLatin1String(dir),
                {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"), QStringLiteral("*.in")},
                QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.contains(QLatin1String("/node_modules/")))
                    continue;
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
                ++files;
                // Only ".ui" files are searched as forms; the ".in" templates are read like C++.
                const bool form = path.endsWith(QLatin1String(".ui"));
                int number = 0;
                while (!file.atEnd()) {
                    const QString line = QString::fromUtf8(file.readLine());
                    ++number;
                    for (const QString& host : hostsIn(line, form)) {
                        // The root and its slash are cut from the path, which leaves it relative
                        // to the source tree.
                        if (!allowed(host))
                            found << QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(number).arg(host);
                    }
                }
            }
        }
        // QDirIterator finds nothing in a folder that does not exist and reports no error. Without
        // this floor a wrong root would pass with nothing scanned.
        QVERIFY(files > 500);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

GLIM_TEST_CLASS(TestProductAddresses)
#include "tst_productaddresses.moc"

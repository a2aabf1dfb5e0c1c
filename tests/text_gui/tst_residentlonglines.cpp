// The resident Glim shown files of one line without a break opportunity (a hex dump, an XML of nested elements), and
// a file of the user's own syntax definition that includes a context twice 26 levels deep, through its preview
// window, then a text file: its window answers all the while and its memory stays under 1 GB.
#include "trigger/glimrun.h"

#include "platform/memoryfigures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

// Every ask of the window may wait this long for its answer; an answer that does not come fails the test.
constexpr int kAnswerMs = 1000;
constexpr double kMemoryKiB = 1024.0 * 1024.0;

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::homePath() + QStringLiteral("/lines/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// A definition whose context i includes context i + 1 twice, down to `depth`: flattened, 2^depth rules.
QByteArray doublingDefinition(int depth)
{
    QByteArray contexts;
    for (int i = 0; i < depth; ++i) {
        const QByteArray include = "<IncludeRules context=\"L" + QByteArray::number(i + 1) + "\"/>";
        contexts += "<context name=\"L" + QByteArray::number(i) + "\" attribute=\"Text\" lineEndContext=\"#stay\">" +
                    include + include + "</context>\n";
    }
    contexts += "<context name=\"L" + QByteArray::number(depth) +
                "\" attribute=\"Text\" lineEndContext=\"#stay\"><DetectChar attribute=\"Mark\" char=\"!\"/></context>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language name=\"GlimTwice\" version=\"1\" "
           "kateversion=\"5.0\" section=\"Test\" extensions=\"*.twice\">\n<highlighting><contexts>\n" +
           contexts +
           "</contexts><itemDatas><itemData name=\"Text\" defStyleNum=\"dsNormal\"/><itemData name=\"Mark\" "
           "defStyleNum=\"dsAlert\"/></itemDatas></highlighting></language>\n";
}

double residentKiB(qint64 pid)
{
    QHash<QByteArray, double> kib;
    return glim::platform::readProcessMemoryFigures(pid, &kib) ? kib.value("VmRSS", -1) : -1;
}

} // namespace

class TstResidentLongLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The user's own definitions are read from the data folder's "syntax" folder.
        const QString syntax = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/Tovak/Glim/syntax/twice.xml");
        QDir().mkpath(QFileInfo(syntax).absolutePath());
        QFile def(syntax);
        QVERIFY(def.open(QIODevice::WriteOnly));
        def.write(doublingDefinition(26));
        def.close();
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(m_glim.quit());
    }

    void previewedWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QByteArray hex;
        while (hex.size() < (1 << 20))
            hex += "0123456789abcdef";
        QTest::newRow("1 MB hex dump") << hex << QStringLiteral(".xml");
        QTest::newRow("200,000 nested elements")
            << (QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000)) << QStringLiteral(".xml");
        QTest::newRow("definition doubling 26 deep") << QByteArray("!x\n").repeated(1000) << QStringLiteral(".twice");
    }
    void previewedWhileTheWindowAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString longPath = writeFile(tag + suffix, bytes);
        const QString textPath = writeFile(tag + QStringLiteral(".txt"), "a text file after the long line\n");
        QVERIFY(!longPath.isEmpty() && !textPath.isEmpty());

        bool answered = true;
        double peak = 0;
        // Asks whether the preview is visible, which the window answers from its event loop.
        const auto ask = [&] {
            const auto r = glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5004, {},
                                                       kAnswerMs);
            answered = answered && r.ok();
            peak = std::max(peak, residentKiB(m_glim.pid()));
            return r.ok();
        };
        const auto show = [&](const QString& path) {
            const QByteArray payload(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
            return glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5000,
                                               std::string_view(payload.constData(), size_t(payload.size())), kAnswerMs)
                .ok();
        };

        const qsizetype mark = m_glim.logSize();
        QVERIFY(show(longPath));
        const auto loaded = [&] { return m_glim.log().indexOf(QStringLiteral("text fully loaded"), mark) >= 0; };
        QVERIFY2(glimtest::waitUntil(
                     [&] { return !ask() || (loaded() && shownPath(m_glim.previewWindow()) == longPath); }, 120000),
                 qPrintable(m_glim.logSince(mark).right(3000)));
        QVERIFY2(answered, "the window did not answer while it showed the long line");
        // The definition was the one asked for, and refused with its reason.
        if (suffix == QLatin1String(".twice"))
            QVERIFY2(m_glim.logSince(mark).contains(QStringLiteral("definition 'GlimTwice' refused")),
                     qPrintable(m_glim.logSince(mark).right(3000)));

        QVERIFY(show(textPath));
        QVERIFY2(glimtest::waitUntil([&] { return !ask() || shownPath(m_glim.previewWindow()) == textPath; }, 60000),
                 qPrintable(m_glim.logSince(mark).right(3000)));
        QVERIFY2(answered, "the window did not answer after the long line");
        QVERIFY(ask());
        QVERIFY(m_glim.isRunning());
        QVERIFY2(peak > 0 && peak < kMemoryKiB, qPrintable(QStringLiteral("resident %1 KiB").arg(peak)));
    }

private:
    GlimRun m_glim;
};

GLIM_TEST_CLASS(TstResidentLongLines)
#include "tst_residentlonglines.moc"

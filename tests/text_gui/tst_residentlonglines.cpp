// The resident Glim shown files of one line without a break opportunity (a hex dump, an XML of nested elements), and
// a file of the user's own syntax definition that includes a context twice 26 levels deep, through its preview
// window, then a text file: its window answers all the while and its memory stays under 1 GB. The markup's long line
// holds the window no longer than a line of the same length without markup does, shown just before it.
#include "trigger/glimrun.h"

#include "platform/memoryfigures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

// Every ask of the window may wait this long for its answer; an answer that does not come fails the test.
constexpr int kAnswerMs = 1000;
// The longest wait for an answer while a line with markup is shown, against the longest while the line of the same
// length without it is shown: at most this many times as long, or this long whatever the reference.
constexpr qint64 kStallRatio = 3;
constexpr qint64 kStallFloorMs = 150;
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
        // The line without markup whose stall this one's is held to; empty for none.
        QTest::addColumn<QByteArray>("reference");
        QByteArray hex;
        while (hex.size() < (1 << 20))
            hex += "0123456789abcdef";
        QTest::newRow("1 MB hex dump") << hex << QStringLiteral(".xml") << QByteArray();
        const QByteArray nested = QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000);
        QTest::newRow("200,000 nested elements")
            << nested << QStringLiteral(".xml") << hex.repeated(2).left(nested.size());
        QTest::newRow("definition doubling 26 deep")
            << QByteArray("!x\n").repeated(1000) << QStringLiteral(".twice") << QByteArray();
    }
    void previewedWhileTheWindowAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, reference);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString textPath = writeFile(tag + QStringLiteral(".txt"), "a text file after the long line\n");
        QVERIFY(!textPath.isEmpty());
        qint64 referenceMs = -1;
        if (!reference.isEmpty()) {
            const QString referencePath = writeFile(tag + QStringLiteral("-reference") + suffix, reference);
            QVERIFY(!referencePath.isEmpty());
            showWhileAnswering(referencePath, textPath, suffix, &referenceMs);
            if (QTest::currentTestFailed())
                return;
        }
        const QString longPath = writeFile(tag + suffix, bytes);
        QVERIFY(!longPath.isEmpty());
        qint64 longestMs = 0;
        showWhileAnswering(longPath, textPath, suffix, &longestMs);
        if (QTest::currentTestFailed() || referenceMs < 0)
            return;
        qInfo("longest wait for an answer: %lld ms, %lld ms without the markup", longestMs, referenceMs);
        QVERIFY2(longestMs <= std::max(kStallFloorMs, kStallRatio * referenceMs),
                 qPrintable(QStringLiteral("the window stood still %1 ms for the line, %2 ms without its markup")
                                .arg(longestMs)
                                .arg(referenceMs)));
    }

private:
    // Shows the long line's file, then the text file, asking the window all the while; `longestMs` is the longest
    // any ask waited for its answer.
    void showWhileAnswering(const QString& longPath, const QString& textPath, const QString& suffix, qint64* longestMs)
    {
        bool answered = true;
        double peak = 0;
        // Asks whether the preview is visible, which the window answers from its event loop.
        const auto ask = [&] {
            QElapsedTimer asked;
            asked.start();
            const auto r = glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5004, {},
                                                       kAnswerMs);
            *longestMs = std::max(*longestMs, asked.elapsed());
            answered = answered && r.ok();
            peak = std::max(peak, residentKiB(m_glim.pid()));
            return r.ok();
        };
        const auto show = [&](const QString& path) {
            const QByteArray payload(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
            QElapsedTimer asked;
            asked.start();
            const bool ok =
                glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5000,
                                            std::string_view(payload.constData(), size_t(payload.size())), kAnswerMs)
                    .ok();
            *longestMs = std::max(*longestMs, asked.elapsed());
            return ok;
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

    GlimRun m_glim;
};

GLIM_TEST_CLASS(TstResidentLongLines)
#include "tst_residentlonglines.moc"

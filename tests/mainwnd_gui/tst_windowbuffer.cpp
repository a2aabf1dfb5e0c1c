// A preview window's buffer is ready before its first paint: when the X server exposes the window, the buffer already
// has the window's size and its pages are in memory, though nothing has painted yet (as while a load holds the
// window's updates). The first paint then writes into it, and a window shown again at another size gets a buffer of
// that size the same way.
#include "platform/memoryfigures.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessbtm.h"
#include "windows/borderless/borderlessmid.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

// What the buffer was like when the window was exposed.
class ExposeProbe : public QObject {
public:
    explicit ExposeProbe(BorderlessMid* host) : m_host(host)
    {
        host->windowHandle()->installEventFilter(this);
        host->installEventFilter(this);
    }

    bool exposed = false;
    QSize bufferSize;
    const QImage* buffer = nullptr;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_host)
            ++paints;
        if (event->type() == QEvent::Expose && !exposed && m_host && m_host->windowHandle()->isExposed()) {
            exposed = true;
            QBackingStore* store = m_host->backingStore();
            bufferSize = store ? store->size() : QSize();
            QPaintDevice* device = store ? store->paintDevice() : nullptr;
            if (device && device->devType() == QInternal::Image)
                buffer = static_cast<const QImage*>(device);
        }
        return false;
    }

private:
    QPointer<BorderlessMid> m_host;
};

double bufferResidentShare(const QImage* buffer)
{
    return buffer ? glim::platform::residentShare(buffer->constBits(), std::size_t(buffer->sizeInBytes())) : -1;
}

} // namespace

class TestWindowBuffer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
    }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void readyWhenExposed_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second"); // shown again at this size; empty: shown once
        QTest::newRow("first show") << QSize(828, 1024) << QSize();
        QTest::newRow("shown again larger") << QSize(520, 440) << QSize(900, 700);
        QTest::newRow("shown again smaller") << QSize(900, 700) << QSize(400, 300);
    }
    void readyWhenExposed()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        auto* content = new BorderlessBtm(QStringLiteral("buffer"));
        BorderlessMid* host = content->midWidget();
        for (const QSize& size : {first, second}) {
            if (size.isEmpty())
                break;
            ExposeProbe probe(host);
            host->resize(size);
            // Held as a load holds it: nothing paints, only the buffer is made ready.
            host->setUpdatesEnabled(false);
            content->showNativeWnd();
            QTRY_VERIFY_WITH_TIMEOUT(probe.exposed, 10000);
            QCOMPARE(probe.bufferSize, size);
            QVERIFY(probe.buffer);
            QTRY_COMPARE(bufferResidentShare(probe.buffer), 1.0);
            QCOMPARE(probe.paints, 0);
            // The first paint goes into that buffer, not a new one.
            host->setUpdatesEnabled(true);
            QTRY_VERIFY(probe.paints > 0);
            QCOMPARE(static_cast<QPaintDevice*>(host->backingStore()->paintDevice()),
                     static_cast<const QPaintDevice*>(probe.buffer));
            QCOMPARE(host->backingStore()->size(), size);
            content->hideNativeWnd();
            QTRY_VERIFY(!host->windowHandle()->isExposed());
        }
        content->destroyWnd();
    }
};

GLIM_TEST_CLASS(TestWindowBuffer)
#include "tst_windowbuffer.moc"

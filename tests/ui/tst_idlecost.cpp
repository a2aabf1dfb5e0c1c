#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/widgets/copychip.h"
#include "uitestutil.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Counts timer events delivered to objects inside one widget tree (the widgets and their timer children).
class TimerCounter : public QObject {
public:
    explicit TimerCounter(QWidget* root) : root(root) { qApp->installEventFilter(this); }
    ~TimerCounter() override { qApp->removeEventFilter(this); }
    int count = 0;
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (o == root) {
                    ++count;
                    if (!names.contains(watched->objectName()))
                        names << watched->objectName();
                    break;
                }
            }
        }
        return false;
    }

private:
    QWidget* root;
};

QStringList activeAnimationTimers(QWidget* root)
{
    QStringList active;
    for (QTimer* t : root->findChildren<QTimer*>()) {
        if (t->isActive())
            active << t->objectName();
    }
    return active;
}

// Objects of the tree (the root included) that hold a timer of any kind: QTimer, QBasicTimer or startTimer().
QStringList registeredTimerOwners(QWidget* root)
{
    QStringList owners;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects << root;
    for (QObject* o : objects) {
        if (!dispatcher->registeredTimers(o).isEmpty())
            owners << QStringLiteral("%1(%2)").arg(o->metaObject()->className(), o->objectName());
    }
    return owners;
}

} // namespace

// Once hover, check, progress and tab animations have finished, nothing in the window keeps a timer firing.
class TstIdleCost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }

    void animationsStopWhenDone()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Hover me"));
        auto* check = new QCheckBox(QStringLiteral("Check"));
        auto* radio = new QRadioButton(QStringLiteral("Radio"));
        auto* progress = new QProgressBar;
        progress->setRange(0, 100);
        progress->setValue(50);
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("One"));
        tabs->addTab(QStringLiteral("Two"));
        tabs->addTab(QStringLiteral("Three"));
        auto* chip = new CopyChip;
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(check), static_cast<QWidget*>(radio),
                           static_cast<QWidget*>(progress), static_cast<QWidget*>(tabs), static_cast<QWidget*>(chip)})
            layout->addWidget(w);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(glimtest::flushPostedEvents()); // the first paints

        TimerCounter counter(&window);
        // Start every animation: a hovered paint of the button, state changes, a partly filled bar, a new tab.
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.rect = button->rect();
        opt.text = button->text();
        opt.state |= QStyle::State_MouseOver;
        QImage scratch(button->size(), QImage::Format_ARGB32);
        QPainter painter(&scratch);
        button->style()->drawControl(QStyle::CE_PushButton, &opt, &painter, button);
        painter.end();
        check->setChecked(true);
        radio->setChecked(true);
        tabs->setCurrentIndex(2);
        chip->showCopied();
        QTRY_VERIFY2_WITH_TIMEOUT(counter.count > 0, "the animations should be running", 10000);
        const QStringList running = activeAnimationTimers(&window);
        QVERIFY2(running.contains(QStringLiteral("_pb_anim")), qPrintable(running.join(',')));

        // Finish the progress animation: a full bar needs no repaint timer.
        progress->setValue(100);
        // The copy feedback (≈1.2 s) outlasts the hover fades (320 ms each way), check, radio and tab glide.
        QTRY_VERIFY_WITH_TIMEOUT(chip->phase() == 0 && activeAnimationTimers(&window).isEmpty(), 20000);

        // Idle means no timer of the window is registered with the event loop any more, so none can fire later;
        // what is still queued (posted paints and updates) wakes no timer either.
        counter.count = 0;
        counter.names.clear();
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY2(counter.count == 0,
                 qPrintable(QStringLiteral("%1 timer events: %2").arg(counter.count).arg(counter.names.join(','))));
        const QStringList registered = registeredTimerOwners(&window);
        QVERIFY2(registered.isEmpty(), qPrintable(registered.join(',')));
    }
};

GLIM_TEST_CLASS(TstIdleCost)
#include "tst_idlecost.moc"

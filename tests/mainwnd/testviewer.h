/*
 * registerTestViewer hands ViewerManager a factory that builds a TestViewer with a fixed name,
 * outcome and delay, and testViewerFile makes a file to load with it. Loading adds a label and,
 * unless the outcome is Manual, schedules a report that goes out as a sigCommand state change.
 * Tests reach the viewers through one shared list and read eventKinds to see which events arrived.
 */
#pragma once
// A viewer the tests drive: it reports "loaded" or "failed" at once, after a delay, or only when told to.

#include "framework/viewerbase.h"
#include "framework/viewermanager.h"

#include <QFile>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

class TestViewer : public ViewerBase {
    Q_OBJECT
public:
    enum class Outcome { Loaded, Failed, Manual };

    TestViewer(const QString& name, Outcome outcome, int delayMs) : m_name(name), m_outcome(outcome), m_delay(delayMs)
    {
        all().append(this);
    }
    // Entries outlive their viewers: a deleted viewer leaves a null QPointer behind, so check each
    // entry before use.
    static QList<QPointer<TestViewer>>& all()
    {
        static QList<QPointer<TestViewer>> viewers;
        return viewers;
    }
    // Null when no viewer was made, and also when the newest one is deleted, even if older ones
    // still live.
    static TestViewer* last() { return all().isEmpty() ? nullptr : all().last().data(); }

    QString getViewerName() override { return m_name; }
    QSize getPreferredSize() override { return {600, 400}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override
    {
        content->addWidget(new QLabel(m_name, this));
        m_controls = controlBar;
        if (m_outcome == Outcome::Manual)
            return;
        // Even a delay of 0 reports from the event loop, after loadImpl has returned. With `this`
        // as context, deleting the viewer first cancels the report.
        QTimer::singleShot(m_delay, this, [this] { report(m_outcome == Outcome::Loaded); });
    }
    void report(bool loaded) { emit sigCommand(VCT_StateChange, int(loaded ? VCV_Loaded : VCV_LoadFailed)); }
    void command(int type, const QVariant& data = {}) { emit sigCommand(type, data); }

    QList<int> eventKinds;
    QHBoxLayout* m_controls = nullptr;

protected:
    void customEvent(QEvent* e) override;

private:
    QString m_name;
    Outcome m_outcome;
    int m_delay;
};

// Registers a test viewer type for the suffixes.
inline bool registerTestViewer(const QString& name, const QStringList& suffixes, int priority,
                               TestViewer::Outcome outcome, int delayMs = 0)
{
    ViewerDescriptor d{{"name", name}, {"extensions", suffixes}, {"__priority", priority}, {"__internal", false}};
    ViewerFactory f;
    f.create = [name, outcome, delayMs](QWidget*) -> ViewerBase* { return new TestViewer(name, outcome, delayMs); };
    return ViewerManager::registerViewerStatic(d, f);
}

// A small file in `dir` for a test viewer to load, made on first use.
inline QString testViewerFile(const QTemporaryDir& dir, const QString& name)
{
    const QString p = dir.path() + "/" + name;
    QFile f(p);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("content\n");
    return p;
}

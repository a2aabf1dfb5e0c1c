#pragma once
// The README section of the detail panel: a collapsible view of the "README.md" in the shown plug-in's folder, as
// Markdown source or rendered. The file is read and converted on a worker thread (readmecontent.h); the section only
// shows the results that still belong to the detail the panel shows.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QFont;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The README of the shown detail.
struct ReadmeState {
    bool loaded = false;
    bool expanded = false;
    bool rendered = false;
    QByteArray bytes; // at most 1 MiB
    QUrl baseUrl;
};

// Rendered or source view for the next README, shared by every panel of the process; source at start.
bool readmeRenderedPreference();
void setReadmeRenderedPreference(bool rendered);

class DetailReadmeSection : public QObject {
    Q_OBJECT
public:
    // Builds the section under parent and adds it to layout.
    DetailReadmeSection(QWidget* parent, QVBoxLayout* layout, QObject* owner);
    ~DetailReadmeSection() override;

    const ReadmeState& state() const { return m_readme; }
    QLabel* label() const { return m_label; }

    void applyMetrics(double ratio, const QFont& base, bool rerender);
    void updateTheme(int theme);
    // Forgets the shown README; late answers for it are dropped.
    void reset();
    void load(const QString& folder);

signals:
    // The section's text or visibility changed: the panel fits its labels to the width again.
    void sigContentChanged();
    void sigLinkActivated(const QString& link);

private:
    void render();
    void onActivated();
    void onRenderToggled(bool rendered);

    ReadmeState m_readme;
    quint64 m_generation = 0; // per detail: answers for an earlier one are dropped
    quint64 m_renderToken = 0;
    QString m_source; // the README decoded, by the worker that read it
    QString m_html;   // rendered, for m_htmlKey (link colour and font size)
    QString m_htmlKey;
    double m_dpr = 1.0;
    int m_theme = 0;

    QWidget* m_section = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_button = nullptr; // the disclosure label
    QToolButton* m_render = nullptr;
    QLabel* m_label = nullptr;
};

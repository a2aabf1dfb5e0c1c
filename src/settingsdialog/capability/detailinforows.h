#pragma once
// The detail panel's title/value rows (version, author, path and the like), made as the shown record needs them and
// kept for the next one. A "Path" row has a button that shows the path in the file manager.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// One title/value row of the info rows; the widgets belong to their Qt parents.
struct DetailInfoRow {
    QWidget* container = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* detailLabel = nullptr;
    QPushButton* openPathButton = nullptr;
};

class DetailInfoRows : public QObject {
    Q_OBJECT
public:
    // Builds the rows' box under parent and adds it to layout.
    DetailInfoRows(QWidget* parent, QVBoxLayout* layout, QObject* owner);
    ~DetailInfoRows() override;

    const QList<DetailInfoRow>& rows() const { return m_rows; }

    // Also the ratio and theme that rows made later are styled for.
    void applyMetrics(double ratio);
    void updateTheme(int theme);
    // Shows sections in order; a row without a title or a value is hidden.
    void update(const QList<QPair<QString, QString>>& sections, bool linksEnabled);
    void clear();

signals:
    void sigLinkActivated(const QString& link);
    void sigRevealRequested(const QString& path);

private:
    DetailInfoRow createRow(QWidget* parent);

    QList<DetailInfoRow> m_rows;
    double m_dpr = 1.0;
    int m_theme = 0;
    QWidget* m_box = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

#pragma once
// The detail panel's header: the record's title, its subtitle (which may be a long diagnostic with links) and its
// state in the state's colour. Without a title the subtitle takes the title's place beside the state.

#include <QObject>

class ElidedLabel;
class QColor;
class QGridLayout;
class QLabel;
class QString;
class QWidget;
struct CapabilityDetailData;

class DetailHeader : public QObject {
    Q_OBJECT
public:
    // Builds the header's widget under parent; the panel places it.
    DetailHeader(QWidget* parent, QObject* owner);
    ~DetailHeader() override;

    QWidget* widget() const { return m_header; }

    void applyMetrics(double ratio);
    // Shows the title, subtitle and state of data, coloured for theme.
    void update(const CapabilityDetailData& data, int theme, double ratio);
    void setStatus(const QString& text, const QColor& color);
    void clear();
    // The subtitle wraps in what the status leaves it of width.
    void fitWidth(int width, double ratio);

signals:
    void sigLinkActivated(const QString& link);

private:
    QWidget* m_header = nullptr;
    QGridLayout* m_grid = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_status = nullptr;
};

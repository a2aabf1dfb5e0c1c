#pragma once
// The detail panel's command line of a plug-in that runs no program of the user's: one chip per token, flowing over
// as many lines as the panel's width needs.

#include <QObject>
#include <QStringList>

class FlowLayout;
class QWidget;

class DetailCommandChips : public QObject {
    Q_OBJECT
public:
    // Builds the chips' widget under parent; the panel places it.
    DetailCommandChips(QWidget* parent, QObject* owner);
    ~DetailCommandChips() override;

    QWidget* widget() const { return m_chips; }

    // One chip per part, after those there are.
    void setParts(const QStringList& parts, double ratio, int theme);
    void clear();
    void updateTheme(int theme);
    // Caps each chip at the widget's width.
    void refreshWidths();

private:
    QWidget* m_chips = nullptr;
    FlowLayout* m_flow = nullptr;
};

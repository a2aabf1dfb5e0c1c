#pragma once
// The process-wide cache of each screen's device pixel ratio (the screen's effective DPI / 96). Windows and widgets
// scale themselves by it, since Qt's own scaling is off. Callers ask; it sends no signals.

#include <QHash>
#include <QObject>

#include <functional>

class QScreen;
class QWidget;

class DpiHelper : public QObject {
    Q_OBJECT
public:
    static DpiHelper* instance();
    explicit DpiHelper(QObject* parent = nullptr);
    ~DpiHelper() override;

    double getRatio(const QWidget* widget);
    double getRatio4Screen(QScreen* screen);
    // -1 on failure.
    double getDPRFromScreen(QScreen* screen);
    void clearCache();

    // Where a screen's effective DPI comes from (the desktop's logical DPI unless replaced); answers <= 0 on failure.
    static void setDpiSource(std::function<double(QScreen*)> source);

private slots:
    void updateDPRData();

private:
    void onDpiChanged(QScreen* screen, double dpi);
    void connectScreen(QScreen* screen);

    QHash<QScreen*, double> m_cache;
    bool m_updating = false;
};

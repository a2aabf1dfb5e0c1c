#pragma once
// The set of preview windows. For now one main preview window, made at construction so that the window class is
// registered from the start.

#include <QObject>
#include <QPointer>
#include <QStringList>

class BorderlessClass;

class WndManager : public QObject {
    Q_OBJECT
public:
    explicit WndManager(QObject* parent = nullptr);
    ~WndManager() override;

    BorderlessClass* mainWindow() const { return m_main; }

public slots:
    void previewPath(const QString& path);
    void hideWnd();
    void shakeWnd();

signals:
    void sigNewInstance(const QStringList& args);
    void sigQuitRequested();

private:
    BorderlessClass* m_main = nullptr;
};

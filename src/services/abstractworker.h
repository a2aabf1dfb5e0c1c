#pragma once
// Base of the background workers: the file to process, the job in run(), and one completion signal. It owns no
// thread and never deletes itself; its owner decides both.

#include <QObject>
#include <QString>
#include <QVariant>

class AbstractWorker : public QObject {
    Q_OBJECT
public:
    explicit AbstractWorker(QObject* parent = nullptr);
    ~AbstractWorker() override;

    void setPath(const QString& path);
    const QString& path() const { return m_path; }

public slots:
    virtual void run() = 0;

signals:
    void sigFinished(const QVariant& v = QVariant());

protected:
    QString m_path;
};

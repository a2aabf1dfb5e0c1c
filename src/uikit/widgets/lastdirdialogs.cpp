#include "uikit/widgets/lastdirdialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString& lastDirRef()
{
    static QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return dir;
}
} // namespace

QString lastDir()
{
    return lastDirRef();
}

void rememberLastDir(const QString& path)
{
    lastDirRef() = QFileInfo(path).absoluteDir().path();
}

QString getOpenFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QFileDialog::Options options)
{
    const QString result = QFileDialog::getOpenFileName(parent, caption, lastDirRef(), filter, nullptr, options);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

QString getSaveFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QString* selectedFilter, QFileDialog::Options options)
{
    const QString result =
        QFileDialog::getSaveFileName(parent, caption, lastDirRef(), filter, selectedFilter, options);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

QString getExistingDirectoryInLastDir(QWidget* parent, const QString& caption, QFileDialog::Options options)
{
    const QString result = QFileDialog::getExistingDirectory(parent, caption, lastDirRef(), options);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

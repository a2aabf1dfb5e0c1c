#include "uikit/widgets/lastdirdialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

namespace {
// The remembered folder, or the nearest folder above it that exists, else the home folder: a start folder that
// doesn't exist makes the dialog take its last name ("Desktop") for the file name.
QString existingStartFolder()
{
    QString dir = lastDirRef();
    for (int i = 0; i < 64 && !dir.isEmpty(); ++i) {
        if (QFileInfo(dir).isDir())
            return dir;
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            break;
        dir = up;
    }
    return QDir::homePath();
}

// The suffix of the filter's first pattern ("Glim Settings (*.ini)": "ini"); empty when it names none.
QString filterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString runFileDialog(QWidget* parent, const QString& caption, const QString& filter, QFileDialog::FileMode mode,
                      QFileDialog::AcceptMode accept, QString* selectedFilter, QFileDialog::Options options)
{
    QFileDialog dialog(parent, caption, existingStartFolder(), filter);
    dialog.setObjectName(QStringLiteral("glim_file_dialog"));
    dialog.setOptions(options);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // A name typed without a suffix gets the filter's, or the file would not show under that filter when it is
    // opened again; the dialog adds it before it asks about replacing a file.
    const QString suffix = accept == QFileDialog::AcceptSave ? filterSuffix(filter) : QString();
    dialog.setDefaultSuffix(suffix);
    // Plain button texts: the application style draws no mnemonics, so Qt's "&Save" and "&Open" would show the '&'.
    const bool save = accept == QFileDialog::AcceptSave;
    dialog.setLabelText(QFileDialog::Accept, save ? QFileDialog::tr("Save")
                                             : mode == QFileDialog::Directory ? QFileDialog::tr("Choose")
                                                                              : QFileDialog::tr("Open"));
    dialog.setLabelText(QFileDialog::Reject, QFileDialog::tr("Cancel"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    QString chosen = dialog.selectedFiles().constFirst();
    // A desktop's own dialog may leave the default suffix out; it asked about replacing the name as typed only, so a
    // file of the name with the suffix is not replaced unasked.
    const QString withSuffix = chosen + QLatin1Char('.') + suffix;
    if (!suffix.isEmpty() && !QFileInfo(chosen).fileName().contains(QLatin1Char('.')) && !QFileInfo::exists(withSuffix))
        chosen = withSuffix;
    return chosen;
}
} // namespace

QString getOpenFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QFileDialog::Options options)
{
    const QString result = runFileDialog(parent, caption, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
                                         nullptr, options);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

QString getSaveFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QString* selectedFilter, QFileDialog::Options options)
{
    const QString result = runFileDialog(parent, caption, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                                         selectedFilter, options);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

QString getExistingDirectoryInLastDir(QWidget* parent, const QString& caption, QFileDialog::Options options)
{
    const QString result = runFileDialog(parent, caption, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
                                         nullptr, options | QFileDialog::ShowDirsOnly);
    if (!result.isEmpty())
        rememberLastDir(result);
    return result;
}

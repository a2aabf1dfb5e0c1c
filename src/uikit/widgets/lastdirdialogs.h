#pragma once
// File dialogs that open in the folder last used by any of them (kept in memory, starting at the desktop).

#include <QFileDialog>
#include <QString>

QString getOpenFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QFileDialog::Options options = {});
QString getSaveFileNameInLastDir(QWidget* parent, const QString& caption, const QString& filter,
                                 QString* selectedFilter = nullptr, QFileDialog::Options options = {});
QString getExistingDirectoryInLastDir(QWidget* parent, const QString& caption,
                                      QFileDialog::Options options = QFileDialog::ShowDirsOnly);
// Remembers the folder that contains the path (for a folder, its parent).
void rememberLastDir(const QString& path);
QString lastDir();

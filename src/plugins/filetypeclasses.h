#pragma once
// File-type class tokens of plug-in extension lists ("${type_pdf}" …): a class stands for the files one built-in
// viewer takes, judged by the suffix lists the program installs here at start-up.

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class FileTypeClass { Pdf = 0, Web = 1, Image = 2, Media = 3, Text = 4, None = 5 };

struct FileTypeClasses {
    bool isFolder = false;
    bool isPdf = false;
    bool isWeb = false;
    bool isImage = false;
    bool isMedia = false;
    bool isText = false;
};

// The suffixes the viewer of one class (Pdf … Text) takes now; fetched anew for every classification.
using FileTypeSuffixProvider = std::function<QStringList(FileTypeClass)>;
void setFileTypeSuffixProvider(FileTypeSuffixProvider provider);

FileTypeClasses classifyFileTypes(const QFileInfo& info);
bool matchesFileTypeClass(const QString& token, const FileTypeClasses& classes);
std::optional<FileTypeClass> fileTypeClassForToken(const QString& token);
bool hasFileTypeClass(const FileTypeClasses& classes, FileTypeClass cls);
bool suffixInList(const QFileInfo& info, const QStringList& suffixes);

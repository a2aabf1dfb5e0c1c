#pragma once
// The built-in viewer types: one row per type with its name, priority, suffix-list builder, optional match and the
// factory of its viewer. Rows whose viewer family is not built yet use stand-ins (StandInViewer and the
// standIn*Suffixes builders below) under the real names and priorities; each family replaces its row's builder and
// factory when it lands.

#include "framework/viewerfactory.h"

#include <QList>
#include <QString>
#include <QStringList>

class ExtensionRegistry;

struct BuiltInViewerRow {
    QString name;
    int priority = 0;
    std::function<QStringList()> suffixes;
    ViewerFactory::Match match;
    ViewerFactory::Create create;
    bool standIn = true; // no family has replaced the stand-in viewer
};

// "Image", "HTML", "Media", "PDF", "Folder", "Text", "Plugin_System", in registration order.
QList<BuiltInViewerRow> builtInViewerRows();

// Replaces the factory of a built-in row. The viewer families sit above this library, so each program installs the
// families it links (see viewers/builtinfamilies.h) before the first registration.
void setBuiltInViewerFactory(const QString& name, ViewerFactory::Create create);
// Replaces the suffix-list builder of a built-in row (the family's own list, with the user's extension rules).
void setBuiltInViewerSuffixes(const QString& name, std::function<QStringList()> suffixes);

// The legacy converter viewer ("Plugin_Convert"), given the extension registry of the rebuild; a stand-in until the
// plug-in viewer family installs its factory.
ViewerBase* createConverterViewer(QWidget* parent, const ExtensionRegistry* registry);
void setConverterViewerFactory(std::function<ViewerBase*(QWidget*, const ExtensionRegistry*)> create);

// Forgets the cached suffixes of the shell preview handlers ("SystemViewer/ext_cache"), so the next rebuild scans
// again: through the shell family's own clearing when it is installed (it also holds the scanned tables).
void clearSystemViewerExtCache();
void setSystemViewerExtCacheClearer(std::function<void()> clear);

// Folders, and files whose suffix the list holds (any letter case).
bool matchFolderOrSuffix(const QFileInfo& file, const QStringList& extensions);

// Suffix builders of the built-in types (each applies that type's user extension rules).
QStringList standInImageSuffixes();
QStringList standInWebSuffixes();
QStringList standInMarkdownSuffixes();
QStringList standInHtmlSuffixes();
QStringList standInAudioSuffixes();
QStringList standInVideoSuffixes();
QStringList standInMediaSuffixes();
QStringList pdfViewerSuffixes();
QStringList folderViewerSuffixes();
QStringList standInTextSuffixes();
QStringList standInSystemViewerSuffixes();

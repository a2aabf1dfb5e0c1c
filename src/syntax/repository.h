#pragma once
// The set of syntax definitions and colour themes: the built-in ones plus those of the custom search paths
// (<path>/syntax/*.xml and <path>/themes/*.theme). A repository and its look-ups belong to one thread. Definitions
// are read lazily, by the first highlighter or by Definition::prepare on any thread, one at a time per repository;
// each highlighter belongs to the thread that uses it.

#include "syntax/definition.h"
#include "syntax/theme.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QStringList>

#include <memory>

namespace glim_syntax {

class RepositoryData;

class Repository : public QObject {
    Q_OBJECT
public:
    enum DefaultTheme { LightTheme, DarkTheme };
    Q_ENUM(DefaultTheme)

    // Loads the built-in definitions and themes.
    Repository();
    ~Repository() override;

    Definition definitionForName(const QString& name) const;
    Definition definitionForFileName(const QString& fileName) const;
    QList<Definition> definitionsForFileName(const QString& fileName) const;
    Definition definitionForMimeType(const QString& mimeType) const;
    QList<Definition> definitionsForMimeType(const QString& mimeType) const;
    // Sorted by section, then name, ignoring case.
    QList<Definition> definitions() const;

    // Sorted by name, ignoring case.
    QList<Theme> themes() const;
    Theme theme(const QString& name) const;
    Theme defaultTheme(DefaultTheme t = LightTheme) const;
    Theme themeForPalette(const QPalette& palette) const;

    // Loads the definitions and themes below path and re-sorts; a path without those folders adds nothing.
    void addCustomSearchPath(const QString& path);
    QStringList customSearchPaths() const;
    // Reads everything again; definitions handed out before stay usable but are no longer the repository's.
    void reload();

    // The folder of the built-in definitions and themes (a resource path), with "syntax" and "themes" below it.
    static QString builtinDataPath();
    // Registers the built-in definitions and themes as resources; the constructor does it too. Safe to call often.
    static void registerBuiltinResources();

Q_SIGNALS:
    void aboutToReload();
    void reloaded();

private:
    void load();
    std::shared_ptr<RepositoryData> d;
    QStringList m_customPaths;
};

} // namespace glim_syntax

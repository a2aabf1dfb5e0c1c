#pragma once
// A syntax definition as read from its XML file. The header is read when the repository is built; contexts, rules,
// keyword lists and formats are loaded on first use.

#include "syntax/format.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace glim_syntax {

class DefinitionData;

class Definition {
public:
    Definition();
    Definition(const Definition&);
    Definition& operator=(const Definition&);
    ~Definition();

    bool operator==(const Definition& other) const;
    bool operator!=(const Definition& other) const { return !(*this == other); }

    bool isValid() const;
    // Reads the body and expands the rules of this definition and of those it uses, which highlighting does on its
    // first line otherwise; false when it can't highlight. Any thread may call it, so a viewer can do this work
    // away from the interface; the repository's other calls stay on its own thread.
    bool prepare() const;
    QString filePath() const;
    QString name() const;
    QString translatedName() const;
    QString section() const;
    QString translatedSection() const;
    QList<QString> mimeTypes() const;
    QList<QString> extensions() const;
    int version() const;
    int priority() const;
    bool isHidden() const;
    QString style() const;
    QString indenter() const;
    QString author() const;
    QString license() const;

    bool isWordDelimiter(QChar c) const;
    bool isWordWrapDelimiter(QChar c) const;
    // True when some rule of the definition begins or ends a folding region.
    bool foldingEnabled() const;
    bool indentationBasedFoldingEnabled() const;
    QStringList foldingIgnoreList() const;
    QStringList keywordLists() const;
    QStringList keywordList(const QString& name) const;
    QList<Format> formats() const;
    // Every definition whose contexts or keyword lists this one uses, directly or through others.
    QList<Definition> includedDefinitions() const;
    QString singleLineCommentMarker() const;
    QPair<QString, QString> multiLineCommentMarker() const;

private:
    friend class DefinitionData;
    friend class Repository;
    explicit Definition(std::shared_ptr<DefinitionData> data);
    std::shared_ptr<DefinitionData> d;
};

} // namespace glim_syntax

Q_DECLARE_METATYPE(glim_syntax::Definition)

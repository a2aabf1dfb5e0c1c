#pragma once
// Reads a definition's XML body into its contexts, rules, keyword lists and formats, then resolves the names they
// refer to (contexts, other definitions, lists, formats) and compiles the regular expressions.

#include "syntax/definition_p.h"

class QXmlStreamReader;

namespace glim_syntax {

class DefinitionLoader {
public:
    explicit DefinitionLoader(DefinitionData* def) : def(def) {}

    bool load();
    // False, with the reason, when the keyword lists include each other past their bounds.
    bool resolve(QString* refusal);

private:
    void readList(QXmlStreamReader& xml);
    void readContexts(QXmlStreamReader& xml);
    void readContext(QXmlStreamReader& xml);
    std::unique_ptr<Rule> readRule(QXmlStreamReader& xml);
    void readItemDatas(QXmlStreamReader& xml);
    void readGeneral(QXmlStreamReader& xml);

    bool resolveSwitch(ContextSwitch& sw, const QString& where);
    Context* resolveContextRef(const QString& ref, DefinitionData** owner);
    KeywordList* resolveList(DefinitionData* owner, const QString& name);
    void finishRegex(Rule& rule);

    DefinitionData* def;
    int listDepth = 0;    // lists being resolved, across definitions
    QString listRefusal; // why the lists went past a bound
};

} // namespace glim_syntax

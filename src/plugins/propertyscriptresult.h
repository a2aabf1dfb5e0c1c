#pragma once
// One property plug-in's answer for one file, as the property capability hands it to the inspector.

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <tuple>
#include <utility>

struct PropertyScriptResult {
    QUuid requestId;
    QString filePath;
    QString extensionId;
    QString error;
    int order = 0;
    // Top level of the plug-in's "data" object, in order; "<name>[ext]" carries the exact value of <name>.
    QList<std::pair<QString, QString>> rows;
    // (subgroup title, empty at top level; name; picture)
    QList<std::tuple<QString, QString, QImage>> images;
    QList<std::pair<QString, QList<std::pair<QString, QString>>>> subgroups;
    // What was left out of an otherwise usable result, and why (pictures over the pixel budget).
    QStringList notes;
};

Q_DECLARE_METATYPE(PropertyScriptResult)

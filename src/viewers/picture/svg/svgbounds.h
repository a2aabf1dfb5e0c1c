#pragma once
// The options a drawing is read with, and the bounds it is checked against before the renderer sees it: plain Qt,
// apart from the renderer. Only glimsvghelper checks drawings, under its limits; the programs that show them never
// read a drawing's insides.

#include "viewers/picture/svg/svgrenderwire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct SvgOptions {
    QByteArray languages;    // names joined with ","; empty for none
    QByteArray resourcesDir; // folder that relative references resolve against; empty for none
};

struct SvgOptionsDeleter {
    void operator()(SvgOptions* o) const;
};
using SvgOptionsPtr = std::unique_ptr<SvgOptions, SvgOptionsDeleter>;


SvgOptionsPtr createSvgOptions();
void setSvgLanguages(SvgOptions* options, const QStringList& languages);
void setSvgResourcesDir(SvgOptions* options, const QString& dir);
void deleteSvgOptions(SvgOptions* options);
// Why the drawing is refused before the renderer reads it (entities, element counts), or empty: the checks
// parseSvgData makes first, on their own.
QString svgBoundsError(const QByteArray& data, const SvgOptions* options);
// The same; `readable` tells whether the counter could read what the renderer would draw.
QString svgBoundsError(const QByteArray& data, const SvgOptions* options, bool* readable);
// Why a drawing whose declared entities stand for too much text was not parsed.
QString svgEntitiesErrorText();
// Why a drawing of more than kMaxSvgElements elements was not parsed.
QString svgElementsErrorText();
// Why a drawing whose references and style rules would take the check too long was not parsed.
QString svgComplexityErrorText();
// Why a drawing whose compressed text, with the compressed drawings it names, inflates past
// glim_image::svg::kMaxSvgInflatedBytes was not parsed.
QString svgInflatedErrorText();
// Why a drawing that refers to a pipe, a device or a socket (`kind`, "a pipe") named `name` was not parsed.
QString svgNotRegularErrorText(const QString& name, const QString& kind);
QString svgErrorText(int code);

// How reading the drawing's file went.
enum class SvgFileRead {
    Read,
    Unreadable, // not there, or not to be opened
    Changed,    // the path names another file by now, or the file changed since it was named
};
// The drawing `file` names, read only while the path names that regular file, unchanged; opened without waiting.
SvgFileRead readSvgFile(const SvgFile& file, QByteArray* bytes);
// Why a drawing whose file changed since it was opened was not read.
QString svgFileChangedErrorText();

// Most elements a drawing may have: a million circles took the renderer 1.8 GB and every paint seconds.
constexpr qint64 kMaxSvgElements = 100000;

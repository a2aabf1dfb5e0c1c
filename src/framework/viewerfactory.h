#pragma once
// What a viewer type is registered with: its descriptor (name, extensions, priority and flags) and its factory.

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;
class ViewerBase;

using ViewerDescriptor = QHash<QString, QVariant>;

struct ViewerFactory {
    using Create = std::function<ViewerBase*(QWidget* parent)>;
    using Match = std::function<bool(const QFileInfo& file, const QStringList& extensions)>;
    Create create;
    Match match; // when set it alone decides whether the type takes a file
};

#pragma once
// File managers described by "*.json" files in the "explorers" folder of Glim's Documents folder: matched by window
// class (and title when given) and asked for their current item by WM_COPYDATA 4000; they answer with 4001 to a
// preview window while the request is being sent.

#include "platform/core/windowregistry.h"

#include <QList>
#include <QString>

struct ExtraExplorersData {
    QString appName;
    QString className;
    QString windowText;
};

namespace explorers {

QList<ExtraExplorersData> GetExtraExplorers();
bool MatchExtraExplorer(glim::platform::WindowHandle window, const QString& className);
QString GetPathExtraExplorer(glim::platform::WindowHandle window);
void setExtraExplorerReply(const QString& reply);

// The folder the descriptions are read from ("<Documents>/Glim/explorers/").
QString extraExplorersDir();

inline constexpr quint64 kExtraExplorerRequestId = 4000;
inline constexpr quint64 kExtraExplorerReplyId = 4001;
inline constexpr int kExtraExplorerTimeoutMs = 150;

} // namespace explorers

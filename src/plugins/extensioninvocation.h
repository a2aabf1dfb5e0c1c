#pragma once
// One invocation of a plug-in capability as its manifest describes it, and the lookup by capability.

#include "plugins/extensiontypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct ExtensionInvocation {
    QString command;       // the program or library, as the manifest loader resolved it
    QString entry;         // the plug-in's entry file; empty when the manifest gives none
    QStringList arguments; // unexpanded
    int timeoutMs = -1;
    QList<int> successExitCodes{0};
    int resultSchema = 0; // 1 when the manifest asks for the structured property result
    bool noCache = false;
    int ordering = 0;
};

using ExtensionInvocationMap = QHash<ExtensionCapability, ExtensionInvocation>;

// A copy of the invocation stored for the capability, or a default one (no command, exit code 0 accepted).
ExtensionInvocation findInvocation(const ExtensionInvocationMap& invocations, ExtensionCapability capability);

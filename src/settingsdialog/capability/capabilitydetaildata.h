#pragma once
// The value record a plug-in page hands the capability detail panel for the selected entry. A default record is
// what the panel shows when nothing is selected.

#include "plugins/extensiontypes.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CapabilityOverrideDraft;

struct CapabilityDetailData {
    // 0 an installed extension's capability (its package folder may hold a README), 1 a catalogue entry.
    int kind = 0;
    QString title;
    QString subtitle;
    QString stateText;
    QColor stateColor;
    QString description;
    QString packageDir;
    QStringList formats;
    // Program, then the invocation's entry when there is one, then the arguments.
    QStringList commandLine;
    QList<QPair<QString, QString>> infoRows;
    // Texts may offer links; they open only http and https addresses, and only through the panel.
    bool linksOpenExternally = true;
    bool available = false;
    // 0 read-only, 1 manifest invocation, 2 legacy library viewer, 3 legacy converter.
    int editMode = 0;
    QString executable;
    // False for a plug-in that takes no arguments (a library, which is loaded rather than run): no editor for them.
    bool argumentsVisible = true;
    QStringList arguments;
    QString storedExecutable;
    QStringList defaultFormats;
    QStringList defaultArguments;
    QString outputHint;
    bool formatsVisible = true;
    bool noCache = false;
    // The settings draft's override store; not owned.
    CapabilityOverrideDraft* overrides = nullptr;
    QString id;
    ExtensionCapability capability = ExtensionCapability::Preview;
};

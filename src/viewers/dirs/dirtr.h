#pragma once
// Texts of the folder and archive views, translated in the context "DirViewer".

#include <QString>

QString trDirViewer(const char* sourceText);

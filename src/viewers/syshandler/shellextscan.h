#pragma once
// Which suffixes the shell preview handlers and thumbnail providers registered in HKCR serve: one walk of the dotted
// keys, kept in process-wide tables (user-interface thread only; the walk itself may run ahead on a worker) and cached
// in "SystemViewer/ext_cache".

#include "platform/registry.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace glim_syshandler {

inline constexpr const char* kBuiltInKey = "{BUILT-IN}";
inline constexpr const char* kPreviewHandlerCategory = "{8895b1c6-b41f-4c1c-a562-0d564250836f}";
inline constexpr const char* kThumbnailProviderCategory = "{e357fccd-a995-4576-b01f-234630154e96}";

using HandlerMap = QMap<QString, QStringList>;

// The process-wide tables; filled by scanShellExtensions, forgotten together by assigning a fresh value.
struct ShellExtensionTables {
    HandlerMap handlers;
    QStringList thumbnailOnly;
    bool loaded = false;
};
ShellExtensionTables& shellExtensionTables();

// Fills both tables on first use, from the stored cache when it decodes, else by walking HKCR (and stores the cache).
HandlerMap& scanShellExtensions();
// Without a stored cache, starts the walk of HKCR on a worker thread; scanShellExtensions then takes its result.
// Called early in a start-up so the walk overlaps the rest of it.
void prefetchShellExtensions();
// Starts that walk at once, before the settings can tell whether a stored cache makes it needless: for a start-up
// whose settings come too late for the walk to end before the tables are first asked for. A walk started here is
// dropped before the process ends.
void startShellExtensionWalk();
// Waits for a walk started by either and forgets it (the registry may have changed since).
void dropPrefetchedShellExtensions();

// A string value of an open key; empty on any error or when longer than 255 UTF-16 units.
QString readRegValueString(const glim::platform::RegistryKey& key, const QString& name);
// The default value of HKCR\subKey; empty when it can't be opened or read.
QString readHkcrDefaultValue(const QString& subKey);

// The stored cache: a Qt 6.0 data stream of quint32 2, the map and the list.
QByteArray encodeExtCache(const HandlerMap& map, const QStringList& thumbnailOnly);
// False (both tables emptied) for another version, truncated or corrupt bytes.
bool decodeExtCache(const QByteArray& bytes, HandlerMap& map, QStringList& thumbnailOnly);

} // namespace glim_syshandler

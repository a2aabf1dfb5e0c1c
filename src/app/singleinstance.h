#pragma once
// Single-instance guard and the forwarding of a second start's command line to the running instance.

#include "platform/core/windowregistry.h"

#include <QString>
#include <QStringList>

// dwData of the forwarded command line.
inline constexpr quint64 kNewInstanceCopyDataId = 5183;
// A running instance that does not answer within this time can't hold up a second start.
inline constexpr int kForwardTimeoutMs = 5000;

// True when another instance of the program runs with the same runtime folder: the first instance holds the named
// lock "<appName>Instance" there until it ends.
bool isAppExist4Uwp(const QString& appName);

// Sends the list to the window of that class (WM_COPYDATA, dwData 5183) and returns its handle, 0 when none exists.
// When `failure` is given it receives why the list did not reach the window, empty when it did.
glim::platform::WindowHandle forwardArgsToFirstInstance(const QString& className, const QStringList& args,
                                                        QString* failure = nullptr);

// The payload of the forwarded command line: a Qt data stream holding the list.
QByteArray serializeForwardedArgs(const QStringList& args);
// Reads it back; false when the bytes do not hold exactly one complete list.
bool deserializeForwardedArgs(const QByteArray& bytes, QStringList* args);

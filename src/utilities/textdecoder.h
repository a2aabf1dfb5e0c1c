#pragma once
// Naming a text's encoding from its first 32 KiB: byte-order mark first, then UTF-32 and UTF-16 by where the zero bytes
// fall, then the statistical detector for 7-bit text that designates ISO-2022 sets, then a UTF-8 plausibility test,
// then the detector (Shift_JIS read as Windows' CP932). Every doubtful case gives "UTF-8". Names are upper case.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace text_decoder {

// Detects from the device's current position by peeking only; the position is unchanged afterwards.
QByteArray detectCharset(QIODevice* device);
QByteArray detectCharset(const QString& path);
bool looksLikeUtf8(const QByteArray& sample);

// Byte order of a sample the detector called "UTF-16" or "UTF-32", judged from its first 256 bytes.
QByteArray guessUtf16Order(const QByteArray& sample);
QByteArray guessUtf32Order(const QByteArray& sample);

} // namespace text_decoder

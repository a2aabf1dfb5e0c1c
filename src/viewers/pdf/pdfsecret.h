#pragma once
// Remembered document passwords are never stored in the clear: they are sealed with a per-user key kept in a file
// that only the owner may read ("pdf_secret.key" beside the user settings). A stored value that does not unseal is
// an older plain-text password and is used as it is.

#include <QByteArray>
#include <QString>

namespace glim_pdf::secret {

// The folder of the key file: the user settings' folder, else Qt's application configuration folder.
QString keyDir();
// For tests: use this folder instead (empty restores the default).
void setKeyDirForTesting(const QString& dir);

// The text stored for a password: empty for an empty password; otherwise the sealed form, or empty when no key could
// be made (the password is then not remembered rather than written in the clear).
QString protect(const QString& password);
// The password of a stored text: the unsealed password, or the text itself when it is not a sealed form this user's
// key opens.
QString unprotect(const QString& stored);
// True when the text has the sealed form's prefix.
bool looksSealed(const QString& stored);

// The sealing itself, over a given 32-byte key (exposed for tests and the fuzz target).
QByteArray seal(const QByteArray& key, const QByteArray& plain, const QByteArray& nonce);
// The plain bytes; ok is false (and the result empty) when the key does not open it or it was changed.
QByteArray unseal(const QByteArray& key, const QByteArray& sealed, bool* ok);

} // namespace glim_pdf::secret

#pragma once
// A freedesktop key file: a desktop entry (what the desktop starts, lists under "Open with", puts in its menu or on
// its desktop) and the lists in the same format (mimeapps.list, mimeinfo.cache). Groups hold keys in the order read
// or set; values are kept as written and unescaped when asked for. The one reader and writer of these files: it reads
// what GLib's key-file parser reads, so that a file it refuses is one the desktop ignores too.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace glim::platform {

// The key that marks an entry as Glim's, naming the installation (the folder of the programs) that wrote it. Glim
// changes or removes an entry in the desktop's shared folders only when it carries this key.
inline constexpr char kGlimMarkKey[] = "X-Glim-Installation";

class DesktopEntry {
public:
    // What a read takes at most; larger input is refused whole.
    struct Limits {
        qsizetype bytes = 256 * 1024;
        int lines = 20000;
        int groups = 64;
    };

    static QString mainGroup() { return QStringLiteral("Desktop Entry"); }

    // Reads the text; empty when it isn't a key file: a line that is neither blank, a comment, a group header nor a
    // key=value pair, a key before the first group, or more than the limits allow.
    static std::optional<DesktopEntry> parse(const QByteArray& bytes, const Limits& limits);
    static std::optional<DesktopEntry> parse(const QByteArray& bytes) { return parse(bytes, Limits()); }
    // The text: groups in order, one key=value a line.
    QByteArray toBytes() const;

    QStringList groups() const;
    // The group's keys in order, each once.
    QStringList keys(const QString& group) const;
    bool contains(const QString& key, const QString& group = mainGroup()) const;
    // A string value, unescaped (\s \n \t \r \\); empty when the key is missing. The last of repeated keys counts.
    QString value(const QString& key, const QString& group = mainGroup()) const;
    // The value as written.
    QString rawValue(const QString& key, const QString& group = mainGroup()) const;
    // A list value: ';'-separated, "\;" inside an item, a final ';' optional.
    QStringList listValue(const QString& key, const QString& group = mainGroup()) const;
    bool boolValue(const QString& key, const QString& group = mainGroup()) const;

    void setValue(const QString& key, const QString& value, const QString& group = mainGroup());
    // Sets the value as written (already escaped).
    void setRawValue(const QString& key, const QString& escaped, const QString& group = mainGroup());
    void setListValue(const QString& key, const QStringList& items, const QString& group = mainGroup());
    void setBoolValue(const QString& key, bool value, const QString& group = mainGroup());
    void remove(const QString& key, const QString& group = mainGroup());

    // Exec as the program and its arguments (quotes and escapes resolved, "%%" as "%", field codes such as "%f" as
    // arguments of their own); empty when there is no Exec or it doesn't split (an open quote).
    QStringList exec() const;
    // Writes Exec from the program and its arguments; "%f", "%F", "%u" and "%U" stay field codes.
    void setExec(const QStringList& argv);

    // The installation named by Glim's mark; empty when the entry carries none.
    QString installation() const { return value(QLatin1String(kGlimMarkKey)); }
    void setInstallation(const QString& folder) { setValue(QLatin1String(kGlimMarkKey), folder); }
    bool isGlims() const { return !installation().isEmpty(); }

private:
    struct Group {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Group* group(const QString& name) const;
    Group& groupForWrite(const QString& name);

    QList<Group> m_groups;
};

// A string value as a key file writes it: backslash, line breaks and tabs escaped, a leading blank as "\s", NUL
// left out (no key file holds it).
QString desktopEntryEscape(const QString& text);
QString desktopEntryUnescape(const QString& text);
// One argument of Exec as the desktop-entry format writes it (before the string escaping of the whole value): as it
// is where it holds only letters, digits and "/._-+=,:@", else quoted; a percent sign doubled either way.
QString desktopExecArgument(const QString& arg);
// Splits an Exec value (already unescaped) into its arguments; false on an open quote.
bool splitDesktopExec(const QString& exec, QStringList* argv);
// The same, with every field code ("%s", also inside an argument such as "-s%s" or a quoted one) replaced by what
// `field` gives for its letter, and "%%" by a percent sign.
using DesktopExecFields = std::function<QString(QChar code)>;
bool splitDesktopExec(const QString& exec, QStringList* argv, const DesktopExecFields& field);

} // namespace glim::platform

#include "explorers/filemanagermenus.h"

#include "platform/desktopentry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace explorers {

using glim::platform::DesktopEntry;
using glim::platform::kGlimMarkKey;
using glim::platform::PlaceFile;
using glim::platform::PlaceOutcome;
using glim::platform::PlaceRefusal;

namespace {

Q_LOGGING_CATEGORY(lcMenus, "glim.explorers.menus")

constexpr char kScriptMark[] = "# X-Glim-Installation=";
constexpr char kActionFile[] = "glimviewer";
constexpr qsizetype kMaxScriptBytes = 64 * 1024;

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString sameFolder(const QString& folder)
{
    return QDir::cleanPath(folder);
}

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A file name from the menu text: no folder separator, not hidden.
QString scriptName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QChar(0x2215));
    if (out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('_'));
    return out.isEmpty() ? QStringLiteral("GlimViewer") : out;
}

// The installation a Glim script names: its second line is the mark.
QString scriptInstallation(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.left(4096).split('\n');
    if (lines.size() < 2 || lines[0] != "#!/bin/sh" || !lines[1].startsWith(kScriptMark))
        return {};
    return QString::fromUtf8(lines[1].mid(qsizetype(sizeof kScriptMark) - 1));
}

bool isScriptOf(const PlaceFile& file, const QString& installation)
{
    if (file.kind != PlaceFile::Kind::File)
        return false;
    const QString named = scriptInstallation(file.bytes);
    return !named.isEmpty() && sameFolder(named) == sameFolder(installation);
}

// An argument as a POSIX shell and GLib's command-line parser read it back.
QString shellQuoted(const QString& arg)
{
    QString out = arg;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString commandLine(const QStringList& exec, const QString& item)
{
    QStringList words;
    for (const QString& arg : exec)
        words << (arg == QLatin1String("%f") ? item : shellQuoted(arg));
    return words.join(QLatin1Char(' '));
}

QString rawExec(const QStringList& argv)
{
    DesktopEntry e;
    e.setExec(argv);
    return e.rawValue(QStringLiteral("Exec"));
}

QByteArray xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray nautilusScript(const FileManagerAction& action)
{
    QByteArray out = "#!/bin/sh\n";
    out += kScriptMark + action.installation.toUtf8() + "\n";
    out += "# Glim's entry in Nautilus's Scripts menu: a viewer for each selected item.\n";
    out += "for item in \"$@\"; do\n";
    out += "    case \"$item\" in /* | *://*) ;; *) item=\"$PWD/$item\" ;; esac\n";
    out += "    " + commandLine(action.exec, QStringLiteral("\"$item\"")).toUtf8() + " &\n";
    out += "done\n";
    return out;
}

QByteArray nemoAction(const FileManagerAction& action)
{
    DesktopEntry e;
    const QString group = QStringLiteral("Nemo Action");
    e.setBoolValue(QStringLiteral("Active"), true, group);
    e.setValue(QStringLiteral("Name"), action.name, group);
    // Nemo puts the selected path in place of %F, quoted as asked; the rest is read as a shell does.
    e.setValue(QStringLiteral("Exec"), commandLine(action.exec, QStringLiteral("%F")), group);
    e.setValue(QStringLiteral("Quote"), QStringLiteral("double"), group);
    if (!action.icon.isEmpty())
        e.setValue(QStringLiteral("Icon-Name"), action.icon, group);
    e.setValue(QStringLiteral("Selection"), QStringLiteral("s"), group);
    e.setListValue(QStringLiteral("Extensions"), {QStringLiteral("any")}, group);
    e.setValue(QLatin1String(kGlimMarkKey), action.installation, group);
    return e.toBytes();
}

QByteArray kdeServiceMenu(const FileManagerAction& action)
{
    DesktopEntry e;
    const QString actionGroup = QStringLiteral("Desktop Action ") + QLatin1String(kActionFile);
    e.setValue(QStringLiteral("Type"), QStringLiteral("Service"));
    // all/all takes folders as well as files.
    e.setListValue(QStringLiteral("MimeType"), {QStringLiteral("all/all")});
    e.setListValue(QStringLiteral("Actions"), {QLatin1String(kActionFile)});
    e.setValue(QStringLiteral("X-KDE-ServiceTypes"), QStringLiteral("KonqPopupMenu/Plugin"));
    e.setValue(QStringLiteral("X-KDE-Priority"), QStringLiteral("TopLevel"));
    e.setInstallation(action.installation);
    e.setValue(QStringLiteral("Name"), action.name, actionGroup);
    if (!action.icon.isEmpty())
        e.setValue(QStringLiteral("Icon"), action.icon, actionGroup);
    e.setRawValue(QStringLiteral("Exec"), rawExec(action.exec), actionGroup);
    return e.toBytes();
}

QByteArray fileManagerAction(const FileManagerAction& action)
{
    DesktopEntry e;
    const QString profile = QLatin1String(kActionFile);
    const QString profileGroup = QStringLiteral("X-Action-Profile ") + profile;
    e.setValue(QStringLiteral("Type"), QStringLiteral("Action"));
    e.setValue(QStringLiteral("Name"), action.name);
    e.setValue(QStringLiteral("Tooltip"), action.name);
    if (!action.icon.isEmpty())
        e.setValue(QStringLiteral("Icon"), action.icon);
    e.setListValue(QStringLiteral("Profiles"), {profile});
    e.setInstallation(action.installation);
    e.setListValue(QStringLiteral("MimeTypes"), {QStringLiteral("all/all")}, profileGroup);
    e.setValue(QStringLiteral("SelectionCount"), QStringLiteral("=1"), profileGroup);
    e.setRawValue(QStringLiteral("Exec"), rawExec(action.exec), profileGroup);
    return e.toBytes();
}

QByteArray thunarElement(const FileManagerAction& action)
{
    QByteArray out = "<action>\n";
    out += "\t<icon>" + xmlEscaped(action.icon) + "</icon>\n";
    out += "\t<name>" + xmlEscaped(action.name) + "</name>\n";
    out += "\t<submenu></submenu>\n";
    out += "\t<unique-id>" + xmlEscaped(thunarActionId(action.installation)) + "</unique-id>\n";
    // Thunar puts the quoted path in place of %f and reads the rest as a shell does.
    out += "\t<command>" + xmlEscaped(commandLine(action.exec, QStringLiteral("%f"))) + "</command>\n";
    out += "\t<description>" + xmlEscaped(action.name) + "</description>\n";
    out += "\t<range>1</range>\n";
    out += "\t<patterns>*</patterns>\n";
    for (const char* kind : {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"})
        out += QByteArray("\t<") + kind + "/>\n";
    out += "</action>\n";
    return out;
}

// The bytes of the element carrying the id, from its line's start to the end of its last line: [begin, end).
bool findThunarAction(const QByteArray& uca, const QString& id, qsizetype* begin, qsizetype* end)
{
    const QByteArray tag = "<unique-id>" + xmlEscaped(id) + "</unique-id>";
    const qsizetype at = uca.indexOf(tag);
    if (at < 0)
        return false;
    const qsizetype open = uca.lastIndexOf("<action>", at);
    const qsizetype previousClose = uca.lastIndexOf("</action>", at);
    const qsizetype close = uca.indexOf("</action>", at);
    if (open < 0 || previousClose > open || close < 0 || uca.indexOf(tag, at + 1) >= 0)
        return false;
    qsizetype b = open;
    while (b > 0 && (uca[b - 1] == ' ' || uca[b - 1] == '\t'))
        --b;
    if (b > 0 && uca[b - 1] != '\n')
        b = open;
    qsizetype e = close + qsizetype(sizeof "</action>") - 1;
    if (e < uca.size() && uca[e] == '\n')
        ++e;
    *begin = b;
    *end = e;
    return true;
}

// Where a list of actions ends: the line of its closing tag; -1 when the text isn't one.
qsizetype thunarListEnd(const QByteArray& uca)
{
    const qsizetype open = uca.indexOf("<actions>");
    const qsizetype close = uca.lastIndexOf("</actions>");
    if (open < 0 || close < open || uca.indexOf("<actions>", open + 1) >= 0)
        return -1;
    qsizetype lineStart = close;
    while (lineStart > 0 && (uca[lineStart - 1] == ' ' || uca[lineStart - 1] == '\t'))
        --lineStart;
    return lineStart > 0 && uca[lineStart - 1] == '\n' ? lineStart : close;
}

// What Thunar reads when the user has no uca.xml of their own: the first one of the system's configuration folders.
QByteArray thunarDefaults()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const PlaceFile file =
            glim::platform::readPlace(folders[i] + QStringLiteral("/Thunar/uca.xml"), kMaxThunarActionsBytes);
        if (file.kind == PlaceFile::Kind::File && thunarListEnd(file.bytes) >= 0)
            return file.bytes;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

bool holdsThunarAction(const QByteArray& uca, const QString& id)
{
    return uca.contains("<unique-id>" + xmlEscaped(id) + "</unique-id>");
}

PlaceOutcome writeThunar(const FileManagerAction& action)
{
    const QString path = fileManagerActionPath(FileManagerMenu::Thunar);
    const PlaceFile found = glim::platform::readPlace(path, kMaxThunarActionsBytes);
    if (found.kind != PlaceFile::Kind::File && found.kind != PlaceFile::Kind::Missing)
        return glim::platform::leftInPlaceFor(path, found);
    const QByteArray before = found.kind == PlaceFile::Kind::File ? found.bytes : thunarDefaults();
    const QByteArray after = thunarActionsWith(before, thunarActionId(action.installation), thunarElement(action));
    if (after.isEmpty())
        return PlaceOutcome::leftInPlaceAt(path, PlaceRefusal::NotGlims);
    // A file Glim could not read again would keep its action for good.
    if (after.size() > kMaxThunarActionsBytes)
        return PlaceOutcome::leftInPlaceAt(path, PlaceRefusal::TooLarge);
    // Replaced only while it still holds what was read.
    return glim::platform::writeOwnedFile(
        path, after, false,
        [before](const PlaceFile& now) { return now.kind == PlaceFile::Kind::File && now.bytes == before; },
        kMaxThunarActionsBytes);
}

PlaceOutcome removeThunar(const QString& installation)
{
    const QString path = fileManagerActionPath(FileManagerMenu::Thunar);
    const QString id = thunarActionId(installation);
    const PlaceFile found = glim::platform::readPlace(path, kMaxThunarActionsBytes);
    switch (found.kind) {
    case PlaceFile::Kind::Missing:
    case PlaceFile::Kind::Other:
        return PlaceOutcome::doneAt(path);
    case PlaceFile::Kind::Link:
        // Never written through; said when what it leads to holds the action.
        if (!holdsThunarAction(glim::platform::readDesktopFile(path, kMaxThunarActionsBytes), id))
            return PlaceOutcome::doneAt(path);
        return glim::platform::leftInPlaceFor(path, found);
    case PlaceFile::Kind::Unreadable:
    case PlaceFile::Kind::TooLarge:
        return glim::platform::leftInPlaceFor(path, found); // it may hold the action: said
    case PlaceFile::Kind::File:
        break;
    }
    const QByteArray before = found.bytes;
    const QByteArray after = thunarActionsWithout(before, id);
    if (after == before) {
        if (!holdsThunarAction(before, id))
            return PlaceOutcome::doneAt(path);
        return PlaceOutcome::failedAt(path,
                                      QStringLiteral("Glim's action is there in a form it cannot take out alone"));
    }
    const auto unchanged = [before](const PlaceFile& now) {
        return now.kind == PlaceFile::Kind::File && now.bytes == before;
    };
    // A file Glim made from the system's actions goes again when nothing but those is left.
    if (after == thunarDefaults())
        return glim::platform::removeOwned(path, unchanged, kMaxThunarActionsBytes);
    return glim::platform::writeOwnedFile(path, after, false, unchanged, kMaxThunarActionsBytes);
}

PlaceOutcome writeNautilus(const FileManagerAction& action)
{
    const QString path = fileManagerActionPath(FileManagerMenu::Nautilus, action.name);
    const QString installation = action.installation;
    // A script of this installation under another name (the menu text of another language) goes.
    const QDir folder(QFileInfo(path).absolutePath());
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (qsizetype i = 0; i < names.size() && i < 512; ++i) {
        const QString other = folder.filePath(names[i]);
        if (other != path && isScriptOf(glim::platform::readPlace(other, kMaxScriptBytes), installation))
            glim::platform::removeOwned(
                other, [installation](const PlaceFile& f) { return isScriptOf(f, installation); }, kMaxScriptBytes);
    }
    return glim::platform::writeOwnedFile(
        path, nautilusScript(action), true, [installation](const PlaceFile& f) { return isScriptOf(f, installation); },
        kMaxScriptBytes);
}

PlaceOutcome removeNautilus(const QString& installation)
{
    const QString folderPath =
        QFileInfo(fileManagerActionPath(FileManagerMenu::Nautilus, QStringLiteral("x"))).absolutePath();
    const QDir folder(folderPath);
    PlaceOutcome out = PlaceOutcome::doneAt(folderPath);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (qsizetype i = 0; i < names.size() && i < 512; ++i) {
        const QString path = folder.filePath(names[i]);
        if (!isScriptOf(glim::platform::readPlace(path, kMaxScriptBytes), installation))
            continue;
        const PlaceOutcome r = glim::platform::removeOwned(
            path, [installation](const PlaceFile& f) { return isScriptOf(f, installation); }, kMaxScriptBytes);
        if (!r.done())
            out = r;
    }
    return out;
}

// A Nemo action keeps its keys, the mark among them, in its own group.
bool isEntryOf(FileManagerMenu menu, const PlaceFile& file, const QString& installation)
{
    if (menu != FileManagerMenu::Nemo)
        return glim::platform::isGlimEntryFile(file, installation);
    if (file.kind != PlaceFile::Kind::File)
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.bytes);
    const QString named = entry ? entry->value(QLatin1String(kGlimMarkKey), QStringLiteral("Nemo Action")) : QString();
    return !named.isEmpty() && sameFolder(named) == sameFolder(installation);
}

PlaceOutcome writeEntryFile(FileManagerMenu menu, const FileManagerAction& action)
{
    const QString path = fileManagerActionPath(menu);
    const QString installation = action.installation;
    const auto ours = [menu, installation](const PlaceFile& f) { return isEntryOf(menu, f, installation); };
    // The desktop starts a KDE service menu only when it is executable.
    return glim::platform::writeOwnedFile(path, fileManagerActionBytes(menu, action), menu == FileManagerMenu::Kde, ours);
}

// Removes the menu's entry file of the installation. What is left at the place is said when it may still be Glim's
// action: a link leading to it, or a file Glim cannot read.
PlaceOutcome removeEntryFile(FileManagerMenu menu, const QString& installation)
{
    const QString path = fileManagerActionPath(menu);
    const auto ours = [menu, installation](const PlaceFile& f) { return isEntryOf(menu, f, installation); };
    const PlaceOutcome out = glim::platform::removeOwned(path, ours);
    if (!out.leftInPlace())
        return out;
    switch (out.refusal) {
    case PlaceRefusal::Link: {
        const QByteArray target = glim::platform::readDesktopFile(path, glim::platform::kPlaceBytes);
        return ours({PlaceFile::Kind::File, target, {}, 0, 0}) ? out : PlaceOutcome::doneAt(path);
    }
    case PlaceRefusal::Unreadable:
    case PlaceRefusal::TooLarge:
        return out;
    default:
        return PlaceOutcome::doneAt(path); // something else is there: nothing of Glim's
    }
}

QString menuName(FileManagerMenu menu)
{
    switch (menu) {
    case FileManagerMenu::Nautilus:
        return QStringLiteral("Nautilus");
    case FileManagerMenu::Nemo:
        return QStringLiteral("Nemo");
    case FileManagerMenu::Kde:
        return QStringLiteral("KDE");
    case FileManagerMenu::FileManagerActions:
        return QStringLiteral("PCManFM/Caja");
    case FileManagerMenu::Thunar:
        return QStringLiteral("Thunar");
    }
    return {};
}

// A menu is written where its file manager is installed or its folder is there already: no folders of Glim's for
// programs the user doesn't have.
bool menuWanted(FileManagerMenu menu, const QString& path)
{
    if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return true;
    QStringList programs;
    switch (menu) {
    case FileManagerMenu::Nautilus:
        programs = {QStringLiteral("nautilus")};
        break;
    case FileManagerMenu::Nemo:
        programs = {QStringLiteral("nemo")};
        break;
    case FileManagerMenu::Kde:
        programs = {QStringLiteral("dolphin"), QStringLiteral("konqueror")};
        break;
    case FileManagerMenu::FileManagerActions:
        programs = {QStringLiteral("pcmanfm"), QStringLiteral("pcmanfm-qt"), QStringLiteral("caja")};
        break;
    case FileManagerMenu::Thunar:
        programs = {QStringLiteral("thunar")};
        break;
    }
    for (const QString& program : programs) {
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return true;
    }
    return false;
}

const QList<FileManagerMenu>& allMenus()
{
    static const QList<FileManagerMenu> menus{FileManagerMenu::Nautilus, FileManagerMenu::Nemo, FileManagerMenu::Kde,
                                              FileManagerMenu::FileManagerActions, FileManagerMenu::Thunar};
    return menus;
}

} // namespace

bool FileManagerActionsOutcome::done() const
{
    for (const FileManagerMenuOutcome& m : menus) {
        if (!m.outcome.done())
            return false;
    }
    return true;
}

QStringList FileManagerActionsOutcome::problems() const
{
    QStringList out;
    for (const FileManagerMenuOutcome& m : menus) {
        if (m.outcome.done())
            continue;
        out << QStringLiteral("%1: %2 (%3)").arg(menuName(m.menu), m.outcome.path, m.outcome.reasonText());
    }
    return out;
}

QString fileManagerActionPath(FileManagerMenu menu, const QString& name)
{
    const QString file = QLatin1String(kActionFile);
    switch (menu) {
    case FileManagerMenu::Nautilus:
        return dataHome() + QStringLiteral("/nautilus/scripts/") + scriptName(name);
    case FileManagerMenu::Nemo:
        return dataHome() + QStringLiteral("/nemo/actions/") + file + QStringLiteral(".nemo_action");
    case FileManagerMenu::Kde:
        return dataHome() + QStringLiteral("/kio/servicemenus/") + file + QStringLiteral(".desktop");
    case FileManagerMenu::FileManagerActions:
        return dataHome() + QStringLiteral("/file-manager/actions/") + file + QStringLiteral(".desktop");
    case FileManagerMenu::Thunar:
        return configHome() + QStringLiteral("/Thunar/uca.xml");
    }
    return {};
}

QByteArray fileManagerActionBytes(FileManagerMenu menu, const FileManagerAction& action)
{
    switch (menu) {
    case FileManagerMenu::Nautilus:
        return nautilusScript(action);
    case FileManagerMenu::Nemo:
        return nemoAction(action);
    case FileManagerMenu::Kde:
        return kdeServiceMenu(action);
    case FileManagerMenu::FileManagerActions:
        return fileManagerAction(action);
    case FileManagerMenu::Thunar:
        return thunarElement(action);
    }
    return {};
}

QString thunarActionId(const QString& installation)
{
    const QByteArray digest =
        QCryptographicHash::hash(sameFolder(installation).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("glim-viewer-") + QString::fromLatin1(digest);
}

QByteArray thunarActionsWith(const QByteArray& uca, const QString& id, const QByteArray& element)
{
    qsizetype begin = 0, end = 0;
    if (findThunarAction(uca, id, &begin, &end)) {
        QByteArray out = uca;
        return out.replace(begin, end - begin, element);
    }
    if (uca.contains("<unique-id>" + xmlEscaped(id) + "</unique-id>"))
        return {}; // there, but not as one element this can replace
    const qsizetype at = thunarListEnd(uca);
    if (at < 0)
        return {};
    QByteArray out = uca;
    const QByteArray lead = at > 0 && out[at - 1] != '\n' ? "\n" : "";
    return out.insert(at, lead + element);
}

QByteArray thunarActionsWithout(const QByteArray& uca, const QString& id)
{
    qsizetype begin = 0, end = 0;
    if (!findThunarAction(uca, id, &begin, &end))
        return uca;
    QByteArray out = uca;
    return out.remove(begin, end - begin);
}

FileManagerActionsOutcome writeFileManagerActions(const FileManagerAction& action)
{
    FileManagerActionsOutcome out;
    const bool usable = !action.exec.isEmpty() && !action.name.isEmpty() && !action.installation.isEmpty() &&
                        !hasControlCharacters(action.installation) && !hasControlCharacters(action.name);
    for (const FileManagerMenu menu : allMenus()) {
        const QString path = fileManagerActionPath(menu, action.name);
        PlaceOutcome r;
        if (!usable)
            r = PlaceOutcome::failedAt(path, QStringLiteral("incomplete action"));
        else if (!menuWanted(menu, path))
            continue;
        else if (menu == FileManagerMenu::Nautilus)
            r = writeNautilus(action);
        else if (menu == FileManagerMenu::Thunar)
            r = writeThunar(action);
        else
            r = writeEntryFile(menu, action);
        if (!r.done())
            qCWarning(lcMenus).noquote() << "[desktop] the context-menu entry for" << menuName(menu)
                                         << "stays out:" << r.path << r.reasonText();
        out.menus.append({menu, r});
    }
    return out;
}

FileManagerActionsOutcome removeFileManagerActions(const QString& installation)
{
    FileManagerActionsOutcome out;
    for (const FileManagerMenu menu : allMenus()) {
        PlaceOutcome r;
        if (installation.isEmpty())
            r = PlaceOutcome::failedAt(fileManagerActionPath(menu), QStringLiteral("no installation named"));
        else if (menu == FileManagerMenu::Nautilus)
            r = removeNautilus(installation);
        else if (menu == FileManagerMenu::Thunar)
            r = removeThunar(installation);
        else
            r = removeEntryFile(menu, installation);
        if (!r.done())
            qCWarning(lcMenus).noquote() << "[desktop] the context-menu entry for" << menuName(menu)
                                         << "stays:" << r.path << r.reasonText();
        out.menus.append({menu, r});
    }
    return out;
}

} // namespace explorers

#include "settings/variantnesting.h"

#include "settings/settingslog.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSaveFile>

#include <cctype>
#include <vector>

namespace {

// Larger settings files are left to the store as they are; nothing Glim writes comes near.
constexpr qint64 kMaxScannedIniBytes = 64 * 1024 * 1024;

// Qt 4 type numbers as the Qt 4.0 stream format writes them, mapped to Qt 5's (which Qt 6 keeps for all but the GUI
// types).
int currentTypeId(quint32 streamed)
{
    if (streamed == 127)
        return QMetaType::User;
    if (streamed >= 128)
        return int(streamed - 97);
    if (streamed == 75)
        return 121; // Qt 5's size policy
    if (streamed > 75 && streamed <= 86)
        return int(streamed - 1);
    return int(streamed);
}

// INI value text as the store unescapes it: quotes removed, backslash escapes decoded, split at unquoted commas.
QStringList unescapedIniValues(const QByteArray& raw)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = raw.at(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.append(cur.trimmed());
            cur.clear();
        } else if (c == ';' && !quoted) {
            break;
        } else if (c == '\\' && i + 1 < n) {
            const char e = raw.at(++i);
            auto digits = [&](int base, auto isDigit) {
                uint v = 0;
                while (i < n && isDigit(raw.at(i)) && v <= 0xffff) {
                    v = v * uint(base) + uint(QByteArray(1, raw.at(i)).toUInt(nullptr, base));
                    ++i;
                }
                --i;
                cur.append(QChar(char16_t(v)));
            };
            switch (e) {
            case 'a':
                cur.append(u'\a');
                break;
            case 'b':
                cur.append(u'\b');
                break;
            case 'f':
                cur.append(u'\f');
                break;
            case 'n':
                cur.append(u'\n');
                break;
            case 'r':
                cur.append(u'\r');
                break;
            case 't':
                cur.append(u'\t');
                break;
            case 'v':
                cur.append(u'\v');
                break;
            case 'x':
                ++i;
                digits(16, [](char d) { return std::isxdigit(uchar(d)) != 0; });
                break;
            default:
                if (e >= '0' && e <= '7')
                    digits(8, [](char d) { return d >= '0' && d <= '7'; });
                else
                    cur.append(QLatin1Char(e));
            }
        } else {
            cur.append(QLatin1Char(c));
        }
    }
    out.append(quoted ? cur : cur.trimmed());
    return out;
}

bool valueTooDeep(const QString& value)
{
    if (!value.startsWith(QLatin1String("@Variant(")) || !value.endsWith(QLatin1Char(')')))
        return false;
    return !storedVariantWithinDepth(value.mid(9, value.size() - 10).toLatin1());
}

} // namespace

bool storedVariantWithinDepth(const QByteArray& streamed, int maxDepth)
{
    QDataStream in(streamed);
    in.setVersion(QDataStream::Qt_4_0);
    return streamedVariantWithinDepth(in, maxDepth);
}

bool streamedVariantWithinDepth(QDataStream& in, int maxDepth)
{
    const bool qt4 = in.version() < QDataStream::Qt_5_0;
    // A read that fails refuses the value: Qt's decoder goes on reading past a part it could not read (a map's key,
    // say), and would decode from there what this walk never looked at.
    // Per open level: values still to read, and whether each is preceded by a key.
    struct Level {
        quint32 left;
        bool keyed;
    };
    std::vector<Level> levels{{1, false}};
    while (!levels.empty()) {
        if (levels.back().left == 0) {
            levels.pop_back();
            continue;
        }
        --levels.back().left;
        if (levels.back().keyed) {
            QString key;
            in >> key;
        }
        const qint64 start = in.device()->pos();
        quint32 streamedType = 0;
        in >> streamedType;
        if (in.status() != QDataStream::Ok)
            return false;
        // From Qt 4.2 on a null flag follows the type.
        if (in.version() >= QDataStream::Qt_4_2) {
            qint8 isNull = 0;
            in >> isNull;
        }
        // Qt 5 streams mark a type by name with 1024, Qt 6 streams with 65536.
        int type = qt4 ? currentTypeId(streamedType)
                       : ((streamedType == 1024 || streamedType == quint32(QMetaType::User)) ? int(QMetaType::User)
                                                                                             : int(streamedType));
        bool named = false;
        if (type == QMetaType::User) {
            QByteArray name;
            in >> name;
            if (in.status() != QDataStream::Ok)
                return false;
            type = QMetaType::fromName(name).id();
            named = true;
        }
        Level next{0, false};
        switch (type) {
        case QMetaType::QVariantList:
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            in >> next.left;
            next.keyed = type != QMetaType::QVariantList;
            break;
        case QMetaType::QVariant:
            next.left = 1;
            break;
        case QMetaType::QVariantPair:
            next.left = 2;
            break;
        default: {
            // No setting holds a picture, font, palette or widgets type: decoding one could build a picture of any
            // size, and without a GUI application it ends the process. Every numbering has its core types below 64
            // (Qt 4's are mapped to Qt 5's above), and a Qt 5 stream's number past 1023 is read as Qt 6's: any
            // other number is refused. A type by name carries this process's number: the program's own registered
            // types (the action lists) are settings and are read, built-in GUI types named so are refused.
            if (named ? (type >= int(QMetaType::FirstGuiType) && type < int(QMetaType::User)) : type >= 64)
                return false;
            // A value that holds no variant: decode it to step past it.
            in.device()->seek(start);
            QVariant leaf;
            in >> leaf;
            if (in.status() != QDataStream::Ok)
                return false;
            continue;
        }
        }
        if (in.status() != QDataStream::Ok)
            return false;
        if (int(levels.size()) > maxDepth)
            return false;
        levels.push_back(next);
    }
    return true;
}

int dropTooDeepIniVariants(const QString& iniPath)
{
    const QFileInfo info(iniPath);
    if (!info.isFile() || info.size() > kMaxScannedIniBytes)
        return 0;
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    file.close();
    if (!text.contains("@Variant("))
        return 0;

    QList<QByteArray> lines = text.split('\n');
    int dropped = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || !line.contains("@Variant("))
            continue;
        const QStringList values = unescapedIniValues(line.mid(eq + 1).trimmed());
        bool deep = false;
        for (const QString& v : values)
            deep = deep || valueTooDeep(v);
        if (!deep)
            continue;
        GLIM_ERROR(lcSettings) << "value nested too deeply or unreadable, default used:" << iniPath
                               << QString::fromUtf8(line.left(eq).trimmed().left(200));
        lines.removeAt(i--);
        ++dropped;
    }
    if (dropped == 0)
        return 0;
    QSaveFile out(iniPath);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(lines.join('\n'));
        if (!out.commit())
            GLIM_ERROR(lcSettings) << "could not rewrite" << iniPath;
    }
    return dropped;
}

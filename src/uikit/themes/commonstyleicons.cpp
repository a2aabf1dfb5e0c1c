#include "uikit/themes/commonstyleicons.h"

#include "uikit/themes/builtinpng.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The common style's file and folder icons, read as PNG by name and only in the sizes asked for. The base style adds
// the same files without a format and reads every size at once; Qt then asks every image plug-in about the format,
// loading them all (a few milliseconds at start-up, paid by the first file icon).
class CommonStylePngEngine : public QIconEngine {
public:
    CommonStylePngEngine(QString closed, QString open, bool allSizes)
        : m_closed(std::move(closed)), m_open(std::move(open)), m_sizes(allSizes ? 3 : 1),
          m_hasFiles(QFile::exists(fileName(m_closed, kSizes[0])))
    {
    }

    // False when the resources are not where this Qt keeps them.
    bool hasFiles() const { return m_hasFiles; }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({bestSide(size), size.width(), size.height()});
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = bestSide(size);
        const bool open = state == QIcon::On && !m_open.isEmpty();
        QPixmap pm = scaledPixmap(side, open, size);
        if (pm.isNull())
            return pm;
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        const QSize shown = pm.deviceIndependentSize().toSize();
        QRect target(QPoint(), shown);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, pm);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (state == QIcon::Off || !m_open.isEmpty()) {
            for (qsizetype i = 0; i < m_sizes; ++i)
                sizes << QSize(kSizes[i], kSizes[i]);
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new CommonStylePngEngine(*this); }
    QString key() const override { return QStringLiteral("glim.commonstyle"); }
    bool isNull() override { return !hasFiles(); }

private:
    static constexpr int kSizes[] = {16, 32, 128};

    static QString fileName(const QString& name, int side)
    {
        return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(side);
    }

    // The file's picture, scaled down to fit the size asked for. A listing paints the same icon at the same size in
    // every row, so the last few sizes are kept.
    QPixmap scaledPixmap(int side, bool open, const QSize& size)
    {
        const ScaledKey key{side, open, size};
        const auto it =
            std::find_if(m_scaled.cbegin(), m_scaled.cend(), [&](const auto& entry) { return entry.first == key; });
        if (it != m_scaled.cend())
            return it->second;
        const QString file = fileName(open ? m_open : m_closed, side);
        QPixmap pm = m_cache.value(file);
        if (pm.isNull()) {
            pm = QPixmap::fromImage(readBuiltInPng(file));
            if (pm.isNull())
                return pm;
            m_cache.insert(file, pm);
        }
        if (pm.width() > size.width() || pm.height() > size.height())
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (m_scaled.size() >= kMaxScaled)
            m_scaled.erase(m_scaled.begin());
        m_scaled.emplace_back(key, pm);
        return pm;
    }

    // The smallest file at least as large as asked, else the largest.
    int bestSide(const QSize& size) const
    {
        const int want = std::max(size.width(), size.height());
        for (qsizetype i = 0; i < m_sizes; ++i) {
            if (kSizes[i] >= want)
                return kSizes[i];
        }
        return kSizes[m_sizes - 1];
    }

    QString m_closed;
    QString m_open;
    qsizetype m_sizes; // how many of kSizes the style has for this icon
    bool m_hasFiles;
    QHash<QString, QPixmap> m_cache;
    struct ScaledKey {
        int side;
        bool open;
        QSize size;
        friend bool operator==(const ScaledKey&, const ScaledKey&) = default;
    };
    static constexpr size_t kMaxScaled = 8;
    std::vector<std::pair<ScaledKey, QPixmap>> m_scaled; // the last sizes asked for, oldest first
};

} // namespace

QIcon commonStylePngIcon(const char* closedName, const char* openName, bool allSizes)
{
    auto engine = std::make_unique<CommonStylePngEngine>(
        QString::fromLatin1(closedName), openName ? QString::fromLatin1(openName) : QString(), allSizes);
    if (!engine->hasFiles())
        return {};
    return QIcon(engine.release());
}

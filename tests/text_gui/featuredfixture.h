// A small stand-in for the featured text panel in the widget tests: sidebar, viewport and (on demand) minimap in a
// row, wired the way the panel wires them, over a text given directly instead of a file.
#pragma once

#include "uikit/themes/apptheme.h"
#include "viewers/text/FeaturedView/featuredminimapwidget.h"
#include "viewers/text/FeaturedView/featuredsidebar.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "syntax/theme.h"
#include "viewers/text/textviewpanelbase.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace featured {

// The icon font of the fold markers, as the application registers it at start; false when it is missing.
inline bool loadIconFont()
{
    static const bool loaded = QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0;
    return loaded;
}

// Blocks: 0 include, 2 main(), 3 "{" .. 11 "}" (the function), 4 for .. 9 (loop), 5 if .. 7 (branch).
inline QString cppSnippet()
{
    return QStringLiteral("#include <vector>\n"
                          "\n"
                          "int main()\n"
                          "{\n"
                          "    for (int i = 0; i < 3; ++i) {\n"
                          "        if (i > 1) {\n"
                          "            call(i, \"two  words\");\n"
                          "        }\n"
                          "\t\tstep(i);\n"
                          "    }\n"
                          "    return 0;\n"
                          "}\n"
                          "// the end");
}

class Panel : public TextViewPanelBase {
public:
    explicit Panel(QWidget* parent = nullptr) : TextViewPanelBase(parent)
    {
        loadIconFont();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar = new FeaturedSidebar(this);
        view = new FeaturedViewport(this);
        row->addWidget(sidebar);
        row->addWidget(view, 1);
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(14);
        view->setFont(f);
        view->init();
        connect(view, &QPlainTextEdit::updateRequest, this, [this] { feedSidebar(); });
        connect(view, &FeaturedViewport::sigDocFoldableChanged, this, [this] {
            sidebar->setFoldEnabled(view->isDocFoldable());
            sidebar->updateWidth();
        });
        connect(view, &QPlainTextEdit::blockCountChanged, sidebar, &TextSidebarBase::updateWidth);
        connect(sidebar, &FeaturedSidebar::sigMarkerClicked, view, &FeaturedViewport::toggleFold);
        connect(sidebar, &FeaturedSidebar::sigLnClicked, view, &FeaturedViewport::selectBlock);
        connect(sidebar, &TextSidebarBase::sigScrollVertial, view->verticalScrollBar(), &QScrollBar::triggerAction);
    }

    qint64 lineCount() const override { return view->blockCount(); }
    qint64 charCount() const override { return view->document()->characterCount(); }
    QWidget* viewport() override { return view; }

    // The text as the panel ends up with it: syntax for the file name, theme, then the text.
    void show(const QString& text, const QString& fileName, int theme = 0)
    {
        view->setSyntaxForFile(fileName);
        applyTheme(theme);
        view->setPlainText(text);
        sidebar->updateWidth();
        feedSidebar();
    }

    void applyTheme(int theme)
    {
        setTheme(theme);
        view->updateTheme(theme, QString());
        const KSyntaxHighlighting::Theme t = view->theme();
        using T = KSyntaxHighlighting::Theme;
        sidebar->setColors(QColor::fromRgba(t.editorColor(T::CurrentLineNumber)),
                           QColor::fromRgba(t.editorColor(T::LineNumbers)),
                           QColor::fromRgba(t.editorColor(T::IconBorder)));
        if (minimap)
            styleMinimap();
    }

    FeaturedMinimapWidget* addMinimap(double scale = 1.0)
    {
        minimap = new FeaturedMinimapWidget(view, 1.0, scale, this);
        static_cast<QHBoxLayout*>(layout())->addWidget(minimap);
        minimap->show();
        styleMinimap();
        minimap->scheduleRefresh();
        return minimap;
    }

    void feedSidebar()
    {
        QMap<QTextBlock, QRectF> geometries = view->visibleBlockGeometries();
        QMap<QTextBlock, bool> folds;
        for (auto it = geometries.cbegin(); it != geometries.cend(); ++it) {
            if (view->isFoldable(it.key()))
                folds.insert(it.key(), view->isFolded(it.key()));
        }
        sidebar->setPaintData(std::move(geometries), std::move(folds), view->textCursor().blockNumber());
    }

    QTextBlock block(int n) const { return view->document()->findBlockByNumber(n); }

    FeaturedSidebar* sidebar = nullptr;
    FeaturedViewport* view = nullptr;
    FeaturedMinimapWidget* minimap = nullptr;

protected:
    void initUI() override {}
    void onFileMapped() override {}

private:
    void styleMinimap()
    {
        const KSyntaxHighlighting::Theme t = view->theme();
        using T = KSyntaxHighlighting::Theme;
        minimap->setAppearance(sidebar->width(), 1.0, theme() != 0, QColor::fromRgba(t.textColor(T::Normal)),
                               QColor::fromRgba(t.editorColor(T::BackgroundColor)),
                               QColor::fromRgba(t.editorColor(T::CurrentLine)));
    }
};

// A panel of the given size showing the text under the file name, exposed on screen; null when it never was.
inline std::unique_ptr<Panel> showPanel(const QString& text, const QString& name, QSize size, bool withMinimap = false)
{
    auto p = std::make_unique<Panel>();
    p->resize(size);
    p->show(text, name);
    if (withMinimap)
        p->addMinimap();
    p->QWidget::show();
    if (!QTest::qWaitForWindowExposed(p.get()))
        return nullptr;
    return p;
}

// Numbers of the blocks that are not folded away.
inline QList<int> visibleBlockNumbers(const QTextDocument* doc)
{
    QList<int> out;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.isVisible())
            out.append(b.blockNumber());
    }
    return out;
}

inline QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace featured

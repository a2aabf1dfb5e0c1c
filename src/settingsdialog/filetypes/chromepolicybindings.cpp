// The Types page's chrome policy editors: placed once, then shown, hidden and scaled with the page.
#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"

namespace {

int px(double v)
{
    return int(v);
}

const char* const kChromeGroups[] = {"PDF",     "Media", "Image",        "Folder",
                                     "WebView", "Text",  "SystemViewer", "UnknownViewer"};

} // namespace

ChromePolicyBindings::ChromePolicyBindings(Ui_SettingsWndFileType* ui) : ui(ui) {}

void ChromePolicyBindings::build(double dpr)
{
    QWidget* anchors[8] = {ui->widget_pdf, ui->widget_media, ui->widget_pic, ui->widget_dir,
                           ui->widget_web, ui->widget_text,  ui->widget_sys, ui->widget_unknown};
    for (int i = 0; i < 8; ++i) {
        QWidget* anchor = anchors[i];
        QWidget* parent = anchor->parentWidget();
        auto* box = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
        const int index = box ? box->indexOf(anchor) : -1;
        if (index < 0)
            continue;
        const QString group = QString::fromLatin1(kChromeGroups[i]);
        auto* separator = new QFrame(parent);
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        if (group == QLatin1String("UnknownViewer"))
            separator->hide();
        box->insertWidget(index + 1, separator);
        auto* container = new QWidget(parent);
        auto* column = new QVBoxLayout(container);
        column->setContentsMargins(0, int(8 * dpr), 0, int(8 * dpr));
        auto* editor = new PreviewChromePolicyWgt(container);
        editor->updateDPR(dpr);
        column->addWidget(editor);
        box->insertWidget(index + 2, container);
        const QString visibilityKey = group + QStringLiteral("/title_ctrl_visibility");
        m_bindings.insert(visibilityKey, {separator, container, editor, visibilityKey,
                                          group + QStringLiteral("/window_size")});
    }
}

void ChromePolicyBindings::setVisible(bool visible)
{
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it->separator)
            it->separator->setVisible(visible && it.key() != QLatin1String("UnknownViewer/title_ctrl_visibility"));
        if (it->container)
            it->container->setVisible(visible);
    }
}

void ChromePolicyBindings::updateDPR(double r)
{
    for (const ChromePolicyBinding& b : std::as_const(m_bindings)) {
        if (b.container && b.container->layout())
            b.container->layout()->setContentsMargins(0, px(8 * r), 0, px(8 * r));
        if (b.editor)
            b.editor->updateDPR(r);
    }
}

/*
 * Builds a form of five labelled combo boxes for the chrome choice, the size mode and three
 * ratios. Loading goes through the two setters, which store the value as the baseline and hold
 * m_updating so that the combo handlers stay silent. A user's change runs a handler, which stores
 * the chosen ratio in its m_remembered field and emits the resulting policy. Reading back goes
 * from the combos' item data, and the edited checks compare that with the baseline. Ratios are
 * handled as whole percents, so both sides are rounded the same way.
 */
#include "settingsdialog/filetypes/previewchromepolicywgt.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The tolerance is far below the 0.01 step between rounded ratios, so 0.80 and 0.81 stay distinct
// while two slightly different doubles for 0.8 match.
bool ratioEquals(double a, double b)
{
    return std::abs(a - b) < 0.0001;
}

} // namespace

// The list must stay in descending order: fillRatioCombo places a custom value before the first
// preset smaller than it.
const QList<double>& PreviewChromePolicyWgt::ratioPresets()
{
    static const QList<double> presets = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3};
    return presets;
}

// Rounds to a whole percent: 0.856 gives 85.6, then 86, then 0.86.
double PreviewChromePolicyWgt::roundRatio(double value)
{
    return qRound(value * 100) / 100.0;
}

// Only the ratios that the mode uses are compared, so two Auto policies are equal whatever ratios
// they carry.
bool PreviewChromePolicyWgt::sizePoliciesEqual(const preview_window::WindowSizePolicy& a,
                                               const preview_window::WindowSizePolicy& b)
{
    if (a.mode != b.mode)
        return false;
    if (a.mode == preview_window::AutoMaxLimit)
        return qFuzzyCompare(a.maxRatio, b.maxRatio);
    if (a.mode == preview_window::Fixed)
        return qFuzzyCompare(a.widthRatio, b.widthRatio) && qFuzzyCompare(a.heightRatio, b.heightRatio);
    return true;
}

PreviewChromePolicyWgt::PreviewChromePolicyWgt(QWidget* parent) : QWidget(parent)
{
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setHorizontalSpacing(qRound(16 * m_dpr));
    m_form->setVerticalSpacing(qRound(12 * m_dpr));

    // The row number indexes m_labels and must equal the row's place in the form, because
    // updateSizeRows addresses rows by number. The calls below therefore run from 0 to 4 in order.
    auto addRow = [this](int row, const char* label, const char* name) {
        m_labels[row] = new QLabel(tr(label), this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        m_form->addRow(m_labels[row], combo);
        return combo;
    };
    m_chrome = addRow(0, "Title bar & Control bar:", "combo_chrome_visibility");
    // Item data carries the enum number, so look-ups and read-back don't depend on the translated
    // text. The items go in before the connects, as the first item added becomes current and would
    // emit.
    m_chrome->addItem(tr("Constant"), int(Constant));
    m_chrome->addItem(tr("Dynamic"), int(Dynamic));
    m_mode = addRow(1, "Default window size:", "combo_window_size_mode");
    m_mode->addItem(tr("Auto"), int(Auto));
    m_mode->addItem(tr("Auto (with max limit)"), int(AutoWithMaxLimit));
    m_mode->addItem(tr("Fixed"), int(Fixed));
    m_maxRatio = addRow(2, "Max ratio:", "combo_window_size_max_ratio");
    m_width = addRow(3, "Width:", "combo_window_size_width");
    m_height = addRow(4, "Height:", "combo_window_size_height");
    fillRatioCombo(m_maxRatio, m_rememberedMax);
    fillRatioCombo(m_width, m_rememberedWidth);
    fillRatioCombo(m_height, m_rememberedHeight);
    updateSizeRows();

    connect(m_chrome, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            emit chromeEdited(chromeVisibility());
    });
    // The ratio combos are refilled from the remembered values, so a ratio picked earlier comes
    // back when the user returns to its mode. This also runs while a policy is loaded, where
    // emitSize stays quiet.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        const int mode = currentMode();
        if (mode == Fixed) {
            fillRatioCombo(m_width, m_rememberedWidth);
            fillRatioCombo(m_height, m_rememberedHeight);
        } else if (mode == AutoWithMaxLimit) {
            fillRatioCombo(m_maxRatio, m_rememberedMax);
        }
        updateSizeRows();
        emitSize();
    });
    connect(m_maxRatio, &QComboBox::currentIndexChanged, this, [this] {
        m_rememberedMax = m_maxRatio->currentData().toDouble();
        emitSize();
    });
    connect(m_width, &QComboBox::currentIndexChanged, this, [this] {
        m_rememberedWidth = m_width->currentData().toDouble();
        emitSize();
    });
    connect(m_height, &QComboBox::currentIndexChanged, this, [this] {
        m_rememberedHeight = m_height->currentData().toDouble();
        emitSize();
    });
    updateDPR(1.0);
}

void PreviewChromePolicyWgt::emitSize()
{
    if (!m_updating)
        emit windowSizeEdited(windowSizePolicy());
}

void PreviewChromePolicyWgt::fillRatioCombo(QComboBox* combo, double value)
{
    // Without the blocker, clearing and refilling would run the ratio handlers and overwrite the
    // remembered value with 0 and then with the first preset.
    const QSignalBlocker blocker(combo);
    combo->clear();
    const double v = roundRatio(value);
    bool isPreset = false;
    for (double p : ratioPresets())
        isPreset = isPreset || ratioEquals(v, p);
    // A custom value outside 1% to 99% gets no entry, and the combo stays on its first preset.
    const bool inRange = v >= 0.01 && v <= 0.99;
    bool inserted = false;
    auto add = [combo](double x) { combo->addItem(QStringLiteral("%1%").arg(qRound(x * 100)), x); };
    for (double p : ratioPresets()) {
        // Keeps the descending order: 0.75 is not above 0.9 or 0.8 but is above 0.7, so 75% lands
        // between 80% and 70%.
        if (!isPreset && inRange && !inserted && v > p) {
            add(v);
            inserted = true;
        }
        add(p);
    }
    // A value below the last preset, such as 0.25, is appended here.
    if (!isPreset && inRange && !inserted)
        add(v);
    for (int i = 0; i < combo->count(); ++i) {
        if (ratioEquals(combo->itemData(i).toDouble(), v)) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

int PreviewChromePolicyWgt::currentMode() const
{
    return m_mode ? m_mode->currentData().toInt() : int(Auto);
}

void PreviewChromePolicyWgt::updateSizeRows()
{
    const int mode = currentMode();
    const bool rows[3] = {mode == AutoWithMaxLimit, mode == Fixed, mode == Fixed};
    QComboBox* combos[3] = {m_maxRatio, m_width, m_height};
    for (int i = 0; i < 3; ++i) {
        // The ratio rows start at form row 2, hence the offset: i = 0 is the max ratio, 1 the
        // width and 2 the height.
        m_labels[i + 2]->setVisible(rows[i]);
        combos[i]->setVisible(rows[i]);
        m_form->setRowVisible(i + 2, rows[i]);
    }
}

// Sizes are computed from the base numbers, not from the current ones, so repeated calls don't add
// up. At 1.5 the font is 18 pixels and a combo at most 300 wide.
void PreviewChromePolicyWgt::updateDPR(double ratio)
{
    m_dpr = ratio;
    QFont f = QApplication::font();
    f.setPixelSize(qRound(12 * ratio));
    setFont(f);
    QComboBox* combos[5] = {m_chrome, m_mode, m_maxRatio, m_width, m_height};
    for (int i = 0; i < 5; ++i) {
        m_labels[i]->setFont(f);
        combos[i]->setFont(f);
        combos[i]->setMaximumWidth(qRound(200 * ratio));
    }
    m_form->setHorizontalSpacing(qRound(16 * ratio));
    m_form->setVerticalSpacing(qRound(12 * ratio));
}

void PreviewChromePolicyWgt::setChromeVisibility(preview_window::ChromeVisibility value)
{
    m_loadedChrome = value;
    m_updating = true;
    // A value without an item leaves the selection alone, though it is already stored as the
    // baseline.
    const int index = m_chrome->findData(int(value));
    if (index >= 0)
        m_chrome->setCurrentIndex(index);
    m_updating = false;
}

preview_window::ChromeVisibility PreviewChromePolicyWgt::chromeVisibility() const
{
    return preview_window::ChromeVisibility(m_chrome ? m_chrome->currentData().toInt() : int(Constant));
}

void PreviewChromePolicyWgt::setWindowSizePolicy(const preview_window::WindowSizePolicy& policy)
{
    preview_window::WindowSizePolicy p = policy;
    // Rounding comes before the baseline is stored. A loaded 0.333 becomes 0.33 on both sides, so
    // it doesn't count as edited merely by being shown.
    if (p.mode == preview_window::Fixed) {
        p.widthRatio = roundRatio(p.widthRatio);
        p.heightRatio = roundRatio(p.heightRatio);
    } else if (p.mode == preview_window::AutoMaxLimit) {
        p.maxRatio = roundRatio(p.maxRatio);
    }
    m_loadedSize = p;
    m_updating = true;
    // The remembered ratios must be set before the mode changes, since the mode handler refills
    // the combos from them.
    if (p.mode == preview_window::Fixed) {
        m_rememberedWidth = p.widthRatio;
        m_rememberedHeight = p.heightRatio;
    } else if (p.mode == preview_window::AutoMaxLimit) {
        m_rememberedMax = p.maxRatio;
    }
    const int index = m_mode->findData(p.mode);
    if (index >= 0)
        m_mode->setCurrentIndex(index);
    // Needed even after the mode change above: if the mode stays the same, no signal fires and the
    // handler doesn't refill anything.
    fillRatioCombo(m_maxRatio, m_rememberedMax);
    fillRatioCombo(m_width, m_rememberedWidth);
    fillRatioCombo(m_height, m_rememberedHeight);
    updateSizeRows();
    m_updating = false;
}

preview_window::WindowSizePolicy PreviewChromePolicyWgt::windowSizePolicy() const
{
    preview_window::WindowSizePolicy p;
    // The cast needs this class's SizeMode and the one in preview_window to number the modes
    // alike. Ratios that the mode doesn't use keep the policy's defaults.
    p.mode = preview_window::SizeMode(currentMode());
    if (p.mode == preview_window::Fixed) {
        p.widthRatio = m_width ? m_width->currentData().toDouble() : m_rememberedWidth;
        p.heightRatio = m_height ? m_height->currentData().toDouble() : m_rememberedHeight;
    } else if (p.mode == preview_window::AutoMaxLimit) {
        p.maxRatio = m_maxRatio ? m_maxRatio->currentData().toDouble() : m_rememberedMax;
    }
    return p;
}

bool PreviewChromePolicyWgt::isChromeEdited() const
{
    return chromeVisibility() != m_loadedChrome;
}

bool PreviewChromePolicyWgt::isWindowSizeEdited() const
{
    return !sizePoliciesEqual(windowSizePolicy(), m_loadedSize);
}

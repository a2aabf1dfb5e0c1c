// The about dialog's two small shows: a colour fade on the links and the logo's flight around the dialog.
#include "ui_aboutdlg.h"
#include "windows/aboutdlg.h"

#include "uikit/themes/apptheme.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

// Fades from the colour on show, not from the resting one, so a cursor that leaves halfway turns
// the fade round without a jump.
void AboutDlg::animateLinkHover(QLabel* label, bool entering)
{
    if (!label)
        return;
    if (auto* running = label->findChild<QVariantAnimation*>()) {
        // stop() only schedules the deletion that DeleteWhenStopped asks for. Deleting here
        // removes the child at once, so two fades never write the same label's palette.
        running->stop();
        delete running;
    }
    QFont f = label->font();
    f.setUnderline(entering);
    label->setFont(f);
    const QColor from = label->palette().color(QPalette::WindowText);
    const int theme = app_theme::currentTheme();
    const bool version = label == ui->label_head_text_sub;
    const QColor to = app_theme::getColorForTheme(version ? (entering ? 11 : 10) : (entering ? 10 : 3), theme);
    auto* fade = new QVariantAnimation(label);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(150);
    connect(fade, &QVariantAnimation::valueChanged, label, [label](const QVariant& value) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, value.value<QColor>());
        label->setPalette(pal);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Flies a copy of the logo in a window of its own, which the dialog's edges can't clip, along four
// legs of 700 ms, 2.8 seconds in all. Further clicks do nothing until the last leg sets logoIdle
// again.
void AboutDlg::playLogoAnimation()
{
    QWidget* f = frame();
    if (!logoIdle || !f)
        return;
    logoIdle = false;
    ui->label_me_support->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ui->label_head->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const QPixmap saved = ui->label_head->pixmap();
    // A clear pixmap of the same size keeps the label's size hint, so the layout doesn't close up
    // while the logo is away.
    QPixmap empty(saved.size());
    empty.fill(Qt::transparent);

    auto* floating = new QLabel(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    floating->setAttribute(Qt::WA_TranslucentBackground);
    floating->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QObject::destroyed, floating, &QObject::deleteLater);
    floating->setPixmap(saved);
    floating->resize(ui->label_head->size());
    const QPoint home = ui->label_head->mapToGlobal(QPoint(0, 0));
    floating->move(home);
    floating->show();
    floating->clearFocus();
    ui->label_head->setPixmap(empty);

    const int half = ui->label_head->height() / 2;
    const int x0 = ui->label_head->mapTo(f, QPoint(0, 0)).x();
    const int w = floating->width();
    // With the label at (400, 200) on the screen, 150 by 150 and 50 from the frame's left edge, a
    // is (200, 275), just outside that edge; b is (400, 500), two heights below home; c lies just
    // outside the right edge.
    const QPoint a(home.x() - x0 - w, home.y() + half);
    const QPoint b(home.x(), home.y() + 4 * half);
    const QPoint c(f->x() + f->width(), home.y() + half);
    auto* group = new QSequentialAnimationGroup;
    QPropertyAnimation* legs[4];
    const QPoint ends[4] = {a, b, c, home};
    for (int i = 0; i < 4; ++i) {
        legs[i] = new QPropertyAnimation(floating, "pos", group);
        // No start value is set, so each leg begins where the one before left the label.
        legs[i]->setEndValue(ends[i]);
        legs[i]->setDuration(700);
        legs[i]->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(legs[i]);
    }
    QPointer<QLabel> weak(floating);
    connect(legs[0], &QAbstractAnimation::finished, this, [this, weak] {
        if (QWidget* fr = frame()) {
            // The logo is now left of the frame; raising the frame lets the next two legs pass
            // behind it.
            fr->activateWindow();
            fr->raise();
        }
        if (weak)
            weak->clearFocus();
    });
    connect(legs[2], &QAbstractAnimation::finished, this, [weak] {
        if (!weak)
            return;
        // Past the right edge, the logo goes on top for the way home. setWindowFlags() hides the
        // widget, hence the show() after it.
        weak->setWindowFlags(weak->windowFlags() | Qt::WindowStaysOnTopHint);
        weak->show();
    });
    connect(legs[3], &QAbstractAnimation::finished, this, [this, weak, saved] {
        ui->label_head->setPixmap(saved);
        ui->label_me_support->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        ui->label_head->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        logoIdle = true;
        if (weak)
            weak->deleteLater();
    });
    // Not parented to the dialog: a flight in progress when the dialog goes keeps running harmlessly on the
    // floating label, whose handlers above are all bound to the dialog and die with it.
    connect(this, &QObject::destroyed, group, [group] { group->stop(); });
    // The group has no parent; this policy is what deletes it together with its legs.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

#include "AboutWindow.h"

#include <algorithm>
#include <string>

#include "Controls.h"
#include "ui_AboutWindow.h"
#include "vantrel/app/texts.h"

namespace vantrel {

namespace {

// Grows `label` downwards until its laid-out text fits; returns by how much.
int growToFit(QLabel* label)
{
    const int extra = std::max(0, label->heightForWidth(label->width()) - label->height());
    label->resize(label->width(), label->height() + extra);
    return extra;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::AboutWindow>())
{
    // "确定" accepts; the close box and Esc reject. Either way the window ends.
    ui_->setupUi(this);
    const std::u16string version = app::versionLabel();
    controlOf<QLabel>(*this, app::Control::VersionLabel)
        ->setText(QString::fromUtf16(version.data(), static_cast<qsizetype>(version.size())));

    // The layout fits the faces with 15 px lines. Taller ones (WenQuanYi Zen
    // Hei, Noto CJK) would cut the texts, so each label grows just enough: the
    // three short ones into the space left below them, the notice at the
    // bottom together with its panel and the window.
    for (const app::Control label : {app::Control::NameLabel, app::Control::VersionLabel, app::Control::AuthorLabel})
        growToFit(controlOf<QLabel>(*this, label));
    if (const int extra = growToFit(controlOf<QLabel>(*this, app::Control::Notice)); extra > 0) {
        auto* panel = controlOf<QLabel>(*this, app::Control::NoticePanel);
        panel->resize(panel->width(), panel->height() + extra);
        setFixedSize(width(), height() + extra);
    }
}

AboutWindow::~AboutWindow() = default;

}  // namespace vantrel

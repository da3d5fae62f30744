#include "AboutWindow.h"

#include "ui_AboutWindow.h"

namespace vantrel {

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::AboutWindow>())
{
    // "确定" accepts; the close box and Esc reject. Either way the window ends.
    ui_->setupUi(this);
}

AboutWindow::~AboutWindow() = default;

}  // namespace vantrel

// The modal About window: the program's name, a picture and a usage notice.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutWindow;
}

namespace vantrel {

class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

private:
    std::unique_ptr<Ui::AboutWindow> ui_;
};

}  // namespace vantrel

// The main window: an input box, an output box and the command buttons, in
// Qt. The commands themselves are the shared ones (vantrel/app/commands.h);
// this window only gives them its boxes, message boxes and clipboard.
#pragma once

#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStringView>
#include <QWidget>

#include <memory>

#include "vantrel/app/commands.h"
#include "vantrel/app/texts.h"
#include "vantrel/app/window_port.h"

namespace Ui {
class MainWindow;
}

namespace vantrel {

class TextBox;

// What the input box holds at start, as Qt's strings.
inline constexpr QStringView INPUT_PROMPT{app::INPUT_PROMPT.data(), static_cast<qsizetype>(app::INPUT_PROMPT.size())};

class MainWindow : public QWidget, private app::WindowPort {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Links from the command line or from another start (app::Commands::handLinks):
    // shown and read once no message box or About is open, and the window
    // brought to the front.
    void handLinks(const QString& links);
    // A later start's links were longer than the window takes: it says so.
    void handTooLong();

private:
    // app::WindowPort
    [[nodiscard]] std::size_t inputLength() const override;
    void readInput(const std::function<void(std::u16string_view)>& piece) const override;
    [[nodiscard]] bool inputHolds(std::u16string_view text) const override;
    void clearInput() override;
    void setInput(std::u16string_view text) override;
    void clearOutput() override;
    void showOutput(const app::ShownText& text) override;
    void tell(app::Icon icon, std::u16string_view message) override;
    void copyOutputToClipboard() override;
    void pasteClipboardIntoInput() override;
    void openInBrowser(std::u16string_view address) override;
    void showAbout() override;
    [[nodiscard]] bool isBusy() const override;
    void comeForward() override;
    void openHandedSoon() override;

    std::unique_ptr<Ui::MainWindow> ui_;
    TextBox* inputBox_ = nullptr;
    TextBox* outputBox_ = nullptr;
    app::Commands commands_{*this};
    bool settingText_ = false;  // a command, not the user, is changing a box
    // The clipboard's content when this window put it there; the clipboard
    // owns it, and it is gone once another content replaces it.
    QPointer<QMimeData> copied_;
};

}  // namespace vantrel

// The main window: an input box, an output box and the command buttons.
#pragma once

#include <QMessageBox>
#include <QMimeData>
#include <QStringView>
#include <QWidget>

#include <memory>

#include "GbkBridge.h"
#include "vantrel/reader.h"
#include "vantrel/text.h"

namespace Ui {
class MainWindow;
}

namespace vantrel {

// What the input box holds at start; a click into the box clears it.
inline constexpr QStringView INPUT_PROMPT = u"请输入Http://,Ftp://,Thunder://或Flashget://开头的地址!";

// The community page, without its scheme.
inline constexpr QStringView WEBSITE_ADDRESS = u"mellowby.example/?u=2006";

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private:
    // One handler per control event.
    void makeThunderLink();   // 按钮1
    void readThunderLink();   // 按钮2
    void makeFlashgetLink();  // 按钮5
    void readFlashgetLink();  // 按钮6
    void copyOutput();        // 按钮3
    void pasteInput();        // 按钮4
    void openWebsite();       // 按钮8
    void showAbout();         // 按钮7
    void clearPrompt();       // left button pressed in 编辑框1

    // Reads the input box, refuses it with `emptyMessage` when empty, else
    // writes what `operation` makes of it into the output box.
    void convert(Text (*operation)(const Text&), const QString& emptyMessage);
    // The same for the two decoding commands: the input read as a link of
    // `format`; says `unreadMessage` when it holds no address.
    void convertLink(LinkFormat format, const QString& emptyMessage, const QString& unreadMessage);
    // The input box's content in GBK, read a block at a time.
    Text inputAsGbk();
    // Shows GBK bytes in the output box.
    void showGbk(Text text);
    void tell(QMessageBox::Icon icon, const QString& message);

    std::unique_ptr<Ui::MainWindow> ui_;
    GbkBridge gbk_;
    // The clipboard's content when this window put it there; the clipboard
    // owns it. Only compared with what the clipboard holds.
    const QMimeData* copied_ = nullptr;
};

}  // namespace vantrel

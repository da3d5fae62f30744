/*
 * Drives the main window through Qt Test as a user would. init() builds and shows a fresh window
 * for each test and finds the input and output boxes by object name; cleanup() destroys the window
 * and empties the process-wide clipboard. Buttons are found by object name and clicked directly.
 * answeringMessages and whileModal run a zero-interval timer during the click, so the message
 * boxes and the About window that the click opens in a nested event loop can be read and closed.
 * Data-driven rows pair a button name with input and expected output. The layout test runs every
 * command once, then checks each control against kControls.
 */
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "AboutWindow.h"
#include "GbkBridge.h"
#include "MainWindow.h"
#include "TextBox.h"
#include "vantrel/links.h"

using namespace vantrel;

namespace {

// What one message box showed. buttons counts its buttons, so 1 means a lone OK.
struct Message {
    QMessageBox::Icon icon;
    QString text;
    QString title;
    qsizetype buttons;
};

// Runs `action` and answers every message box it opens with OK, the way a
// user would; returns what the boxes said.
QList<Message> answeringMessages(const std::function<void()>& action)
{
    // The timer keeps firing inside the nested loop that a message box runs while action is
    // blocked on it. Each box is therefore recorded and answered in turn, and several boxes from
    // one action are all caught.
    QList<Message> seen;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.append({box->icon(), box->text(), box->windowTitle(), box->buttons().size()});
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    action();
    return seen;
}

// Runs `check` on the modal window that `action` opens, while it is open.
void whileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& check)
{
    // ran limits check to the first modal widget that the timer sees during action.
    bool ran = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && !ran) {
            ran = true;
            // The QPointer turns null if check's own work destroys the window, so the close below
            // never touches a deleted widget.
            const QPointer<QWidget> open(modal);
            check(modal);
            if (open)  // a failed check must not leave the test waiting
                open->close();
        }
    });
    poll.start();
    action();
    // Checked after action has returned, so a click that opens no modal window fails the test
    // instead of passing silently.
    QVERIFY2(ran, "no modal window opened");
}

// Collects the addresses handed to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Each URL that QDesktopServices hands over, in the order received.
    QList<QUrl> urls;

public slots:
    // setUrlHandler invokes a method by name with a QUrl, so this must stay a slot with this
    // signature.
    void open(const QUrl& url) { urls.append(url); }
};

// parent is an object name. A null caption means the control's text is not checked.
struct Control {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;
};

// Every control of the main window, in stacking order from the bottom up.
const Control kControls[] = {
    {"标签2", "MainWindow", {351, 6, 156, 252}, ""},
    {"标签1", "MainWindow", {6, 6, 342, 252}, ""},
    {"分组框1", "MainWindow", {15, 15, 323, 114}, "输入区"},
    {"编辑框1", "分组框1", {9, 19, 303, 86}, nullptr},
    {"分组框2", "MainWindow", {15, 132, 323, 114}, "输出区"},
    {"编辑框2", "分组框2", {9, 18, 303, 86}, nullptr},
    {"分组框3", "MainWindow", {360, 27, 138, 225}, ""},
    {"按钮1", "MainWindow", {369, 39, 120, 21}, "普通地址>>迅雷地址"},
    {"按钮2", "MainWindow", {369, 66, 120, 21}, "迅雷地址>>普通地址"},
    {"按钮5", "MainWindow", {369, 93, 120, 21}, "普通地址>>快车地址"},
    {"按钮6", "MainWindow", {369, 120, 120, 21}, "快车地址>>普通地址"},
    {"按钮3", "MainWindow", {369, 147, 120, 21}, "复制内容到剪贴板"},
    {"按钮4", "MainWindow", {369, 174, 120, 21}, "从剪贴板粘贴内容"},
    {"按钮8", "MainWindow", {369, 201, 120, 21}, "访问Mellowby社区"},
    {"按钮7", "MainWindow", {369, 228, 120, 21}, "关于本软件"},
    {"标签3", "MainWindow", {351, 6, 156, 24}, "操作区"},
};

// Reads the text property that matches the widget's type. Any other type yields an empty string.
QString captionOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithThePromptAndAnEmptyOutput();
    void conversions_data();
    void conversions();
    void emptyInputIsRefused_data();
    void emptyInputIsRefused();
    void unreadableLinkIsReported_data();
    void unreadableLinkIsReported();
    void copyPutsTheOutputOnTheClipboard_data();
    void copyPutsTheOutputOnTheClipboard();
    void pasteReplacesTheInput_data();
    void pasteReplacesTheInput();
    void promptClearsOnAMousePressOnly();
    void aboutWindowIsModalAndOpensAfresh_data();
    void aboutWindowIsModalAndOpensAfresh();
    void websiteButtonOpensTheCommunityPage();
    void controlsKeepTheirPlaces();
    void largeTextsArriveWhole();

private:
    // Searches the whole widget tree, so it also finds buttons inside group boxes.
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QString::fromUtf8(name)); }
    // Clicks through the window system, where a modal window can block it.
    void clickAsUser(QWidget* w) const
    {
        // The point is the widget's centre, mapped into the main window's coordinates, because the
        // event goes to the main window's QWindow.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window.get(), w->rect().center()));
    }
    void clickAndAnswer(const char* name)
    {
        // For commands that report exactly once, whatever their outcome.
        QVERIFY(answeringMessages([&] { button(name)->click(); }).size() == 1);
    }

    // Rebuilt for every test, so no prompt state or About window carries over from one test to the
    // next.
    std::unique_ptr<MainWindow> window;
    TextBox* input = nullptr;
    TextBox* output = nullptr;
};

void MainWindowTest::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    input = window->findChild<TextBox*>(u"编辑框1"_qs);
    output = window->findChild<TextBox*>(u"编辑框2"_qs);
    // Every test touches both boxes, so a missing one stops the test here.
    QVERIFY(input && output);
}

void MainWindowTest::cleanup()
{
    window.reset();
    // The clipboard outlives the window, so it is emptied to keep one test's text out of the next.
    QApplication::clipboard()->clear();
}

void MainWindowTest::startsWithThePromptAndAnEmptyOutput()
{
    QCOMPARE(input->text(), INPUT_PROMPT);
    QCOMPARE(output->text(), QString());
    QCOMPARE(window->windowTitle(), u"VantrelV2.0 byKorsa"_qs);
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(!output->isReadOnly());
}

void MainWindowTest::conversions_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    // Buttons 1 and 2 make and read the first link format, and buttons 5 and 6 the second. Each
    // reference link appears as both an output and an input.
    const QString thunder = u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    const QString flashget = u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd"_qs;
    QTest::newRow("to thunder") << QByteArray("按钮1") << u"http://srv/f.zip"_qs << thunder;
    QTest::newRow("from thunder") << QByteArray("按钮2") << thunder << u"http://srv/f.zip"_qs;
    QTest::newRow("to flashget") << QByteArray("按钮5") << u"http://srv/f.zip"_qs << flashget;
    QTest::newRow("from flashget") << QByteArray("按钮6") << flashget << u"http://srv/f.zip"_qs;

    // The link carries exactly the address's GBK bytes.
    const Text chinese("http://srv/\xCF\xC2\xD4\xD8/\xD6\xD0\xCE\xC4.txt");
    // The expected link is built from the GBK bytes by the library itself, so this row fails if
    // the window encodes the address any other way.
    const QString chineseLink = QString::fromLatin1(toThunderLink(chinese).c_str());
    QTest::newRow("chinese to thunder") << QByteArray("按钮1") << u"http://srv/下载/中文.txt"_qs << chineseLink;
    QTest::newRow("chinese from thunder") << QByteArray("按钮2") << chineseLink << u"http://srv/下载/中文.txt"_qs;

    GbkBridge gbk;
    // The prompt is not treated as empty: it is converted through the same GBK round trip as typed
    // text.
    QTest::newRow("the prompt is converted like any text")
        << QByteArray("按钮1") << INPUT_PROMPT.toString()
        << gbk.toQString(toThunderLink(gbk.toText(INPUT_PROMPT)));
    QTest::newRow("blanks are converted") << QByteArray("按钮5") << u"  "_qs
                                          << QString::fromLatin1(toFlashgetLink("  ").c_str());
    QTest::newRow("garbage shows as replacement characters")
        << QByteArray("按钮2") << u"thunder://QUGBMIEwWlo="_qs << u"\uFFFD0\uFFFD0"_qs;

    // Where the exact reading loses the address, the reader's stands in.
    QTest::newRow("lower-case flashget") << QByteArray("按钮6") << u"flashget://"_qs + flashget.mid(11)
                                         << u"http://srv/f.zip"_qs;
    QTest::newRow("qqdl link") << QByteArray("按钮2") << u"qqdl://aHR0cDovL3Nydi9mLnppcA=="_qs << u"http://srv/f.zip"_qs;
    QTest::newRow("stray slash") << QByteArray("按钮2") << thunder + u'/' << u"http://srv/f.zip"_qs;
    // UTF-8 bytes would show garbled as GBK (涓枃 for 中文).
    QTest::newRow("utf-8 address") << QByteArray("按钮2") << u"thunder://QUFodHRwOi8vc3J2L+S4reaWhy56aXBaWg=="_qs
                                   << u"http://srv/中文.zip"_qs;
}

void MainWindowTest::conversions()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, in);
    QFETCH(QString, out);
    // Output is pre-filled so the test shows that a conversion overwrites it; the input is
    // compared afterwards to show that it stays untouched.
    output->setText(u"previous result"_qs);
    input->setText(in);
    // this-> is needed because the fetched QByteArray named button hides the member function.
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QVERIFY2(messages.isEmpty(), "a conversion reports nothing");
    QCOMPARE(output->text(), out);
    QCOMPARE(input->text(), in);
}

void MainWindowTest::emptyInputIsRefused_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("to thunder") << QByteArray("按钮1") << u"请先输入您要加密的Http://或Ftp://等地址!"_qs;
    QTest::newRow("from thunder") << QByteArray("按钮2") << u"请在输入区中输入thunder://迅雷加密地址!"_qs;
    QTest::newRow("to flashget") << QByteArray("按钮5") << u"请先输入您要加密的Http://或Ftp://等地址!"_qs;
    QTest::newRow("from flashget") << QByteArray("按钮6") << u"请在输入区中输入Flashget://快车加密地址!"_qs;
}

void MainWindowTest::emptyInputIsRefused()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, message);
    // Unlike an unreadable link, empty input leaves the earlier output in place.
    output->setText(u"previous result"_qs);
    input->clear();
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
    QCOMPARE(messages[0].title, QString());
    QCOMPARE(messages[0].buttons, 1);
    QCOMPARE(output->text(), u"previous result"_qs);
}

void MainWindowTest::unreadableLinkIsReported_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("from thunder") << QByteArray("按钮2") << u"未能从输入区的内容中读出迅雷地址对应的普通地址!"_qs;
    QTest::newRow("from flashget") << QByteArray("按钮6") << u"未能从输入区的内容中读出快车地址对应的普通地址!"_qs;
}

void MainWindowTest::unreadableLinkIsReported()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, message);
    output->setText(u"previous result"_qs);
    input->setText(u"not a link"_qs);
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
    QCOMPARE(messages[0].title, QString());
    // An unreadable link empties the output box instead of keeping the earlier result.
    QCOMPARE(output->text(), QString());
    QCOMPARE(input->text(), u"not a link"_qs);
}

void MainWindowTest::copyPutsTheOutputOnTheClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("link") << u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    // Copying an empty output box still replaces the clipboard and still reports.
    QTest::newRow("empty output box") << QString();
}

void MainWindowTest::copyPutsTheOutputOnTheClipboard()
{
    QFETCH(QString, text);
    // A different text is set first, so a copy that did nothing fails the comparison.
    QApplication::clipboard()->setText(u"older"_qs);
    output->setText(text);
    const auto messages = answeringMessages([&] { button("按钮3")->click(); });
    QCOMPARE(QApplication::clipboard()->text(), text);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, u"已复制输出区内容到剪贴板!"_qs);
    QCOMPARE(messages[0].icon, QMessageBox::Information);
    QCOMPARE(messages[0].title, QString());
    QCOMPARE(messages[0].buttons, 1);
}

void MainWindowTest::pasteReplacesTheInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clipboard");  // a null string: the clipboard holds no text
    QTest::addColumn<QString>("expected");
    QTest::newRow("over the prompt") << INPUT_PROMPT.toString() << u"thunder://QUFhYmNaWg=="_qs
                                     << u"thunder://QUFhYmNaWg=="_qs;
    QTest::newRow("over typed text") << u"typed"_qs << u"中文 text"_qs << u"中文 text"_qs;
    QTest::newRow("no text on the clipboard") << u"typed"_qs << QString() << QString();
}

void MainWindowTest::pasteReplacesTheInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    // An image with no text puts non-text data on the clipboard. The paste then finds no text and
    // leaves the input empty.
    if (clipboard.isNull()) {
        auto* image = new QMimeData;
        image->setImageData(QImage(4, 4, QImage::Format_RGB32));
        QApplication::clipboard()->setMimeData(image);
    } else {
        QApplication::clipboard()->setText(clipboard);
    }
    input->setText(typed);
    input->selectAll();  // only part of it selected below: the paste still takes everything
    QTextCursor cursor = input->textCursor();
    // setPosition also moves the anchor, so the selection collapses to a cursor after the first
    // character.
    cursor.setPosition(1);
    input->setTextCursor(cursor);

    const auto messages = answeringMessages([&] { button("按钮4")->click(); });
    QCOMPARE(input->text(), expected);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, u"已从剪贴板粘贴内容到输入区!"_qs);
    QCOMPARE(messages[0].icon, QMessageBox::Information);
}

void MainWindowTest::promptClearsOnAMousePressOnly()
{
    // Focus from the keyboard leaves the prompt alone.
    button("按钮7")->setFocus();
    // A Shift+Tab from 按钮7 moves focus backward along the tab chain toward the input.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ShiftModifier);  // back through the tab chain
    // Focus is also given directly with TabFocusReason, so the check does not depend on the exact
    // tab order.
    input->setFocus(Qt::TabFocusReason);
    QCOMPARE(input->text(), INPUT_PROMPT);

    // So does the right button.
    QTest::mousePress(input->viewport(), Qt::RightButton);
    QTest::mouseRelease(input->viewport(), Qt::RightButton);
    QCOMPARE(input->text(), INPUT_PROMPT);

    // Only this left click clears the prompt, proving that the earlier keyboard focus and right
    // click left it alone.
    QTest::mouseClick(input->viewport(), Qt::LeftButton);
    QCOMPARE(input->text(), QString());

    // A prompt that was edited, even by one character, stays.
    const QString edited = INPUT_PROMPT.toString() + u' ';
    input->setText(edited);
    QTest::mouseClick(input->viewport(), Qt::LeftButton);
    QCOMPARE(input->text(), edited);
    input->setText(u"typed"_qs);
    QTest::mouseClick(input->viewport(), Qt::LeftButton);
    QCOMPARE(input->text(), u"typed"_qs);
}

void MainWindowTest::aboutWindowIsModalAndOpensAfresh_data()
{
    // 0 clicks its 确定 button, 1 closes it as the close box would, and 2 presses Esc.
    QTest::addColumn<int>("way");  // how the user closes it
    QTest::newRow("确定") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Esc") << 2;
}

void MainWindowTest::aboutWindowIsModalAndOpensAfresh()
{
    QFETCH(int, way);
    input->setText(u"http://srv/f.zip"_qs);
    output->setText(u"kept"_qs);

    // Opened twice. The second opening must show the original version text even though the first
    // one changed it, which proves each opening builds a new window.
    for (int opening = 0; opening < 2; ++opening) {
        whileModal([&] { button("按钮7")->click(); }, [&](QWidget* modal) {
            auto* about = qobject_cast<AboutWindow*>(modal);
            QVERIFY(about);
            QCOMPARE(about->windowModality(), Qt::ApplicationModal);
            QCOMPARE(about->windowTitle(), u"关于本软件"_qs);
            QCOMPARE(about->size(), QSize(314, 147));
            auto* version = about->findChild<QLabel*>(u"标签2"_qs);
            QCOMPARE(version->text(), u"版本:V2.0"_qs);  // as first shown, also the second time
            version->setText(u"changed while open"_qs);
            QCOMPARE(about->findChild<QLabel*>(u"标签1"_qs)->text(), u"软件名:Vantrel"_qs);
            QCOMPARE(about->findChild<QLabel*>(u"图片框1"_qs)->pixmap().size(), QSize(32, 32));
            // The usage notice fills its label in three lines.
            auto* notice = about->findChild<QLabel*>(u"标签4"_qs);
            const QFontMetrics metrics(notice->font());
            // Wraps the text at the label's width inside a tall box. Integer division of the
            // height by the line spacing counts whole lines, so a height of exactly 3 line
            // spacings gives 3.
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, notice->width(), 1000), Qt::TextWordWrap,
                                                       notice->text());
            QCOMPARE(wrapped.height() / metrics.lineSpacing(), 3);
            QVERIFY(wrapped.height() <= notice->height());

            // The main window takes no input meanwhile.
            clickAsUser(button("按钮1"));
            QCOMPARE(output->text(), u"kept"_qs);

            if (way == 0)
                about->findChild<QPushButton*>(u"按钮1"_qs)->click();
            else if (way == 1)
                about->close();
            else
                QTest::keyClick(about, Qt::Key_Escape);
        });
        // A hidden but still living About window would remain among the main window's children. An
        // empty list shows it was deleted when closed.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(window->findChildren<AboutWindow*>().isEmpty());
    }
    QCOMPARE(input->text(), u"http://srv/f.zip"_qs);
    QCOMPARE(output->text(), u"kept"_qs);

    // With the About window gone, the main window takes clicks again.
    clickAsUser(button("按钮1"));
    QCOMPARE(output->text(), u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs);
}

void MainWindowTest::websiteButtonOpensTheCommunityPage()
{
    UrlCatcher catcher;
    // Routes every https URL opened through QDesktopServices to the catcher instead of a browser.
    // It is unset before any QCOMPARE can return early, because the catcher dies with this
    // function.
    QDesktopServices::setUrlHandler(u"https"_qs, &catcher, "open");
    // Link-like input shows that the button ignores the input box.
    input->setText(u"thunder://not/in/the/address"_qs);
    button("按钮8")->click();
    button("按钮8")->click();
    QDesktopServices::unsetUrlHandler(u"https"_qs);

    const QUrl page(u"https://mellowby.example/?u=2006"_qs);
    QCOMPARE(catcher.urls, QList<QUrl>({page, page}));
    QCOMPARE(input->text(), u"thunder://not/in/the/address"_qs);
}

void MainWindowTest::controlsKeepTheirPlaces()
{
    // A user's session: every command once.
    input->setText(u"http://srv/f.zip"_qs);
    button("按钮1")->click();
    button("按钮5")->click();
    // After 按钮5 the output holds a link in the second format, which 按钮6 then reads back.
    input->setText(output->text());
    button("按钮6")->click();
    clickAndAnswer("按钮3");
    clickAndAnswer("按钮4");
    // Empty input makes 按钮2 report once, which is what clickAndAnswer expects.
    input->clear();
    clickAndAnswer("按钮2");
    UrlCatcher catcher;  // no browser starts
    QDesktopServices::setUrlHandler(u"https"_qs, &catcher, "open");
    button("按钮8")->click();
    QDesktopServices::unsetUrlHandler(u"https"_qs);
    whileModal([&] { button("按钮7")->click(); }, [](QWidget* about) { about->close(); });

    QCOMPARE(window->size(), QSize(513, 264));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(input->mapTo(window.get(), QPoint(0, 0)), QPoint(24, 34));
    QCOMPARE(output->mapTo(window.get(), QPoint(0, 0)), QPoint(24, 150));

    // A widget's children list runs in stacking order from bottom to top, so its order is compared
    // with kControls.
    QStringList stacking;
    for (QObject* child : window->children())
        if (child->isWidgetType())
            stacking << child->objectName();
    QStringList expectedStacking;
    for (const Control& c : kControls) {
        auto* w = window->findChild<QWidget*>(QString::fromUtf8(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        QCOMPARE(w->geometry(), c.geometry);
        QVERIFY(w->isVisible() && w->isEnabled());
        if (c.caption != nullptr)
            QCOMPARE(captionOf(w), QString::fromUtf8(c.caption));
        // Only direct children of the main window are collected for the stacking order; the edit
        // boxes sit inside group boxes.
        if (qstrcmp(c.parent, "MainWindow") == 0)
            expectedStacking << QString::fromUtf8(c.name);
    }
    QCOMPARE(stacking, expectedStacking);

    // The two controls that ask for SimSun get it or a Song/Ming face like it.
    for (const char* name : {"标签3", "按钮3"}) {
        const QFont font = window->findChild<QWidget*>(QString::fromUtf8(name))->font();
        // The requested family must stay as written, while QFontInfo below reports the face
        // actually resolved.
        QCOMPARE(font.family(), u"宋体"_qs);
        QCOMPARE(font.pointSize(), 9);
        QCOMPARE(font.weight(), QFont::Normal);
        const QString face = QFontInfo(font).family();
        QVERIFY2(face.contains(u"SimSun"_qs) || face.contains(u"Ming"_qs) || face.contains(u"Serif"_qs),
                 qPrintable(face));
    }
}

void MainWindowTest::largeTextsArriveWhole()
{
    // Builds an address of at least three million characters. The prefix is 14 characters and each
    // piece 8, so the loop stops at 14 + 8 × 374999 = 3000006.
    QString address = u"http://srv/下载/"_qs;
    while (address.size() < 3'000'000)
        address += u"中文-file-"_qs;
    QApplication::clipboard()->setText(address);
    clickAndAnswer("按钮4");
    QCOMPARE(input->text(), address);

    // Converting the long address and reading the link back must return every character unchanged.
    button("按钮1")->click();
    const QString link = output->text();
    QVERIFY(link.startsWith(u"thunder://"_qs));
    input->setText(link);
    button("按钮2")->click();
    QCOMPARE(output->text(), address);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

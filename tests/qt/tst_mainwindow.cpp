#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <vector>

#include "AboutWindow.h"
#include "MainWindow.h"
#include "Program.h"
#include "TextBox.h"
#include "gb2312.h"
#include "hostile_addresses.h"
#include "stroke_darkness.h"
#include "vantrel/charset.h"
#include "vantrel/links.h"

using namespace vantrel;

namespace {

// GBK and back through the reader's converter, as the commands convert.
GbkConverter& converter()
{
    static GbkConverter gbk;
    return gbk;
}

QString fromGbk(std::string_view gbk)
{
    std::string utf8;
    converter().appendUtf8(gbk, utf8);
    return QString::fromStdString(utf8);
}

std::string toGbk(QStringView text)
{
    std::string gbk;
    converter().appendGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        gbk);
    return gbk;
}

struct Message {
    QMessageBox::Icon icon;
    QString text;
    QString title;
    qsizetype buttons;
    QString okText;  // what the OK button says
};

// Runs `action` and answers every message box it opens with OK, the way a
// user would; returns what the boxes said.
QList<Message> answeringMessages(const std::function<void()>& action)
{
    QList<Message> seen;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.append({box->icon(), box->text(), box->windowTitle(), box->buttons().size(),
                         box->button(QMessageBox::Ok)->text()});
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    action();
    return seen;
}

// Runs `check` on the modal window that `action` opens, while it is open.
// Use it through WHILE_MODAL.
void whileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& check)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && !ran) {
            ran = true;
            const QPointer<QWidget> open(modal);
            check(modal);
            if (open)  // a failed check must not leave the test waiting
                open->close();
        }
    });
    poll.start();
    action();
    QVERIFY2(ran, "no modal window opened");
}

}  // namespace

// A check that fails inside the modal window's event loop leaves only the
// check; these stop the whole test row there, so that it fails once.
#define WHILE_MODAL(...)                                                                                               \
    do {                                                                                                               \
        whileModal(__VA_ARGS__);                                                                                       \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Clicks a button and answers the one message box it must open.
#define CLICK_AND_ANSWER(name) QCOMPARE(answeringMessages([&] { button(name)->click(); }).size(), 1)

namespace {

// Collects the addresses handed to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] const QList<QUrl>& urls() const { return urls_; }

public slots:
    void open(const QUrl& url) { urls_.append(url); }

private:
    QList<QUrl> urls_;
};

struct Control {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;
};

// Every control of the main window, in stacking order from the bottom up.
const Control CONTROLS[] = {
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

struct Wrapped {
    int lines;
    QString faces;  // the faces that drew it, fallbacks included
};

// Lays `text` out as a word-wrapping label of `width` does.
Wrapped wrap(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        if (const QString face = run.rawFont().familyName(); !faces.contains(face))
            faces << face;
    return {lines, faces.join(u" + "_qs)};
}

struct TextRoom {
    QString text;
    int width;   // at which it wraps or is centred
    int needed;  // height of its laid-out lines
    int height;  // height the control draws it in
};

// A control's text and the room the style gives it, measured from the text
// layout the control itself paints (fallback faces included).
TextRoom roomFor(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control); label && !label->text().isEmpty())
        return {label->text(), label->width(), label->heightForWidth(label->width()), label->height()};
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QRect needed =
            button->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
        return {button->text(), room.width(), needed.height(), room.height()};
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control); group && !group->title().isEmpty()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect room =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QRect needed =
            group->fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::TextShowMnemonic, group->title());
        return {group->title(), room.width(), needed.height(), room.height()};
    }
    return {};
}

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
    void gbkWordsComeBackThroughTheButtons();
    void copyPutsTheOutputOnTheClipboard_data();
    void copyPutsTheOutputOnTheClipboard();
    void pasteReplacesTheInput_data();
    void pasteReplacesTheInput();
    void promptClearsOnAMousePressOnly();
    void typingOrPastingReplacesThePrompt();
    void qtsOwnTextsAreChinese();
    void chineseTextsTakeSimplifiedChineseFaces();
    void linesWithoutAnAddressAreCounted_data();
    void linesWithoutAnAddressAreCounted();
    void aboutWindowIsModalAndOpensAfresh_data();
    void aboutWindowIsModalAndOpensAfresh();
    void aboutNoticeTakesThreeLines();
    void textsFitTheirControls();
    void websiteButtonOpensTheCommunityPage();
    void controlsKeepTheirPlaces();
    void songControlsReadAsEnabled();
    void largeTextsArriveWhole();
    void openedLinksShowTheirAddresses();
    void linksHandedSoonAfterOthersAreAddedUntilTouched();
    void linksHandedMeanwhileGiveOneMessage();

private:
    QPushButton* button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromUtf8(name)); }
    // Clicks through the window system, where a modal window can block it.
    void clickAsUser(QWidget* w) const
    {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, w->mapTo(window_.get(), w->rect().center()));
    }
    // Hands links over as a later start does, and lets the event loop open them.
    void handAndWait(const QString& links) const
    {
        window_->handLinks(links);
        QTest::qWait(20);
    }

    std::unique_ptr<MainWindow> window_;
    TextBox* input_ = nullptr;
    TextBox* output_ = nullptr;
};

void MainWindowTest::init()
{
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    input_ = window_->findChild<TextBox*>(u"编辑框1"_qs);
    output_ = window_->findChild<TextBox*>(u"编辑框2"_qs);
    QVERIFY(input_ && output_);
}

void MainWindowTest::cleanup()
{
    window_.reset();
    QApplication::clipboard()->clear();
}

void MainWindowTest::startsWithThePromptAndAnEmptyOutput()
{
    QCOMPARE(input_->text(), INPUT_PROMPT);
    QCOMPARE(output_->text(), QString());
    QCOMPARE(window_->windowTitle(), u"VantrelV2.0 byKorsa"_qs);
    QVERIFY(!window_->windowIcon().isNull());
    QVERIFY(!output_->isReadOnly());
}

void MainWindowTest::conversions_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    const QString thunder = u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    const QString flashget = u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd"_qs;
    QTest::newRow("to thunder") << QByteArray("按钮1") << u"http://srv/f.zip"_qs << thunder;
    QTest::newRow("from thunder") << QByteArray("按钮2") << thunder << u"http://srv/f.zip"_qs;
    QTest::newRow("to flashget") << QByteArray("按钮5") << u"http://srv/f.zip"_qs << flashget;
    QTest::newRow("from flashget") << QByteArray("按钮6") << flashget << u"http://srv/f.zip"_qs;

    // The link carries exactly the address's GBK bytes.
    const Text chinese("http://srv/\xCF\xC2\xD4\xD8/\xD6\xD0\xCE\xC4.txt");
    const QString chineseLink = QString::fromLatin1(toThunderLink(chinese).c_str());
    QTest::newRow("chinese to thunder") << QByteArray("按钮1") << u"http://srv/下载/中文.txt"_qs << chineseLink;
    QTest::newRow("chinese from thunder") << QByteArray("按钮2") << chineseLink << u"http://srv/下载/中文.txt"_qs;

    // One line converts whole, a line break after it too; line breaks inside
    // an address travel as written, and show escaped, on one line.
    QTest::newRow("one line and its break") << QByteArray("按钮1") << u"http://srv/f.zip\r\n"_qs
                                            << QString::fromLatin1(toThunderLink("http://srv/f.zip\r\n").c_str());
    const QString withBreaksLink = QString::fromLatin1(toThunderLink("http://srv/a\rb\r\nc\n").c_str());
    QTest::newRow("line breaks from thunder")
        << QByteArray("按钮2") << withBreaksLink << u"http://srv/a%0Db%0D%0Ac%0A"_qs;
    // Every address that tries to show as something else, alone and among
    // other links: each shows on one line, beside its own link.
    QString hostileLinks;
    QString hostileShown;
    for (const vantrel::test_support::HostileAddress& row : vantrel::test_support::hostileAddresses()) {
        const QString link = QString::fromLatin1(toThunderLink(Text(row.address)).c_str());
        const QString shown = QString::fromStdString(row.shown);
        QTest::newRow(("hostile " + row.name).c_str()) << QByteArray("按钮2") << link << shown;
        hostileLinks += link + u"\r\n"_qs;
        hostileShown += shown + u"\r\n"_qs;
    }
    QTest::newRow("hostile lines") << QByteArray("按钮2") << hostileLinks << hostileShown;
    // Several lines convert line by line, with the input's own breaks; blank lines stay empty.
    QTest::newRow("lines to flashget") << QByteArray("按钮5") << u"http://srv/f.zip\r\n\n  \rhttp://srv/f.zip\n"_qs
                                       << flashget + u"\r\n\n\r"_qs + flashget + u"\n"_qs;
    QTest::newRow("lines from thunder") << QByteArray("按钮2")
                                        << thunder + u"\n"_qs + chineseLink + u"\r\n"_qs + flashget
                                        << u"http://srv/f.zip\nhttp://srv/下载/中文.txt\r\nhttp://srv/f.zip"_qs;

    QTest::newRow("the prompt is converted like any text")
        << QByteArray("按钮1") << INPUT_PROMPT.toString() << fromGbk(toThunderLink(Text(toGbk(INPUT_PROMPT))).str());
    QTest::newRow("blanks are converted")
        << QByteArray("按钮5") << u"  "_qs << QString::fromLatin1(toFlashgetLink("  ").c_str());
    QTest::newRow("garbage shows as replacement characters")
        << QByteArray("按钮2") << u"thunder://QUGBMIEwWlo="_qs << u"\uFFFD0\uFFFD0"_qs;

    // Where the exact reading loses the address, the reader's stands in.
    QTest::newRow("lower-case flashget") << QByteArray("按钮6") << u"flashget://"_qs + flashget.mid(11)
                                         << u"http://srv/f.zip"_qs;
    QTest::newRow("qqdl link") << QByteArray("按钮2") << u"qqdl://aHR0cDovL3Nydi9mLnppcA=="_qs
                               << u"http://srv/f.zip"_qs;
    QTest::newRow("stray slash") << QByteArray("按钮2") << thunder + u'/' << u"http://srv/f.zip"_qs;
    // A well-framed link is its address, whatever it holds.
    QTest::newRow("address without a scheme")
        << QByteArray("按钮2") << QString::fromLatin1(toThunderLink(Text("www.example.com/a.zip")).c_str())
        << u"www.example.com/a.zip"_qs;
    QTest::newRow("blanks in front") << QByteArray("按钮2") << u"    "_qs + thunder << u"http://srv/f.zip"_qs;
    QTest::newRow("url-safe base64") << QByteArray("按钮2") << u"thunder://QUFodHRwOi8vYS_W0M7ELnppcFpa"_qs
                                     << u"http://a/中文.zip"_qs;
    QTest::newRow("flashget's opening marker only")
        << QByteArray("按钮6") << u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXA="_qs << u"http://srv/f.zip"_qs;
    // UTF-8 bytes would show garbled as GBK (涓枃 for 中文).
    QTest::newRow("utf-8 address") << QByteArray("按钮2") << u"thunder://QUFodHRwOi8vc3J2L+S4reaWhy56aXBaWg=="_qs
                                   << u"http://srv/中文.zip"_qs;
    // Shown as it is, "/files/<U+202E>exe.piz" reads "/files/zip.exe": its hidden characters show escaped.
    const QString posing = QString::fromLatin1(toThunderLink(Text("http://srv/files/\u202Eexe.piz")).c_str());
    const QString shown = u"http://srv/files/%E2%80%AEexe.piz"_qs;
    QTest::newRow("bidirectional control") << QByteArray("按钮2") << posing << shown;
    QTest::newRow("bidirectional control among lines")
        << QByteArray("按钮6") << thunder + u"\n"_qs + posing << u"http://srv/f.zip\n"_qs + shown;
}

void MainWindowTest::conversions()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, in);
    QFETCH(QString, out);
    output_->setText(u"previous result"_qs);
    input_->setText(in);
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QVERIFY2(messages.isEmpty(), "a conversion reports nothing");
    QCOMPARE(output_->text(), out);
    QCOMPARE(input_->text(), in);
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
    output_->setText(u"previous result"_qs);
    input_->clear();
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
    QCOMPARE(messages[0].title, QString());
    QCOMPARE(messages[0].buttons, 1);
    QCOMPARE(output_->text(), u"previous result"_qs);
}

void MainWindowTest::unreadableLinkIsReported_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("message");
    const QString noThunderAddress = u"未能从输入区的内容中读出迅雷地址对应的普通地址!"_qs;
    QTest::newRow("from thunder") << QByteArray("按钮2") << u"not a link"_qs << noThunderAddress;
    QTest::newRow("from flashget") << QByteArray("按钮6") << u"not a link"_qs
                                   << u"未能从输入区的内容中读出快车地址对应的普通地址!"_qs;
    // Ten bytes skipped from the start would read it misaligned, as "http://srv/f.zipZZ".
    QTest::newRow("text in front of the link")
        << QByteArray("按钮2") << u"下载thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs << noThunderAddress;
}

void MainWindowTest::unreadableLinkIsReported()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, in);
    QFETCH(QString, message);
    output_->setText(u"previous result"_qs);
    input_->setText(in);
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
    QCOMPARE(messages[0].title, QString());
    QCOMPARE(output_->text(), QString());
    QCOMPARE(input_->text(), in);
}

void MainWindowTest::gbkWordsComeBackThroughTheButtons()
{
    // Every GB2312 hanzi alone, then random words of them: many are valid
    // UTF-8 too, and must still come back as themselves.
    QStringList words;
    for (const std::string& hanzi : test_support::gb2312Hanzi())
        words.append(fromGbk(hanzi));
    test_support::RandomInputs random(16);
    for (int i = 0; i < 3000; ++i)
        words.append(fromGbk(test_support::gb2312Word(random, 1 + random.below(6))));
    QStringList misread;
    const auto messages = answeringMessages([&] {
        for (const QString& word : std::as_const(words)) {
            const QString address = u"http://a.com/"_qs + word + u".txt"_qs;
            for (const auto& [encode, decode] : {std::pair{"按钮1", "按钮2"}, std::pair{"按钮5", "按钮6"}}) {
                input_->setText(address);
                button(encode)->click();
                input_->setText(output_->text());
                button(decode)->click();
                if (output_->text() != address)
                    misread.append(address + u" -> "_qs + output_->text());
            }
        }
    });
    QVERIFY(messages.isEmpty());
    QVERIFY2(misread.isEmpty(), qPrintable(misread.mid(0, 5).join(u", "_qs)));
}

void MainWindowTest::copyPutsTheOutputOnTheClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("link") << u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    QTest::newRow("empty output box") << QString();
    QTest::newRow("line breaks as written") << u"a\rb\r\nc\u2029"_qs;
}

void MainWindowTest::copyPutsTheOutputOnTheClipboard()
{
    QFETCH(QString, text);
    QApplication::clipboard()->setText(u"older"_qs);
    output_->setText(text);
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
    QTest::newRow("line breaks as written") << u"typed"_qs << u"a\r\nb\rc"_qs << u"a\r\nb\rc"_qs;
}

void MainWindowTest::pasteReplacesTheInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    if (clipboard.isNull()) {
        auto* image = new QMimeData;
        image->setImageData(QImage(4, 4, QImage::Format_RGB32));
        QApplication::clipboard()->setMimeData(image);
    } else {
        QApplication::clipboard()->setText(clipboard);
    }
    input_->setText(typed);
    input_->selectAll();  // only part of it selected below: the paste still takes everything
    QTextCursor cursor = input_->textCursor();
    cursor.setPosition(1);
    input_->setTextCursor(cursor);

    const auto messages = answeringMessages([&] { button("按钮4")->click(); });
    QCOMPARE(input_->text(), expected);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, u"已从剪贴板粘贴内容到输入区!"_qs);
    QCOMPARE(messages[0].icon, QMessageBox::Information);
}

void MainWindowTest::promptClearsOnAMousePressOnly()
{
    // Focus from the keyboard leaves the prompt alone.
    button("按钮7")->setFocus();
    QTest::keyClick(window_.get(), Qt::Key_Tab, Qt::ShiftModifier);  // back through the tab chain
    input_->setFocus(Qt::TabFocusReason);
    QCOMPARE(input_->text(), INPUT_PROMPT);

    // So does the right button.
    QTest::mousePress(input_->viewport(), Qt::RightButton);
    QTest::mouseRelease(input_->viewport(), Qt::RightButton);
    QCOMPARE(input_->text(), INPUT_PROMPT);

    QTest::mouseClick(input_->viewport(), Qt::LeftButton);
    QCOMPARE(input_->text(), QString());

    // A prompt that was edited, even by one character, stays.
    const QString edited = INPUT_PROMPT.toString() + u' ';
    input_->setText(edited);
    QTest::mouseClick(input_->viewport(), Qt::LeftButton);
    QCOMPARE(input_->text(), edited);
    input_->setText(u"typed"_qs);
    QTest::mouseClick(input_->viewport(), Qt::LeftButton);
    QCOMPARE(input_->text(), u"typed"_qs);
}

void MainWindowTest::qtsOwnTextsAreChinese()
{
    input_->clear();
    const auto messages = answeringMessages([&] { button("按钮1")->click(); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].okText, u"确定"_qs);
    // The edit boxes' menu: 撤消 (Undo) ... 全选 (Select All).
    const std::unique_ptr<QMenu> menu(input_->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0).remove(QRegularExpression(u"\\(&.\\)"_qs)).remove(u'&');
    QVERIFY2(texts.size() >= 6, qPrintable(texts.join(u", "_qs)));
    for (const QString& text : std::as_const(texts))
        QVERIFY2(std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; }),
                 qPrintable(u"not Chinese: "_qs + text));
}

void MainWindowTest::chineseTextsTakeSimplifiedChineseFaces()
{
    // Only with a font that covers Chinese and Japanese alike, in a face for each.
    if (!QFontDatabase::families().contains(u"Noto Sans CJK JP"_qs))
        QSKIP("Noto CJK is not among the fonts (Debian: fonts-noto-cjk; tests/qt/fonts-noto-cjk.conf)");
    for (const char* name : {"按钮1", "按钮3"}) {
        const QPushButton* b = button(name);
        QTextLayout layout(b->text(), b->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            faces << run.rawFont().familyName();
        QVERIFY2(!faces.isEmpty() &&
                     std::all_of(faces.begin(), faces.end(),
                                 [](const QString& f) { return !f.contains(u"CJK"_qs) || f.endsWith(u" SC"_qs); }),
                 qPrintable(QString::fromUtf8(name) + u": "_qs + faces.join(u", "_qs)));
    }
}

void MainWindowTest::typingOrPastingReplacesThePrompt()
{
    // Pasted with Ctrl+V at start, and converted: the prompt is not part of it.
    QApplication::clipboard()->setText(u"http://a.com/1.zip"_qs);
    input_->setFocus();
    QTest::keyClick(input_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(input_->text(), u"http://a.com/1.zip"_qs);
    button("按钮1")->click();
    QCOMPARE(output_->text(), QString::fromLatin1(toThunderLink(Text("http://a.com/1.zip")).c_str()));

    // Typed, and typed after editing the prompt.
    input_->setText(INPUT_PROMPT.toString());
    QTest::keyClicks(input_, u"ab"_qs);
    QCOMPARE(input_->text(), u"ab"_qs);
    input_->setText(INPUT_PROMPT.toString());
    QTest::keyClick(input_, Qt::Key_Return);
    QCOMPARE(input_->text(), u"\n"_qs);
    const QString edited = INPUT_PROMPT.toString() + u' ';
    input_->setText(edited);
    input_->moveCursor(QTextCursor::End);
    QTest::keyClicks(input_, u"x"_qs);
    QCOMPARE(input_->text(), edited + u'x');
    // Keys that type nothing leave it.
    input_->setText(INPUT_PROMPT.toString());
    QTest::keyClick(input_, Qt::Key_Right);
    QTest::keyClick(input_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(input_->text(), INPUT_PROMPT);
}

void MainWindowTest::linesWithoutAnAddressAreCounted_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("message");
    const QString thunder = u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    QTest::newRow("thunder") << QByteArray("按钮2") << u"not a link\n"_qs + thunder + u"\n\nthunder://!!!!\n"_qs
                             << u"\nhttp://srv/f.zip\n\n\n"_qs
                             << u"输入区中有2行未能读出迅雷地址对应的普通地址，输出区中对应的行已留空!"_qs;
    QTest::newRow("flashget") << QByteArray("按钮6") << thunder + u"\rnot a link"_qs << u"http://srv/f.zip\r"_qs
                              << u"输入区中有1行未能读出快车地址对应的普通地址，输出区中对应的行已留空!"_qs;
}

void MainWindowTest::linesWithoutAnAddressAreCounted()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, message);
    input_->setText(in);
    const auto messages = answeringMessages([&] { this->button(button.constData())->click(); });
    QCOMPARE(output_->text(), out);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, message);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
}

void MainWindowTest::aboutWindowIsModalAndOpensAfresh_data()
{
    QTest::addColumn<int>("way");  // how the user closes it
    QTest::newRow("确定") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Esc") << 2;
}

void MainWindowTest::aboutWindowIsModalAndOpensAfresh()
{
    QFETCH(int, way);
    input_->setText(u"http://srv/f.zip"_qs);
    output_->setText(u"kept"_qs);

    for (int opening = 0; opening < 2; ++opening) {
        WHILE_MODAL([&] { button("按钮7")->click(); },
                    [&](QWidget* modal) {
                        auto* about = qobject_cast<AboutWindow*>(modal);
                        QVERIFY(about);
                        QCOMPARE(about->windowModality(), Qt::ApplicationModal);
                        // Kept above the main window by the window manager, also after a raise of that one.
                        QCOMPARE(about->windowHandle()->transientParent(), window_->windowHandle());
                        QCOMPARE(about->windowTitle(), u"关于本软件"_qs);
                        QCOMPARE(about->size(), QSize(314, 147));
                        auto* version = about->findChild<QLabel*>(u"标签2"_qs);
                        QCOMPARE(version->text(), u"版本:V2.0"_qs);  // as first shown, also the second time
                        version->setText(u"changed while open"_qs);
                        QCOMPARE(about->findChild<QLabel*>(u"标签1"_qs)->text(), u"软件名:Vantrel"_qs);
                        QCOMPARE(about->findChild<QLabel*>(u"图片框1"_qs)->pixmap().size(), QSize(32, 32));

                        // The main window takes no input meanwhile.
                        clickAsUser(button("按钮1"));
                        QCOMPARE(output_->text(), u"kept"_qs);

                        if (way == 0)
                            about->findChild<QPushButton*>(u"按钮1"_qs)->click();
                        else if (way == 1)
                            about->close();
                        else
                            QTest::keyClick(about, Qt::Key_Escape);
                    });
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(window_->findChildren<AboutWindow*>().isEmpty());
    }
    QCOMPARE(input_->text(), u"http://srv/f.zip"_qs);
    QCOMPARE(output_->text(), u"kept"_qs);

    // With the About window gone, the main window takes clicks again.
    clickAsUser(button("按钮1"));
    QCOMPARE(output_->text(), u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs);
}

void MainWindowTest::aboutNoticeTakesThreeLines()
{
    // The faces the About window was laid out with: the notice wraps in three
    // lines and fills its label as drawn, without growing it.
    const AboutWindow about;
    const auto* notice = about.findChild<QLabel*>(u"标签4"_qs);
    const Wrapped wrapped = wrap(notice->text(), notice->font(), notice->width());
    const int needed = notice->heightForWidth(notice->width());
    QVERIFY2(wrapped.lines == 3 && needed <= 45 && notice->height() == 45,
             qPrintable(u"notice in %1: %2 lines, needs %3 px, label has %4 px"_qs.arg(wrapped.faces)
                            .arg(wrapped.lines)
                            .arg(needed)
                            .arg(notice->height())));
}

void MainWindowTest::textsFitTheirControls()
{
    // Run also on the machine's own fonts: whatever the faces, no text is cut.
    const AboutWindow about;
    for (const QWidget* w : {static_cast<const QWidget*>(window_.get()), static_cast<const QWidget*>(&about)}) {
        for (const QWidget* control : w->findChildren<QWidget*>()) {
            const TextRoom room = roomFor(control);
            if (room.text.isEmpty())
                continue;
            const Wrapped wrapped = wrap(room.text, control->font(), room.width);
            QVERIFY2(room.needed <= room.height,
                     qPrintable(u"%1 of %2 in %3: needs %4 px, has %5 px"_qs
                                    .arg(control->objectName(), w->objectName(), wrapped.faces)
                                    .arg(room.needed)
                                    .arg(room.height)));
        }
    }

    // Where labels grew for a face, they still lie apart, on their panel.
    const QRect panel = about.findChild<QLabel*>(u"标签5"_qs)->geometry();
    QVERIFY(about.rect().contains(panel));
    QList<QRect> placed;
    for (const QWidget* control : about.findChildren<QWidget*>()) {
        if (control->objectName() == u"标签5"_qs)
            continue;
        QVERIFY2(panel.contains(control->geometry()), qPrintable(control->objectName()));
        for (const QRect& other : placed)
            QVERIFY2(!other.intersects(control->geometry()), qPrintable(control->objectName()));
        placed << control->geometry();
    }
}

void MainWindowTest::websiteButtonOpensTheCommunityPage()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"https"_qs, &catcher, "open");
    input_->setText(u"thunder://not/in/the/address"_qs);
    button("按钮8")->click();
    button("按钮8")->click();
    QDesktopServices::unsetUrlHandler(u"https"_qs);

    const QUrl page(u"https://mellowby.example/?u=2006"_qs);
    QCOMPARE(catcher.urls(), QList<QUrl>({page, page}));
    QCOMPARE(input_->text(), u"thunder://not/in/the/address"_qs);
}

void MainWindowTest::controlsKeepTheirPlaces()
{
    // A user's session: every command once.
    input_->setText(u"http://srv/f.zip"_qs);
    button("按钮1")->click();
    button("按钮5")->click();
    input_->setText(output_->text());
    button("按钮6")->click();
    CLICK_AND_ANSWER("按钮3");
    CLICK_AND_ANSWER("按钮4");
    input_->clear();
    CLICK_AND_ANSWER("按钮2");
    UrlCatcher catcher;  // no browser starts
    QDesktopServices::setUrlHandler(u"https"_qs, &catcher, "open");
    button("按钮8")->click();
    QDesktopServices::unsetUrlHandler(u"https"_qs);
    WHILE_MODAL([&] { button("按钮7")->click(); }, [](QWidget* about) { about->close(); });

    QCOMPARE(window_->size(), QSize(513, 264));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QCOMPARE(input_->mapTo(window_.get(), QPoint(0, 0)), QPoint(24, 34));
    QCOMPARE(output_->mapTo(window_.get(), QPoint(0, 0)), QPoint(24, 150));

    QStringList stacking;
    for (QObject* child : window_->children())
        if (child->isWidgetType())
            stacking << child->objectName();
    QStringList expectedStacking;
    for (const Control& c : CONTROLS) {
        auto* w = window_->findChild<QWidget*>(QString::fromUtf8(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        QCOMPARE(w->geometry(), c.geometry);
        QVERIFY(w->isVisible() && w->isEnabled());
        if (c.caption != nullptr)
            QCOMPARE(captionOf(w), QString::fromUtf8(c.caption));
        if (qstrcmp(c.parent, "MainWindow") == 0)
            expectedStacking << QString::fromUtf8(c.name);
    }
    QCOMPARE(stacking, expectedStacking);

    // The two controls that ask for SimSun get it or a Song/Ming face like it.
    for (const char* name : {"标签3", "按钮3"}) {
        const QFont font = window_->findChild<QWidget*>(QString::fromUtf8(name))->font();
        QCOMPARE(font.family(), u"宋体"_qs);
        QCOMPARE(font.pointSize(), 9);
        QCOMPARE(font.weight(), QFont::Normal);
        const QString face = QFontInfo(font).family();
        QVERIFY2(face.contains(u"SimSun"_qs) || face.contains(u"Ming"_qs) || face.contains(u"Serif"_qs),
                 qPrintable(face));
    }
}

// How dark a control's text reads (test_support::strokeDarkness), inside its
// frame, in the screen's pixels; over the middle `part` of its width only,
// for text centred on a gradient.
double textDarkness(QWidget* control, double part = 1)
{
    const QImage whole = control->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const int frame = qRound(4 * whole.devicePixelRatio());
    const QRect inside = whole.rect().adjusted(frame, frame, -frame, -frame);
    const int width = qRound(inside.width() * part);
    const QImage image = whole.copy(inside.left() + (inside.width() - width) / 2, inside.top(), width, inside.height());
    std::vector<std::uint8_t> grey;
    for (int y = 0; y < image.height(); ++y)
        grey.insert(grey.end(), image.constScanLine(y), image.constScanLine(y) + image.width());
    return test_support::strokeDarkness(grey, image.width(), image.height());
}

// The copy button and the caption above the buttons ask for SimSun. The face
// standing in for it here, AR PL UMing, has strokes so thin at every size
// that anti-aliased they draw grey, and those controls look disabled beside
// the paste button under the copy button. The caption's gradient darkens
// towards its ends: its middle third holds the text. QT_SCALE_FACTOR gives
// the other densities.
void MainWindowTest::songControlsReadAsEnabled()
{
    const double paste = textDarkness(button("按钮4"));
    const double copy = textDarkness(button("按钮3"));
    const double caption = textDarkness(window_->findChild<QLabel*>(u"标签3"_qs), 1.0 / 3);
    QVERIFY2(copy >= paste, qPrintable(u"copy %1, paste %2"_qs.arg(copy).arg(paste)));
    QVERIFY2(caption >= paste, qPrintable(u"caption %1, paste %2"_qs.arg(caption).arg(paste)));
}

void MainWindowTest::largeTextsArriveWhole()
{
    QString address = u"http://srv/下载/"_qs;
    while (address.size() < 3'000'000)
        address += u"中文-file-"_qs;
    QApplication::clipboard()->setText(address);
    CLICK_AND_ANSWER("按钮4");
    QCOMPARE(input_->text(), address);

    button("按钮1")->click();
    const QString link = output_->text();
    QVERIFY(link.startsWith(u"thunder://"_qs));
    input_->setText(link);
    button("按钮2")->click();
    QCOMPARE(output_->text(), address);
}

void MainWindowTest::openedLinksShowTheirAddresses()
{
    // Each by its own scheme, one a line, the prompt replaced.
    const QString links =
        u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd\nqqdl://aHR0cDovL3Nydi9mLnppcA=="_qs;
    QVERIFY(answeringMessages([&] { handAndWait(links); }).isEmpty());
    QCOMPARE(input_->text(), links);
    QCOMPARE(output_->text(), u"http://srv/f.zip\nhttp://srv/f.zip"_qs);

    // From a command line: after "--" even an option is a link, and bytes
    // that are not UTF-8 arrive as U+FFFD; neither holds an address. (The
    // user clicks into the box first, else these would be added.)
    QTest::mouseClick(input_->viewport(), Qt::LeftButton);
    const char* argv[] = {"vantrel", "-platform", "offscreen", "--", "--help", "thunder://\xFF\xFEQUFo"};
    const int argc = 6;
    const int own = argumentsBeforeLinks(argc, argv);
    QCOMPARE(own, 3);
    const CommandLine commandLine = answerCommandLine({u"vantrel"_qs}, argumentsFrom(argc, argv, own + 1));
    QVERIFY(!commandLine.status);
    QCOMPARE(commandLine.links, (QStringList{u"--help"_qs, u"thunder://\uFFFD\uFFFDQUFo"_qs}));
    const auto messages = answeringMessages([&] { handAndWait(commandLine.links.join(u'\n')); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, u"输入区中有2行未能读出迅雷地址对应的普通地址，输出区中对应的行已留空!"_qs);
    QCOMPARE(input_->text(), u"--help\nthunder://\uFFFD\uFFFDQUFo"_qs);
    QCOMPARE(output_->text(), u"\n"_qs);
}

// Links handed over right after others are added to them, until the user
// touches the window: a key typed into either box, a click into one.
void MainWindowTest::linksHandedSoonAfterOthersAreAddedUntilTouched()
{
    const QString flashget = u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd"_qs;
    const QString qqdl = u"qqdl://aHR0cDovL3Nydi9mLnppcA=="_qs;
    struct Case {
        const char* name;
        std::function<void()> act;
        bool touches;
    };
    const Case cases[] = {
        {"a key that moves the cursor", [&] { QTest::keyClick(output_, Qt::Key_End); }, false},
        {"a key typed into the output", [&] { QTest::keyClick(output_, Qt::Key_A); }, true},
        {"a key that deletes in the input",
         [&] {
             QTest::keyClick(input_, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClick(input_, Qt::Key_Backspace);
         },
         true},
        {"a click into the output", [&] { QTest::mouseClick(output_->viewport(), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(input_->viewport(), Qt::LeftButton);  // the window the user's, before
        handAndWait(flashget);
        handAndWait(qqdl);
        QCOMPARE(input_->text(), flashget + u'\n' + qqdl);
        QCOMPARE(output_->text(), u"http://srv/f.zip\nhttp://srv/f.zip"_qs);
        c.act();
        handAndWait(qqdl);
        QVERIFY2(input_->text() == (c.touches ? qqdl : flashget + u'\n' + qqdl + u'\n' + qqdl), c.name);
    }
}

void MainWindowTest::linksHandedMeanwhileGiveOneMessage()
{
    input_->setText(u"typed"_qs);
    // While About is open, fifty later starts hand over a link without an
    // address, and as many none.
    bool handed = false;
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        QVERIFY(qobject_cast<AboutWindow*>(about) != nullptr);
        for (int i = 0; i < 50; ++i) {
            window_->handLinks(u"thunder://!!"_qs + QString::number(i));
            window_->handLinks(QString());
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
        handed = QApplication::activeModalWidget() == about && input_->text() == u"typed"_qs;
        about->close();
    });
    const auto messages = answeringMessages([&] {
        button("按钮7")->click();
        QTest::qWait(100);
    });
    QVERIFY2(handed, "nothing opened while About was open");
    QCOMPARE(messages.size(), 1);
    const std::u16string expected = vantrel::app::linesWithoutThunderAddress(50);
    QCOMPARE(messages[0].text, QString::fromStdU16String(expected));
    QCOMPARE(input_->text().count(u'\n'), 49);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

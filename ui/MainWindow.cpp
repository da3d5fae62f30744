#include "MainWindow.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "AboutWindow.h"
#include "ui_MainWindow.h"
#include "vantrel/charset.h"
#include "vantrel/links.h"
#include "vantrel/reader.h"
#include "vantrel/version.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString ASK_FOR_ADDRESS = u"请先输入您要加密的Http://或Ftp://等地址!"_s;
const QString ASK_FOR_THUNDER_LINK = u"请在输入区中输入thunder://迅雷加密地址!"_s;
const QString ASK_FOR_FLASHGET_LINK = u"请在输入区中输入Flashget://快车加密地址!"_s;
const QString NO_THUNDER_ADDRESS = u"未能从输入区的内容中读出迅雷地址对应的普通地址!"_s;
const QString NO_FLASHGET_ADDRESS = u"未能从输入区的内容中读出快车地址对应的普通地址!"_s;
const QString COPIED = u"已复制输出区内容到剪贴板!"_s;
const QString PASTED = u"已从剪贴板粘贴内容到输入区!"_s;

// Frees a text's bytes now. (Assigning an empty Text would keep them: a
// std::string keeps its buffer when given a short value.)
void release(Text& text)
{
    [[maybe_unused]] const Text gone = std::move(text);
}

// Two controls ask for SimSun ("宋体"); without it, another Song/Ming face
// keeps their look, rather than whatever sans face the system would pick.
void addSongFallbacks()
{
    QFont::insertSubstitutions(u"宋体"_s, {u"SimSun"_s, u"NSimSun"_s, u"AR PL UMing CN"_s, u"AR PL UMing TW"_s,
                                           u"Noto Serif CJK SC"_s, u"Source Han Serif SC"_s});
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::MainWindow>())
{
    addSongFallbacks();
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("VantrelV" VANTREL_VERSION_SHORT " byKorsa"));
    connect(ui_->按钮1, &QPushButton::clicked, this, &MainWindow::makeThunderLink);
    connect(ui_->按钮2, &QPushButton::clicked, this, &MainWindow::readThunderLink);
    connect(ui_->按钮5, &QPushButton::clicked, this, &MainWindow::makeFlashgetLink);
    connect(ui_->按钮6, &QPushButton::clicked, this, &MainWindow::readFlashgetLink);
    connect(ui_->按钮3, &QPushButton::clicked, this, &MainWindow::copyOutput);
    connect(ui_->按钮4, &QPushButton::clicked, this, &MainWindow::pasteInput);
    connect(ui_->按钮8, &QPushButton::clicked, this, &MainWindow::openWebsite);
    connect(ui_->按钮7, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(ui_->编辑框1, &TextBox::leftButtonPressed, this, &MainWindow::clearPrompt);
}

MainWindow::~MainWindow() = default;

void MainWindow::makeThunderLink()
{
    convert(toThunderLink, ASK_FOR_ADDRESS);
}

void MainWindow::readThunderLink()
{
    convertLink(LinkFormat::Thunder, ASK_FOR_THUNDER_LINK, NO_THUNDER_ADDRESS);
}

void MainWindow::makeFlashgetLink()
{
    convert(toFlashgetLink, ASK_FOR_ADDRESS);
}

void MainWindow::readFlashgetLink()
{
    convertLink(LinkFormat::Flashget, ASK_FOR_FLASHGET_LINK, NO_FLASHGET_ADDRESS);
}

// A text of many megabytes goes from box to box without a full-size copy that
// is not needed: the input is read a block at a time into GBK, each buffer is
// freed as soon as the next is made, and an ASCII result (every link) enters
// the output box as Latin-1, never widened whole.
void MainWindow::convert(Text (*operation)(const Text&), const QString& emptyMessage)
{
    // Taken exactly as typed: no trimming, no check of the scheme.
    if (ui_->编辑框1->isEmpty()) {
        tell(QMessageBox::Critical, emptyMessage);
        return;
    }
    ui_->编辑框2->clear();  // replaced below in any case: no need to hold it beside the new one
    Text result = operation(inputAsGbk());  // the GBK address is freed here, before the box takes the link
    showGbk(std::move(result));
}

void MainWindow::convertLink(LinkFormat format, const QString& emptyMessage, const QString& unreadMessage)
{
    if (ui_->编辑框1->isEmpty()) {
        tell(QMessageBox::Critical, emptyMessage);
        return;
    }
    ui_->编辑框2->clear();  // replaced below in any case
    Reading reading;
    {
        // The button's own format where the link is well framed, the
        // reader's repairs where not; the link is freed before the box
        // takes the address.
        const Text link = inputAsGbk();
        readLinkAs(format, link.view(), reading);
    }
    if (!reading.ok()) {
        tell(QMessageBox::Critical, unreadMessage);
        return;
    }
    const std::string& address = reading.address;
    switch (reading.charset) {
    case Charset::Ascii:
        ui_->编辑框2->setText(QLatin1StringView(address.data(), static_cast<qsizetype>(address.size())));
        break;
    case Charset::Utf8:
        ui_->编辑框2->setText(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
        break;
    case Charset::Gbk:
    case Charset::Binary:
        ui_->编辑框2->setText(gbk_.toQString(address));
        break;
    }
}

Text MainWindow::inputAsGbk()
{
    std::string gbk;
    // Room for ASCII with some Chinese, no regrowth; pages never written are
    // never taken from the system.
    gbk.reserve(static_cast<std::size_t>(ui_->编辑框1->document()->characterCount()) * 2);
    ui_->编辑框1->readText([&](QStringView part) { gbk_.appendGbk(part, gbk); });
    return Text(std::move(gbk));
}

void MainWindow::showGbk(Text text)
{
    const std::string_view bytes = text.view();
    if (isAscii(bytes)) {
        ui_->编辑框2->setText(QLatin1StringView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return;
    }
    QString unicode = gbk_.toQString(text);
    release(text);
    ui_->编辑框2->setText(unicode);
}

void MainWindow::copyOutput()
{
    // As UTF-8, what the clipboard hands out: a long text is not held as
    // UTF-16 once more.
    auto* mime = new QMimeData;
    mime->setData(u"text/plain"_s, ui_->编辑框2->toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
    copied_ = mime;
    tell(QMessageBox::Information, COPIED);
}

void MainWindow::pasteInput()
{
    ui_->编辑框1->clear();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What this window copied is still held as UTF-8: read in pieces, it is
    // never held whole as UTF-16 beside the box.
    if (clipboard->ownsClipboard() && clipboard->mimeData() == copied_)
        ui_->编辑框1->insertUtf8(copied_->data(u"text/plain"_s));
    else
        ui_->编辑框1->insertText(clipboard->text());
    tell(QMessageBox::Information, PASTED);
}

void MainWindow::clearPrompt()
{
    // Compared without joining a long content just to find it is not the prompt.
    if (ui_->编辑框1->holds(INPUT_PROMPT))
        ui_->编辑框1->clear();
}

void MainWindow::openWebsite()
{
    // Nothing from the boxes ever goes into this address.
    QDesktopServices::openUrl(QUrl(u"https://"_s + WEBSITE_ADDRESS.toString()));
}

void MainWindow::showAbout()
{
    // Opened with exec(), it blocks every other window until closed. It has
    // no owner among the widgets, but is transient for this window, so that
    // the window manager keeps it above: else a raise of the main window could
    // hide it, leaving a window that ignores every click and seems frozen.
    AboutWindow about;
    about.winId();  // creates its native window, to be given the hint
    about.windowHandle()->setTransientParent(windowHandle());
    about.exec();
}

void MainWindow::tell(QMessageBox::Icon icon, const QString& message)
{
    QMessageBox box(icon, QString(), message, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace vantrel

#include "MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <span>

#include "AboutWindow.h"
#include "Controls.h"
#include "ui_MainWindow.h"
#include "vantrel/app/fonts.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Two controls ask for SimSun ("宋体"): without it, the other Song faces.
void addSongFallbacks()
{
    QStringList fallbacks;
    for (std::u16string_view face : std::span(app::SONG_FACES).subspan(1))
        fallbacks.append(toQString(face));
    QFont::insertSubstitutions(toQString(app::SONG_FACES[0]), fallbacks);
}

// The controls that ask for SimSun, where another face stands in for it,
// drawn without anti-aliasing at every size and screen density
// (app::songWithoutAntialiasing).
void sharpenSongSubstitutes(QWidget* window)
{
    const QString simSun = toQString(app::SONG_FACES[0]);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QFont font = control->font();
        if (font.family() != simSun)
            continue;
        if (app::songWithoutAntialiasing(QFontInfo(font).family().toStdU16String())) {
            font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
            control->setFont(font);
        }
    }
}

// Every text the program shows is Chinese, Qt's own too, whatever the
// system's language; once for the application.
void useChineseTextsAndFaces()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Qt's own texts (the message boxes' button, the edit boxes' menu) from
    // Qt's translations where the system has them: Debian 12 ships them for
    // Qt 5 only (qttranslations5-l10n), and Qt 6 reads those too.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath), u"/usr/share/qt5/translations"_s}) {
        if (translator->load(u"qtbase_zh_CN"_s, folder)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }
    // Han characters are drawn differently for Chinese and Japanese. Fonts
    // that cover both (Noto CJK, Source Han) name a face for each, and the
    // system's language picks one: the texts are Chinese, so their
    // Simplified Chinese faces come first.
    QFont font = QApplication::font();
    font.setFamilies({font.family(), u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s, u"Noto Sans SC"_s});
    QApplication::setFont(font);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::MainWindow>())
{
    useChineseTextsAndFaces();
    addSongFallbacks();
    ui_->setupUi(this);
    sharpenSongSubstitutes(this);
    setWindowTitle(toQString(app::windowTitle()));
    // Thin handlers: each control event calls its command.
    inputBox_ = controlOf<TextBox>(*this, app::Control::InputBox);
    outputBox_ = controlOf<TextBox>(*this, app::Control::OutputBox);
    for (const app::Control button : app::BUTTONS)
        connect(controlOf<QPushButton>(*this, button), &QPushButton::clicked, this,
                [this, button] { commands_.click(button); });
    connect(inputBox_, &TextBox::leftButtonPressed, this, [this] { commands_.clearPrompt(); });
    connect(inputBox_, &TextBox::aboutToTakeText, this, [this] { commands_.clearPrompt(); });
    // The user's own clicks and edits in either box; not the commands' texts.
    connect(outputBox_, &TextBox::leftButtonPressed, this, [this] { commands_.touched(); });
    for (TextBox* box : {inputBox_, outputBox_})
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            if (!settingText_)
                commands_.touched();
        });
}

MainWindow::~MainWindow() = default;

std::size_t MainWindow::inputLength() const
{
    // The document counts one more character than the text: its last block's end.
    return static_cast<std::size_t>(inputBox_->document()->characterCount() - 1);
}

void MainWindow::readInput(const std::function<void(std::u16string_view)>& piece) const
{
    inputBox_->readText([&](QStringView part) {
        piece(std::u16string_view(reinterpret_cast<const char16_t*>(part.utf16()),
                                  static_cast<std::size_t>(part.size())));
    });
}

bool MainWindow::inputHolds(std::u16string_view text) const
{
    // Compared without joining a long content just to find it is not the text.
    return inputBox_->holds(QStringView(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::clearInput()
{
    const QScopedValueRollback setting(settingText_, true);
    inputBox_->clear();
}

void MainWindow::setInput(std::u16string_view text)
{
    const QScopedValueRollback setting(settingText_, true);
    inputBox_->setText(toQString(text));
}

void MainWindow::handLinks(const QString& links)
{
    commands_.handLinks(
        std::u16string_view(reinterpret_cast<const char16_t*>(links.utf16()), static_cast<std::size_t>(links.size())));
}

void MainWindow::handTooLong()
{
    commands_.handTooLong();
}

bool MainWindow::isBusy() const
{
    return QApplication::activeModalWidget() != nullptr;
}

void MainWindow::openHandedSoon()
{
    QTimer::singleShot(0, this, [this] { commands_.openHanded(); });
}

void MainWindow::comeForward()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::clearOutput()
{
    const QScopedValueRollback setting(settingText_, true);
    outputBox_->clear();
}

void MainWindow::showOutput(const app::ShownText& text)
{
    const QScopedValueRollback setting(settingText_, true);
    outputBox_->setText([&](const std::function<void(QStringView)>& part) {
        text.read([&](std::u16string_view piece) {
            part(QStringView(piece.data(), static_cast<qsizetype>(piece.size())));
            return true;
        });
    });
}

void MainWindow::copyOutputToClipboard()
{
    // As UTF-8, what the clipboard hands out: a long text is not held as
    // UTF-16 once more.
    auto* mime = new QMimeData;
    mime->setData(u"text/plain"_s, outputBox_->toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
    copied_ = mime;
}

void MainWindow::pasteClipboardIntoInput()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What this window copied is still held as UTF-8: read in pieces, it is
    // never held whole as UTF-16 beside the box.
    if (copied_ != nullptr && clipboard->ownsClipboard() && clipboard->mimeData() == copied_.data())
        inputBox_->insertUtf8(copied_->data(u"text/plain"_s));
    else
        inputBox_->insertText(clipboard->text());
}

void MainWindow::openInBrowser(std::u16string_view address)
{
    QDesktopServices::openUrl(QUrl(toQString(address)));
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

void MainWindow::tell(app::Icon icon, std::u16string_view message)
{
    QMessageBox box(icon == app::Icon::Error ? QMessageBox::Critical : QMessageBox::Information, QString(),
                    toQString(message), QMessageBox::Ok, this);
    box.exec();
}

}  // namespace vantrel

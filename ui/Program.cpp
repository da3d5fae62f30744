#include "Program.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include "GbkBridge.h"
#include "MainWindow.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Qt's platform styles are the themed look: the desktop's own everywhere,
// asked for by name on Windows, where older styles remain selectable.
void enableThemedLook()
{
#ifdef Q_OS_WIN
    QApplication::setStyle(u"windowsvista"_s);
#endif
}

}  // namespace

std::unique_ptr<MainWindow> startProgram()
{
    QApplication::setApplicationName(u"Vantrel"_s);
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));

    // Only asks whether the converter exists: it opens on the first conversion.
    if (!GbkBridge::systemHasGbk()) {
        const QString why = u"系统缺少 GBK 编码转换器，Vantrel 无法转换地址，程序将退出。"_s;
        std::fputs("vantrel: this system has no GBK text converter (Qt without ICU?); cannot start\n", stderr);
        QMessageBox::critical(nullptr, u"Vantrel"_s, why);
        return nullptr;
    }

    auto window = std::make_unique<MainWindow>();
    enableThemedLook();
    window->show();
    return window;
}

const char* missingDisplayHint()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return "vantrel: no display to show the window on; start it inside a desktop session, "
               "or under a virtual one: xvfb-run -a vantrel";
#endif
    return "";
}

}  // namespace vantrel

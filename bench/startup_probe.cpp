// Started by vantrel_bench_startup: shows Vantrel's main window the way the
// program starts it, or one of two floors, prints the CLOCK_MONOTONIC time of
// the end of the window's first paint, and ends at once.
//   vantrel_startup_probe           the main window
//   vantrel_startup_probe floor     a bare QApplication showing 16 plain labels
//   vantrel_startup_probe captions  the same, the labels showing the main
//                                   window's 16 captions (the cost of the text)
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

#include "MainWindow.h"
#include "Program.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After the children have painted too and the frame is flushed.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role != "floor" && role != "captions")
        vantrel::setUpMemory();  // as the program's main() does
    QApplication app(argc, argv);
    FirstPaint probe;
    std::unique_ptr<QWidget> window;
    if (role == "floor" || role == "captions") {
        static const char* const CAPTIONS[16] = {"",
                                                 "输入区",
                                                 "请输入Http://,Ftp://,Thunder://或Flashget://开头的地址!",
                                                 "输出区",
                                                 "",
                                                 "",
                                                 "操作区",
                                                 "",
                                                 "普通地址>>迅雷地址",
                                                 "迅雷地址>>普通地址",
                                                 "普通地址>>快车地址",
                                                 "快车地址>>普通地址",
                                                 "复制内容到剪贴板",
                                                 "从剪贴板粘贴内容",
                                                 "访问Mellowby社区",
                                                 "关于本软件"};
        window = std::make_unique<QWidget>();
        for (int i = 0; i < 16; ++i) {
            const QString text = role == "floor" ? QStringLiteral("Widget %1").arg(i) : QString::fromUtf8(CAPTIONS[i]);
            (new QLabel(text, window.get()))->setGeometry(8 + i % 2 * 250, 8 + i / 2 * 30, 240, 24);
        }
        window->show();
    } else {
        window = vantrel::startProgram().window;
        if (!window)
            return 1;
    }
    window->installEventFilter(&probe);
    return QApplication::exec();
}

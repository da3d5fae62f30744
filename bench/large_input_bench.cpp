// How long the main window stops answering while it pastes, converts and
// copies a 10 MB text, measured as the longest gap between the beats of a
// 1 ms timer on the event loop, on Qt's offscreen platform. Each command runs
// from the event loop, as a click does; message boxes are answered at once.
//   vantrel_bench_large_input [runs]   (default 5)
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "MainWindow.h"
#include "TextBox.h"

namespace {

// The longest time the event loop went without running a 1 ms timer while
// `command` ran.
double longestStallMs(const std::function<void()>& command)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QTimer answer;  // the confirmations, answered as soon as they show
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    bool done = false;
    beat.start();
    answer.start();
    QTimer::singleShot(5, [&] {
        command();
        QTimer::singleShot(20, [&] { done = true; });
    });
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<double>(longest) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);

    // An address of 10 million characters, Chinese among them: over 10 MB in
    // any encoding.
    QString address = QStringLiteral("http://srv/下载/");
    while (address.size() < 10'000'000)
        address += QStringLiteral("中文-file-name/");
    const QString withEmoji = address + QStringLiteral("😀");  // not GBK: the slower, character-wise path

    vantrel::MainWindow window;
    window.show();
    auto* input = window.findChild<vantrel::TextBox*>(QStringLiteral("编辑框1"));
    auto* output = window.findChild<vantrel::TextBox*>(QStringLiteral("编辑框2"));
    auto click = [&](const char* name) { window.findChild<QPushButton*>(QString::fromUtf8(name))->click(); };

    struct Step {
        const char* what;
        std::function<void()> prepare;
        const char* button;
    };
    QString thunderLink;
    const std::vector<Step> steps = {
        {"paste from the clipboard", [&] { QApplication::clipboard()->setText(address); }, "按钮4"},
        {"address to Thunder link", [&] { input->setText(address); }, "按钮1"},
        {"Thunder link to address", [&] { input->setText(thunderLink); }, "按钮2"},
        {"address to FlashGet link", [&] { input->setText(address); }, "按钮5"},
        {"copy the output", [] {}, "按钮3"},
        {"address with an emoji to Thunder link", [&] { input->setText(withEmoji); }, "按钮1"},
    };

    std::vector<std::vector<double>> stalls(steps.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i].prepare();
            stalls[i].push_back(longestStallMs([&] { click(steps[i].button); }));
            if (i == 1)
                thunderLink = output->text();
        }
    }
    const bool whole = output->text().startsWith(QStringLiteral("thunder://")) &&
                       input->text() == withEmoji && thunderLink.size() > address.size();

    std::printf("Longest event-loop stall, %d characters, medians of %d runs\n", int(address.size()), runs);
    for (std::size_t i = 0; i < steps.size(); ++i)
        std::printf("  %-40s %6.0f ms   (%s)\n", steps[i].what, median(stalls[i]), steps[i].button);
    std::printf("texts arrived whole: %s\n", whole ? "yes" : "NO");
    return whole ? 0 : 1;
}

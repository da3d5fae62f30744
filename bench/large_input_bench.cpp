// How long the main window stops answering while it pastes, converts and
// copies texts of 10 and 50 MB, on Qt's offscreen platform, and how much
// memory it takes. Each run is a fresh process (a cold heap, as a user's
// program has), started by this one; the stall is the longest gap between
// the beats of a 1 ms timer on the event loop while a command runs from the
// event loop, as a click does; message boxes are answered at once. The
// figures on a real X server come from vantrel_bench_large_input_desktop.
//   vantrel_bench_large_input [runs] [MB ...]      (default 5 runs; 10 50)
//   vantrel_bench_large_input --run MB             one run, in this process
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "Program.h"
#include "TextBox.h"
#include "desktop.h"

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

// Text of `bytes` UTF-8 bytes, ASCII and Chinese mixed as in the addresses
// users paste: about 6.3 million characters in 10 MB.
QString mixedText(qsizetype bytes)
{
    static const char16_t* const WORDS[] = {u"下载中文档", u"资料视频集", u"软件安装包", u"电影音乐站", u"游戏工具箱"};
    QString text = QStringLiteral("http://srv/");
    qsizetype size = text.size();  // in UTF-8 bytes
    for (int i = 0; size < bytes; ++i) {
        const QString word = QString::fromUtf16(WORDS[i % 5]) + QStringLiteral("/file-%1-").arg(10000 + i % 90000);
        text += word;
        size += word.toUtf8().size();
    }
    for (; size > bytes; text.chop(1))
        size -= text.back().unicode() < 0x80 ? 1 : 3;
    return text;
}

long statusKiB(const char* field)
{
    return bench::statusKiB(getpid(), field);
}

struct Step {
    const char* what;
    const char* button;
};
const Step STEPS[] = {
    {"paste", "按钮4"}, {"address -> FlashGet link", "按钮5"}, {"address -> Thunder link", "按钮1"},
    {"copy", "按钮3"},  {"Thunder link -> address", "按钮2"},  {"address with an emoji -> Thunder link", "按钮1"},
};
constexpr std::size_t STEP_COUNT = std::size(STEPS);

// One run: prints each step's stall and the memory, one figure a line.
int runOnce(int argc, char* argv[], int mb)
{
    vantrel::setUpMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString address = mixedText(qsizetype{mb} * 1'000'000);
    const QString withEmoji = address + QStringLiteral("😀");  // not GBK: the slower, character-wise path

    vantrel::MainWindow window;
    window.show();
    auto* input = window.findChild<vantrel::TextBox*>(QStringLiteral("编辑框1"));
    auto* output = window.findChild<vantrel::TextBox*>(QStringLiteral("编辑框2"));
    auto click = [&](const char* name) { window.findChild<QPushButton*>(QString::fromUtf8(name))->click(); };
    longestStallMs([] {});  // settled
    const long idle = statusKiB("VmRSS");
    // The text as another program hands it over; counted from here on.
    QApplication::clipboard()->setText(address);

    // Memory is counted over the first four steps, before this program's own
    // copies of the boxes' texts (to check them) add to it.
    bool whole = true;
    long peak = idle;
    for (std::size_t i = 0; i < STEP_COUNT; ++i) {
        if (i == 4)
            input->setText(output->text());  // the Thunder link, made by the step before the copy
        if (i == 5)
            input->setText(withEmoji);
        std::printf("%zu %.1f\n", i, longestStallMs([&] { click(STEPS[i].button); }));
        if (i < 4)
            peak = std::max(peak, statusKiB("VmHWM"));
        if (i == 0)
            whole = whole && input->holds(address);
        if (i == 1)
            whole = whole && output->document()->firstBlock().text().startsWith(u"Flashget://");
        if (i == 3)
            whole = whole && output->holds(QApplication::clipboard()->text());
        if (i == 4)
            whole = whole && output->holds(address);
        if (i == 3 || i == 5)
            whole = whole && output->document()->firstBlock().text().startsWith(u"thunder://");
    }
    std::printf("idle %ld\npeak %ld\nwhole %d\n", idle, peak, whole ? 1 : 0);
    return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0)
        return runOnce(argc, argv, std::atoi(argv[2]));

    const bench::RunsAndSizes arguments = bench::runsAndSizes(argc, argv, 5, {10, 50});
    const int runs = arguments.runs;
    const std::vector<int>& sizes = arguments.sizesMb;
    bench::quietRuntimeDirectory();

    struct Figures {
        std::vector<double> stall[STEP_COUNT];
        std::vector<double> idleMiB, aboveMiB, perByte;
    };
    std::vector<Figures> figures(sizes.size());
    bool whole = true;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const std::string printed = bench::output({argv[0], "--run", std::to_string(sizes[s])});
            std::istringstream lines(printed);
            long idle = 0, peak = 0;
            int arrived = 0;
            for (std::string key; lines >> key;) {
                if (key == "idle")
                    lines >> idle;
                else if (key == "peak")
                    lines >> peak;
                else if (key == "whole")
                    lines >> arrived;
                else {
                    double ms = 0;
                    lines >> ms;
                    figures[s].stall[std::stoul(key)].push_back(ms);
                }
            }
            whole = whole && arrived == 1;
            figures[s].idleMiB.push_back(static_cast<double>(idle) / 1024);
            figures[s].aboveMiB.push_back(static_cast<double>(peak - idle) / 1024);
            figures[s].perByte.push_back(static_cast<double>(peak - idle) * 1024 / (sizes[s] * 1e6));
        }
    }

    std::printf("Large input, offscreen, the window in a fresh process each run: longest event-loop stall (ms),\n"
                "medians (ranges) of %d runs; texts of ASCII and Chinese, 6.3 M characters in 10 MB\n",
                runs);
    std::printf("%-40s", "text in the input box");
    for (const int mb : sizes)
        std::printf(" %20s", (std::to_string(mb) + " MB").c_str());
    std::printf("\n");
    auto row = [&](const char* what, int decimals, auto pick) {
        std::printf("%-40s", what);
        for (const Figures& f : figures)
            std::printf(" %20s", bench::medianAndRange(pick(f), decimals).c_str());
        std::printf("\n");
    };
    for (std::size_t i = 0; i < STEP_COUNT; ++i)
        row(STEPS[i].what, 0, [&](const Figures& f) { return f.stall[i]; });
    row("idle window RSS (MiB)", 1, [](const Figures& f) { return f.idleMiB; });
    row("peak RSS above idle, first four (MiB)", 1, [](const Figures& f) { return f.aboveMiB; });
    row("  bytes per input byte", 2, [](const Figures& f) { return f.perByte; });
    std::printf("texts arrived whole: %s\n", whole ? "yes" : "NO");
    return whole ? 0 : 1;
}

// Recognition of a 1080p terminal picture through our recogniser against the tesseract
// command-line program on the same PNG, in interleaved rounds: without added load and
// with every core busy (a parallel load of one spinning thread per CPU in this process).
// Our recogniser sets its engine's threads itself; the command line runs as a user runs
// it (the library's own OpenMP threads) and, for the engine alone, limited to one thread.
// Accuracy on the known text is printed beside; the same for a small picture, which the
// recogniser doubles.
#include "bench/support/BenchTable.h"
#include "bench/support/InterleavedRounds.h"
#include "platform/recognition/TesseractRecognizer.h"
#include "tests/support/TextPicture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vidmira;

namespace {

const QStringList terminalLines{
    QStringLiteral("user@target:~/project$ ls -la"),
    QStringLiteral("total 48"),
    QStringLiteral("drwxr-xr-x  5 user user 4096 Dec 19 05:12 ."),
    QStringLiteral("-rw-r--r--  1 user user 1873 Dec 19 05:10 CMakeLists.txt"),
    QStringLiteral("-rw-r--r--  1 user user  912 Dec 18 22:41 README.md"),
    QStringLiteral("user@target:~/project$ git status"),
    QStringLiteral("On branch main"),
    QStringLiteral("Your branch is up to date with 'origin/main'."),
    QStringLiteral("nothing to commit, working tree clean"),
    QStringLiteral("user@target:~/project$ make -j4 2>&1 | tail -n 3"),
    QStringLiteral("[100%] Linking CXX executable server"),
    QStringLiteral("[100%] Built target server"),
    QStringLiteral("user@target:~/project$ ./server --port 8080 --verbose"),
    QStringLiteral("listening on 0.0.0.0:8080 (4 workers)"),
};

// A command-line run that has not ended by then is stopped and counted at this time: with
// every core busy the library's own threads can take minutes for one page.
constexpr int commandLineLimitMs = 30000;

// Words compared in order: the share of the known words found, by edit distance over words.
double wordAccuracy(const QString& known, const QString& found)
{
    const QStringList a = known.simplified().split(u' ');
    const QStringList b = found.simplified().split(u' ', Qt::SkipEmptyParts);
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return std::max(0.0, 1.0 - double(previous[b.size()]) / double(a.size()));
}

// One way of reading the picture: each run answers its milliseconds and keeps its text
// (and counts a run it had to stop) in the side.
struct Side {
    std::string name;
    std::function<double(Side& self)> run;
    std::vector<double> milliseconds;
    QString text;
    int stopped = 0;
};

Side ourSide(platform::TesseractRecognizer& recognizer, const QString& png)
{
    return {"ours (" + std::to_string(platform::TesseractRecognizer::engineThreads) + " engine thread)",
            [&recognizer, png](Side& self) {
                QElapsedTimer timer;
                timer.start();
                const QImage image(png);
                platform::RecognitionRequest request;
                const auto lines = recognizer.perform(request, image);
                const double elapsed = double(timer.nsecsElapsed()) / 1e6;
                QStringList texts;
                for (const auto& line : lines)
                    texts.append(line.text);
                self.text = texts.join(u'\n');
                return elapsed;
            },
            {}, {}, 0};
}

// threadLimit 0: the environment as a user has it, without an OpenMP limit.
Side commandLineSide(const QString& png, int threadLimit)
{
    const std::string name = threadLimit == 0 ? "tesseract CLI (default threads)"
                                              : "tesseract CLI (OMP_THREAD_LIMIT=" + std::to_string(threadLimit) + ")";
    return {name,
            [png, threadLimit](Side& self) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
                if (threadLimit > 0)
                    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QString::number(threadLimit));
                QElapsedTimer timer;
                timer.start();
                QProcess process;
                process.setProcessEnvironment(environment);
                process.start(QStringLiteral("tesseract"), {png, QStringLiteral("stdout")});
                if (!process.waitForFinished(commandLineLimitMs)) {
                    process.kill();
                    process.waitForFinished(5000);
                    ++self.stopped;
                    return double(commandLineLimitMs);
                }
                const double elapsed = double(timer.nsecsElapsed()) / 1e6;
                self.text = QString::fromUtf8(process.readAllStandardOutput());
                return elapsed;
            },
            {}, {}, 0};
}

// Every side once per round, the order turning from round to round.
void runRounds(std::vector<Side*> sides, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = *sides[(i + std::size_t(round)) % sides.size()];
            side.milliseconds.push_back(side.run(side));
        }
    }
}

// One spinning thread per CPU for as long as it lives, like a parallel build.
class ParallelLoad {
public:
    ParallelLoad()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~ParallelLoad()
    {
        stop_ = true;
        for (auto& thread : threads_)
            thread.join();
    }
    std::size_t size() const { return threads_.size(); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void printSides(const std::string& heading, const std::vector<const Side*>& sides, const QString& known)
{
    std::printf("%s, %zu interleaved rounds\n", heading.c_str(), sides.front()->milliseconds.size());
    for (const Side* side : sides) {
        std::printf("  %-40s %s  accuracy %.3f", side->name.c_str(),
                    bench::tableCell(bench::spreadOf(side->milliseconds), 0, "ms").c_str(), wordAccuracy(known, side->text));
        if (side->stopped > 0)
            std::printf("  (%d runs stopped at %d s)", side->stopped, commandLineLimitMs / 1000);
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The OpenMP runtime reads its limit once, when it loads: a limit inherited from the
    // caller would stand in for the one the recogniser sets, so the bench starts again
    // without it.
    if (std::getenv("OMP_THREAD_LIMIT")) {
        ::unsetenv("OMP_THREAD_LIMIT");
        ::execv("/proc/self/exe", argv);
        std::perror("bench_recognition: cannot start again without OMP_THREAD_LIMIT");
        return 1;
    }
    QGuiApplication app(argc, argv);
    bench::printMachineLine("bench_recognition");
    QTemporaryDir dir;
    const QString known = terminalLines.join(u'\n');

    // A terminal: light monospace text on a dark background, 1080p.
    auto picture = testing::drawTextPicture(terminalLines, QStringLiteral("DejaVu Sans Mono"), 22, {1920, 1080},
                                            {24, 24}, 34);
    picture.image.invertPixels();
    const QString png = dir.path() + QStringLiteral("/terminal.png");
    picture.image.save(png);

    platform::TesseractRecognizer recognizer;
    {
        platform::RecognitionRequest warm;
        recognizer.perform(warm, QImage(64, 64, QImage::Format_Grayscale8));
    }

    Side idleOurs = ourSide(recognizer, png);
    Side idleDefault = commandLineSide(png, 0);
    Side idleOne = commandLineSide(png, 1);
    runRounds({&idleOurs, &idleDefault, &idleOne}, 5);
    printSides("1080p terminal, no added load", {&idleOurs, &idleDefault, &idleOne}, known);

    Side busyOurs = ourSide(recognizer, png);
    Side busyDefault = commandLineSide(png, 0);
    Side busyOne = commandLineSide(png, 1);
    {
        const ParallelLoad load;
        runRounds({&busyOurs, &busyDefault, &busyOne}, 3);
        printSides("1080p terminal, every core busy (" + std::to_string(load.size()) + " spinning threads)",
                   {&busyOurs, &busyDefault, &busyOne}, known);
    }

    // Small text, as a 720p source or a scaled-down mode gives it: does doubling help?
    auto small = testing::drawTextPicture(terminalLines, QStringLiteral("DejaVu Sans Mono"), 11, {960, 540}, {12, 12}, 17);
    small.image.invertPixels();
    const QString smallPng = dir.path() + QStringLiteral("/small.png");
    small.image.save(smallPng);
    Side doubled = ourSide(recognizer, smallPng);
    Side plain = commandLineSide(smallPng, 0);
    runRounds({&doubled, &plain}, 5);
    printSides("960x540, 11 px text (ours doubles pictures under "
                   + std::to_string(platform::TesseractRecognizer::smallPictureRows) + " rows)",
               {&doubled, &plain}, known);

    const auto idleMedian = [](const Side& side) { return bench::spreadOf(side.milliseconds).median; };
    const auto slowdown = [&](const Side& busy, const Side& idle) {
        std::vector<double> factors;
        for (const double ms : busy.milliseconds)
            factors.push_back(ms / idleMedian(idle));
        return factors;
    };
    const auto compared = [](const std::vector<double>& ours, const std::vector<double>& theirs) {
        bench::Comparison comparison{ours, theirs, {}};
        for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
            comparison.ratios.push_back(ours[i] / theirs[i]);
        return comparison;
    };
    bench::printTableLine("OCR 1080p terminal, no added load", compared(idleOurs.milliseconds, idleDefault.milliseconds),
                          0, "ms", "ratio at most 1.20");
    bench::printTableLine("OCR 1080p terminal, every core busy", compared(busyOurs.milliseconds, busyDefault.milliseconds),
                          0, "ms", "ratio at most 1.20");
    bench::printTableLine("OCR slowdown with every core busy (busy / unloaded median)",
                          compared(slowdown(busyOurs, idleOurs), slowdown(busyDefault, idleDefault)), 2, "x",
                          "ours at most 3 x");
    return 0;
}

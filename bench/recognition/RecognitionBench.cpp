// Recognition of a 1080p terminal picture through our recogniser against the tesseract
// command-line program on the same PNG, in one run: time (median of several runs) and
// accuracy on the known text; the same for a small picture, which the adapter doubles.
#include "platform/recognition/TesseractRecognizer.h"
#include "tests/support/TextPicture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double milliseconds;
    double accuracy;
};

Figures runAdapter(platform::TesseractRecognizer& recognizer, const QString& png, const QString& known, int runs)
{
    std::vector<double> times;
    QString text;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QImage image(png);
        platform::RecognitionRequest request;
        const auto lines = recognizer.perform(request, image);
        times.push_back(timer.nsecsElapsed() / 1e6);
        QStringList texts;
        for (const auto& line : lines)
            texts.append(line.text);
        text = texts.join(u'\n');
    }
    return {median(times), wordAccuracy(known, text)};
}

Figures runCommandLine(const QString& png, const QString& known, int runs)
{
    std::vector<double> times;
    QString text;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(QStringLiteral("tesseract"), {png, QStringLiteral("stdout")});
        process.waitForFinished(-1);
        times.push_back(timer.nsecsElapsed() / 1e6);
        text = QString::fromUtf8(process.readAllStandardOutput());
    }
    return {median(times), wordAccuracy(known, text)};
}

// Both, run by run in turns, so that both see the same load of the machine.
std::pair<Figures, Figures> runBoth(platform::TesseractRecognizer& recognizer, const QString& png, const QString& known,
                                    int runs)
{
    std::vector<Figures> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(runAdapter(recognizer, png, known, 1));
        theirs.push_back(runCommandLine(png, known, 1));
    }
    const auto combine = [](const std::vector<Figures>& all) {
        std::vector<double> times;
        for (const auto& f : all)
            times.push_back(f.milliseconds);
        return Figures{median(times), all.back().accuracy};
    };
    return {combine(ours), combine(theirs)};
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString known = terminalLines.join(u'\n');
    const int runs = 5;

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
    const auto [ours, cli] = runBoth(recognizer, png, known, runs);
    std::printf("1080p terminal, median of %d runs\n", runs);
    std::printf("  adapter       %8.1f ms  accuracy %.3f\n", ours.milliseconds, ours.accuracy);
    std::printf("  command line  %8.1f ms  accuracy %.3f\n", cli.milliseconds, cli.accuracy);
    std::printf("  ratio adapter / command line: %.2f (goal at most 1.20)\n", ours.milliseconds / cli.milliseconds);

    // Small text, as a 720p source or a scaled-down mode gives it: does doubling help?
    auto small = testing::drawTextPicture(terminalLines, QStringLiteral("DejaVu Sans Mono"), 11, {960, 540}, {12, 12}, 17);
    small.image.invertPixels();
    const QString smallPng = dir.path() + QStringLiteral("/small.png");
    small.image.save(smallPng);
    const auto [doubled, plain] = runBoth(recognizer, smallPng, known, runs);
    std::printf("960x540, 11 px text (the adapter doubles pictures under %d rows)\n",
                platform::TesseractRecognizer::smallPictureRows);
    std::printf("  adapter       %8.1f ms  accuracy %.3f\n", doubled.milliseconds, doubled.accuracy);
    std::printf("  command line  %8.1f ms  accuracy %.3f\n", plain.milliseconds, plain.accuracy);
    return 0;
}

#pragma once

#include "automation/watcher/UrlOpener.h"
#include "automation/watcher/WatcherScreen.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace vidmira::tests {

// A screen that shows what the test sets: no frame, or a frame whose text is `text`.
class FakeWatcherScreen final : public WatcherScreen {
public:
    bool hasFrame = true;
    QString text;
    // Keeps each reading's completion for the test to call (or never call).
    bool holdReadings = false;
    std::vector<std::function<void(QString)>> heldReadings;

    QStringList snapshotPurposes;
    int recognitions = 0;
    QStringList messages;

    std::optional<QImage> snapshot(const QString& purpose) override
    {
        snapshotPurposes.append(purpose);
        if (!hasFrame)
            return std::nullopt;
        return QImage(4, 4, QImage::Format_RGB32);
    }
    void recognizeText(const QImage&, std::function<void(QString text)> completion) override
    {
        ++recognitions;
        if (holdReadings)
            heldReadings.push_back(std::move(completion));
        else
            completion(text);
    }
    void presentDisplayMessage(const QString& message) override { messages.append(message); }
};

// Records the URLs it is asked to open; answers whether a handler took them, at once or,
// with holdAnswers, when the test calls the kept answer.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool handled = true;
    bool holdAnswers = false;
    QList<QUrl> opened;
    std::vector<Done> heldAnswers;

    void open(const QUrl& url, Done done) override
    {
        opened.append(url);
        if (holdAnswers)
            heldAnswers.push_back(std::move(done));
        else
            done(handled);
    }
};

} // namespace vidmira::tests

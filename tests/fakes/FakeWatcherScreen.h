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

// Records the URLs it is asked to open; answers whether a handler took them.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool handled = true;
    QList<QUrl> opened;

    bool open(const QUrl& url) override
    {
        opened.append(url);
        return handled;
    }
};

} // namespace vidmira::tests

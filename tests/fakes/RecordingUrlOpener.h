#pragma once

#include "automation/watcher/UrlOpener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace vidmira::tests {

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

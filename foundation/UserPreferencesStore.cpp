/*
 * Keeps the settings in a map in memory and mirrors that map to a file from a serial queue. The
 * constructor reads the file once; after that reads are answered from the map alone. A change
 * updates the map, copies it whole into a pending slot under a lock and queues a write unless one
 * is already waiting. The queued task takes the pending copy and writes it outside the lock. When
 * the file is refused on reading, no queue exists and changes last only as long as the store.
 */
#include "foundation/PreferencesStore.h"

#include "foundation/Console.h"
#include "foundation/PreferencesFile.h"
#include "platform/BuildConfig.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/paths/HomeDirectory.h"
#include "platform/text/SystemErrorText.h"
#include "platform/dispatch/Mutex.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vidmira {
namespace {

// How long flush() and the end of the store wait for the file to be written.
constexpr std::chrono::seconds flushWait(5);

QString configDirectory()
{
    return QFile::decodeName(platform::userConfigFolder().c_str());
}

// Makes the folder and its missing parents owner-only; folders that exist keep their mode.
void makeDirectories(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Starting the search at 1 skips the root slash. For /a/b/c the passes handle /a, then /a/b,
    // then, when no slash is left, the whole path, after which the loop ends. Parents must come
    // first because mkdir makes only the last component.
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        struct stat existing {};
        // EEXIST is accepted because another process may create the folder between stat and mkdir.
        // A failure is only logged, and the loop goes on to the deeper folders.
        if (::stat(part.constData(), &existing) != 0 && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            Console::log(QStringLiteral("Could not create the settings folder %1: %2")
                             .arg(QFile::decodeName(part), platform::systemErrorText(errno)));
        if (slash < 0)
            break;
    }
}

class UserPreferencesStore final : public PreferencesStore {
public:
    UserPreferencesStore(QString file, PreferencesFileWriter writeFile)
        : file_(std::move(file))
        , writeFile_(std::move(writeFile))
    {
        PreferencesFileContents contents = readPreferencesFile(file_);
        if (contents.refusal) {
            Console::log(QStringLiteral("The settings file %1 is not used: it is %2. The default settings apply, and "
                                        "nothing is written to it.")
                             .arg(file_, *contents.refusal));
            // Leaving here keeps writer_ null, which is what stops changed() and flush() from
            // touching the refused file. values_ stays empty, so no key is found until one is set.
            return;
        }
        if (contents.formatError)
            Console::log(QStringLiteral("The settings file %1 has lines that are not in the settings format: the "
                                        "settings that could be read apply, and the next change rewrites the file "
                                        "with them alone.")
                             .arg(file_));
        values_ = std::move(contents.values);
        writer_ = std::make_unique<platform::SerialQueue>("Preferences.write");
    }

    ~UserPreferencesStore() override
    {
        flush();
        // The queue ends with what is already queued.
    }

    bool contains(const QString& key) const override { return values_.contains(key); }
    QVariant value(const QString& key) const override { return values_.value(key); }

    void setValue(const QString& key, const QVariant& value) override
    {
        // The old value is not compared, so setting an equal value also leads to a write.
        values_.insert(key, value);
        changed();
    }

    void remove(const QString& key) override
    {
        values_.remove(key);
        changed();
    }

    // Relies on the queue running tasks in order: the marker queued here runs after any write
    // queued before it, so its completion means that those writes have been tried, not that they
    // succeeded.
    void flush() override
    {
        if (!writer_)
            return;
        // Shared with the task, because after a timeout this function returns while the task is
        // still queued and will set the promise later.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> written = done->get_future();
        writer_->async([done] { done->set_value(); });
        if (written.wait_for(flushWait) != std::future_status::ready)
            Console::log(QStringLiteral("The settings file %1 was not written within %2 s; its last changes may be lost.")
                             .arg(file_, QString::number(flushWait.count())));
    }

private:
    // The whole file is written from the newest values, once for any number of changes that
    // came in while the last write ran.
    void changed()
    {
        if (!writer_)
            return;
        {
            std::lock_guard guard(pendingLock_);
            // The writer gets its own copy and never reads values_, which therefore needs no lock.
            pending_ = values_;
            // A waiting task will pick up the copy just stored. If three changes arrive during a
            // write, the first queues a task, the other two only replace pending_, and one further
            // write saves all three.
            if (writeQueued_)
                return;
            writeQueued_ = true;
        }
        writer_->async([this] { writePending(); });
    }

    void writePending()
    {
        QVariantMap values;
        {
            std::lock_guard guard(pendingLock_);
            values = std::move(pending_);
            pending_.clear();
            // Cleared together with taking the values and before the write starts. If it were
            // cleared after the write, a change made meanwhile would see it set, queue nothing and
            // stay unwritten until the next change.
            writeQueued_ = false;
        }
        // Runs without the lock, so a slow disk does not hold up setValue(). A failed write is not
        // repeated by itself; the next change writes the full map again.
        const std::optional<QString> problem = writeFile_(file_, values);
        // A failure is logged when it begins, not at every later write.
        if (problem && !failing_)
            Console::log(QStringLiteral("Could not write the settings file %1: %2").arg(file_, *problem));
        failing_ = problem.has_value();
    }

    const QString file_;
    const PreferencesFileWriter writeFile_;
    QVariantMap values_; // the caller's thread

    // Guards pending_ and writeQueued_, which the caller's thread and the writer share and which
    // must change together.
    threading::Mutex pendingLock_{"UserPreferencesStore.pendingLock"};
    QVariantMap pending_;
    bool writeQueued_ = false;
    bool failing_ = false; // writer thread only

    // Declared last: ends, after what was queued, before the fields above go.
    std::unique_ptr<platform::SerialQueue> writer_;
};

} // namespace

QString userPreferencesFilePath()
{
    return configDirectory() + u'/' + QString::fromUtf8(build::bundleIdentifier) + QStringLiteral(".ini");
}

std::unique_ptr<PreferencesStore> makeUserPreferencesStore(const QString& file, PreferencesFileWriter writeFile)
{
    return std::make_unique<UserPreferencesStore>(file, std::move(writeFile));
}

std::unique_ptr<PreferencesStore> makeUserPreferencesStore()
{
    // Done before the store is built. The overload that takes a path creates no folders, so its
    // caller provides them.
    makeDirectories(configDirectory());
    return makeUserPreferencesStore(userPreferencesFilePath(), writePreferencesFile);
}

} // namespace vidmira

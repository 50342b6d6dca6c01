// Recording on a simulated device in virtual time, with the real encoder and real files in
// a folder of the test's own.
#include "recording/RecordingDecisions.h"
#include "tests/support/CaptureScenario.h"
#include "tests/recording/MovieProbe.h"
#include "tests/fakes/FakeDisplayViewController.h"
#include "tests/fakes/SmallMovieDisk.h"
#include "tests/support/EnvironmentVariable.h"

#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/movie/FfmpegMovieWriter.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedCaptureSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <future>
#include <random>

#include <sys/stat.h>

namespace vidmira::testing {
namespace {

using platform::simulated::fixedRate;
using platform::simulated::format;

// A writer that refuses its first frame, as an encoder that fails would.
class FailingWriter final : public platform::MovieWriter {
public:
    void open(const std::string&, std::optional<platform::MovieAudioFormat>,
              std::optional<platform::MoviePictureSize>) override
    {
    }
    // open succeeds, so the recording starts normally and the error arrives only once frames flow.
    void writeVideoFrame(const platform::VideoFrame&, double) override { throw platform::MovieError("disk full"); }
    void writeAudio(const float*, std::size_t) override {}
    void finish() override {}
    // Closing after the failure throws as well, which stands for a file with nothing in it to
    // keep. The outcome must still carry the first error, "disk full", and not this one.
    void finishAfterFailure() override { throw platform::MovieError("No video frames were recorded."); }
    void abandon() override {}
};

// A writer whose finish waits until the test lets it go, as a stuck disk would.
class StuckWriter final : public platform::MovieWriter {
public:
    explicit StuckWriter(std::shared_future<void> release) : release_(std::move(release)) {}
    void open(const std::string&, std::optional<platform::MovieAudioFormat>,
              std::optional<platform::MoviePictureSize>) override
    {
    }
    void writeVideoFrame(const platform::VideoFrame&, double) override {}
    void writeAudio(const float*, std::size_t) override {}
    // Blocks the calling thread until the test fulfils the promise, so anything that waits for the
    // encoder to be idle blocks along with it.
    void finish() override { release_.wait(); }
    void finishAfterFailure() override {}
    void abandon() override {}

private:
    std::shared_future<void> release_;
};

// The real writer, whose encoder breaks at one frame.
class BreakingWriter final : public platform::MovieWriter {
public:
    BreakingWriter(double rate, int breakingFrame) : writer_(rate), breakingFrame_(breakingFrame) {}
    void open(const std::string& path, std::optional<platform::MovieAudioFormat> audio,
              std::optional<platform::MoviePictureSize> picture) override
    {
        writer_.open(path, audio, picture);
    }
    void writeVideoFrame(const platform::VideoFrame& frame, double time) override
    {
        // The count starts at zero and moves on even when the call throws. With breakingFrame_ at
        // 20, frames 0 to 19 reach the real writer and the twenty-first call throws.
        if (frames_++ == breakingFrame_)
            throw platform::MovieError("Could not write the movie (encode): Generic error in an external library");
        writer_.writeVideoFrame(frame, time);
    }
    void writeAudio(const float* samples, std::size_t frameCount) override { writer_.writeAudio(samples, frameCount); }
    void finish() override { writer_.finish(); }
    // Passed on to the real writer, so that it can close the file around the frames it took before
    // the break.
    void finishAfterFailure() override { writer_.finishAfterFailure(); }
    void abandon() override { writer_.abandon(); }

private:
    platform::FfmpegMovieWriter writer_;
    int breakingFrame_;
    int frames_ = 0;
};

// Pictures that do not compress, so that a small disk fills up within a second.
platform::simulated::FramePainter noise()
{
    // The fixed seed gives the same bytes on each run. The generator sits behind a shared pointer,
    // so copies of the painter continue one sequence instead of replaying it, and the lambda needs
    // no mutable state of its own.
    return [random = std::make_shared<std::mt19937>(5)](platform::VideoFrame& frame, std::uint64_t) {
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            std::uint8_t* bytes = frame.mutablePlane(plane);
            // Stride times rows covers the padding at the end of each row too.
            const std::size_t size = frame.stride(plane) * std::size_t(frame.rows(plane));
            for (std::size_t at = 0; at < size; ++at)
                bytes[at] = std::uint8_t((*random)());
        }
    };
}

class Recording : public CaptureScenario {
protected:
    // Declared before the paths because they are initialised from it.
    QTemporaryDir root;
    QString downloads = root.path() + "/Downloads";
    QString temporary = root.path() + "/tmp";
    std::unique_ptr<EnvironmentVariable> home, config, tmp;
    std::shared_ptr<FakeDisplayViewController> display = std::make_shared<FakeDisplayViewController>();
    // Filled by the callback from collect() in order of arrival; its size also shows that a caller
    // was told exactly once.
    std::vector<RecordingOutcome> outcomes;

    void SetUp() override
    {
        CaptureScenario::SetUp();
        // Only the temporary folder is made here. Downloads does not exist yet, so a recording
        // that is saved there also shows that the folder gets created.
        QDir().mkpath(temporary);
        home = std::make_unique<EnvironmentVariable>("HOME", root.path().toUtf8().constData());
        // Keeps the user-dirs.dirs of whoever runs the tests from redirecting Downloads. The
        // folder itself is not made, so the default under HOME applies unless a test writes such a
        // file.
        config = std::make_unique<EnvironmentVariable>("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8().constData());
        // Sends the private recording folders to a place where temporaryLeftovers can list them.
        tmp = std::make_unique<EnvironmentVariable>("TMPDIR", temporary.toUtf8().constData());
    }

    // A 320x180 device at 30 frames per second showing one colour.
    DeviceObj& startDevice(std::uint32_t bgra = 0x3060C0FF, platform::AudioSystemPtr audio = {},
                           platform::simulated::FramePainter painter = {})
    {
        auto device = system->addDevice(spec("sim-1", "Sim Capture", {format(320, 180, platform::pixelformat::yuyv,
                                                                             {fixedRate(30)})}));
        // A painter takes precedence, and bgra is used only without one. Its highest byte is blue:
        // 0x2080E0FF means B 0x20, G 0x80, R 0xE0.
        device->setPainter(painter ? std::move(painter) : platform::simulated::solidColor(bgra));
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setAudioSystem(std::move(audio));
        controller->initializeDevices(true);
        settle();
        controller->setViewController(display);
        settle();
        // Drops the lines logged during start-up, so that a test can compare the log with exactly
        // what its own steps wrote.
        takeLog();
        return *controller;
    }

    // Moves virtual time frame by frame and lets the encoder take each frame, so the test
    // sees every frame written however fast the machine is.
    // Lets a queued start open its file and the controller take note of it, before frames
    // flow: the timed stop of an automation recording counts from that moment, and a start
    // that lands a few steps late (a slow encoder set-up) would add frames.
    void awaitFileStart(const platform::MovieFileOutputPtr& output)
    {
        // A failed ASSERT returns from this helper only, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(settleUntil([&] { return output->isRecording(); }));
        output->waitUntilIdle();
        settle();
    }

    void record(double seconds, const std::function<void(double step)>& eachStep = {})
    {
        const double target = clock.uptime() + seconds;
        // Summing sixtieths of a second leaves rounding errors; the small tolerance avoids an
        // extra, almost empty step at the end.
        while (clock.uptime() < target - 1e-9) {
            // Half the frame interval of the 30 fps device, with the last step cut to land on the
            // target. record(0.5) therefore takes about 30 steps and yields about 15 frames.
            const double step = std::min(1.0 / 60, target - clock.uptime());
            clock.advance(step);
            if (eachStep)
                eachStep(step);
            // The order matters: the frames due are delivered first, then the encoder works them
            // off, then the main thread handles what came of it. The output is fetched anew in
            // each step because the controller lets go of it once a recording has ended.
            system->flushFrames();
            if (auto output = controller->movieFileOutput())
                output->waitUntilIdle();
            settle();
        }
    }

    // Lets a stop reach the encoder and its finish reach the main thread.
    void finish(const platform::MovieFileOutputPtr& output)
    {
        // A stop goes back and forth between the main thread and the encoder, so one wait on each
        // side is not enough. The output is passed in by the caller, since the controller's own
        // pointer can become null during these rounds.
        for (int round = 0; round < 3; ++round) {
            settle();
            output->waitUntilIdle();
        }
        settle();
    }

    QStringList downloadedMovies() const { return QDir(downloads).entryList({"*.mov"}, QDir::Files); }
    QStringList temporaryLeftovers() const
    {
        QStringList all;
        // Folder names are listed along with the files in them, so an empty private folder that
        // was left behind counts as a leftover too.
        for (const auto& folder : QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            all << folder << QDir(temporary + '/' + folder).entryList(QDir::Files);
        return all;
    }
    RecordingCompletion collect()
    {
        return [this](const RecordingOutcome& outcome) { outcomes.push_back(outcome); };
    }
    void expectFailure(const std::function<void()>& arrange, const QString& log, const QString& message,
                       bool fileRemainsInTemporary);
    QStringList messages()
    {
        QStringList texts;
        for (const auto& [text, duration] : display->messages)
            texts << text;
        return texts;
    }
};

TEST_F(Recording, TheUserTogglesARecordingIntoTheDownloadFolder)
{
    auto& engine = startDevice();
    engine.toggleRecording();
    settle();
    // Kept for the whole test: the controller's pointer is null after saving, but the dropped
    // frames are still read from this object at the end.
    auto output = engine.movieFileOutput();
    ASSERT_TRUE(output);
    EXPECT_TRUE(engine.isRecording());
    EXPECT_EQ(metric("\u23FA", "Recording"), "Yes");

    // The private folder and the file in it are the user's alone.
    const auto folders = QDir(temporary).entryList({"vidmira-recording-*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    struct stat info {};
    // The mask drops the file type bits and leaves the permissions, of which only those of the
    // owner may be set.
    ASSERT_EQ(::stat((temporary + '/' + folders[0]).toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    record(1.0);
    engine.toggleRecording();
    // The state changes at once, before the encoder has closed the file; saving takes place during
    // finish.
    EXPECT_FALSE(engine.isRecording());
    finish(output);

    const auto log = takeLog();
    ASSERT_EQ(downloadedMovies().size(), 1) << log.join('\n').toStdString();
    const QString name = downloadedMovies().front();
    EXPECT_TRUE(name.startsWith("Video_") && !name.contains(' ') && !name.contains(':') && !name.contains('/'));
    // The temporary file already bears its final name, so the same name appears from the first
    // line to the last.
    EXPECT_TRUE(containsInOrder(log, {"Recording started to temporary file " + name + '.',
                                      "Recording started writing to " + name + '.', "Recording stopped.",
                                      "Recording saved: " + downloads + '/' + name}))
        << log.join('\n').toStdString();
    EXPECT_EQ(messages(), QStringList{"Saved recording to Downloads: " + name});
    EXPECT_EQ(metric("\u23FA", "Recording"), std::nullopt);
    EXPECT_FALSE(engine.movieFileOutput());
    EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(',').toStdString();
    EXPECT_EQ(output->droppedFrameCount(), 0u);
}

TEST_F(Recording, TheEncoderIsReadyWhenTheRecordingStartsBeforeAnyFrame)
{
    auto& engine = startDevice();
    engine.toggleRecording();
    auto output = engine.movieFileOutput();
    ASSERT_NO_FATAL_FAILURE(awaitFileStart(output));
    // No frame has flowed yet (virtual time stands still): the movie has its header, and
    // with it encoders opened for the device's picture.
    const auto folders = QDir(temporary).entryList({"vidmira-recording-*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    const auto movies = QDir(temporary + '/' + folders[0]).entryInfoList({"*.mov"}, QDir::Files);
    ASSERT_EQ(movies.size(), 1);
    EXPECT_GT(movies[0].size(), 0);
    // Rules out that the bytes in the file come from a picture.
    EXPECT_EQ(output->writtenFrameCount(), 0u);
    engine.toggleRecording();
    finish(output);
}

TEST_F(Recording, AnAutomationRecordingRunsItsDurationFromTheFirstWrite)
{
    auto& engine = startDevice(0x2080E0FF); // B=0x20 G=0x80 R=0xE0
    const auto token = engine.startAutomationRecording(2.0, collect());
    ASSERT_TRUE(token);
    // The refusal is an empty token, and its callback is not called: only one outcome may arrive
    // below.
    EXPECT_FALSE(engine.startAutomationRecording(1.0, collect())) << "a second one is refused";
    auto output = engine.movieFileOutput();
    ASSERT_NO_FATAL_FAILURE(awaitFileStart(output));
    // Half a second longer than asked for, so the timed stop has to end the recording by itself.
    record(2.5);
    finish(output);

    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].error->localizedDescription().toStdString();
    const auto& result = *outcomes[0].result;
    EXPECT_EQ(QFileInfo(result.url).absolutePath(), downloads);
    // Allows one frame interval plus 20 ms, about 0.053 s, since a stop can only fall between
    // frames.
    EXPECT_NEAR(result.durationSeconds, 2.0, 1.0 / 30 + 0.02);

    const auto probe = probeMovie(result.url.toStdString());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 320);
    EXPECT_EQ(probe->height, 180);
    // Two seconds at 30 frames per second make 60, give or take the frame at the boundary.
    EXPECT_NEAR(probe->videoFrames, 60, 1);
    EXPECT_NEAR(probe->durationSeconds, 2.0, 1.0 / 30 + 0.02);
    EXPECT_FALSE(probe->hasAudio);
    // The colour passes through YUV and a lossy encoder, so it comes back close to the painted
    // value but not exact.
    EXPECT_NEAR(probe->red, 0xE0, 6);
    EXPECT_NEAR(probe->green, 0x80, 6);
    EXPECT_NEAR(probe->blue, 0x20, 6);

    // The timed stop that comes after a stop by hand finds nothing to stop.
    engine.stopAutomationRecording(*token);
    EXPECT_FALSE(engine.isRecording());
}

TEST_F(Recording, WhileThePassThroughRunsTheMovieCarriesItsSound)
{
    auto audio = std::make_shared<platform::simulated::SimulatedAudioSystem>();
    audio->setDevices({platform::simulated::SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    auto& engine = startDevice(0x3060C0FF, audio);
    engine.setSelectedAudioInput(engine.audioInputDevices().front());
    engine.setIsAudioEnabled(true);
    settle();
    // The pass-through has to run before the recording starts, because a writer is told the audio
    // format when it is opened.
    ASSERT_EQ(audio->runningPassThroughs(), 1);

    ASSERT_TRUE(engine.startAutomationRecording(1.0, collect()));
    auto output = engine.movieFileOutput();
    ASSERT_NO_FATAL_FAILURE(awaitFileStart(output));
    std::vector<float> tone;
    record(1.5, [&](double step) {
        // A step of 1/60 s is 800 sample frames at 48000 Hz, and two interleaved channels make
        // 1600 values. Rounding keeps a step that is slightly short in floating point from losing
        // a sample frame.
        const auto frames = static_cast<std::size_t>(std::lround(step * 48000));
        tone.assign(frames * 2, 0.25f);
        audio->feed(tone.data(), frames);
    });
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].result);
    const auto probe = probeMovie(outcomes[0].result->url.toStdString());
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_NEAR(probe->videoFrames, 30, 1);
}

TEST_F(Recording, AStopByHandEndsAnAutomationRecordingEarly)
{
    auto& engine = startDevice();
    ASSERT_TRUE(engine.startAutomationRecording(10.0, collect()));
    auto output = engine.movieFileOutput();
    record(1.0);
    engine.toggleRecording();
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].result);
    // The tolerance is wider than elsewhere because this test does not wait for the file to open,
    // so the first frames may be missing.
    EXPECT_NEAR(outcomes[0].result->durationSeconds, 1.0, 0.1);
    // Goes past the ten seconds first asked for: the timed stop is due in this stretch and must
    // not bring a second outcome or a second file.
    record(10.0);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(downloadedMovies().size(), 1);
}

TEST_F(Recording, AutomationDurationsThatAreNoNumberAreRefusedAndLongOnesCut)
{
    auto& engine = startDevice();
    // These values are refused outright with an empty token, whereas finite ones are brought into
    // range, as the checks below show.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)})
        EXPECT_FALSE(engine.startAutomationRecording(bad, collect()));
    EXPECT_FALSE(engine.isRecording());
    // Finite values are clamped: -3 becomes 0, 1.5 stays as it is and 1e9 becomes the maximum.
    EXPECT_EQ(controller::boundedAutomationDuration(-3), 0.0);
    EXPECT_EQ(controller::boundedAutomationDuration(1.5), 1.5);
    EXPECT_EQ(controller::boundedAutomationDuration(1e9), controller::maximumAutomationRecordingSeconds);
}

TEST_F(Recording, TheCropWarningComesOncePerRunAndOnlyWithACaptureArea)
{
    auto& engine = startDevice();
    int asked = 0;
    engine.setCropWarningPresenter([&](std::function<void(bool)> answer) {
        ++asked;
        answer(false);
    });
    // Without a capture area nobody is asked, and the warning is still to come.
    engine.toggleRecording();
    settle();
    EXPECT_TRUE(engine.isRecording());
    auto output = engine.movieFileOutput();
    record(0.2);
    engine.toggleRecording();
    // The first recording must be saved completely, or the next start would be refused for that
    // reason and not reach the crop question.
    finish(output);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(engine.hasShownCropWarningThisSession());
    takeLog();

    engine.setCaptureArea(QRectF(10, 10, 100, 50));
    settle();
    takeLog();
    engine.toggleRecording();
    settle();
    // The presenter answers no within the call, so by now the start has been given up, with a
    // single log line and no recording.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(takeLog(), QStringList{"User canceled video recording after crop warning."});

    // After "Cancel" the next start records the full frame without asking.
    engine.toggleRecording();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(engine.isRecording());
    output = engine.movieFileOutput();
    record(0.5);
    engine.toggleRecording();
    finish(output);
    const auto movies = downloadedMovies();
    ASSERT_FALSE(movies.isEmpty());
    const auto probe = probeMovie((downloads + '/' + movies.back()).toStdString());
    ASSERT_TRUE(probe);
    // A movie cropped to the capture area would be 100 wide.
    EXPECT_EQ(probe->width, 320) << "never the capture area";
}

TEST_F(Recording, AStopBeforeTheQueuedStartHasRunStillEndsTheRecording)
{
    auto& engine = startDevice();
    engine.startVideoRecording();
    // Nothing settles between start and stop, so the start is still queued when the stop arrives.
    // The pointer is taken here because the controller drops its own once the recording has ended.
    auto output = engine.movieFileOutput();
    engine.stopVideoRecording(false);
    finish(output);
    EXPECT_FALSE(output->isRecording());
    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(engine.movieFileOutput());
    // A file without a frame is reported as a failure, not saved as an empty movie.
    EXPECT_EQ(messages(), QStringList{"Recording failed: No video frames were recorded."});
}

TEST_F(Recording, NothingNewStartsUntilTheStoppedRecordingIsSaved)
{
    auto& engine = startDevice();
    engine.toggleRecording();
    auto output = engine.movieFileOutput();
    record(0.3);
    engine.toggleRecording(); // the finish has not reached the main thread yet
    // This toggle asks for a new start, because isRecording is already false. It is refused with a
    // log line, and so is the automation start below.
    engine.toggleRecording();
    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(engine.startAutomationRecording(1.0, collect()));
    finish(output);
    EXPECT_EQ(downloadedMovies().size(), 1);
    EXPECT_TRUE(takeLog().contains("Recording not started: the previous recording is still being saved."));

    // Once saved, a new recording gets a file of its own.
    ASSERT_TRUE(engine.startAutomationRecording(0.5, collect()));
    output = engine.movieFileOutput();
    record(1.0);
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].result);
    // Both movies must be there. Had they been given the same name, the second would have needed
    // the suffix or failed to move.
    EXPECT_EQ(downloadedMovies().size(), 2);
}

TEST_F(Recording, ARecordingWithoutFramesFinishesWithAnErrorAndLeavesNoFile)
{
    // No device: the session delivers nothing.
    start(false);
    controller->setViewController(display);
    settle();
    // The start itself succeeds without a device; the lack of frames shows only when the recording
    // is closed.
    ASSERT_TRUE(controller->startAutomationRecording(1.0, collect()));
    auto output = controller->movieFileOutput();
    settle();
    controller->stopVideoRecording(false);
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(outcomes[0].error->localizedDescription(), "No video frames were recorded.");
    EXPECT_TRUE(takeLog().contains("Recording error: No video frames were recorded."));
    EXPECT_TRUE(downloadedMovies().isEmpty());
    EXPECT_TRUE(temporaryLeftovers().isEmpty());
}

// Records half a second after arrange has set the failure up, and checks what it reports.
void Recording::expectFailure(const std::function<void()>& arrange, const QString& log, const QString& message,
                              bool fileRemainsInTemporary)
{
    // The order is fixed: arrange may need the controller that startDevice creates, and its set-up
    // must be in place before the recording starts and asks for a writer.
    auto& engine = startDevice();
    arrange();
    ASSERT_TRUE(engine.startAutomationRecording(0.5, collect()));
    auto output = engine.movieFileOutput();
    record(1.0);
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].error);
    // The caller's error and the message on the display must agree in their text, apart from the
    // prefix.
    EXPECT_EQ(QStringLiteral("Recording failed: ") + outcomes[0].error->localizedDescription(), message);
    const auto lines = takeLog();
    // Compares only the beginning, since a line may end in the name of a private folder that a
    // test cannot know.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(log); }))
        << lines.join('\n').toStdString();
    EXPECT_EQ(messages(), QStringList{message});
    EXPECT_TRUE(downloadedMovies().isEmpty());
    // Checks both directions: a file expected to remain must be there, and otherwise not even its
    // folder may be left.
    EXPECT_EQ(!temporaryLeftovers().isEmpty(), fileRemainsInTemporary);
}

TEST_F(Recording, AnEncoderFailureDeletesTheFile)
{
    expectFailure([this] {
        // The controller exists by the time this runs, because expectFailure calls it after
        // startDevice.
        controller->setMovieWriterFactoryForTesting([](double) { return std::make_unique<FailingWriter>(); });
    }, "Recording error: disk full", "Recording failed: disk full", false);
}

TEST_F(Recording, AFailureOnTheWayEndsTheRecordingAtOnceAndKeepsAPlayableMovieOfWhatCameBefore)
{
    struct Case {
        const char* name;
        std::function<platform::MovieFileOutput::WriterFactory()> factory;
        QString error;
    };
    const Case cases[] = {
        {"the disk fills up",
         [] {
             // The disk holds 2 << 20 bytes, that is 2 MiB. The writer gets it by reference, so
             // the factory keeps it alive through the shared pointer it captures.
             auto disk = std::make_shared<SmallMovieDisk>(2 << 20);
             return [disk](double rate) { return std::make_unique<platform::FfmpegMovieWriter>(rate, *disk); };
         },
         "Could not write the movie (write): No space left on device"},
        {"the encoder breaks",
         [] { return [](double rate) { return std::make_unique<BreakingWriter>(rate, 20); }; },
         "Could not write the movie (encode): Generic error in an external library"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Both cases share one fixture. The controller goes before the system it uses is replaced,
        // and outcomes, messages and movies are cleared, since the checks below count exactly one
        // of each.
        controller.reset();
        system = std::make_shared<platform::simulated::SimulatedCaptureSystem>();
        outcomes.clear();
        display->messages.clear();
        QDir(downloads).removeRecursively();
        // The colour is 0 because the noise painter replaces it.
        auto& engine = startDevice(0, {}, noise());
        engine.setMovieWriterFactoryForTesting(test.factory());
        ASSERT_TRUE(engine.startAutomationRecording(10.0, collect()));
        auto output = engine.movieFileOutput();
        ASSERT_NO_FATAL_FAILURE(awaitFileStart(output));
        // Three of the ten seconds asked for: long enough for either failure, too short for the
        // timed stop to be what ends the recording.
        record(3.0);
        finish(output);

        // Ended long before its ten seconds, by the failure alone.
        EXPECT_FALSE(engine.isRecording());
        EXPECT_EQ(metric("\u23FA", "Recording"), std::nullopt);
        EXPECT_FALSE(engine.movieFileOutput());
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0].error);
        EXPECT_EQ(outcomes[0].error->localizedDescription(), test.error);
        EXPECT_EQ(messages(), QStringList{"Recording failed: " + test.error});
        const auto log = takeLog();
        ASSERT_EQ(downloadedMovies().size(), 1) << log.join('\n').toStdString();
        const QString movie = downloads + '/' + downloadedMovies().front();
        // The caller gets an error although a movie was saved, and the log names the error before
        // the saved file.
        EXPECT_TRUE(containsInOrder(log, {"Recording error: " + test.error, "Recording saved: " + movie}))
            << log.join('\n').toStdString();
        EXPECT_FALSE(log.contains("Recording stopped.")) << "nobody stopped it";
        EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(',').toStdString();
        const auto probe = probeMovie(movie.toStdString());
        ASSERT_TRUE(probe) << "not a movie";
        EXPECT_EQ(probe->width, 320);
        // Decoding the file to the end shows that it was closed properly and not merely moved.
        EXPECT_GT(probe->videoFrames, 0);
        EXPECT_LT(probe->durationSeconds, 3.0);

        // The next recording starts as usual.
        engine.setMovieWriterFactoryForTesting({});
        ASSERT_TRUE(engine.startAutomationRecording(0.5, collect()));
        output = engine.movieFileOutput();
        record(1.0);
        finish(output);
        // The outcome of the failed recording is still in the list, so the new one is at index 1.
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(outcomes[1].result);
    }
}

TEST_F(Recording, WithoutADownloadFolderTheMovieStaysInTheTemporaryFolder)
{
    expectFailure([this] {
        QDir().mkpath(root.path() + "/config");
        QFile file(root.path() + "/config/user-dirs.dirs");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Qt reads the download folder from this file. Nothing can be created under /proc,
        // whatever rights the test runs with, so the folder cannot be made on demand either.
        file.write("XDG_DOWNLOAD_DIR=\"/proc/no-such-folder\"\n");
    }, "Recording finished but could not be moved to Downloads: Could not locate the Downloads folder.. It remains at "
       + temporary + "/vidmira-recording-",
       "Recording failed: Could not locate the Downloads folder.", true);
}

TEST_F(Recording, TheSessionRefusingTheOutputStartsNothing)
{
    auto& engine = startDevice();
    // The refusal is set on the running session, after startDevice, so the device itself starts as
    // usual.
    system->sessions().front()->refuseOutputs(true);
    EXPECT_FALSE(engine.startAutomationRecording(1.0, collect()));
    engine.toggleRecording();
    settle();
    EXPECT_FALSE(engine.isRecording());
    // One line for each of the two attempts, automation first and then the toggle; neither leaves
    // a trace of a recording.
    EXPECT_EQ(takeLog(), QStringList({"Could not add movie output for recording.",
                                      "Could not add movie output for recording."}));
    EXPECT_EQ(metric("\u23FA", "Recording"), std::nullopt);
}

TEST_F(Recording, ATakenNameGetsTheSecondsAndNoUserFileIsReplaced)
{
    auto& engine = startDevice();
    // Every name this recording could get, in the seconds it may take, is taken already.
    QDir().mkpath(downloads);
    const auto now = QDateTime::currentDateTime();
    // The plain name depends on the second of the start, the suffix on the second of the move.
    // Four start seconds with six move seconds each leave a slow run some room; the furthest
    // suffix lies 3 + 5 = 8 seconds ahead.
    for (int nameSecond = 0; nameSecond < 4; ++nameSecond) {
        const QString name = controller::recordingFileName(now.addSecs(nameSecond), QLocale::system());
        // Opening for writing is enough to create an empty file under the plain name; the
        // temporary QFile closes it at once.
        QFile(downloads + '/' + name).open(QIODevice::WriteOnly);
        for (int moveSecond = 0; moveSecond < 6; ++moveSecond) {
            // chopped(4) removes ".mov", so that the seconds come before the extension, as in
            // Video_a_101.mov.
            QFile taken(downloads + '/' + name.chopped(4) + '_'
                        + QString::number(now.toSecsSinceEpoch() + nameSecond + moveSecond) + ".mov");
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
            taken.write("user file");
        }
    }
    const auto before = downloadedMovies();
    ASSERT_TRUE(engine.startAutomationRecording(0.3, collect()));
    auto output = engine.movieFileOutput();
    record(0.6);
    finish(output);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(downloadedMovies(), before);
    for (const auto& name : before) {
        QFile file(downloads + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto content = file.readAll();
        // Files with a plain name were created empty and those with a suffix hold the text, so
        // anything else would mean that a movie was written over one.
        EXPECT_TRUE(content.isEmpty() || content == "user file");
    }
    // value(0) gives an empty string when there is no message, so the check fails instead of
    // reading past the end of the list.
    EXPECT_TRUE(messages().value(0).startsWith("Recording failed: File exists"));
    EXPECT_FALSE(temporaryLeftovers().isEmpty()) << "the movie stays where it was";
}

TEST_F(Recording, QuittingDuringARecordingSavesItBeforeTheEnd)
{
    auto& engine = startDevice();
    ASSERT_TRUE(engine.startAutomationRecording(30.0, collect()));
    auto output = engine.movieFileOutput();
    record(0.5);
    bool ended = false;
    // The checks sit inside the callback because they are about order: when termination reports
    // its end, the outcome must have been delivered and the movie moved already.
    engine.prepareForTermination([&] {
        ended = true;
        EXPECT_EQ(outcomes.size(), 1u) << "the automation caller hears first";
        EXPECT_EQ(downloadedMovies().size(), 1);
    });
    finish(output);
    controller->captureSessionDiagnostics();
    // The callback refers to local variables, so the test waits for it before leaving the scope.
    EXPECT_TRUE(settleUntil([&] { return ended; }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].result);
}

TEST_F(Recording, QuittingGivesUpWaitingForAStuckFileAfterTenSeconds)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto& engine = startDevice();
    // The factory holds its own copy of the shared future and hands one to the writer; both are
    // released by the one promise.
    engine.setMovieWriterFactoryForTesting([released](double) { return std::make_unique<StuckWriter>(released); });
    engine.toggleRecording();
    record(0.2);
    bool ended = false;
    engine.prepareForTermination([&] { ended = true; });
    // Uses run and not finish, which would wait for the encoder and hang with it. After 9.5 s of
    // virtual time the limit of ten is not reached; the next second takes it to 10.5.
    run(9.5);
    EXPECT_FALSE(ended);
    run(1.0);
    // After the time-out the rest of the termination runs on its own queue.
    EXPECT_TRUE(settleUntil([&] { return ended; }));
    EXPECT_TRUE(takeLog().contains("Timed out waiting for recording finalization during termination."));
    // Lets the blocked finish return, so that the writer can be torn down after the test.
    release.set_value();
}

TEST_F(Recording, QuittingWhileTheStartIsStillQueuedCountsAsRecording)
{
    auto& engine = startDevice();
    engine.startVideoRecording();
    // Taken before anything settles, while the start is still queued; the last check needs the
    // object after the controller has dropped it.
    auto output = engine.movieFileOutput();
    bool ended = false;
    engine.prepareForTermination([&] { ended = true; });
    finish(output);
    EXPECT_TRUE(settleUntil([&] { return ended; }));
    // Termination must not overtake the queued start, or the output could begin to record after
    // the end was reported.
    EXPECT_FALSE(output->isRecording());
}

} // namespace
} // namespace vidmira::testing

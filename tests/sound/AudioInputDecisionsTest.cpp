/*
 * Feeds hand-built records and inputs to the free functions that decide about audio inputs, with
 * no sound server or controller involved. Classification turns records into inputs plus log lines.
 * Publication holds a selection and a saved UID against a new list and answers with a variant.
 * Matching goes the other way, from an input back to a record, and the last test covers which
 * inputs a list offers. The calls get their whole state as arguments, so the tests need no fixture
 * and no order.
 */
#include "sound/AudioInputDecisions.h"

#include <gtest/gtest.h>

namespace vidmira::controller {
namespace {

using platform::AudioDeviceRecord;

// Without a uid argument the record gets one made from its id, so id 4 becomes "uid-4"; passing
// std::nullopt is therefore no way to build a record that lacks a UID.
AudioDeviceRecord source(std::uint32_t id, std::optional<std::string> name, std::optional<int> channels,
                         std::optional<std::string> uid = std::nullopt)
{
    AudioDeviceRecord record;
    record.id = id;
    record.name = std::move(name);
    record.uid = uid ? uid : std::optional<std::string>("uid-" + std::to_string(id));
    record.hasInputStreams = true;
    record.inputChannels = channels;
    return record;
}

TEST(AudioInputClassification, ListsInputsWithTheirMicrophoneFlag)
{
    auto outputOnly = source(7, "Speakers", 2);
    outputOnly.hasInputStreams = false;
    auto monitor = source(8, "Monitor of Speakers", 2);
    monitor.isMonitor = true;
    auto aggregateModel = source(9, "Fine name", 2);
    // The marker sits inside the model UID while the name looks ordinary, so a filter on names
    // alone would let this device through.
    aggregateModel.modelUID = "x-CADefaultDeviceAggregate-y";
    const std::vector<AudioDeviceRecord> devices = {
        source(1, "USB MIC", 2),
        source(2, "Line In", 1),
        source(3, "Line In", 2, "line-2"),
        source(4, "Mic Array", std::nullopt),
        source(5, std::nullopt, std::nullopt),
        source(6, "CADefaultDeviceAggregate-1", 2),
        outputOnly,
        monitor,
        aggregateModel,
    };
    // Nine records go in and five come out: 6 falls to its name, 7 has no input streams, 8 is a
    // monitor and 9 falls to its model UID. A name match or a single channel is enough for the
    // microphone flag, so "Line In" has it with 1 channel and not with 2.
    const auto result = classifyAudioInputs(devices);
    const AudioInputDeviceList expected = {
        {1, "USB MIC", "uid-1", true}, {2, "Line In", "uid-2", true}, {3, "Line In", "line-2", false},
        {4, "Mic Array", "uid-4", true}, {5, "Unknown", "uid-5", false},
    };
    EXPECT_EQ(result.inputs, expected);
    // The count in the first line is taken before filtering. An absent channel count prints as 0
    // and does not pass for mono.
    const QStringList lines = {
        "🔊 Found 9 PulseAudio device(s)",
        "🎤 Registered audio input device: USB MIC [1] - Likely Microphone: (channels: 2, name match)",
        "🎤 Registered audio input device: Line In [2] - Likely Microphone: (channels: 1)",
        "🎙️ Registered audio input device: Line In [3] (channels: 2)",
        "🎤 Registered audio input device: Mic Array [4] - Likely Microphone: (channels: 0, name match)",
        "🎙️ Registered audio input device: Unknown [5] (channels: 0)",
    };
    EXPECT_EQ(result.logLines, lines);
}

TEST(AudioInputPublication, DecidesWhatBecomesOfTheSelection)
{
    // `renamed` shares just the id with this input, `comeBack` the UID but not the id, so the
    // cases can tell the two ways of matching apart.
    const AudioInputDevice selected{1, "Capture", "cap", false};
    const AudioInputDevice renamed{1, "Renamed", "other", false};
    const AudioInputDevice comeBack{4, "Capture", "cap", false};
    const AudioInputDevice otherInput{2, "Other", "oth", false};
    const AudioInputDevice noUID{1, "Capture", std::nullopt, false};
    struct Case {
        const char* name;
        OptionalAudioInputDevice selection;
        AudioInputDeviceList inputs;
        std::optional<QString> saved;
        PublicationDecision expected;
    };
    // An id match settles it even when the UID differs. In the last case both the saved UID and
    // that of `noUID` are absent, and two absent UIDs must not count as a match.
    const Case cases[] = {
        {"same id, other fields: kept", selected, {otherInput, renamed}, std::nullopt, publication::Keep{}},
        {"new id, same uid: replaced", selected, {otherInput, comeBack}, std::nullopt, publication::Replace{comeBack}},
        {"gone", selected, {otherInput}, std::nullopt, publication::Disconnect{}},
        {"empty list", selected, {}, std::nullopt, publication::Disconnect{}},
        {"gone without uid", AudioInputDevice{3, "X", std::nullopt, false}, {comeBack}, std::nullopt,
         publication::Disconnect{}},
        {"restored at launch", std::nullopt, {otherInput, comeBack}, QString("cap"), publication::Restore{comeBack}},
        {"saved uid not listed", std::nullopt, {otherInput}, QString("cap"), publication::Keep{}},
        {"nothing saved", std::nullopt, {otherInput, noUID}, std::nullopt, publication::Keep{}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto decision = decidePublication(test.selection, test.inputs, test.saved);
        // The index tells which alternative was chosen; the entry is compared separately for the
        // two alternatives that carry one.
        EXPECT_EQ(decision.index(), test.expected.index());
        if (const auto* replace = std::get_if<publication::Replace>(&decision)) {
            EXPECT_EQ(replace->entry, std::get<publication::Replace>(test.expected).entry);
        }
        if (const auto* restore = std::get_if<publication::Restore>(&decision)) {
            EXPECT_EQ(restore->entry, std::get<publication::Restore>(test.expected).entry);
        }
    }
}

TEST(AudioInputMatching, TakesTheFirstByUIDOrNameAndNeverAMonitor)
{
    // The monitor would match by name and by UID and stands first, so it would win both lookups if
    // monitors were not skipped.
    auto monitor = source(1, "capture", 2, "cap");
    monitor.isMonitor = true;
    const std::vector<AudioDeviceRecord> devices = {monitor, source(2, "CAPTURE", 2, "x"), source(3, "y", 2, "cap")};
    // List order decides, not the kind of match: record 2 fits by name, ignoring case, and comes
    // before record 3, which fits by UID.
    EXPECT_EQ(matchCaptureDevice(devices, {9, "Capture", "cap", false})->id, 2u);
    EXPECT_EQ(matchCaptureDevice(devices, {9, "nothing", "cap", false})->id, 3u);
    EXPECT_FALSE(matchCaptureDevice(devices, {9, "nothing", "none", false}));
}

TEST(AudioInputLists, HideLikelyMicrophonesUnlessSelectedOrAsked)
{
    const AudioInputDevice mic{1, "Mic", "m", true};
    const AudioInputDevice line{2, "Line", "l", false};
    EXPECT_TRUE(isOfferedInLists(line, false, std::nullopt));
    // Another input being selected does not bring the microphone into the list; it has to be the
    // selected one itself.
    EXPECT_FALSE(isOfferedInLists(mic, false, line));
    EXPECT_TRUE(isOfferedInLists(mic, false, mic));
    EXPECT_TRUE(isOfferedInLists(mic, true, std::nullopt));
}

} // namespace
} // namespace vidmira::controller

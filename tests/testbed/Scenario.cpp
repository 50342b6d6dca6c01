#include "Scenario.h"

#include "ScenarioFrames.h"
#include "dongle/MirakeyController.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

namespace vidmira::testbed {

namespace {

using platform::simulated::SimulatedCaptureSystem;

struct Context {
    QString folder;
};

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

// Each object's members are read through a table of the names it knows; any other name
// is an error that names it.
template <typename Target>
using MemberTable = std::map<QString, std::function<void(const QJsonValue&, const Context&, Target&)>>;

template <typename Target>
void readObject(const QJsonValue& value, const QString& what, const MemberTable<Target>& table, const Context& context,
                Target& target)
{
    if (!value.isObject())
        throw ScenarioError(what + QStringLiteral(" must be a JSON object."));
    const QJsonObject object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        const auto reader = table.find(member.key());
        if (reader == table.end())
            throw ScenarioError(QStringLiteral("Unknown ") + what + QStringLiteral(" member ") + quoted(member.key())
                                + u'.');
        reader->second(member.value(), context, target);
    }
}

QJsonArray arrayOf(const QJsonValue& value, const QString& name)
{
    if (!value.isArray())
        throw ScenarioError(quoted(name) + QStringLiteral(" must be an array."));
    return value.toArray();
}

QString textOf(const QJsonValue& value, const QString& name)
{
    if (!value.isString())
        throw ScenarioError(quoted(name) + QStringLiteral(" must be a string."));
    return value.toString();
}

double numberOf(const QJsonValue& value, const QString& name)
{
    if (!value.isDouble())
        throw ScenarioError(quoted(name) + QStringLiteral(" must be a number."));
    return value.toDouble();
}

std::int32_t sizeOf(const QJsonValue& value, const QString& name)
{
    const double number = numberOf(value, name);
    if (number < 0 || number > 16384 || number != static_cast<double>(static_cast<std::int32_t>(number)))
        throw ScenarioError(quoted(name) + QStringLiteral(" must be a whole number from 0 to 16384."));
    return static_cast<std::int32_t>(number);
}

double rateOf(const QJsonValue& value, const QString& name)
{
    const double rate = numberOf(value, name);
    if (!(rate > 0 && rate <= 1000))
        throw ScenarioError(quoted(name) + QStringLiteral(" holds a frame rate outside 0 to 1000."));
    return rate;
}

std::uint32_t fourccOf(const QJsonValue& value)
{
    const QByteArray code = textOf(value, QStringLiteral("fourcc")).toLatin1();
    if (code.size() != 4)
        throw ScenarioError(QStringLiteral("\"fourcc\" must have four characters."));
    std::uint32_t result = 0;
    for (char c : code)
        result = (result << 8) | static_cast<std::uint8_t>(c);
    return result;
}

platform::CaptureFormatDescription readFormat(const QJsonValue& value, const Context& context)
{
    struct Reading {
        std::optional<std::int32_t> width, height;
        std::optional<std::uint32_t> fourcc;
        std::vector<platform::FrameRateRange> ranges;
    } reading;
    static const MemberTable<Reading> table{
        {QStringLiteral("width"), [](const QJsonValue& v, const Context&, Reading& r) { r.width = sizeOf(v, "width"); }},
        {QStringLiteral("height"),
         [](const QJsonValue& v, const Context&, Reading& r) { r.height = sizeOf(v, "height"); }},
        {QStringLiteral("fourcc"), [](const QJsonValue& v, const Context&, Reading& r) { r.fourcc = fourccOf(v); }},
        {QStringLiteral("rates"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             for (const auto& rate : arrayOf(v, "rates"))
                 r.ranges.push_back(platform::simulated::fixedRate(rateOf(rate, "rates")));
         }},
        {QStringLiteral("range"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             const auto ends = arrayOf(v, "range");
             if (ends.size() != 2)
                 throw ScenarioError(QStringLiteral("\"range\" must hold the lowest and the highest rate."));
             const double low = rateOf(ends[0], "range");
             const double high = rateOf(ends[1], "range");
             if (low > high)
                 throw ScenarioError(QStringLiteral("\"range\" must start with its lowest rate."));
             r.ranges.push_back(platform::simulated::rateRange(low, high));
         }},
    };
    readObject(value, QStringLiteral("format"), table, context, reading);
    if (!reading.width || !reading.height || !reading.fourcc)
        throw ScenarioError(QStringLiteral("A format needs \"width\", \"height\" and \"fourcc\"."));
    if (reading.ranges.empty())
        throw ScenarioError(QStringLiteral("A format needs \"rates\" or \"range\"."));
    return platform::simulated::format(*reading.width, *reading.height, *reading.fourcc, std::move(reading.ranges));
}

FrameSource readFrames(const QJsonValue& value, const Context& context)
{
    FrameSource source;
    static const MemberTable<FrameSource> table{
        {QStringLiteral("image"),
         [](const QJsonValue& v, const Context& c, FrameSource& s) {
             const QString name = textOf(v, "image");
             const QString path = QFileInfo(name).isAbsolute() ? name : QDir(c.folder).filePath(name);
             if (!s.image.load(path))
                 throw ScenarioError(QStringLiteral("The image ") + quoted(path) + QStringLiteral(" cannot be read."));
             s.kind = FrameSource::Kind::image;
         }},
        {QStringLiteral("text"),
         [](const QJsonValue& v, const Context&, FrameSource& s) {
             for (const auto& line : arrayOf(v, "text"))
                 s.lines.append(textOf(line, "text"));
             s.kind = FrameSource::Kind::text;
         }},
        {QStringLiteral("changedText"),
         [](const QJsonValue& v, const Context&, FrameSource& s) {
             for (const auto& line : arrayOf(v, "changedText"))
                 s.changedLines.append(textOf(line, "changedText"));
         }},
        {QStringLiteral("pattern"),
         [](const QJsonValue& v, const Context&, FrameSource& s) {
             const QString pattern = textOf(v, "pattern");
             if (pattern != QStringLiteral("bars"))
                 throw ScenarioError(QStringLiteral("Unknown pattern ") + quoted(pattern) + u'.');
             s.kind = FrameSource::Kind::bars;
         }},
    };
    readObject(value, QStringLiteral("frames"), table, context, source);
    const bool changedText = value.toObject().contains(QStringLiteral("changedText"));
    if (value.toObject().size() != (changedText ? 2 : 1))
        throw ScenarioError(QStringLiteral("\"frames\" must hold exactly one of \"image\", \"text\" and \"pattern\"."));
    if (changedText && source.kind != FrameSource::Kind::text)
        throw ScenarioError(QStringLiteral("\"changedText\" goes with \"text\" only."));
    return source;
}

ScenarioDevice readDevice(const QJsonValue& value, const Context& context)
{
    ScenarioDevice device;
    device.spec.localizedName = "Simulated Capture";
    static const MemberTable<ScenarioDevice> table{
        {QStringLiteral("uniqueID"),
         [](const QJsonValue& v, const Context&, ScenarioDevice& d) {
             d.spec.uniqueID = textOf(v, "uniqueID").toStdString();
         }},
        {QStringLiteral("localizedName"),
         [](const QJsonValue& v, const Context&, ScenarioDevice& d) {
             d.spec.localizedName = textOf(v, "localizedName").toStdString();
         }},
        {QStringLiteral("manufacturer"),
         [](const QJsonValue& v, const Context&, ScenarioDevice& d) {
             d.spec.manufacturer = textOf(v, "manufacturer").toStdString();
         }},
        {QStringLiteral("modelID"),
         [](const QJsonValue& v, const Context&, ScenarioDevice& d) {
             d.spec.modelID = textOf(v, "modelID").toStdString();
         }},
        {QStringLiteral("formats"),
         [](const QJsonValue& v, const Context& c, ScenarioDevice& d) {
             for (const auto& format : arrayOf(v, "formats"))
                 d.spec.formats.push_back(readFormat(format, c));
         }},
        {QStringLiteral("frames"),
         [](const QJsonValue& v, const Context& c, ScenarioDevice& d) { d.frames = readFrames(v, c); }},
        {QStringLiteral("changeEvery"),
         [](const QJsonValue& v, const Context&, ScenarioDevice& d) {
             const double seconds = numberOf(v, "changeEvery");
             if (!(seconds > 0))
                 throw ScenarioError(QStringLiteral("\"changeEvery\" must be more than 0 seconds."));
             d.changeEvery = seconds;
         }},
    };
    readObject(value, QStringLiteral("device"), table, context, device);
    if (device.spec.uniqueID.empty())
        throw ScenarioError(QStringLiteral("A device needs a \"uniqueID\"."));
    return device;
}

QUuid dongleIdentifierOf(const QJsonValue& value, const QString& name)
{
    const QUuid id(textOf(value, name));
    if (id.isNull())
        throw ScenarioError(quoted(name) + QStringLiteral(" must be a UUID."));
    return id;
}

ScenarioDongle readDongle(const QJsonValue& value, const Context& context)
{
    ScenarioDongle dongle;
    static const MemberTable<ScenarioDongle> table{
        {QStringLiteral("identifier"),
         [](const QJsonValue& v, const Context&, ScenarioDongle& d) { d.identifier = dongleIdentifierOf(v, "identifier"); }},
        {QStringLiteral("name"),
         [](const QJsonValue& v, const Context&, ScenarioDongle& d) { d.name = textOf(v, "name"); }},
        {QStringLiteral("pairing"),
         [](const QJsonValue& v, const Context&, ScenarioDongle& d) {
             const QString pairing = textOf(v, "pairing");
             if (pairing != QStringLiteral("accept") && pairing != QStringLiteral("refuse"))
                 throw ScenarioError(QStringLiteral("\"pairing\" must be \"accept\" or \"refuse\"."));
             d.refusesPairing = pairing == QStringLiteral("refuse");
         }},
    };
    readObject(value, QStringLiteral("dongle"), table, context, dongle);
    if (dongle.identifier.isNull())
        throw ScenarioError(QStringLiteral("A dongle needs an \"identifier\"."));
    return dongle;
}

platform::AudioDeviceRecord readAudioInput(const QJsonValue& value, const Context& context, std::uint32_t id)
{
    platform::AudioDeviceRecord input;
    input.id = id;
    input.hasInputStreams = true;
    input.inputChannels = 2;
    static const MemberTable<platform::AudioDeviceRecord> table{
        {QStringLiteral("uid"),
         [](const QJsonValue& v, const Context&, platform::AudioDeviceRecord& r) {
             r.uid = textOf(v, "uid").toStdString();
         }},
        {QStringLiteral("name"),
         [](const QJsonValue& v, const Context&, platform::AudioDeviceRecord& r) {
             r.name = textOf(v, "name").toStdString();
         }},
        {QStringLiteral("channels"),
         [](const QJsonValue& v, const Context&, platform::AudioDeviceRecord& r) {
             const double channels = numberOf(v, "channels");
             if (!(channels >= 1 && channels <= 32) || channels != std::floor(channels))
                 throw ScenarioError(QStringLiteral("\"channels\" must be a whole number from 1 to 32."));
             r.inputChannels = static_cast<int>(channels);
         }},
    };
    readObject(value, QStringLiteral("audio input"), table, context, input);
    if (!input.uid || input.uid->empty())
        throw ScenarioError(QStringLiteral("An audio input needs a \"uid\"."));
    return input;
}

ScenarioEvent readEvent(const QJsonValue& value, const Context& context)
{
    struct Reading {
        std::optional<double> at;
        std::vector<std::function<void(SimulatedCaptureSystem&)>> actions;
        std::vector<std::function<void(platform::simulated::SimulatedBluetoothCentral&)>> dongleActions;
        bool startsCaptureAreaSelection = false;
        std::optional<QString> importsEffect;
    } reading;
    static const MemberTable<Reading> table{
        {QStringLiteral("at"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             const double at = numberOf(v, "at");
             if (!(at >= 0))
                 throw ScenarioError(QStringLiteral("\"at\" must be 0 or more seconds."));
             r.at = at;
         }},
        {QStringLiteral("unplug"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             const std::string id = textOf(v, "unplug").toStdString();
             r.actions.push_back([id](SimulatedCaptureSystem& system) { system.unplug(id); });
         }},
        {QStringLiteral("plug"),
         [](const QJsonValue& v, const Context& c, Reading& r) {
             const ScenarioDevice device = readDevice(v, c);
             r.actions.push_back(
                 [device](SimulatedCaptureSystem& system) { addScenarioDevice(system, device, true); });
         }},
        {QStringLiteral("dongleDisconnect"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             const QUuid id = dongleIdentifierOf(v, "dongleDisconnect");
             r.dongleActions.push_back(
                 [id](platform::simulated::SimulatedBluetoothCentral& central) { central.dropLink(id); });
         }},
        // The user picks the dongle: the shared controller connects to it.
        {QStringLiteral("dongleConnect"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             const QUuid id = dongleIdentifierOf(v, "dongleConnect");
             r.dongleActions.push_back(
                 [id](platform::simulated::SimulatedBluetoothCentral&) { MirakeyController::shared().connectTo(id); });
         }},
        {QStringLiteral("startCaptureAreaSelection"),
         [](const QJsonValue& v, const Context&, Reading& r) {
             if (v != QJsonValue(true))
                 throw ScenarioError(QStringLiteral("\"startCaptureAreaSelection\" must be true."));
             r.startsCaptureAreaSelection = true;
         }},
        {QStringLiteral("importEffect"),
         [](const QJsonValue& v, const Context& c, Reading& r) {
             r.importsEffect = QDir(c.folder).absoluteFilePath(textOf(v, "importEffect"));
         }},
    };
    readObject(value, QStringLiteral("event"), table, context, reading);
    if (!reading.at)
        throw ScenarioError(QStringLiteral("An event needs \"at\"."));
    if (reading.actions.size() + reading.dongleActions.size() + (reading.startsCaptureAreaSelection ? 1 : 0)
            + (reading.importsEffect ? 1 : 0)
        != 1)
        throw ScenarioError(QStringLiteral("An event needs exactly one action."));
    if (reading.startsCaptureAreaSelection)
        return {*reading.at, {}, {}, true, std::nullopt};
    if (reading.importsEffect)
        return {*reading.at, {}, {}, false, reading.importsEffect};
    if (reading.dongleActions.empty())
        return {*reading.at, std::move(reading.actions.front()), {}};
    return {*reading.at, {}, std::move(reading.dongleActions.front())};
}

const MemberTable<Scenario>& scenarioMembers()
{
    static const MemberTable<Scenario> table{
        {QStringLiteral("settings"),
         [](const QJsonValue& v, const Context&, Scenario& s) {
             if (!v.isObject())
                 throw ScenarioError(QStringLiteral("\"settings\" must be a JSON object."));
             const QJsonObject settings = v.toObject();
             for (auto setting = settings.begin(); setting != settings.end(); ++setting)
                 s.settings.emplace_back(setting.key(), setting.value());
         }},
        {QStringLiteral("devices"),
         [](const QJsonValue& v, const Context& c, Scenario& s) {
             for (const auto& device : arrayOf(v, "devices"))
                 s.devices.push_back(readDevice(device, c));
         }},
        {QStringLiteral("dongles"),
         [](const QJsonValue& v, const Context& c, Scenario& s) {
             for (const auto& dongle : arrayOf(v, "dongles"))
                 s.dongles.push_back(readDongle(dongle, c));
         }},
        {QStringLiteral("dongleReportLog"),
         [](const QJsonValue& v, const Context& c, Scenario& s) {
             s.dongleReportLog = QDir(c.folder).absoluteFilePath(textOf(v, "dongleReportLog"));
         }},
        {QStringLiteral("modelServer"),
         [](const QJsonValue& v, const Context&, Scenario& s) {
             const QUrl url(textOf(v, "modelServer"));
             if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.host().isEmpty())
                 throw ScenarioError(QStringLiteral("\"modelServer\" must be an http address."));
             s.modelServer = url;
         }},
        {QStringLiteral("audioInputs"),
         [](const QJsonValue& v, const Context& c, Scenario& s) {
             for (const auto& input : arrayOf(v, "audioInputs"))
                 s.audioInputs.push_back(readAudioInput(input, c, static_cast<std::uint32_t>(s.audioInputs.size() + 1)));
         }},
        {QStringLiteral("events"),
         [](const QJsonValue& v, const Context& c, Scenario& s) {
             for (const auto& event : arrayOf(v, "events"))
                 s.events.push_back(readEvent(event, c));
         }},
    };
    return table;
}

} // namespace

Scenario parseScenario(const QByteArray& json, const QString& folder)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw ScenarioError(QStringLiteral("The scenario is not JSON: ") + error.errorString() + u'.');
    if (!document.isObject())
        throw ScenarioError(QStringLiteral("The scenario must be a JSON object."));
    Scenario scenario;
    readObject(QJsonValue(document.object()), QStringLiteral("scenario"), scenarioMembers(), Context{folder},
               scenario);
    return scenario;
}

Scenario loadScenario(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScenarioError(QStringLiteral("The scenario ") + quoted(path) + QStringLiteral(" cannot be read: ")
                            + file.errorString() + u'.');
    return parseScenario(file.readAll(), QFileInfo(path).absolutePath());
}

platform::simulated::SimulatedCaptureDevicePtr addScenarioDevice(SimulatedCaptureSystem& system,
                                                                 const ScenarioDevice& device, bool plugIn)
{
    // Frames are painted only once a session streams, which follows the announcement.
    std::vector<QSize> sizes;
    for (const auto& format : device.spec.formats)
        sizes.emplace_back(format.width, format.height);
    auto made = plugIn ? system.plugIn(device.spec) : system.addDevice(device.spec);
    made->setPainter(makeFramePainter(device.frames, device.changeEvery, sizes));
    return made;
}

} // namespace vidmira::testbed

namespace vidmira::testbed {

void addScenarioDongles(platform::simulated::SimulatedBluetoothCentral& central, const Scenario& scenario)
{
    if (scenario.dongleReportLog) {
        auto log = std::make_shared<platform::simulated::ReportLog>(*scenario.dongleReportLog);
        if (!log->isOpen())
            throw ScenarioError(QStringLiteral("The dongle report log ") + quoted(*scenario.dongleReportLog)
                                + QStringLiteral(" cannot be written: ") + log->errorString() + u'.');
        central.setReportLog(std::move(log));
    }
    for (const auto& dongle : scenario.dongles) {
        platform::simulated::SimulatedDongleSpec spec;
        spec.identifier = dongle.identifier;
        if (!dongle.name.isEmpty())
            spec.localName = dongle.name;
        spec.service = MirakeyController::serviceUUID;
        spec.characteristic = MirakeyController::reportCharacteristicUUID;
        if (dongle.refusesPairing)
            spec.pairing = platform::simulated::SimulatedPairing::refuse;
        central.addDongle(spec);
    }
}

} // namespace vidmira::testbed

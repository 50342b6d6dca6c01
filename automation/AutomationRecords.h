#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vidmira {

// The automation protocol's vocabulary: plain values encoded as JSON objects keyed by
// their field names, optional fields left out when absent. Each record lists its fields
// once, in describe(), which both encodeRecord() and decodeRecord() walk, so the keys can
// never differ between the two directions.

struct AutomationCaptureMode {
    QString id;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double framesPerSecond = 0;
    QString pixelFormat;
    QStringList supportedColorModes;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("id", s.id);
        v("width", s.width);
        v("height", s.height);
        v("framesPerSecond", s.framesPerSecond);
        v("pixelFormat", s.pixelFormat);
        v("supportedColorModes", s.supportedColorModes);
    }
    friend bool operator==(const AutomationCaptureMode&, const AutomationCaptureMode&) = default;
};

struct AutomationCaptureDevice {
    QString id;
    QString name;
    QString manufacturer;
    QString model;
    std::vector<AutomationCaptureMode> modes;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("id", s.id);
        v("name", s.name);
        v("manufacturer", s.manufacturer);
        v("model", s.model);
        v("modes", s.modes);
    }
    friend bool operator==(const AutomationCaptureDevice&, const AutomationCaptureDevice&) = default;
};

struct AutomationMirakey {
    QString id;
    QString name;
    QString state;
    bool selected = false;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("id", s.id);
        v("name", s.name);
        v("state", s.state);
        v("selected", s.selected);
    }
    friend bool operator==(const AutomationMirakey&, const AutomationMirakey&) = default;
};

struct AutomationStatus {
    QString appVersion;
    QString cameraPermission;
    QString microphonePermission;
    std::optional<QString> videoDeviceID;
    std::optional<QString> videoDeviceName;
    std::optional<QString> videoModeID;
    std::optional<std::int64_t> sourceWidth;
    std::optional<std::int64_t> sourceHeight;
    std::optional<double> sourceFPS;
    std::optional<QString> actualCaptureMode;
    bool modeMismatch = false;
    QString colorMode;
    std::optional<QString> colorMetadata;
    std::optional<QString> audioDeviceName;
    bool audioEnabled = false;
    bool recording = false;
    bool mirakeyReady = false;
    std::optional<QString> mirakeyName;
    bool readAccessEnabled = false;
    bool controlAccessEnabled = false;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("appVersion", s.appVersion);
        v("cameraPermission", s.cameraPermission);
        v("microphonePermission", s.microphonePermission);
        v("videoDeviceID", s.videoDeviceID);
        v("videoDeviceName", s.videoDeviceName);
        v("videoModeID", s.videoModeID);
        v("sourceWidth", s.sourceWidth);
        v("sourceHeight", s.sourceHeight);
        v("sourceFPS", s.sourceFPS);
        v("actualCaptureMode", s.actualCaptureMode);
        v("modeMismatch", s.modeMismatch);
        v("colorMode", s.colorMode);
        v("colorMetadata", s.colorMetadata);
        v("audioDeviceName", s.audioDeviceName);
        v("audioEnabled", s.audioEnabled);
        v("recording", s.recording);
        v("mirakeyReady", s.mirakeyReady);
        v("mirakeyName", s.mirakeyName);
        v("readAccessEnabled", s.readAccessEnabled);
        v("controlAccessEnabled", s.controlAccessEnabled);
    }
};

// A captured frame as the frame operations return it. It has no JSON form of its own: the
// server builds the frame reply from these fields with keys of its own.
struct AutomationFrame {
    QString id;
    QDateTime capturedAt;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    std::int64_t cropX = 0;
    std::int64_t cropY = 0;
    QByteArray pngData;
    std::optional<QString> colorMetadata;
};

struct AutomationTextResult {
    QString frameID;
    QString text;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("frameID", s.frameID);
        v("text", s.text);
    }
};

struct AutomationActionResult {
    bool success = false;
    QString message;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("success", s.success);
        v("message", s.message);
    }
};

struct AutomationDiagnostics {
    QStringList metrics;
    QStringList recentLogLines;
    QString captureSession;
    std::optional<QString> actualCaptureMode;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("metrics", s.metrics);
        v("recentLogLines", s.recentLogLines);
        v("captureSession", s.captureSession);
        v("actualCaptureMode", s.actualCaptureMode);
    }
};

struct AutomationRecordingResult {
    bool success = false;
    QString filePath;
    double durationSeconds = 0;
    QString message;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("success", s.success);
        v("filePath", s.filePath);
        v("durationSeconds", s.durationSeconds);
        v("message", s.message);
    }
};

struct AutomationTextLogResult {
    QString text;
    std::int64_t lineCount = 0;
    double durationSeconds = 0;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("text", s.text);
        v("lineCount", s.lineCount);
        v("durationSeconds", s.durationSeconds);
    }
};

struct AutomationTextStreamResult {
    bool active = false;
    QString newText;
    std::int64_t newLineCount = 0;
    std::int64_t totalLineCount = 0;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("active", s.active);
        v("newText", s.newText);
        v("newLineCount", s.newLineCount);
        v("totalLineCount", s.totalLineCount);
    }
};

// One fired screen-watcher condition, as trigger polling hands it out.
struct AutomationTriggerEvent {
    QString condition;
    QString reason;
    QString text;
    QDateTime firedAt;

    template <typename Self, typename Visitor>
    static void describe(Self& s, Visitor& v)
    {
        v("condition", s.condition);
        v("reason", s.reason);
        v("text", s.text);
        v("firedAt", s.firedAt);
    }
};

// A JSON object that does not hold a record: a required key missing or a value of the
// wrong type. what() names the key.
class RecordDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "2026-12-19T05:00:00Z": UTC, whole seconds.
QString internetDateTime(const QDateTime& time);

namespace recordcoding {

class Encoder {
public:
    QJsonObject object;

    void operator()(const char* key, bool value) { object.insert(QLatin1String(key), value); }
    void operator()(const char* key, std::int32_t value) { object.insert(QLatin1String(key), value); }
    void operator()(const char* key, std::int64_t value) { object.insert(QLatin1String(key), qint64(value)); }
    void operator()(const char* key, double value) { object.insert(QLatin1String(key), value); }
    void operator()(const char* key, const QString& value) { object.insert(QLatin1String(key), value); }
    void operator()(const char* key, const QStringList& value);
    void operator()(const char* key, const QDateTime& value);
    template <typename T>
    void operator()(const char* key, const std::optional<T>& value)
    {
        if (value)
            (*this)(key, *value);
    }
    template <typename Record>
    void operator()(const char* key, const std::vector<Record>& list);
};

class Decoder {
public:
    explicit Decoder(const QJsonObject& object) : object_(object) {}

    void operator()(const char* key, bool& value);
    void operator()(const char* key, std::int32_t& value);
    void operator()(const char* key, std::int64_t& value);
    void operator()(const char* key, double& value);
    void operator()(const char* key, QString& value);
    void operator()(const char* key, QStringList& value);
    void operator()(const char* key, QDateTime& value);
    template <typename T>
    void operator()(const char* key, std::optional<T>& value)
    {
        const auto member = object_.value(QLatin1String(key));
        if (member.isUndefined() || member.isNull()) {
            value.reset();
            return;
        }
        T inner{};
        (*this)(key, inner);
        value = std::move(inner);
    }
    template <typename Record>
    void operator()(const char* key, std::vector<Record>& list);

private:
    QJsonValue required(const char* key) const;
    const QJsonObject& object_;
};

} // namespace recordcoding

template <typename Record>
QJsonObject encodeRecord(const Record& record)
{
    recordcoding::Encoder encoder;
    Record::describe(record, encoder);
    return encoder.object;
}

// Throws RecordDecodingError.
template <typename Record>
Record decodeRecord(const QJsonObject& object)
{
    Record record{};
    recordcoding::Decoder decoder(object);
    Record::describe(record, decoder);
    return record;
}

template <typename Record>
void recordcoding::Encoder::operator()(const char* key, const std::vector<Record>& list)
{
    QJsonArray array;
    for (const auto& element : list)
        array.append(encodeRecord(element));
    object.insert(QLatin1String(key), array);
}

template <typename Record>
void recordcoding::Decoder::operator()(const char* key, std::vector<Record>& list)
{
    const auto member = required(key);
    if (!member.isArray())
        throw RecordDecodingError(std::string("Expected an array for key ") + key + ".");
    list.clear();
    for (const auto& element : member.toArray()) {
        if (!element.isObject())
            throw RecordDecodingError(std::string("Expected objects in the array for key ") + key + ".");
        list.push_back(decodeRecord<Record>(element.toObject()));
    }
}

} // namespace vidmira

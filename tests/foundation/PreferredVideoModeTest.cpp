/*
 * Checks the stored list of preferred video modes as a round trip through JSON text, then the
 * ordering of names that contain numbers. The encoder's result is compared both byte for byte and
 * as parsed JSON before it is fed back to the decoder. Bad input is built by changing one member
 * of a valid element, so a rejection can be traced to that member. Both directions report failure
 * as an empty optional rather than a partial list.
 */
#include "foundation/NaturalCompare.h"
#include "foundation/PreferredVideoMode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace vidmira;

namespace {

const QByteArray goodElement =
    R"({"deviceID":"usb-1","deviceName":"Cam","width":1920,"height":1080,"pixelFormat":1196444237,"frameRate":59.94})";

} // namespace

TEST(PreferredVideoMode, EncodesCompactlyWithTheSixKeysAndDecodesBack)
{
    // The second mode sits at the edges: a negative width, a zero height and the largest unsigned
    // 32-bit pixel format, which would turn negative if it passed through a signed int.
    const QList<PreferredVideoMode> modes = {
        {QStringLiteral("usb-1"), QStringLiteral("Cam 🎥"), 1920, 1080, 0x59555959u, 59.94},
        {QStringLiteral("usb-2"), QStringLiteral(""), -1, 0, 0xFFFFFFFFu, 30},
    };
    const auto json = encodePreferredVideoModes(modes);
    ASSERT_TRUE(json);
    // QJsonObject keeps its keys sorted, so frameRate comes before height whatever order the
    // encoder inserts them in. The pixel format 0x59555959 is written in decimal, as 1498765657.
    EXPECT_EQ(encodePreferredVideoModes({modes[0]}),
              QByteArray(R"([{"deviceID":"usb-1","deviceName":"Cam 🎥","frameRate":59.94,"height":1080,)"
                         R"("pixelFormat":1498765657,"width":1920}])"));
    const QJsonArray array = QJsonDocument::fromJson(*json).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject().keys(),
              (QStringList{"deviceID", "deviceName", "frameRate", "height", "pixelFormat", "width"}));
    EXPECT_EQ(decodePreferredVideoModes(*json), modes);
    EXPECT_EQ(encodePreferredVideoModes({}), QByteArray("[]"));
}

TEST(PreferredVideoMode, NonFiniteFrameRateCannotBeEncoded)
{
    // JSON has no notation for NaN or infinity, so the encoder must refuse the list instead of
    // writing a value that can't be read back.
    for (double rate : {NAN, INFINITY, -INFINITY})
        EXPECT_EQ(encodePreferredVideoModes({{QStringLiteral("a"), QStringLiteral("b"), 1, 1, 1, rate}}), std::nullopt);
}

TEST(PreferredVideoMode, AnyBadElementMakesTheWholeListUndecodable)
{
    // Returns a two-element array: an untouched good element, then a copy with one member
    // replaced, added or removed. The good one comes first, so a decoder that kept what it had
    // read so far would be caught.
    const auto withMember = [](const char* key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(goodElement).object();
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return QJsonDocument(QJsonArray{QJsonDocument::fromJson(goodElement).object(), object}).toJson();
    };
    struct Case {
        const char* what;
        QByteArray json;
    };
    // The range cases sit just past the limits: 2147483648 is one above the largest signed 32-bit
    // width, and 4294967296 is one above the largest unsigned pixel format.
    const Case bad[] = {
        {"missing frameRate", withMember("frameRate", QJsonValue::Undefined)},
        {"missing deviceID", withMember("deviceID", QJsonValue::Undefined)},
        {"width as text", withMember("width", QStringLiteral("1920"))},
        {"fractional height", withMember("height", 1080.5)},
        {"width above 32 bits", withMember("width", 2147483648.0)},
        {"negative pixel format", withMember("pixelFormat", -1)},
        {"pixel format above 32 bits", withMember("pixelFormat", 4294967296.0)},
        {"frame rate as text", withMember("frameRate", QStringLiteral("60"))},
        {"name as number", withMember("deviceName", 3)},
        {"null name", withMember("deviceName", QJsonValue::Null)},
        {"element not an object", "[" + goodElement + ",[1]]"},
        {"object instead of array", goodElement},
        {"not JSON", "[{"},
        {"empty bytes", ""},
    };
    for (const Case& c : bad)
        EXPECT_EQ(decodePreferredVideoModes(c.json), std::nullopt) << c.what;

    // Members beyond the six are no fault; whole numbers written with a fraction read as integers.
    EXPECT_TRUE(decodePreferredVideoModes(withMember("extra", true)));
    const auto modes = decodePreferredVideoModes(withMember("width", 1280.0));
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->at(1).width, 1280);
    EXPECT_EQ(modes->at(0).pixelFormat, 1196444237u);
}

TEST(NaturalCompare, CaseInsensitiveWithNumbersByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Digit runs compare as numbers, so 99 sorts before 100 although the character 9 is greater
    // than 1. Equal values tie whatever their leading zeros, and the text after them decides: a1b
    // against a01c comes down to b against c.
    const Case cases[] = {
        {"Cam 2", "cam 3", -1}, {"cam 3", "Cam 10", -1}, {"Cam 2", "Cam 10", -1}, {"Cam 10", "Cam 2", 1},
        {"ABC", "abc", 0},      {"x09", "x9", 0},        {"x9a", "x9b", -1},      {"a", "ab", -1},
        {"", "a", -1},          {"Cam 2", "Cam 2", 0},   {"Cam", "Cam 2", -1},    {"99", "100", -1},
        {"a1b", "a01c", -1},    {"Z", "a", 1},
    };
    for (const Case& c : cases) {
        const int order = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Reduces the result to -1, 0 or 1, because just its sign is checked, not its size.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

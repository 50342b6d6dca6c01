/*
 * Checks the effect package format by encoding effects to JSON bytes, decoding them again, and
 * feeding the decoder damaged packages. Round trips rest on two rules: the decoded effect equals
 * the original except that isBuiltIn comes back false, and encoding it again gives the same bytes.
 * Many damaged inputs start from the encoded sample effect with one member swapped, so a single
 * defect decides the result. Failures arrive as EffectPackageError, whose description is compared
 * as text.
 */
#include "effects/BuiltInEffects.h"
#include "effects/EffectPackage.h"
#include "tests/effects/EffectTestData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace vidmira;
using vidmira::testing::sampleEffect;

namespace {

// Starts from a valid package, so the named member is the only difference from it. An undefined
// value removes the member, while any other value, JSON null included, replaces or adds it.
QByteArray withMember(const char* member, const QJsonValue& value)
{
    QJsonObject object = QJsonDocument::fromJson(encodeEffectPackage(sampleEffect())).object();
    if (value.isUndefined())
        object.remove(QString::fromLatin1(member));
    else
        object.insert(QString::fromLatin1(member), value);
    return QJsonDocument(object).toJson();
}

// Turns the outcome into text so that table rows can compare it. Success gives a marker in
// parentheses, which matches none of the expected messages, so a package that decodes by mistake
// fails its row. Exceptions of another type pass through to the test.
QString decodeError(const QByteArray& bytes)
{
    try {
        decodeEffectPackage(bytes);
    } catch (const EffectPackageError& error) {
        return error.description();
    }
    return QStringLiteral("(decoded)");
}

// The member names of a JSON object in the order they appear in the text.
QStringList memberOrder(const QByteArray& text, const QStringList& names)
{
    QList<std::pair<qsizetype, QString>> found;
    // The quotes and the colon make the search match a member name rather than an equal string
    // value. Only the first occurrence counts, so a name that is repeated in other objects needs
    // text narrowed to one object first.
    for (const QString& name : names)
        found.append({text.indexOf(QByteArray("\"") + name.toUtf8() + "\":"), name});
    // Pairs compare by offset first, which gives text order. A name that was not found has offset
    // -1, so it moves to the front and is marked as missing, which makes the comparison fail with
    // a readable name.
    std::sort(found.begin(), found.end());
    QStringList order;
    for (const auto& [at, name] : found)
        order.append(at < 0 ? QStringLiteral("missing ") + name : name);
    return order;
}

} // namespace

TEST(EffectPackage, RoundTripKeepsEverythingAndReExportIsByteIdentical)
{
    VideoEffect effect = sampleEffect();
    // Set to true so that the test can see the flag being dropped: it is absent from the bytes and
    // false after decoding.
    effect.isBuiltIn = true;
    const QByteArray bytes = encodeEffectPackage(effect);
    const VideoEffect decoded = decodeEffectPackage(bytes);
    VideoEffect expected = effect;
    expected.isBuiltIn = false;
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(encodeEffectPackage(decoded), bytes);
    EXPECT_FALSE(bytes.contains("isBuiltIn"));
    // One member per line, nested levels indented.
    EXPECT_TRUE(bytes.contains("\n    \"description\": \"A test effect.\",\n"));
}

TEST(EffectPackage, MembersAreWrittenInSortedOrderAtEveryLevel)
{
    const QByteArray bytes = encodeEffectPackage(sampleEffect());
    // The list is already alphabetical, so it serves both as the names to look for and as the
    // expected order. The top-level "name" is found before those nested in parameters and presets
    // because it sorts ahead of both members.
    const QStringList top{"description", "id", "name", "parameters", "presets", "source"};
    EXPECT_EQ(memberOrder(bytes, top), top);
    // The stepped parameter's object, from its opening to its closing brace.
    const qsizetype key = bytes.indexOf("\"key\": \"count\"");
    // Searching backwards from the key finds the nearest opening brace, which is the parameter's
    // own. The first closing brace after the key ends the same object, since a parameter holds no
    // nested object.
    const qsizetype open = bytes.lastIndexOf('{', key);
    const QByteArray counted = bytes.mid(open, bytes.indexOf('}', key) - open);
    const QStringList parameter{"default", "key", "max", "min", "name", "step"};
    EXPECT_EQ(memberOrder(counted, parameter), parameter);
    // A preset's values are sorted too: "count" before "extra".
    const QByteArray few = bytes.mid(bytes.indexOf("\"Few\""));
    // The slice starts at the preset's name, which skips the parameter whose key is also "count".
    // Within a preset "name" sorts before "values", so the values lie after this point.
    EXPECT_LT(few.indexOf("\"count\""), few.indexOf("\"extra\""));
}

TEST(EffectPackage, EveryShippedEffectSurvivesTheFormat)
{
    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    for (const VideoEffect& effect : shipped) {
        // Adds the effect's id to a failure message, as the loop would otherwise not tell which
        // effect failed.
        SCOPED_TRACE(effect.id.toStdString());
        const QByteArray bytes = encodeEffectPackage(effect);
        VideoEffect expected = effect;
        expected.isBuiltIn = false;
        EXPECT_EQ(decodeEffectPackage(bytes), expected);
        EXPECT_EQ(encodeEffectPackage(decodeEffectPackage(bytes)), bytes);
    }
}

TEST(EffectPackage, OptionalAndIgnoredMembers)
{
    // The first parameter leaves "step" out and the second sets it to null; both must decode to no
    // step. The package also claims to be built in and carries an unknown member, neither of which
    // may have an effect.
    const QByteArray noStep = R"({"id":"a","name":"A","description":"","source":"s","presets":[],
        "parameters":[{"key":"k","name":"K","min":0,"max":1,"default":0.5},
                      {"key":"n","name":"N","min":0,"max":1,"default":0.5,"step":null}],
        "isBuiltIn":true,"extra":{"x":1}})";
    const VideoEffect effect = decodeEffectPackage(noStep);
    EXPECT_FALSE(effect.isBuiltIn);
    // Stops the test here if the count is wrong, since the next lines index into the list.
    ASSERT_EQ(effect.parameters.size(), 2);
    EXPECT_FALSE(effect.parameters[0].step);
    EXPECT_FALSE(effect.parameters[1].step);
    const QByteArray written = encodeEffectPackage(effect);
    EXPECT_FALSE(written.contains("\"step\""));
    EXPECT_FALSE(written.contains("extra"));

    // Empty strings for description and source and empty lists are valid; only the members
    // themselves are required. Without parameters there are no values to resolve.
    const VideoEffect empty = decodeEffectPackage(
        R"({"id":"e","name":"E","description":"","source":"","parameters":[],"presets":[]})");
    EXPECT_TRUE(empty.resolvedValues({}).empty());
}

TEST(EffectPackage, InvalidPackagesAreRefusedWithTheFirstProblem)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Compared as a prefix, so a message may go on with details, such as what the JSON parser
        // reported.
        const char* error;
    };
    // Positions in messages count from one, so the array's element 0 is "parameter 1". The NUL row
    // passes an explicit length of 3, as the string would otherwise end at the NUL. Id length is
    // measured in UTF-8 bytes: 126 characters of two bytes each make 252, above the limit of 250,
    // although 126 characters alone would fit.
    const Case cases[] = {
        {"not JSON", "{\"id\":", "The file is not JSON"},
        {"an array", "[]", "The file does not hold a JSON object."},
        {"no presets", withMember("presets", QJsonValue::Undefined), "The member \"presets\" is missing."},
        {"name not a string", withMember("name", 3), "The member \"name\" is not a string."},
        {"parameters not an array", withMember("parameters", QJsonObject{}), "The member \"parameters\" is not an array."},
        {"min a string",
         withMember("parameters", QJsonArray{QJsonObject{{"key", "k"}, {"name", "K"}, {"min", "0"}, {"max", 1}, {"default", 0}}}),
         "The member \"min\" of parameter 1 is not a number."},
        {"parameter not an object", withMember("parameters", QJsonArray{1}), "parameter 1 is not an object."},
        {"preset without values", withMember("presets", QJsonArray{QJsonObject{{"name", "P"}}}),
         "The member \"values\" of preset 1 is missing."},
        {"preset value a string",
         withMember("presets", QJsonArray{QJsonObject{{"name", "P"}, {"values", QJsonObject{{"k", "x"}}}}}),
         "The value \"k\" of preset 1 is not a number."},
        {"duplicate keys",
         withMember("parameters", QJsonArray{QJsonObject{{"key", "k"}, {"name", "K"}, {"min", 0}, {"max", 1}, {"default", 0}},
                                             QJsonObject{{"key", "k"}, {"name", "L"}, {"min", 0}, {"max", 1}, {"default", 0}}}),
         "Two parameters have the key \"k\"."},
        {"min above max",
         withMember("parameters", QJsonArray{QJsonObject{{"key", "k"}, {"name", "K"}, {"min", 1}, {"max", 0}, {"default", 0}}}),
         "The parameter \"k\" has a minimum above its maximum."},
        // Qt refuses out-of-range literals itself; the finite checks guard other paths.
        {"infinite default",
         R"({"id":"a","name":"A","description":"","source":"","presets":[],
             "parameters":[{"key":"k","name":"K","min":0,"max":1,"default":1e999}]})",
         "The file is not JSON"},
        {"infinite preset value",
         R"({"id":"a","name":"A","description":"","source":"","parameters":[],
             "presets":[{"name":"P","values":{"k":-1e400}}]})",
         "The file is not JSON"},
        {"empty id", withMember("id", ""), "The effect id is empty."},
        {"dot", withMember("id", "."), "The effect id \".\" is not a file name."},
        {"dot dot", withMember("id", ".."), "The effect id \"..\" is not a file name."},
        {"slash", withMember("id", "a/b"), "The effect id \"a/b\" contains a \"/\"."},
        {"none", withMember("id", "none"), "The effect id \"none\" is reserved for no effect."},
        {"NUL", withMember("id", QString::fromUtf8("a\0b", 3)), "The effect id contains a control character."},
        {"line break", withMember("id", "a\nb"), "The effect id contains a control character."},
        {"too long", withMember("id", QString(251, QLatin1Char('x'))), "The effect id is too long for a file name."},
        {"too long in UTF-8", withMember("id", QString(126, QChar(0x00E9))), "The effect id is too long for a file name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(decodeError(c.bytes).startsWith(QString::fromUtf8(c.error))) << decodeError(c.bytes).toStdString();
    }
    // The longest id that still fits: 250 bytes and ".vmfx" make 255.
    EXPECT_EQ(decodeEffectPackage(withMember("id", QString(250, QLatin1Char('x')))).id.size(), 250);
}

TEST(EffectPackage, NonFiniteNumbersCannotBeEncoded)
{
    // JSON has no notation for infinity or NaN, so the encoder has to throw instead of writing a
    // file that could not give the number back.
    const double values[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double bad : values) {
        // Each case takes a fresh sample, so the exception can come only from the one number
        // changed in it.
        VideoEffect parameter = sampleEffect();
        parameter.parameters[0].max = bad;
        EXPECT_THROW(encodeEffectPackage(parameter), EffectPackageError);
        VideoEffect step = sampleEffect();
        step.parameters[1].step = bad;
        EXPECT_THROW(encodeEffectPackage(step), EffectPackageError);
        VideoEffect preset = sampleEffect();
        preset.presets[0].values[QStringLiteral("amount")] = bad;
        EXPECT_THROW(encodeEffectPackage(preset), EffectPackageError);
    }
}

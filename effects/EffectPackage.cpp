/*
 * Turns effects into JSON packages and back, throwing EffectPackageError at the first problem.
 * Decoding parses the bytes, checks that each needed member is there and has the right type, and
 * only then tests the rules for the effect as a whole: a usable id, distinct parameter keys and
 * ranges that are not reversed. The small readers hand a place such as "parameter 2" down to each
 * other, so that the error names the spot. Encoding goes the other way and refuses numbers JSON
 * has no form for.
 */
#include "effects/EffectPackage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <cmath>

namespace vidmira {

namespace {

// Counted in UTF-8 bytes with the extension: ".vmfx" takes 5, which leaves 250 for the id.
constexpr qsizetype maximumFileNameBytes = 255;

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Where a member sits, for error texts: "parameter 2", "preset 1" (counted from 1).
QString within(const QString& place, const QString& member)
{
    // With the member min and the place "parameter 2" the text is: The member "min" of parameter
    // 2. An empty place means the top-level object.
    return place.isEmpty() ? QStringLiteral("The member %1").arg(quoted(member))
                           : QStringLiteral("The member %1 of %2").arg(quoted(member), place);
}

// Only absence is an error here. A member that is there but null passes, and the type tests of the
// callers refuse it.
QJsonValue required(const QJsonObject& object, const QString& member, const QString& place)
{
    auto found = object.constFind(member);
    if (found == object.constEnd())
        throw EffectPackageError(within(place, member) + QStringLiteral(" is missing."));
    return *found;
}

QString requiredString(const QJsonObject& object, const QString& member, const QString& place = {})
{
    const QJsonValue value = required(object, member, place);
    if (!value.isString())
        throw EffectPackageError(within(place, member) + QStringLiteral(" is not a string."));
    return value.toString();
}

double finiteNumber(const QJsonValue& value, const QString& what)
{
    // Text is not converted: a "0.5" in quotes is refused.
    if (!value.isDouble())
        throw EffectPackageError(what + QStringLiteral(" is not a number."));
    const double number = value.toDouble();
    // The parser turns out-of-range literals such as 1e999 into infinity.
    if (!std::isfinite(number))
        throw EffectPackageError(what + QStringLiteral(" is not a finite number."));
    return number;
}

double requiredNumber(const QJsonObject& object, const QString& member, const QString& place)
{
    return finiteNumber(required(object, member, place), within(place, member));
}

QJsonArray requiredArray(const QJsonObject& object, const QString& member)
{
    const QJsonValue value = required(object, member, {});
    if (!value.isArray())
        throw EffectPackageError(within({}, member) + QStringLiteral(" is not an array."));
    return value.toArray();
}

QJsonObject elementObject(const QJsonValue& value, const QString& place)
{
    if (!value.isObject())
        throw EffectPackageError(QStringLiteral("%1 is not an object.").arg(place));
    return value.toObject();
}

EffectParameter decodeParameter(const QJsonObject& object, const QString& place)
{
    EffectParameter parameter;
    parameter.key = requiredString(object, QStringLiteral("key"), place);
    parameter.name = requiredString(object, QStringLiteral("name"), place);
    parameter.min = requiredNumber(object, QStringLiteral("min"), place);
    parameter.max = requiredNumber(object, QStringLiteral("max"), place);
    parameter.defaultValue = requiredNumber(object, QStringLiteral("default"), place);
    // The step is optional, and null counts as left out. A value of another type is still an
    // error, not a missing step.
    if (auto step = object.constFind(QStringLiteral("step")); step != object.constEnd() && !step->isNull())
        parameter.step = finiteNumber(*step, within(place, QStringLiteral("step")));
    return parameter;
}

EffectPreset decodePreset(const QJsonObject& object, const QString& place)
{
    EffectPreset preset;
    preset.name = requiredString(object, QStringLiteral("name"), place);
    const QJsonValue values = required(object, QStringLiteral("values"), place);
    if (!values.isObject())
        throw EffectPackageError(within(place, QStringLiteral("values")) + QStringLiteral(" is not an object."));
    const QJsonObject map = values.toObject();
    // Keys are not compared with the effect's parameters, so a value for an unknown key is kept.
    // The error for a bad number names both the key and the preset.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        preset.values.insert(it.key(), finiteNumber(it.value(), QStringLiteral("The value %1 of %2").arg(quoted(it.key()), place)));
    return preset;
}

// Runs on the finished effect, since a duplicate key shows only across parameters. The id is
// tested first, so its problem is reported before one in the parameters.
void checkLimits(const VideoEffect& effect)
{
    if (auto problem = effectIDProblem(effect.id))
        throw EffectPackageError(*problem);
    QSet<QString> keys;
    for (const EffectParameter& parameter : effect.parameters) {
        // Values are stored by key, so two parameters with one key could not be set apart.
        if (keys.contains(parameter.key))
            throw EffectPackageError(QStringLiteral("Two parameters have the key %1.").arg(quoted(parameter.key)));
        keys.insert(parameter.key);
        // Written as a negation, so that NaN, which compares false, would be refused too. Equal
        // bounds pass: 1 to 1 is a range of one value.
        if (!(parameter.min <= parameter.max))
            throw EffectPackageError(QStringLiteral("The parameter %1 has a minimum above its maximum.").arg(quoted(parameter.key)));
    }
}

// An infinity or NaN has no JSON number; refusing it here keeps a package from being written that
// decodeEffectPackage would not read back.
QJsonValue encodedNumber(double value, const QString& what)
{
    if (!std::isfinite(value))
        throw EffectPackageError(what + QStringLiteral(" is not a finite number."));
    return QJsonValue(value);
}

} // namespace

// Gives the first problem found, with the length tested last. The match with "none" is exact, so
// "None" is a valid id.
std::optional<QString> effectIDProblem(const QString& id)
{
    if (id.isEmpty())
        return QStringLiteral("The effect id is empty.");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("The effect id %1 is not a file name.").arg(quoted(id));
    if (id == QLatin1String("none"))
        return QStringLiteral("The effect id \"none\" is reserved for no effect.");
    // A slash would make the id a path: "a/b" would point into a subfolder a.
    if (id.contains(QLatin1Char('/')))
        return QStringLiteral("The effect id %1 contains a \"/\".").arg(quoted(id));
    for (QChar c : id) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The effect id contains a control character.");
    }
    // Bytes count, not characters: 125 letters that take two bytes each make 250 and fit with the
    // extension, while 126 make 252, or 257 with it, and are refused.
    if ((id + QLatin1String(effectPackageExtension)).toUtf8().size() > maximumFileNameBytes)
        return QStringLiteral("The effect id is too long for a file name.");
    return std::nullopt;
}

VideoEffect decodeEffectPackage(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw EffectPackageError(QStringLiteral("The file is not JSON (%1 at byte %2).")
                                     .arg(parseError.errorString())
                                     .arg(parseError.offset));
    if (!document.isObject())
        throw EffectPackageError(QStringLiteral("The file does not hold a JSON object."));
    const QJsonObject object = document.object();

    VideoEffect effect;
    effect.id = requiredString(object, QStringLiteral("id"));
    effect.name = requiredString(object, QStringLiteral("name"));
    effect.description = requiredString(object, QStringLiteral("description"));
    effect.source = requiredString(object, QStringLiteral("source"));
    // Both arrays must be there, though either may be empty.
    const QJsonArray parameters = requiredArray(object, QStringLiteral("parameters"));
    const QJsonArray presets = requiredArray(object, QStringLiteral("presets"));
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QString place = QStringLiteral("parameter %1").arg(i + 1);
        effect.parameters.append(decodeParameter(elementObject(parameters.at(i), place), place));
    }
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const QString place = QStringLiteral("preset %1").arg(i + 1);
        effect.presets.append(decodePreset(elementObject(presets.at(i), place), place));
    }
    checkLimits(effect);
    // EffectSelection shows built-in effects without a check of their source, so the file has no
    // say in this flag.
    effect.isBuiltIn = false;
    return effect;
}

QByteArray encodeEffectPackage(const VideoEffect& effect)
{
    // QJsonObject keeps its members sorted by name, which gives the sorted layout and
    // makes equal effects encode to equal bytes.
    QJsonArray parameters;
    for (const EffectParameter& parameter : effect.parameters) {
        const QString what = QStringLiteral("A number of the parameter %1").arg(quoted(parameter.key));
        QJsonObject object{
            {QStringLiteral("key"), parameter.key},
            {QStringLiteral("name"), parameter.name},
            {QStringLiteral("min"), encodedNumber(parameter.min, what)},
            {QStringLiteral("max"), encodedNumber(parameter.max, what)},
            {QStringLiteral("default"), encodedNumber(parameter.defaultValue, what)},
        };
        // A missing step is left out, not written as null, so that the package holds just the
        // members the parameter has.
        if (parameter.step)
            object.insert(QStringLiteral("step"), encodedNumber(*parameter.step, what));
        parameters.append(object);
    }
    QJsonArray presets;
    for (const EffectPreset& preset : effect.presets) {
        QJsonObject values;
        for (auto it = preset.values.constBegin(); it != preset.values.constEnd(); ++it)
            values.insert(it.key(), encodedNumber(it.value(), QStringLiteral("A value of the preset %1").arg(quoted(preset.name))));
        presets.append(QJsonObject{{QStringLiteral("name"), preset.name}, {QStringLiteral("values"), values}});
    }
    // There is no isBuiltIn here, so an exported built-in reads back as an ordinary package.
    const QJsonObject object{
        {QStringLiteral("id"), effect.id},
        {QStringLiteral("name"), effect.name},
        {QStringLiteral("description"), effect.description},
        {QStringLiteral("source"), effect.source},
        {QStringLiteral("parameters"), parameters},
        {QStringLiteral("presets"), presets},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace vidmira

#include "automation/JsonLine.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace vidmira {

namespace {

bool hasLoneSurrogate(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QJsonValue sanitized(const QJsonValue& value, const QString& path);

QJsonObject sanitizedObject(const QJsonObject& object, const QString& path)
{
    QJsonObject result = object;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QString childPath = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        const QJsonValue child = sanitized(it.value(), childPath);
        if (hasLoneSurrogate(key)) {
            result.remove(key);
            result.insert(withValidUnicode(key), child);
        } else if (child != it.value()) {
            result.insert(key, child);
        }
    }
    return result;
}

QJsonValue sanitized(const QJsonValue& value, const QString& path)
{
    switch (value.type()) {
    case QJsonValue::Double:
        if (!std::isfinite(value.toDouble()))
            throw JsonEncodingError("The value at " + withValidUnicode(path).toStdString()
                                    + " is not a finite number and cannot be written as JSON.");
        return value;
    case QJsonValue::String: {
        const QString text = value.toString();
        return hasLoneSurrogate(text) ? QJsonValue(withValidUnicode(text)) : value;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QJsonArray result = array;
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue child = sanitized(array.at(i), path + QLatin1Char('[') + QString::number(i)
                                                                + QLatin1Char(']'));
            if (child != array.at(i))
                result.replace(i, child);
        }
        return result;
    }
    case QJsonValue::Object:
        return sanitizedObject(value.toObject(), path);
    default:
        return value;
    }
}

} // namespace

QString withValidUnicode(const QString& text)
{
    if (!hasLoneSurrogate(text))
        return text;
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
        } else if (c.isSurrogate()) {
            result.append(QChar(QChar::ReplacementCharacter));
        } else {
            result.append(c);
        }
    }
    return result;
}

QByteArray compactJsonLine(const QJsonObject& object)
{
    QByteArray line = QJsonDocument(sanitizedObject(object, QString())).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

} // namespace vidmira

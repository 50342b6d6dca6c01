#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace vidmira {

// A value that JSON cannot carry faithfully: a number that is not finite. Qt would write
// it as null without a word; the reply reports it instead. what() names where it sits.
class JsonEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The object as one compact line with its line feed. Text from devices, recognition or a
// model may hold lone UTF-16 surrogates; they become U+FFFD so that every reader gets
// valid UTF-8. Throws JsonEncodingError for a non-finite number.
QByteArray compactJsonLine(const QJsonObject& object);

// The text with every lone surrogate replaced by U+FFFD.
QString withValidUnicode(const QString& text);

} // namespace vidmira

#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

namespace vidmira::watchertext {

// The key under which a trimmed screen line counts as seen: lower case, runs of spaces
// (U+0020 only) as one; tabs and other blanks stay as they are.
QString lineKey(const QString& trimmedLine);

// The lines of text not seen before, trimmed, in order, joined with "\n". Lines break at
// line feeds, carriage returns and the other Unicode line and paragraph separators; blank
// lines are skipped. Every line's key is added to seen, so a line is spent once met.
QString newDedupedText(const QString& text, QSet<QString>& seen);

// The first count user-perceived characters of text (grapheme clusters, not UTF-16 units).
QString firstCharacters(const QString& text, qsizetype count);

// shortcuts://run-shortcut?name=…&input=text&text=… with the name and the text encoded
// outside the unreserved characters, so that "&", "=", "#" or "+" in screen text can
// neither add nor change a query item.
QUrl shortcutRunUrl(const QString& name, const QString& text);

} // namespace vidmira::watchertext

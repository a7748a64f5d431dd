#include "settings/ThunarActions.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ThunarActions {

namespace {

using ShellMenuEntries::kThunarUniqueId;
using ShellMenuEntries::XmlChild;

const QString kRoot = QStringLiteral("actions");
const QString kAction = QStringLiteral("action");

bool IsOurs(const Action& action)
{
    return action.uniqueId == kThunarUniqueId;
}

// XML 1.0 has no way to carry these characters, not even as references: a
// document holding one would be refused by Thunar, with all its actions.
bool XmlCanCarry(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

void WriteAction(QXmlStreamWriter& writer, const QList<XmlChild>& action)
{
    writer.writeStartElement(kAction);
    for (const XmlChild& child : action) {
        writer.writeCharacters(QStringLiteral("\n\t"));
        if (child.text.isEmpty())
            writer.writeEmptyElement(child.name);
        else
            writer.writeTextElement(child.name, child.text);
    }
    writer.writeCharacters(QStringLiteral("\n"));
    writer.writeEndElement();
}

// Copies document token by token, leaving out our actions (and the line break
// after each) and, when add is given, putting it last inside the root.
std::optional<QByteArray> Rewrite(const QByteArray& document, const QList<XmlChild>* add)
{
    const std::optional<QList<Action>> before = ReadActions(document);
    if (!before)
        return std::nullopt;
    if (add) {
        for (const XmlChild& child : *add) {
            if (!XmlCanCarry(child.name) || !XmlCanCarry(child.text))
                return std::nullopt;
        }
    }

    QByteArray out;
    QXmlStreamWriter writer(&out);
    QXmlStreamReader reader(document);
    int depth = 0;
    int actionIndex = -1;
    bool dropLineBreak = false;
    bool lastWasWhitespace = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            return std::nullopt;
        if (reader.isStartElement()) {
            if (depth == 1 && reader.name() == kAction && IsOurs((*before)[++actionIndex])) {
                reader.skipCurrentElement();
                dropLineBreak = true;
                continue;
            }
            ++depth;
        } else if (reader.isEndElement()) {
            if (--depth == 0 && add) {
                if (!lastWasWhitespace)
                    writer.writeCharacters(QStringLiteral("\n"));
                WriteAction(writer, *add);
                writer.writeCharacters(QStringLiteral("\n"));
            }
        } else if (dropLineBreak && reader.isWhitespace()) {
            dropLineBreak = false;
            continue;
        }
        dropLineBreak = false;
        lastWasWhitespace = reader.isWhitespace();
        writer.writeCurrentToken(reader);
    }
    if (writer.hasError())
        return std::nullopt;
    if (!out.endsWith('\n'))
        out += '\n';

    // What is written is read back: every other action is still there, in
    // order and unchanged, and ours is there exactly as many times as meant.
    const std::optional<QList<Action>> after = ReadActions(out);
    if (!after)
        return std::nullopt;
    QList<Action> othersBefore;
    QList<Action> othersAfter;
    QList<Action> oursAfter;
    for (const Action& a : *before) {
        if (!IsOurs(a))
            othersBefore.append(a);
    }
    for (const Action& a : *after)
        (IsOurs(a) ? oursAfter : othersAfter).append(a);
    const bool othersKept = othersBefore.size() == othersAfter.size() &&
                            std::equal(othersBefore.begin(), othersBefore.end(), othersAfter.begin(),
                                       [](const Action& x, const Action& y) { return x.children == y.children; });
    const bool oursRight = add ? oursAfter.size() == 1 && oursAfter.first().children == *add : oursAfter.isEmpty();
    if (!othersKept || !oursRight)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QList<Action>> ReadActions(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    QList<Action> actions;
    if (!reader.readNextStartElement() || reader.name() != kRoot)
        return std::nullopt;
    while (reader.readNextStartElement()) {
        if (reader.name() != kAction) {
            reader.skipCurrentElement();
            continue;
        }
        Action action;
        while (reader.readNextStartElement()) {
            XmlChild child;
            child.name = reader.name().toString();
            child.text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (child.name == QLatin1String("unique-id"))
                action.uniqueId = child.text;
            action.children.append(child);
        }
        actions.append(action);
    }
    // The rest of the document must be well-formed too.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return actions;
}

std::optional<QByteArray> WithOurAction(const QByteArray& document, const QList<XmlChild>& action)
{
    return Rewrite(document, &action);
}

std::optional<QByteArray> WithoutOurAction(const QByteArray& document)
{
    return Rewrite(document, nullptr);
}

QByteArray EmptyDocument()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
}

} // namespace ThunarActions

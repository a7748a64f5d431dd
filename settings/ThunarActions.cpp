#include "settings/ThunarActions.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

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

// Our action as Thunar writes its own: one child a line, tab-indented.
QString ActionText(const QList<XmlChild>& action)
{
    QString text;
    QXmlStreamWriter writer(&text);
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
    return text;
}

bool IsBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Where the line holding position starts, and where the line ending after
// position ends (past its "\n"); -1 when there is other text in between.
qsizetype BlankLineStart(const QString& text, qsizetype position)
{
    const qsizetype start = text.lastIndexOf(u'\n', position - 1) + 1;
    return IsBlank(QStringView(text).mid(start, position - start)) ? start : -1;
}

qsizetype BlankLineEnd(const QString& text, qsizetype position)
{
    qsizetype end = position;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t' || text[end] == u'\r'))
        ++end;
    return end < text.size() && text[end] == u'\n' ? end + 1 : -1;
}

// A span of the document to be replaced by text.
struct Edit
{
    qsizetype begin;
    qsizetype end;
    QString text;
};

// The document with our actions cut out and, when add is given, one put last
// inside the root. Everything else is kept byte for byte: the declaration,
// comments, line breaks, entities and how empty elements are spelt. Only a
// UTF-8 document is changed (Thunar writes nothing else).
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
    // A byte order mark is set aside and put back as it was.
    const QByteArray bom = document.startsWith("\xEF\xBB\xBF") ? document.left(3) : QByteArray();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(document).sliced(bom.size()));
    if (decoder.hasError())
        return std::nullopt;

    // The reader's character offset after an element's tag is where the tag
    // ends (after other tokens it may have looked one character ahead); the
    // tag starts at the '<' before it, as no tag holds another '<'.
    QXmlStreamReader reader(text);
    QList<Edit> edits;
    int depth = 0;
    int actionIndex = -1;
    qsizetype rootStartEnd = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            return std::nullopt;
        const qsizetype tagEnd = reader.characterOffset();
        if (reader.isStartDocument()) {
            const QString encoding = reader.documentEncoding().toString();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
        } else if (reader.isStartElement()) {
            if (depth == 1 && reader.name() == kAction && IsOurs((*before)[++actionIndex])) {
                const qsizetype begin = text.lastIndexOf(u'<', tagEnd - 1);
                reader.skipCurrentElement();
                if (reader.hasError())
                    return std::nullopt;
                const qsizetype end = reader.characterOffset();
                // Alone on its lines, the lines go with it; starting a line
                // (as it is put before an end tag on the same line), the
                // line break before it goes.
                const qsizetype lineStart = BlankLineStart(text, begin);
                const qsizetype lineEnd = BlankLineEnd(text, end);
                if (lineStart >= 0 && lineEnd >= 0)
                    edits.append({lineStart, lineEnd, {}});
                else if (lineStart > 0)
                    edits.append({text.at(lineStart - 1) == u'\n' && lineStart > 1 && text.at(lineStart - 2) == u'\r'
                                      ? lineStart - 2
                                      : lineStart - 1,
                                  end,
                                  {}});
                else
                    edits.append({begin, end, {}});
                continue;
            }
            if (depth++ == 0)
                rootStartEnd = tagEnd;
        } else if (reader.isEndElement() && --depth == 0 && add) {
            const QString ours = ActionText(*add);
            if (tagEnd == rootStartEnd) {
                // <actions/>: the root gets a body and an end tag.
                const qsizetype slash = text.lastIndexOf(u'/', rootStartEnd - 1);
                edits.append({slash, rootStartEnd, QStringLiteral(">\n") + ours + QStringLiteral("\n</actions>")});
            } else if (const qsizetype begin = text.lastIndexOf(u'<', tagEnd - 1),
                       lineStart = BlankLineStart(text, begin);
                       lineStart >= 0) {
                edits.append({lineStart, lineStart, ours + u'\n'});
            } else {
                edits.append({begin, begin, u'\n' + ours});
            }
        }
    }

    QString out = text;
    // Back to front, so that each span is still where it was found.
    std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.begin > y.begin; });
    for (const Edit& edit : std::as_const(edits))
        out.replace(edit.begin, edit.end - edit.begin, edit.text);
    const QByteArray bytes = bom + out.toUtf8();

    // What is written is read back: every other action is still there, in
    // order and unchanged, and ours is there exactly as many times as meant.
    const std::optional<QList<Action>> after = ReadActions(bytes);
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
    return bytes;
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

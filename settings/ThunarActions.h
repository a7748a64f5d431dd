#pragma once

#include "settings/ShellMenuEntries.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Thunar's custom actions file (uca.xml) is the user's own: it holds their
// actions next to ours. These functions take the whole document and give a new
// one in which every other action, element, attribute, comment and processing
// instruction is carried over as it was; only our action(s), known by their
// unique id, are added or taken out. A document that is not well-formed, or
// whose root is not <actions>, gives nothing: it is never replaced.
namespace ThunarActions {

struct Action
{
    QString uniqueId;
    QList<ShellMenuEntries::XmlChild> children; // direct children, white space left out
};

// The actions of a well-formed <actions> document, in order.
std::optional<QList<Action>> ReadActions(const QByteArray& document);

// The document with exactly one action of ours, the one given (placed last).
std::optional<QByteArray> WithOurAction(const QByteArray& document, const QList<ShellMenuEntries::XmlChild>& action);
// The document without any action of ours.
std::optional<QByteArray> WithoutOurAction(const QByteArray& document);

// A document with no actions, for a user who has no file yet.
QByteArray EmptyDocument();

} // namespace ThunarActions

#pragma once

#include "platform/NativePath.h"

#include <QByteArray>
#include <QByteArrayView>

// The running instance's channel, in the user's private runtime folder.
inline constexpr char kInstanceChannelName[] = "Tarnwicke_smash_file_mutex_flag";

// The hand-off channel's wire format: what a later launch says to the running
// instance over its local socket, and what it hears back.
//
// A later launch opens one connection and sends its messages back to back.
// The running instance handles them in the order sent and answers each one,
// in the same order, once it has been handled: one little-endian signed
// 32-bit result. The sender closes the connection when every answer is in.
//
//   message := kind field...
//   kind    := one UTF-16 code unit, little-endian, naming the message
//   field   := UTF-16 code units, little-endian, then one zero unit
//
// Each kind has a fixed number of fields:
//
//   'P'  Path, 1 field: NativePath::ToTransport of an absolute path of at
//        most 4095 bytes (so at most 4095 units). Answered with
//        OnAddShredPath's result (0) once the path is listed.
//   'A'  Activate, 2 fields: the launch's startup id (DESKTOP_STARTUP_ID,
//        X11), then its activation token (XDG_ACTIVATION_TOKEN, Wayland);
//        each UTF-8 text without control characters of at most
//        kMaxActivationUnits units, either may be empty. Brings the window
//        forward; answered with 0.
//   'U'  Uri, 1 field: a URI as the launch was given it (a trash:/// URI,
//        or another that is not a local file), printable ASCII of at most
//        kMaxUriUnits units. The running instance maps it with its own
//        trash folders (trash:/// alone: the whole trash) or refuses it with
//        a box; answered with 0 once that is done.
//
// A later launch sends one 'A' first, then a 'P' for each of its paths and a
// 'U' for each URI. A
// peer that sends anything else (an unknown kind, a field past its limit,
// units no sender of ours makes) is cut off and not answered from there on.
// A new kind of request gets a letter and its fields here, and is checked in
// full, like these, before it is handled.

enum class HandOffKind : char16_t
{
    Path = u'P',
    Activate = u'A',
    Uri = u'U',
};

// Each byte of a path gives at most one unit, so a path the kernel takes (at
// most kMaxPathBytes - 1 bytes) always fits whole.
constexpr int kMaxHandOffUnits = NativePath::kMaxPathBytes - 1;
// Startup ids and activation tokens are short; this leaves room for any a
// desktop makes.
constexpr int kMaxActivationUnits = 1024;
// A URI escapes each byte of a path as three characters, and has its scheme.
constexpr int kMaxUriUnits = 3 * NativePath::kMaxPathBytes + 64;
// The longest message, in bytes: a URI message.
constexpr int kMaxHandOffBytes = (1 + kMaxUriUnits + 1) * 2;
// One answer, in bytes.
constexpr int kHandOffAnswerBytes = 4;

// What a later launch was given to bring the window forward with: the X11
// startup id and the Wayland activation token (UTF-8; either may be empty).
struct ActivationRequest
{
    QByteArray startupId;
    QByteArray activationToken;

    bool operator==(const ActivationRequest&) const = default;
};

// One message, decoded.
struct HandOffMessage
{
    HandOffKind kind = HandOffKind::Path;
    QByteArray path;              // Path: native bytes, absolute
    ActivationRequest activation; // Activate
    QByteArray uri;               // Uri: ASCII
};

// True for what a path message carries: an absolute path that fits PATH_MAX.
bool IsHandOffPath(const QByteArray& path);
// True for what an activation field carries: UTF-8 without control
// characters, of at most kMaxActivationUnits units.
bool IsActivationText(const QByteArray& text);

// True for what a URI message carries: printable ASCII (no blank), with a
// scheme, of at most kMaxUriUnits characters.
bool IsHandOffUri(const QByteArray& uri);

// The message for a URI; empty when IsHandOffUri refuses it.
QByteArray EncodeUriMessage(const QByteArray& uri);
// The message for path; empty when IsHandOffPath refuses it.
QByteArray EncodePathMessage(const QByteArray& path);
// The message that brings the window forward. A startup id or token that
// IsActivationText refuses is sent empty: the window still comes forward.
QByteArray EncodeActivateMessage(const ActivationRequest& request);

enum class HandOffDecode
{
    Complete, // *message is filled; *used says how many bytes it took
    NeedMore, // a message has begun and may yet become whole
    Invalid,  // no sender of ours makes these bytes
};
// Reads the message at the front of bytes.
HandOffDecode DecodeHandOffMessage(QByteArrayView bytes, HandOffMessage* message, qsizetype* used);

// The answer carrying result, and back.
QByteArray EncodeHandOffAnswer(qint32 result);
qint32 DecodeHandOffAnswer(QByteArrayView fourBytes);

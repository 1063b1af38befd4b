#pragma once
// Files a program keeps for itself in a folder the user names (a station's
// record, and its claims and lock beside the units table). Such a folder may
// be one every user can write to, so a file found there is taken only when it
// is this user's own regular file with no other name, reached through no
// link and writable by no one else; a file made there is readable by its
// owner alone (0600).
//
// On Windows links and what is not a file are refused; owners are not
// compared there, where a user's own folders are closed to other users.

#include <QByteArray>
#include <QString>

// What makes the file unfit, in words ("it is a symbolic link", "it belongs
// to another user"); empty when it is fit or missing.
QString OwnFileProblem(const QString& name);

// The whole file; a missing one reads as empty. False with the reason.
bool ReadOwnFile(const QString& name, QByteArray& bytes, QString& error);

// Replaces what the file holds, making it when missing. False with the
// reason; an unfit file is left as it was.
bool WriteOwnFile(const QString& name, const QByteArray& bytes, QString& error);

// Appends the bytes in one write, making the file when missing. False with
// the reason; an unfit file is left as it was.
bool AppendOwnFile(const QString& name, const QByteArray& bytes, QString& error);

// Removes the file when it is fit (never another user's or a link's target).
bool RemoveOwnFile(const QString& name);
